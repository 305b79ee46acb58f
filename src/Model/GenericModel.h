// GenericModel: the state of the one quiz a station runs, loads or replays.
//
// A quiz is the sequence of its score events; everything else here (team
// and quizzer tallies, scores, marks, running scores) is derived by the rule
// engines replaying those events into the model.  The model records new
// events (numbered and digested by its score table, stored as rows of table
// quiz, optionally uploaded), stores and loads games, keeps the rule
// options, the room's identity towards the tournament server, the rosters
// and the known team names.
//
// Collaborators are reached through small seams so the engine links no GUI:
//  - the rule controller that drives the model (QuizController below): the
//    model asks it for a full rescore after a rules-method change and
//    whether events go to a tournament server.  A controller binds itself
//    with SetController; an unbound model never replays on its own.
//  - the room window (RoomView.h): only the live model talks to it, and
//    only when theRoomView is set.  A private model (SetPrivate) never does.
//  - the upload of score events and the job runner's server host: the
//    ScoreEventUploader the model is made with (ScoreEventUploader.h);
//    without one nothing is uploaded.
//
// Indexes: teams and seats are 0..4.  Unlike the fixed arrays they index,
// every accessor bound-checks them: an index out of range reads as empty or
// zero and a store is ignored (-1 is the usual "no quizzer").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "ScoreEventUploader.h"

class ScoreEvent;
class ScoreTable;
class QuizzerTally;
class TeamTally;
class wxEvent;

// What the model needs of the rule controller that drives it.  The rule
// controller (GenericController) implements it; Rescore dispatches to the
// rule set's replay.
class QuizController
{
public:
    virtual ~QuizController() = default;
    // Replay the model's events from fromIndex (0: clear and replay all).
    virtual void Rescore(int fromIndex) = 0;
    // True when recorded events are sent to a tournament server.
    virtual bool GetUseServer() = 0;
};

class GenericModel
{
public:
    static constexpr int kTeams = 5;
    static constexpr int kSeats = 5;
    static constexpr int kHeaders = 10;
    static constexpr int kTeamTallies = 500;
    static constexpr int kQuizzerTallies = 2500;

    // Reads the settings and tells the uploader the server host.  The
    // uploader must outlive the model.
    explicit GenericModel(ScoreEventUploader& uploader = NoScoreEventUpload());
    virtual ~GenericModel();
    GenericModel(const GenericModel&) = delete;
    GenericModel& operator=(const GenericModel&) = delete;

    // ---- the factory ------------------------------------------------------
    // Reads "MainView": a NazareneModel or a WesleyanModel; any other value
    // is rewritten to "Nazarene" and saved.  Never null.  Called on any model
    // (the start-up makes a throw-away one for it); the new model gets this
    // model's uploader.  Made to start on the newest stored quiz, or empty:
    // the room window's live model starts empty, and the tournament's load
    // gives it the room's own quiz once the room key is known.
    enum class StartLoad { NewestQuiz, Nothing };
    GenericModel* CreateRuleModel(StartLoad start = StartLoad::NewestQuiz);
    // The same for a private replay model (audits, pages, servlets): made
    // empty, in server mode and marked private, so neither it nor the
    // controller bound to it touches the room view, the seats or the live
    // controller.  It reads only the games it is asked to replay.
    static std::unique_ptr<GenericModel> CreateReplayModel();

    // ---- identity and mode --------------------------------------------------
    void ClearQuiz();
    bool IsServerMode() const { return serverMode; }
    void SetServerMode(bool on) { serverMode = on; }
    // A private model belongs to one user's replays, never to the room.
    bool IsPrivate() const { return privateModel; }
    void SetPrivate(bool on) { privateModel = on; }
    // The rule controller that replays this model (it binds itself when it
    // is built and unbinds in its destructor).  Null: nothing replays.
    void SetController(QuizController* controller) { boundController = controller; }
    QuizController* GetController() const { return boundController; }
    // Where this model's score events go (NoScoreEventUpload when it was
    // made without an uploader).
    ScoreEventUploader& Uploader() const { return *uploader; }

