// The software update: which version lines count as newer, and the whole
// check against a small update site on loopback (update_site.py) with a
// manual clock and a recording prompt.  A downloaded installer is a script
// that would leave a marker file if anything ran it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>

#include "PythonPeer.h"
#include "../model/ModelFixture.h"
#include "HttpFile.h"
#include "Narrow.h"
#include "Prompt.h"
#include "ServerProcess.h"
#include "SoftwareUpdate.h"
#include "StationUtils.h"
#include "ZvClock.h"

namespace {

using model_test::ReadFile;

TEST(FindNewerVersion, ComparesMajorMinorLetterAndBuild)
{
    struct Case {
        const char* line;
        bool newer;
    };
    const Case cases[] = {
        {"5.4 J91 http://h/a", true},  {"5.4 K1 http://h/a", true},  {"5.5 A1 http://h/a", true},
        {"6.0 A0 http://h/a", true},   {"5.4 J90 http://h/a", false}, {"5.3 Z99 http://h/a", false},
        {"5.4 I999 http://h/a", false}, {"4.9 Z9 http://h/a", false},  {"", false},
    };
    // A non-empty result, which is the rest of the first newer line, is the only sign of a newer
    // version.
    for (const Case& c : cases)
        EXPECT_EQ(!FindNewerVersion(c.line, "5.4 J90").empty(), c.newer) << c.line;
}

// "5.5 A1" is also newer, but the result comes from the first newer line in list order, not from
// the highest version.
TEST(FindNewerVersion, FirstNewerLineWinsWhateverTheLineEnds)
{
    const char* const lists[] = {
        "5.3 Z99 http://h/old\n5.4 J91  http://h/one  notes\n5.5 A1 http://h/two\n",
        "5.3 Z99 http://h/old\r\n5.4 J91  http://h/one  notes\r\n5.5 A1 http://h/two\r\n",
        "5.3 Z99 http://h/old\r5.4 J91  http://h/one  notes\r5.5 A1 http://h/two",
    };
    // The result drops the version fields, the spaces after them and the line end, but keeps the
    // spaces inside the rest, for "\n", "\r\n" and a bare "\r" alike.
    for (const char* list : lists)
        EXPECT_EQ(FindNewerVersion(list, "5.4 J90"), "http://h/one  notes") << list;
    // A line equal to the installed version is not newer, so this list yields the empty string.
    EXPECT_EQ(FindNewerVersion("5.4 J90 http://h/same\n5.2 A1 http://h/old\n", "5.4 J90"), "");
}

// Answers the update question as told and records every message and progress step.
class RecordingPrompt : public Prompt
{
public:
    // Each message is stored as "caption: message", the form of the kNo… and kQuestion constants.
    // Only a yes/no question gets the scripted answer; any other message is acknowledged with
    // wxOK.
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(toNarrow(caption) + ": " + toNarrow(message));
        return (style & wxYES_NO) ? answer : wxOK;
    }
    // Only the title is kept, so each progress run starts with one plain entry followed by "value
    // message" steps.
    void ProgressStart(const wxString& title, const wxString&, int, const ProgressLook&) override
    {
        progress.push_back(toNarrow(title));
    }
    bool ProgressUpdate(int value, const wxString& message) override
    {
        progress.push_back(std::to_string(value) + " " + toNarrow(message));
        return false;   // a Cancel press: the download goes on regardless
    }
    std::vector<std::string> messages;
    std::vector<std::string> progress;
    // The default of yes lets a check go on to download; the tests that want it to stop set wxNO.
    int answer = wxYES;
};

// update_site.py serving a folder, for the life of the object.
class UpdateSite
{
public:
    // The peer serves the given folder, so files written there with Serve are what the update
    // check fetches.
    explicit UpdateSite(const std::string& root) : peer_("tests/update/update_site.py", root) {}
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(peer_.Port()); }

private:
    zvtest::PythonPeer peer_;
};

const char* const kNoContact = "Software Updates: Unable to contact update site.\nTry again later.";
const char* const kNoUpdate = "Software Updates: No update available.\nTry again later.";
const char* const kQuestion = "Software Updates: Would you like to check for an update?";
// The fixed manual clock reading in seconds; next-check expectations are this plus 604800, one
// week.
constexpr long long kNow = 1800000000;

