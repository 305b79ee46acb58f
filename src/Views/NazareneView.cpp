#include "NazareneView.h"

#include "BrowserLauncher.h"
#include "ChallengeAppealFoulDialog.h"
#include "FitFont.h"
#include "FoulOut.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "GenericMsgDialog.h"
#include "HelpMsgDialog.h"
#include "JumpDialog.h"
#include "LineupDialog.h"
#include "LogFile.h"
#include "Narrow.h"
#include "ScoreSheet.h"
#include "SeatInterface.h"
#include "SubstitutionDialog.h"
#include "TimeOutDialog.h"
#include "ZvClock.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/colour.h>
#include <wx/dcclient.h>
#include <wx/file.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : int {
    kIdSetup = 6701, kIdLineUps = 6702, kIdSub = 6703, kIdTimeOut = 6704, kIdNoJump = 6705,
    kIdNextJump = 6706, kIdChallenge = 6707, kIdResetTimer = 6708, kIdScoreSheet = 6709,
    kIdHold = 6710, kIdKnock = 6711, kIdMsg = 6712, kIdFirstSeat = 6720, kIdLastSeat = 6734,
    kIdTimer = 6760, kIdInfo = 7416, kIdNothing = 7417,
};

const char* const kNoJumpLabel = "No\n&Jump\n(&5 sec)";
const char* const kNextJumpLabel = "Next& Jump";
const char* const kHoldLabel = "&Hold";
const char* const kWaitingLabel = "Waiting for Jump";
// The command row's labels are drawn smaller to fit a small window, but not
// below this size.
const int kSmallestCommandPoints = 6;
const wxColour kOrange(255, 153, 0);

wxString Tr(const char* text)
{
    return wxGetTranslation(text);
}

GenericModel& Model()
{
    return *theModel;
}

wxColour Named(const char* name)
{
    return wxTheColourDatabase->Find(name);
}

RoomColour ToRoomColour(const wxColour& c)
{
    return (RoomColour(c.Red()) << 16) | (RoomColour(c.Green()) << 8) | RoomColour(c.Blue());
}

wxFont BoardFont(int points)
{
    return wxFont(wxFontInfo(points).Family(wxFONTFAMILY_ROMAN).Bold());
}

wxStaticText* BoardLabel(wxWindow* parent, const wxString& text, long border)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | border);
    label->Hide();
    return label;
}

// Fits font to every label of a group and answers the smallest size, which
// the caller then gives the whole group.
int FitGroup(const wxFont& font, std::initializer_list<wxStaticText*> labels, bool exactHeight)
{
    int smallest = 200;
    for (wxStaticText* label : labels)
        smallest = std::min(smallest, FitFontToControl(font, label->GetLabel(), label, exactHeight, 1));
    return smallest;
}

// Writes value as "%d" would into out (room for 12 characters) and answers
// how many characters that took.  The board shows some forty numbers per
// refresh; a format (or std::to_wstring, which is one) costs more than all
// the rest of setting them.
std::size_t PutNumber(wchar_t* out, int value)
{
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::size_t n = 0;
    for (const char* c = digits; c != end; ++c)
        out[n++] = static_cast<wchar_t>(*c);
    return n;
}

wxString Number(int value)
{
    wchar_t text[12];
    return wxString(text, PutNumber(text, value));
}

// "correct/errors" of a quizzer.
wxString Tally(int team, int seat)
{
    wchar_t text[25];
    std::size_t n = PutNumber(text, Model().GetQuizzerCorrect(team, seat));
    text[n++] = L'/';
    n += PutNumber(text + n, Model().GetQuizzerErrors(team, seat));
    return wxString(text, n);
}

bool SeatEnabled(int seatSet, int seat)
{
    return theSeatInterface != nullptr && theSeatInterface->IsSeatEnabled(seatSet, seat);
}

} // namespace

NazareneView::NazareneView(const wxString& title, int x, int y, int width, int height)
    : NazareneView(false, title, x, y, width, height)
{
}

NazareneView::NazareneView(bool wesleyanRules, const wxString& title, int x, int y, int width,
                           int height)
    : GenericView(nullptr, 6700, title, wxPoint(x, y), wxSize(width, height)),
      wesleyan(wesleyanRules)
{
    Build(title);
}

NazareneView::~NazareneView()
{
    if (roomTimer)
        roomTimer->Stop();
}

void NazareneView::DetachSources()
{
    // The help chat's worker hands its replies to the dialog over this
    // window: it ends with the other sources.
    if (helpDialog != nullptr)
        helpDialog->StopExchanges();
    GenericView::DetachSources();
}

