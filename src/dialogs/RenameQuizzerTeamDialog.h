// Asks for the new name of a team (mode 10, team standings) or of a quizzer
// (modes 21 and 22, quizzer standings).  It changes nothing itself: the
// caller reads the two fields after OK; the field of the other mode is
// hidden but keeps the name it was given.
#pragma once

#include <wx/dialog.h>

class wxComboBox;

class RenameQuizzerTeamDialog : public wxDialog
{
public:
    RenameQuizzerTeamDialog(wxWindow* parent, wxWindowID id, int mode, const wxString& title,
                            const wxString& team, const wxString& quizzer);

    wxString GetNewQuizzerName() const;
    wxString GetNewTeamName() const;

    wxComboBox* QuizzerField() const { return quizzerField; }
    wxComboBox* TeamField() const { return teamField; }

private:
    void OnOK(wxCommandEvent& event);

    wxComboBox* quizzerField = nullptr;
    wxComboBox* teamField = nullptr;

    wxDECLARE_EVENT_TABLE();
};
