// The lineup dialog: which quiz the room runs next, its three teams (one
// column per seat set), up to five quizzers each with captain and
// co-captain, and the commands that move to another quiz, change the rule
// options or show the score sheet.
//
// Nothing reaches the quiz model before OK: reading a stored quiz's lineup
// back fills only the dialog, so the room's live quiz stays as it was when
// the operator cancels.  OK stores the lineup through the rule controller in
// one database bracket; no message box is shown while that bracket is held.
#pragma once

#include <array>
#include <span>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;

class LineupDialog : public wxDialog
{
public:
    static constexpr int kColumns = 3;
    static constexpr int kSeats = 5;
    static constexpr int kTeams = 5;

    LineupDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 400),
                 long style = wxDEFAULT_DIALOG_STYLE);

    // Drops every apostrophe and double quote, then trims both ends.
    static wxString CleanName(const wxString& name);

    // Checks the lineup and stores it; false when it was refused (nothing
    // stored).
    bool CommitLineup();
    // Reads the stored lineup of a game into the dialog (not into the model).
    void ReloadLineup(int tdrri);
    // The row handler of the read-back's select; context is the dialog.
    static int OnReloadRow(void* dialog, int columns, char** values, char** names);

    // Read-back helpers; arguments out of range are ignored.
    void SetTeamNameAt(int team, int column, const wxString& name);
    void SetQuizzerNameAt(int team, int seat, const wxString& name);
    void SetCaptainAt(int team, int seat);
    void SetCoCaptainAt(int team, int seat);

    // The five commands and the dialog's own handlers.
    void OnCreateNewQuiz(wxCommandEvent& event);
    void OnNextQuiz(wxCommandEvent& event);
    void OnLoadQuiz(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnScoresheet(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnTeamNameChanged(wxCommandEvent& event);
    void OnCaptainCheck(wxCommandEvent& event);

    // For the room window and tests.
    int GetTargetTdrri() const { return targetTdrri; }
    wxString GetRulesMethod() const { return rulesMethod; }
    wxString GetTournament() const { return tournament; }
    wxString GetDivision() const { return division; }
    wxString GetRoom() const { return room; }
    wxString GetRound() const { return round; }
    wxComboBox* GetTeamCombo(int column) const { return teamCombos[column]; }
    wxComboBox* GetQuizzerCombo(int column, int seat) const { return quizzerCombos[column * kSeats + seat]; }
    wxCheckBox* GetCaptainBox(int column, int seat) const { return captainBoxes[column * kSeats + seat]; }
    wxCheckBox* GetCoCaptainBox(int column, int seat) const { return coCaptainBoxes[column * kSeats + seat]; }
    wxButton* GetOptionsButton() const { return optionsButton; }
    wxStaticText* GetHeaderLabel(int index) const { return headerLabels[index]; }

    static const wxString Separator;
    static const wxString RefusalText;

private:
    bool LineupAllowed();
    void SetTeamText(int column, const wxString& name);
    void TeamChanged(const wxString& name);
    void UncheckAllBoxes();
    void RewriteLabels();
    void ChooseQuiz(int mode, const wxString& title);
    int ColumnOf(int team) const;
    // A stored "TN" row: places the team, carries its seats along when it
    // moved, and clears a column no team holds any more.
    void PlaceStoredTeam(int team, int column, const wxString& name);
    using Boxes = std::array<wxCheckBox*, kColumns * kSeats>;
    // Checks one seat's box of a kind in the team's column, unchecks that
    // kind's other boxes there and the other kind's box of the seat.
    void MarkSeatAt(int team, int seat, Boxes& mine, Boxes& other);

    // A name the dialog put into a box from the target quiz's stored rows
    // (or from the model, which holds that quiz): the text as stored, and
    // the text the box showed for it.  The notes stay as the line-up was
    // read until the next read.  While a box still shows its text, or when
    // the operator types or chooses one of these names again (ignoring
    // case) in a box of its kind, OK hands the stored text on untouched,
    // so a stored name that cleaning would change (an apostrophe, a quote,
    // a blank at an edge) is no rename; any other text is cleaned.
    struct StoredName
    {
        wxString stored, shown;
        bool set = false;
    };
    static void NoteStored(StoredName& note, const wxComboBox* box, const wxString& stored);
    // The box's name as OK hands it on: the stored text of its own note or
    // of one of sameKind that the box's text names again, else the text
    // cleaned.
    wxString HandedOn(const wxComboBox* box, const StoredName& note, std::span<const StoredName> sameKind) const;
    // The quizzers read into the column of the stored team of that name
    // (trimmed, ignoring case); none when no stored team has it.
    std::span<const StoredName> StoredQuizzersOf(const wxString& team) const;
    void ForgetStoredNames();
    // The names OK hands to the controller, as the boxes hold them now:
    // the team of each column and the quizzer of each column and seat.
    wxString TeamNameHandedOn(int column) const;
    wxString QuizzerNameHandedOn(int column, int seat) const;

    int teamCount = 0;
    int seatsPerTeam = kSeats;
    int targetTdrri = -1;
    wxString rulesMethod, tournament, division, room, round;
    std::array<int, kTeams> teamColumn;
    std::array<wxStaticText*, 4> headerLabels{};
    std::array<wxComboBox*, kColumns> teamCombos{};
    std::array<wxComboBox*, kColumns * kSeats> quizzerCombos{};
    std::array<wxCheckBox*, kColumns * kSeats> captainBoxes{};
    std::array<wxCheckBox*, kColumns * kSeats> coCaptainBoxes{};
    std::array<StoredName, kColumns> storedTeams{};
    std::array<StoredName, kColumns * kSeats> storedQuizzers{};
    wxButton* optionsButton = nullptr;
    wxColour normalOptionsColour;
};
