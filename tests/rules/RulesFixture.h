// Shared set-up of the rule-controller tests: the model tests' tournament
// file and settings (ModelFixture), a quiz model of the rule set
// under test, and recording fakes for the room view, the seats and the
// operator's dialogs.  Quizzes are driven through the controller's own
// operations (arm, jump report, ruling, finish question) by small scripts.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../model/ModelFixture.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "NazareneController.h"
#include "NazareneModel.h"
#include "Prompt.h"
#include "ScoreTable.h"
#include "SeatEvents.h"
#include "SeatInterface.h"
#include "WesleyanController.h"
#include "WesleyanModel.h"

namespace rules_test {

using model_test::QueryRows;
using model_test::ReadFile;
using model_test::RunSql;

// ---- fakes ----------------------------------------------------------------------

class FakeView : public RoomView
{
public:
    void ReloadNames() override {}
    void RefreshBoard() override
    {
        ++boards;
        if (onBoard)
            onBoard();
    }
    void ShowQuestionNumber() override { ++questionShows; }
    void ShowSeatState(int team, int seat, bool down) override { seatStates.push_back({team, seat, down}); }
    void ShowJump(int team, int seat) override { jumps.push_back({team, seat}); }
    void ResetJumpButton() override { ++jumpButtonResets; }
    void ShowHardwareReport(int code) override { hardware.push_back(code); }
    void SetTournamentLabel(const wxString& text) override { tournamentLabel = text; }
    void SetRoomLabel(const wxString& text) override { roomLabel = text; }
    RoomColour GetTeamColour(int seatSet) override { return 0x100000u * (seatSet + 1); }
    void AskBonus() override
    {
        ++bonusAsks;
        if (offeredTo)
            offers.push_back(offeredTo());
        // The bonus dialog is modal: its ruling comes back before the
        // question ends, exactly as the operator would give it.
        if (!bonusRulings.empty()) {
            auto ruling = bonusRulings.front();
            bonusRulings.pop_front();
            ruling();
        }
    }
    void RefreshRoom() override { ++roomRefreshes; }

