/*
 * Builds the modal dialog in which the operator rules each jumping quizzer, or each bonus-eligible
 * one, Correct or Error, one team at a time. The constructor gathers candidates per team from the
 * model, or from the controller for a bonus. It shows one coloured name label per team, or a
 * one-column radio box per team when any team has more than one jumped seat, with a Correct/Error
 * toggle pair below each shown team. Buttons and the key table reach the same handlers. After
 * ShowModal the caller reads the rulings by calling GetResult repeatedly. The file-wide keyRow
 * carries the bonus key position from one dialog to the next.
 */
#include "JumpDialog.h"

#include "ChallengeAppealFoulDialog.h"
#include "DialogKeys.h"
#include "FitFont.h"
#include "FoulOut.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "GenericMsgDialog.h"
#include "GenericView.h"
#include "PlayDialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// Correct and Error toggles take consecutive ids upward from kIdFirstToggle, in that order for
// each shown team. Good and Bad are ids for the c and e keys.
enum : int {
    kIdOK = 5100, kIdCancel = 5101, kIdTimeOut = 6704, kIdTimerReset = 6708, kIdHold = 6710,
    kIdPlay = 6715, kIdGood = 6820, kIdBad = 6821, kIdFirstToggle = 6822, kIdFoul = 7099,
};

// Counts shown teams, not team numbers. Only OnGoodBad moves it during a bonus, and it outlives
// every dialog.
int keyRow = 0;

// Looks the text up in the active wx translation catalog.
wxString Tr(const char* text)
{
    return wxGetTranslation(text);
}

} // namespace

int JumpDialog::GetKeyRow()
{
    return keyRow;
}

void JumpDialog::SetKeyRow(int row)
{
    keyRow = row;
}

// For a bonus, eligibility comes from the controller, and with no controller no seat is a
// candidate. Otherwise a seat is a candidate when the model marks it jumped.
bool JumpDialog::IsCandidate(int team, int seat)
{
    if (bonus_)
        return theController != nullptr && theController->IsBonusEligible(team, seat);
    return theModel->IsSeatJumped(team, seat);
}

