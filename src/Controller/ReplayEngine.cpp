#include "ReplayEngine.h"

#include <limits>

#include <wx/translation.h>

#include "Config.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "RoomView.h"
#include "ScoreTable.h"

namespace {

constexpr std::int64_t kKeyMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kKeyMin = std::numeric_limits<std::int64_t>::min() + 1;

// The event codes the engine knows, after folding to upper case.
enum class Code {
    TC, TE, NJ, BC, BE, QO, EO, SC, SS, TO, ChallengeAccepted, ChallengeOverruled, II,
    AppealAccepted, AppealOverruled, Foul, CoachFoul, FO, OP, RM, AR, LF, TN, QN, SO, SB, DE, QT,
    Unknown
};

Code Classify(const wxString& eventCode)
{
    if (eventCode.length() != 2)
        return Code::Unknown;
    auto up = [](wxUniChar c) -> char {
        const wxUniChar::value_type v = c.GetValue();
        if (v >= 'a' && v <= 'z')
            return static_cast<char>(v - 'a' + 'A');
        return v < 128 ? static_cast<char>(v) : '\0';
    };
    const char a = up(eventCode[0]);
    const char b = up(eventCode[1]);
    switch (a) {
    case 'T':
        if (b == 'C') return Code::TC;
        if (b == 'E') return Code::TE;
        if (b == 'O') return Code::TO;
        if (b == 'N') return Code::TN;
        break;
    case 'N': if (b == 'J') return Code::NJ; break;
    case 'B':
        if (b == 'C') return Code::BC;
        if (b == 'E') return Code::BE;
        break;
    case 'Q':
        if (b == 'O') return Code::QO;
        if (b == 'N') return Code::QN;
        if (b == 'T') return Code::QT;
        break;
    case 'E': if (b == 'O') return Code::EO; break;
    case 'S':
        if (b == 'C') return Code::SC;
        if (b == 'S') return Code::SS;
        if (b == 'O') return Code::SO;
        if (b == 'B') return Code::SB;
        break;
    case 'C': if (b == '+') return Code::ChallengeAccepted; if (b == '-') return Code::ChallengeOverruled; break;
    case 'I': if (b == 'I') return Code::II; break;
    case 'A':
        if (b == '+') return Code::AppealAccepted;
        if (b == '-') return Code::AppealOverruled;
        if (b == 'R') return Code::AR;
        break;
    case 'F':
        if (b == '-') return Code::Foul;
        if (b == 'C') return Code::CoachFoul;
        if (b == 'O') return Code::FO;
        break;
    case 'O': if (b == 'P') return Code::OP; break;
    case 'R': if (b == 'M') return Code::RM; break;
    case 'L': if (b == 'F') return Code::LF; break;
    case 'D': if (b == 'E') return Code::DE; break;
    default: break;
    }
    return Code::Unknown;
}

// One replay pass over a model.
class Replay
{
public:
    Replay(GenericModel& m, const RuleSet& r) : model(m), rules(r) {}

    void Run(RoomView* view, int fromIndex, bool updateView)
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
        currentQuestion = 0;
        tossUpRuled = false;

        for (int i = fromIndex; i < model.GetEventCount(); ++i) {
            ScoreEvent* e = model.GetEvent(i);
            if (!e)
                continue;   // the table's lock timed out: nothing to apply
            if (i == 0)
                model.SetLastEventTime(e->GetTimestamp());
            const Code code = Classify(e->GetEventCode());
            if (code == Code::DE || (code == Code::QT && rules.skipsQT))
                continue;
            const int q = e->GetQuestion();
            model.SetQuestionNumber(q);
            if (q != currentQuestion) {
                tossUpRuled = false;
                currentQuestion = q;
            }
            if (rules.keepsTieBreakKeys && q == 21 && (code == Code::TC || code == Code::TE || code == Code::NJ)) {
                for (int t = 0; t < teamCount; ++t)
                    model.SetTeamTieBreak(t, TieBreakTimes1000(model.GetTeamTieBreak(t)));
            }
            Apply(code, *e);
        }

