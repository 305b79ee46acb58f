// GenericController: the one object through which everything that happens
// in a quiz room reaches the quiz model.
//
// Seat reports, the quizmaster's rulings, lineups and rule options come in
// through the operations below; each ruling becomes one or more two-letter
// score events in the model, after which the events are replayed (Rescore,
// ReplayEvents) so that every tally, score and score-sheet mark follows from
// the event list alone.  The base class holds what all rule sets share; the
// rule sets (NazareneController, WesleyanController) supply the replay engine
// and the operations whose rules differ.
//
// Collaborators.  A controller works on one quiz model, which it binds to
// itself (the model asks its bound controller for full rescores).  The live
// controller of the room uses the process-wide room view, seat interface and
// prompt as they stand at each call (the room window comes and goes after the
// controller exists).  A controller made for a private replay model (audits,
// web pages) has no view, no seats and no prompt, and registers no servlet.
// Tests hand in their own fakes.
//
// Threads: the GUI thread, except LoadQuiz, which replays into the bound
// model from wherever it is called; callers sharing a model hold its
// OperationLock around whole operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <wx/string.h>

#include "GenericModel.h"
#include "QuestionRecording.h"
#include "RoomView.h"

class SeatInterface;
class JumpReport;
class HardwareReport;
class Prompt;

// Where a controller finds its collaborators.
struct ControllerLinks
{
    GenericModel* model = nullptr;   // the quiz it rules on; null: theModel
    // Live: theRoomView, theSeatInterface and ThePrompt(), read at every use.
    // Not live: the three pointers below (null: none / a silent prompt).
    bool live = true;
    RoomView* view = nullptr;
    SeatInterface* seats = nullptr;
    Prompt* prompt = nullptr;
    bool registerServlets = true;    // the quiz list page of the HTTP server

    // The room's controller on theModel.
    static ControllerLinks Live();
    // A controller that only replays: no view, no seats, no questions asked.
    static ControllerLinks Replay(GenericModel& model);
};

class GenericController : public QuizController
{
public:
    explicit GenericController(const ControllerLinks& links = ControllerLinks::Live());
    ~GenericController() override;
    GenericController(const GenericController&) = delete;
    GenericController& operator=(const GenericController&) = delete;

    // ---- the factory ------------------------------------------------------
    // The rule set named by the settings line "MainView=" (Nazarene when there
    // is none; any other value is rewritten to "Nazarene" and saved), built
    // with this controller's links.  Never null.
    GenericController* Create();
    // The same choice for an explicit set of links (a private replay model).
    static std::unique_ptr<GenericController> CreateFor(const ControllerLinks& links);

    // The "/quizzes" page is built by the web services; they install the
    // function that registers it.  Each controller built with
    // registerServlets runs it once (the HTTP server keeps the first page
    // registered under a path).
    static void SetQuizzesServletRegistrar(std::function<void()> registrar);

    // What Shutdown does after the seat interface has stopped, called with
    // the process's exit code (0 from Shutdown): the GUI installs the
    // closing of the room window and of the application.  The default ends
    // the toolkit's main loop and the process.
    static void SetShutdownHandler(std::function<void(int code)> handler);
    // Runs the installed handler (it does not return); false when none is
    // installed.
    static bool RunShutdownHandler(int code);

    // ---- virtual operations, in slot order ------------------------------------
    virtual void SetTeamName(int team, int seatSet, const wxString& name);
    virtual void SetQuizzerName(int team, int seat, const wxString& name);
    virtual void SetRoundName(const wxString& text);
    virtual void SetRoomName(const wxString& text);
    virtual void SetTeamCount(int n);
    virtual void SetTeamSeatSet(int team, int seatSet);
    virtual void RefreshRoom();
    virtual void OnHardwareReport(HardwareReport& report);
    virtual void OnJumpReport(JumpReport& report);
    virtual bool ArmSeats(bool arm);
    virtual void Shutdown(int code);
    virtual wxString GetRulesMethodName(int index);
    virtual wxString GetRulesMethod();
    virtual void SetRulesMethod(const wxString& method);
    virtual void ScoreAnswer(int team, int seat, bool skip, bool correct);
    virtual void ScoreBonusAnswer(int team, int seat, bool skip, bool correct);
    virtual void FinishQuestion();
    virtual void BonusFinished();
    virtual void ScoreNoJump();
    virtual int GetOvertimePlace(int team);
    virtual void RewindToQuestion(int question);
    virtual void ReplayEvents(int fromIndex, bool updateView);
    void Rescore(int fromIndex) override;
    virtual bool StartNewQuiz(const wxString& rulesMethod, const wxString& tournament,
                              const wxString& division, const wxString& room, const wxString& round);
    virtual void LoadQuiz(int tdrri, bool updateView);
    virtual void OpenQuiz(int tdrri);
    virtual void RefreshEnabledSeats();
    virtual bool IsBonusEligible(int team, int seat);
    virtual void Substitute(int team, int seat);
    virtual bool CanCallTimeOut(int team);
    virtual bool IsQuizzedOut(int team, int seat);
    virtual bool IsErroredOut(int team, int seat);
    virtual void CheckFoulOut(int team, int seat);
    virtual bool IsFouledOut(int team, int seat);
    // Quizzed, errored or fouled out.
    bool IsOut(int team, int seat);
    virtual bool IsFoulOutPending();
    virtual int GetFoulOutTeam();
    virtual int GetFoulOutSeat();
    virtual void ClearFoulOut();
    virtual int GetActingCaptain(int team);
    virtual bool IsErrorPenalized(int question, int team, int seat);
    // A challenge is about the question before the one on the board when it
    // was raised; the caller names that question, so that nothing recorded
    // on the way (an "Incorrect Information" mark) can move the target.
    virtual void UpholdChallenge(int team, int question);
    virtual void OverruleChallenge(int team, int question);
    virtual bool IsQuizDone();
    virtual bool AlwaysTrue();
    virtual void OnDriveArrived(const wxString& drive);

