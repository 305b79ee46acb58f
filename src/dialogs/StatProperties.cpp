/*
 * Shows one statistic's options on a three-page property sheet and writes them back as tournament
 * properties under "/Stat/<statistic>/". Each page reads its stored values, replaces missing ones
 * through the free helpers, and keeps its controls in members so that OnOK can read all pages at
 * once. Reset to defaults only changes controls; properties are written in OnOK and nowhere else.
 * Top 16 is shown but never written.
 */
#include "StatProperties.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "GeneralProperties.h"
#include "PropItems.h"
#include "TournamentModel.h"

namespace {

// The Reset button and the event table must both use this id for the button to reach
// OnResetDefaults.
enum { ID_RESET_DEFAULTS = 8068 };

constexpr int kBorder = 5;

// Spin order: 3-team 1st, 2nd, 3rd, 2-team 1st, 2nd, percentage.
constexpr const char* kSpinOptions[6] = {"olympic3team1st", "olympic3team2nd", "olympic3team3rd",
                                         "olympic2team1st", "olympic2team2nd", "modolympicpercentage"};
// These are in the order of the first five kSpinOptions; the percentage default is kept separately
// as spins[5].
constexpr std::array<int, 5> kOlympicDefaults = {10, 5, 1, 8, 3};
constexpr int kPercentageDefault = 75;

wxSpinCtrl* PointsSpin(wxWindow* parent, int value)
{
    // The range is 0 to 100, and the initial value is given both as text and as a number.
    return new wxSpinCtrl(parent, wxID_ANY, wxString::Format("%d", value), wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 0, 100, value, "wxSpinCtrl");
}

wxStaticText* Label(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_ANY, text);
}

} // namespace

// Returns the stored values as soon as any one of them is at least 1, so {0,0,0,0,2} stays as it
// is, zeros included, while {0,0,0,0,0}, which is what unparsable or empty properties give,
// becomes 10, 5, 1, 8, 3.
std::array<int, 5> ShownOlympicPoints(const std::array<int, 5>& stored)
{
    for (int value : stored)
        if (value >= 1)
            return stored;
    return kOlympicDefaults;
}

int ShownOlympicPercentage(int stored)
{
    // For example, 0 or -3 gives 75 and 60 stays 60.
    return stored < 1 ? kPercentageDefault : stored;
}

// The scan never stops early, so duplicates resolve to the last one: {"A","B","A"} with "A" gives
// 2. The fallback is returned unchecked when nothing matches.
int LastExactMatch(const wxArrayString& entries, const wxString& value, int fallback)
{
    int found = fallback;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == value)
            found = static_cast<int>(i);
    return found;
}

wxArrayString OtherStatNames(const wxArrayString& all, const wxString& self)
{
    // Every entry equal to self in any case is dropped, and the rest keep their order.
    wxArrayString others;
    for (const wxString& name : all)
        if (!name.IsSameAs(self, false))
            others.Add(name);
    return others;
}

wxBEGIN_EVENT_TABLE(StatProperties, wxPropertySheetDialog)
    EVT_BUTTON(wxID_OK, StatProperties::OnOK)
    EVT_BUTTON(ID_RESET_DEFAULTS, StatProperties::OnResetDefaults)
wxEND_EVENT_TABLE()

