// The system browser gets the address as one argument of its own.
#include "BrowserLauncher.h"
#include "GuiTestSupport.h"
#include "Utilities.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "LogFile.h"
#include "ThreadNames.h"
#include "WaitUntil.h"

namespace {

class RecordingLauncher : public BrowserLauncher
{
public:
    bool Open(const wxString& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<wxString> urls;
};

// Writes an executable stand-in for the browser into the test's folder and
// answers its path; out, where it reports, is removed first.
wxString FakeBrowser(const wxString& name, const wxString& out, const wxString& text)
{
    const wxString script = wxFileName::GetCwd() + "/" + name;
    if (wxFileExists(out))
        wxRemoveFile(out);
    {
        wxFFile f(script, "w");
        f.Write(text);
    }
    chmod(script.fn_str(), 0755);
    return script;
}

// A Python stand-in for the browser: body sets `report`, which the script
// writes to out in one step (a temporary file, renamed).
wxString PythonBrowser(const wxString& name, const wxString& out, const wxString& body)
{
    return FakeBrowser(name, out,
                       "#!/usr/bin/env python3\nimport os\n" + body + "open('" + out + ".tmp', 'w').write(report)\n"
                       "os.rename('" + out + ".tmp', '" + out + "')\n");
}

// What the stand-in wrote to out; empty when nothing came within 30 s
// (a Python start on a loaded machine can take seconds).
wxString WaitForReport(const wxString& out)
{
    wxString got;
    if (guitest::PumpUntil([&] { return wxFileExists(out); }, 30000))
        wxFFile(out).ReadAll(&got);
    else
        ADD_FAILURE() << "the browser wrote no " << out;
    return got;
}

TEST(Browser, InstalledLauncherReceivesTheAddressAndNullRestoresTheSystemBrowser)
{
    RecordingLauncher fake;
    SetBrowserLauncher(&fake);
    EXPECT_TRUE(GetBrowserLauncher().Open("http://quizhost"));
    EXPECT_EQ(fake.urls, std::vector<wxString>{"http://quizhost"});
    SetBrowserLauncher(nullptr);
    EXPECT_NE(dynamic_cast<SystemBrowserLauncher*>(&GetBrowserLauncher()), nullptr);
}

TEST(Browser, AddressIsOneArgumentThatNoCommandProcessorReads)
{
    const wxString dir = wxFileName::GetCwd();
    const wxString out = dir + "/browser-args";
    const wxString script =
        FakeBrowser("fake-browser", out, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + out + "'; done\n");

    const wxString url = "http://host/a b;touch pwned $(id)`id` 'q'";
    SystemBrowserLauncher launcher(script);
    ASSERT_TRUE(launcher.Open(url));
    ASSERT_TRUE(guitest::PumpUntil([&] { return wxFileExists(out); }, 30000));
    guitest::Pump(100);
    wxString got;
    wxFFile(out).ReadAll(&got);
    EXPECT_EQ(got, "[" + url + "]\n");
    EXPECT_FALSE(wxFileExists(dir + "/pwned"));
}

// The program keeps SIGINT and SIGTERM blocked for the thread that waits for
// them; the browser it starts must not inherit that, or it could not be
// stopped by them.
TEST(Browser, StartsWithTheStopSignalsUnblocked)
{
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stopSignals, &before), 0);

    const wxString out = wxFileName::GetCwd() + "/browser-mask";
    // Not a shell script: a shell may set its own mask as it starts.
    const wxString script = PythonBrowser(
        "mask-browser", out,
        "report = ''.join(l for l in open('/proc/self/status') if l.startswith(('SigBlk:', 'SigIgn:')))\n");
    SystemBrowserLauncher launcher(script);
    const bool opened = launcher.Open("http://quizhost/");
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(opened);
    wxString got = WaitForReport(out);
    ASSERT_FALSE(got.empty());
    // Bits 1 (SIGINT) and 14 (SIGTERM) of either mask, counted from 0.
    for (const wxString& line : wxSplit(got.Trim(), '\n')) {
        unsigned long long mask = 0;
        ASSERT_TRUE(line.AfterFirst('\t').Trim().ToULongLong(&mask, 16)) << line;
        EXPECT_EQ(mask & ((1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1))), 0u) << line;
    }
}

