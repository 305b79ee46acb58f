/*
 * Drives the challenge, appeal and foul screens from one dialog class whose constructor builds
 * only the controls of its mode. Toggle and button ids route through the event table, and the
 * letter keys of the first three modes send the same ids as menu events. Choosing a kind or a team
 * ends the current screen and opens the next mode through OpenNext, which carries team_ and the
 * question read when the chain began. Foul and ruling screens write their result through theModel
 * and theController, then rescore from the event index the model returns.
 */
#include "ChallengeAppealFoulDialog.h"

#include "DialogKeys.h"
#include "EventCodes.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "GenericView.h"
#include "NameFit.h"
#include "PlayDialog.h"
#include "TimeOutDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

// The two Base/Last pairs are the ranges the event table maps to OnQuizzerToggle and OnTeamToggle,
// ten ids each, so a seat or team toggle reaches its handler only while its offset from the base
// is nine or less. kIncorrectBase has no range entry: its toggles are only read, and the team is
// recovered from the id.
enum {
    kTimer = 6704,
    kResetTimer = 6708,
    kPlay = 6715,
    kQuizzerBase = 7010,
    kQuizzerLast = 7019,
    kChallenge = 7097,
    kAppeal = 7098,
    kFoulKind = 7099,
    kTeamBase = 7100,
    kTeamLast = 7109,
    kAccepted = 7200,
    kOverruled = 7201,
    kIncorrectBase = 7210,
};

// A foul recorded for this index or above is a coach's or a team's; the
// rule is fixed at five whatever the seat count.
constexpr int kFirstCoachIndex = 5;

// Style of the screens opened from here (the next mode in OpenNext and the Play dialog): caption,
// system menu and close box, with no resize border.
constexpr long kDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// The name of a team's acting captain; empty when the team has none.
wxString ActingCaptainName(int team)
{
    // GetActingCaptain answers a seat index, negative when the team has none; only a seat of zero
    // or more is looked up.
    const int seat = theController->GetActingCaptain(team);
    return seat >= 0 ? theModel->GetQuizzerName(team, seat) : wxString();
}

// Shown with the foul screen's seat toggles so that every one is at least
// as wide as the longest quizzer name (as far as the screen allows); only
// names over five characters count.
wxString QuizzerSizeTemplate()
{
    // longest starts at 5, so shorter names never win, and only a strictly longer name replaces
    // best, so of equal lengths the first found stays. Example: Ann, Christopher and Maximilian
    // give Christopher (11); if every name has five characters or fewer the result is empty.
    wxString best;
    size_t longest = 5;
    for (int t = 0; t < theModel->GetNumberOfTeams(); ++t)
        for (int s = 0; s < theModel->GetSeatsPerTeam(); ++s) {
            const wxString name = theModel->GetQuizzerName(t, s);
            if (name.length() > longest) {
                longest = name.length();
                best = name;
            }
        }
    return best;
}

} // namespace

wxBEGIN_EVENT_TABLE(ChallengeAppealFoulDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ChallengeAppealFoulDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, ChallengeAppealFoulDialog::OnCancel)
    EVT_BUTTON(kAccepted, ChallengeAppealFoulDialog::OnAccepted)
    EVT_BUTTON(kOverruled, ChallengeAppealFoulDialog::OnOverruled)
    EVT_BUTTON(kPlay, ChallengeAppealFoulDialog::OnPlay)
    EVT_BUTTON(kTimer, ChallengeAppealFoulDialog::OnTimer)
    EVT_BUTTON(kResetTimer, ChallengeAppealFoulDialog::OnResetTimer)
    EVT_TOGGLEBUTTON(kChallenge, ChallengeAppealFoulDialog::OnKind)
    EVT_TOGGLEBUTTON(kAppeal, ChallengeAppealFoulDialog::OnKind)
    EVT_TOGGLEBUTTON(kFoulKind, ChallengeAppealFoulDialog::OnKind)
    EVT_COMMAND_RANGE(kTeamBase, kTeamLast, wxEVT_TOGGLEBUTTON, ChallengeAppealFoulDialog::OnTeamToggle)
    EVT_COMMAND_RANGE(kQuizzerBase, kQuizzerLast, wxEVT_TOGGLEBUTTON, ChallengeAppealFoulDialog::OnQuizzerToggle)
    // The keyboard table's commands arrive as menu events.
    EVT_MENU(kChallenge, ChallengeAppealFoulDialog::OnKindKey)
    EVT_MENU(kAppeal, ChallengeAppealFoulDialog::OnKindKey)
    EVT_MENU(kFoulKind, ChallengeAppealFoulDialog::OnKindKey)
    EVT_MENU(kTimer, ChallengeAppealFoulDialog::OnTimer)
    EVT_MENU(kResetTimer, ChallengeAppealFoulDialog::OnResetTimer)
    EVT_MENU(wxID_CANCEL, ChallengeAppealFoulDialog::OnCancel)