void NazareneView::Build(const wxString&)
{
    teamCount = Model().GetNumberOfTeams();
    seatsPerTeam = Model().GetSeatsPerTeam();

    PlaySound("sounds/Beep.wav");
    BuildColoursAndFonts();

    for (int t = 0; t < 5; ++t) {
        wxString name = Model().GetTeamName(t);
        teamNameLabels[t] = BoardLabel(this, name.empty() ? Tr("What?") : name, wxBORDER_THEME);
        teamScoreLabels[t] = BoardLabel(this, Number(Model().GetTeamScore(t)),
                                        wxBORDER_THEME);
    }
    for (int t = 0; t < 5; ++t) {
        for (int s = 0; s < seatsPerTeam && s < 5; ++s) {
            seatButtons[t][s] = new wxButton(this, kIdFirstSeat + t * 5 + s, " ", wxDefaultPosition,
                                             wxDefaultSize, wxBU_EXACTFIT);
            seatButtons[t][s]->Hide();
            nameLabels[t][s] = new wxStaticText(this, wxID_ANY, Model().GetQuizzerName(t, s),
                                                wxDefaultPosition, wxDefaultSize,
                                                wxST_NO_AUTORESIZE | wxBORDER_NONE);
            nameLabels[t][s]->Hide();
            tallyLabels[t][s] = new wxStaticText(this, wxID_ANY, Tally(t, s), wxDefaultPosition,
                                                 wxDefaultSize,
                                                 wxALIGN_RIGHT | wxST_NO_AUTORESIZE | wxBORDER_NONE);
            tallyLabels[t][s]->Hide();
        }
    }

    // The command row's buttons leave out the theme's padding around their
    // labels: at the smallest window the row is 33 pixels high, and a
    // three-line label needs all of it.
    auto command = [this](int id, const wxString& label) {
        return new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    };
    setupButton = command(kIdSetup, Tr("Setup\nE&xit"));
    lineUpsButton = command(kIdLineUps, Tr("&Line\nUps"));
    infoButton = wesleyan ? command(kIdSub, Tr("&Sub")) : command(kIdInfo, Tr("&Info"));
    timeOutButton = command(kIdTimeOut, Tr("&Time\nOut"));
    noJumpButton = command(kIdNoJump, Tr(kNoJumpLabel));
    nextJumpButton = command(kIdNextJump, Tr(kNextJumpLabel));
    challengeButton = command(kIdChallenge, Tr("&Challenge\n&Appeal\n&Foul"));
    resetTimerButton = command(kIdResetTimer, Tr("&Reset\nTimer"));
    scoreSheetButton = command(kIdScoreSheet, Tr("Score\nSheet"));
    (new wxButton(this, kIdKnock, Tr("Knock it off")))->Hide();
    if (!wesleyan) {
        msgButton = new wxButton(this, kIdMsg, Tr("Msg"));
        msgButton->Hide();
    }
    // What a button needs beyond its label's text: the smallest difference
    // over the row, since a theme's minimum button size swells it for the
    // one-line labels.
    commandRowFont = setupButton->GetFont();
    commandRowPadding = wxSize(1000, 1000);
    for (wxButton* b : {setupButton, lineUpsButton, infoButton, timeOutButton, noJumpButton,
                        nextJumpButton, challengeButton, resetTimerButton, scoreSheetButton}) {
        const wxSize extra = b->GetBestSize() - CommandLabelExtent(b->GetLabel(), commandRowFont.GetPointSize());
        commandRowPadding.x = std::max(0, std::min(commandRowPadding.x, extra.x));
        commandRowPadding.y = std::max(0, std::min(commandRowPadding.y, extra.y));
        b->Hide();
    }

    timerCaption = BoardLabel(this, Tr("Timer"), wxBORDER_THEME);
    if (!wesleyan)
        clockLabel = BoardLabel(this, "00:16", wxBORDER_THEME);
    questionCaption = BoardLabel(this, Tr("Question"), wxBORDER_THEME);
    timerValue = BoardLabel(this, "0", wxBORDER_THEME);
    questionValue = BoardLabel(this, "", wxBORDER_THEME);
    ShowQuestionNumber();
    for (int k = 0; k < 4; ++k)
        headerLines[k] = BoardLabel(this, "", wxBORDER_NONE);
    ShowHeaders();

    SetBackgroundColour(black);
    normalButtonColour = setupButton->GetBackgroundColour();

    // Keys: a plain key issues its command, also where no button of that id
    // exists (6703, 6710) or the button is hidden (6711).  A capital letter
    // issues its command typed with Shift as well as with Caps Lock on: the
    // toolkit reports a letter key as the capital in both cases, but a plain
    // entry matches only while Shift is up, so each capital is listed once
    // more with Shift.
    const struct { int key; int id; } keys[] = {
        {'l', kIdLineUps}, {'s', kIdSub}, {'t', kIdTimeOut}, {'H', kIdHold}, {'j', kIdNoJump},
        {'c', kIdChallenge}, {'r', kIdResetTimer}, {'h', kIdHold}, {'L', kIdLineUps},
        {'S', kIdSub}, {'T', kIdTimeOut}, {'J', kIdNoJump}, {'C', kIdChallenge}, {'K', kIdKnock},
        {'k', kIdKnock}, {'a', kIdChallenge}, {'A', kIdChallenge}, {'f', kIdChallenge},
        {'F', kIdChallenge}, {'R', kIdResetTimer}, {'x', kIdSetup}, {'X', kIdSetup},
        {WXK_RETURN, kIdNextJump}, {'5', wesleyan ? kIdNoJump : kIdNextJump},
    };
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& k : keys) {
        entries.emplace_back(wxACCEL_NORMAL, k.key, k.id);
        if (k.key >= 'A' && k.key <= 'Z')
            entries.emplace_back(wxACCEL_SHIFT, k.key, k.id);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));

    // Buttons send button events, keys of the table menu events: bind both.
    BindCommand(kIdSetup, &NazareneView::OnSetupOrExit);
    BindCommand(kIdScoreSheet, &NazareneView::OnScoreSheet);
    BindCommand(kIdNextJump, &NazareneView::OnNextJump);
    BindCommand(kIdLineUps, &NazareneView::OnLineUps);
    BindCommand(kIdSub, &NazareneView::OnSubstitution);
    BindCommand(kIdKnock, &NazareneView::OnKnock);
    BindCommand(kIdChallenge, &NazareneView::OnChallengeAppealFoul);
    for (int id = kIdFirstSeat; id <= kIdLastSeat; ++id)
        BindCommand(id, &NazareneView::OnSeatButton);
    BindCommand(kIdNoJump, &NazareneView::OnHoldCommand);
    BindCommand(kIdHold, &NazareneView::OnHoldCommand);
    BindCommand(kIdTimeOut, &NazareneView::OnTimeOut);
    BindCommand(kIdResetTimer, &NazareneView::OnResetCommand);
    if (!wesleyan) {
        BindCommand(kIdMsg, &NazareneView::OnMsg);
        BindCommand(kIdInfo, &NazareneView::OnInfo);
        BindCommand(kIdNothing, &NazareneView::OnRefocus);
    }
    Bind(wxEVT_SIZE, &NazareneView::OnSizeEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &NazareneView::OnClose, this);
    Bind(wxEVT_TIMER, &NazareneView::OnTimerEvent, this, kIdTimer);
    Bind(JumpReportEventType, [this](JumpReport& e) { OnJumpReport(e); }, kSeatEventWindowId);
    Bind(HardwareReportEventType, [this](HardwareReport& e) { OnHardwareReport(e); },
         kSeatEventWindowId);
    Bind(wxEVT_CHAR_HOOK, &NazareneView::OnCharHook, this);

    roomTimer = new wxTimer(this, kIdTimer);
    roomTimer->Start(100, wxTIMER_CONTINUOUS);
    nextJumpButton->SetFocus();
}

