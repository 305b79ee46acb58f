// The quiz model's state and its operations on names, tallies, options and
// identity.  Event recording lives in ModelEvents.cpp, storage in
// ModelStorage.cpp, validation in ValidateQuiz.cpp, rosters in Rosters.cpp.
#include "GenericModel.h"

#include <algorithm>
#include <cstdio>

#include <wx/intl.h>

#include "AppValues.h"
#include "Config.h"
#include "EventCodes.h"
#include "NazareneModel.h"
#include "Prompt.h"
#include "QuizzerTally.h"
#include "RegistryText.h"
#include "RoomView.h"
#include "RuleSetChoice.h"
#include "ScoreTable.h"
#include "StationSettings.h"
#include "TeamTally.h"
#include "WesleyanModel.h"

// Other parts reach the model through this pointer, DriveExchange's default room name among them;
// it starts null, and the code that uses it checks for that.
GenericModel* theModel = nullptr;

namespace {
// Each default is both an option's fallback and its starting value. ResetRuleOptions restores the
// first five; the two clock delays keep what the settings gave.
constexpr int kDefaultQuizOut = 4;
constexpr int kDefaultErrorOut = 3;
constexpr int kDefaultFoulOut = 3;
constexpr int kDefaultQuizzerDeduct = 3;
constexpr int kDefaultTeamDeduct = 5;
constexpr int kDefaultClockDelay = 35;
constexpr int kDefaultBonusClockDelay = 101;

// Sets one station setting and saves the settings file; nothing without
// settings (a model made before start-up loaded them, or in a test).
void StoreSetting(const char* key, const wxString& value)
{
    // Without settings, nothing is stored and nothing is saved.
    if (!theConfig)
        return;
    theConfig->setConfig(key, value);
    // The settings file is written on every change, not batched.
    theConfig->saveConfig();
}
}  // namespace

GenericModel::GenericModel(ScoreEventUploader& uploader)
    : scoreTable(std::make_unique<ScoreTable>()), uploader(&uploader)
{
    // Both members of each pair start equal, so AreRuleOptionsDefault holds for a fresh model
    // until a setting or a setter moves current.
    quizOut = {kDefaultQuizOut, kDefaultQuizOut};
    errorOut = {kDefaultErrorOut, kDefaultErrorOut};
    foulOut = {kDefaultFoulOut, kDefaultFoulOut};
    quizzerDeduct = {kDefaultQuizzerDeduct, kDefaultQuizzerDeduct};
    teamDeduct = {kDefaultTeamDeduct, kDefaultTeamDeduct};
    clockDelay = {kDefaultClockDelay, kDefaultClockDelay};
    bonusClockDelay = {kDefaultBonusClockDelay, kDefaultBonusClockDelay};

    // In the constructor body, uploader is the parameter, so the host is handed to the object the
    // caller passed in.
    serverHost = SettingText(StationKey::IpName);
    uploader.SetJobServerHost(toNarrow(serverHost));
    tournamentKey = SettingText(StationKey::TournamentKey);
    bldgRoom = SettingText(StationKey::BldgRoom);

    const wxString clock = SettingText(StationKey::ClockDelay);
    // An empty setting keeps the default: 35 for the clock and 101 for the bonus clock.
    if (!clock.empty())
        clockDelay.current = leadingDecimal(clock);
    const wxString bonusClock = SettingText(StationKey::BonusClockDelay);
    if (!bonusClock.empty())
        bonusClockDelay.current = leadingDecimal(bonusClock);

    // Only "Randomly" (in any case) selects random bonuses; any other setting, an empty one
    // included, gives "Opposing team(s)".
    practiceBonusType = SettingText(StationKey::PracticeBonusType).IsSameAs("Randomly", false)
                            ? wxString("Randomly")
                            : wxString("Opposing team(s)");
    // ClearQuiz leaves each team on its own seat set, with no captains and the "Tournament" rules
    // method.
    ClearQuiz();
}

GenericModel::~GenericModel() = default;

// ---- factory ---------------------------------------------------------------

