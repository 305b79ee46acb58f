// The built program's room window as an operator types on it: a capital
// letter, typed with Shift or with Caps Lock on, opens what its small letter
// opens, under both rule sets; and the ways out end the process with the
// status a script that started it sees (the room window's Exit 0, the main
// window's Quit 255).  Keys go through xdotool on the test's own display.
// No window manager runs there, so keys reach the window under the pointer:
// each window is raised and the pointer put over it before its keys.
#include <chrono>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
// Last: Xlib defines macros other headers use as names.
#include "ShownMenus.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Xdo(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::istringstream lines(zvtest::RunProgram(args));
    std::vector<std::string> words;
    for (std::string word; lines >> word;)
        words.push_back(word);
    return words;
}

// The shown windows whose title matches the pattern, oldest first.
std::vector<std::string> Windows(const std::string& pattern)
{
    return Xdo({"search", "--onlyvisible", "--name", pattern});
}

// Polls every 100 ms until condition holds or the limit passes.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = 30s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The newest shown window of that title that is not `other`; "" when none
// came within the limit.
std::string WaitWindow(const std::string& pattern, const std::string& other = "",
                       std::chrono::seconds limit = 30s)
{
    std::string id;
    Eventually(
        [&] {
            const std::vector<std::string> found = Windows(pattern);
            id = found.empty() || found.back() == other ? std::string() : found.back();
            return !id.empty();
        },
        limit);
    return id;
}

void PointAt(const std::string& window, int x, int y)
{
    Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
}

// Keys typed over the window, raised first: without a window manager
// nothing brings a window forward, and the splash screen or the main window
// can still stand over a room window that has just come up.  No
// --clearmodifiers: it would lift Caps Lock.
void KeysOn(const std::string& window, const std::string& keys)
{
    Xdo({"windowraise", window});
    PointAt(window, 20, 20);
    Xdo({"key", "--delay", "100", keys});
}

// The window's size, width and height.
std::pair<int, int> Size(const std::string& window)
{
    std::pair<int, int> size{0, 0};
    for (const std::string& line : Xdo({"getwindowgeometry", "--shell", window})) {
        if (line.rfind("WIDTH=", 0) == 0)
            size.first = std::atoi(line.c_str() + 6);
        else if (line.rfind("HEIGHT=", 0) == 0)
            size.second = std::atoi(line.c_str() + 7);
    }
    return size;
}

// The dialogs the room window's keys open.
const char kDialogs[] = "^(Zorvane Timeout|Zorvane Line Ups|Quit\\?)$";

// Escape on each of them until none is left; the exit question's Escape
// is its No.
bool CloseDialogs()
{
    return Eventually([] {
        const std::vector<std::string> open = Windows(kDialogs);
        if (!open.empty())
            KeysOn(open.back(), "Escape");
        return open.empty();
    });
}

class RoomProgram : public zvtest::ProgramFixture
{
protected:
    void Start(const std::string& ruleSet)
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "a window test runs on a display of its own";
        zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\nMainView=" + ruleSet + "\n");
        server = zvtest::StartOnDisplay(std::getenv("DISPLAY"), runtime, appData);
        ASSERT_TRUE(server->WaitFor("LoadTournament done", 120s)) << server->output();
        room = WaitWindow("^Zorvane$");
        ASSERT_FALSE(room.empty()) << server->output();
    }

    // The room window's Setup-or-Exit question answered with its left
    // button (Exit; No in the Wesleyan box), then the exit question with Yes.
    void ExitFromTheRoomWindow()
    {
        KeysOn(room, "x");
        const std::string question = WaitWindow("^Quit\\?$");
        ASSERT_FALSE(question.empty());
        const auto [width, height] = Size(question);
        PointAt(question, width / 4, height - 16);
        Xdo({"click", "1"});
        AnswerTheExitQuestionYes(question);
    }

    // The exit question that follows `before` (a box of the same title).
    void AnswerTheExitQuestionYes(const std::string& before = "")
    {
        const std::string question = WaitWindow("^Quit\\?$", before);
        ASSERT_FALSE(question.empty()) << "no exit question";
        KeysOn(question, "alt+y");
    }

    std::unique_ptr<zvtest::ServerProcess> server;
    std::string room;
};

struct RuleSet
{
    const char* name;
};