wxEND_EVENT_TABLE()

ChallengeAppealFoulDialog::ChallengeAppealFoulDialog(int mode, int team, wxWindow* parent,
                                                     wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size,
                                                     long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"), mode_(mode), team_(team),
      shownQuestion_(theModel->GetQuestionNumber())
{
    // An unknown mode builds nothing and leaves the sizer empty.
    auto* main = new wxBoxSizer(wxVERTICAL);
    switch (mode_) {
    case kChooseKind:
        BuildKindChoice(main);
        break;
    case kChallengeTeam:
    case kAppealTeam:
        BuildTeamChoice(main);
        break;
    case kFoul:
        // Foul builds the team row first: BuildTeamChoice presses team 0 and sets team_, matching
        // the team 0 names BuildFoulChoice puts on the seat toggles.
        BuildTeamChoice(main);
        BuildFoulChoice(main);
        break;
    case kAppealRuling:
    case kChallengeRuling:
        BuildRulings(main);
        break;
    default:
        break;
    }
    // Only modes 0 to 2 get the letter keys and the Escape hook; the foul and ruling screens have
    // a shown Cancel button.
    if (mode_ <= kAppealTeam) {
        BuildKeys();
        // The toolkit turns Escape into a click on a shown Cancel button
        // only; these screens have none, so Escape ends them as n does.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            // Escape with any modifier, and every other key, goes on to the toolkit unchanged.
            if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
                event.Skip();
                return;
            }
            wxCommandEvent cancel(wxEVT_MENU, wxID_CANCEL);
            OnCancel(cancel);
        });
    }

    // Fit and SetSizeHints run before FitNamesToScreen, so the dialog has its natural size when
    // the name controls are handed over.
    SetAutoLayout(true);
    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    // Long names must not push the dialog, and with it Coach and Team, off
    // a small screen: the name toggles give way first.
    if (mode_ == kFoul) {
        const int seats = theModel->GetSeatsPerTeam();
        // Only the first seats toggles, the quizzer names, are passed; Coach and Team at indexes
        // seats and seats+1 are left out.
        FitNamesToScreen(this, std::vector<wxControl*>(quizzers_.begin(), quizzers_.begin() + seats), seats);
    }
    // teams_ is filled only in modes 1 to 3.
    if (!teams_.empty())
        FitNamesToScreen(this, std::vector<wxControl*>(teams_.begin(), teams_.end()),
                         static_cast<int>(teams_.size()));
    Centre(wxBOTH);
}

void ChallengeAppealFoulDialog::BuildKindChoice(wxSizer* main)
{
    // Each toggle's id is also the command its letter key sends, so OnKind and OnKindKey tell the
    // kind by id alone.
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString());
    const std::pair<int, wxString> kinds[] = {
        {kChallenge, _("&Challenge")}, {kAppeal, _("&Appeal")}, {kFoulKind, _("&Foul")}};
    for (const auto& [id, label] : kinds) {
        auto* toggle = new wxToggleButton(box->GetStaticBox(), id, label, wxDefaultPosition,
                                          wxDefaultSize, wxTAB_TRAVERSAL);
        box->Add(toggle, 1, wxEXPAND | wxALL, 5);
        kinds_.push_back(toggle);
    }
    // The n key needs a control with the Cancel id.
    (new wxButton(this, wxID_CANCEL, _("&Cancel")))->Hide();
    main->Add(box, 1, wxALIGN_CENTER | wxALL, 5);
}

