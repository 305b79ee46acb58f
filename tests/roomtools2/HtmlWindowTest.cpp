// The HTML page window on a station without a server, over a small copy of
// the web site in the test's folder: the start address, the status field,
// the frame title, and where clicked links go.
#include "../common/GuiTestSupport.h"

#include "BrowserLauncher.h"
#include "HtmlPage.h"

#include <wx/filename.h>
#include <wx/html/htmlcell.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <fstream>

namespace {

// Records each URL instead of launching a browser, and reports every launch as succeeded.
class RecordingBrowser : public BrowserLauncher
{
public:
    bool Open(const wxString& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<wxString> urls;
};

void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the text byte for byte, and trunc overwrites a file left by an earlier
    // run.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The first cell that links to href, else null.
wxHtmlCell* FindLink(wxHtmlCell* cell, const wxString& href)
{
    // Searches depth first: a cell's own link first, then its children, then the next sibling, so
    // the first match in document order wins.
    for (; cell != nullptr; cell = cell->GetNext()) {
        if (cell->GetLink() != nullptr && cell->GetLink()->GetHref() == href)
            return cell;
        if (wxHtmlCell* inner = FindLink(cell->GetFirstChild(), href))
            return inner;
    }
    return nullptr;
}

class HtmlWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Web links reach the recorder instead of a real browser. The site is written relative to
        // the working directory, where the window looks for "web/index.html".
        SetBrowserLauncher(&browser);
        wxFileName::Mkdir("web", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteFile("web/index.html",
                  "<html><head><title>Start</title></head><body><p>Start page</p>"
                  "<p><a href=\"second.html\">Second page</a></p></body></html>\n");
        WriteFile("web/second.html",
                  "<html><head><title>Second</title></head><body><p>Second page</p>"
                  "<p><a href=\"http://example.org/standings\">Standings online</a></p></body></html>\n");
    }
    void TearDown() override
    {
        // Destroy is deferred, so pumping lets the frame go before the launcher is taken away.
        if (window != nullptr) {
            window->Destroy();
            guitest::Pump(30);
        }
        SetBrowserLauncher(nullptr);
    }

    void Open()
    {
        // A fixed size at the screen's corner keeps the link positions and screenshots
        // predictable; pumping lets the page load and lay out.
        window = new HtmlWindow(nullptr, wxID_ANY, "Zorvane Browser", wxPoint(0, 0), wxSize(1024, 768));
        window->Show();
        window->Raise();
        guitest::Pump(100);
    }

    // Clicks the link to href with the mouse, as a user would.
    void ClickLink(const wxString& href)
    {
        HtmlPage* page = window->Page();
        wxHtmlCell* cell = FindLink(page->GetInternalRepresentation(), href);
        ASSERT_NE(cell, nullptr) << href;
        // The cell's centre in document coordinates becomes client coordinates through the scroll
        // offset, then screen coordinates for the simulator.
        const wxPoint inDocument = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
        const wxPoint onScreen = page->ClientToScreen(page->CalcScrolledPosition(inDocument));
        wxUIActionSimulator sim;
        sim.MouseMove(onScreen);
        // Pumping between the move and the click lets the page see the pointer over the link
        // first.
        guitest::Pump(50);
        sim.MouseClick();
        guitest::Pump(150);
    }

    RecordingBrowser browser;
    HtmlWindow* window = nullptr;
};

TEST(HtmlWindowRules, StartAddressAndTitlePattern)
{
    EXPECT_EQ(HtmlStartAddress(false, "quiz.example"), "web/index.html");
    EXPECT_EQ(HtmlStartAddress(true, "quiz.example:8080"), "http://quiz.example:8080");
    // The pattern is filled like a format: the address comes out as given.
    const wxString pattern = HtmlTitlePattern("http://host/a%20b%s");
    // Every '%' of the address is doubled: "%20" becomes "%%20", so filling the pattern gives back
    // "%20" and the only real "%s" takes the page title.
    EXPECT_EQ(pattern, "Browser : http://host/a%%20b%%s");
    EXPECT_EQ(wxString::Format(pattern, "Page title"), "Browser : http://host/a%20b%s");
}

TEST_F(HtmlWindowTest, WithoutAServerShowsTheLocalSiteAndItsAddress)
{
    Open();
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_EQ(window->GetName(), "frame");
    wxStatusBar* status = window->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetName(), "status_line");
    EXPECT_EQ(status->GetFieldsCount(), 1);
    // The single status field shows the start address.
    EXPECT_EQ(status->GetStatusText(0), "web/index.html");
    HtmlPage* page = window->Page();
    EXPECT_EQ(page->GetName(), "htmlWindow");
    EXPECT_TRUE(page->ToText().Contains("Start page")) << page->ToText();
    guitest::SaveScreenshot(window, "htmlwindow_1024x768");
    // The frame's grab leaves out the status bar, a window of its own.
    guitest::SaveScreenshot(status, "htmlwindow_status_line");
    // After the resize, pumping lets the page lay out again before the second screenshot.
    window->SetSize(1920, 1080);
    guitest::Pump(100);
    guitest::SaveScreenshot(window, "htmlwindow_1920x1080");
}

TEST_F(HtmlWindowTest, RelativeLinkLoadsInPlaceAndWebLinkGoesToTheBrowser)
{
    Open();
    guitest::PointAt(window->Page());
    ClickLink("second.html");
    HtmlPage* page = window->Page();
    // Loading follows the click through the event loop, so the test pumps for up to 3000 ms until
    // the text appears.
    ASSERT_TRUE(guitest::PumpUntil([&] { return page->ToText().Contains("Second page"); }, 3000))
        << page->ToText();
    EXPECT_TRUE(page->GetOpenedPage().EndsWith("web/second.html")) << page->GetOpenedPage();
    // A page with a title names the frame after the start address.
    EXPECT_EQ(window->GetTitle(), "Browser : web/index.html");
    EXPECT_TRUE(browser.urls.empty());

    // A web link goes to the recorder once, and the page stays on second.html.
    ClickLink("http://example.org/standings");
    EXPECT_EQ(browser.urls, (std::vector<wxString>{"http://example.org/standings"}));
    EXPECT_TRUE(page->GetOpenedPage().EndsWith("web/second.html")) << page->GetOpenedPage();
    EXPECT_TRUE(page->ToText().Contains("Second page"));
}

TEST_F(HtmlWindowTest, AMissingStartFileLeavesAnEmptyPage)
{
    // Running from an empty folder leaves no "web/index.html" to load. The old directory is
    // restored right after Open so later tests find the site again.
    const wxString here = wxGetCwd();
    wxFileName::Mkdir("empty", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(wxSetWorkingDirectory("empty"));
    Open();
    wxSetWorkingDirectory(here);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "web/index.html");
    EXPECT_TRUE(window->Page()->ToText().Trim().Trim(false).empty()) << window->Page()->ToText();
    // With no page loaded, the title stays the one the constructor was given.
    EXPECT_EQ(window->GetTitle(), "Zorvane Browser");
}

} // namespace

// RunGuiTests starts the toolkit and runs these tests.
int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