JumpDialog::JumpDialog(bool bonus, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"), bonus_(bonus)
{
    GenericModel& model = *theModel;
    bool multi = false;
    int jumpedTeams = 0;
    for (int t = 0; t < 5; ++t) {
        for (int s = 0; s < 5; ++s)
            if (IsCandidate(t, s) && !model.GetQuizzerName(t, s).empty())
                candidates_[t].push_back({s, model.GetQuizzerName(t, s)});
        // The jumped count is read from the model even for a bonus, so a bonus shows radio boxes
        // only when some team has several jumped seats.
        const int jumped = model.CountJumpedSeats(t);
        multi = multi || jumped > 1;
        jumpedTeams += jumped > 0;
    }
    // Every opener comes after a jump, but a bonus after a no-jump has none:
    // the label width is then that of a single team.
    jumpedTeams = std::max(1, jumpedTeams);
    const wxColour black = wxTheColourDatabase->Find("BLACK");

    (new wxButton(this, kIdGood, "Good  -1"))->Hide();
    (new wxButton(this, kIdBad, "Bad -1"))->Hide();

    auto* namesRow = new wxBoxSizer(wxHORIZONTAL);
    auto* togglesRow = new wxBoxSizer(wxHORIZONTAL);
    // Each label gets seven eighths of the room width, shared among the teams. For an 800x600 room
    // and two jumped teams: (800/8)*7/2 = 350 wide and 600/12 = 50 high.
    const wxSize labelSize((size.GetWidth() / 8) * 7 / jumpedTeams, size.GetHeight() / 12);
    int toggleId = kIdFirstToggle;
    for (int t = 0; t < 5; ++t) {
        if (candidates_[t].empty())
            continue;
        // With a radio box, GetResult takes only the selected name of the team. The box's first
        // entry is selected unless the operator moves it.
        if (multi) {
            wxArrayString items;
            for (const Candidate& c : candidates_[t])
                items.Add(c.name);
            choosers_[t] = new wxRadioBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                          items, 1, wxRA_SPECIFY_COLS);
            namesRow->Add(choosers_[t], 1, 0, 0);
        } else {
            // A single label shows only the team's first candidate.
            names_[t] = new wxStaticText(this, wxID_ANY, candidates_[t][0].name, wxDefaultPosition,
                                         wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
            names_[t]->SetSize(labelSize);
            names_[t]->SetMinSize(labelSize);
            names_[t]->SetBackgroundColour(black);
            // Grey is used when there is no room view to give the team colour.
            const RoomColour colour =
                theRoomView ? theRoomView->GetTeamColour(model.GetTeamSeatSet(t)) : 0x808080;
            names_[t]->SetForegroundColour(RoomColourToWx(colour));
            // No side borders: the labels together are as wide as the
            // dialog the room window places, so that width is not widened.
            namesRow->Add(names_[t], 1, wxEXPAND | wxTOP | wxBOTTOM, 5);
        }
        toggles_[t][0] = new wxToggleButton(this, toggleId++, Tr("&Correct"), wxDefaultPosition,
                                            wxDefaultSize, wxTAB_TRAVERSAL);
        toggles_[t][1] = new wxToggleButton(this, toggleId++, Tr("&Error"), wxDefaultPosition,
                                            wxDefaultSize, wxTAB_TRAVERSAL);
        togglesRow->Add(toggles_[t][0], 1, wxEXPAND | wxALL, 5);
        togglesRow->Add(toggles_[t][1], 1, wxEXPAND | wxALL, 5);
    }

    // Starts at 200 so that any fitted size smaller than that wins. All labels then get the single
    // smallest size.
    if (!multi) {
        // All names in one size: the smallest that fits every label.
        int smallest = 200;
        for (wxStaticText* label : names_) {
            if (label == nullptr)
                continue;
            label->SetSize(labelSize);
            smallest = std::min(smallest, FitFontToControl(label->GetFont(), label->GetLabel(),
                                                           label, false, 1));
        }
        for (wxStaticText* label : names_) {
            if (label == nullptr)
                continue;
            wxFont font = label->GetFont();
            font.SetPointSize(smallest);
            label->SetFont(font);
        }
    }
    SetBackgroundColour(black);

    ok_ = new wxButton(this, kIdOK, Tr("OK"), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* cancel = new wxButton(this, kIdCancel, Tr("Ca&ncel"), wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL);
    auto* timer = new wxButton(this, kIdTimeOut, Tr("&Timer"), wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL);
    auto* reset = new wxButton(this, kIdTimerReset, Tr("Timer &Reset"), wxDefaultPosition,
                               wxDefaultSize, wxTAB_TRAVERSAL);
    auto* foul = new wxButton(this, kIdFoul, Tr("&Foul"), wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL);
    auto* play = new wxButton(this, kIdPlay, Tr("&Play"), wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL);
    (new wxButton(this, kIdHold, Tr("&Hold")))->Hide();

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(ok_, 0, wxALIGN_CENTRE | wxALL, 5);
    // A bonus dialog has no Cancel: the button is hidden and OnCancel is never bound, so only OK
    // can close it.
    if (bonus_)
        cancel->Hide();
    else
        buttonRow->Add(cancel, 0, wxALL, 5);
    for (wxButton* b : {timer, reset, foul, play})
        buttonRow->Add(b, 0, wxALL, 5);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(namesRow, 0, wxALIGN_CENTRE | wxTOP | wxBOTTOM, 5);
    main->Add(togglesRow, 0, wxALIGN_CENTRE | wxALL, 5);
    main->Add(buttonRow, 0, wxALIGN_CENTRE | wxALL, 5);

    std::vector<std::pair<int, int>> keys = {
        {'t', kIdTimeOut}, {'r', kIdTimerReset}, {'T', kIdTimeOut}, {'R', kIdTimerReset},
        {'c', kIdGood}, {'e', kIdBad}, {'C', kIdGood}, {'E', kIdBad}, {'h', kIdHold},
        {'H', kIdHold}, {'f', kIdFoul}, {'F', kIdFoul}, {'p', kIdPlay}, {'P', kIdPlay},
        {WXK_RETURN, kIdOK},
    };
    // A bonus has no Cancel, so no Cancel keys either.
    if (!bonus_)
        keys.insert(keys.end(), {{'n', kIdCancel}, {'N', kIdCancel}});
    SetPlainKeys(this, keys);

    // Buttons send button events, keys of the table menu events.
    auto bind = [this](int id, void (JumpDialog::*handler)(wxCommandEvent&)) {
        Bind(wxEVT_BUTTON, handler, this, id);
        Bind(wxEVT_MENU, handler, this, id);
    };
    bind(kIdOK, &JumpDialog::OnOK);
    if (!bonus_)
        bind(kIdCancel, &JumpDialog::OnCancel);
    bind(kIdTimerReset, &JumpDialog::OnTimerReset);
    bind(kIdTimeOut, &JumpDialog::OnTimer);
    bind(kIdFoul, &JumpDialog::OnFoul);
    bind(kIdHold, &JumpDialog::OnHold);
    bind(kIdGood, &JumpDialog::OnGoodBad);
    bind(kIdBad, &JumpDialog::OnGoodBad);
    bind(kIdPlay, &JumpDialog::OnPlay);
    // One binding covers the eight toggle ids counted from kIdFirstToggle.
    Bind(wxEVT_TOGGLEBUTTON, &JumpDialog::OnRulingToggle, this, kIdFirstToggle, kIdFirstToggle + 7);

    SetAutoLayout(true);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    // Focus starts on OK, and every toggle handler puts it back there.
    ok_->SetFocus();
    CentreOnParent(wxBOTH);
}

// The seat noted at opening is tried first. Otherwise the name is searched in the first
// GetSeatsPerTeam seats, at most five. Example: a candidate noted on seat 2 who was swapped to
// seat 4 by a foul-out is found on seat 4.
int JumpDialog::SeatNow(int team, const Candidate& candidate) const
{
    if (theModel->GetQuizzerName(team, candidate.seat) == candidate.name)
        return candidate.seat;
    for (int s = 0; s < theModel->GetSeatsPerTeam() && s < 5; ++s)
        if (theModel->GetQuizzerName(team, s) == candidate.name)
            return s;
    return -1;
}

// Rows number the chosen candidates in team order, skipping radio entries that are not selected
// and quizzers no longer on the team. Example: teams 0 and 2 each have one candidate. Row 0 gives
// team 0 and row becomes 1. Row 1 gives team 2 and row becomes 2. Row 2 returns false.
bool JumpDialog::GetResult(int& row, int& team, int& seat, bool& correct)
{
    // The rulings belong to the quizzers the dialog showed, wherever they
    // sit now: after a foul-out swap the jumper holds the substitute's seat
    // and the substitute the jumper's old one.
    int found = 0;
    for (int t = 0; t < 5; ++t) {
        int position = 0;
        for (const Candidate& c : candidates_[t]) {
            // Without a radio box, every candidate of the team counts as chosen.
            const bool chosen = choosers_[t] == nullptr || choosers_[t]->GetSelection() == position;
            ++position;
            const int now = SeatNow(t, c);
            if (!chosen || now < 0)
                continue;
            if (found++ != row)
                continue;
            team = t;
            seat = now;
            // Correct is true only when the Correct toggle is down; Error, or no toggle at all,
            // gives false.
            correct = toggles_[t][0] != nullptr && toggles_[t][0]->GetValue();
            ++row;
            return true;
        }
    }
    return false;
}

// Makes each pair behave like radio buttons. The pressed toggle is forced on even when the press
// had toggled it off, and its partner is forced off. So a ruling can be switched but never
// cleared.
void JumpDialog::OnRulingToggle(wxCommandEvent& event)
{
    for (auto& pair : toggles_) {
        if (pair[0] == nullptr || pair[1] == nullptr)
            continue;
        if (event.GetId() == pair[0]->GetId()) {
            pair[0]->SetValue(true);
            pair[1]->SetValue(false);
        } else if (event.GetId() == pair[1]->GetId()) {
            pair[0]->SetValue(false);
            pair[1]->SetValue(true);
        }
    }
    ok_->SetFocus();
}

// Outside a bonus, the keys always rule the first shown team. In a bonus they rule the shown team
// numbered keyRow.
void JumpDialog::OnGoodBad(wxCommandEvent& event)
{
    if (!bonus_)
        keyRow = 0;
    int number = 0;
    for (auto& pair : toggles_) {
        if (pair[0] == nullptr || pair[1] == nullptr)
            continue;
        // number counts only existing pairs, that is, shown teams, so keyRow indexes shown teams.
        if (number++ == keyRow) {
            pair[0]->SetValue(event.GetId() == kIdGood);
            pair[1]->SetValue(event.GetId() != kIdGood);
        }
    }
    const int teams = theModel->GetNumberOfTeams();
    // With more than two teams, keyRow steps modulo teams-1. With four teams it goes 0, 1, 2, 0.
    // With two teams or fewer it stays 0.
    keyRow = teams > 2 ? (keyRow + 1) % (teams - 1) : 0;
    if (!bonus_)
        keyRow = 0;
    ok_->SetFocus();
}

void JumpDialog::OnOK(wxCommandEvent&)
{
    // Every shown team must be ruled; an unruled one keeps the dialog open.
    for (int t = 0; t < 5; ++t) {
        const auto& pair = toggles_[t];
        if (!candidates_[t].empty() && (pair[0] == nullptr || (!pair[0]->GetValue() && !pair[1]->GetValue())))
            return;
    }
    // ShowModal then returns kIdOK, not wxID_OK.
    EndModal(kIdOK);
}

void JumpDialog::OnCancel(wxCommandEvent&)
{
    EndModal(kIdCancel);
}

// Chooses SetTimer's arguments from the room's state. If hold is above 0, it uses 300,30.
// Otherwise it goes by the countdown: 1 to 90 gives 100,0 (for example 50), 91 to 190 gives 200,0
// (for example 150), and 0, negatives or above 190 give 300,0.
void JumpDialog::OnTimer(wxCommandEvent&)
{
    if (theGenericView == nullptr)
        return;
    const int hold = theGenericView->GetHold();
    const int countdown = theGenericView->GetCountdown();
    if (hold > 0)
        theGenericView->SetTimer(300, 30);
    else if (countdown >= 1 && countdown <= 90)
        theGenericView->SetTimer(100, 0);
    else if (countdown >= 91 && countdown <= 190)
        theGenericView->SetTimer(200, 0);
    else
        theGenericView->SetTimer(300, 0);
}

void JumpDialog::OnTimerReset(wxCommandEvent& event)
{
    if (theGenericView)
        theGenericView->OnResetTimer(event);
}

void JumpDialog::OnHold(wxCommandEvent& event)
{
    if (theGenericView)
        theGenericView->OnHold(event);
}

void JumpDialog::OnPlay(wxCommandEvent&)
{
    // Opens over the jump dialog, which stays open beneath it.
    PlayDialog play(this, wxID_ANY, Tr("Zorvane Play Question Answer"), wxDefaultPosition,
                    wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    play.ShowModal();
}

void JumpDialog::OnFoul(wxCommandEvent&)
{
    if (theController == nullptr)
        return;
    // The foul-out state is cleared before the foul dialog opens. HandleFoulOut afterwards acts on
    // whatever that dialog leaves.
    theController->ClearFoulOut();
    {
        // The inner scope destroys the foul dialog before HandleFoulOut runs.
        ChallengeAppealFoulDialog foul(3, 0, theGenericView, wxID_ANY, Tr("Zorvane Foul"),
                                       wxDefaultPosition, wxDefaultSize,
                                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        foul.ShowModal();
    }
    // Announces a foul-out, takes the quizzer out of play, clears the
    // foul-out, rescores and refreshes; the jump dialog stays open.
    HandleFoulOut();
}