class SoftwareUpdateTest : public model_test::ModelFixture
{
protected:
    // The clock and the prompt are installed before any check runs, so the test sees every
    // question and no real time.
    void SetUp() override
    {
        ModelFixture::SetUp();
        zv::SetClock(&clock);
        SetPrompt(&prompt);
        // A read wait of 5000 ms leaves the loopback peer time to answer; TearDown sets it back to
        // 0.
        HttpFile::SetReadWaitMs(5000);
        root = model_test::TestFolder() + "/site";
        ::mkdir(root.c_str(), 0755);
        marker = model_test::TestFolder() + "/installer-ran";
        std::remove(marker.c_str());
        // Files downloaded by an earlier test are removed, so Downloaded() reflects this test
        // alone.
        for (const char* name : {"updates", "zvi.exe"})
            wxRemoveFile(UpdateFilePath(name));
        // Every file any test serves is removed, so a variant left behind cannot change what this
        // test fetches.
        for (const char* name : {"updates", "updates.nolength", "zvi.sh", "zvi.sh.short", "zvi.sh.nolength",
                                 "zvi.sh.extra"})
            std::remove((root + "/" + name).c_str());
        // The installer only creates the marker file, so the marker existing is the evidence that
        // something ran it.
        installer = "#!/bin/sh\ntouch '" + marker + "'\n";
    }
    void TearDown() override
    {
        HttpFile::SetReadWaitMs(0);
        SetPrompt(nullptr);
        zv::SetClock(nullptr);
        ModelFixture::TearDown();
    }

    // The body replaces any earlier file of the same name. The executable bit makes the script
    // runnable if anything were to start it.
    void Serve(const std::string& name, const std::string& body, bool executable = false)
    {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
        if (executable)
            ::chmod(path.c_str(), 0755);
    }
    // This replaces the settings with the site line alone, so each call starts from the same
    // settings.
    void UseSite(const std::string& url) { WriteSettings("/Update/Site=" + url + "\n"); }
    bool Downloaded(const char* name) const { return wxFileExists(UpdateFilePath(name)); }

    zv::ManualClock clock{kNow};
    RecordingPrompt prompt;
    std::string root;
    std::string marker;
    std::string installer;
};

TEST_F(SoftwareUpdateTest, OnlyOlderVersionsMoveTheNextCheckAWeekOn)
{
    UpdateSite site(root);
    // Neither entry is newer than "5.4 J90", so their unreachable port-1 addresses are never
    // fetched.
    const std::string list = "5.3 Z99 http://127.0.0.1:1/old.sh\r\n5.4 J90 http://127.0.0.1:1/same.sh\r\n";
    Serve("updates", list);
    UseSite(site.Url() + "/");
    CheckForUpdates(false);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{kQuestion, kNoUpdate}));
    WriteSettings(Settings());   // read back what was saved
    // Only the no-update outcome moves the next check on: kNow + 604800 is one week after the
    // check.
    EXPECT_EQ(theConfig->getConfig("/NextUpdateCheck="), std::to_string(kNow + 604800));
    EXPECT_EQ(theConfig->getConfig("/LastUpdateCheck="), std::to_string(kNow));
    EXPECT_TRUE(Downloaded("updates"));
    ASSERT_GE(prompt.progress.size(), 3u);
    EXPECT_EQ(prompt.progress[0], "Check in with Server");
    EXPECT_EQ(prompt.progress[1], "0 Checking in with the server.");
    // The final progress step reports received bytes over announced bytes, both equal to the
    // list's length when the whole list arrived.
    EXPECT_EQ(prompt.progress.back(), "100 Downloading Getting list of files to update (" + std::to_string(list.size()) + "/" +
                                          std::to_string(list.size()) + ")");
}

TEST_F(SoftwareUpdateTest, NothingIsAskedBeforeTheNextCheckUnlessForced)
{
    // The next check lies 10 seconds ahead of the clock, so an unforced check stays silent.
    WriteSettings("/NextUpdateCheck==" + std::to_string(kNow + 10) + "\n");
    CheckForUpdates(false);
    EXPECT_TRUE(prompt.messages.empty());
    prompt.answer = wxNO;
    // Forcing asks the question despite the date, and the "no" answer ends the check there.
    CheckForUpdates(true);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{kQuestion}));
}