void ChallengeAppealFoulDialog::BuildTeamChoice(wxSizer* main)
{
    // Each toggle's id is kTeamBase plus its team index, which OnTeamToggle subtracts to find the
    // team.
    const int teams = theModel->GetNumberOfTeams();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Select the team:"));
    auto* grid = new wxFlexGridSizer(1, teams + 1, 0, 0);
    for (int t = 0; t < teams; ++t) {
        auto* toggle = new wxToggleButton(box->GetStaticBox(), kTeamBase + t, wxString(),
                                          wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        SetNameLabel(toggle, theModel->GetTeamName(t));
        grid->Add(toggle, 1, wxALIGN_CENTER | wxALL, 5);
        teams_.push_back(toggle);
    }
    box->Add(grid, 1, wxEXPAND | wxALL, 5);
    main->Add(box, 1, wxALIGN_CENTER | wxALL, 5);
    // A foul always starts with a team pressed, so Apply can record without a team click.
    if (mode_ == kFoul && !teams_.empty()) {
        teams_[0]->SetValue(true);
        team_ = 0;
    }
}

void ChallengeAppealFoulDialog::BuildFoulChoice(wxSizer* main)
{
    const int seats = theModel->GetSeatsPerTeam();
    // Each toggle is created with the longest name as label only to measure its best size, then
    // relabelled. Indexes 0 to seats-1 are the seats, seats is Coach and seats+1 is Team, the
    // order PressedQuizzer reports.
    const wxString sizeTemplate = QuizzerSizeTemplate();
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Quizzer:"));
    for (int s = 0; s < seats + 2; ++s) {
        auto* toggle = new wxToggleButton(box->GetStaticBox(), kQuizzerBase + s, sizeTemplate,
                                          wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        // Keep the template's width after the relabelling below.
        if (!sizeTemplate.empty())
            toggle->SetMinSize(toggle->GetBestSize());
        if (s < seats) {
            const wxString name = theModel->GetQuizzerName(0, s);
            SetNameLabel(toggle, name);
            // Empty seats are hidden, not skipped, so a quizzers_ index equals the seat number.
            toggle->Show(!name.empty());
        } else {
            // Coach and Team keep the width of their own labels, so that
            // they stay on screen however long the names are.
            toggle->SetMinSize(wxDefaultSize);
            toggle->SetLabel(s == seats ? _("Coach") : _("Team"));
        }
        // The names take the room the row has; Coach and Team keep theirs.
        box->Add(toggle, s < seats ? 1 : 0, wxALIGN_CENTER | wxALL, 5);
        quizzers_.push_back(toggle);
    }
    main->Add(box, 1, wxALIGN_CENTER | wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Apply runs OnOK, which records the foul; Cancel ends the screen without recording.
    row->Add(new wxButton(this, wxID_OK, _("&Apply")), 1, wxALIGN_CENTER | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 1, wxALL, 5);
    main->Add(row, 0, wxALIGN_CENTER | wxALL, 5);
}

void ChallengeAppealFoulDialog::BuildRulings(wxSizer* main)
{
    // Shows the team's acting captain (blank when none) and, when withMark, an Incorrect
    // Information toggle whose id is kIncorrectBase plus the team.
    auto addTeamBox = [&](int t, const wxString& caption, bool withMark) {
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, caption);
        box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, ActingCaptainName(t)), 1,
                 wxEXPAND | wxALL, 5);
        if (withMark) {
            auto* toggle = new wxToggleButton(box->GetStaticBox(), kIncorrectBase + t,
                                              _("Incorrect Information"), wxDefaultPosition,
                                              wxDefaultSize, wxTAB_TRAVERSAL);
            box->Add(toggle, 1, wxEXPAND | wxALL, 5);
            incorrect_.push_back(toggle);
        }
        main->Add(box, 1, wxEXPAND | wxALL, 5);
    };
    // A challenge ruling lists every team, each with a mark; an appeal ruling shows only team_,
    // without one.
    if (mode_ == kChallengeRuling) {
        for (int t = 0; t < theModel->GetNumberOfTeams(); ++t)
            addTeamBox(t, theModel->GetTeamName(t) + _(" (Challenger)"), true);
    } else {
        addTeamBox(team_, theModel->GetTeamName(team_), false);
    }

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Accepted and Overruled call Rule; Play, Timer and Reset Timer do not end the screen.
    const std::pair<int, wxString> buttons[] = {
        {kAccepted, _("&Accepted")}, {kOverruled, _("&Overruled")}, {wxID_CANCEL, _("&Cancel")},
        {kPlay, _("&Play")},         {kTimer, _("&Timer")},         {kResetTimer, _("&Reset Timer")}};
    for (const auto& [id, label] : buttons)
        row->Add(new wxButton(this, id, label), 1, wxALIGN_CENTER | wxALL, 5);
    main->Add(row, 1, wxEXPAND | wxALL, 5);
}