GenericModel* GenericModel::CreateRuleModel(StartLoad start)
{
    // Only the Wesleyan choice gives a WesleyanModel; every other choice gives a NazareneModel.
    if (ChosenRuleSet() == RuleSetName::Wesleyan)
        return new WesleyanModel(*uploader, start);
    return new NazareneModel(*uploader, start);
}

std::unique_ptr<GenericModel> GenericModel::CreateReplayModel()
{
    // The factory is an instance operation; a plain GenericModel reads no
    // games, so the throw-away costs nothing but its settings reads.  It has
    // no uploader: a replay model is in server mode, sends nothing and
    // leaves the job runner's server host to the live station.
    GenericModel factory;
    std::unique_ptr<GenericModel> model(factory.CreateRuleModel(StartLoad::Nothing));
    // A private model answers null from View, so a replay draws nothing on the room view.
    model->SetServerMode(true);
    model->SetPrivate(true);
    return model;
}

// ---- identity --------------------------------------------------------------

void GenericModel::ClearQuiz()
{
    // Tallies, their index and their count are cleared together. This keeps the count equal to the
    // number of used slots, which FindQuizzerTally and FindTeamTally rely on.
    for (auto& tally : teamTallies)
        tally.reset();
    teamTallyIndex.clear();
    teamTallyCount = 0;
    for (int team = 0; team < kTeams; ++team) {
        teamName[team].clear();
        // By default team n sits at seat set n; -1 below means no captain or co-captain.
        teamSeatSet[team] = team;
        captainSeat[team] = -1;
        coCaptainSeat[team] = -1;
        for (int seat = 0; seat < kSeats; ++seat)
            quizzerName[team][seat].clear();
    }
    for (auto& tally : quizzerTallies)
        tally.reset();
    quizzerTallyIndex.clear();
    quizzerTallyCount = 0;
    rulesMethod = "Tournament";
}

void GenericModel::SetPracticeBonusType(const wxString& s)
{
    practiceBonusType = s;
    StoreSetting(StationKey::PracticeBonusType, fromNarrow(toNarrow(s)));
}

void GenericModel::ResetRuleOptions()
{
    // No rule-option events are recorded here, unlike the Set* setters, and the clock delays stay
    // as they are.
    quizOut.current = kDefaultQuizOut;
    errorOut.current = kDefaultErrorOut;
    foulOut.current = kDefaultFoulOut;
    quizzerDeduct.current = kDefaultQuizzerDeduct;
    teamDeduct.current = kDefaultTeamDeduct;
}

RoomView* GenericModel::View() const
{
    return privateModel ? nullptr : theRoomView;
}

bool GenericModel::UseServer() const
{
    // Without a bound controller the server is not used.
    return boundController && boundController->GetUseServer();
}

// A station with its own title shows the tournament and room in it; the
// server's title "ZVServer " never changes.
void GenericModel::ApplyTitleRule()
{
    const std::string title = ProgramTitle();
    // Only the first 8 characters are compared, with case ignored, so any title that starts with
    // "ZVServer" is left alone.
    if (wxString(title.substr(0, 8)).IsSameAs("ZVServer", false))
        return;
    char buffer[1024];
    // Example: tournament "Spring" and room "3" give "Zorvane Tournament Spring Room 3 "; snprintf
    // cuts anything past 1023 characters.
    std::snprintf(buffer, sizeof buffer, "Zorvane Tournament %s Room %s ", toNarrow(tournament).c_str(),
                  toNarrow(room).c_str());
    SetProgramTitle(buffer);
}

// ---- virtual interface: identity --------------------------------------------

int64_t GenericModel::GetLastEventTime() { return lastEventTime; }
void GenericModel::SetLastEventTime(int64_t t) { lastEventTime = t; }
int GenericModel::GetTdrri() { return tdrri; }
void GenericModel::SetTdrri(int t) { tdrri = t; }
// The base model loads nothing and answers -1; rule models override these.
int GenericModel::LoadGames() { return -1; }
int GenericModel::LoadGame() { return -1; }
wxString GenericModel::GetTournament() { return tournament; }
void GenericModel::SetTournament(const wxString& s)
{
    tournament = s;
    // Changing the tournament or the room rebuilds the program title at once.
    ApplyTitleRule();
}
wxString GenericModel::GetDivision() { return division; }
void GenericModel::SetDivision(const wxString& s) { division = s; }
wxString GenericModel::GetServerHost() { return serverHost; }
void GenericModel::SetServerHost(const wxString& s) { serverHost = s; }
wxString GenericModel::GetTournamentKey() { return tournamentKey; }
void GenericModel::SetTournamentKey(const wxString& s) { tournamentKey = s; }
wxString GenericModel::GetRoom() { return room; }
void GenericModel::SetRoom(const wxString& s)
{
    room = s;
    ApplyTitleRule();
}
wxString GenericModel::GetRound() { return round; }
void GenericModel::SetRound(const wxString& s) { round = s; }
void GenericModel::EmptyHookA() {}

void GenericModel::RefreshViewNames()
{
    // Nothing happens for a private model or while no room view exists.
    if (RoomView* view = View())
        view->ReloadNames();
}

void GenericModel::LoadQuizEvents(int) {}

void GenericModel::LoadStoredQuiz(int game, const std::function<void()>& between)
{
    // The game row is loaded first, then between runs, then the events of game. A null between is
    // skipped.
    LoadGame();
    if (between)
        between();
    LoadQuizEvents(game);
}

// ---- names -------------------------------------------------------------------

wxString GenericModel::GetTeamName(int team)
{
    if (!ValidTeam(team))
        return wxString();
    // The stored name itself is trimmed, not just the returned copy.
    teamName[team].Trim(true).Trim(false);
    return teamName[team];
}

// Stored trimmed, so a team never splits across two tallies depending on
// whether GetTeamName ran before its tally was looked up.
void GenericModel::SetTeamName(int team, const wxString& name)
{
    if (!ValidTeam(team))
        return;
    wxString trimmed = name;
    trimmed.Trim(true).Trim(false);
    teamName[team] = trimmed;
    // The roster of known teams receives the trimmed name.
    AddKnownTeamName(trimmed);
}

int GenericModel::GetNumberOfTeams() { return numberOfTeams; }
void GenericModel::SetNumberOfTeams(int n) { numberOfTeams = n; }

void GenericModel::SetTeamSeatSet(int team, int seatSet)
{
    if (ValidTeam(team))
        teamSeatSet[team] = seatSet;
}

// An invalid team gives -1, the same value used for a missing captain.
int GenericModel::GetTeamSeatSet(int team) { return ValidTeam(team) ? teamSeatSet[team] : -1; }
int GenericModel::GetSeatsPerTeam() { return seatsPerTeam; }

wxString GenericModel::GetQuizzerName(int team, int seat)
{
    if (!ValidSeat(team, seat))
        return wxString();
    // When any seat on any team has a name, the requested seat's stored name is returned even if
    // it is empty. Placeholders appear only when every name is empty: team 0 is Red, team 1 is
    // Blue, any other team is Green, and seat 2 of team 1 gives "Blue #3".
    for (int t = 0; t < kTeams; ++t)
        for (int s = 0; s < kSeats; ++s)
            if (!quizzerName[t][s].empty())
                return quizzerName[team][seat];
    const wxString format = team == 0   ? wxGetTranslation("Red #%d")
                            : team == 1 ? wxGetTranslation("Blue #%d")
                                        : wxGetTranslation("Green #%d");
    return wxString::Format(format, seat + 1);
}

void GenericModel::SetQuizzerName(int team, int seat, const wxString& name)
{
    if (!ValidSeat(team, seat))
        return;
    quizzerName[team][seat] = name;
    // The roster entry goes under the trimmed team name, because GetTeamName trims.
    AddToTeamRoster(GetTeamName(team), name);
}

// ---- tallies -------------------------------------------------------------------
//
// The tables keep the behaviour of fixed slot arrays searched linearly:
// a match is found wherever it sits, a new tally takes the lowest free slot,
// a full table answers null.  Slots are only freed all together (ClearQuiz),
// so the lowest free slot is always the count of used ones; a hash index
// over the folded names replaces the walk.