    struct SeatState { int team, seat; bool down; };
    struct Jump { int team, seat; };
    std::vector<SeatState> seatStates;
    std::vector<Jump> jumps;
    std::vector<int> hardware;
    std::deque<std::function<void()>> bonusRulings;
    // Who the bonus dialog offers the bonus to, noted each time it opens.
    std::function<std::string()> offeredTo;
    // Called each time the board is drawn.
    std::function<void()> onBoard;
    std::vector<std::string> offers;
    int boards = 0, questionShows = 0, jumpButtonResets = 0, bonusAsks = 0, roomRefreshes = 0;
    wxString tournamentLabel, roomLabel;
};

class FakeSeats : public SeatInterface
{
public:
    FakeSeats() : SeatInterface(SeatServices{}) {}
    bool Arm(bool arm) override
    {
        arms.push_back(arm);
        return arm && armAccepted;
    }
    int Stop(int code) override
    {
        stops.push_back(code);
        return -1;
    }
    void SetSeatEnabled(int set, int seat, bool enabled) override
    {
        enabledSeats[{set, seat}] = enabled;
        SeatInterface::SetSeatEnabled(set, seat, enabled);
    }
    bool Enabled(int set, int seat) const
    {
        auto it = enabledSeats.find({set, seat});
        return it != enabledSeats.end() && it->second;
    }
    bool armAccepted = true;
    std::vector<bool> arms;
    std::vector<int> stops;
    std::map<std::pair<int, int>, bool> enabledSeats;
};

class FakePrompt : public Prompt
{
public:
    struct Popup { wxString title, text; unsigned long colour; };
    void RoomPopup(const wxString& title, const wxString& text, unsigned long colour) override
    {
        popups.push_back({title, text, colour});
    }
    bool NewCaptain(int team, const wxString& title, int& captain, int& coCaptain) override
    {
        captainQuestions.push_back(team);
        captainTitle = title;
        captain = -1;
        coCaptain = -1;
        if (cancelsLeft > 0) {
            --cancelsLeft;
            return false;
        }
        captain = chosenCaptain;
        coCaptain = chosenCoCaptain;
        if (choose)
            choose(team, captain, coCaptain);
        return true;
    }
    // When set, the operator's choice of a new captain and co-captain.
    std::function<void(int team, int& captain, int& coCaptain)> choose;
    std::vector<Popup> popups;
    std::vector<int> captainQuestions;
    wxString captainTitle;
    int cancelsLeft = 0;
    int chosenCaptain = -1;
    int chosenCoCaptain = -1;
};

// ---- state that must follow from the events alone ----------------------------------

inline std::string Snapshot(GenericModel& m)
{
    std::ostringstream out;
    out << "teams=" << m.GetNumberOfTeams() << " q=" << m.GetQuestionNumber()
        << " rm=" << m.GetRulesMethod().ToStdString() << " opts=" << m.GetQuizOut() << ','
        << m.GetErrorOut() << ',' << m.GetFoulOut() << ',' << m.GetQuizzerDeduct() << ',' << m.GetTeamDeduct() << '\n';
    for (int t = 0; t < GenericModel::kTeams; ++t) {
        out << "T" << t << " '" << m.GetTeamName(t).ToStdString() << "' set=" << m.GetTeamSeatSet(t)
            << " score=" << m.GetTeamScore(t) << " key=" << m.GetTeamTieBreak(t)
            << " c=" << m.GetTeamCorrect(t) << " e=" << m.GetTeamErrors(t) << " f=" << m.GetTeamFouls(t)
            << " to=" << m.GetTeamTimeouts(t) << " oc=" << m.GetTeamOverruledChallenges(t) << '\n';
        for (int q = 0; q < 50; ++q) {
            const std::string running = m.GetTeamRunningScore(t, q).ToStdString();
            const std::string points = m.GetTeamQuestionPoints(t, q).ToStdString();
            if (!running.empty() || !points.empty())
                out << "  q" << q << " run=" << running << " pts=" << points << '\n';
        }
        for (int s = 0; s < GenericModel::kSeats; ++s) {
            out << "  S" << s << " '" << m.GetQuizzerName(t, s).ToStdString() << "' c=" << m.GetQuizzerCorrect(t, s)
                << " e=" << m.GetQuizzerErrors(t, s) << " f=" << m.GetQuizzerFouls(t, s) << " marks=";
            for (int q = 0; q < 50; ++q) {
                const std::string mark = m.GetQuizzerMark(t, s, q).ToStdString();
                if (!mark.empty())
                    out << q << ':' << mark << ' ';
            }
            out << '\n';
        }
    }
    return out.str();
}

// The room as a person at the board sees it: the quiz state above, and the
// captains, the seats that may jump and the places.
inline std::string RoomState(GenericModel& m, GenericController& c, const FakeSeats& seats)
{
    std::ostringstream out;
    out << Snapshot(m);
    for (int t = 0; t < m.GetNumberOfTeams(); ++t)
        out << "T" << t << " captain=" << m.GetCaptainSeat(t) << " co=" << m.GetCoCaptainSeat(t)
            << " place=" << c.GetOvertimePlace(t) << '\n';
    out << "done=" << c.IsQuizDone() << " seats=";
    for (int set = 0; set < 5; ++set)
        for (int s = 0; s < 5; ++s)
            out << (seats.Enabled(set, s) ? '1' : '0');
    out << '\n';
    return out.str();
}

// The quizzers the bonus dialog lists: every named quizzer the controller
// finds eligible, as "Team/Name", in seat order.
inline std::string BonusCandidates(GenericModel& m, GenericController& c)
{
    std::string names;
    for (int t = 0; t < m.GetNumberOfTeams(); ++t)
        for (int s = 0; s < m.GetSeatsPerTeam(); ++s)
            if (c.IsBonusEligible(t, s) && !m.GetQuizzerName(t, s).empty())
                names += (names.empty() ? "" : " ") + m.GetTeamName(t).ToStdString() + "/"
                    + m.GetQuizzerName(t, s).ToStdString();
    return names;
}

// ---- scripts ------------------------------------------------------------------------

enum class Op {
    Start,        // text: rules method
    Team,         // team, seat = seat set, text = name
    Quizzer,      // team, seat, text
    Captain, CoCaptain,
    Option,       // text: option name, value
    Correct, Error, Skip,   // a jump by (team, seat) and its ruling, then the end of the question
    NoJump,
    BonusNext,    // the next bonus dialog rules (team, seat) correct (value 1) or missed (0)
    BonusNow,     // a bonus ruling given directly
    Foul, CoachFoul, TimeOut,
    Substitute,   // team, seat: that seat's quizzer changes places with the last seat's
    // A challenge (team challenges) or appeal (team appeals), or an
    // "Incorrect Information" mark against team, about the question value,
    // or when value is 0 the one before the board's question, as the room's
    // dialog raises them.
    Overrule, Uphold, Incorrect, AppealOverrule, AppealAccept,
    Rewind,       // value: question
    Method        // text: rules method
};

struct Step
{
    Op op;
    int team = 0;
    int seat = 0;
    const char* text = "";
    int value = 0;
};

// The teams of Lineup and the quizzers each starts with, seat by seat.
inline const char* const kLineupTeams[3] = {"Eagles", "Hawks", "Owls"};
inline const char* const kLineupQuizzers[3][5] = {
    {"Ann", "Ben", "Cal", "Dee", "Eve"},
    {"Fay", "Gus", "Hal", "Ida", "Jay"},
    {"Kim", "Lou", "Max", "Ned", "O'Brien"},
};

// What is wrong with the line-up of a quiz that Lineup set up: a quizzer on
// two seats of his team, a team whose five are not the five it started
// with.  Empty when nothing is.
inline std::string LineupFaults(GenericModel& m)
{
    std::string faults;
    for (int t = 0; t < 3; ++t) {
        std::vector<std::string> seated, started;
        for (int s = 0; s < 5; ++s) {
            seated.push_back(m.GetQuizzerName(t, s).ToStdString());
            started.push_back(kLineupQuizzers[t][s]);
        }
        std::sort(seated.begin(), seated.end());
        std::sort(started.begin(), started.end());
        if (seated != started) {
            faults += kLineupTeams[t] + std::string(":");
            for (int s = 0; s < 5; ++s)
                faults += " " + m.GetQuizzerName(t, s).ToStdString();
            faults += "\n";
        }
    }
    return faults;
}

// The given names of three teams of five at seat sets 0..2, captains on
// seat 0, co-captains on seat 1.
inline std::vector<Step> NamedLineup(const char* const (&teams)[3], const char* const (&quizzers)[3][5])
{
    std::vector<Step> steps;
    for (int t = 0; t < 3; ++t)
        steps.push_back({Op::Team, t, t, teams[t]});
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < 5; ++s)
            steps.push_back({Op::Quizzer, t, s, quizzers[t][s]});
    for (int t = 0; t < 3; ++t) {
        steps.push_back({Op::Captain, t, 0});
        steps.push_back({Op::CoCaptain, t, 1});
    }
    return steps;
}