        if (view && updateView)
            view->RefreshBoard();
        if (tossUpRuled && full)
            model.SetQuestionNumber(model.GetQuestionNumber() + 1);
        if (view && updateView)
            view->ShowQuestionNumber();
    }

private:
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

    void Apply(Code code, const ScoreEvent& e)
    {
        const int team = e.GetTeam();
        const int seat = e.GetQuizzer();
        const int q = e.GetQuestion();
        switch (code) {
        case Code::TC:
            if (q > 20) {
                model.SetQuizzerMark(team, seat, 21, Text("20"));
                if (rules.keepsTieBreakKeys)
                    model.SetTeamTieBreak(team, TieBreakAdd(model.GetTeamTieBreak(team), 1020 - q));
                // An overtime toss-up is this question's ruling too: a full
                // replay then leaves the question where live play left it.
                tossUpRuled = true;
            } else {
                TossUpCorrect(team, seat, q);
            }
            break;
        case Code::TE:
            if (q > 20) {
                model.SetQuizzerMark(team, seat, 21, Text("E"));
                if (rules.keepsTieBreakKeys)
                    model.SetTeamTieBreak(team, TieBreakAdd(model.GetTeamTieBreak(team), -(1020 - static_cast<std::int64_t>(q))));
                tossUpRuled = true;
            } else {
                TossUpError(team, seat, q);
            }
            break;
        case Code::NJ:
            tossUpRuled = true;
            break;
        case Code::BC:
            if (q > 20 && !rules.bonusInOvertime)
                break;
            AddPoints(team, q, 10);
            model.AddTeamQuestionPoints(team, q, Text("10"));
            model.SetQuizzerMark(team, seat, q, Text("B"));
            break;
        case Code::BE:
            if (q > 20 && !rules.bonusInOvertime)
                break;
            model.SetQuizzerMark(team, seat, q, Text("/"));
            break;
        case Code::QO:
            if (model.GetQuizzerErrors(team, seat) <= 0) {
                AddPoints(team, q, 10);
                model.SetQuizzerMark(team, seat, q, Text("30"));
            }
            break;
        case Code::SC:
            model.SetCaptainSeat(team, seat);
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case Code::SS:
            model.SetCoCaptainSeat(team, seat);
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case Code::TO:
            model.SetTeamTimeouts(team, model.GetTeamTimeouts(team) + 1);
            break;
        case Code::ChallengeOverruled: {
            const int n = model.GetTeamOverruledChallenges(team) + 1;
            model.SetTeamOverruledChallenges(team, n);
            if (n > 1) {
                AddPoints(team, q, -10);
                model.AddTeamQuestionPoints(team, q, Text("-10"));
            }
            break;
        }
        case Code::Foul:
        case Code::CoachFoul: {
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
        case Code::OP:
            RestoreOption(e.GetName(), seat);
            break;
        case Code::RM:
            model.SetRulesMethod(e.GetName());
            break;
        case Code::II:
            AddPoints(team, q, -10);
            model.AddTeamQuestionPoints(team, q, Text("-10"));
            break;
        case Code::TN:
            TeamName(team, e.GetName(), seat);
            break;
        case Code::QN:
            model.SetQuizzerName(team, seat, e.GetName());
            break;
        case Code::SO:
            if (team < 10)
                model.SetCoachInitials(team, e.GetName());
            else if (team == 97)
                model.SetQuizMasterInitials(e.GetName());
            else if (team == 98)
                model.SetContentJudgeInitials(e.GetName());
            else if (team == 99)
                model.SetScoreKeeperInitials(e.GetName());
            break;
        case Code::EO:
        case Code::ChallengeAccepted:
        case Code::AppealAccepted:
        case Code::AppealOverruled:
        case Code::FO:
        case Code::AR:
        case Code::LF:
        case Code::SB:
            break;
        case Code::DE:
        case Code::QT:
        case Code::Unknown:
            logCritical(ZV_HERE, "Illegal scoring event\n%s", toNarrow(e.ToString()).c_str());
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

void ReplayQuizEvents(GenericModel& model, const RuleSet& rules, RoomView* view, int fromIndex, bool updateView)
{
    Replay(model, rules).Run(view, fromIndex, updateView);
}
