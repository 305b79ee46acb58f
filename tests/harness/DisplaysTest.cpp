// The displays the tests start, and the programs they start on them:
//
// - A display keeps serving when its last client leaves: the next one,
//   connecting right after, is taken at once and finds what the one
//   before left on the screen.  An X server that resets when its last
//   client leaves refuses a client that connects during the reset
//   ("Failed to open the display"), and forgets the screen's properties.
//   Both the window tests' display (the wrapper's, this binary runs on
//   it) and a display a test starts itself.
// - The wait for the window manager ends as soon as openbox has ended,
//   not at its limit.
// - The server program is started on the display it is given alone, or
//   on none, whatever display the test itself runs on.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "WindowManager.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"

#include <X11/Xatom.h>

namespace {

using namespace std::chrono_literals;

// The text of the root window's property of that name ("" when it has none).
std::string RootText(Display* x, Atom name)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(x, DefaultRootWindow(x), name, 0, 64, False, XA_STRING, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr)
        XFree(data);
    return text;
}

// One client after the other, each the display's only one, each
// connecting as soon as the one before has closed: the first leaves a
// property on the root window, every later one must be taken at once and
// find it.  A reset comes at some moment after a close: many rounds give
// it many chances to show.
void OutlivesItsLastClient(const std::string& display)
{
    const std::string mark = "left by the first client";
    for (int round = 0; round < 200; ++round) {
        Display* x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr) << display << " refused the client of round " << round;
        const Atom name = XInternAtom(x, "ZV_TEST_MARK", False);
        if (round == 0) {
            XChangeProperty(x, DefaultRootWindow(x), name, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(mark.data()), static_cast<int>(mark.size()));
            XSync(x, False);
        }
        const std::string found = RootText(x, name);
        XCloseDisplay(x);
        ASSERT_EQ(found, mark) << display << " started afresh before round " << round;
    }
}

TEST(Displays, TheWindowTestsDisplayOutlivesItsLastClient)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "a window test runs on a display of its own";
    OutlivesItsLastClient(display);
}

TEST(Displays, ADisplayATestStartsOutlivesItsLastClient)
{
    zvtest::OwnDisplay display(640, 480);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    OutlivesItsLastClient(display.name());
}

TEST(Displays, TheWaitForTheWindowManagerEndsWhenOpenboxHasEnded)
{
    // No display of that number: openbox ends at once.
    zvtest::WindowManager openbox(":64999");
    const auto limit = 60s;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(openbox.WaitManaging(limit));
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit) << "the wait went on to its limit";
}

// `env` started as the server program is, on the display asked for, its
// output the environment it was given.
TEST(Displays, TheProgramRunsOnTheDisplayItIsGivenOrOnNone)
{
    const char* own = std::getenv("DISPLAY");
    ASSERT_NE(own, nullptr);
    // The toolkit would take a Wayland display before any X one.
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    const struct {
        const char* name;
        std::optional<std::string> display;
        std::string displayLine;   // "" for none
        bool wayland;
    } cases[] = {
        {"the test's own", std::nullopt, std::string("DISPLAY=") + own, true},
        {"a display of its own", std::string(":4321"), "DISPLAY=:4321", false},
        {"none", zvtest::kNoDisplay, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::ServerProcess program("/usr/bin/env", "/", "/tmp/appdata", c.display);
        ASSERT_GT(program.pid(), 0);
        ASSERT_EQ(program.WaitExit(30s), 0) << program.output();
        const std::string environment = "\n" + program.output();
        if (c.displayLine.empty())
            EXPECT_EQ(environment.find("\nDISPLAY="), std::string::npos) << environment;
        else
            EXPECT_NE(environment.find("\n" + c.displayLine + "\n"), std::string::npos) << environment;
        EXPECT_EQ(environment.find("\nWAYLAND_DISPLAY=") != std::string::npos, c.wayland) << environment;
        EXPECT_NE(environment.find("\nAPPDATA=/tmp/appdata\n"), std::string::npos) << environment;
    }
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace
