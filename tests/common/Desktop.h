// Test helper: a screen of its own for the built program, as an operator
// has it: an X display with openbox managing its windows, and the windows
// on it found by title and reached by xdotool keys and clicks.  Placement
// and the toolkit's complaints are what a window manager brings out.
//
// Includes ScreenGrab.h, which brings Xlib's macros (None, Status, Bool):
// include this header after every other one.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "WindowManager.h"
#include "ScreenGrab.h"

namespace zvtest {

// Polls condition every 200 ms until it holds or the limit passes: each
// look at the screen starts a program, so it is not asked every moment.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// An X display (1024 x 768 unless told) with openbox managing its windows.
class Desktop
{
public:
    explicit Desktop(int width = 1024, int height = 768)
        : display_(width, height), size_(std::to_string(width) + "x" + std::to_string(height))
    {
        if (display_.name().empty())
            return;
        wm_ = std::make_unique<WindowManager>(display_.name());
        managed_ = wm_->WaitManaging();
    }
    bool ok() const { return !display_.name().empty() && managed_; }
    const std::string& name() const { return display_.name(); }
    const std::string& size() const { return size_; }

    // A program run on this display; its standard output (and standard
    // error too when withErrors).
    std::string X(std::vector<std::string> args, bool withErrors = false) const
    {
        // "xdotool windowactivate --sync" waits for good when the window
        // manager hands the focus to another window (a modal box over the
        // window asked for): every xdotool call is given up after a while,
        // and the caller looks at the screen again.
        if (!args.empty() && args.front() == "xdotool")
            args.insert(args.begin(), {"timeout", "20"});
        args.insert(args.begin(), {"env", "DISPLAY=" + display_.name()});
        return RunProgram(args, nullptr, withErrors);
    }
    // The visible windows whose title matches the pattern, newest last.
    // xdotool ends at an X error, which a window that closes while it walks
    // the windows brings: it would answer none, or some.  Such a search is
    // made again.
    std::vector<std::string> Windows(const std::string& pattern) const
    {
        std::string out;
        for (int attempt = 0; attempt < 10; ++attempt) {
            out = X({"xdotool", "search", "--onlyvisible", "--name", pattern}, true);
            if (out.find("X Error of failed request") == std::string::npos)
                break;
        }
        std::istringstream lines(out);
        std::vector<std::string> found;
        for (std::string id; std::getline(lines, id);)
            if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
                found.push_back(id);
        return found;
    }
    std::string WaitWindow(const std::string& pattern,
                           std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        std::string id;
        Eventually([&] {
            const std::vector<std::string> found = Windows(pattern);
            if (!found.empty())
                id = found.back();
            return !found.empty();
        }, limit);
        return id;
    }
    void Key(const std::string& window, const std::string& key) const
    {
        X({"xdotool", "windowactivate", "--sync", window});
        X({"xdotool", "mousemove", "--window", window, "20", "20"});
        X({"xdotool", "key", "--clearmodifiers", key});
    }

    struct Box {
        int x = -1, y = -1, width = 0, height = 0;
        int outerX = -1, outerY = -1;   // the top-left corner of what the window manager drew around it
    };
    // Where the window's own area lies on the screen.
    Box Geometry(const std::string& window) const
    {
        const std::string info = X({"xwininfo", "-id", window});
        auto number = [&](const std::string& label) {
            const size_t at = info.find(label);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
        };
        Box box{number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                number("Height:")};
        box.outerX = box.x - number("Relative upper-left X:");
        box.outerY = box.y - number("Relative upper-left Y:");
        return box;
    }

    // The whole screen saved for a person to look at, as
    // ZV_SCREENSHOT_DIR/<name>_<width>x<height>.png; nothing without the
    // variable.
    void SaveScreen(const std::string& name) const
    {
        const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
        if (dir == nullptr)
            return;
        std::filesystem::create_directories(dir);
        GrabScreen(display_.name()).SaveFile(std::string(dir) + "/" + name + "_" + size_ + ".png", wxBITMAP_TYPE_PNG);
    }

    // File -> Open in the main window (the File menu's second item) by
    // keys, the path typed into the file dialog; what went wrong, or ""
    // once the dialog has gone.  Keys that come while the windows are still
    // settling open no menu: the operator presses again.
    std::string OpenFileFromMainWindow(const std::string& path) const
    {
        using std::chrono::seconds;
        const std::string main = WaitWindow("^Zorvane Server");
        if (main.empty())
            return "no main window";
        // A menu is a window of the program's own name.
        const auto menuShown = [&] { return !Windows("^ZVServer$").empty(); };
        std::string chooser;
        for (int attempt = 0; attempt < 5 && chooser.empty(); ++attempt) {
            X({"xdotool", "windowactivate", "--sync", main});
            X({"xdotool", "key", "--clearmodifiers", "F10"});
            if (!Eventually(menuShown, seconds(10)))
                continue;
            // Nothing is selected yet: "New", then "Open".
            X({"xdotool", "key", "--clearmodifiers", "Down", "Down", "Return"});
            chooser = WaitWindow("^Select a file$", seconds(10));
            if (chooser.empty())
                X({"xdotool", "key", "--clearmodifiers", "Escape"});
        }
        if (chooser.empty())
            return "no file dialog after File -> Open";
        X({"xdotool", "windowactivate", "--sync", chooser});
        X({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
        X({"xdotool", "type", "--delay", "30", path});
        return AcceptFileDialog(chooser) ? std::string() : "the file dialog stayed up";
    }

    // Return in the file dialog chooser, whose name is typed, until it has
    // gone.  The location's completion may take the first Return.  Return
    // is pressed again only when the dialog is still up long after: a
    // loaded machine may take seconds to close it, and a second Return then
    // would close the box the command shows next.
    bool AcceptFileDialog(const std::string& chooser) const
    {
        for (int attempt = 0; attempt < 5 && !Windows("^Select a file$").empty(); ++attempt) {
            X({"xdotool", "windowactivate", "--sync", chooser});
            X({"xdotool", "key", "--clearmodifiers", "Return"});
            Eventually([&] { return Windows("^Select a file$").empty(); }, std::chrono::seconds(20));
        }
        return Windows("^Select a file$").empty();
    }

private:
    OwnDisplay display_;
    std::string size_;
    std::unique_ptr<WindowManager> wm_;   // declared after the display: ends before it
    bool managed_ = false;
};

} // namespace zvtest