TEST_F(SoftwareUpdateTest, NoWritesNothing)
{
    // Refusing the question leaves the settings byte for byte unchanged and fetches no list.
    UpdateSite site(root);
    Serve("updates", "5.3 Z99 http://127.0.0.1:1/old.sh\n");
    UseSite(site.Url());
    const std::string before = Settings();
    prompt.answer = wxNO;
    CheckForUpdates(false);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{kQuestion}));
    EXPECT_EQ(Settings(), before);
    EXPECT_FALSE(Downloaded("updates"));
}

TEST_F(SoftwareUpdateTest, AnUnreachableOrSilentSiteIsAFailureAndWritesNothing)
{
    UpdateSite site(root);
    Serve("updates.nolength", "5.3 Z99 http://127.0.0.1:1/old.sh\n");
    const std::string sites[] = {
        "",                                                       // no site set
        "http://127.0.0.1:" + std::to_string(zvtest::FreePort()),  // nobody listens
        site.Url(),                                               // the list comes without a length
    };
    for (const std::string& url : sites) {
        UseSite(url);
        const std::string before = Settings();
        prompt.messages.clear();
        CheckForUpdates(false);
        // All three failures, including a site that answers without a length, end with the same
        // "unable to contact" message and no saved dates.
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{kQuestion, kNoContact})) << url;
        EXPECT_EQ(Settings(), before) << url;
        EXPECT_FALSE(Downloaded("updates")) << url;
    }
}

TEST_F(SoftwareUpdateTest, AnIncompleteInstallerIsDeleted)
{
    UpdateSite site(root);
    Serve("updates", "5.4 J91 " + site.Url() + "/zvi.sh  the next build\n");
    UseSite(site.Url());
    // A short installer and one without a length are both treated as a failed contact. The served
    // variant is removed after each round, so the next round serves only its own.
    for (const char* served : {"zvi.sh.short", "zvi.sh.nolength"}) {
        Serve(served, installer, true);
        const std::string before = Settings();
        prompt.messages.clear();
        CheckForUpdates(false);
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{kQuestion, kNoContact})) << served;
        EXPECT_FALSE(Downloaded("zvi.exe")) << served;
        EXPECT_EQ(Settings(), before) << served;
        std::remove((root + "/" + served).c_str());
    }
}

TEST_F(SoftwareUpdateTest, AWholeInstallerIsSavedAndNeverStarted)
{
    UpdateSite site(root);
    // "5.4 J90" equals the installed version, so "5.4 K1" is the first newer line and its script
    // is the one downloaded.
    Serve("updates", "5.4 J90 " + site.Url() + "/old.sh\n5.4 K1 " + site.Url() + "/zvi.sh  notes\n");
    Serve("zvi.sh", installer, true);
    UseSite(site.Url());
    CheckForUpdates(false);
    const wxString saved = UpdateFilePath("zvi.exe");
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0], kQuestion);
    // The final message must name the saved file's full path.
    EXPECT_NE(prompt.messages[1].find(toNarrow(saved)), std::string::npos) << prompt.messages[1];
    EXPECT_EQ(ReadFile(toNarrow(saved)), installer);
    ::usleep(200000);   // time enough for a started script to have left its marker
    EXPECT_FALSE(wxFileExists(marker));
    WriteSettings(Settings());
    // A successful download also sets the next check one week on.
    EXPECT_EQ(theConfig->getConfig("/NextUpdateCheck="), std::to_string(kNow + 604800));
    EXPECT_EQ(prompt.progress.back(), "100 Downloading ZorvaneInstaller (" + std::to_string(installer.size()) + "/" +
                                          std::to_string(installer.size()) + ")");
}

TEST_F(SoftwareUpdateTest, BytesBeyondTheAnnouncedLengthAreIgnored)
{
    UpdateSite site(root);
    Serve("zvi.sh.extra", installer);
    std::string copy;
    // DownloadUrlToFile is called directly here, with only the extra-bytes variant on the site.
    // The copy and the saved file must both equal the installer exactly.
    EXPECT_TRUE(DownloadUrlToFile(site.Url() + "/zvi.sh", "ZorvaneInstaller", "zvi.exe", &copy));
    EXPECT_EQ(copy, installer);
    EXPECT_EQ(ReadFile(toNarrow(UpdateFilePath("zvi.exe"))), installer);
}

} // namespace
