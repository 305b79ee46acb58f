// X queries of the tests about windows that are gone: a window or pixmap
// made and destroyed on the test's display, then asked about, is recorded
// as gone and the binary goes on (Xlib's default handler would end it);
// another error is a test failure; other displays' errors reach the handler
// installed before, which is back afterwards; and the shown menus are
// listed while menus keep closing under the lister.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "GoneWindows.h"
#include "ShownMenus.h"

namespace {

using zvtest::GoneWindowErrors;

// The errors that reached the handler a test installed itself.
std::vector<XErrorEvent> seen;
int Record(Display*, XErrorEvent* e)
{
    seen.push_back(*e);
    return 0;
}

// One connection held for the whole binary: when its last client leaves,
// the X server starts afresh and refuses connections for a while, so the
// tests' own connections, each closed at its test's end, would find none
// in between.
class HeldDisplay : public ::testing::Environment
{
public:
    void SetUp() override { held_ = XOpenDisplay(nullptr); }
    void TearDown() override
    {
        if (held_ != nullptr)
            XCloseDisplay(held_);
    }

private:
    Display* held_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const held = ::testing::AddGlobalTestEnvironment(new HeldDisplay);

class GoneWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr) << "no display";
        seen.clear();
    }
    void TearDown() override
    {
        if (x != nullptr)
            XCloseDisplay(x);
    }
    // A window made on the display and destroyed.
    Window DestroyedWindow() const
    {
        const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x, w);
        XDestroyWindow(x, w);
        XSync(x, False);
        return w;
    }

    Display* x = nullptr;
};

// A request about something destroyed, and whether its answer failed.
struct GoneQuery {
    const char* name;
    bool pixmap;   // the thing destroyed: a pixmap, else a window
    bool (*query)(Display*, XID);
};

std::ostream& operator<<(std::ostream& out, const GoneQuery& q) { return out << q.name; }

class GoneQueries : public GoneWindows, public ::testing::WithParamInterface<GoneQuery>
{
};

TEST_P(GoneQueries, AreRecordedAndTheBinaryGoesOn)
{
    const GoneQuery& q = GetParam();
    XID gone = 0;
    if (q.pixmap) {
        gone = XCreatePixmap(x, DefaultRootWindow(x), 4, 4, static_cast<unsigned>(DefaultDepth(x, 0)));
        XFreePixmap(x, gone);
        XSync(x, False);
    } else {
        gone = DestroyedWindow();
    }
    XSetErrorHandler(&Record);
    {
        GoneWindowErrors errors(x);
        EXPECT_FALSE(q.query(x, gone));
        EXPECT_EQ(errors.Gone(), std::vector<XID>{gone});
    }
    EXPECT_TRUE(seen.empty());
    // The handler installed before is back.
    EXPECT_EQ(XSetErrorHandler(nullptr), &Record);
    EXPECT_FALSE(zvtest::QueryWhileThere(x, [&] { q.query(x, gone); }));
    EXPECT_TRUE(zvtest::QueryWhileThere(x, [&] { q.query(x, DefaultRootWindow(x)); }));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GoneQueries,
    ::testing::Values(GoneQuery{"WindowAttributes", false,
                                [](Display* x, XID w) {
                                    XWindowAttributes a;
                                    return XGetWindowAttributes(x, w, &a) != 0;
                                }},
                      GoneQuery{"WindowProperty", false,
                                [](Display* x, XID w) {
                                    Atom type = 0;
                                    int format = 0;
                                    unsigned long items = 0, after = 0;
                                    unsigned char* value = nullptr;
                                    const int status =
                                        XGetWindowProperty(x, w, XA_WM_NAME, 0, 8, False, AnyPropertyType, &type,
                                                           &format, &items, &after, &value);
                                    if (value != nullptr)
                                        XFree(value);
                                    return status == Success;
                                }},
                      GoneQuery{"DrawableImage", true,
                                [](Display* x, XID d) {
                                    XImage* image = XGetImage(x, d, 0, 0, 1, 1, AllPlanes, ZPixmap);
                                    if (image != nullptr)
                                        XDestroyImage(image);
                                    return image != nullptr;
                                }},
                      GoneQuery{"DrawableGeometry", true,
                                [](Display* x, XID d) {
                                    Window root = 0;
                                    int px = 0, py = 0;
                                    unsigned w = 0, h = 0, border = 0, depth = 0;
                                    return XGetGeometry(x, d, &root, &px, &py, &w, &h, &border, &depth) != 0;
                                }}),
    [](const ::testing::TestParamInfo<GoneQuery>& info) { return std::string(info.param.name); });

// Any other error of the display fails the test, loudly.
Display* shared = nullptr;
void AskForAnAtomThatIsNot()
{
    GoneWindowErrors errors(shared);
    char* name = XGetAtomName(shared, static_cast<Atom>(0x3fffffff));
    if (name != nullptr)
        XFree(name);
}

TEST_F(GoneWindows, OtherErrorsFailTheTest)
{
    shared = x;
    EXPECT_NONFATAL_FAILURE(AskForAnAtomThatIsNot(), "BadAtom");
}

// A gone window asked about on another display goes to the handler before.
TEST_F(GoneWindows, OtherDisplaysKeepTheirHandler)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window gone = DestroyedWindow();
    XSetErrorHandler(&Record);
    {
        GoneWindowErrors errors(x);
        XWindowAttributes a;
        EXPECT_EQ(XGetWindowAttributes(other, gone, &a), 0);
        EXPECT_TRUE(errors.Gone().empty());
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].error_code, BadWindow);
    EXPECT_EQ(seen[0].resourceid, gone);
    XSetErrorHandler(nullptr);
    XCloseDisplay(other);
}

// Menus keep opening and closing on the display (another connection, as
// the program's would) while the shown menus are listed again and again,
// until many listings have found menus: a menu listed and closed before it
// is asked about is left out, and the lister goes on.
TEST_F(GoneWindows, MenusClosingWhileListed)
{
    std::atomic<bool> stop{false};
    std::thread menus([&] {
        Display* y = XOpenDisplay(nullptr);
        if (y == nullptr)
            return;
        const Atom type = XInternAtom(y, "_NET_WM_WINDOW_TYPE", False);
        const Atom popup = XInternAtom(y, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XSetWindowAttributes plain{};
        plain.override_redirect = True;
        std::vector<Window> open;
        for (int i = 0; !stop; ++i) {
            const Window w =
                XCreateWindow(y, DefaultRootWindow(y), i % 200, 0, 20, 20, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &plain);
            XChangeProperty(y, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&popup),
                            1);
            XMapWindow(y, w);
            open.push_back(w);
            if (open.size() > 20) {
                XDestroyWindow(y, open.front());
                open.erase(open.begin());
            }
            XSync(y, False);
        }
        for (Window w : open)
            XDestroyWindow(y, w);
        XCloseDisplay(y);
    });
    // The limit only ends a test whose menus never show.
    constexpr int kFound = 300;
    int found = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (found < kFound && std::chrono::steady_clock::now() < end)
        found += zvtest::ShownMenus(std::string()).empty() ? 0 : 1;
    stop = true;
    menus.join();
    EXPECT_EQ(found, kFound) << "menus were found in too few listings";
    EXPECT_TRUE(zvtest::ShownMenus(std::string()).empty());
}

} // namespace
