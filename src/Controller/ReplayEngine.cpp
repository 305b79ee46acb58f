#include "ReplayEngine.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <wx/translation.h>

#include "Config.h"
#include "EventCodes.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "OddRows.h"
#include "RoomView.h"
#include "ScoreTable.h"
#include "Secrets.h"

namespace {

constexpr std::int64_t kKeyMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kKeyMin = std::numeric_limits<std::int64_t>::min() + 1;
// An overtime toss-up moves its team's key by this less the question: 999 at
// the first overtime question, so an earlier answer always weighs more.
constexpr std::int64_t kOvertimeAnswerBase = 1000 + kLastRegulationQuestion;

// One replay pass over a model.
class Replay
{
public:
    Replay(GenericModel& m, const RuleSet& r, OddRowMemo& o) : model(m), rules(r), memo(o) {}

    void Run(RoomView* view, int fromIndex, bool updateView, int throughQuestion)
    {
        teamCount = model.GetNumberOfTeams();
        seatsPerTeam = model.GetSeatsPerTeam();
        const bool full = fromIndex <= 0;
        if (full) {
            model.ClearQuiz();
            // Every option in force at a point of the quiz comes from the "OP"
            // events before it, never from whatever the station had set.
            model.ResetRuleOptions();
            fromIndex = 0;
            model.SetNumberOfTeams(0);
        }
        // A partial replay continues the question the model stands on.
        currentQuestion = full ? 0 : model.GetQuestionNumber();
        tossUpRuled = false;

        const std::vector<ScoreEvent*> events = Pass(fromIndex, full);
        for (ScoreEvent* e : events) {
            if (full && e == events.front())
                model.SetLastEventTime(e->GetTimestamp());
            const EventCode code = ParseEventCode(e->GetEventCode());
            if (code == EventCode::Deleted || (code == EventCode::QuizType && rules.skipsQT))
                continue;
            const int q = e->GetQuestion();
            if (q > throughQuestion)
                continue;
            // A ruling on the question before the board's, replayed on its
            // own after the board's events, scores in its own column and
            // leaves the board where it is.
            if (!(RulesOnEarlierQuestion(code) && q < currentQuestion)) {
                model.SetQuestionNumber(q);
                if (q != currentQuestion) {
                    tossUpRuled = false;
                    currentQuestion = q;
                }
            }
            if (rules.keepsTieBreakKeys && q == kFirstOvertimeQuestion
                && (code == EventCode::TossUpCorrect || code == EventCode::TossUpError || code == EventCode::NoJump)) {
                for (int t = 0; t < teamCount; ++t)
                    model.SetTeamTieBreak(t, TieBreakTimes1000(model.GetTeamTieBreak(t)));
            }
            Apply(code, *e);
        }

        if (unremembered > 0)
            logCritical(ZV_HERE, "%d more illegal scoring events in game %d (too many odd rows to report each)",
                        unremembered, model.GetTdrri());

        if (view && updateView)
            view->RefreshBoard();
        if (tossUpRuled && full)
            model.SetQuestionNumber(model.GetQuestionNumber() + 1);
        if (view && updateView)
            view->ShowQuestionNumber();
    }

private:
    // The order a stored quiz loads in: by question, then by event number
    // within the question.
    static bool StoredBefore(const ScoreEvent* a, const ScoreEvent* b)
    {
        if (a->GetQuestion() != b->GetQuestion())
            return a->GetQuestion() < b->GetQuestion();
        return a->GetEventNumber() < b->GetEventNumber();
    }