StatProperties::StatProperties(const wxString& statistic_, wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : statistic(statistic_)
{
    // The choice lists must be filled before the pages are built, because the page builders pass
    // them to wxChoice and match stored text against them. Index 0 of the sort methods ("Old")
    // corresponds to oldsort "true".
    winnerChoices.Add("Win/Loss");
    winnerChoices.Add("Olympic Pts");
    winnerChoices.Add("Modified Olympic Pts");
    sortMethodChoices.Add("Old");
    sortMethodChoices.Add("New");
    sortByChoices.Add("Round");
    sortByChoices.Add("Score/Errors");

    // Two-step creation: the sheet is created first, then the OK/Cancel buttons, then the pages,
    // and LayoutDialog sizes everything last.
    Create(parent, id, title, pos, size, style, "dialog");
    CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    book->AddPage(CreateTeamPage(book), _("Team"));
    book->AddPage(CreateIndividualPage(book), _("Individual"));
    book->AddPage(CreateIndividualByRoundPage(book), _("IndividualByRound"));
    LayoutDialog(wxBOTH);
}

StatProperties::~StatProperties() = default;

wxString StatProperties::Property(const char* option) const
{
    // For example, statistic "Finals" with option "top16" reads "/Stat/Finals/top16".
    return theTournamentModel->GetPropItems().GetProperty(wxString::Format("/Stat/%s/%s", statistic, option));
}

void StatProperties::SetProperty(const char* option, const wxString& value) const
{
    theTournamentModel->GetPropItems().SetProperty(wxString::Format("/Stat/%s/%s", statistic, option), value, true);
}

wxPanel* StatProperties::CreateTeamPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);

    std::array<int, 5> stored{};
    // wxAtoi turns empty or non-numeric text into 0, which ShownOlympicPoints treats as not set.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = wxAtoi(Property(kSpinOptions[i]));
    const std::array<int, 5> shown = ShownOlympicPoints(stored);

    auto* olympic = new wxStaticBoxSizer(wxVERTICAL, page, _("Olympic Point Options"));
    auto* three = new wxStaticBoxSizer(wxHORIZONTAL, olympic->GetStaticBox(), _("Pts in a 3 Team Quiz"));
    auto* two = new wxStaticBoxSizer(wxHORIZONTAL, olympic->GetStaticBox(), _("Pts in a 2 Team Quiz"));
    const wxString places[3] = {_("1st"), _("2nd"), _("3rd")};
    // Indices 0 to 2 go in the 3-team box and 3 to 4 in the 2-team box, and labels restart there:
    // i = 3 is shown as "1st".
    for (int i = 0; i < 5; ++i) {
        wxStaticBoxSizer* group = i < 3 ? three : two;
        group->Add(Label(group->GetStaticBox(), places[i < 3 ? i : i - 3]), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                   kBorder);
        spins[i] = PointsSpin(group->GetStaticBox(), shown[i]);
        group->Add(spins[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    }
    olympic->Add(three, 0, wxEXPAND | wxALL, kBorder);
    olympic->Add(two, 0, wxEXPAND | wxALL, kBorder);

    auto* modifiedRow = new wxBoxSizer(wxHORIZONTAL);
    auto* modified = new wxStaticBoxSizer(wxHORIZONTAL, page, _("Modified Olympic Point Options"));
    modified->Add(Label(modified->GetStaticBox(), _("2 Team Percentage")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  kBorder);
    spins[5] = PointsSpin(modified->GetStaticBox(), ShownOlympicPercentage(wxAtoi(Property(kSpinOptions[5]))));
    modified->Add(spins[5], 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    modifiedRow->Add(modified, 0, wxALL, kBorder);
    modifiedRow->Add(new wxButton(page, ID_RESET_DEFAULTS, _("Reset to defaults")), 0,
                     wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    auto* choiceRow = new wxBoxSizer(wxHORIZONTAL);
    choiceRow->Add(Label(page, _("Winner determined by ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    winner = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, winnerChoices);
    // The stored text must match exactly, case included, otherwise Win/Loss is selected.
    winner->SetSelection(LastExactMatch(winnerChoices, Property("teamwinby"), 0));
    choiceRow->Add(winner, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    choiceRow->Add(Label(page, _("Sort Method ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    sortMethod = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, sortMethodChoices);
    wxString oldSort = Property("oldsort");
    if (oldSort.empty())
        oldSort = "false";
    // Empty counts as "false". Only "false", in any case, selects New (index 1); any other text,
    // such as "no" or "TRUE", selects Old.
    sortMethod->SetSelection(oldSort.IsSameAs("false", false) ? 1 : 0);
    choiceRow->Add(sortMethod, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(olympic, 0, wxEXPAND | wxALL, kBorder);
    top->Add(modifiedRow);
    top->Add(choiceRow);
    page->SetSizer(top);
    return page;
}

wxPanel* StatProperties::CreateIndividualPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    const wxString inherit = Property("indinherit");
    // This statistic is left out so that it cannot be chosen as its own source.
    fromStatNames = OtherStatNames(StatNamesSnapshot(), statistic);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    inheritAverage = new wxCheckBox(page, wxID_ANY, _("Inherit Average"));
    // Any non-empty stored name means inheriting, even one that is not in the list.
    inheritAverage->SetValue(!inherit.empty());
    row->Add(inheritAverage, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    row->Add(Label(page, _("From Stat:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    fromStat = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, fromStatNames);
    // If the stored name is not found, the first statistic is selected; with an empty list nothing
    // is selected, which OnOK sees as wxNOT_FOUND.
    if (!fromStatNames.empty())
        fromStat->SetSelection(LastExactMatch(fromStatNames, inherit, 0));
    row->Add(fromStat, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    top16 = new wxCheckBox(page, wxID_ANY, _("Top 16"));
    top16->SetValue(!Property("top16").empty());

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    top->Add(top16, 0, wxALL, kBorder);
    page->SetSizer(top);
    return page;
}

wxPanel* StatProperties::CreateIndividualByRoundPage(wxWindow* parent)
{
    wxPanel* page = NewPropertyPage(parent);
    wxString stored = Property("ibrsortby");
    // When nothing is stored, the sheet opens on Score/Errors, index 1.
    if (stored.empty())
        stored = "Score/Errors";
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Label(page, _("Sort By ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    sortBy = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, sortByChoices);
    sortBy->SetSelection(LastExactMatch(sortByChoices, stored, 0));
    row->Add(sortBy, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    page->SetSizer(top);
    return page;
}

void StatProperties::OnResetDefaults(wxCommandEvent&)
{
    // Only the olympic points, the percentage and the winner rule are reset; the sort method,
    // inheritance and Sort By keep their current choices.
    for (size_t i = 0; i < kOlympicDefaults.size(); ++i)
        spins[i]->SetValue(kOlympicDefaults[i]);
    spins[5]->SetValue(kPercentageDefault);
    winner->SetSelection(0);
}

void StatProperties::OnOK(wxCommandEvent&)
{
    const int from = fromStat->GetSelection();
    // Unchecking the box, or having no statistic selected, stores an empty string, which the page
    // reads back as unchecked.
    SetProperty("indinherit",
                inheritAverage->GetValue() && from != wxNOT_FOUND ? fromStat->GetString(from) : wxString());
    // Index 0 is "Old", so this is the inverse of the reading in CreateTeamPage.
    SetProperty("oldsort", sortMethod->GetSelection() == 0 ? "true" : "false");
    // All six are written in kSpinOptions order, percentage last.
    for (size_t i = 0; i < spins.size(); ++i)
        SetProperty(kSpinOptions[i], wxString::Format("%d", spins[i]->GetValue()));
    SetProperty("teamwinby", winner->GetStringSelection());
    SetProperty("ibrsortby", sortBy->GetStringSelection());
    // Top 16 is shown but kept as it is: nothing else reads it.
    EndDialog(wxID_OK);
}

int ShowStatProperties(wxWindow* parent, const wxString& statistic)
{
    // The sheet lives on the stack; the returned id is wxID_OK from OnOK, or the cancel id when it
    // is cancelled or closed.
    StatProperties sheet(statistic, parent, wxID_ANY, _("Stats Properties"));
    return sheet.ShowModal();
}
