// One statistic's settings sheet: olympic points, the winner rule and sort
// method of its team standings, the statistic its individual averages
// inherit from, and the order of its individual-by-round report.  The
// options are tournament properties "/Stat/<name>/<option>"; nothing is
// stored before OK.
#pragma once

#include <array>

#include <wx/arrstr.h>
#include <wx/propdlg.h>
#include <wx/string.h>

class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSpinCtrl;

// ---- rules without a window ----

// The five olympic values (3-team 1st, 2nd, 3rd, 2-team 1st, 2nd) as shown:
// all five below 1 (nothing stored) gives 10, 5, 1, 8, 3; otherwise they
// stand as stored.
std::array<int, 5> ShownOlympicPoints(const std::array<int, 5>& stored);
// The two-team percentage as shown: below 1 gives 75.
int ShownOlympicPercentage(int stored);
// The index of the last entry equal to value (case counts), else fallback.
int LastExactMatch(const wxArrayString& entries, const wxString& value, int fallback);
// The statistics' names in registry order without self (compared ignoring
// case).
wxArrayString OtherStatNames(const wxArrayString& all, const wxString& self);

// The sheet (modal, "Stats Properties").
class StatProperties : public wxPropertySheetDialog
{
public:
    StatProperties(const wxString& statistic, wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE);
    ~StatProperties() override;

    void OnOK(wxCommandEvent& event);
    void OnResetDefaults(wxCommandEvent& event);

    // The controls, for the window tests.  Spins: 3-team 1st, 2nd, 3rd,
    // 2-team 1st, 2nd, then the percentage.
    wxSpinCtrl* Spin(int i) const { return spins[i]; }
    wxChoice* WinnerChoice() const { return winner; }
    wxChoice* SortMethodChoice() const { return sortMethod; }
    wxCheckBox* InheritBox() const { return inheritAverage; }
    wxChoice* FromStatChoice() const { return fromStat; }
    wxCheckBox* Top16Box() const { return top16; }
    wxChoice* SortByChoice() const { return sortBy; }

private:
    wxPanel* CreateTeamPage(wxWindow* parent);
    wxPanel* CreateIndividualPage(wxWindow* parent);
    wxPanel* CreateIndividualByRoundPage(wxWindow* parent);
    wxString Property(const char* option) const;
    void SetProperty(const char* option, const wxString& value) const;

    wxString statistic;
    // Individual page
    wxCheckBox* inheritAverage = nullptr;
    wxArrayString fromStatNames;
    // Team page
    wxArrayString winnerChoices;
    wxChoice* winner = nullptr;
    wxArrayString sortMethodChoices;
    wxChoice* sortMethod = nullptr;
    // Individual page
    wxChoice* fromStat = nullptr;
    // Team page
    std::array<wxSpinCtrl*, 6> spins{};
    // Individual page
    wxCheckBox* top16 = nullptr;
    // IndividualByRound page
    wxArrayString sortByChoices;
    wxChoice* sortBy = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Opens the sheet for statistic modally over parent; answers the closing
// id.  The caller recalculates the statistic afterwards, however it closed.
int ShowStatProperties(wxWindow* parent, const wxString& statistic);