    // The events a pass applies.  A full pass takes the whole table in the
    // order a stored quiz loads in, so the live room, whose table keeps a
    // ruling on an earlier question in the slot it was added to, ends in the
    // state a reload of its stored quiz gives, running scores included.  A
    // stored quiz is in that order already and replays exactly as it always
    // did (equal keys keep their slot order).  A partial pass takes the
    // events just added, in the order they were added.
    std::vector<ScoreEvent*> Pass(int fromIndex, bool full)
    {
        std::vector<ScoreEvent*> events;
        const int count = model.GetEventCount();
        events.reserve(count > fromIndex ? count - fromIndex : 0);
        for (int i = fromIndex; i < count; ++i)
            if (ScoreEvent* e = model.GetEvent(i))
                events.push_back(e);   // a slot the table's lock kept from us has nothing to apply
        if (full && !std::is_sorted(events.begin(), events.end(), StoredBefore))
            std::stable_sort(events.begin(), events.end(), StoredBefore);
        return events;
    }

    // The rulings on the question just closed that a partial replay may meet
    // while the next one is on the board.  The score table keeps them after
    // that question's events, so they may follow events of a later question.
    // The room replays one on its own only from the appeal screen (an
    // overruled appeal, "A-"); an overruled challenge and incorrect
    // information are followed by a full replay, and so is an upheld
    // challenge, whose "C+" is not among them: a full replay takes every
    // event in question order, where this never acts.
    static bool RulesOnEarlierQuestion(EventCode code)
    {
        return code == EventCode::ChallengeOverruled || code == EventCode::AppealOverruled
            || code == EventCode::IncorrectInformation;
    }

    wxString Text(const char* text) const
    {
        return rules.translatesTexts ? wxString(wxGetTranslation(text)) : wxString(text);
    }

    void AddPoints(int team, int question, int points)
    {
        const int score = model.GetTeamScore(team) + points;
        model.SetTeamScore(team, score);
        if (rules.keepsTieBreakKeys)
            model.SetTeamTieBreak(team, score);
        model.SetTeamRunningScore(team, question, score);
    }

