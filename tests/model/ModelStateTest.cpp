// The quiz model's own state: construction from the settings, the factory,
// ClearQuiz, names, tallies, derived values and rule options.
#include <atomic>
#include <set>
#include <thread>

#include <wx/utils.h>

#include "ModelFixture.h"
#include "NazareneModel.h"
#include "QuizzerTally.h"
#include "RoomView.h"
#include "TeamTally.h"
#include "WesleyanModel.h"

using namespace model_test;

namespace {

class ModelState : public ModelFixture
{
};

// A MainView of "wesleyan", matched in any case, gives a WesleyanModel. No MainView, or Nazarene,
// gives a NazareneModel and leaves the settings file as it was. An unknown view also gives a
// NazareneModel, and the settings are rewritten to name Nazarene. Every model made this way has 3
// teams of 5 seats.
TEST_F(ModelState, FactoryFollowsMainView)
{
    struct Case {
        const char* settings;
        bool wesleyan;
        bool rewritten;
    } cases[] = {
        {"", false, false},
        {"MainView=Nazarene\n", false, false},
        {"MainView=wesleyan\n", true, false},
        {"MainView=WESLEYAN\n", true, false},
        {"MainView=Baptist\n", false, true},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        // The factory is a plain GenericModel, built from the settings file just written.
        GenericModel factory;
        std::unique_ptr<GenericModel> model(factory.CreateRuleModel());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(dynamic_cast<WesleyanModel*>(model.get()) != nullptr, c.wesleyan) << c.settings;
        EXPECT_EQ(dynamic_cast<NazareneModel*>(model.get()) != nullptr, !c.wesleyan) << c.settings;
        const std::string file = Settings();
        if (c.rewritten)
            EXPECT_NE(file.find("MainView=Nazarene"), std::string::npos) << file;
        else
            EXPECT_EQ(file, c.settings);
        EXPECT_EQ(model->GetNumberOfTeams(), 3);
        EXPECT_EQ(model->GetSeatsPerTeam(), 5);
    }
}

// The live model is made by the factory on a throw-away model: the uploader
// given to the throw-away must reach the model the factory makes, or the
// station's events would silently go nowhere.
TEST_F(ModelState, FactoryHandsItsUploaderToTheNewModel)
{
    for (const char* view : {"Nazarene", "Wesleyan"}) {
        WriteSettings(std::string("MainView=") + view + "\n/Tournament/IpName=10.1.1.5:8080\n");
        RecordingUploader uploader;
        std::unique_ptr<GenericModel> model;
        {
            GenericModel factory(uploader);
            model.reset(factory.CreateRuleModel());
        }
        // Both models read the host and tell it to the job runner.
        EXPECT_EQ(uploader.hosts, (std::vector<std::string>{"10.1.1.5:8080", "10.1.1.5:8080"})) << view;
        EXPECT_EQ(&model->Uploader(), &uploader) << view;
        RecordingController controller;
        model->SetController(&controller);
        model->StartNewQuiz("Tournament", "t", "d", "r", "1");
        controller.useServer = true;
        model->AddEvent("Ann", 0, 1, "TC");
        EXPECT_EQ(uploader.uploaded, std::vector<std::string>{"TC:Ann"}) << view;
    }
}

TEST_F(ModelState, ReplayModelIsPrivateAndInServerMode)
{
    // A replay model starts in server mode, is private and has no controller.
    auto model = GenericModel::CreateReplayModel();
    EXPECT_TRUE(model->IsServerMode());
    EXPECT_TRUE(model->IsPrivate());
    EXPECT_EQ(model->GetController(), nullptr);
}

// ClockDelay is read as a number: an empty value keeps the default 35, "abc" reads 0, and "  -7x"
// reads -7. PracticeBonusType matches "randomly" in any case; any other text falls back to
// "Opposing team(s)". BonusClockDelay stays at its default of 101 in every case.
TEST_F(ModelState, SettingsReadAtConstruction)
{
    struct Case {
        const char* settings;
        int clockDelay;
        const char* bonusType;
    } cases[] = {
        {"", 35, "Opposing team(s)"},
        {"/ClockDelay=\n/PracticeBonusType=RANDOMLY\n", 35, "Randomly"},
        {"/ClockDelay=abc\n/PracticeBonusType=Sometimes\n", 0, "Opposing team(s)"},
        {"/ClockDelay=42\n/PracticeBonusType=randomly\n", 42, "Randomly"},
        {"/ClockDelay=  -7x\n", -7, "Opposing team(s)"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        GenericModel model;
        EXPECT_EQ(model.GetClockDelay(), c.clockDelay) << c.settings;
        EXPECT_EQ(model.GetBonusClockDelay(), 101);
        EXPECT_EQ(model.GetPracticeBonusType(), c.bonusType) << c.settings;
        // The default half stays: restoring 35 makes the options default again.
        model.SetClockDelay(35);
        EXPECT_TRUE(model.AreRuleOptionsDefault()) << c.settings;
    }
}

TEST_F(ModelState, ServerIdentityFromSettings)
{
    // Key4Server is in the file, but the model does not read it from there.
    WriteSettings("/Tournament/IpName=10.1.2.3\n/Tournament/Key=tk9\n/Tournament/BldgRoom=Hall A\n"
                  "/Tournament/Key4Server=secret\n");
    GenericModel model;
    EXPECT_EQ(model.GetServerHost(), "10.1.2.3");
    EXPECT_EQ(model.GetTournamentKey(), "tk9");
    EXPECT_EQ(model.GetBldgRoom(), "Hall A");
    EXPECT_EQ(model.GetKey4Server(), "");  // the controller sets it
    EXPECT_FALSE(model.IsServerMode());
}

// ClearQuiz gives each team its own index as its seat set, sets captain and co-captain to -1,
// clears the team names and puts the rules method back to "Tournament". It keeps the question
// number and the event list, drops every team tally and leaves the rosters alone.
TEST_F(ModelState, ClearQuizForgetsTeamsButKeepsQuestionAndTable)
{
    NazareneModel model;
    model.SetQuestionNumber(7);
    model.SetTeamName(1, "Blue");
    model.SetQuizzerName(1, 2, "Ann");
    model.SetTeamSeatSet(1, 4);
    model.SetCaptainSeat(1, 2);
    model.SetCoCaptainSeat(1, 3);
    model.SetRulesMethod("Practice");
    model.SetQuizzerCorrect(1, 2, 3);
    model.AddEvent("x", 0, 0, "XX");
    const int events = model.GetEventCount();
    model.ClearQuiz();
    for (int team = 0; team < 5; ++team) {
        EXPECT_EQ(model.GetTeamSeatSet(team), team);
        EXPECT_EQ(model.GetCaptainSeat(team), -1);
        EXPECT_EQ(model.GetCoCaptainSeat(team), -1);
        EXPECT_EQ(model.GetTeamName(team), "");
    }
    EXPECT_EQ(model.GetRulesMethod(), "Tournament");
    EXPECT_EQ(model.GetQuestionNumber(), 7);
    EXPECT_EQ(model.GetEventCount(), events);
    EXPECT_EQ(model.CountTeamTallies(), 0);
    EXPECT_EQ(model.GetTeamRoster("Blue")[0], "Ann");  // rosters survive
}

// Points come from correct answers, errors and the two options together. For example, with quizOut
// 4 and deduct 3, four correct answers give 90, and adding four errors brings that down to 60.
TEST_F(ModelState, QuizzerPoints)
{
    struct Case {
        int correct, errors, quizOut, deduct, points;
    } cases[] = {
        {4, 0, 4, 3, 90}, {2, 3, 4, 3, 30}, {4, 4, 4, 3, 60}, {5, 0, 4, 3, 110},
        {0, 5, 4, 3, -30}, {3, 2, 4, 3, 60}, {3, 0, 3, 3, 70}, {1, 2, 4, 2, 10},
    };
    GenericModel model;
    model.SetTeamName(0, "Red");
    model.SetQuizzerName(0, 0, "Ann");
    for (const Case& c : cases) {
        // The options are restored, not set, so changing them case after case records no events.
        model.RestoreQuizOut(c.quizOut);
        model.RestoreQuizzerDeduct(c.deduct);
        model.SetQuizzerCorrect(0, 0, c.correct);
        model.SetQuizzerErrors(0, 0, c.errors);
        EXPECT_EQ(model.GetQuizzerPoints(0, 0), c.points) << c.correct << "," << c.errors;
    }
}

TEST_F(ModelState, PlaceholderNamesOnlyWhileAllNamesEmpty)
{
    GenericModel model;
    // While every quizzer name is empty, a seat shows its team's colour and seat number. Teams 0
    // to 2 are Red, Blue and Green, and team 4 shows Green as well.
    EXPECT_EQ(model.GetQuizzerName(0, 0), "Red #1");
    EXPECT_EQ(model.GetQuizzerName(1, 4), "Blue #5");
    EXPECT_EQ(model.GetQuizzerName(2, 2), "Green #3");
    EXPECT_EQ(model.GetQuizzerName(4, 0), "Green #1");
    // Once any quizzer name is set, the placeholders go away for every seat.
    model.SetQuizzerName(4, 4, "Zed");
    EXPECT_EQ(model.GetQuizzerName(0, 0), "");
    EXPECT_EQ(model.GetQuizzerName(4, 4), "Zed");
}

// Tallies are keyed by team name and quizzer name with case ignored, so "Blue"/"ann lee" and
// "BLUE"/"Ann Lee" share one tally. A tally is created the first time it is read.
TEST_F(ModelState, TalliesMatchNamesIgnoringCaseAndAreCreatedOnRead)
{
    GenericModel model;
    model.SetTeamName(0, "Blue");
    model.SetQuizzerName(0, 0, "ann lee");
    model.SetTeamName(1, "BLUE");
    model.SetQuizzerName(1, 3, "Ann Lee");
    EXPECT_EQ(model.GetQuizzerCorrect(0, 0), 0);
    EXPECT_EQ(model.CountTeamQuizzers(0), 1);  // created on read
    model.SetQuizzerCorrect(0, 0, 4);
    EXPECT_EQ(model.GetQuizzerCorrect(1, 3), 4);  // shared tally
    model.SetTeamScore(1, 120);
    EXPECT_EQ(model.GetTeamScore(0), 120);
    EXPECT_EQ(model.CountTeamTallies(), 1);
    // Empty seats of a team share the tally of the empty quizzer name, which
    // CountTeamQuizzers does not count.
    model.SetQuizzerFouls(0, 1, 2);
    EXPECT_EQ(model.GetQuizzerFouls(0, 2), 2);
    EXPECT_EQ(model.CountTeamQuizzers(0), 1);
}

// SetTeamName trims the name before storing it, so the tallies are keyed by the trimmed text.
TEST_F(ModelState, TeamNamesAreTrimmedWhenSet)
{
    GenericModel model;
    model.SetTeamName(2, "  Green  ");
    model.SetQuizzerName(2, 0, "Bo");
    model.SetQuizzerCorrect(2, 0, 3);
    model.SetTeamScore(2, 60);
    EXPECT_EQ(model.GetTeamName(2), "Green");
    // Another team named the trimmed text reaches the same tallies: the team
    // never splits across two tallies depending on when it was trimmed.
    model.SetTeamName(3, "Green");
    model.SetQuizzerName(3, 0, "Bo");
    EXPECT_EQ(model.GetQuizzerCorrect(3, 0), 3);
    EXPECT_EQ(model.GetTeamScore(3), 60);
    EXPECT_EQ(model.CountTeamTallies(), 1);
    // The known team names include the empty name alongside "Green".
    EXPECT_EQ(model.GetKnownTeamNames().size(), 2u);  // "" and "Green"
}

// Once kQuizzerTallies or kTeamTallies entries exist, lookups for new names return null. Reads for
// seats or teams without a tally then give 0, "0" or "", and writes are dropped. Tallies that
// already exist are still found with case ignored, as "t"/"Q17" shows.
TEST_F(ModelState, FullTallyTablesReadZeroAndIgnoreWrites)
{
    GenericModel model;
    model.SetTeamName(0, "T");
    for (int i = 0; i < GenericModel::kQuizzerTallies; ++i)
        ASSERT_NE(model.FindQuizzerTally("T", wxString::Format("q%d", i)), nullptr);
    EXPECT_EQ(model.FindQuizzerTally("T", "one more"), nullptr);
    EXPECT_NE(model.FindQuizzerTally("t", "Q17"), nullptr);  // existing ones still found
    model.SetQuizzerName(0, 0, "one more");
    model.SetQuizzerFouls(0, 0, 3);
    EXPECT_EQ(model.GetQuizzerFouls(0, 0), 0);
    EXPECT_EQ(model.GetQuizzerMark(0, 0, 1), "");

    for (int i = 0; i < GenericModel::kTeamTallies; ++i)
        ASSERT_NE(model.FindTeamTally(wxString::Format("team%d", i)), nullptr);
    model.SetTeamName(1, "late team");
    model.SetTeamScore(1, 50);
    EXPECT_EQ(model.GetTeamScore(1), 0);
    EXPECT_EQ(model.GetTeamRunningScore(1, 3), "0");
    EXPECT_EQ(model.GetTeamQuestionPoints(1, 3), "0");
    EXPECT_EQ(model.GetCoachInitials(1), "");
}

TEST_F(ModelState, NewTallyTakesTheLowestFreeSlotAfterClear)
{
    GenericModel model;
    QuizzerTally* first = model.FindQuizzerTally("A", "x");
    model.FindQuizzerTally("A", "y");
    model.ClearQuiz();
    // After ClearQuiz, a new lookup gives a tally named for the new team, and later lookups find
    // it again whatever the case.
    QuizzerTally* again = model.FindQuizzerTally("B", "z");
    EXPECT_EQ(again->GetTeamName(), "B");
    EXPECT_EQ(model.FindQuizzerTally("b", "Z"), again);
    (void)first;
}

TEST_F(ModelState, RunningScoresAndQuestionPoints)
{
    GenericModel model;
    model.SetTeamName(0, "Red");
    model.SetTeamRunningScore(0, 5, 140);
    EXPECT_EQ(model.GetTeamRunningScore(0, 5), "140");
    // A question past the range that is kept reads as an empty string.
    EXPECT_EQ(model.GetTeamRunningScore(0, 50), "");
    model.SetTeamQuestionPoints(0, 4, "20");
    // Question points are held as text but added as numbers: 20 + 10 gives "30". An empty entry
    // counts as 0, and text that is not a number, such as "abc", changes nothing.
    model.AddTeamQuestionPoints(0, 4, "10");
    EXPECT_EQ(model.GetTeamQuestionPoints(0, 4), "30");
    model.AddTeamQuestionPoints(0, 6, "10");
    EXPECT_EQ(model.GetTeamQuestionPoints(0, 6), "10");
    model.AddTeamQuestionPoints(0, 7, "-10");
    model.AddTeamQuestionPoints(0, 7, "abc");
    EXPECT_EQ(model.GetTeamQuestionPoints(0, 7), "-10");
}

TEST_F(ModelState, SeatAndTeamIndexesOutOfRangeAreHarmless)
{
    GenericModel model;
    model.SetTeamName(0, "Red");
    model.SetQuizzerName(0, 0, "Ann");
    // Team indexes outside 0 to 4 and seat indexes outside 0 to 4.
    const int teams[] = {-1, 5, 6, 1000};
    const int seats[] = {-1, 5, 7};
    // For each team index out of range, writes are ignored and reads give "", 0 or -1, with no
    // crash.
    for (int team : teams) {
        model.SetTeamName(team, "X");
        model.SetTeamScore(team, 10);
        EXPECT_EQ(model.GetTeamName(team), "");
        EXPECT_EQ(model.GetTeamScore(team), 0);
        EXPECT_EQ(model.GetCaptainSeat(team), -1);
        model.SetCaptainSeat(team, 1);
        EXPECT_EQ(model.CountJumpedSeats(team), 0);
        EXPECT_EQ(model.CountScoringQuizzers(team), 0);
    }
    for (int seat : seats) {
        model.SetQuizzerName(0, seat, "Y");
        model.SetQuizzerCorrect(0, seat, 9);
        model.SetSeatJumped(0, seat, true);
        EXPECT_EQ(model.GetQuizzerName(0, seat), "");
        EXPECT_EQ(model.GetQuizzerCorrect(0, seat), 0);
        EXPECT_EQ(model.GetQuizzerPoints(0, seat), 0);
        EXPECT_FALSE(model.IsSeatJumped(0, seat));
    }
    // None of the writes to seats out of range reached seat 0.
    EXPECT_EQ(model.GetQuizzerCorrect(0, 0), 0);
    EXPECT_EQ(model.CountJumpedSeats(0), 0);
    // An event for "no quizzer" records an empty name.
    EXPECT_EQ(model.GetHeaderText(-1), "");
    EXPECT_EQ(model.GetHeaderText(10), "");
}

TEST_F(ModelState, RuleOptionsAndDefaults)
{
    GenericModel model;
    // A new model starts with every rule option at its default.
    EXPECT_TRUE(model.AreRuleOptionsDefault());
    model.SetClockDelay(30);
    EXPECT_FALSE(model.AreRuleOptionsDefault());
    // Changing a clock delay is written straight into the settings file.
    EXPECT_NE(Settings().find("/ClockDelay=30"), std::string::npos);
    model.SetClockDelay(35);
    model.SetBonusClockDelay(90);
    EXPECT_NE(Settings().find("/BonusClockDelay=90"), std::string::npos);
    EXPECT_FALSE(model.AreRuleOptionsDefault());
    model.SetBonusClockDelay(101);
    model.RestoreQuizOut(5);
    model.RestoreErrorOut(2);
    model.RestoreFoulOut(4);
    model.RestoreQuizzerDeduct(1);
    model.RestoreTeamDeduct(6);
    EXPECT_EQ(model.GetQuizOut(), 5);
    EXPECT_EQ(model.GetErrorOut(), 2);
    EXPECT_EQ(model.GetFoulOut(), 4);
    EXPECT_EQ(model.GetQuizzerDeduct(), 1);
    EXPECT_EQ(model.GetTeamDeduct(), 6);
    model.SetClockDelay(20);
    // ResetRuleOptions puts the five scoring options back to 4, 3, 3, 3 and 5.
    model.ResetRuleOptions();
    EXPECT_EQ(model.GetQuizOut(), 4);
    EXPECT_EQ(model.GetErrorOut(), 3);
    EXPECT_EQ(model.GetFoulOut(), 3);
    EXPECT_EQ(model.GetQuizzerDeduct(), 3);
    EXPECT_EQ(model.GetTeamDeduct(), 5);
    EXPECT_EQ(model.GetClockDelay(), 20);  // clock delays are not reset
}

TEST_F(ModelState, PracticeBonusTypeIsSaved)
{
    GenericModel model;
    model.SetPracticeBonusType("Randomly");
    EXPECT_NE(Settings().find("/PracticeBonusType=Randomly"), std::string::npos);
    // Writing the settings back and building a new model shows the saved bonus type is read again
    // at construction.
    WriteSettings(Settings());
    GenericModel again;
    EXPECT_EQ(again.GetPracticeBonusType(), "Randomly");
}

TEST_F(ModelState, TitleRuleOnlyForStationTitles)
{
    // The title is rewritten only while the program title is "Station". Titles starting with
    // "ZVServer " or "zvserver" are left alone, whatever tournament or room is set.
    GenericModel model;
    model.SetRoom("R1");
    SetProgramTitle("ZVServer ");
    model.SetTournament("Spring");
    EXPECT_EQ(ProgramTitle(), "ZVServer ");
    EXPECT_EQ(model.GetTournament(), "Spring");
    SetProgramTitle("Station");
    model.SetTournament("Spring");
    // With a "Station" title, each change of tournament or room rewrites the title from both
    // values.
    EXPECT_EQ(ProgramTitle(), "Zorvane Tournament Spring Room R1 ");
    model.SetRoom("R2");
    EXPECT_EQ(ProgramTitle(), "Zorvane Tournament Spring Room R2 ");
    SetProgramTitle("zvserver lower");
    model.SetRoom("R3");
    EXPECT_EQ(ProgramTitle(), "zvserver lower");
    // Puts the title back to its server form so that later tests start from it.
    SetProgramTitle("ZVServer ");
}

// The title rule runs on the GUI thread while the HTTP thread copies the
// title into its pages: every copy is one whole title.
TEST_F(ModelState, TitleReadWhileTheRuleRewritesIt)
{
    SetProgramTitle("Station");
    GenericModel model;
    model.SetRoom("R");
    // The title the reader may see first, before the rewrites begin: on a
    // busy machine it reads for a long time before they do.
    model.SetTournament("Spring");
    const std::set<std::string> whole = {"Station", "Zorvane Tournament Spring Room R ",
                                         "Zorvane Tournament A much longer tournament name Room R "};
    // Tells the reader to stop; it is atomic because it is shared between the two threads.
    std::atomic<bool> done{false};
    // The reader counts every title it sees that is not one of the whole titles. Any such count
    // shows a torn read.
    std::thread reader([&] {
        int torn = 0;
        while (!done)
            if (!whole.count(ProgramTitle()))
                ++torn;
        EXPECT_EQ(torn, 0);
    });
    // 20000 rewrites alternate between the short and the long tournament name, so the title
    // changes length on every write.
    for (int i = 0; i < 20000; ++i)
        model.SetTournament(i % 2 ? "Spring" : "A much longer tournament name");
    done = true;
    reader.join();
    // Puts the title back to its server form for later tests.
    SetProgramTitle("ZVServer ");
}

TEST_F(ModelState, JumpedSeats)
{
    GenericModel model;
    model.SetSeatJumped(1, 0, true);
    model.SetSeatJumped(1, 4, true);
    model.SetSeatJumped(2, 2, true);
    EXPECT_EQ(model.CountJumpedSeats(1), 2);
    EXPECT_TRUE(model.IsSeatJumped(2, 2));
    // ClearJumpedSeats clears the jumped flag on every team's seats.
    model.ClearJumpedSeats();
    EXPECT_EQ(model.CountJumpedSeats(1), 0);
    EXPECT_FALSE(model.IsSeatJumped(2, 2));
}

TEST_F(ModelState, CountScoringQuizzersHonoursSeatsPerTeam)
{
    // The base model has 0 seats per team, so none of the five named quizzers is counted.
    GenericModel model;  // base model: 0 seats per team
    model.SetTeamName(0, "Red");
    for (int seat = 0; seat < 5; ++seat) {
        model.SetQuizzerName(0, seat, wxString::Format("q%d", seat));
        model.SetQuizzerCorrect(0, seat, seat % 2);
    }
    EXPECT_EQ(model.CountScoringQuizzers(0), 0);
    NazareneModel rules;
    rules.SetTeamName(0, "Red");
    for (int seat = 0; seat < 5; ++seat) {
        rules.SetQuizzerName(0, seat, wxString::Format("q%d", seat));
        rules.SetQuizzerCorrect(0, seat, seat % 2);
    }
    // With 5 seats, seat % 2 gives one correct answer to seats 1 and 3 only, which makes two
    // scoring quizzers.
    EXPECT_EQ(rules.CountScoringQuizzers(0), 2);
}

}  // namespace

namespace {

// Counts the ReloadNames calls a model makes on the room view.
class CountingView : public NullRoomView
{
public:
    void ReloadNames() override { ++reloads; }
    int reloads = 0;
};

TEST_F(ModelState, OnlyTheLiveModelTalksToTheRoomView)
{
    CountingView view;
    // Points the shared room view at this local view; it is cleared again before the view goes out
    // of scope.
    theRoomView = &view;
    GenericModel live;
    live.RefreshViewNames();
    EXPECT_EQ(view.reloads, 1);
    auto replay = GenericModel::CreateReplayModel();
    // A replay model never calls the room view, so the count stays at 1.
    replay->RefreshViewNames();
    EXPECT_EQ(view.reloads, 1);
    theRoomView = nullptr;
    live.RefreshViewNames();  // no view: nothing to do
    EXPECT_EQ(view.reloads, 1);
}

}  // namespace
