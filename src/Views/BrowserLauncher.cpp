#include "BrowserLauncher.h"

#include "LogFile.h"
#include "Utilities.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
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
    (reaper_ != nullptr ? *reaper_ : SystemBrowserReaper()).Watch(pid, program);
    return true;
}

BrowserReaper& SystemBrowserReaper()
{
    static BrowserReaper reaper;
    return reaper;
}

BrowserReaper::~BrowserReaper()
{
    Stop();
}

void BrowserReaper::Watch(pid_t pid, const std::string& program)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_)
            return;
        children_.emplace_back(pid, program);
        if (!thread_.Joinable())
            thread_.Start("zv-browsers", [this] { Run(); });
    }
    wake_.notify_one();
}

void BrowserReaper::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        std::vector<std::pair<std::string, int>> failed;
        for (auto child = children_.begin(); child != children_.end();) {
            int status = 0;
            pid_t got;
            do
                got = ::waitpid(child->first, &status, WNOHANG);
            while (got < 0 && errno == EINTR);
            if (got == 0) {
                ++child;
                continue;
            }
            // Ended, or no longer ours to wait for (nothing to say then).
            const int code = got < 0 ? 0 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code != 0)
                failed.emplace_back(child->second, code);
            child = children_.erase(child);
        }
        if (!failed.empty()) {
            hold.unlock();
            for (const auto& [program, code] : failed)
                logError(ZV_HERE, "Browser %s ended with status %d", program.c_str(), code);
            hold.lock();
            continue;
        }
        if (children_.empty())
            wake_.wait(hold, [this] { return stopping_ || !children_.empty(); });
        else
            wake_.wait_for(hold, std::chrono::milliseconds(200), [this] { return stopping_; });
    }
}

void BrowserReaper::Stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.Join();
}