    void Apply(EventCode code, const ScoreEvent& e)
    {
        const int team = e.GetTeam();
        const int seat = e.GetQuizzer();
        const int q = e.GetQuestion();
        switch (code) {
        case EventCode::TossUpCorrect:
            if (q > kLastRegulationQuestion) {
                model.SetQuizzerMark(team, seat, kFirstOvertimeQuestion, Text("20"));
                if (rules.keepsTieBreakKeys)
                    model.SetTeamTieBreak(team, TieBreakAdd(model.GetTeamTieBreak(team), kOvertimeAnswerBase - q));
                // An overtime toss-up is this question's ruling too: a full
                // replay then leaves the question where live play left it.
                tossUpRuled = true;
            } else {
                TossUpCorrect(team, seat, q);
            }
            break;
        case EventCode::TossUpError:
            if (q > kLastRegulationQuestion) {
                model.SetQuizzerMark(team, seat, kFirstOvertimeQuestion, Text("E"));
                if (rules.keepsTieBreakKeys)
                    model.SetTeamTieBreak(team, TieBreakAdd(model.GetTeamTieBreak(team), -(kOvertimeAnswerBase - q)));
                tossUpRuled = true;
            } else {
                TossUpError(team, seat, q);
            }
            break;
        case EventCode::NoJump:
            tossUpRuled = true;
            break;
        case EventCode::BonusCorrect:
            if (q > kLastRegulationQuestion && !rules.bonusInOvertime)
                break;
            AddPoints(team, q, 10);
            model.AddTeamQuestionPoints(team, q, Text("10"));
            model.SetQuizzerMark(team, seat, q, Text("B"));
            break;
        case EventCode::BonusError:
            if (q > kLastRegulationQuestion && !rules.bonusInOvertime)
                break;
            model.SetQuizzerMark(team, seat, q, Text("/"));
            break;
        case EventCode::QuizOut:
            if (model.GetQuizzerErrors(team, seat) <= 0) {
                AddPoints(team, q, 10);
                model.SetQuizzerMark(team, seat, q, Text("30"));
            }
            break;
        case EventCode::SetCaptain:
            model.SetCaptainSeat(team, seat);
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case EventCode::SetCoCaptain:
            model.SetCoCaptainSeat(team, seat);
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case EventCode::TimeOut:
            model.SetTeamTimeouts(team, model.GetTeamTimeouts(team) + 1);
            break;
        case EventCode::ChallengeOverruled: {
            const int n = model.GetTeamOverruledChallenges(team) + 1;
            model.SetTeamOverruledChallenges(team, n);
            if (n > 1) {
                AddPoints(team, q, -10);
                model.AddTeamQuestionPoints(team, q, Text("-10"));
            }
            break;
        }
        case EventCode::Foul:
        case EventCode::CoachFoul: {
            const int n = model.GetTeamFouls(team) + 1;
            model.SetTeamFouls(team, n);
            const bool costs = rules.foulsOnEvenCounts ? (n % 2 == 0) : (n > 1);
            if (costs) {
                AddPoints(team, q, -10);
                model.AddTeamQuestionPoints(team, q, "-10");
            }
            if (seat < 5)
                model.SetQuizzerFouls(team, seat, model.GetQuizzerFouls(team, seat) + 1);
            break;
        }
        case EventCode::RuleOption:
            RestoreOption(e.GetName(), seat);
            break;
        case EventCode::RulesMethod:
            model.SetRulesMethod(e.GetName());
            break;
        case EventCode::IncorrectInformation:
            AddPoints(team, q, -10);
            model.AddTeamQuestionPoints(team, q, Text("-10"));
            break;
        case EventCode::TeamName:
            TeamName(team, e.GetName(), seat);
            break;
        case EventCode::QuizzerName:
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case EventCode::SignOff:
            if (team < 10)
                model.SetCoachInitials(team, e.GetName());
            else if (team == kQuizMasterRow)
                model.SetQuizMasterInitials(e.GetName());
            else if (team == kContentJudgeRow)
                model.SetContentJudgeInitials(e.GetName());
            else if (team == kScoreKeeperRow)
                model.SetScoreKeeperInitials(e.GetName());
            break;
        case EventCode::ErrorOut:
        case EventCode::ChallengeAccepted:
        case EventCode::AppealAccepted:
        case EventCode::AppealOverruled:
        case EventCode::FoulOut:
        case EventCode::Arrived:
        case EventCode::Left:
        case EventCode::Substitution:
            break;
        case EventCode::Deleted:
        case EventCode::QuizType:
        case EventCode::Unknown:
            IllegalEvent(e);
            break;
        }
    }

    // Reported once per game and row while the process runs: every
    // replay of the game meets the row again.
    void IllegalEvent(const ScoreEvent& e)
    {
        const std::string row = e.ToNarrowString();
        switch (memo.Note(model.GetTdrri(), row)) {
        case OddRowMemo::Seen::First:
            logCritical(ZV_HERE, "Illegal scoring event\n%s", EscapeLogText(row).c_str());
            break;
        case OddRowMemo::Seen::Again:
            break;
        case OddRowMemo::Seen::Full:
            ++unremembered;
            break;
        }
    }

    void TossUpCorrect(int team, int seat, int q)
    {
        model.SetTeamCorrect(team, model.GetTeamCorrect(team) + 1);
        const int before = model.GetQuizzerCorrect(team, seat);
        model.SetQuizzerCorrect(team, seat, before + 1);
        model.SetQuizzerMark(team, seat, q, Text("20"));
        int score = model.GetTeamScore(team) + 20;
        model.SetTeamScore(team, score);
        if (rules.keepsTieBreakKeys)
            model.SetTeamTieBreak(team, score);
        if (before == 0) {
            // The third, fourth and fifth different quizzers of a team to
            // answer correctly each bring 10 more, decided at their first.
            int scorers = 0;
            for (int s = 0; s < seatsPerTeam; ++s)
                if (model.GetQuizzerCorrect(team, s) > 0)
                    ++scorers;
            if (scorers > 2) {
                score += 10;
                model.SetTeamScore(team, score);
                if (rules.keepsTieBreakKeys)
                    model.SetTeamTieBreak(team, score);
                model.AddTeamQuestionPoints(team, q, Text("10"));
            }
        }
        model.SetTeamRunningScore(team, q, score);
        tossUpRuled = true;
    }

