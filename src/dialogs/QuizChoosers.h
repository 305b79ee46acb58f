// The quiz-selection, rule-options and export dialogs as the room dialogs
// open them.  Those dialogs belong to the station setup; the room dialogs
// reach them only through this seam, so a test can answer in their place.
// Without an installed implementation the real dialogs are shown.
#pragma once

#include <wx/string.h>

class wxWindow;

// What the quiz-selection dialog hands back after OK.
struct QuizChoice
{
    wxString tournament, division, room, round;
    wxString ruleMethod;     // create mode only
    int selectedTdrri = -1;  // the stored game with the four texts, -1: none
};

class QuizChoosers
{
public:
    virtual ~QuizChoosers() = default;

    // The quiz-selection dialog, mode 0 (create, with a rules method) or 1
    // (load), run modally.  Answers its ShowModal result; after 5100 choice
    // holds the operator's choice.
    virtual int ChooseQuiz(int mode, wxWindow* parent, const wxString& title, QuizChoice& choice);

    // The game number of the stored game whose four texts equal these
    // ignoring case; -1 when there is none.
    virtual int FindTdrri(wxWindow* parent, const wxString& tournament, const wxString& division,
                          const wxString& room, const wxString& round);

    // The rule options dialog (its changes go to the model itself).
    virtual int ShowRuleOptions(wxWindow* parent, const wxString& title);

    // The export/import dialog.
    virtual int ShowExport(wxWindow* parent, const wxString& title);
};

// The implementation in use; SetQuizChoosers(nullptr) restores the default.
QuizChoosers& TheQuizChoosers();
void SetQuizChoosers(QuizChoosers* choosers);