void NazareneView::BindCommand(int id, void (NazareneView::*handler)(wxCommandEvent&))
{
    Bind(wxEVT_BUTTON, handler, this, id);
    Bind(wxEVT_MENU, handler, this, id);
}

void NazareneView::BuildColoursAndFonts()
{
    black = Named("BLACK");
    white = Named("WHITE");
    red = Named("RED");
    green = Named("GREEN");
    skyBlue = Named("SKY BLUE");
    teamColours = {red, skyBlue, green, wesleyan ? Named("YELLOW") : skyBlue, wxColour()};
    teamNameFont = BoardFont(24);
    scoreFont = BoardFont(72);
    nameFont = BoardFont(20);
    valueFont = BoardFont(72);
    captionFont = BoardFont(24);
    for (wxFont& f : headerFonts)
        f = BoardFont(24);
}

// ---- layout -----------------------------------------------------------------

namespace {
// The smallest client area the board is laid out in.
const wxSize kSmallestBoard(160, 120);
} // namespace

void NazareneView::OnSizeEvent(wxSizeEvent&)
{
    // The size event comes while the toolkit allocates the frame's size,
    // when moving the children does not reach the screen; and fitting fonts
    // makes it allocate again, which sends another size event.  So the
    // layout runs after the event, and only for a new client size.
    CallAfter([this] {
        if (GetClientSize() != laidOutSize) {
            wxSizeEvent size(GetSize());
            OnSize(size);
        }
    });
}

void NazareneView::OnSize(wxSizeEvent&)
{
    // While the window manager maps the frame the toolkit reports a client
    // area of a pixel or two, where the board's sizes come out zero or
    // negative (the toolkit refuses those).  Such a size is not laid out:
    // the real one follows.  The board needs W/24 and the tally column of a
    // five-team row ((W/T)/4 - 5) to be positive, and r = ((H/12)*4)/S too.
    const wxSize client = GetClientSize();
    if (client.GetWidth() < kSmallestBoard.GetWidth() || client.GetHeight() < kSmallestBoard.GetHeight())
        return;
    BuildColoursAndFonts();
    laidOutSize = client;
    const int W = client.GetWidth();
    const int H = client.GetHeight();
    LayoutCommandRow(W, H);
    LayoutTeams(W, H);
    LayoutTopBand(W, H);
}

void NazareneView::LayoutCommandRow(int W, int H)
{
    const int u = W / 11;
    const int v = H / 12;
    const int y = H - H / 12;
    auto place = [&](wxButton* b, int x, int width) {
        b->SetSize(x, y, width, v);
        b->Show();
    };
    place(setupButton, 0, u);
    place(lineUpsButton, u, u);
    place(timeOutButton, 2 * u, u);
    place(resetTimerButton, 3 * u, u);
    place(nextJumpButton, 4 * u, 3 * u);
    place(noJumpButton, 7 * u, u);
    place(infoButton, 8 * u, u);
    place(challengeButton, 9 * u, u);
    place(scoreSheetButton, 10 * u, W - 10 * u);
    FitCommandRowFont();
    nextJumpButton->SetDefault();
    // A size event may come before the frame has a native window, which a
    // focus change then needs: the focus moves once the event is done.
    CallAfter([this] { nextJumpButton->SetFocus(); });
}

