// Construction, the factory, quiz set-up and names, rules methods, loading
// and rewinding.
#include "RulesFixture.h"

#include <set>

namespace rules_test {
namespace {

using Codes = std::vector<std::string>;

// Exercises the station's rules controller and model through RulesFixture. Each test builds a
// station with MakeStation, drives it through C() and M(), and checks both the in-memory model and
// the rows written to the quiz table at dbPath. Tests that loop call MakeStation once per case, so
// every case starts from whatever the database and settings file then hold. Stored events are
// compared by their two-letter codes per question through StoredCodes, or by raw SQL through
// QueryRows.
class Setup : public RulesFixture
{
};

// With the quiz and games tables emptied there is nothing to replay, so both station kinds fall
// back to three default teams whose quizzers are named by seat (team 1, seat 2 becomes "Blue #3"),
// and neither writes any event.
TEST_F(Setup, EmptyStationGetsTheDefaultQuizWithoutEvents)
{
    RunSql(dbPath, "delete from quiz; delete from games;");
    for (bool wesleyan : {false, true}) {
        // The seat fake lives across both passes, so its enabled list is emptied first; seats lit
        // by the first pass would otherwise satisfy the second.
        seats.enabledSeats.clear();
        MakeStation(wesleyan);
        EXPECT_EQ(M().GetEventCount(), 0);
        EXPECT_EQ(M().GetNumberOfTeams(), 3);
        EXPECT_EQ(M().GetQuestionNumber(), 1);
        const char* teams[] = {"Red", "Blue", "Green"};
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(M().GetTeamName(t), teams[t]);
            EXPECT_EQ(M().GetCaptainSeat(t), 0);
            EXPECT_EQ(M().GetCoCaptainSeat(t), 1);
            for (int s = 0; s < 5; ++s) {
                EXPECT_EQ(M().GetQuizzerName(t, s), wxString::Format("%s #%d", teams[t], s + 1));
                EXPECT_EQ(seats.Enabled(t, s), s < 4) << "tournament: the fifth seat stays dark";
            }
        }
    }
    EXPECT_TRUE(QueryRows(dbPath, "select event from quiz").empty());
}

// With the fixture's stored quiz left in place, the station replays it as quiz 1 and takes team
// names, quizzer names and the rules method from its events, not from the defaults.
TEST_F(Setup, StoredQuizIsReplayedAndNothingSetUp)
{
    MakeStation();
    EXPECT_GT(M().GetEventCount(), 0);
    EXPECT_EQ(M().GetTdrri(), 1);
    EXPECT_EQ(M().GetTeamName(0), "Red");
    EXPECT_EQ(M().GetQuizzerName(0, 0), "Red 1");
    EXPECT_EQ(M().GetRulesMethod(), "Practice");
}

// Of these cases, only a MainView of "wesleyan" makes Create return a WesleyanController; an empty
// file, "Nazarene" and "Methodist" all give a NazareneController. Only the "Methodist" file is
// rewritten to name Nazarene, and the others are left byte for byte.
TEST_F(Setup, FactoryFollowsMainView)
{
    struct Case { std::string settings; bool wesleyan; bool rewritten; };
    const std::vector<Case> cases = {
        {"", false, false},
        {"MainView=wesleyan\n", true, false},
        {"MainView=Nazarene\n", false, false},
        {"MainView=Methodist\n", false, true},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        MakeStation();
        GenericController plain(Links(M()));
        std::unique_ptr<GenericController> made(plain.Create());
        EXPECT_EQ(dynamic_cast<WesleyanController*>(made.get()) != nullptr, c.wesleyan) << c.settings;
        EXPECT_EQ(dynamic_cast<NazareneController*>(made.get()) != nullptr, !c.wesleyan) << c.settings;
        const std::string file = ReadFile(settingsPath);
        if (c.rewritten)
            EXPECT_NE(file.find("MainView=Nazarene"), std::string::npos) << file;
        else
            EXPECT_EQ(file, c.settings);
        made.reset();
    }
}

// The value "true" under /Tournament turns the server flag on, while "yes" for /UseImportedNames
// leaves imported names off.
TEST_F(Setup, StationFlagsFromSettings)
{
    WriteSettings("/Tournament/UseServer=true\n/UseImportedNames=yes\n/Tournament/Key4Server=room-key\n");
    MakeStation();
    EXPECT_TRUE(C().GetUseServer());
    EXPECT_FALSE(C().GetUseImportedNames());
    EXPECT_EQ(M().GetKey4Server(), "room-key");
    EXPECT_FALSE(C().IsFoulOutPending());
    EXPECT_FALSE(C().IsBonusPending());

    // Turning imported names off clears both the team rosters and the stored name-list digest, so
    // a roster entry and a non-empty digest are set first to see both go.
    M().AddToTeamRoster("Eagles", "Ann");
    C().SetNameListDigest("0123456789abcdef0123456789abcdef");
    C().SetUseImportedNames(false);
    EXPECT_EQ(M().GetTeamRoster("Eagles").Index("Ann"), wxNOT_FOUND);
    EXPECT_TRUE(C().GetNameListDigest().empty());
}

// The lambda captures a local by reference, so the registrar is reset to nullptr before the test
// returns; otherwise a later registration would write through a dead reference.
TEST_F(Setup, QuizzesPageRegisteredOncePerServletController)
{
    int registrations = 0;
    GenericController::SetQuizzesServletRegistrar([&] { ++registrations; });
    MakeStation();
    ControllerLinks links = Links(M());
    // Only links with registerServlets set make a controller register the page; the Replay links
    // used by CreateFor leave the count at one.
    links.registerServlets = true;
    {
        NazareneController withPage(links);
        EXPECT_EQ(registrations, 1);
        auto replay = GenericController::CreateFor(ControllerLinks::Replay(M()));
        EXPECT_EQ(registrations, 1) << "a replay controller registers no page";
    }
    GenericController::SetQuizzesServletRegistrar(nullptr);
}

// The global room view and seat interface are swapped for local fakes while a replay controller
// loads and refreshes the played quiz. The fakes must see no board, question or refresh calls and
// no enabled seats, while the replay model still scores the one correct answer as 20.
TEST_F(Setup, ReplayControllerTouchesNeitherRoomNorSeats)
{
    MakeStation();
    Run(Join(Lineup("Practice"), {{Op::Correct, 0, 0}}));
    RoomView* liveView = theRoomView;
    SeatInterface* liveSeats = theSeatInterface;
    FakeView roomWindow;
    FakeSeats roomSeats;
    theRoomView = &roomWindow;
    theSeatInterface = &roomSeats;
    {
        auto replayModel = GenericModel::CreateReplayModel();
        auto replay = GenericController::CreateFor(ControllerLinks::Replay(*replayModel));
        replay->LoadQuiz(M().GetTdrri(), true);
        replay->RefreshRoom();
        EXPECT_EQ(replayModel->GetTeamScore(0), 20);
        EXPECT_EQ(replayModel->GetController(), replay.get());
    }
    // Restored before the function ends because the fakes are locals, and the globals would
    // otherwise point at destroyed objects.
    theRoomView = liveView;
    theSeatInterface = liveSeats;
    EXPECT_EQ(roomWindow.boards + roomWindow.questionShows + roomWindow.roomRefreshes, 0);
    EXPECT_TRUE(roomSeats.enabledSeats.empty());
    EXPECT_EQ(M().GetController(), controller.get()) << "the room's model keeps its controller";
}

// A change of letter case alone records no event. The team name keeps its stored spelling
// "Eagles", while the quizzer name takes the new case "ANN". A real change adds one event each,
// and the TN row stores the seat set, here 2, in its quizzer column.
TEST_F(Setup, NamesRecordEventsUnlessOnlyTheCaseChanges)
{
    MakeStation();
    Run(Lineup("Tournament"));
    const int events = M().GetEventCount();

    C().SetTeamName(0, 0, "EAGLES");
    EXPECT_EQ(M().GetEventCount(), events);
    EXPECT_EQ(M().GetTeamName(0), "Eagles");

    C().SetQuizzerName(0, 0, "ANN");
    EXPECT_EQ(M().GetEventCount(), events);
    EXPECT_EQ(M().GetQuizzerName(0, 0), "ANN");

    C().SetQuizzerName(0, 1, "Bea");
    EXPECT_EQ(M().GetEventCount(), events + 1);
    C().SetTeamName(1, 2, "Herons");
    EXPECT_EQ(M().GetEventCount(), events + 2);
    EXPECT_EQ(M().GetTeamSeatSet(1), 2);
    EXPECT_EQ(QueryRows(dbPath, "select quizzer from quiz where event='TN' and name='Herons'"), Codes{"2"});

    C().SetCaptain(0, 0);   // already the captain
    EXPECT_EQ(M().GetEventCount(), events + 2);
}

// With ErrorOut 2 and TeamDeduct 6 set on the model, StartNewQuiz writes quiz 2's first question
// as RM, QT and one OP event for each of the two changed options. Rescore(0) then rebuilds them
// from those events, and the untouched quizzer deduction stays at 3.
TEST_F(Setup, StartNewQuizRecordsMethodAndChangedOptions)
{
    MakeStation();
    M().SetErrorOut(2);
    M().SetTeamDeduct(6);
    C().StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", "1");
    EXPECT_EQ(StoredCodes(1), (Codes{"RM", "QT", "OP", "OP"}));
    EXPECT_EQ(QueryRows(dbPath, "select name||'='||quizzer from quiz where event='OP' and tdrri=2 order by eventnum"),
              (Codes{"ErrorOut=2", "TeamDeduct=6"}));
    EXPECT_EQ(M().GetErrorOut(), 2);
    EXPECT_EQ(M().GetTeamDeduct(), 6);
    C().Rescore(0);
    EXPECT_EQ(M().GetErrorOut(), 2) << "the options come back from their events";
    EXPECT_EQ(M().GetQuizzerDeduct(), 3);
}

// RestoreErrorOut sets a value that no event carries, so a full rescore from 0 that ends at 3
// shows the options are reset to their defaults before the events are applied.
TEST_F(Setup, FullReplayStartsFromDefaultOptions)
{
    MakeStation();
    Run(Lineup("Practice"));
    M().RestoreErrorOut(1);   // a value no event carries
    C().Rescore(0);
    EXPECT_EQ(M().GetErrorOut(), 3);
}

// A Tournament lineup stores two RM events, and SetRulesMethod renames both instead of adding a
// third. GetRulesMethodName gives the two method names for 0 and 1, and an empty string for 2.
TEST_F(Setup, ChangingTheRulesMethodRenamesEveryMethodEvent)
{
    MakeStation();
    Run(Lineup("Tournament"));
    C().SetRulesMethod("Practice");
    int methods = 0;
    for (int i = 0; i < M().GetEventCount(); ++i) {
        ScoreEvent* e = M().GetEvent(i);
        if (e->GetEventCode() == "RM") {
            ++methods;
            EXPECT_EQ(e->GetName(), "Practice");
        }
    }
    EXPECT_EQ(methods, 2);
    EXPECT_EQ(C().GetRulesMethod(), "Practice");
    EXPECT_EQ(C().GetRulesMethodName(0), "Tournament");
    EXPECT_EQ(C().GetRulesMethodName(1), "Practice");
    EXPECT_EQ(C().GetRulesMethodName(2), "");
}

// LoadQuiz with false switches the model to quiz 1 and back without drawing boards or showing
// questions. It still rebuilds the score and the next question number, 20 and 2 after one correct
// answer; OpenQuiz redraws the board once.
TEST_F(Setup, LoadQuizWithoutViewLeavesTheViewAlone)
{
    MakeStation();
    Run(Join(Lineup("Practice"), {{Op::Correct, 0, 0}}));
    const int tdrri = M().GetTdrri();
    const int boards = view.boards;
    const int shows = view.questionShows;
    C().LoadQuiz(1, false);
    EXPECT_EQ(M().GetTeamName(0), "Red");
    C().LoadQuiz(tdrri, false);
    EXPECT_EQ(view.boards, boards);
    EXPECT_EQ(view.questionShows, shows);
    EXPECT_EQ(M().GetTeamScore(0), 20);
    EXPECT_EQ(M().GetQuestionNumber(), 2);
    C().OpenQuiz(1);
    EXPECT_EQ(view.boards, boards + 1);
}

// Both cases play two correct answers, rename a quizzer at question 3, then rewind. Rewinding to 1
// turns every question-1 event except RM and TN into DE, including its closing ruling. Rewinding
// to 2 keeps question 1's QT and TC ruling, so team 0 keeps 20. In both cases question 3's only
// event becomes DE and the renamed seat reverts to O'Brien.
TEST_F(Setup, RewindKeepsSetUpOnlyAtQuestionOne)
{
    struct Case { int question; Codes first; int scoreTeam0; };
    const std::vector<Case> cases = {
        {1, {"RM", "DE", "TN", "TN", "TN"}, 0},
        {2, {"RM", "QT", "TN", "TN", "TN"}, 20},
    };
    for (const Case& c : cases) {
        MakeStation();
        Run(Join(Lineup("Practice"), {{Op::Correct, 0, 0}, {Op::Correct, 0, 1}}));
        C().SetQuizzerName(2, 4, "Zed");   // a lineup change at question 3
        C().RewindToQuestion(c.question);
        const Codes q1 = StoredCodes(1);
        ASSERT_GE(q1.size(), 5u);
        EXPECT_EQ(Codes(q1.begin(), q1.begin() + 5), c.first);
        EXPECT_EQ(q1.back(), c.question == 1 ? "DE" : "TC") << "the ruling of question 1";
        EXPECT_EQ(StoredCodes(3), Codes{"DE"});
        EXPECT_EQ(M().GetTeamScore(0), c.scoreTeam0);
        EXPECT_EQ(M().GetQuestionNumber(), c.question);
        EXPECT_EQ(M().GetQuizzerName(2, 4), "O'Brien");
        EXPECT_EQ(M().GetQuizzerName(1, 0), "Fay") << "question 1 names stay";
    }
}

TEST_F(Setup, RewindToTheFirstQuestionKeepsExactlyTheSetUpCodes)
{
    // Every code a stored quiz may carry, each once at question 1 after the
    // quiz's own opening events; a lower-case set-up code counts as well.
    const Codes recorded = {"TC", "TE", "NJ", "BC", "BE", "QO", "EO", "SC", "SS", "TO", "C+", "C-", "II", "A+",
                            "A-", "F-", "FC", "FO", "OP", "RM", "AR", "LF", "TN", "QN", "SB", "SO", "DE", "QT",
                            "sc", "qn", "ZZ"};
    // Only these codes, lower-case forms included, survive a rewind to question 1; every other
    // code, such as QT or the unknown ZZ, is stored as DE.
    const std::set<std::string> setUp = {"SC", "SS", "OP", "RM", "TN", "QN", "sc", "qn"};
    MakeStation();
    C().StartNewQuiz("Practice", "Spring", "Senior", "Room 1", "1");
    // Every added event lands in question 1, after the RM and QT that StartNewQuiz opened the quiz
    // with.
    for (const std::string& code : recorded)
        M().AddEvent("X", 0, 0, code);
    C().RewindToQuestion(1);

    Codes expected = {"RM", "DE"};   // the opening method stays, its quiz-type marker goes
    for (const std::string& code : recorded)
        expected.push_back(setUp.count(code) ? code : "DE");
    EXPECT_EQ(StoredCodes(1), expected);
    EXPECT_EQ(M().GetQuestionNumber(), 1);
}

// A non-Wesleyan station allows one time-out per team with three teams and two with two teams,
// even at question 19. A Wesleyan station refuses any from question 19 with three teams, but at
// question 18 it still allows a second with two teams.
TEST_F(Setup, TimeOutLimits)
{
    struct Case { bool wesleyan; int teams; int used; int question; bool allowed; };
    const std::vector<Case> cases = {
        {false, 3, 0, 5, true}, {false, 3, 1, 5, false}, {false, 2, 1, 5, true}, {false, 2, 2, 5, false},
        {false, 3, 0, 19, true}, {true, 3, 0, 18, true}, {true, 3, 0, 19, false}, {true, 2, 1, 18, true},
    };
    for (const Case& c : cases) {
        MakeStation(c.wesleyan);
        Run(Lineup("Practice"));
        // The team count, used time-outs and question number are set straight on the model after
        // the lineup, so each case tests one limit.
        M().SetNumberOfTeams(c.teams);
        M().SetTeamTimeouts(0, c.used);
        M().SetQuestionNumber(c.question);
        EXPECT_EQ(C().CanCallTimeOut(0), c.allowed)
            << (c.wesleyan ? "W" : "N") << " teams " << c.teams << " used " << c.used << " q " << c.question;
    }
}

// The tournament name fills the view's tournament caption, while the division, not the room, fills
// the room caption; all five values are also kept on the model.
TEST_F(Setup, TournamentAndDivisionReachTheRoomCaptions)
{
    MakeStation();
    C().SetTournamentName("Spring");
    C().SetDivisionName("Senior");
    C().SetTournamentKey("tk1");
    C().SetRoundName("3");
    C().SetRoomName("Room 9");
    EXPECT_EQ(view.tournamentLabel, "Spring");
    EXPECT_EQ(view.roomLabel, "Senior");
    EXPECT_EQ(M().GetTournament(), "Spring");
    EXPECT_EQ(M().GetDivision(), "Senior");
    EXPECT_EQ(M().GetTournamentKey(), "tk1");
    EXPECT_EQ(M().GetRound(), "3");
    EXPECT_EQ(M().GetRoom(), "Room 9");
}

} // namespace
} // namespace rules_test
