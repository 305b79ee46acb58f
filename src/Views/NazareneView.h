// The room window of the Nazarene rule set (and the default one): the score
// board sized to the window, the jump commands, the question timer.
// WesleyanView is the same window with the differences of its rule set.
#pragma once

#include "GenericView.h"

#include <array>
#include <map>
#include <utility>

#include <wx/font.h>
#include <wx/timer.h>

class HelpMsgDialog;
class wxButton;
class wxDialog;
class wxStaticText;

class NazareneView : public GenericView
{
public:
    // How the window waits after a knock (two seconds, the knock's own
    // length); tests record the wait instead.  nullptr: sleep.
    using KnockPause = std::function<void(int milliseconds)>;
    static void SetKnockPause(KnockPause pause);

    NazareneView(const wxString& title, int x, int y, int width, int height);
    ~NazareneView() override;

    // Also ends the help chat's exchange thread.
    void DetachSources() override;

    // RoomView
    void ReloadNames() override;
    void RefreshBoard() override;
    void ShowQuestionNumber() override;
    void ShowSeatState(int team, int seat, bool down) override;
    void ShowJump(int team, int seat) override;
    void ResetJumpButton() override;
    void ShowHardwareReport(int code) override;
    void SetTournamentLabel(const wxString& text) override;
    void SetRoomLabel(const wxString& text) override;
    RoomColour GetTeamColour(int seatSet) override;
    void AskBonus() override;

    void OnSize(wxSizeEvent& event) override;
    void ShowTieJump() override;
    void SetTimer(int countdown, int hold) override;
    int GetCountdown() override { return countdown; }
    int GetHold() override { return hold; }
    void OnResetTimer(wxCommandEvent& event) override;
    void CycleTimer(wxCommandEvent& event) override;
    void OnHold(wxCommandEvent& event) override;
    void ShowTeamScore(int team) override;
    void ShowSeat(int team, int seat) override;
    void FocusJumpButton() override;

    virtual void SetDemo(bool on) { demoMode = on; }
    virtual void ShowHeaders();

    // One event of the 100 ms room timer (the toolkit's timer calls it; tests
    // call it with an injected clock).
    void OnTimerTick();
    int GetRecordingCounter() const { return recordingCounter; }

    // The board's labels, for the dialogs' screenshots and for tests.
    wxStaticText* TeamNameLabel(int team) const { return teamNameLabels[team]; }
    wxStaticText* TeamScoreLabel(int team) const { return teamScoreLabels[team]; }
    wxStaticText* NameLabel(int team, int seat) const { return nameLabels[team][seat]; }
    wxStaticText* TallyLabel(int team, int seat) const { return tallyLabels[team][seat]; }
    wxStaticText* TimerLabel() const { return timerValue; }
    wxStaticText* QuestionLabel() const { return questionValue; }
    wxStaticText* HeaderLine(int k) const { return headerLines[k]; }
    bool IsHoldForJump() const { return holdForJump; }

    // Send Message: the help dialog, made on the first Msg and kept; the room
    // timer polls its chat while it exists.
    void OnMsg(wxCommandEvent& event);
    HelpMsgDialog* GetHelpDialog() const { return helpDialog; }

protected:
    // Wesleyan: no server features, Substitution in Info's place.
    NazareneView(bool wesleyan, const wxString& title, int x, int y, int width, int height);

    bool wesleyan;

private:
    void Build(const wxString& title);
    void BuildColoursAndFonts();
    void LayoutCommandRow(int W, int H);
    void FitCommandRowFont();
    wxSize CommandLabelExtent(const wxString& label, int points);
    void LayoutTeams(int W, int H);
    void LayoutTopBand(int W, int H);
    void FitBandValues();
    // Shows text in the question number's or the timer's box.
    void SetBandValue(wxStaticText* value, const wxString& text);
    void BindCommand(int id, void (NazareneView::*handler)(wxCommandEvent&));

    void OnSetupOrExit(wxCommandEvent&);
    void OnNextJump(wxCommandEvent&);
    void OnSeatButton(wxCommandEvent&);
    void OnKnock(wxCommandEvent&);
    void OnInfo(wxCommandEvent&);
    // The commands that open the quiz's other dialogs.
    void OnLineUps(wxCommandEvent&);
    void OnScoreSheet(wxCommandEvent&);
    void OnSubstitution(wxCommandEvent&);
    void OnTimeOut(wxCommandEvent&);
    void OnChallengeAppealFoul(wxCommandEvent&);
    void OnRefocus(wxCommandEvent&);
    void OnHoldCommand(wxCommandEvent& e) { OnHold(e); }
    void OnResetCommand(wxCommandEvent& e) { OnResetTimer(e); }
    void OnClose(wxCloseEvent&);
    void OnCharHook(wxKeyEvent&);
    void OnTimerEvent(wxTimerEvent&);
    void OnSizeEvent(wxSizeEvent& e);

    void SeatJump(int id);
    void PlaceOverBoard(wxDialog& dialog, int rows);
    bool ConfirmExit();
    void TimerStep();
    void DemoStep();
    void Beep();
    void PaintNextJumpNormal();
    wxColour TeamColourOf(int team);

    wxTimer* roomTimer = nullptr;
    HelpMsgDialog* helpDialog = nullptr;
    wxSize laidOutSize;

    wxButton* setupButton = nullptr;
    wxButton* lineUpsButton = nullptr;
    wxButton* infoButton = nullptr;   // Substitution (6703) in the Wesleyan window
    wxButton* timeOutButton = nullptr;
    wxButton* noJumpButton = nullptr;
    wxButton* nextJumpButton = nullptr;
    wxButton* challengeButton = nullptr;
    wxButton* resetTimerButton = nullptr;
    wxButton* scoreSheetButton = nullptr;
    wxButton* msgButton = nullptr;
    // The command row's font as the toolkit gives it, what a button needs
    // around its label, and each label's measured size by point size (the
    // labels are few and fixed, so a relayout measures nothing new).
    wxFont commandRowFont;
    wxSize commandRowPadding;
    std::map<std::pair<wxString, int>, wxSize> commandLabelExtents;

    int teamCount = 0;
    int seatsPerTeam = 5;
    std::array<wxColour, 5> teamColours;
    std::array<wxStaticText*, 5> teamNameLabels{};
    std::array<wxStaticText*, 5> teamScoreLabels{};
    wxButton* seatButtons[5][5] = {};
    wxStaticText* nameLabels[5][5] = {};
    wxStaticText* tallyLabels[5][5] = {};
    wxStaticText* timerCaption = nullptr;
    wxStaticText* questionCaption = nullptr;
    wxStaticText* timerValue = nullptr;
    wxStaticText* questionValue = nullptr;
    wxStaticText* clockLabel = nullptr;
    std::array<wxStaticText*, 10> headerLines{};
    wxColour normalButtonColour;
    wxFont teamNameFont, scoreFont, nameFont, valueFont, captionFont;
    std::array<wxFont, 10> headerFonts;
    wxColour black, white, red, green, skyBlue;

    bool firstJump = true;
    bool holdForJump = false;
    int hold = 0;
    int countdown = -2;
    int recordingCounter = 0;

    // Wall clock of the last timer event and the milliseconds not yet
    // turned into 100 ms steps.
    std::int64_t lastSeconds = 0;
    int lastMillis = 0;
    int timeOwed = 0;
    int heartbeatCounter = 600;
};
