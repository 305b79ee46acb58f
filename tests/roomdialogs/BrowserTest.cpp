// The system browser gets the address as one argument of its own.
#include "BrowserLauncher.h"
#include "GuiTestSupport.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <sys/stat.h>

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
    const wxString script = dir + "/fake-browser";
    const wxString out = dir + "/browser-args";
    if (wxFileExists(out))
        wxRemoveFile(out);
    {
        wxFFile f(script, "w");
        f.Write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + out + "'; done\n");
    }
    chmod(script.fn_str(), 0755);

    const wxString url = "http://host/a b;touch pwned $(id)`id` 'q'";
    SystemBrowserLauncher launcher(script);
    ASSERT_TRUE(launcher.Open(url));
    ASSERT_TRUE(guitest::PumpUntil([&] { return wxFileExists(out); }, 5000));
    guitest::Pump(100);
    wxString got;
    wxFFile(out).ReadAll(&got);
    EXPECT_EQ(got, "[" + url + "]\n");
    EXPECT_FALSE(wxFileExists(dir + "/pwned"));
}

} // namespace