QuizzerTally* GenericModel::FindQuizzerTally(const wxString& team, const wxString& quizzer)
{
    // The NUL separator keeps team "ab" with quizzer "c" apart from team "a" with quizzer "bc".
    std::string key = FoldNarrow(team);
    key.push_back('\0');
    key += FoldNarrow(quizzer);
    auto found = quizzerTallyIndex.find(key);
    if (found != quizzerTallyIndex.end())
        return quizzerTallies[found->second].get();
    // When the table is full, the answer is null; getters built on it then return 0 and setters do
    // nothing.
    if (quizzerTallyCount >= kQuizzerTallies)
        return nullptr;
    // The count is both the lowest free slot and, after the increment, the number of used slots.
    const int slot = quizzerTallyCount++;
    quizzerTallies[slot] = std::make_unique<QuizzerTally>(team, quizzer);
    quizzerTallyIndex.emplace(std::move(key), slot);
    return quizzerTallies[slot].get();
}

TeamTally* GenericModel::FindTeamTally(const wxString& team)
{
    // A team name differs from another only by what FoldNarrow keeps, so names that fold alike
    // share one tally.
    std::string key = FoldNarrow(team);
    auto found = teamTallyIndex.find(key);
    if (found != teamTallyIndex.end())
        return teamTallies[found->second].get();
    if (teamTallyCount >= kTeamTallies)
        return nullptr;
    const int slot = teamTallyCount++;
    teamTallies[slot] = std::make_unique<TeamTally>(team);
    teamTallyIndex.emplace(std::move(key), slot);
    return teamTallies[slot].get();
}

// Names as stored (not trimmed), as the tally key.
QuizzerTally* GenericModel::SeatTally(int team, int seat)
{
    if (!ValidSeat(team, seat))
        return nullptr;
    return FindQuizzerTally(teamName[team], quizzerName[team][seat]);
}

TeamTally* GenericModel::TeamTallyOf(int team)
{
    if (!ValidTeam(team))
        return nullptr;
    return FindTeamTally(teamName[team]);
}

// Getters answer 0 and setters do nothing when there is no tally, either because the seat is
// invalid or because the table is full.
#define QUIZZER_COUNT(Getter, Setter, Field)                       \
    int GenericModel::Getter(int team, int seat)                   \
    {                                                              \
        QuizzerTally* tally = SeatTally(team, seat);               \
        return tally ? tally->Get##Field() : 0;                    \
    }                                                              \
    void GenericModel::Setter(int team, int seat, int n)           \
    {                                                              \
        if (QuizzerTally* tally = SeatTally(team, seat))           \
            tally->Set##Field(n);                                  \
    }

QUIZZER_COUNT(GetQuizzerCorrect, SetQuizzerCorrect, Correct)
QUIZZER_COUNT(GetQuizzerErrors, SetQuizzerErrors, Errors)
QUIZZER_COUNT(GetQuizzerLateErrors, SetQuizzerLateErrors, LateErrors)
QUIZZER_COUNT(GetQuizzerFouls, SetQuizzerFouls, Fouls)
QUIZZER_COUNT(GetQuizzerBonusPoints, SetQuizzerBonusPoints, BonusPoints)
QUIZZER_COUNT(GetQuizzerBonusAttempts, SetQuizzerBonusAttempts, BonusAttempts)
#undef QUIZZER_COUNT

#define TEAM_COUNT(Getter, Setter, Field, Type)                    \
    Type GenericModel::Getter(int team)                            \
    {                                                              \
        TeamTally* tally = TeamTallyOf(team);                      \
        return tally ? tally->Get##Field() : 0;                    \
    }                                                              \
    void GenericModel::Setter(int team, Type n)                    \
    {                                                              \
        if (TeamTally* tally = TeamTallyOf(team))                  \
            tally->Set##Field(n);                                  \
    }