class RuleSetKeys : public RoomProgram, public ::testing::WithParamInterface<RuleSet>
{
};

// Caps Lock is the display's, not the program's: it is lifted again
// whatever the test's outcome, before the next test types.
struct CapsLock
{
    bool on = false;
    void Set(bool want)
    {
        if (want != on)
            Xdo({"key", "Caps_Lock"});
        on = want;
    }
    ~CapsLock() { Set(false); }
};

TEST_P(RuleSetKeys, CapitalsOpenWhatTheirSmallLettersOpenAndExitEndsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().name));
    struct Case
    {
        const char* typed;
        bool capsLock;
        const char* opens;
    };
    const Case cases[] = {
        {"t", false, "^Zorvane Timeout$"},       {"x", false, "^Quit\\?$"},       {"l", false, "^Zorvane Line Ups$"},
        {"shift+t", false, "^Zorvane Timeout$"}, {"shift+x", false, "^Quit\\?$"}, {"shift+l", false, "^Zorvane Line Ups$"},
        {"t", true, "^Zorvane Timeout$"},        {"x", true, "^Quit\\?$"},        {"l", true, "^Zorvane Line Ups$"},
    };
    {
        CapsLock caps;
        bool first = true;
        for (const Case& c : cases) {
            const std::string what = std::string(c.typed) + (c.capsLock ? " with Caps Lock on" : "");
            caps.Set(c.capsLock);
            KeysOn(room, c.typed);
            // The very first key can come before a room window that has just
            // come up takes input (on a busy machine): it is typed again
            // when nothing opened, as an operator would.
            if (first && WaitWindow(c.opens, "", 15s).empty())
                KeysOn(room, c.typed);
            first = false;
            EXPECT_FALSE(WaitWindow(c.opens).empty()) << what << " opened nothing";
            ASSERT_TRUE(CloseDialogs()) << what;
        }
    }

    ASSERT_NO_FATAL_FAILURE(ExitFromTheRoomWindow());
    EXPECT_EQ(server->WaitExit(60s), 0) << server->output();
    EXPECT_NE(server->output().find("Shutting down (exit code 0)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RuleSetKeys, ::testing::Values(RuleSet{"Nazarene"}, RuleSet{"Wesleyan"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Escape on the room window asks the exit question: Yes ends with 0.  The
// main window's File -> Exit asks it as well: Yes ends with 255 (-1).
TEST_F(RoomProgram, EscapeOnTheRoomWindowEndsWithZeroAndQuitWith255)
{
    struct Case
    {
        const char* way;
        int status;
    };
    const Case cases[] = {{"room window Escape", 0}, {"main window File, Exit", 255}};
    for (const Case& c : cases) {
        port = zvtest::FreePort();
        ASSERT_NO_FATAL_FAILURE(Start("Nazarene"));
        if (c.status == 0) {
            // A room window that has just come up can miss its first key
            // on a busy machine: Escape is typed again only while the log
            // shows the window never took it.
            const auto taken = [&] { return server->output().find("Key board event 27 ") != std::string::npos; };
            ASSERT_TRUE(Eventually([&] {
                KeysOn(room, "Escape");
                return Eventually(taken, 20s);
            }, 90s)) << "the room window did not take Escape\n" << server->output();
        } else {
            const std::string main = WaitWindow("^Zorvane Server");
            ASSERT_FALSE(main.empty());
            // F10 opens File once the main window holds the keyboard; Up
            // from a menu with nothing selected picks its last item, Exit.
            // The keys follow only once the menu is seen on the display.
            ASSERT_TRUE(Eventually([&] {
                Xdo({"windowraise", main});
                Xdo({"windowfocus", "--sync", main});
                Xdo({"key", "F10"});
                if (zvtest::WaitForMenu("", std::chrono::milliseconds(10000)) == 0)
                    return false;
                Xdo({"key", "Up", "Return"});
                if (Eventually([] { return !Windows("^Quit\\?$").empty(); }, 10s))
                    return true;
                Xdo({"key", "Escape"});
                return false;
            }, 60s)) << "no exit question from File, Exit";
        }
        ASSERT_NO_FATAL_FAILURE(AnswerTheExitQuestionYes());
        EXPECT_EQ(server->WaitExit(60s), c.status) << c.way << "\n" << server->output();
        server.reset();
    }
}

} // namespace
