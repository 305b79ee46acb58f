#include "BrowserLauncher.h"

#include "LogFile.h"

#include <wx/process.h>
#include <wx/utils.h>

#include <vector>

namespace {

BrowserLauncher* installed = nullptr;

// Reports how the opener ended and deletes itself; the toolkit calls it on
// the GUI thread.
class OpenerProcess : public wxProcess
{
public:
    explicit OpenerProcess(const wxString& program) : program_(program) {}
    void OnTerminate(int, int status) override
    {
        if (status != 0)
            logError(ZV_HERE, "Browser %s ended with status %d",
                     static_cast<const char*>(program_.utf8_str()), status);
        delete this;
    }

private:
    wxString program_;
};

} // namespace

void SetBrowserLauncher(BrowserLauncher* launcher)
{
    installed = launcher;
}

BrowserLauncher& GetBrowserLauncher()
{
    static SystemBrowserLauncher system;
    return installed != nullptr ? *installed : system;
}

bool SystemBrowserLauncher::Open(const wxString& url)
{
    // The address is one argument of its own: nothing in it is read by a
    // command processor.
    const wxScopedCharBuffer program = program_.utf8_str();
    const wxScopedCharBuffer address = url.utf8_str();
    const char* argv[] = {program.data(), address.data(), nullptr};
    auto* process = new OpenerProcess(program_);
    const long pid = wxExecute(argv, wxEXEC_ASYNC, process);
    if (pid <= 0) {
        logError(ZV_HERE, "Unable to start the browser %s", program.data());
        return false;
    }
    return true;
}
