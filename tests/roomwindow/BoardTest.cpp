// The room window's construction, layout and board, and the room-view
// operations that need no dialog.
#include "RoomFixture.h"

#include <wx/button.h>
#include <wx/settings.h>

namespace room_test {
namespace {

// Uses RoomFixture as it stands; each test calls MakeRoom itself.
class Board : public RoomFixture {};

// Position relative to the parent, plus size, so rectangles compare in the room window's client
// coordinates.
wxRect RectOf(wxWindow* w)
{
    return wxRect(w->GetPosition(), w->GetSize());
}

TEST_F(Board, ChoosesTheWindowOfTheRuleSetNamedInTheSettings)
{
    MakeRoom();
    struct Case { const char* settings; bool wesleyan; const char* savedLine; };
    // Empty settings give the Nazarene window and leave the file unwritten. "wesleyan" picks the
    // Wesleyan window. "NAZARENE" is kept as written, while an unknown value is rewritten as
    // "Nazarene".
    const Case cases[] = {
        {"", false, nullptr},
        {"MainView=wesleyan\n", true, "MainView=wesleyan"},
        {"MainView=NAZARENE\n", false, "MainView=NAZARENE"},
        {"MainView=Other\n", false, "MainView=Nazarene"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        GenericView chooser;
        // Each case builds a new window from the settings just written; it is destroyed and events
        // are pumped before the next case.
        GenericView* room = chooser.CreateRoomView();
        EXPECT_EQ(dynamic_cast<WesleyanView*>(room) != nullptr, c.wesleyan) << c.settings;
        EXPECT_EQ(room->GetTitle(), "Zorvane");
        EXPECT_EQ(room->GetPosition(), wxPoint(10, 10));
        EXPECT_EQ(room->GetSize(), wxSize(600, 400));
        if (c.savedLine == nullptr)
            EXPECT_EQ(Settings(), "") << "the settings file must stay untouched";
        else
            EXPECT_NE(Settings().find(c.savedLine), std::string::npos) << Settings();
        room->Destroy();
        guitest::Pump(20);
    }
}

TEST_F(Board, SpeakerBeepFollowsTheSettingUnlessTheSplashWasSuppressed)
{
    MakeRoom();
    // Setting the beep off saves "/UseSystemSpeakerBeep=false" and reads back false.
    view->SetSystemSpeakerBeep(false);
    EXPECT_NE(Settings().find("/UseSystemSpeakerBeep=false"), std::string::npos) << Settings();
    EXPECT_FALSE(view->GetSystemSpeakerBeep());

    // With the splash suppressed, the OS check decides: a newer system beeps even though the
    // setting is false. The hook and flag are reset afterwards so later tests see the defaults.
    splashSuppressed = 1;
    SetOsVersionAtLeast61([] { return false; });
    EXPECT_FALSE(view->GetSystemSpeakerBeep()) << "an older system follows the setting";
    SetOsVersionAtLeast61([] { return true; });
    EXPECT_TRUE(view->GetSystemSpeakerBeep());
    SetOsVersionAtLeast61(nullptr);
    splashSuppressed = 0;

    view->SetSystemSpeakerBeep(true);
    EXPECT_NE(Settings().find("/UseSystemSpeakerBeep=true"), std::string::npos);
    // An upper-case "TRUE" is accepted, and a newly built view reads both settings from the file.
    WriteSettings("/DemoMode=true\n/UseSystemSpeakerBeep=TRUE\n");
    NazareneView other("Zorvane", 10, 10, 600, 400);
    EXPECT_TRUE(other.IsDemoMode());
    EXPECT_TRUE(other.GetSystemSpeakerBeep());
}

TEST_F(Board, LayoutOfThreeTeamsAt600By400)
{
    MakeRoom();
    LineUp();
    ASSERT_EQ(view->GetClientSize(), wxSize(600, 400));

    // The command row starts at 400 - 400/12 = 367 and is 33 high.
    EXPECT_EQ(RectOf(view->FindWindow(6701)), wxRect(0, 367, 54, 33));
    const wxRect next = RectOf(view->FindWindow(6706));
    EXPECT_EQ(next.x, 216);
    EXPECT_EQ(next.GetRight() + 1, 378);
    const wxRect sheet = RectOf(view->FindWindow(6709));
    EXPECT_EQ(sheet.x, 540);
    EXPECT_EQ(sheet.GetRight() + 1, 600);
    for (int t = 0; t < 3; ++t) {
        // Each of the three columns is 600 / 3 = 200 wide. Names fill 99..132 and scores fill
        // 132..231, and the seat rows start at 231 = 132 + 99, 26 apart.
        EXPECT_EQ(RectOf(view->TeamScoreLabel(t)), wxRect(200 * t, 132, 200, 99));
        EXPECT_EQ(RectOf(view->TeamNameLabel(t)), wxRect(200 * t, 99, 200, 33));
        for (int s = 0; s < 5; ++s) {
            // Seat button ids run 6720 + t * 5 + s; for example, team 1 seat 2 is 6727.
            EXPECT_EQ(RectOf(view->FindWindow(6720 + t * 5 + s)), wxRect(200 * t, 231 + 26 * s + 5, 16, 16))
                << t << " " << s;
            EXPECT_TRUE(view->FindWindow(6720 + t * 5 + s)->IsShown());
            EXPECT_EQ(view->NameLabel(t, s)->GetPosition().x, 200 * t + 16);
            EXPECT_TRUE(view->NameLabel(t, s)->IsShown());
        }
    }
    // With three teams, the fourth column's score stays hidden.
    EXPECT_FALSE(view->TeamScoreLabel(3)->IsShown());
    EXPECT_FALSE(view->FindWindow(6712)->IsShown()) << "Msg only while a server is used";
    EXPECT_EQ(view->TeamNameLabel(0)->GetBackgroundColour(), wxTheColourDatabase->Find("RED"));
    EXPECT_EQ(view->TeamNameLabel(1)->GetBackgroundColour(), wxTheColourDatabase->Find("SKY BLUE"));
    EXPECT_EQ(view->HeaderLine(2)->GetLabel(), "Room: Room 1 Round: 1");
}

TEST_F(Board, BigWindowsKeepEveryControlInsideWithoutOverlaps)
{
    MakeRoom();
    LineUp();
    // The long names push the labels toward their neighbours, which the overlap check below must
    // still pass.
    theController->SetQuizzerName(2, 4, "Bartholomew-Fitzgerald Longname");
    theController->SetTeamName(1, 1, "The Very Long Team Name Of Hawks");
    view->ReloadNames();
    view->RefreshBoard();
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        ReplaceWindow(size);
        std::vector<wxWindow*> shown;
        for (wxWindow* child : view->GetChildren())
            if (child->IsShown() && !child->IsTopLevel())
                shown.push_back(child);
        // The command row's top is height - height/12: 768 gives 704 and 1080 gives 990.
        const int commandRowTop = size.GetHeight() - size.GetHeight() / 12;
        for (size_t i = 0; i < shown.size(); ++i) {
            const wxRect a = RectOf(shown[i]);
            EXPECT_TRUE(wxRect(size).Contains(a)) << shown[i]->GetLabel() << " at " << size.x;
            // Ids 6720 to 6734 are the seat buttons of the three teams.
            if (shown[i]->GetId() >= 6720 && shown[i]->GetId() <= 6734) {
                EXPECT_LE(a.GetBottom(), commandRowTop) << "seat rows above the command row";
            }
            // Each pair is checked once by starting j after i.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(a.Intersects(RectOf(shown[j])))
                    << "'" << shown[i]->GetLabel() << "' " << a.x << "," << a.y << " " << a.width << "x" << a.height << " overlaps '" << shown[j]->GetLabel() << "' " << RectOf(shown[j]).y << " at " << size.x << " client " << view->GetClientSize().y;
        }
    }
}

// Every command button shows every line of its label: what the toolkit says
// the button needs for its label and font fits the size the layout gave it.
// Where the labels fit in the toolkit's own font it stays; a small window
// draws the whole row in one smaller font, never below 6 points.
TEST_F(Board, CommandRowLabelsFitTheirButtons)
{
    struct Case { wxSize client; bool defaultFont; };
    const Case cases[] = {
        {wxSize(600, 400), false},
        {wxSize(1024, 768), true},
        {wxSize(1920, 1080), true},
    };
    // The toolkit's default GUI font size is the yardstick for the big and small window cases.
    const int defaultPoints = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    for (bool wesleyan : {false, true}) {
        MakeRoom(wesleyan);
        LineUp();
        // The info button has a different id in each rule set.
        const int info = wesleyan ? 6703 : 7416;
        for (const Case& c : cases) {
            ReplaceWindow(c.client);
            if (!wesleyan && c.client == wxSize(600, 400))
                guitest::SaveScreenshot(view, "room-small-600x400");
            // For example, 400 gives 400 - 33 = 367, the row top checked in the layout test.
            const int rowTop = c.client.y - c.client.y / 12;
            int rowPoints = -1;
            for (int id : {6701, 6702, 6704, 6705, 6706, 6707, 6708, 6709, info}) {
                auto* button = dynamic_cast<wxButton*>(view->FindWindow(id));
                ASSERT_NE(button, nullptr) << id;
                const wxString where = wxString::Format("%s '%s' at %dx%d", wesleyan ? "wesleyan" : "nazarene",
                                                        button->GetLabel(), c.client.x, c.client.y);
                EXPECT_TRUE(button->IsShown()) << where;
                EXPECT_EQ(button->GetPosition().y, rowTop) << where << ": the layout stays as it was";
                // The toolkit measures the label again in the font now set.
                button->InvalidateBestSize();
                const wxSize need = button->GetBestSize();
                const wxSize have = button->GetSize();
                EXPECT_LE(need.x, have.x) << where;
                EXPECT_LE(need.y, have.y) << where;
                const int points = button->GetFont().GetPointSize();
                // The first button sets the row's size; every other button must match it.
                if (rowPoints < 0)
                    rowPoints = points;
                EXPECT_EQ(points, rowPoints) << where << ": one font for the whole row";
                EXPECT_GE(points, 6) << where;
                if (c.defaultFont)
                    EXPECT_EQ(points, defaultPoints) << where;
                else
                    EXPECT_LT(points, defaultPoints) << where;
            }
        }
        // The jump buttons' other labels fit as well, in the font of the
        // smallest window.
        ReplaceWindow(wxSize(600, 400));
        // The jump buttons change their labels during play, so each other label is set, measured
        // and then restored.
        auto* noJump = dynamic_cast<wxButton*>(view->FindWindow(6705));
        auto* nextJump = dynamic_cast<wxButton*>(view->FindWindow(6706));
        for (const auto& [button, label] : {std::make_pair(noJump, "&Hold"), std::make_pair(nextJump, "Waiting for Jump")}) {
            const wxString before = button->GetLabel();
            button->SetLabel(label);
            button->InvalidateBestSize();
            EXPECT_LE(button->GetBestSize().x, button->GetSize().x) << label;
            EXPECT_LE(button->GetBestSize().y, button->GetSize().y) << label;
            button->SetLabel(before);
        }
        // The other rule set starts from a fresh tournament.
        TearDown();
        // TearDown releases the first rule set's room, and SetUp builds a fresh tournament for the
        // Wesleyan pass.
        SetUp();
    }
}

TEST_F(Board, EmptyNamesAndDisabledSeats)
{
    MakeRoom();
    LineUp();
    // An empty team name shows as "What?". An empty quizzer hides the name, tally and button 6728
    // = 6720 + 5 + 3. A disabled seat keeps its name and tally but hides button 6722.
    theController->SetTeamName(2, 2, "");
    theController->SetQuizzerName(1, 3, "");
    seats.SetSeatEnabled(0, 2, false);   // a name, but its seat is off
    view->ReloadNames();
    view->RefreshBoard();
    // Resizing lays the board out again with the changed names.
    Resize(wxSize(600, 400));
    EXPECT_EQ(view->TeamNameLabel(2)->GetLabel(), "What?");
    EXPECT_FALSE(view->NameLabel(1, 3)->IsShown());
    EXPECT_FALSE(view->TallyLabel(1, 3)->IsShown());
    EXPECT_FALSE(view->FindWindow(6720 + 5 + 3)->IsShown());
    EXPECT_TRUE(view->NameLabel(0, 2)->IsShown());
    EXPECT_TRUE(view->TallyLabel(0, 2)->IsShown());
    EXPECT_FALSE(view->FindWindow(6722)->IsShown());
}

TEST_F(Board, SeatStatesAndIllegalSeats)
{
    MakeRoom();
    LineUp();
    // Team 3 is outside the lineup, so the call is only logged, with the flag written as 1.
    view->ShowSeatState(3, 0, true);
    EXPECT_NE(Log().find("Illegal seatEvent 3 0 1"), std::string::npos);
    view->ShowSeatState(1, 2, true);
    // A jumped seat takes its team's colour, sky blue for team 1. Clearing the jump gives back the
    // background the command buttons use.
    EXPECT_EQ(view->FindWindow(6727)->GetBackgroundColour(), wxTheColourDatabase->Find("SKY BLUE"));
    EXPECT_NE(Log().find("Jumped Seat 1 2"), std::string::npos);
    view->ShowSeatState(1, 2, false);
    EXPECT_EQ(view->FindWindow(6727)->GetBackgroundColour(), view->FindWindow(6701)->GetBackgroundColour());
}

TEST_F(Board, TeamColoursBySeatGroupAndGreyBeyondTheFourth)
{
    for (bool wesleyan : {false, true}) {
        MakeRoom(wesleyan);
        // The fourth team is yellow in the Wesleyan window and shares the second team's colour in
        // the Nazarene one.
        const RoomColour fourth = wesleyan ? 0xFFFF00 : view->GetTeamColour(1);
        EXPECT_EQ(view->GetTeamColour(0), 0xFF0000u);
        EXPECT_EQ(view->GetTeamColour(3), fourth) << wesleyan;
        // Indices outside 0..3, including -1, give grey.
        for (int outside : {4, 5, -1})
            EXPECT_EQ(view->GetTeamColour(outside), 0x808080u);
        // The room, controller and model are removed, and the globals set to null, in this order,
        // so the next pass's MakeRoom starts from nothing.
        InstallRoomWindow(nullptr);
        view->Hide();
        view->Destroy();
        view = nullptr;
        delete theController;
        theController = nullptr;
        delete theModel;
        theModel = nullptr;
    }
}

TEST_F(Board, ScoresQuestionAndLabels)
{
    MakeRoom();
    LineUp();
    // The event's index tells Rescore which event to score; after one "TC" the tally reads "1/0".
    const int i = theModel->AddQuizzerEvent(0, 1, "TC");
    theController->Rescore(i);
    view->RefreshBoard();
    EXPECT_EQ(view->TeamScoreLabel(0)->GetLabel(), wxString::Format("%d", theModel->GetTeamScore(0)));
    EXPECT_EQ(view->TallyLabel(0, 1)->GetLabel(), "1/0");
    view->SetRoomLabel("Senior");
    // The room label is put before "Room: Room 1" on the second header line.
    EXPECT_EQ(view->HeaderLine(1)->GetLabel(), "Senior Room: Room 1");
    view->SetTournamentLabel("Cup");
    EXPECT_EQ(view->HeaderLine(0)->GetLabel(), "Cup");
}

// A quiz's lineup as the board shows it: the team names in their column
// order, each team's quizzers by seat ("" for an empty seat).
struct ShownLineup
{
    // Team names in column order.
    std::vector<const char*> teams;
    // One row of five seat names per team; an empty string is an empty seat.
    std::vector<std::vector<const char*>> quizzers;
};

// Stores a new quiz with this lineup through the room's controller, as the
// Line Ups dialog does; answers its game number.
int StoreQuiz(const ShownLineup& lineup, const char* round)
{
    // Team t uses seat set t, with seat 0 as captain and seat 1 as co-captain. The team count is
    // set after the names, then the enabled seats and room are refreshed.
    GenericController& c = *theController;
    c.StartNewQuiz("Tournament", "Spring", "Senior", "Room 1", round);
    const int teams = static_cast<int>(lineup.teams.size());
    for (int t = 0; t < teams; ++t) {
        c.SetTeamSeatSet(t, t);
        c.SetTeamName(t, t, lineup.teams[t]);
        for (int s = 0; s < 5; ++s)
            c.SetQuizzerName(t, s, lineup.quizzers[t][s]);
        c.SetCaptain(t, 0);
        c.SetCoCaptain(t, 1);
    }
    c.SetTeamCount(teams);
    c.RefreshEnabledSeats();
    c.RefreshRoom();
    // The model's current game number after storing identifies this quiz for LoadQuiz.
    return theModel->GetTdrri();
}

// The board shows this lineup and nothing of another quiz: a heading and
// a score per team, no column beyond them, each quizzer's name, a seat
// button for each quizzer but the substitute on the fifth seat (these are
// tournament quizzes), no name or button on an empty seat.
void ExpectBoardShows(NazareneView& view, const ShownLineup& lineup)
{
    const int teams = static_cast<int>(lineup.teams.size());
    // All five columns are checked, so a column left over from a quiz with more teams would fail.
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(testing::Message() << "team " << t);
        if (t >= teams) {
            EXPECT_FALSE(view.TeamNameLabel(t)->IsShown()) << view.TeamNameLabel(t)->GetLabel();
            EXPECT_FALSE(view.TeamScoreLabel(t)->IsShown());
            for (int s = 0; s < 5; ++s)
                EXPECT_FALSE(view.NameLabel(t, s)->IsShown()) << view.NameLabel(t, s)->GetLabel();
            continue;
        }
        EXPECT_EQ(view.TeamNameLabel(t)->GetLabel().utf8_string(), lineup.teams[t]);
        EXPECT_TRUE(view.TeamNameLabel(t)->IsShown());
        EXPECT_TRUE(view.TeamScoreLabel(t)->IsShown());
        for (int s = 0; s < 5; ++s) {
            const std::string name = lineup.quizzers[t][s];
            EXPECT_EQ(view.NameLabel(t, s)->GetLabel().utf8_string(), name) << "seat " << s;
            EXPECT_EQ(view.NameLabel(t, s)->IsShown(), !name.empty()) << "seat " << s;
            // The fifth seat holds the substitute and never gets a button, even with a name.
            EXPECT_EQ(view.FindWindow(6720 + t * 5 + s)->IsShown(), !name.empty() && s < 4) << "seat " << s;
        }
    }
}

// The start-up's room quiz, Line Ups -> Load Quiz and File -> Open all load
// a stored quiz into the room's model: the board then shows that quiz's
// teams, quizzers and seats, whatever quiz it showed before, in a window
// that already held another quiz and in one just made over the practice
// quiz (a restart, twice in a row).
TEST_F(Board, LoadedQuizShowsItsOwnTeamsQuizzersAndSeats)
{
    const ShownLineup two{{"Eagles", "Lions"},
                          {{"Ann Eagle", "Ben Eagle", "Cal Eagle", "Dee Eagle", ""},
                           {"Fay Lion", "Gus Lion", "Hal Lion", "", ""}}};
    const ShownLineup three{{"Doves", "Finches", "Robins of the Northern Hills"},
                            {{"Ida", "Jay", "Kim", "Lou", "Max"},
                             {"Ned", "Oda", "Pam", "Quin", "Rex"},
                             {"Sue", "Tom", "Una", "Vic", "Bartholomew-Fitzgerald Longname"}}};
    for (bool wesleyan : {false, true}) {
        SCOPED_TRACE(wesleyan ? "Wesleyan" : "Nazarene");
        MakeRoom(wesleyan);
        // Storing both quizzes leaves the three-team quiz on the board.
        const int twoTeams = StoreQuiz(two, "1");
        const int threeTeams = StoreQuiz(three, "2");
        ExpectBoardShows(*view, three);

        struct Load
        {
            int game;
            const ShownLineup& shown;
        };
        // Loading two, three and then two teams again checks that columns appear and disappear.
        for (const Load& load : {Load{twoTeams, two}, Load{threeTeams, three}, Load{twoTeams, two}}) {
            SCOPED_TRACE(testing::Message() << "game " << load.game);
            theController->LoadQuiz(load.game, true);
            ExpectBoardShows(*view, load.shown);
        }

        // Each restart builds a new window whose first load replaces the practice quiz.
        for (int restart = 1; restart <= 2; ++restart) {
            SCOPED_TRACE(testing::Message() << "restart " << restart);
            CloseRoom();
            MakeRoom(wesleyan);
            theController->LoadQuiz(twoTeams, true);
            ExpectBoardShows(*view, two);
        }
        CloseRoom();
    }
}

TEST_F(Board, BareWindowDoesNothing)
{
    // A bare GenericView with no room answers 0 for countdown and hold and a default colour.
    GenericView bare;
    EXPECT_EQ(bare.GetCountdown(), 0);
    EXPECT_EQ(bare.GetHold(), 0);
    EXPECT_EQ(bare.GetTeamColour(2), RoomColour());
}

}  // namespace
}  // namespace room_test

// RunGuiTests starts the toolkit and runs these tests.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
