/*
 * Lets the operator pick one team and one of its seats other than the last, then asks the rule
 * controller to swap that seat with the team's last seat. The constructor builds a grid with two
 * rows. The first row holds the team toggles, padded with hidden fillers to the column count. The
 * second row holds one toggle per seat except the last, and the first team starts pressed. Team
 * clicks and their keys relabel the quizzer row through ShowQuizzersOf, while OK and Apply run
 * ApplySubstitution, which reads whichever toggles are down.
 */
#include "SubstitutionDialog.h"

#include "DialogKeys.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "NameFit.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/tglbtn.h>

namespace {

// Ten team ids from 7000 and ten quizzer ids from 7010; the event table and the key table reach
// toggles only through these ranges, so the constructor's clamps keep every created id inside
// them.
enum {
    kTeamBase = 7000,
    kTeamLast = 7009,
    kQuizzerBase = 7010,
    kQuizzerLast = 7019,
};

// Seat letters start at 'a': seat 2 with the name "Name" gives "c - Name".
wxString QuizzerLabel(int seat, const wxString& name)
{
    return wxString::Format("%c - %s", static_cast<char>('a' + seat), name);
}

} // namespace

wxBEGIN_EVENT_TABLE(SubstitutionDialog, wxDialog)
    EVT_BUTTON(wxID_OK, SubstitutionDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, SubstitutionDialog::OnApply)
    EVT_BUTTON(wxID_CANCEL, SubstitutionDialog::OnCancel)
    EVT_COMMAND_RANGE(kTeamBase, kTeamLast, wxEVT_TOGGLEBUTTON, SubstitutionDialog::OnTeamToggle)
    EVT_COMMAND_RANGE(kQuizzerBase, kQuizzerLast, wxEVT_TOGGLEBUTTON, SubstitutionDialog::OnQuizzerToggle)
    // The keyboard table's commands arrive as menu events.
    EVT_MENU_RANGE(kTeamBase, kQuizzerLast, SubstitutionDialog::OnKey)
wxEND_EVENT_TABLE()

SubstitutionDialog::SubstitutionDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    GenericModel& model = *theModel;
    // At most ten teams, one per team id.
    teams = std::clamp(model.GetNumberOfTeams(), 0, kTeamLast - kTeamBase + 1);
    // Up to 11 seats, because the last seat gets no toggle and ten quizzer ids remain; at least 1
    // keeps the counts below from going negative.
    seats = std::clamp(model.GetSeatsPerTeam(), 1, kQuizzerLast - kQuizzerBase + 2);
    // One column per quizzer toggle; with a single seat there are none, and one column keeps the
    // grid valid.
    const int columns = std::max(1, seats - 1);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Select the team and quizzer to be substituted:"));
    wxWindow* boxWindow = box->GetStaticBox();
    // Two rows: teams over quizzers.  The row count is left to the sizer so
    // that more teams than columns wrap instead of overflowing the grid.
    auto* grid = new wxFlexGridSizer(0, columns, 0, 0);

    // Goes on past the last team while the team row is shorter than the quizzer row: 3 teams and 6
    // seats give 5 columns and toggles 0 to 4, with 3 and 4 as hidden fillers.
    for (int t = 0; t < teams || static_cast<int>(teamToggles.size()) < columns; ++t) {
        const bool filler = t >= teams;
        const wxString label = filler ? _("Empty") : wxString::Format("%d - %s", t + 1, model.GetTeamName(t));
        auto* toggle = new wxToggleButton(boxWindow, kTeamBase + t, wxString(), wxDefaultPosition,
                                          wxDefaultSize, wxTAB_TRAVERSAL);
        SetNameLabel(toggle, label);
        if (filler)
            toggle->Hide();
        grid->Add(toggle, 1, wxALIGN_CENTER | wxALL, 5);
        teamToggles.push_back(toggle);
    }

    // Every quizzer toggle is at least as wide as the longest name of any
    // team (as far as the screen allows), so a team change does not make
    // the row jump.
    wxString longest;
    // Starting at 1 means only names of two or more characters replace the empty longest name.
    size_t best = 1;
    for (int t = 0; t < teams; ++t)
        for (int s = 0; s < seats - 1; ++s) {
            const wxString name = model.GetQuizzerName(t, s);
            if (name.length() > best) {
                best = name.length();
                longest = name;
            }
        }
    for (int s = 0; s < seats - 1; ++s) {
        auto* toggle = new wxToggleButton(boxWindow, kQuizzerBase + s, QuizzerLabel(s, longest),
                                          wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        // Takes the minimum width from the longest-name label before the toggle gets its real
        // label.
        toggle->SetMinSize(toggle->GetBestSize());
        // Team 0 is pressed at the start, so its names are shown; with no teams every quizzer
        // toggle is hidden.
        const wxString name = teams > 0 ? model.GetQuizzerName(0, s) : wxString();
        SetNameLabel(toggle, QuizzerLabel(s, name));
        toggle->Show(!name.empty());
        grid->Add(toggle, 1, wxALIGN_CENTER | wxALL, 5);
        quizzerToggles.push_back(toggle);
    }
    box->Add(grid, 1, wxEXPAND | wxALL, 5);
    if (teams > 0)
        teamToggles[0]->SetValue(true);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(okButton, 1, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 1, wxALIGN_CENTER | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_APPLY, _("Apply")), 1, wxALIGN_CENTER | wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(box, 0, wxALIGN_CENTER | wxALL, 5);
    main->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    // Only teams 1 to 3 and seats a to e have keys; OnKey drops a key whose toggle is missing or
    // hidden.
    SetPlainKeys(this, {
        {'1', kTeamBase},        {'2', kTeamBase + 1},    {'3', kTeamBase + 2},
        {'A', kQuizzerBase},     {'a', kQuizzerBase},     {'B', kQuizzerBase + 1},
        {'b', kQuizzerBase + 1}, {'C', kQuizzerBase + 2}, {'c', kQuizzerBase + 2},
        {'D', kQuizzerBase + 3}, {'d', kQuizzerBase + 3}, {'E', kQuizzerBase + 4},
        {'e', kQuizzerBase + 4}});

    SetAutoLayout(true);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    // Long names must not push the columns off a small screen.
    std::vector<wxControl*> names(teamToggles.begin(), teamToggles.end());
    names.insert(names.end(), quizzerToggles.begin(), quizzerToggles.end());
    // Runs after the sizer has fitted the dialog; columns tells it how many toggles share a row.
    FitNamesToScreen(this, names, columns);
    CentreOnParent(wxBOTH);
    okButton->SetFocus();
}