TEAM_COUNT(GetTeamScore, SetTeamScore, Score, int)
TEAM_COUNT(GetTeamTieBreak, SetTeamTieBreak, TieBreak, int64_t)
TEAM_COUNT(GetTeamCorrect, SetTeamCorrect, Correct, int)
TEAM_COUNT(GetTeamErrors, SetTeamErrors, Errors, int)
TEAM_COUNT(GetTeamFouls, SetTeamFouls, Fouls, int)
TEAM_COUNT(GetTeamOverruledChallenges, SetTeamOverruledChallenges, OverruledChallenges, int)
TEAM_COUNT(GetTeamTimeouts, SetTeamTimeouts, Timeouts, int)
#undef TEAM_COUNT

int GenericModel::GetQuizzerPoints(int team, int seat)
{
    QuizzerTally* tally = SeatTally(team, seat);
    if (!tally)
        return 0;
    const int correct = tally->GetCorrect();
    const int errors = tally->GetErrors();
    const int quizOutAt = GetQuizOut();
    const int deductFrom = GetQuizzerDeduct();
    // Example with quiz-out 4 and deduct 3: 4 correct and 0 errors give 80 + 10 = 90; 3 correct
    // and 4 errors give 60 - 10 × (4 - 3 + 1) = 40.
    int points = 20 * correct;
    if (correct >= quizOutAt && errors <= 0)
        points += 10;
    if (errors >= deductFrom)
        points -= 10 * (errors - deductFrom + 1);
    return points;
}

void GenericModel::EmptyHookB(int, int, int) {}
int GenericModel::EmptyHookC(int, int) { return 0; }

wxString GenericModel::GetTeamRunningScore(int team, int question)
{
    TeamTally* tally = TeamTallyOf(team);
    // A team without a tally reads as "0".
    return tally ? tally->GetRunningScore(question) : wxString("0");
}

void GenericModel::SetTeamRunningScore(int team, int question, int score)
{
    SetTeamRunningScoreText(team, question, wxString::Format("%d", score));
}

void GenericModel::SetTeamRunningScoreText(int team, int question, const wxString& text)
{
    if (TeamTally* tally = TeamTallyOf(team))
        tally->SetRunningScore(question, text);
}

wxString GenericModel::GetTeamQuestionPoints(int team, int question)
{
    TeamTally* tally = TeamTallyOf(team);
    return tally ? tally->GetQuestionPoints(question) : wxString("0");
}

void GenericModel::SetTeamQuestionPoints(int team, int question, const wxString& text)
{
    if (TeamTally* tally = TeamTallyOf(team))
        tally->SetQuestionPoints(question, text);
}

void GenericModel::AddTeamQuestionPoints(int team, int question, const wxString& text)
{
    TeamTally* tally = TeamTallyOf(team);
    if (!tally)
        return;
    // The two texts are added by their leading numbers: "10" added to "20" stores "30".
    const int sum = leadingDecimal(text) + leadingDecimal(tally->GetQuestionPoints(question));
    tally->SetQuestionPoints(question, wxString::Format("%d", sum));
}

wxString GenericModel::GetQuizzerMark(int team, int seat, int question)
{
    QuizzerTally* tally = SeatTally(team, seat);
    return tally ? tally->GetMark(question) : wxString();
}

void GenericModel::SetQuizzerMark(int team, int seat, int question, const wxString& mark)
{
    if (QuizzerTally* tally = SeatTally(team, seat))
        tally->SetMark(question, mark);
}

int GenericModel::CountScoringQuizzers(int team)
{
    int count = 0;
    // Capping at kSeats keeps the loop inside the seat arrays when seatsPerTeam is larger.
    const int seats = std::min(seatsPerTeam, static_cast<int>(kSeats));
    for (int seat = 0; seat < seats; ++seat)
        if (GetQuizzerCorrect(team, seat) > 0)
            ++count;
    return count;
}

wxString GenericModel::GetHeaderText(int index)
{
    // An index outside 0 to kHeaders-1 gives an empty text.
    return index >= 0 && index < kHeaders ? headerText[index] : wxString();
}