void ChallengeAppealFoulDialog::BuildKeys()
{
    // Both letter cases are listed so either reaches the command. c, a and f reach OnKindKey,
    // which acts only where kind toggles exist; t, r and n reach the timer handlers and OnCancel.
    SetPlainKeys(this, {
        {'c', kChallenge}, {'C', kChallenge}, {'a', kAppeal},      {'A', kAppeal},
        {'f', kFoulKind},  {'F', kFoulKind},  {'r', kResetTimer},  {'R', kResetTimer},
        {'t', kTimer},     {'T', kTimer},     {'n', wxID_CANCEL},  {'N', wxID_CANCEL}});
}

void ChallengeAppealFoulDialog::OpenNext(int mode, const wxString& title)
{
    EndModal(wxID_OK);
    // The next screen's parent is the main view when there is one, else this screen's parent,
    // never this ending screen.
    wxWindow* parent = theGenericView != nullptr ? static_cast<wxWindow*>(theGenericView) : GetParent();
    ChallengeAppealFoulDialog next(mode, team_, parent, wxID_ANY, title, wxDefaultPosition,
                                   wxDefaultSize, kDialogStyle);
    // Overwrites the question the constructor read, so every screen of the chain rules on the same
    // question.
    next.shownQuestion_ = shownQuestion_;
    next.ShowModal();
}

void ChallengeAppealFoulDialog::OnKind(wxCommandEvent& event)
{
    // A press releases the other kinds and a release leaves them; either way the clicked id picks
    // the next screen, so even a releasing click opens it.
    const int id = event.GetId();
    for (wxToggleButton* kind : kinds_)
        if (kind->GetId() != id && event.IsChecked())
            kind->SetValue(false);
    if (id == kChallenge)
        OpenNext(kChallengeTeam, _("Zorvane Challenge"));
    else if (id == kAppeal)
        OpenNext(kAppealTeam, _("Zorvane Appeal"));
    else
        OpenNext(kFoul, _("Zorvane Foul"));
}

void ChallengeAppealFoulDialog::OnKindKey(wxCommandEvent& event)
{
    // A key acts as a click that presses its toggle; screens without the
    // kind toggles ignore it.
    for (wxToggleButton* kind : kinds_)
        if (kind->GetId() == event.GetId()) {
            // SetInt(1) makes IsChecked true, so OnKind releases the other kinds as for a mouse
            // press.
            kind->SetValue(true);
            wxCommandEvent click(wxEVT_TOGGLEBUTTON, kind->GetId());
            click.SetEventObject(kind);
            click.SetInt(1);
            OnKind(click);
            return;
        }
}

void ChallengeAppealFoulDialog::OnTeamToggle(wxCommandEvent& event)
{
    // sender is the team index. The loop releases every other pressed team and, when the clicked
    // toggle is now pressed, stores it in team_; a releasing click leaves team_ as it was.
    const int sender = event.GetId() - kTeamBase;
    for (int t = 0; t < static_cast<int>(teams_.size()); ++t) {
        if (t != sender && teams_[t]->GetValue())
            teams_[t]->SetValue(false);
        else if (t == sender && teams_[t]->GetValue())
            team_ = t;
    }
    // In modes 1 and 2 any team click goes straight to that kind's ruling with team_ as set above.
    if (mode_ == kAppealTeam) {
        OpenNext(kAppealRuling, _("Zorvane Appeal"));
    } else if (mode_ == kChallengeTeam) {
        OpenNext(kChallengeRuling, _("Zorvane Challenge"));
    } else if (mode_ == kFoul && sender >= 0 && sender < static_cast<int>(teams_.size())) {
        // The foul goes to the team whose toggle shows pressed: a second
        // click on it keeps it pressed.
        teams_[sender]->SetValue(true);
        team_ = sender;
        // Relabels the seats with the new team's names, releases them and hides empty ones, and
        // resets Coach; Layout is needed because shown and hidden toggles change the row.
        const int seats = theModel->GetSeatsPerTeam();
        for (int s = 0; s < seats; ++s) {
            const wxString name = theModel->GetQuizzerName(sender, s);
            SetNameLabel(quizzers_[s], name);
            quizzers_[s]->SetValue(false);
            quizzers_[s]->Show(!name.empty());
        }
        quizzers_[seats]->SetLabel(_("Coach"));
        quizzers_[seats]->SetValue(false);
        Layout();
    }
}

