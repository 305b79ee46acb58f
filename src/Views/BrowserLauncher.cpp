#include "BrowserLauncher.h"

#include "LogFile.h"
#include "Utilities.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

BrowserLauncher* installed = nullptr;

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
    const std::string program(program_.utf8_str());
    const std::string address(url.utf8_str());
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};

    // This process keeps its stop signals blocked for the thread that waits
    // for them; the browser starts with none blocked and their usual
    // effect, so that it can be stopped like any other program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stopSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Nothing of this process but the standard streams goes along: a
    // browser outlives the server and would otherwise keep its listening
    // port, its tournament file and its single-instance lock open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The time zone as the browser would find it without this process.
    std::vector<char*> environment = childEnvironment();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        logError(ZV_HERE, "Unable to start the browser %s", program.c_str());
        return false;
    }
    // Reaped on a thread of its own; a failing exit status is logged.
    std::thread([pid, program] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0)
            logError(ZV_HERE, "Browser %s ended with status %d", program.c_str(), code);
    }).detach();
    return true;
}