wxToggleButton* SubstitutionDialog::GetTeamToggle(int column) const
{
    // Counts fillers as columns; any other index gives null, which OnKey relies on.
    return column >= 0 && column < static_cast<int>(teamToggles.size()) ? teamToggles[column] : nullptr;
}

wxToggleButton* SubstitutionDialog::GetQuizzerToggle(int seat) const
{
    return seat >= 0 && seat < static_cast<int>(quizzerToggles.size()) ? quizzerToggles[seat] : nullptr;
}

void SubstitutionDialog::OnKey(wxCommandEvent& event)
{
    const int id = event.GetId();
    wxToggleButton* toggle = id < kQuizzerBase ? GetTeamToggle(id - kTeamBase)
                                               : GetQuizzerToggle(id - kQuizzerBase);
    if (toggle == nullptr || !toggle->IsShown())
        return;
    // The event from ClickToggle goes through the handler a mouse click reaches.
    wxCommandEvent click = ClickToggle(toggle, id);
    if (id < kQuizzerBase)
        OnTeamToggle(click);
    else
        OnQuizzerToggle(click);
}

void SubstitutionDialog::OnTeamToggle(wxCommandEvent& event)
{
    const int sender = event.GetId() - kTeamBase;
    // The sender stays pressed even when it is clicked again, so the row never ends up with no
    // team down.
    for (int t = 0; t < static_cast<int>(teamToggles.size()); ++t) {
        if (t == sender)
            teamToggles[t]->SetValue(true);
        else if (teamToggles[t]->GetValue())
            teamToggles[t]->SetValue(false);
    }
    // The new names change the quizzer widths, so the dialog is fitted and centred again.
    ShowQuizzersOf(sender);
    Fit();
    CentreOnParent(wxBOTH);
    okButton->SetFocus();
}

void SubstitutionDialog::OnQuizzerToggle(wxCommandEvent& event)
{
    const int sender = event.GetId() - kQuizzerBase;
    // A second click keeps the sender pressed; at most one seat is down, and none before the first
    // pick.
    for (int s = 0; s < static_cast<int>(quizzerToggles.size()); ++s)
        quizzerToggles[s]->SetValue(s == sender);
    okButton->SetFocus();
}

void SubstitutionDialog::ShowQuizzersOf(int team)
{
    for (int s = 0; s < static_cast<int>(quizzerToggles.size()); ++s) {
        // A team outside the real ones yields empty names, which hides every quizzer toggle.
        const wxString name = team >= 0 && team < teams ? theModel->GetQuizzerName(team, s) : wxString();
        SetNameLabel(quizzerToggles[s], QuizzerLabel(s, name));
        // Releasing every seat keeps a seat choice from carrying over to another team or surviving
        // a swap.
        quizzerToggles[s]->SetValue(false);
        quizzerToggles[s]->Show(!name.empty());
    }
    Layout();
}

void SubstitutionDialog::ApplySubstitution()
{
    for (int t = 0; t < teams; ++t) {
        if (!teamToggles[t]->GetValue())
            continue;
        // An empty name on the last seat means there is no substitute, so the swap is refused with
        // a message.
        if (!theModel->GetQuizzerName(t, seats - 1).empty()) {
            // Only the first pressed seat is swapped; with no seat pressed nothing happens.
            for (int s = 0; s < static_cast<int>(quizzerToggles.size()); ++s)
                if (quizzerToggles[s]->GetValue()) {
                    theController->Substitute(t, s);
                    break;
                }
        } else {
            wxMessageBox(_("Not enough quizzers on this team"), _("Substitution"),
                         wxOK | wxICON_ERROR | wxCENTRE, this);
        }
        // Runs after a refusal too; the released seats mean a second Apply cannot swap the same
        // seat back.
        ShowQuizzersOf(t);
    }
}

void SubstitutionDialog::OnOK(wxCommandEvent&)
{
    ApplySubstitution();
    // Closes even when the swap was refused.
    EndModal(wxID_OK);
}

void SubstitutionDialog::OnApply(wxCommandEvent&)
{
    ApplySubstitution();
}

void SubstitutionDialog::OnCancel(wxCommandEvent&)
{
    // Swaps already made with Apply stay made.
    EndModal(wxID_CANCEL);
}
