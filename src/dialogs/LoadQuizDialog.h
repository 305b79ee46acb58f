// The quiz-selection dialog: a quiz named by tournament, division, room and
// round in four cascading combo boxes filled from the stored games, and in
// create mode its rules method.  Also a lookup table of the stored games
// without being shown.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>

class wxComboBox;

// One row of table games.
struct StoredGame
{
    wxString tournament, division, room, round;
    int tdrri = -1;
};

// The stored games in ascending tdrri, so a lookup's first match is the
// lowest game number among games with equal names.
using StoredGames = std::vector<StoredGame>;

// ---- rules without a window ------------------------------------------------

// The empty division as the division combo shows it, and back.
wxString DivisionShown(const wxString& division);
wxString DivisionChosen(const wxString& shown);

// What the four combos hold after a fill: lists and texts by level
// (0 tournament, 1 division, 2 room, 3 round); levels below `from` keep what
// they hold.  Divisions are in their shown form.
struct ComboLevels
{
    int from = 0;
    wxArrayString lists[4];
    wxString texts[4];
};

// At opening: the names of the quiz loaded in the model (exact comparison
// below the tournament list).
ComboLevels FillForQuiz(const StoredGames& games, const wxString& tournament, const wxString& division,
                        const wxString& room, const wxString& round);
// After the tournament, division or room was chosen (the tournament compared
// ignoring case, the lower levels exactly); where one name remains at a
// level it is chosen and the next level is filled for it.
ComboLevels CascadeFromTournament(const StoredGames& games, const wxString& tournament);
ComboLevels CascadeFromDivision(const StoredGames& games, const wxString& tournament, const wxString& division);
ComboLevels CascadeFromRoom(const StoredGames& games, const wxString& tournament, const wxString& division,
                            const wxString& room);
// The tdrri of the first game whose four names equal these ignoring case
// ("(none)" as the empty division); -1 when there is none.
int FindStoredGame(const StoredGames& games, const wxString& tournament, const wxString& division,
                   const wxString& room, const wxString& round);

class LoadQuizDialog : public wxDialog
{
public:
    // loadExisting false: create mode, with the rules-method choice.
    LoadQuizDialog(bool loadExisting, wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE);

    wxString GetTournament() const;
    wxString GetDivision() const;
    wxString GetRoom() const;
    wxString GetRound() const;
    wxString GetRuleMethod() const;
    int GetSelectedTdrri() const;
    int FindTdrri(const wxString& tournament, const wxString& division, const wxString& room,
                  const wxString& round) const;

    bool Validate() override;
    void LoadGames();

    void OnOK(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnTournamentSelected(wxCommandEvent& event);
    void OnDivisionSelected(wxCommandEvent& event);
    void OnRoomSelected(wxCommandEvent& event);
    void OnRoundSelected(wxCommandEvent& event);
    void OnTournamentText(wxCommandEvent& event);
    void OnDivisionText(wxCommandEvent& event);
    void OnRoomText(wxCommandEvent& event);
    void OnRoundText(wxCommandEvent& event);

    wxComboBox* GetCombo(int level) const { return combos[level]; }
    wxComboBox* GetMethodCombo() const { return methodCombo; }
    const StoredGames& Games() const { return games; }

private:
    void ShowLevels(const ComboLevels& levels);

    wxComboBox* methodCombo = nullptr;
    wxComboBox* combos[4] = {};
    StoredGames games;

    wxDECLARE_EVENT_TABLE();
};
