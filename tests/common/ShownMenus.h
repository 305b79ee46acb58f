// Test helper: the menus a program shows on an X display, so that a test
// that opens a menu sends its keys once the menu stands (and holds the
// keyboard) rather than after a guessed time.  The toolkit marks each menu
// window with its window type, pop-up or drop-down, and puts it straight
// under the root window, with or without a window manager.
//
// Include it after every other header: Xlib defines macros (None, Status,
// Bool) that other headers use as names.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GoneWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zvtest {

// The X windows of the menus shown on display now ("" for this process's
// own display), in stacking order.
inline std::vector<unsigned long> ShownMenus(const std::string& display)
{
    std::vector<unsigned long> menus;
    ::Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (x == nullptr)
        return menus;
    const Atom typeName = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    const Atom kinds[] = {XInternAtom(x, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                          XInternAtom(x, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False)};
    {
        // A window listed may close before it is asked about: its query
        // fails, and it is skipped.
        GoneWindowErrors errors(x);
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0)
            count = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            Atom actual = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(x, children[i], typeName, 0, 8, False, XA_ATOM, &actual, &format, &items,
                                   &after, &value) == Success &&
                value != nullptr) {
                const Atom* types = reinterpret_cast<const Atom*>(value);
                for (unsigned long t = 0; t < items; ++t)
                    if (types[t] == kinds[0] || types[t] == kinds[1]) {
                        menus.push_back(children[i]);
                        break;
                    }
            }
            if (value != nullptr)
                XFree(value);
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(x);
    return menus;
}

// Waits until a menu other than those in `seen` is shown on display;
// answers its window, or 0 when none came within the limit.
inline unsigned long WaitForMenu(const std::string& display, std::chrono::milliseconds limit,
                                 const std::vector<unsigned long>& seen = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (unsigned long menu : ShownMenus(display)) {
            bool old = false;
            for (unsigned long s : seen)
                old = old || s == menu;
            if (!old)
                return menu;
        }
        if (std::chrono::steady_clock::now() >= end)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits until no menu is shown on display; false when one still is at the
// limit.
inline bool WaitNoMenu(const std::string& display, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ShownMenus(display).empty()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace zvtest