void GenericModel::OnJump(wxEvent&) {}
void GenericModel::SetWaitingForJump(bool on) { waitingForJump = on; }
bool GenericModel::EmptyHookD(const wxString&, const wxString&, const wxString&) { return false; }

int GenericModel::CountTeamQuizzers(int team)
{
    const wxString name = GetTeamName(team);
    int count = 0;
    // Every tally since the last ClearQuiz is counted, quizzers no longer seated included, when it
    // has a quizzer name and its team matches the trimmed name, with case ignored.
    for (int slot = 0; slot < quizzerTallyCount; ++slot) {
        const QuizzerTally& tally = *quizzerTallies[slot];
        if (!tally.GetQuizzerName().empty() && EqualsNarrowNoCase(tally.GetTeamName(), name))
            ++count;
    }
    return count;
}

int GenericModel::CountTeamTallies() const { return teamTallyCount; }

wxString GenericModel::GetCoachInitials(int team)
{
    TeamTally* tally = TeamTallyOf(team);
    return tally ? tally->GetCoachInitials() : wxString();
}

void GenericModel::SetCoachInitials(int team, const wxString& initials)
{
    if (TeamTally* tally = TeamTallyOf(team))
        tally->SetCoachInitials(initials);
}

// ---- seats -------------------------------------------------------------------

bool GenericModel::IsSeatJumped(int team, int seat) const
{
    return ValidSeat(team, seat) && seatJumped[team][seat];
}

void GenericModel::SetSeatJumped(int team, int seat, bool on)
{
    if (ValidSeat(team, seat))
        seatJumped[team][seat] = on;
}

void GenericModel::ClearJumpedSeats()
{
    for (auto& team : seatJumped)
        for (bool& seat : team)
            seat = false;
}

int GenericModel::CountJumpedSeats(int team) const
{
    if (!ValidTeam(team))
        return 0;
    int count = 0;
    // All kSeats entries are counted, whatever seatsPerTeam is.
    for (bool jumped : seatJumped[team])
        count += jumped ? 1 : 0;
    return count;
}

int GenericModel::GetCaptainSeat(int team) const { return ValidTeam(team) ? captainSeat[team] : -1; }
void GenericModel::SetCaptainSeat(int team, int seat)
{
    if (ValidTeam(team))
        captainSeat[team] = seat;
}
int GenericModel::GetCoCaptainSeat(int team) const { return ValidTeam(team) ? coCaptainSeat[team] : -1; }
void GenericModel::SetCoCaptainSeat(int team, int seat)
{
    if (ValidTeam(team))
        coCaptainSeat[team] = seat;
}

// ---- score table -----------------------------------------------------------------

ScoreEvent* GenericModel::GetEvent(int index)
{
    // An index outside 0 to 999 is refused before the score table is asked.
    if (index < 0 || index >= 1000)
        return nullptr;
    return scoreTable->GetEvent(index);
}

int GenericModel::GetEventCount() { return scoreTable->GetCount(); }
void GenericModel::ClearScoreTable() { scoreTable->Clear(); }

void GenericModel::PrepareForLoad()
{
    // Only events, jumped seats and the five rule options are reset; names and tallies stay until
    // ClearQuiz.
    scoreTable->Clear();
    ClearJumpedSeats();
    ResetRuleOptions();
}

void GenericModel::ForgetStoredGame()
{
    questionNumber = 0;
    lastEventTime = 0;
    tournament.clear();
    division.clear();
    room.clear();
    round.clear();
}

// ---- operations and held boxes ----------------------------------------------------

namespace {
// OperationHolds (and NoticesKept) the calling thread is inside, on any model.
thread_local int operationHolds = 0;
}  // namespace

GenericModel::OperationHold::OperationHold(GenericModel& model) : model_(model)
{
    // The lock is taken before the count rises, so notices held while waiting for the lock are not
    // shown early.
    model_.operationLock.lock();
    ++operationHolds;
}