// One font for the whole row: the toolkit's own while every label fits its
// button, else the largest smaller size at which all fit (the smallest size
// when none does).  The jump buttons' other labels count too, so a label
// that changes later still fits.
void NazareneView::FitCommandRowFont()
{
    const std::pair<wxButton*, wxString> labels[] = {
        {setupButton, setupButton->GetLabel()},
        {lineUpsButton, lineUpsButton->GetLabel()},
        {timeOutButton, timeOutButton->GetLabel()},
        {resetTimerButton, resetTimerButton->GetLabel()},
        {nextJumpButton, Tr(kNextJumpLabel)},
        {nextJumpButton, Tr(kWaitingLabel)},
        {noJumpButton, Tr(kNoJumpLabel)},
        {noJumpButton, Tr(kHoldLabel)},
        {infoButton, infoButton->GetLabel()},
        {challengeButton, challengeButton->GetLabel()},
        {scoreSheetButton, scoreSheetButton->GetLabel()},
    };
    int points = commandRowFont.GetPointSize();
    for (; points > kSmallestCommandPoints; --points) {
        bool fits = true;
        for (const auto& [button, label] : labels) {
            const wxSize need = CommandLabelExtent(label, points) + commandRowPadding;
            const wxSize have = button->GetSize();
            if (need.x > have.x || need.y > have.y) {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
    }
    wxFont font = commandRowFont;
    font.SetPointSize(points);
    for (const auto& entry : labels)
        if (entry.first->GetFont() != font)
            entry.first->SetFont(font);
}

wxSize NazareneView::CommandLabelExtent(const wxString& label, int points)
{
    const auto key = std::make_pair(label, points);
    const auto known = commandLabelExtents.find(key);
    if (known != commandLabelExtents.end())
        return known->second;
    wxFont font = commandRowFont;
    font.SetPointSize(points);
    wxClientDC dc(setupButton);
    dc.SetFont(font);
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetMultiLineTextExtent(wxStripMenuCodes(label, wxStrip_Mnemonics), &w, &h);
    return commandLabelExtents[key] = wxSize(w, h);
}

void NazareneView::LayoutTeams(int W, int H)
{
    for (int t = 0; t < 5; ++t) {
        teamNameLabels[t]->Hide();
        teamScoreLabels[t]->Hide();
        for (int s = 0; s < 5; ++s) {
            if (seatButtons[t][s] == nullptr)
                continue;
            seatButtons[t][s]->Hide();
            nameLabels[t][s]->Hide();
            tallyLabels[t][s]->Hide();
        }
    }
    teamCount = Model().GetNumberOfTeams();
    seatsPerTeam = Model().GetSeatsPerTeam();
    const int T = std::clamp(teamCount, 1, 5);
    const int S = std::clamp(seatsPerTeam, 1, 5);

    int smallest = 200;
    for (int k = 0; k < T; ++k) {
        teamNameLabels[k]->SetSize(W / T, H / 12);
        smallest = std::min(smallest, FitFontToControl(teamNameFont, teamNameLabels[k]->GetLabel(),
                                                       teamNameLabels[k], false, 1));
        teamNameLabels[k]->Show();
    }
    teamNameFont.SetPointSize(smallest);
    smallest = 200;
    for (int k = 0; k < T; ++k) {
        teamScoreLabels[k]->SetSize(W / T, (H / 12) * 3);
        smallest = std::min(smallest, FitFontToControl(scoreFont, teamScoreLabels[k]->GetLabel(),
                                                       teamScoreLabels[k], true, 1));
        teamScoreLabels[k]->Show();
    }
    scoreFont.SetPointSize(smallest);
    for (int m = 0; m < T; ++m) {
        const wxColour c = TeamColourOf(m);
        wxStaticText* name = teamNameLabels[m];
        name->SetBackgroundColour(c);
        name->SetForegroundColour(black);
        name->SetFont(teamNameFont);
        name->SetSize((W / T) * m, (H / 12) * 3, W / T, H / 12);
        name->Show();
        wxStaticText* score = teamScoreLabels[m];
        score->SetBackgroundColour(c);
        score->SetForegroundColour(black);
        score->SetFont(scoreFont);
        score->SetSize((W / T) * m, (H / 12) * 4, W / T, (H / 12) * 3);
        score->Show();
    }

    // The name font is sized so that the longest name (most characters, the
    // first one found on a tie) fits the first seat's label.
    wxString longest;
    for (int t = 0; t < 5; ++t)
        for (int s = 0; s < 5; ++s)
            if (nameLabels[t][s] && nameLabels[t][s]->GetLabel().length() > longest.length())
                longest = nameLabels[t][s]->GetLabel();
    nameLabels[0][0]->SetSize((((W / T) / 12) * 8), ((H / 12) * 4) / S);
    nameFont.SetPointSize(FitFontToControl(nameFont, longest, nameLabels[0][0], false, 1));

    const int r = ((H / 12) * 4) / S;
    const int c = (W / 12) / T;
    int textHeight = 0;
    for (int t = 0; t < 5; ++t)
        for (int s = 0; s < 5; ++s)
            if (nameLabels[t][s]) {
                int w = 0, h = 0;
                GetTextExtent(nameLabels[t][s]->GetLabel(), &w, &h, nullptr, nullptr, &nameFont);
                textHeight = std::max(textHeight, h);
            }
    const int nameOffset = (textHeight > 0 && textHeight < r) ? (r - textHeight) / 2 : 0;
    const int buttonSide = c;
    const int buttonHeight = r > c ? c : r;
    const int buttonOffset = r > c ? (r - c) / 2 : 0;
    const int y0 = (H / 12) * 7;
    for (int n = 0; n < T; ++n) {
        const int seatSet = Model().GetTeamSeatSet(n);
        for (int s = 0; s < S; ++s) {
            const bool named = !Model().GetQuizzerName(n, s).empty();
            const int y = r * s + y0;
            seatButtons[n][s]->SetSize((n * W) / T, y + buttonOffset, buttonSide, buttonHeight);
            seatButtons[n][s]->Show(named && SeatEnabled(seatSet, s));
            for (wxStaticText* label : {nameLabels[n][s], tallyLabels[n][s]}) {
                label->SetBackgroundColour(black);
                label->SetForegroundColour(white);
                label->SetFont(nameFont);
            }
            // The offset centres the text in its row; the label ends with
            // the row, or it would cover the next row and, on the last, the
            // command buttons.
            nameLabels[n][s]->SetSize((n * W) / T + c, y + nameOffset, 8 * c, r - nameOffset);
            // The tally stays inside its team's column: with wide windows
            // 3c past the 5-pixel gap would reach the next team's buttons.
            const int tallyX = (n * W) / T + 9 * c + 5;
            const int tallyWidth = std::min(3 * c, ((n + 1) * W) / T - tallyX);
            tallyLabels[n][s]->SetSize(tallyX, y + nameOffset, tallyWidth, r - nameOffset);
            nameLabels[n][s]->Show(named);
            tallyLabels[n][s]->Show(named);
        }
    }
}

void NazareneView::LayoutTopBand(int W, int H)
{
    questionCaption->SetSize(0, 0, W / 4, H / 12);
    timerCaption->SetSize((W / 4) * 3, 0, W / 4, H / 12);
    captionFont.SetPointSize(FitGroup(captionFont, {timerCaption, questionCaption}, true));
    for (wxStaticText* caption : {questionCaption, timerCaption}) {
        caption->SetBackgroundColour(skyBlue);
        caption->SetForegroundColour(black);
        caption->SetFont(captionFont);
        caption->Show();
    }
    timerValue->SetSize((W / 4) * 3, H / 12, W / 4, (H / 12) * 2);
    questionValue->SetSize(0, H / 12, W / 4, (H / 12) * 2);
    FitBandValues();
    for (wxStaticText* value : {timerValue, questionValue}) {
        value->SetBackgroundColour(black);
        value->SetForegroundColour(white);
        value->Show();
    }
    if (clockLabel) {
        clockLabel->SetSize(W - (W / 24 + 1), H - (H / 24) * 4, W / 24, H / 24);
        clockLabel->SetBackgroundColour(white);
        clockLabel->SetForegroundColour(red);
        clockLabel->Hide();
    }
    int lines = 0;
    for (wxStaticText* line : headerLines)
        lines += line != nullptr;
    for (int k = 0; k < 10; ++k) {
        wxStaticText* line = headerLines[k];
        if (line == nullptr)
            continue;
        const int h = ((H / 12) * 3) / lines;
        line->SetSize(W / 4, h * k, W / 2, h);
        headerFonts[k].SetPointSize(FitFontToControl(headerFonts[k], line->GetLabel(), line, false, 1));
        line->SetBackgroundColour(black);
        line->SetForegroundColour(white);
        line->Show();
    }
    if (msgButton) {
        msgButton->SetSize(W - (W / 24 + 1), H - (H / 24) * 3, W / 24, H / 24);
        if (theController && theController->GetUseServer()) {
            msgButton->Show();
            msgButton->Raise();
        } else {
            msgButton->Hide();
        }
    }
}

// The question number (or "Done") and the timer share one font, the size
// that best fills the boxes with both texts fitting.  It is fitted to the
// texts they show: by the layout, and again whenever either text changes,
// since "Done" or a longer time needs a smaller font than the number the
// layout saw.
void NazareneView::FitBandValues()
{
    if (laidOutSize == wxSize())
        return;
    valueFont.SetPointSize(FitGroup(valueFont, {timerValue, questionValue}, true));
    for (wxStaticText* value : {timerValue, questionValue})
        value->SetFont(valueFont);
}

void NazareneView::SetBandValue(wxStaticText* value, const wxString& text)
{
    if (value->GetLabel() == text)
        return;
    value->SetLabel(text);
    FitBandValues();
}

// ---- board ------------------------------------------------------------------

wxColour NazareneView::TeamColourOf(int team)
{
    const int set = Model().GetTeamSeatSet(team);
    return (set >= 0 && set < 4) ? teamColours[set] : wxColour(0x80, 0x80, 0x80);
}

RoomColour NazareneView::GetTeamColour(int seatSet)
{
    // Only four seat groups have a colour of their own; any other is grey.
    if (seatSet < 0 || seatSet > 3)
        return 0x808080;
    return ToRoomColour(teamColours[seatSet]);
}

void NazareneView::ShowSeatState(int team, int seat, bool down)
{
    if (team < 0 || team >= teamCount || seat < 0 || seat >= seatsPerTeam || seat >= 5 ||
        team >= 5) {
        logError(ZV_HERE, "Illegal seatEvent %d %d %d", team, seat, down ? 1 : 0);
        return;
    }
    wxButton* button = seatButtons[team][seat];
    if (nameLabels[team][seat]->GetLabel().empty()) {
        button->Hide();
        tallyLabels[team][seat]->Hide();
        nameLabels[team][seat]->Hide();
        return;
    }
    const int seatSet = Model().GetTeamSeatSet(team);
    if (down) {
        logInfo(ZV_HERE, "Jumped Seat %d %d", team, seat);
        button->SetBackgroundColour(TeamColourOf(team));
        if (SeatEnabled(seatSet, seat))
            button->Show();
        button->Refresh();
    } else {
        logInfo(ZV_HERE, "Not Jumped Seat %d %d", team, seat);
        button->SetBackgroundColour(normalButtonColour);
        button->Show(SeatEnabled(seatSet, seat));
    }
}

void NazareneView::ShowSeat(int team, int seat)
{
    if (team < 0 || team >= 5 || seat < 0 || seat >= 5 || nameLabels[team][seat] == nullptr)
        return;
    const wxString name = Model().GetQuizzerName(team, seat);
    nameLabels[team][seat]->SetLabel(name);
    tallyLabels[team][seat]->SetLabel(Tally(team, seat));
    if (name.empty()) {
        nameLabels[team][seat]->Hide();
        tallyLabels[team][seat]->Hide();
        seatButtons[team][seat]->Hide();
        return;
    }
    const int seatSet = Model().GetTeamSeatSet(team);
    nameLabels[team][seat]->Show();
    tallyLabels[team][seat]->Show();
    seatButtons[team][seat]->Show(SeatEnabled(seatSet, seat));
    const bool down = theSeatInterface != nullptr && theSeatInterface->IsSeatDown(seatSet, seat);
    ShowSeatState(team, seat, down);
    logInfo(ZV_HERE, "Seat refresh event %d %d %d %d", team, seat, down ? 1 : 0, seatSet);
}

void NazareneView::ReloadNames()
{
    teamCount = Model().GetNumberOfTeams();
    seatsPerTeam = Model().GetSeatsPerTeam();
    for (int t = 0; t < 5; ++t) {
        const wxString team = Model().GetTeamName(t);
        teamNameLabels[t]->SetLabel(team.empty() ? Tr("What?") : team);
        const int seatSet = Model().GetTeamSeatSet(t);
        for (int s = 0; s < 5; ++s) {
            if (nameLabels[t][s] == nullptr)
                continue;
            const wxString name = Model().GetQuizzerName(t, s);
            nameLabels[t][s]->SetLabel(name);
            wxButton* button = seatButtons[t][s];
            if (!name.empty() && SeatEnabled(seatSet, s)) {
                if (button->GetBackgroundColour() != normalButtonColour)
                    button->SetBackgroundColour(TeamColourOf(t));
            }
        }
    }
    ShowHeaders();
    // Names of another quiz may come with another number of teams and other
    // lengths: the columns, the seats shown and the fonts fitted to the
    // names are laid out for them.  A board without a size yet is laid out
    // by its first size event.
    if (laidOutSize != wxSize()) {
        LayoutTeams(laidOutSize.GetWidth(), laidOutSize.GetHeight());
        LayoutTopBand(laidOutSize.GetWidth(), laidOutSize.GetHeight());
    }
}

void NazareneView::RefreshBoard()
{
    ShowHeaders();
    ShowQuestionNumber();
    teamCount = Model().GetNumberOfTeams();
    seatsPerTeam = Model().GetSeatsPerTeam();
    for (int t = 0; t < teamCount && t < 5; ++t) {
        ShowTeamScore(t);
        for (int s = 0; s < seatsPerTeam && s < 5; ++s)
            ShowSeat(t, s);
    }
}

void NazareneView::ShowTeamScore(int team)
{
    if (team >= 0 && team < 5)
        teamScoreLabels[team]->SetLabel(Number(Model().GetTeamScore(team)));
}

void NazareneView::ShowQuestionNumber()
{
    const bool done = !wesleyan && theController && theController->IsQuizDone();
    SetBandValue(questionValue, done ? Tr("Done") : Number(Model().GetQuestionNumber()));
}

void NazareneView::ShowHeaders()
{
    headerLines[0]->SetLabel(Model().GetTournament());
    headerLines[1]->SetLabel(wxString::Format(Tr("Division %s"), Model().GetDivision()));
    headerLines[2]->SetLabel(
        wxString::Format(Tr("Room: %s Round: %s"), Model().GetRoom(), Model().GetRound()));
    headerLines[3]->SetLabel(Model().GetRulesMethod());
}

void NazareneView::SetTournamentLabel(const wxString& text)
{
    headerLines[0]->SetLabel(text);
}

void NazareneView::SetRoomLabel(const wxString& text)
{
    headerLines[1]->SetLabel(wxString::Format(Tr("%s Room: %s"), text, Model().GetRoom()));
}

void NazareneView::FocusJumpButton()
{
    nextJumpButton->SetFocus();
}

void NazareneView::ResetJumpButton()
{
    PaintNextJumpNormal();
}

void NazareneView::PaintNextJumpNormal()
{
    nextJumpButton->SetBackgroundColour(normalButtonColour);
    nextJumpButton->SetLabel(Tr(kNextJumpLabel));
}

// ---- commands ---------------------------------------------------------------

void NazareneView::OnRefocus(wxCommandEvent&)
{
    FocusJumpButton();
}

void NazareneView::Beep()
{
    if (wesleyan)
        KernelOrFileBeep(false);
    else
        KernelOrFileBeep(GetSystemSpeakerBeep());
}

void NazareneView::OnNextJump(wxCommandEvent&)
{
    if (!wesleyan) {
        const int q = Model().GetQuestionNumber();
        wxString round = Model().GetRound();
        round.Trim(true).Trim(false);
        if (round.IsSameAs("0", false)) {
            auto* box = new GenericMsgDialog(this, wxID_ANY, Tr("Zorvane!"),
                                             Tr("Round 0 can not be used!"), skyBlue,
                                             wxDefaultPosition, GetSize(), wxBORDER_THEME);
            box->ShowModal();
            box->Destroy();
            if (q > 5) {
                FocusJumpButton();
                return;
            }
        }
    }
    if (Model().IsWaitingForJump()) {
        hold = 0;
        countdown = 50;
        holdForJump = true;
        noJumpButton->SetLabel(Tr(kHoldLabel));
        FocusJumpButton();
        return;
    }
    if (theController->ArmSeats(true)) {
        countdown = -1;
        holdForJump = false;
        if (!wesleyan) {
            recordingCounter = 3050;
            theController->StopRecording();
            theController->StartRecording(300000);
        }
        nextJumpButton->SetBackgroundColour(kOrange);
        nextJumpButton->SetLabel(Tr(kWaitingLabel));
        if (!wesleyan)
            theController->SetSeatScanPause(false);
    } else {
        Beep();
        theController->ArmSeats(false);
    }
    FocusJumpButton();
}

void NazareneView::OnSeatButton(wxCommandEvent& event)
{
    SeatJump(event.GetId());
}

void NazareneView::SeatJump(int id)
{
    const int i = id - kIdFirstSeat;
    const int per = seatsPerTeam > 0 ? seatsPerTeam : 5;
    const int team = i / per;
    const int seat = i % per;
    // A seat key stands for the seat's button: a seat without one (dark,
    // empty, or its quizzer out of play) takes no jump.
    if (team >= 5 || Model().GetQuizzerName(team, seat).empty() || !SeatEnabled(Model().GetTeamSeatSet(team), seat))
        return;
    logInfo(ZV_HERE, "Jump by hand %d %d", team, seat);
    theController->ArmSeats(false);
    Model().ClearJumpedSeats();
    Model().SetSeatJumped(team, seat, true);
    ShowJump(team, seat);
    FocusJumpButton();
}

// A pop-up of the board lies at (W/16, (H/12)*rows) of the room window's
// client area, (W/8)*7 wide at its own height.  A dialog's position is on
// the screen, so the client area's origin is added.
void NazareneView::PlaceOverBoard(wxDialog& dialog, int rows)
{
    const wxSize client = GetClientSize();
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    dialog.SetSize(origin.x + client.GetWidth() / 16, origin.y + (client.GetHeight() / 12) * rows,
                   (client.GetWidth() / 8) * 7, dialog.GetSize().GetHeight());
}

void NazareneView::ShowJump(int, int)
{
    if (firstJump) {
        PaintNextJumpNormal();
        firstJump = false;
        return;
    }
    hold = Model().GetClockDelay();
    countdown = 300;
    holdForJump = false;
    const wxSize client = GetClientSize();
    if (wesleyan)
        KernelOrFileBeep(false);
    JumpDialog dialog(false, this, wxID_ANY, Tr("Zorvane What a Jump!"), wxDefaultPosition,
                      client, wxBORDER_THEME);
    PlaceOverBoard(dialog, 7);
    if (!wesleyan) {
        dialog.Show();
        Beep();
    }
    if (dialog.ShowModal() == wxID_CANCEL) {
        countdown = -1;
        PaintNextJumpNormal();
    } else {
        int row = 0, team = 0, seat = 0;
        bool correct = false;
        while (dialog.GetResult(row, team, seat, correct))
            theController->ScoreAnswer(team, seat, false, correct);
        countdown = -1;
        theController->FinishQuestion();
        theController->ArmSeats(false);
        PaintNextJumpNormal();
        // Every box the ruling brought (bonus, quiz out, error out) has
        // been shown and closed by now.
        logInfo(ZV_HERE, "Jump ruled, next question %d", Model().GetQuestionNumber());
    }
    FocusJumpButton();
}

void NazareneView::ShowTieJump()
{
    if (firstJump) {
        PaintNextJumpNormal();
        firstJump = false;
        return;
    }
    hold = 20;
    countdown = 300;
    holdForJump = false;
    Beep();
    const wxSize client = GetClientSize();
    JumpDialog dialog(false, this, wxID_ANY, Tr("Zorvane: Tie Jump!"), wxDefaultPosition, client,
                      wxCAPTION | wxBORDER_THEME);
    PlaceOverBoard(dialog, 6);
    for (int i = 0; i < 5; ++i) {
        dialog.Show();
        dialog.Update();
        wxMilliSleep(75);
        dialog.Hide();
        wxMilliSleep(50);
    }
    const int answer = dialog.ShowModal();
    countdown = -1;
    if (answer != wxID_CANCEL)
        theController->ArmSeats(false);
    PaintNextJumpNormal();
    FocusJumpButton();
}

void NazareneView::AskBonus()
{
    if (!wesleyan && Model().GetQuestionNumber() >= 21)
        return;
    const wxSize client = GetClientSize();
    JumpDialog dialog(true, this, wxID_ANY, Tr("Bonus!"), wxDefaultPosition, client,
                      wxCAPTION | wxBORDER_THEME);
    PlaceOverBoard(dialog, 6);
    countdown = 300;
    hold = Model().GetBonusClockDelay();
    dialog.ShowModal();
    int row = 0, team = 0, seat = 0;
    bool correct = false;
    while (dialog.GetResult(row, team, seat, correct))
        theController->ScoreBonusAnswer(team, seat, false, correct);
    theController->BonusFinished();
    countdown = -1;
    theController->ArmSeats(false);
    PaintNextJumpNormal();
    FocusJumpButton();
}

void NazareneView::ShowHardwareReport(int code)
{
    if (wesleyan)
        return;
    const wxString text = code == 1 ? Tr("USB Trellan Disconnected") : Tr("USB Trellan Connected");
    auto* box = new GenericMsgDialog(this, wxID_ANY, Tr("Hardware Event!"), text, Named("Orange"),
                                     wxDefaultPosition, GetSize(), wxBORDER_THEME);
    box->ShowModal();
    box->Destroy();
}

bool NazareneView::ConfirmExit()
{
    wxMessageDialog box(this, Tr("Do you really want to exit?"), Tr("Quit?"),
                        wxYES_NO | wxNO_DEFAULT | wxCENTRE);
    return box.ShowModal() == wxID_YES;
}

void NazareneView::OnSetupOrExit(wxCommandEvent&)
{
    bool setup = false;
    if (wesleyan) {
        wxMessageDialog box(this, Tr("Do you really want to change the setup?\nSelect \"No\" to exit."),
                            Tr("Quit?"), wxYES_NO | wxCENTRE);
        setup = box.ShowModal() == wxID_YES;
    } else {
        wxMessageDialog box(this, Tr("Do you want to change the Setup or Exit?"), Tr("Quit?"),
                            wxYES_NO | wxCENTRE);
        box.SetYesNoLabels(Tr("&Setup"), Tr("Exit"));
        setup = box.ShowModal() == wxID_YES;
    }
    if (setup) {
        RunSetup();
        if (!wesleyan)
            theController->RefreshEnabledSeats();
        if (theSeatInterface)
            theSeatInterface->Calibrate();
    } else if (ConfirmExit()) {
        theController->Shutdown(-1);
        return;
    }
    FocusJumpButton();
}

void NazareneView::OnClose(wxCloseEvent&)
{
    // The close request is consumed: only the controller's shutdown ends
    // the room window.
    if (ConfirmExit())
        theController->Shutdown(-1);
}

void NazareneView::OnCharHook(wxKeyEvent& event)
{
    // The focused Next Jump button would take these characters itself, so
    // they are picked up before it sees them; every other key goes on to the
    // key table and the focused control.
    const int code = event.GetKeyCode();
    const bool seatKey = code >= '1' && code <= '9' && code != '5';
    if (event.HasAnyModifiers() || (code != WXK_ESCAPE && !seatKey)) {
        event.Skip();
        return;
    }
    logInfo(ZV_HERE, "Key board event %d %c", code, static_cast<char>(code));
    if (code == WXK_ESCAPE) {
        if (ConfirmExit())
            theController->Shutdown(-1);
        return;
    }
    if (!wesleyan)
        SeatJump(code + 6672);
}

namespace {

NazareneView::KnockPause& TheKnockPause()
{
    static NazareneView::KnockPause pause;
    return pause;
}

} // namespace

void NazareneView::OnKnock(wxCommandEvent&)
{
    if (!wesleyan && wxFile::Exists("sounds/turkey.wav"))
        PlaySound("sounds/turkey.wav");
    else
        PlaySound("sounds/Knock.wav");
    constexpr int kKnockMs = 2000;
    if (TheKnockPause())
        TheKnockPause()(kKnockMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kKnockMs));
    FocusJumpButton();
}

void NazareneView::SetKnockPause(KnockPause pause)
{
    TheKnockPause() = std::move(pause);
}

void NazareneView::OnInfo(wxCommandEvent&)
{
    GetBrowserLauncher().Open("http://" + Model().GetServerHost());
    FocusJumpButton();
}

void NazareneView::OnMsg(wxCommandEvent&)
{
    if (helpDialog == nullptr)
        helpDialog = new HelpMsgDialog(this, wxID_ANY, Tr("Zorvane Send Message"));
    helpDialog->SetActive(true);
    helpDialog->ShowModal();
    helpDialog->SetActive(false);
    FocusJumpButton();
}

// ---- dialog commands --------------------------------------------------------

void NazareneView::OnLineUps(wxCommandEvent&)
{
    // The Wesleyan station records no questions.
    if (!wesleyan)
        theController->StopRecording();
    theController->ContactServer();
    {
        LineupDialog dialog(this, wxID_ANY, Tr("Zorvane Line Ups"), wxDefaultPosition,
                            wxSize(400, 400), wxDEFAULT_DIALOG_STYLE);
        if (dialog.ShowModal() == wxID_OK) {
            wxSizeEvent size(GetSize());
            OnSize(size);
        }
    }
    RefreshBoard();
    FocusJumpButton();
}

void NazareneView::OnScoreSheet(wxCommandEvent&)
{
    {
        ScoreSheetDialog dialog(this, wxID_ANY, Tr("Zorvane Score Sheets"), wxDefaultPosition,
                                GetClientSize(),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX);
        if (dialog.ShowModal() == wxID_OK) {
            wxSizeEvent size(GetSize());
            OnSize(size);
        }
    }
    FocusJumpButton();
}

void NazareneView::OnSubstitution(wxCommandEvent&)
{
    {
        SubstitutionDialog dialog(this, wxID_ANY, Tr("Zorvane Substitution"), wxDefaultPosition,
                                  wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        dialog.ShowModal();
    }
    FocusJumpButton();
}

void NazareneView::OnTimeOut(wxCommandEvent&)
{
    {
        TimeOutDialog dialog(this, wxID_ANY, Tr("Zorvane Timeout"), wxDefaultPosition,
                             wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        dialog.ShowModal();
    }
    FocusJumpButton();
}

void NazareneView::OnChallengeAppealFoul(wxCommandEvent&)
{
    theController->ClearFoulOut();
    {
        ChallengeAppealFoulDialog dialog(ChallengeAppealFoulDialog::kChooseKind, 0, this, wxID_ANY,
                                         Tr("Zorvane Challenge/Appeal/Foul"), wxDefaultPosition,
                                         wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
        dialog.ShowModal();
    }
    // Announces a foul-out, takes the quizzer out of play, replays the quiz
    // and repaints the window.
    HandleFoulOut();
    FocusJumpButton();
}

// ---- timer ------------------------------------------------------------------

void NazareneView::SetTimer(int newCountdown, int newHold)
{
    countdown = newCountdown;
    hold = newHold;
}

void NazareneView::OnHold(wxCommandEvent&)
{
    if (countdown > 0) {
        hold += 50;
    } else {
        hold = 0;
        countdown = 50;
        holdForJump = true;
    }
    noJumpButton->SetLabel(Tr(kHoldLabel));
    FocusJumpButton();
}

void NazareneView::CycleTimer(wxCommandEvent&)
{
    if (hold <= 0) {
        if (countdown < 280)
            countdown = 300;
        else if (countdown < 430)
            countdown = 450;
        else
            countdown = 600;
    }
    hold = 0;
    holdForJump = false;
    FocusJumpButton();
}

void NazareneView::OnResetTimer(wxCommandEvent&)
{
    theController->ArmSeats(false);
    ResetJumpButton();
    if (countdown > 0) {
        hold = 0;
        countdown = -1;
        holdForJump = false;
        theController->ArmSeats(false);
        ResetJumpButton();
    }
    FocusJumpButton();
}

void NazareneView::OnTimerEvent(wxTimerEvent&)
{
    OnTimerTick();
}

void NazareneView::OnTimerTick()
{
    if (wesleyan) {
        // One step per event: a late event is a lost step.
        TimerStep();
        if (demoMode)
            DemoStep();
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         zv::TheClock().Now().time_since_epoch())
                         .count();
    const std::int64_t seconds = now / 1000;
    const int millis = static_cast<int>(now % 1000);
    if (lastSeconds == 0 && lastMillis == 0) {
        lastSeconds = seconds;
        lastMillis = millis;
    }
    timeOwed += static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) -
                                          static_cast<std::uint32_t>(lastSeconds)) *
                    1000 +
                (millis - lastMillis);
    lastSeconds = seconds;
    lastMillis = millis;
    // A clock set back, or a stall of more than 30 s, is dropped, not caught up.
    if (timeOwed < 0 || timeOwed > 30000)
        timeOwed = 0;
    while (timeOwed > 100) {
        timeOwed -= 100;
        TimerStep();
    }

    if (recordingCounter <= 0)
        theController->StopRecording();
    --recordingCounter;

    if (heartbeatCounter <= 0 && !Model().IsServerMode() && theController->GetUseServer()) {
        theController->SendPingMessage();
        heartbeatCounter = 600;
    }
    --heartbeatCounter;

    if (helpDialog != nullptr)
        helpDialog->PollChat();

    if (demoMode)
        DemoStep();
}

void NazareneView::TimerStep()
{
    if (hold > 0) {
        --hold;
        return;
    }
    if (wesleyan) {
        if (countdown % 10 == 0)
            SetBandValue(timerValue, Number(countdown / 10));
        if (countdown == 0)
            PlaySound("sounds/Beepone.wav");
    } else {
        if (countdown == 0) {
            if (GetSystemSpeakerBeep())
                KernelOrFileBeep(true);
            else
                PlaySound("sounds/Beepone.wav");
        }
        if (countdown % 10 == 0)
            SetBandValue(timerValue, Number(countdown / 10));
    }
    if (countdown == -1) {
        SetBandValue(timerValue, "0");
        if (holdForJump) {
            theController->ScoreNoJump();
            PaintNextJumpNormal();
            theController->ArmSeats(false);
            holdForJump = false;
        }
    }
    if (countdown >= -1) {
        --countdown;
        // Every step of a countdown comes here: setting a button's label
        // rebuilds its label widget and style, so only a changed one is set.
        const wxString noJump = Tr(kNoJumpLabel);
        if (noJumpButton->GetLabel() != noJump)
            noJumpButton->SetLabel(noJump);
    }
}

void NazareneView::DemoStep()
{
    const int T = std::max(1, teamCount);
    const int S = std::max(1, seatsPerTeam);
    switch (std::rand() % 4) {
    case 0: {
        long q = 0;
        questionValue->GetLabel().ToLong(&q);
        SetBandValue(questionValue, wxString::Format("%ld", q + 1 > 20 ? 1L : q + 1));
        break;
    }
    case 1: {
        wxStaticText* label = teamScoreLabels[std::rand() % T];
        long score = 0;
        label->GetLabel().ToLong(&score);
        label->SetLabel(wxString::Format("%ld", score < 480 ? score + 10 : -100L));
        break;
    }
    case 2: {
        const int t = std::rand() % T;
        const int s = std::rand() % S;
        if (t >= 5 || s >= 5 || tallyLabels[t][s] == nullptr)
            break;
        const std::string text = toNarrow(tallyLabels[t][s]->GetLabel());
        int c = std::atoi(text.c_str());
        int e = text.size() > 2 ? std::atoi(text.c_str() + 2) : 0;
        int x = text.size() > 4 ? std::atoi(text.c_str() + 4) : 0;
        switch (std::rand() % 3) {
        case 0:
            ++c;
            if (c > 4 || e > 2 || x > 2)
                c = e = x = 0;
            break;
        case 1:
            ++e;
            if (e > 3 || c > 3 || x > 2)
                c = e = x = 0;
            break;
        default:
            if (std::rand() % 100 == 0)
                ++x;
            if (e > 2 || c > 3 || x > 3)
                c = e = x = 0;
            break;
        }
        tallyLabels[t][s]->SetLabel(wxString::Format("%d/%d", c, e));
        break;
    }
    default:
        break;
    }
}