void ChallengeAppealFoulDialog::OnQuizzerToggle(wxCommandEvent& event)
{
    // At most one seat, Coach or Team stays pressed. The clicked one is not forced on, so a second
    // click releases it and Apply then records nothing.
    const int sender = event.GetId() - kQuizzerBase;
    for (int i = 0; i < static_cast<int>(quizzers_.size()); ++i)
        if (i != sender && quizzers_[i]->GetValue())
            quizzers_[i]->SetValue(false);
}

int ChallengeAppealFoulDialog::PressedQuizzer() const
{
    for (int i = 0; i < static_cast<int>(quizzers_.size()); ++i)
        if (quizzers_[i]->GetValue())
            return i;
    return -1;
}

void ChallengeAppealFoulDialog::OnOK(wxCommandEvent&)
{
    if (mode_ == kFoul) {
        // Only what the operator sees pressed is recorded: a team change
        // releases the seats and Coach, so Apply without a pressed toggle
        // records nothing and the screen stays open.
        const int pressed = PressedQuizzer();
        if (pressed < 0)
            return;
        // Example with five seats: seat 2 records Foul and is checked for foul-out; Coach (index
        // 5) and Team (index 6) record CoachFoul under those indexes.
        if (pressed < kFirstCoachIndex) {
            const int i = theModel->AddQuizzerEvent(team_, pressed, CodeText(EventCode::Foul));
            theController->Rescore(i);
            theController->CheckFoulOut(team_, pressed);
        } else {
            const int i = theModel->AddQuizzerEvent(team_, pressed, CodeText(EventCode::CoachFoul));
            theController->Rescore(i);
        }
    }
    // In every mode but Foul the click just ends the screen with OK.
    EndModal(wxID_OK);
}

void ChallengeAppealFoulDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void ChallengeAppealFoulDialog::RecordIncorrectInformation(int question)
{
    // Each pressed mark is recorded against its team's acting captain.
    for (wxToggleButton* mark : incorrect_)
        if (mark->GetValue()) {
            const int t = mark->GetId() - kIncorrectBase;
            theController->RecordIncorrectInformation(t, theController->GetActingCaptain(t), question);
        }
}

void ChallengeAppealFoulDialog::OnAccepted(wxCommandEvent&)
{
    Rule(true);
}

void ChallengeAppealFoulDialog::OnOverruled(wxCommandEvent&)
{
    Rule(false);
}

void ChallengeAppealFoulDialog::Rule(bool accepted)
{
    // Both concern the question just ruled.
    const int q = shownQuestion_ - 1;
    // Example: the board showed question 12 when the chain opened, so q is 11 for both the appeal
    // event and the challenge ruling.
    if (mode_ == kAppealRuling) {
        // An accepted appeal reopens it.
        if (accepted)
            theController->RewindToQuestion(q);
        const EventCode code = accepted ? EventCode::AppealAccepted : EventCode::AppealOverruled;
        // For an accepted appeal the rewind has already run when the event is added; Rescore
        // starts from the index AddQuestionEvent returns.
        const int i = theModel->AddQuestionEvent(q, team_, theController->GetActingCaptain(team_), CodeText(code));
        theController->Rescore(i);
    } else if (mode_ == kChallengeRuling) {
        // The marks are stored before the controller rules on the challenge.
        RecordIncorrectInformation(q);
        if (accepted)
            theController->UpholdChallenge(team_, q);
        else
            theController->OverruleChallenge(team_, q);
    }
    EndModal(wxID_OK);
}

void ChallengeAppealFoulDialog::OnPlay(wxCommandEvent&)
{
    // Modal over this screen, which stays open; only Accepted, Overruled or Cancel end the ruling.
    PlayDialog play(this, wxID_ANY, _("Zorvane Play Question Answer"), wxDefaultPosition,
                    wxDefaultSize, kDialogStyle);
    play.ShowModal();
}

void ChallengeAppealFoulDialog::OnTimer(wxCommandEvent&)
{
    if (theGenericView == nullptr)
        return;
    // Steps the view's countdown with NextTimerStep; without a view the command does nothing.
    theGenericView->SetTimer(NextTimerStep(theGenericView->GetCountdown()), 0);
}

void ChallengeAppealFoulDialog::OnResetTimer(wxCommandEvent& event)
{
    // The same event goes to the view's own reset handler.
    if (theGenericView != nullptr)
        theGenericView->OnResetTimer(event);
}
