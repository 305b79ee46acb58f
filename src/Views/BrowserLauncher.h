// Opens a web address in the system's browser.  The room window's Info
// command and the HTML page window hand their outside links here; tests
// install a recording launcher instead.
#pragma once

#include <wx/string.h>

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

// The system browser: "xdg-open" with the address as its one argument,
// started without a command processor; a failing exit status is logged.
class SystemBrowserLauncher : public BrowserLauncher
{
public:
    explicit SystemBrowserLauncher(wxString program = "xdg-open") : program_(std::move(program)) {}
    bool Open(const wxString& url) override;

private:
    wxString program_;
};