    // While text is set, the games row and quiz rows this model loads are
    // appended to it as they are read (model_loading::AppendRowText).
    void KeepInputText(std::string* text) { keptInputText = text; }
    std::string* KeptInputText() const { return keptInputText; }

    // Loads stored game tdrri as LoadGame and then LoadQuizEvents(tdrri)
    // do, with between run after the games row is in (the loader clears
    // there what the previous quiz left).  A model that reads through the
    // shared connection reads both in one bracket.
    virtual void LoadStoredQuiz(int tdrri, const std::function<void()>& between);

    wxString GetBldgRoom() const { return bldgRoom; }
    void SetBldgRoom(const wxString& s) { bldgRoom = s; }
    wxString GetKey4Server() const { return key4Server; }
    void SetKey4Server(const wxString& s) { key4Server = s; }
    int GetLastTdrri() const { return lastTdrri; }
    void SetLastTdrri(int n) { lastTdrri = n; }
    wxString GetPracticeBonusType() const { return practiceBonusType; }
    void SetPracticeBonusType(const wxString& s);
    wxString GetQuizMasterInitials() const { return quizMasterInitials; }
    void SetQuizMasterInitials(const wxString& s) { quizMasterInitials = s; }
    wxString GetContentJudgeInitials() const { return contentJudgeInitials; }
    void SetContentJudgeInitials(const wxString& s) { contentJudgeInitials = s; }
    wxString GetScoreKeeperInitials() const { return scoreKeeperInitials; }
    void SetScoreKeeperInitials(const wxString& s) { scoreKeeperInitials = s; }
    // Sets the rules method and nothing else (the replay of an "RM" event).
    void SetRulesMethod(const wxString& s) { rulesMethod = s; }
    wxString GetRulesMethod() const { return rulesMethod; }
    // QuizOut 4, ErrorOut 3, FoulOut 3, QuizzerDeduct 3, TeamDeduct 5; the
    // clock delays stay.  Run before a full replay.
    void ResetRuleOptions();