inline std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A new quiz of that rules method with kLineupTeams and kLineupQuizzers.
inline std::vector<Step> Lineup(const char* method)
{
    return Join({{Op::Start, 0, 0, method}}, NamedLineup(kLineupTeams, kLineupQuizzers));
}

inline std::vector<Step> Repeat(const Step& step, int times)
{
    return std::vector<Step>(times, step);
}

// The test's station: settings, tournament file, model and controller.
class RulesFixture : public model_test::ModelFixture
{
protected:
    // Every ruling writes rows; on a memory file system the many small
    // transactions of a scripted quiz cost no disk flushes.
    void SetUp() override
    {
        model_test::ModelFixture::SetUp();
        if (access("/dev/shm", W_OK) != 0)
            return;
        const std::string name = dbPath.substr(dbPath.find_last_of('/') + 1);
        dbPath = "/dev/shm/zv-rules-" + std::to_string(getpid()) + "-" + name;
        std::remove(dbPath.c_str());
        RunSql(dbPath, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
        SetDatabasePath(dbPath);
    }

    void TearDown() override
    {
        controller.reset();
        model.reset();
        model_test::ModelFixture::TearDown();
        if (dbPath.rfind("/dev/shm/", 0) == 0)
            std::remove(dbPath.c_str());
    }

    ControllerLinks Links(GenericModel& m)
    {
        ControllerLinks links;
        links.model = &m;
        links.live = false;
        links.view = &view;
        links.seats = &seats;
        links.prompt = &prompt;
        links.registerServlets = false;
        return links;
    }

    static std::unique_ptr<GenericModel> MakeModel(bool wesleyan)
    {
        if (wesleyan)
            return std::make_unique<WesleyanModel>();
        return std::make_unique<NazareneModel>();
    }

    static std::unique_ptr<GenericController> MakeController(bool wesleyan, const ControllerLinks& links)
    {
        if (wesleyan)
            return std::make_unique<WesleyanController>(links);
        return std::make_unique<NazareneController>(links);
    }

    // A station of the rule set: the model loads the newest stored game, the
    // controller replays it.
    void MakeStation(bool wesleyan = false)
    {
        controller.reset();
        model = MakeModel(wesleyan);
        controller = MakeController(wesleyan, Links(*model));
        isWesleyan = wesleyan;
        view.offeredTo = [this] { return BonusCandidates(M(), C()); };
    }

    GenericController& C() { return *controller; }
    GenericModel& M() { return *model; }

    // One jump of (team, seat) while the seats are armed.
    void Jump(int team, int seat)
    {
        ASSERT_TRUE(C().ArmSeats(true) || !seats.armAccepted);
        JumpReport report(M().GetTeamSeatSet(team), seat, 1, SeatTime{}, false);
        report.SetDown(true);
        C().OnJumpReport(report);
    }

    void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps)
            RunStep(step);
    }

    void RunStep(const Step& step)
    {
        GenericController& c = C();
        GenericModel& m = M();
        switch (step.op) {
        case Op::Start:
            c.StartNewQuiz(step.text, "Spring", "Senior", "Room 1", "1");
            break;
        case Op::Team:
            c.SetTeamName(step.team, step.seat, step.text);
            break;
        case Op::Quizzer:
            c.SetQuizzerName(step.team, step.seat, step.text);
            break;
        case Op::Captain:
            c.SetCaptain(step.team, step.seat);
            break;
        case Op::CoCaptain:
            c.SetCoCaptain(step.team, step.seat);
            break;
        case Op::Option: {
            const wxString name = step.text;
            if (name == "QuizOut") m.SetQuizOut(step.value);
            else if (name == "ErrorOut") m.SetErrorOut(step.value);
            else if (name == "FoulOut") m.SetFoulOut(step.value);
            else if (name == "QuizzerDeduct") m.SetQuizzerDeduct(step.value);
            else if (name == "TeamDeduct") m.SetTeamDeduct(step.value);
            else ADD_FAILURE() << "unknown option " << step.text;
            break;
        }
        case Op::Correct:
        case Op::Error:
        case Op::Skip:
            Jump(step.team, step.seat);
            c.ScoreAnswer(step.team, step.seat, step.op == Op::Skip, step.op == Op::Correct);
            c.FinishQuestion();
            break;
        case Op::NoJump:
            c.ArmSeats(true);
            c.ScoreNoJump();
            break;
        case Op::BonusNext: {
            GenericController* target = controller.get();
            const Step s = step;
            view.bonusRulings.push_back([target, s] { target->ScoreBonusAnswer(s.team, s.seat, false, s.value != 0); });
            break;
        }
        case Op::BonusNow:
            c.ScoreBonusAnswer(step.team, step.seat, false, step.value != 0);
            break;
        case Op::Foul:
        case Op::CoachFoul: {
            const int i = m.AddQuizzerEvent(step.team, step.seat, step.op == Op::Foul ? "F-" : "FC");
            c.Rescore(i);
            c.CheckFoulOut(step.team, step.seat);
            break;
        }
        case Op::TimeOut: {
            const int i = m.AddQuizzerEvent(step.team, c.GetActingCaptain(step.team), "TO");
            c.Rescore(i);
            break;
        }
        case Op::Substitute:
            c.Substitute(step.team, step.seat);
            break;
        case Op::Overrule:
            c.OverruleChallenge(step.team, RaisedAbout(step));
            break;
        case Op::Uphold:
            c.UpholdChallenge(step.team, RaisedAbout(step));
            break;
        case Op::Incorrect:
            c.RecordIncorrectInformation(step.team, c.GetActingCaptain(step.team), RaisedAbout(step));
            break;
        case Op::AppealOverrule:
        case Op::AppealAccept: {
            // As the appeal screen rules: an accepted appeal reopens the
            // question, then the appeal is recorded there.
            const int q = RaisedAbout(step);
            const bool accepted = step.op == Op::AppealAccept;
            if (accepted)
                c.RewindToQuestion(q);
            const int i = m.AddQuestionEvent(q, step.team, c.GetActingCaptain(step.team), accepted ? "A+" : "A-");
            c.Rescore(i);
            break;
        }
        case Op::Rewind:
            c.RewindToQuestion(step.value);
            break;
        case Op::Method:
            c.SetRulesMethod(step.text);
            break;
        }
    }

    // The question a challenge or appeal step is about.
    int RaisedAbout(const Step& step) { return step.value > 0 ? step.value : M().GetQuestionNumber() - 1; }

    // A station of the same rule set as another process has it: a model
    // and a controller of its own, which load the newest stored quiz.
    struct OtherStation
    {
        FakeView view;
        FakeSeats seats;
        std::unique_ptr<GenericModel> model;
        std::unique_ptr<GenericController> controller;
    };
    std::unique_ptr<OtherStation> StationAfresh()
    {
        auto other = std::make_unique<OtherStation>();
        other->model = MakeModel(isWesleyan);
        ControllerLinks links = Links(*other->model);
        links.view = &other->view;
        links.seats = &other->seats;
        other->controller = MakeController(isWesleyan, links);
        return other;
    }

    // The state after live play equals the state after a full replay and the
    // state of a fresh model that loads the stored quiz (another process).
    void ExpectReplaysAgree()
    {
        const std::string live = Snapshot(M());
        C().Rescore(0);
        EXPECT_EQ(Snapshot(M()), live) << "full replay differs from live play";

        auto fresh = StationAfresh();
        EXPECT_EQ(Snapshot(*fresh->model), live) << "reloaded quiz differs from live play";

        // LoadQuiz of the same game into a model that held another quiz.
        fresh->controller->LoadQuiz(1, false);
        fresh->controller->LoadQuiz(M().GetTdrri(), false);
        EXPECT_EQ(Snapshot(*fresh->model), live) << "LoadQuiz differs from live play";
    }

    // The live room equals a station that loads the stored quiz afresh.
    void ExpectLiveEqualsReload()
    {
        auto fresh = StationAfresh();
        EXPECT_EQ(RoomState(*fresh->model, *fresh->controller, fresh->seats), RoomState(M(), C(), seats))
            << "the reloaded quiz (expected) differs from the live room (actual)";
    }

    // What the audit finds in the stored quiz, read afresh.
    std::string AuditOfStoredQuiz()
    {
        auto fresh = StationAfresh();
        fresh->controller->LoadQuiz(M().GetTdrri(), false);
        return fresh->model->ValidateQuiz() ? "valid" : fresh->model->GetValidationError().ToStdString();
    }

    // The stored quizzer rows of the quiz in hand ("TC", "TE", "BC", "BE",
    // "QO", "EO", "F-") whose name is not that of the quizzer on their seat
    // at their place in the stored order, where the seats hold what the
    // line-up rows before them ("QN", "SC", "SS") wrote.  Empty when every
    // row names the quizzer the replay credits it to.
    std::string MisnamedRows()
    {
        const std::vector<std::string> rows = QueryRows(
            dbPath, "select question, eventnum, team, quizzer, event, name from quiz where tdrri="
                        + std::to_string(M().GetTdrri()) + " order by question, eventnum");
        std::map<std::pair<int, int>, std::string> seated;
        std::string misnamed;
        for (const std::string& row : rows) {
            std::vector<std::string> f;
            size_t from = 0;
            for (int i = 0; i < 5; ++i) {
                const size_t bar = row.find('|', from);
                f.push_back(row.substr(from, bar - from));
                from = bar + 1;
            }
            const std::string name = row.substr(from);
            const std::pair<int, int> seat{std::stoi(f[2]), std::stoi(f[3])};
            const std::string& code = f[4];
            if (code == "QN" || code == "SC" || code == "SS")
                seated[seat] = name;
            else if ((code == "TC" || code == "TE" || code == "BC" || code == "BE" || code == "QO" || code == "EO"
                      || code == "F-") && seated[seat] != name)
                misnamed += "q" + f[0] + " #" + f[1] + " " + code + " names '" + name + "' on seat "
                    + f[2] + "/" + f[3] + " of '" + seated[seat] + "'\n";
        }
        return misnamed;
    }

    // Event codes stored for one question of the quiz in hand, in order.
    std::vector<std::string> StoredCodes(int question)
    {
        return QueryRows(dbPath, "select event from quiz where tdrri=" + std::to_string(M().GetTdrri())
                                  + " and question=" + std::to_string(question) + " order by eventnum");
    }

    FakeView view;
    FakeSeats seats;
    FakePrompt prompt;
    std::unique_ptr<GenericModel> model;
    std::unique_ptr<GenericController> controller;
    bool isWesleyan = false;
};

} // namespace rules_test