// The program pins its own time zone when TZ is unset; the browser reads
// the zone as it would have without that pin, and a zone the user set
// goes along unchanged.
TEST(Browser, SeesTheTimeZoneAsTheUserLeftIt)
{
    const char* given = std::getenv("TZ");
    const std::string kept = given ? given : "";
    const bool hadZone = given != nullptr;
    struct Case {
        const char* userZone;   // null: unset
        const char* expected;
    } cases[] = {{nullptr, "[unset]"}, {"Europe/Berlin", "[Europe/Berlin]"}, {"", "[]"}};
    for (const Case& c : cases) {
        if (c.userZone)
            setenv("TZ", c.userZone, 1);
        else
            unsetenv("TZ");
        pinLocalTimeZone();
        const wxString out = wxFileName::GetCwd() + "/browser-zone";
        const wxString script = FakeBrowser(
            "zone-browser", out, "#!/bin/sh\nprintf '[%s]' \"${TZ-unset}\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
        SystemBrowserLauncher launcher(script);
        ASSERT_TRUE(launcher.Open("http://quizhost/"));
        EXPECT_EQ(WaitForReport(out).utf8_string(), c.expected) << (c.userZone ? c.userZone : "(unset)");
    }
    if (hadZone)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A browser outlives the server: none of the server's descriptors (its
// listening port, tournament file, lock) may go along with it.
TEST(Browser, TakesNoDescriptorOfTheServerAlong)
{
    const wxString out = wxFileName::GetCwd() + "/browser-fds";
    // Without close-on-exec, as the log's; numbered above what the script
    // opens for itself.
    const int opened0 = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened0, 0);
    const int held = ::fcntl(opened0, F_DUPFD, 60);
    ::close(opened0);
    ASSERT_GE(held, 60);
    const wxString script = PythonBrowser(
        "fds-browser", out, "report = ' '.join(str(f) for f in sorted(int(f) for f in os.listdir('/proc/self/fd')))\n");
    SystemBrowserLauncher launcher(script);
    const bool opened = launcher.Open("http://quizhost/");
    ::close(held);
    ASSERT_TRUE(opened);
    const wxString got = WaitForReport(out);
    ASSERT_FALSE(got.empty());
    long number = 0;
    for (const wxString& fd : wxSplit(got, ' '))
        if (fd.ToLong(&number) && number == held)
            ADD_FAILURE() << "descriptor " << held << " went along: " << got;
}

std::string ReadLogFile()
{
    std::ifstream in(theLog->currentPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stand-in browser that writes its pid to out, then runs the shell line
// last.
wxString PidBrowser(const wxString& name, const wxString& out, const wxString& last)
{
    return FakeBrowser(name, out,
                       "#!/bin/sh\necho $$ > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n" + last + "\n");
}

// The pid a stand-in browser wrote to out, once it is there.
pid_t WaitForPid(const wxString& out)
{
    long pid = 0;
    if (!WaitForReport(out).Trim().ToLong(&pid))
        ADD_FAILURE() << "no pid in " << out;
    return static_cast<pid_t>(pid);
}

// A browser that has ended is reaped (no zombie is left) and a failing
// status is logged; one that is still open does not hold up the reaper's
// stop, which ends its thread and leaves the browser running.
TEST(Browser, TheReaperWaitsForEndedBrowsersAndStopsWithoutWaitingForAnOpenOne)
{
    const wxString dir = wxFileName::GetCwd();
    BrowserReaper reaper;
    const size_t logStart = ReadLogFile().size();
    // The system's reaper may run already, for the browsers of other tests.
    const size_t others = zv_test::ThreadsNamed("zv-browsers");

    const wxString failedOut = dir + "/browser-failed";
    const wxString failingScript = PidBrowser("failing-browser", failedOut, "exit 3");
    SystemBrowserLauncher failing(failingScript, &reaper);
    ASSERT_TRUE(failing.Open("http://quizhost/"));
    const pid_t failedPid = WaitForPid(failedOut);
    ASSERT_GT(failedPid, 0);
    // Reaped: the process is gone, not a zombie waiting for its parent.
    EXPECT_TRUE(zv_test::WaitUntil([&] { return ::kill(failedPid, 0) != 0; }));
    const std::string failedLine = "Browser " + failingScript.utf8_string() + " ended with status 3";
    EXPECT_TRUE(zv_test::WaitUntil([&] { return ReadLogFile().substr(logStart).find(failedLine) != std::string::npos; }));

    const wxString openOut = dir + "/browser-open";
    SystemBrowserLauncher staying(PidBrowser("staying-browser", openOut, "exec sleep 600"), &reaper);
    ASSERT_TRUE(staying.Open("http://quizhost/"));
    const pid_t openPid = WaitForPid(openOut);
    ASSERT_GT(openPid, 0);
    EXPECT_TRUE(zv_test::WaitUntil([&] { return zv_test::ThreadsNamed("zv-browsers") == others + 1; }));

    const auto stopping = std::chrono::steady_clock::now();
    reaper.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_TRUE(zv_test::ThreadsNamedBecome("zv-browsers", others)) << zv_test::ThreadsNamed("zv-browsers");
    EXPECT_EQ(::kill(openPid, 0), 0) << "the browser was ended or reaped with the reaper";
    ::kill(openPid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(openPid, &status, 0), openPid);
}

TEST(Browser, AProgramThatCannotStartIsAFailure)
{
    SystemBrowserLauncher launcher(wxFileName::GetCwd() + "/no-such-browser");
    EXPECT_FALSE(launcher.Open("http://quizhost/"));
}

} // namespace
