// Test helper: the text another program holds as an X selection (the
// clipboard after its Ctrl+C, say), asked for as a program pasting it
// would ask: the test reads what the program itself offers.
//
// Include it after every other header: Xlib defines macros (None, Status,
// Bool) that other headers use as names.
#pragma once

#include <chrono>
#include <string>

#include <poll.h>

#include "GoneWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zvtest {

// The selection (e.g. "CLIPBOARD") on display as UTF-8 text; "" when nobody
// holds it or its holder did not answer within the limit.
inline std::string SelectionText(const std::string& display, const std::string& selection,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    std::string text;
    ::Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (x == nullptr)
        return text;
    {
        GoneWindowErrors errors(x);
        const Atom which = XInternAtom(x, selection.c_str(), False);
        const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
        const Atom into = XInternAtom(x, "ZV_TEST_SELECTION", False);
        // The holder answers to a window: an unmapped one of the test's.
        const Window asker = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        if (XGetSelectionOwner(x, which) != 0) {
            XConvertSelection(x, which, utf8, into, asker, CurrentTime);
            XFlush(x);
            const auto end = std::chrono::steady_clock::now() + limit;
            XEvent event{};
            bool answered = false;
            while (!answered && std::chrono::steady_clock::now() < end) {
                if (XCheckTypedWindowEvent(x, asker, SelectionNotify, &event)) {
                    answered = true;
                    break;
                }
                pollfd p{ConnectionNumber(x), POLLIN, 0};
                ::poll(&p, 1, 50);
            }
            if (answered && event.xselection.property == into) {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* value = nullptr;
                if (XGetWindowProperty(x, asker, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                       &after, &value) == Success &&
                    value != nullptr && format == 8)
                    text.assign(reinterpret_cast<const char*>(value), items);
                if (value != nullptr)
                    XFree(value);
            }
        }
        XDestroyWindow(x, asker);
    }
    XCloseDisplay(x);
    return text;
}

// Nobody holds the selection any more (its holder is told it lost it), so
// that what is read next is what was copied since.
inline void DropSelection(const std::string& display, const std::string& selection)
{
    ::Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (x == nullptr)
        return;
    {
        GoneWindowErrors errors(x);
        XSetSelectionOwner(x, XInternAtom(x, selection.c_str(), False), 0, CurrentTime);
    }
    XCloseDisplay(x);
}

} // namespace zvtest