    // ---- non-virtual operations -----------------------------------------------
    bool GetUseServer() override { return useServer; }
    void SetUseServer(bool on) { useServer = on; }
    bool GetUseImportedNames() const { return useImportedNames; }
    void SetUseImportedNames(bool on);
    const wxString& GetNameListDigest() const { return nameListDigest; }
    void SetNameListDigest(const wxString& digest) { nameListDigest = digest; }

    void SetSeatScanPause(bool pause);
    // "II" at the question the challenge is about.
    void RecordIncorrectInformation(int team, int seat, int question);

    bool EnsureCaptain(int team);
    int GetCaptain(int team);
    int GetCoCaptain(int team);
    void SetCaptain(int team, int seat);
    void SetCoCaptain(int team, int seat);

    void SetTournamentName(const wxString& name);
    void SetDivisionName(const wxString& name);
    void SetServerAddress(const wxString& host);
    void SetTournamentKey(const wxString& key);

    // The station's messages to its tournament server, for the bound model.
    bool ContactServer();
    bool CheckInWithServer(bool showProgress);
    void SendPingMessage();
    void SendHelpMessage(const wxString& message);
    void GenKey4Server();

    int StartRecording(int maxMilliseconds) { return recorder.StartRecording(maxMilliseconds); }
    int StopRecording() { return recorder.StopRecording(); }

    // State of the rulings in hand (memory only).
    bool IsBonusPending() const { return bonusPending; }
    bool IsErrorOutPending() const { return errorOutPending; }
    int GetPickTeam() const { return pickTeam; }
    int GetPickSeat() const { return pickSeat; }

    // The random bonus pick draws through this function (uniform in
    // [0, bound), bound > 0); the default uses the system's random source.
    void SetRandomSource(std::function<std::uint32_t(std::uint32_t bound)> source);

    GenericModel& Model() const { return *model; }

    // "Top 12", "Top 16" and "Top 20" teams get neither the person-bonus
    // announcement nor a bonus after an error.
    static bool IsTopTeam(const wxString& teamName);

    static constexpr int kNoPick = -1000;   // pickTeam/pickSeat: no random pick

protected:
    RoomView* View() const;
    SeatInterface* Seats() const;
    Prompt& Ask() const;
    RoomColour TeamColour(int team) const;
    bool IsTournamentQuiz() const;
    bool IsRandomBonusMode() const;

    // Shared by the rule sets.
    void SetUpDefaultQuizIfEmpty();
    // Enables the seats of the named quizzers; with onlyPlayingQuizzers the
    // rule sets' limits too (no fifth seat in a tournament, nobody out).
    void EnableSeats(bool onlyPlayingQuizzers);
    int PlaceByTieBreak(int team);
    bool TimeOutAllowed(int team);
    void RewindEvents(int question);
    void ReverseLastRuling(int team, int question);
    // The last question a replay takes in (kEveryQuestion but while an
    // upheld challenge scores its reversed answer).
    int ReplayThroughQuestion() const { return replayThrough; }
    void RecordOverruledChallenge(int team, int question);
    bool ErrorPenalizedByMarks(int question, int team, int seat, bool translatedMarks);

private:
    void ReplaceOrDisableSeat(int team, int seat);
    // The two halves of FinishQuestion: the bonus and the error-out pop-up
    // of the question ending, then the next question and its captains.
    void CloseQuestion();
    void AdvanceQuestion();
    // Every team of a tournament quiz has an acting captain (a new one asked
    // for when it has none).
    void EnsureCaptains();
    // The line-up follow-up of an out that a reversed answer brought: made
    // at the board's question, on the seats as they stand there.
    void SeatOutAtBoard();
    // The seat the quizzer of question p's answer (the row at event number
    // answerNumber, on storedSeat) jumped from.
    int SeatAnsweredFrom(int p, int team, const wxString& name, int storedSeat, int answerNumber);
    struct OutQuizzer;
    // Whether that quizzer's out at the question stands, no line-up row
    // after it placing him.
    bool OutStandsUnseated(const OutQuizzer& out, int question);
    void PickRandomBonus();
    void ShowPopup(const wxString& title, const wxString& text, RoomColour colour);

    ControllerLinks links;
    GenericModel* model;

    std::uint32_t pickedMask = 0;
    int pickTeam = kNoPick;
    int pickSeat = kNoPick;
    bool bonusPending = false;
    bool errorOutPending = false;
    bool foulOutPending = false;
    int foulOutTeam = 0;
    int foulOutSeat = 0;
    bool useServer = false;
    bool useImportedNames = false;
    wxString nameListDigest;
    wxString errorOutMessage;
    RoomColour errorOutColour = 0;
    QuestionRecorder recorder;
    std::function<std::uint32_t(std::uint32_t)> randomBelow;
    int replayThrough;
    struct OutQuizzer
    {
        int team;
        wxString name;
    };
    std::optional<OutQuizzer> outAtBoard;
};

// The room's rule controller; null until start-up made it.
extern GenericController* theController;