GenericModel::OperationHold::~OperationHold()
{
    --operationHolds;
    // Unlocking before ShowHeldNotices means a message box never holds other threads off the
    // operation lock. Notices appear only when the thread's outermost hold ends.
    model_.operationLock.unlock();
    model_.ShowHeldNotices();
}

GenericModel::NoticesKept::NoticesKept()
{
    // This raises the count without locking, so notices held meanwhile wait. Its destructor shows
    // nothing, and they appear at the next ShowHeldNotices call made outside every hold.
    ++operationHolds;
}

GenericModel::NoticesKept::~NoticesKept()
{
    --operationHolds;
}

void GenericModel::HoldNotice(const wxString& message, const wxString& caption, long style)
{
    // noticeLock guards heldNotices against threads that hold notices at the same time.
    std::lock_guard<std::mutex> hold(noticeLock);
    heldNotices.push_back({message, caption, style});
}

void GenericModel::ShowHeldNotices()
{
    // Inside any OperationHold or NoticesKept on this thread, notices stay queued.
    if (operationHolds > 0)
        return;
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> hold(noticeLock);
        // The queue is emptied under the lock and shown after it is released, so notices held
        // while a box is open go into a fresh queue.
        notices.swap(heldNotices);
    }
    for (const Notice& notice : notices)
        ThePrompt().Message(notice.message, notice.caption, notice.style);
}

// ---- rule options -------------------------------------------------------------------

bool GenericModel::AreRuleOptionsDefault()
{
    // All seven options count here, the two clock delays included, although ResetRuleOptions
    // restores only five.
    for (const Option* o : {&quizOut, &errorOut, &foulOut, &quizzerDeduct, &teamDeduct, &clockDelay,
                            &bonusClockDelay})
        if (o->current != o->fallback)
            return false;
    return true;
}

void GenericModel::SetOption(Option& option, const char* name, int value)
{
    // An "OP" event naming the option, with 0 and the new value, is recorded only on a change.
    // Setting quiz-out to 5 when it is 4 records one; setting 4 again records nothing.
    if (value != option.current)
        AddEvent(name, 0, value, CodeText(EventCode::RuleOption));
    option.current = value;
}

void GenericModel::SetQuizOut(int n) { SetOption(quizOut, "QuizOut", n); }
void GenericModel::SetErrorOut(int n) { SetOption(errorOut, "ErrorOut", n); }
void GenericModel::SetFoulOut(int n) { SetOption(foulOut, "FoulOut", n); }
void GenericModel::SetQuizzerDeduct(int n) { SetOption(quizzerDeduct, "QuizzerDeduct", n); }
void GenericModel::SetTeamDeduct(int n) { SetOption(teamDeduct, "TeamDeduct", n); }

void GenericModel::SetClockDelay(int n)
{
    // Clock delays are station settings: they are saved to the settings file and never recorded as
    // events.
    clockDelay.current = n;
    StoreSetting(StationKey::ClockDelay, wxString::Format("%d", n));
}

void GenericModel::SetBonusClockDelay(int n)
{
    bonusClockDelay.current = n;
    StoreSetting(StationKey::BonusClockDelay, wxString::Format("%d", n));
}

int GenericModel::GetQuizOut() { return quizOut.current; }
int GenericModel::GetErrorOut() { return errorOut.current; }
int GenericModel::GetFoulOut() { return foulOut.current; }
int GenericModel::GetTeamDeduct() { return teamDeduct.current; }
int GenericModel::GetQuizzerDeduct() { return quizzerDeduct.current; }
int GenericModel::GetClockDelay() { return clockDelay.current; }
int GenericModel::GetBonusClockDelay() { return bonusClockDelay.current; }
// Restore* sets the value without recording an event, unlike the matching Set*.
void GenericModel::RestoreQuizOut(int n) { quizOut.current = n; }
void GenericModel::RestoreErrorOut(int n) { errorOut.current = n; }
void GenericModel::RestoreFoulOut(int n) { foulOut.current = n; }
void GenericModel::RestoreQuizzerDeduct(int n) { quizzerDeduct.current = n; }
void GenericModel::RestoreTeamDeduct(int n) { teamDeduct.current = n; }