    // ---- the virtual interface, in slot order --------------------------------
    virtual int64_t GetLastEventTime();
    virtual void SetLastEventTime(int64_t t);
    virtual int GetTdrri();
    virtual void SetTdrri(int t);
    virtual int LoadGames();
    virtual int LoadGame();
    virtual wxString GetTournament();
    virtual void SetTournament(const wxString& s);
    virtual wxString GetDivision();
    virtual void SetDivision(const wxString& s);
    virtual wxString GetServerHost();
    virtual void SetServerHost(const wxString& s);
    virtual wxString GetTournamentKey();
    virtual void SetTournamentKey(const wxString& s);
    virtual wxString GetRoom();
    virtual void SetRoom(const wxString& s);
    virtual wxString GetRound();
    virtual void SetRound(const wxString& s);
    virtual void EmptyHookA();
    virtual void RefreshViewNames();
    virtual void LoadQuizEvents(int tdrri);
    virtual wxString GetTeamName(int team);
    virtual void SetTeamName(int team, const wxString& name);
    virtual int GetNumberOfTeams();
    virtual void SetNumberOfTeams(int n);
    virtual void SetTeamSeatSet(int team, int seatSet);
    virtual int GetTeamSeatSet(int team);
    virtual int GetSeatsPerTeam();
    virtual wxString GetQuizzerName(int team, int seat);
    virtual void SetQuizzerName(int team, int seat, const wxString& name);
    virtual int GetQuizzerCorrect(int team, int seat);
    virtual void SetQuizzerCorrect(int team, int seat, int n);
    virtual int GetQuizzerErrors(int team, int seat);
    virtual void SetQuizzerErrors(int team, int seat, int n);
    virtual int GetQuizzerLateErrors(int team, int seat);
    virtual void SetQuizzerLateErrors(int team, int seat, int n);
    virtual int GetQuizzerFouls(int team, int seat);
    virtual void SetQuizzerFouls(int team, int seat, int n);
    virtual int GetQuizzerPoints(int team, int seat);
    virtual void EmptyHookB(int, int, int);
    virtual int EmptyHookC(int, int);
    virtual void SetQuizzerBonusPoints(int team, int seat, int n);
    virtual int GetQuizzerBonusPoints(int team, int seat);
    virtual void SetQuizzerBonusAttempts(int team, int seat, int n);
    virtual int GetQuizzerBonusAttempts(int team, int seat);
    virtual int GetTeamScore(int team);
    virtual void SetTeamScore(int team, int n);
    virtual int64_t GetTeamTieBreak(int team);
    virtual void SetTeamTieBreak(int team, int64_t key);
    virtual int GetTeamCorrect(int team);
    virtual void SetTeamCorrect(int team, int n);
    virtual int GetTeamErrors(int team);
    virtual void SetTeamErrors(int team, int n);
    virtual int GetTeamFouls(int team);
    virtual void SetTeamFouls(int team, int n);
    virtual wxString GetTeamRunningScore(int team, int question);
    virtual void SetTeamRunningScore(int team, int question, int score);
    virtual void SetTeamRunningScoreText(int team, int question, const wxString& text);
    virtual wxString GetTeamQuestionPoints(int team, int question);
    virtual void SetTeamQuestionPoints(int team, int question, const wxString& text);
    virtual void AddTeamQuestionPoints(int team, int question, const wxString& text);
    virtual wxString GetQuizzerMark(int team, int seat, int question);
    virtual void SetQuizzerMark(int team, int seat, int question, const wxString& mark);
    virtual int CountScoringQuizzers(int team);
    virtual int GetTeamOverruledChallenges(int team);
    virtual void SetTeamOverruledChallenges(int team, int n);
    virtual wxString GetHeaderText(int index);
    virtual void OnJump(wxEvent& jumpReport);
    virtual void SetWaitingForJump(bool on);
    virtual int AddQuestionEvent(int question, int team, int seat, const wxString& code);
    virtual int AddEvent(const wxString& name, int team, int quizzer, const wxString& code);
    virtual int AddQuizzerEvent(int team, int seat, const wxString& code);
    virtual void SendScoreEvent(ScoreEvent event);
    virtual bool UpdateQuizRow(int tdrri, ScoreEvent& event, bool showErrors);
    virtual bool UpdateQuizRowFor(int tdrri, ScoreEvent& event);
    virtual bool UpdateEventRow(ScoreEvent& event);
    virtual bool InsertEventRow(const ScoreEvent& event);
    virtual bool InsertQuizRowFor(int tdrri, const ScoreEvent& event);
    virtual bool InsertQuizRow(int tdrri, const ScoreEvent& event, bool showErrors);
    virtual void InsertGameRow();
    virtual bool EmptyHookD(const wxString&, const wxString&, const wxString&);
    virtual void StartNewQuiz(const wxString& rulesMethod, const wxString& tournament,
                              const wxString& division, const wxString& room, const wxString& round);
    virtual bool AreRuleOptionsDefault();
    virtual void SetQuizOut(int n);
    virtual void SetErrorOut(int n);
    virtual void SetFoulOut(int n);
    virtual void SetQuizzerDeduct(int n);
    virtual void SetTeamDeduct(int n);
    virtual void SetClockDelay(int n);
    virtual void SetBonusClockDelay(int n);
    virtual int GetQuizOut();
    virtual int GetErrorOut();
    virtual int GetFoulOut();
    virtual int GetTeamDeduct();
    virtual int GetQuizzerDeduct();
    virtual int GetClockDelay();
    virtual int GetBonusClockDelay();
    virtual void RestoreQuizOut(int n);
    virtual void RestoreErrorOut(int n);
    virtual void RestoreFoulOut(int n);
    virtual void RestoreQuizzerDeduct(int n);
    virtual void RestoreTeamDeduct(int n);
    virtual bool ValidateQuiz();

