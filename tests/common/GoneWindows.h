// Test helper: X queries about windows that another process owns and may
// close at any moment.  A box or a menu can go between the moment a test
// lists the windows and the moment it asks about one of them; the server
// then answers BadWindow (or BadDrawable), and Xlib's default error handler
// ends the whole test binary, leaving everything it started running.
//
// Include it after every other header: Xlib defines macros (None, Status,
// Bool) that other headers use as names.
#pragma once

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace zvtest {

// While it lives, errors of requests on display x that name a window or
// drawable that is gone are recorded instead of ending the process; any
// other error of x is reported as a test failure when it ends.  Errors of
// other displays go to the handler that was installed before.  The handler
// is the process's one, so one such object is alive at a time (others wait;
// none is made while one lives on the same thread);
// on its end the requests made meanwhile are waited for (XSync), so their
// errors arrive while it is still installed, and the previous handler is
// put back.
class GoneWindowErrors
{
public:
    explicit GoneWindowErrors(::Display* x) : hold_(Lock()), x_(x)
    {
        // Errors of earlier requests belong to the handler before.
        XSync(x_, False);
        Active() = this;
        previous_ = XSetErrorHandler(&GoneWindowErrors::Handle);
    }
    ~GoneWindowErrors()
    {
        XSync(x_, False);
        XSetErrorHandler(previous_);
        Active() = nullptr;
        for (const XErrorEvent& e : others_) {
            char text[256] = "";
            XGetErrorText(x_, e.error_code, text, sizeof text);
            ADD_FAILURE() << "X error " << text << " of request " << static_cast<int>(e.request_code) << "."
                          << static_cast<int>(e.minor_code) << " on resource 0x" << std::hex << e.resourceid;
        }
    }
    GoneWindowErrors(const GoneWindowErrors&) = delete;
    GoneWindowErrors& operator=(const GoneWindowErrors&) = delete;

    // The windows and drawables found gone so far, once every request made
    // until now has been answered.
    const std::vector<XID>& Gone()
    {
        XSync(x_, False);
        return gone_;
    }

private:
    static int Handle(::Display* display, XErrorEvent* e)
    {
        GoneWindowErrors* self = Active();
        if (self == nullptr || display != self->x_)
            return self != nullptr && self->previous_ != nullptr ? self->previous_(display, e) : 0;
        if (e->error_code == BadWindow || e->error_code == BadDrawable)
            self->gone_.push_back(e->resourceid);
        else
            self->others_.push_back(*e);
        return 0;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static GoneWindowErrors*& Active()
    {
        static GoneWindowErrors* active = nullptr;
        return active;
    }

    std::unique_lock<std::mutex> hold_;
    ::Display* x_;
    XErrorHandler previous_ = nullptr;
    std::vector<XID> gone_;
    std::vector<XErrorEvent> others_;
};

// Runs query (X requests on x) under GoneWindowErrors; true when no window
// or drawable it asked about was gone (then its answers stand), false when
// one was (its answers are to be skipped).
template <typename Query>
bool QueryWhileThere(::Display* x, Query query)
{
    GoneWindowErrors errors(x);
    query();
    return errors.Gone().empty();
}

} // namespace zvtest
