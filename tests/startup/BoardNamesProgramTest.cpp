// The room window's board with the built program under a window manager on
// a 1024 x 768 screen, under both rule sets: whichever way a quiz comes into
// the room, the board shows that quiz's teams, quizzers and seats.
//
// - Line Ups -> Load Quiz changes the board from the practice quiz to the
//   loaded one, and from one loaded quiz to another.
// - A restart on the room's own quiz, twice in a row, shows the very board
//   that Load Quiz showed for that quiz.
// - File -> Open of a file holding another quiz of the room shows that
//   quiz: the Line Ups dialog's OK, which hands the room the lineup again,
//   changes nothing on the board.
//
// Boards are compared as the screen shows them, from the team headings down
// to the command row; the screenshots are for a person to look at.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include <wx/image.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

namespace {

using namespace std::chrono_literals;
using zvtest::Desktop;
using zvtest::Eventually;
using zvtest::RunProgram;
using zvtest::ServerProcess;

std::string Tail(const std::string& out)
{
    return out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
}

struct Team
{
    std::string name;
    std::vector<std::string> quizzers;
};

// A quiz as a room stores it, in tournament "Day", division "Senior", room
// "Room 1": its games row under key, the rules method, the teams on seat
// sets 0, 1, ..., their quizzers with the first one captain and the second
// co-captain, and a correct answer of the first team's captain.
std::string QuizSql(int tdrri, const std::string& round, const std::string& key, const std::vector<Team>& teams)
{
    const std::string game = std::to_string(tdrri);
    std::string sql = "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) VALUES "
                      "('Day','Senior','Room 1','" + round + "'," + game + ",'N','" + key + "');\n";
    int number = 0;
    auto row = [&](int question, const std::string& name, int team, int quizzer, const char* code) {
        sql += "INSERT INTO quiz VALUES (" + game + "," + std::to_string(question) + "," + std::to_string(number++) +
               ",'" + name + "'," + std::to_string(team) + "," + std::to_string(quizzer) + ",'" + code +
               "','','','2026-12-13-09.00.00.000000','');\n";
    };
    row(1, "Tournament", 0, 0, "RM");
    for (size_t t = 0; t < teams.size(); ++t)
        row(1, teams[t].name, static_cast<int>(t), static_cast<int>(t), "TN");
    for (size_t t = 0; t < teams.size(); ++t)
        for (size_t s = 0; s < teams[t].quizzers.size(); ++s)
            row(1, teams[t].quizzers[s], static_cast<int>(t), static_cast<int>(s), "QN");
    for (size_t t = 0; t < teams.size(); ++t) {
        row(1, teams[t].quizzers[0], static_cast<int>(t), 0, "SC");
        row(1, teams[t].quizzers[1], static_cast<int>(t), 1, "SS");
    }
    number = 0;
    row(2, teams[0].quizzers[0], 0, 0, "TC");
    return sql;
}

bool Same(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3L * a.GetWidth() * a.GetHeight(), b.GetData());
}

