// Test helper: an X display of a chosen size started by the test itself, and
// the whole screen of a display read back as an image, so that a person can
// look at the program as it stands on a screen of that size.  Plain Xlib: no
// tool outside the build's own packages is needed.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GoneWindows.h"
#include "TiedChild.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/image.h>

namespace zvtest {

// Xvfb at width x height, on a display number it picks itself; gone with
// this object.  It never resets: an X server that resets when its last
// client leaves refuses whoever connects during the reset (a program
// started right after the one before ended, or the window manager).
class OwnDisplay
{
public:
    OwnDisplay(int width, int height)
    {
        int fds[2];
        if (!ClosedOnExecPipe(fds))
            return;
        ChildSetup setup;
        setup.args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                      "-noreset"};
        setup.err = ChildSetup::kNull;
        setup.keep = {fds[1]};
        pid_ = StartTiedChild(setup);
        ::close(fds[1]);
        // Xvfb writes its number once it serves; on a loaded machine (every
        // window test starting its own) that may take many seconds.  An
        // Xvfb that fails closes the pipe, which ends the wait at once.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~OwnDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N", or "" when Xvfb did not come up.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Everything the display shows, as the X server holds it (no window manager
// or compositor runs, so the root window's pixels are the screen), as rows
// of RGB bytes; empty when the display cannot be opened.
inline std::vector<unsigned char> GrabScreenRgb(const std::string& display, int* width, int* height)
{
    std::vector<unsigned char> rgb;
    *width = *height = 0;
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return rgb;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XImage* shot = nullptr;
    const bool there = QueryWhileThere(x, [&] {
        if (XGetWindowAttributes(x, root, &attributes) != 0)
            shot = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    });
    if (!there && shot != nullptr) {
        XDestroyImage(shot);
        shot = nullptr;
    }
    if (shot != nullptr) {
        *width = attributes.width;
        *height = attributes.height;
        rgb.reserve(static_cast<std::size_t>(attributes.width) * attributes.height * 3);
        for (int y = 0; y < attributes.height; ++y)
            for (int xx = 0; xx < attributes.width; ++xx) {
                const unsigned long pixel = XGetPixel(shot, xx, y);
                rgb.push_back(static_cast<unsigned char>((pixel & shot->red_mask) >> 16));
                rgb.push_back(static_cast<unsigned char>((pixel & shot->green_mask) >> 8));
                rgb.push_back(static_cast<unsigned char>(pixel & shot->blue_mask));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(x);
    return rgb;
}

// The same as an image; an empty image when the display cannot be opened.
inline wxImage GrabScreen(const std::string& display)
{
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = GrabScreenRgb(display, &width, &height);
    wxImage image;
    if (rgb.empty())
        return image;
    image.Create(width, height, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
}

// True when more than `share` of the picture is one colour: a screen on
// which nothing (or one bare window) was drawn.
inline bool MostlyOneColour(const wxImage& image, double share = 0.97)
{
    const unsigned char* rgb = image.GetData();
    const long pixels = static_cast<long>(image.GetWidth()) * image.GetHeight();
    long same = 0;
    for (long i = 0; i < pixels; ++i)
        if (rgb[3 * i] == rgb[0] && rgb[3 * i + 1] == rgb[1] && rgb[3 * i + 2] == rgb[2])
            ++same;
    return pixels == 0 || same > share * static_cast<double>(pixels);
}

// Grabs the screen until two grabs in a row agree (the windows have
// finished drawing) and something is on it, or the time is up; the last
// grab.  Grabs that differ in no more than a short line of text's pixels
// agree: the main window's status bar counts idle seconds and never stops
// changing.
inline wxImage SettledScreen(const std::string& display, std::chrono::milliseconds limit)
{
    constexpr long kTextLine = 2000;
    const auto end = std::chrono::steady_clock::now() + limit;
    wxImage last = GrabScreen(display);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wxImage next = GrabScreen(display);
        bool same = next.IsOk() && last.IsOk() && next.GetSize() == last.GetSize();
        if (same) {
            const long pixels = static_cast<long>(next.GetWidth()) * next.GetHeight();
            const unsigned char* a = next.GetData();
            const unsigned char* b = last.GetData();
            long differ = 0;
            for (long i = 0; i < pixels && differ <= kTextLine; ++i)
                differ += a[3 * i] != b[3 * i] || a[3 * i + 1] != b[3 * i + 1] || a[3 * i + 2] != b[3 * i + 2];
            same = differ <= kTextLine;
        }
        if ((same && !MostlyOneColour(next)) || std::chrono::steady_clock::now() >= end)
            return next;
        last = next;
    }
}

} // namespace zvtest