    void TossUpError(int team, int seat, int q)
    {
        const int teamErrors = model.GetTeamErrors(team) + 1;
        model.SetTeamErrors(team, teamErrors);
        const int quizzerErrors = model.GetQuizzerErrors(team, seat) + 1;
        model.SetQuizzerErrors(team, seat, quizzerErrors);
        model.SetQuizzerMark(team, seat, q, Text("E"));
        const int quizzerThreshold = rules.quizzerDeductIsErrorOut ? model.GetErrorOut() : model.GetQuizzerDeduct();
        if (teamErrors >= model.GetTeamDeduct() || quizzerErrors >= quizzerThreshold || q > 15) {
            AddPoints(team, q, -10);
            if (quizzerErrors >= quizzerThreshold)
                model.SetQuizzerMark(team, seat, q, Text("-10"));
            else
                model.AddTeamQuestionPoints(team, q, Text("-10"));
        }
        tossUpRuled = true;
    }

    void RestoreOption(const wxString& name, int value)
    {
        auto is = [&](const char* option) { return name.IsSameAs(Text(option), false); };
        if (is("QuizOut"))
            model.RestoreQuizOut(value);
        else if (is("ErrorOut"))
            model.RestoreErrorOut(value);
        else if (is("FoulOut"))
            model.RestoreFoulOut(value);
        else if (is("QuizzerDeduct"))
            model.RestoreQuizzerDeduct(value);
        else if (is("TeamDeduct"))
            model.RestoreTeamDeduct(value);
    }

    void TeamName(int team, const wxString& name, int seatSet)
    {
        model.SetTeamName(team, name);
        model.SetTeamSeatSet(team, seatSet);
        if (rules.recountsTeamSlots) {
            int named = 0;
            for (int t = 0; t < GenericModel::kTeams; ++t)
                if (!model.GetTeamName(t).empty())
                    ++named;
            model.SetNumberOfTeams(named);
            teamCount = named;
        } else {
            int n = model.GetNumberOfTeams();
            if (!name.empty() && team + 1 > n)
                n = team + 1;
            else if (name.empty() && n > team)
                n = team;
            model.SetNumberOfTeams(n);
            teamCount = n;
        }
    }

    GenericModel& model;
    const RuleSet& rules;
    OddRowMemo& memo;
    int unremembered = 0;   // odd rows of this pass the full memo could not take
    int teamCount = 0;
    int seatsPerTeam = 0;
    int currentQuestion = 0;
    bool tossUpRuled = false;
};

} // namespace

const RuleSet& RuleSet::Nazarene()
{
    static const RuleSet rules{true, true, true, false, false, true, true};
    return rules;
}

const RuleSet& RuleSet::Wesleyan()
{
    static const RuleSet rules{false, false, false, true, true, false, false};
    return rules;
}

std::int64_t TieBreakTimes1000(std::int64_t key)
{
    if (key > kKeyMax / 1000)
        return kKeyMax;
    if (key < kKeyMin / 1000)
        return kKeyMin;
    return key * 1000;
}

std::int64_t TieBreakAdd(std::int64_t key, std::int64_t delta)
{
    if (delta > 0 && key > kKeyMax - delta)
        return kKeyMax;
    if (delta < 0 && key < kKeyMin - delta)
        return kKeyMin;
    return key + delta;
}

void ReplayQuizEvents(GenericModel& model, const RuleSet& rules, RoomView* view, int fromIndex, bool updateView,
                      OddRowMemo& memo, int throughQuestion)
{
    Replay(model, rules, memo).Run(view, fromIndex, updateView, throughQuestion);
}
