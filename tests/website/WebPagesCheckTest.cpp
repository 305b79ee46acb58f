// Every page of a full build with the installed templates passes tidy
// without errors, and one page of each kind renders in headless Chromium; the screenshots at
// 1024x768 and 1920x1080 go to the build's screenshots folder for a person
// to look at.
#include "WebFixture.h"

#include <dirent.h>

#include "RunProgram.h"

using namespace website_test;

namespace {

class WebPages : public WebFixture
{
};

std::vector<std::string> HtmlFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(WebPages, EveryPagePassesTidyAndRendersInChromium)
{
    InstalledTemplates();
    AddTournament();
    Statistic("Open", {2, 3, 4, 5});
    Statistic("Senior Div/A", {3});
    Schedule(1900000000, "Room 9", "Round 9", {"Hawks", "Lions", "Eagles"}, {"Open"});
    wxArrayString listed;
    listed.Add("Open");
    listed.Add("Senior Div/A");
    theTournamentModel->SetWebStats(listed);
    Build();

    const std::vector<std::string> pages = HtmlFiles(root);
    // The 14 pages of the site, and the ticker tape the build writes at
    // its fourth stage.
    ASSERT_EQ(pages.size(), 15u);
    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    const std::string shotDir = shots ? shots : TestFolder() + "/screenshots";
    Shell("mkdir -p '" + shotDir + "'");

    const std::vector<std::string> kinds = {"statindex.html",     "open_index.html",     "open_teamstandings.html",
                                            "open_indstandings.html", "hawks_schedule.html", "scoresheet2.html"};
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const std::string path = root + "/" + page;
        int status = -1;
        const std::string report = zvtest::RunProgram({"tidy", "-errors", "-q", path}, &status, true);
        EXPECT_GE(status, 0);
        EXPECT_LT(status, 2) << report;

        // One page of each kind is enough for Chromium: the others are the
        // same templates with other rows, and each run takes seconds.
        if (std::find(kinds.begin(), kinds.end(), page) == kinds.end())
            continue;
        for (const char* size : {"1024,768", "1920,1080"}) {
            std::string tag = size;
            tag[tag.find(',')] = 'x';
            const std::string shot = shotDir + "/website-" + page.substr(0, page.size() - 5) + "-" + tag + ".png";
            std::remove(shot.c_str());
            const std::string out = zvtest::RunProgram(
                {"chromium", "--headless=old", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                 "--user-data-dir=" + TestFolder() + "/chromium-profile", "--screenshot=" + shot,
                 std::string("--window-size=") + size, "file://" + path},
                &status, true);
            EXPECT_EQ(status, 0) << out;
            struct stat info {};
            EXPECT_EQ(::stat(shot.c_str(), &info), 0) << out;
            EXPECT_GT(info.st_size, 1000) << shot;
        }
    }
}

} // namespace
