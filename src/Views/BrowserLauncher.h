// Opens a web address in the system's browser.  The room window's Info
// command and the HTML page window hand their outside links here; tests
// install a recording launcher instead.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <wx/string.h>

#include "ZvThread.h"

class BrowserLauncher
{
public:
    virtual ~BrowserLauncher() = default;
    // Starts the browser on url without waiting for it; false when it could
    // not be started.
    virtual bool Open(const wxString& url) = 0;
};

// Installs the launcher (not owned); null restores the system browser.
void SetBrowserLauncher(BrowserLauncher* launcher);

// The installed launcher, else the system browser.
BrowserLauncher& GetBrowserLauncher();

// Waits for the browsers the program started, so that none is left a
// zombie, and logs a failing exit status ("Browser %s ended with status
// %d").  One thread, started with the first browser and owned here: it
// looks at the browsers still open five times a second and sleeps while
// there are none.  Stop ends it at once, without waiting for a browser that
// is still open (a browser outlives the server; the system reaps it then).
class BrowserReaper
{
public:
    BrowserReaper() = default;
    ~BrowserReaper();   // Stop
    BrowserReaper(const BrowserReaper&) = delete;
    BrowserReaper& operator=(const BrowserReaper&) = delete;

    // Takes the child pid, started as program, into the watch; after Stop
    // nothing is watched any more.
    void Watch(pid_t pid, const std::string& program);
    // Ends the thread and joins it; for good.  Any thread but its own.
    void Stop();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::pair<pid_t, std::string>> children_;   // still open, with their program
    bool stopping_ = false;
    zv::WorkerThread thread_;   // last: joined before the rest goes
};

// The reaper of the system browser; the shutdown sequence stops it.
BrowserReaper& SystemBrowserReaper();

// The system browser: "xdg-open" with the address as its one argument,
// started without a command processor; a failing exit status is logged by
// the reaper (null: the system's).
class SystemBrowserLauncher : public BrowserLauncher
{
public:
    explicit SystemBrowserLauncher(wxString program = "xdg-open", BrowserReaper* reaper = nullptr)
        : program_(std::move(program)), reaper_(reaper)
    {
    }
    bool Open(const wxString& url) override;

private:
    wxString program_;
    BrowserReaper* reaper_;
};