    // ---- non-virtual operations ---------------------------------------------
    // Tallies are found by name ignoring case (narrow form) and created in
    // the lowest free slot; null when the table is full.
    QuizzerTally* FindQuizzerTally(const wxString& teamName, const wxString& quizzerName);
    TeamTally* FindTeamTally(const wxString& teamName);
    bool IsWaitingForJump() const { return waitingForJump; }
    bool IsSeatJumped(int team, int seat) const;
    void SetSeatJumped(int team, int seat, bool on);
    void ClearJumpedSeats();
    int CountJumpedSeats(int team) const;
    int GetQuestionNumber() const { return questionNumber; }
    void SetQuestionNumber(int q) { questionNumber = q; }
    int GetCaptainSeat(int team) const;
    void SetCaptainSeat(int team, int seat);
    int GetCoCaptainSeat(int team) const;
    void SetCoCaptainSeat(int team, int seat);
    // The event in a slot of the score table (owned by the table) or null.
    ScoreEvent* GetEvent(int index);
    int GetEventCount();
    void ClearScoreTable();
    ScoreTable& GetScoreTable() { return *scoreTable; }
    int CountTeamQuizzers(int team);
    int CountTeamTallies() const;
    int GetTeamTimeouts(int team);
    void SetTeamTimeouts(int team, int n);
    wxString GetCoachInitials(int team);
    void SetCoachInitials(int team, const wxString& initials);
    wxString GetValidationError() const { return validationError; }
    void ChangeRulesMethod(const wxString& method);

    // Stored events: builds a ScoreEvent with exactly these values and adds
    // it to the score table (which numbers nothing and digests in-order adds).
    // Answers the slot, or a negative value when the table refused it.
    int AddStoredEvent(int question, int eventNumber, const wxString& name, int team, int quizzer,
                       const wxString& code, const wxString& parm1, const wxString& parm2,
                       int64_t timestamp, const wxString& digest);

    // Loading another game: empties the score table and the jumped seats and
    // resets the rule options, so nothing of the previous quiz survives into
    // the replay of the next one.
    void PrepareForLoad();

    // ---- rosters and known team names -----------------------------------------
    void AddToTeamRoster(const wxString& team, const wxString& quizzer);
    wxArrayString GetTeamRoster(const wxString& team) const;
    void ClearTeamRosters() { teamRosters.clear(); }
    void AddKnownTeamName(const wxString& team);
    wxArrayString GetKnownTeamNames() const;
    void ClearKnownTeamNames() { knownTeamNames.Clear(); }
    wxString PickSampleQuizzerName();
    wxString PickSampleTeamName();

    // Held by whoever runs a whole operation on a shared model (a replay, a
    // lineup change, an event added from another thread).  Recursive.
    std::recursive_mutex& OperationLock() { return operationLock; }
    // Holds the operation lock for one whole operation.  The boxes a load
    // raised inside it (HoldNotice) come up once the thread's outermost
    // hold has let go: a box left open under the lock would stall whoever
    // waits for it.
    class OperationHold
    {
    public:
        explicit OperationHold(GenericModel& model);
        ~OperationHold();
        OperationHold(const OperationHold&) = delete;
        OperationHold& operator=(const OperationHold&) = delete;

    private:
        GenericModel& model_;
    };
    // While one lives, the boxes held on the calling thread stay held, as
    // inside an OperationHold, without taking any model's lock: start-up
    // loads the room window's quiz before the windowed prompt is in, and
    // shows what the load held (ShowHeldNotices) once it is.
    class NoticesKept
    {
    public:
        NoticesKept();
        ~NoticesKept();
        NoticesKept(const NoticesKept&) = delete;
        NoticesKept& operator=(const NoticesKept&) = delete;
    };