class BoardNames : public zvtest::ProgramFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) +
                                                      "\nMainView=" + GetParam() + "\n");
    }

    std::unique_ptr<ServerProcess> Start(const Desktop* desktop)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        auto server = zvtest::StartOnDisplay(desktop ? desktop->name() : std::string(), runtime, appData);
        EXPECT_TRUE(server->WaitFor("LoadTournament done", 120s)) << Tail(server->output());
        return server;
    }

    // The program with windows on the desktop, its room window on the quiz
    // the log names ("game 1 (practice quiz)"); the room window's id.
    std::string StartRoom(const Desktop& desktop, std::unique_ptr<ServerProcess>& server, const std::string& quiz)
    {
        server = Start(&desktop);
        EXPECT_NE(server->output().find("Room quiz: " + quiz), std::string::npos) << Tail(server->output());
        return desktop.WaitWindow("^Zorvane$");
    }

    void Stop(ServerProcess& server)
    {
        ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
        EXPECT_EQ(server.WaitExit(60s), 0) << Tail(server.output());
    }

    std::string Sql(const std::string& file, const std::string& query)
    {
        return RunProgram({"sqlite3", file, query}, nullptr, true);
    }

    // The room window's board as the screen shows it: team headings,
    // scores, quizzers and seats.  The band above them counts time, the
    // command row below shows the keyboard focus.
    static wxImage Board(const Desktop& desktop, const std::string& room)
    {
        const Desktop::Box box = desktop.Geometry(room);
        const wxImage screen = zvtest::GrabScreen(desktop.name());
        const int top = (box.height / 12) * 3;
        const int bottom = box.height - box.height / 12;
        const wxRect area = wxRect(box.x, box.y + top, box.width, bottom - top)
                                .Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
        return area.IsEmpty() ? wxImage() : screen.GetSubImage(area);
    }

    // The board once it is painted and stays so between two looks, and is
    // not `before`; an image that is not ok when none came.
    static wxImage NewBoard(const Desktop& desktop, const std::string& room, const wxImage& before = wxImage())
    {
        desktop.X({"xdotool", "windowactivate", "--sync", room});
        wxImage last;
        wxImage settled;
        Eventually([&] {
            const wxImage next = Board(desktop, room);
            if (Same(next, last) && !zvtest::MostlyOneColour(next) && !Same(next, before))
                settled = next;
            last = next;
            return settled.IsOk();
        }, 60s);
        return settled;
    }

    // The board comes to show exactly `expected`.
    static bool Shows(const Desktop& desktop, const std::string& room, const wxImage& expected)
    {
        desktop.X({"xdotool", "windowactivate", "--sync", room});
        return Eventually([&] { return Same(Board(desktop, room), expected); }, 60s);
    }

    void SaveScreen(const Desktop& desktop, const std::string& name)
    {
        desktop.SaveScreen("board_names_" + name + "_" + GetParam());
    }

    // The Line Ups dialog opened from the room window and ended with its
    // OK, which has the keyboard focus when the dialog opens; `between`
    // runs while it is up.  Waits until the room has taken the lineup.
    template <typename Between>
    void LineUpsThenOk(const Desktop& desktop, const ServerProcess& program, const std::string& room,
                       Between between)
    {
        const size_t before = program.output().size();
        desktop.Key(room, "l");
        const std::string lineUps = desktop.WaitWindow("^Zorvane Line Ups$");
        ASSERT_FALSE(lineUps.empty()) << "no Line Ups dialog";
        ASSERT_NO_FATAL_FAILURE(between(lineUps));
        desktop.Key(lineUps, "Return");
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Zorvane Line Ups$").empty(); }, 30s))
            << "the Line Ups dialog stayed up";
        ASSERT_TRUE(Eventually([&] {
            return program.output().find("Lineup Dialog Took", before) != std::string::npos;
        }, 30s)) << Tail(program.output());
    }

    // Line Ups -> Load Quiz of the quiz of round `round` ("Day", "Senior",
    // "Room 1"), then the Line Ups dialog's OK.
    void LoadQuiz(const Desktop& desktop, const ServerProcess& program, const std::string& room,
                  const std::string& round)
    {
        LineUpsThenOk(desktop, program, room, [&](const std::string& lineUps) {
            desktop.X({"xdotool", "windowactivate", "--sync", lineUps});
            desktop.X({"xdotool", "key", "--clearmodifiers", "alt+l"});
            const std::string load = desktop.WaitWindow("Load another Quiz");
            ASSERT_FALSE(load.empty()) << "no Load Quiz dialog";
            // Tournament, division, room and round, one box below the other.
            const struct {
                int y;
                std::string text;
            } fields[] = {{kFirstBoxY, "Day"},
                          {kFirstBoxY + kBoxStep, "Senior"},
                          {kFirstBoxY + 2 * kBoxStep, "Room 1"},
                          {kFirstBoxY + 3 * kBoxStep, round}};
            for (const auto& field : fields) {
                desktop.X({"xdotool", "mousemove", "--window", load, "100", std::to_string(field.y), "click",
                           "--repeat", "3", "1"});
                desktop.X({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
                desktop.X({"xdotool", "type", "--delay", "30", field.text});
            }
            desktop.X({"xdotool", "mousemove", "--window", load, "56", std::to_string(kOkY), "click", "1"});
            ASSERT_TRUE(Eventually([&] { return desktop.Windows("Load another Quiz").empty(); }, 30s))
                << "the Load Quiz dialog stayed up";
        });
    }

    // Where the Load Quiz dialog's name boxes and its OK lie in the dialog.
    static constexpr int kFirstBoxY = 45;
    static constexpr int kBoxStep = 71;
    static constexpr int kOkY = 310;

    std::string folder;
};

TEST_P(BoardNames, ShowTheLoadedQuizAfterLoadQuizRestartsAndFileOpen)
{
    // A first start makes the room key; then two quizzes of other rooms
    // (imported, without a key), and another tournament file holding a
    // quiz of this room.
    {
        auto first = Start(nullptr);
        ASSERT_NO_FATAL_FAILURE(Stop(*first));
    }
    const std::string key = zvtest::IniSetting(folder, "/Tournament/Key4Server");
    ASSERT_EQ(key.size(), 48u) << key;
    const std::string file = folder + "/ZVServer2.sdb";
    const std::vector<Team> two = {{"Eagles", {"Ann Eagle", "Ben Eagle", "Cal Eagle", "Dee Eagle"}},
                                   {"Lions", {"Fay Lion", "Gus Lion", "Hal Lion"}}};
    const std::vector<Team> three = {{"Doves", {"Ida Dove", "Jay Dove", "Kim Dove", "Lou Dove", "Max Dove"}},
                                     {"Finches", {"Ned Finch", "Oda Finch"}},
                                     {"Robins", {"Pam Robin", "Quin Robin", "Rex Robin"}}};
    ASSERT_EQ(Sql(file, QuizSql(2, "1", "", two) + QuizSql(3, "2", "", three)), "");
    const std::string other = appData + "/Other.sdb";
    std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", other);
    ASSERT_EQ(Sql(other, QuizSql(2, "7", key, {{"Comets", {"Sue Comet", "Tom Comet", "Una Comet"}},
                                               {"Meteors", {"Vic Meteor", "Wes Meteor"}}})),
              "");

    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";

    // The room has no quiz of its own yet: the practice quiz.  Load Quiz
    // brings the two-team quiz, then the three-team one.
    wxImage boardOfTwo, boardOfThree;
    {
        std::unique_ptr<ServerProcess> server;
        const std::string room = StartRoom(desktop, server, "game 1 (practice quiz)");
        ASSERT_FALSE(room.empty());
        const wxImage practice = NewBoard(desktop, room);
        ASSERT_TRUE(practice.IsOk()) << "the room window was not painted";
        SaveScreen(desktop, "practice");

        ASSERT_NO_FATAL_FAILURE(LoadQuiz(desktop, *server, room, "1"));
        boardOfTwo = NewBoard(desktop, room, practice);
        ASSERT_TRUE(boardOfTwo.IsOk()) << "Load Quiz left the practice quiz's board";
        SaveScreen(desktop, "load_quiz_two_teams");

        ASSERT_NO_FATAL_FAILURE(LoadQuiz(desktop, *server, room, "2"));
        boardOfThree = NewBoard(desktop, room, boardOfTwo);
        ASSERT_TRUE(boardOfThree.IsOk()) << "Load Quiz left the two-team quiz's board";
        SaveScreen(desktop, "load_quiz_three_teams");
        EXPECT_TRUE(desktop.Windows("^Lineup$").empty()) << "a box about the lineup came up";
        ASSERT_NO_FATAL_FAILURE(Stop(*server));
    }

    // The two-team quiz becomes the room's own: each restart comes back to
    // it with the board Load Quiz showed for it.
    ASSERT_EQ(Sql(file, "UPDATE games SET key4server = '" + key + "' WHERE tdrri = 2;"), "");
    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(testing::Message() << "restart " << restart);
        std::unique_ptr<ServerProcess> server;
        const std::string room = StartRoom(desktop, server, "game 2 (this room's newest)");
        ASSERT_FALSE(room.empty());
        EXPECT_TRUE(Shows(desktop, room, boardOfTwo)) << "the board is not the two-team quiz's";
        SaveScreen(desktop, "restart_" + std::to_string(restart));
        if (restart == 1) {
            ASSERT_NO_FATAL_FAILURE(Stop(*server));
            continue;
        }

        // File -> Open of the other file: its quiz of this room.
        const size_t opened = server->output().size();
        ASSERT_EQ(desktop.OpenFileFromMainWindow(other), "");
        ASSERT_TRUE(Eventually([&] {
            return server->output().find("Room quiz: game 2 (this room's newest)", opened) != std::string::npos;
        }, 60s)) << Tail(server->output());
        const wxImage boardOfOther = NewBoard(desktop, room, boardOfTwo);
        ASSERT_TRUE(boardOfOther.IsOk()) << "File -> Open left the board as it was";
        SaveScreen(desktop, "file_open");
        ASSERT_NO_FATAL_FAILURE(LineUpsThenOk(desktop, *server, room, [](const std::string&) {}));
        EXPECT_TRUE(Shows(desktop, room, boardOfOther)) << "the lineup handed again changed the board";
        ASSERT_NO_FATAL_FAILURE(Stop(*server));
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, BoardNames, ::testing::Values("Nazarene", "Wesleyan"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