    // ---- failed reads --------------------------------------------------------------
    // A load of this model met a failed read (or could not open the file)
    // since the last TakeReadFailure; the rows it did read are in.  A
    // replay that took one is left out by whoever asked for it.
    void NoteReadFailure() { readFailed = true; }
    bool TakeReadFailure()
    {
        const bool failed = readFailed;
        readFailed = false;
        return failed;
    }
    // Forgets what the last load left that a replay of another game must
    // not inherit: the question, the quiz time and the game's names (a game
    // without events or without its games row would keep them).
    void ForgetStoredGame();
    // A box for the operator, kept until ShowHeldNotices.
    void HoldNotice(const wxString& message, const wxString& caption, long style);
    // Shows the kept boxes through the prompt, in order, unless the calling
    // thread is inside an OperationHold (its outermost hold shows them) or
    // a NoticesKept.
    // Loads call it once their bracket or connection is closed.
    void ShowHeldNotices();

    // The text the database gets for a time stamp, local time:
    // "YYYY-MM-DD-hh.mm.ss.000000"; and the reverse, as StampLocalTime
    // (CalendarTime.h) reads it.
    static std::string FormatTimestamp(int64_t t);
    static int64_t ParseTimestamp(const std::string& text);

protected:
    // The controller that replays this model: the bound one, if any.
    QuizController* Controller() const { return boundController; }
    // The room view for this model: theRoomView for the live model, null for
    // a private one.
    class RoomView* View() const;
    bool UseServer() const;
    // Passes on stored; a row of the quiz in hand stored by the live
    // server-mode model is told to the uploader (StoredOnServer).
    bool StoredInHand(bool stored, bool newGame);
    // Shared tail of the three event builders.
    int RecordNewEvent(int question, const wxString& name, int team, int quizzer, const wxString& code);
    void ApplyTitleRule();
    bool ValidTeam(int team) const { return team >= 0 && team < kTeams; }
    bool ValidSeat(int team, int seat) const { return ValidTeam(team) && seat >= 0 && seat < kSeats; }
    QuizzerTally* SeatTally(int team, int seat);
    TeamTally* TeamTallyOf(int team);

    bool waitingForJump = false;
    int numberOfTeams = 0;
    int seatsPerTeam = 0;
    wxString teamName[kTeams];
    wxString quizzerName[kTeams][kSeats];
    wxString headerText[kHeaders];
    int teamSeatSet[kTeams] = {};
    bool seatJumped[kTeams][kSeats] = {};
    int captainSeat[kTeams] = {};
    int coCaptainSeat[kTeams] = {};
    std::unique_ptr<ScoreTable> scoreTable;
    std::array<std::unique_ptr<TeamTally>, kTeamTallies> teamTallies;
    std::array<std::unique_ptr<QuizzerTally>, kQuizzerTallies> quizzerTallies;
    // Index over the folded names; slots fill from 0 without gaps.
    std::unordered_map<std::string, int> teamTallyIndex;
    std::unordered_map<std::string, int> quizzerTallyIndex;
    int teamTallyCount = 0;
    int quizzerTallyCount = 0;
    int tdrri = 0;
    int lastTdrri = 0;
    wxString bldgRoom;
    wxString key4Server;
    wxString tournament, division, room, round;
    wxString serverHost;
    wxString tournamentKey;
    wxString ignoreText;
    int64_t lastEventTime = 0;
    int questionNumber = 0;
    wxString rulesMethod;
    // Rule options: current value and the default fixed at construction.
    struct Option { int current = 0; int fallback = 0; };
    Option quizOut, errorOut, foulOut, quizzerDeduct, teamDeduct, clockDelay, bonusClockDelay;
    wxString practiceBonusType;
    wxString validationError;
    std::map<wxString, std::vector<wxString>> teamRosters;
    wxArrayString knownTeamNames;
    wxString quizMasterInitials, contentJudgeInitials, scoreKeeperInitials;
    bool serverMode = false;

private:
    void SetOption(Option& option, const char* name, int value);
    bool privateModel = false;
    bool readFailed = false;
    struct Notice {
        wxString message, caption;
        long style;
    };
    std::mutex noticeLock;
    std::vector<Notice> heldNotices;
    std::string* keptInputText = nullptr;
    QuizController* boundController = nullptr;
    ScoreEventUploader* uploader;
    std::recursive_mutex operationLock;
};

// The live quiz model of the process (made once at start-up, never swapped).
extern GenericModel* theModel;
