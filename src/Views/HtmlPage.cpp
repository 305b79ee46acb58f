#include "HtmlPage.h"

#include "BrowserLauncher.h"
#include "GenericController.h"
#include "GenericModel.h"

#include <wx/filesys.h>
#include <wx/fs_inet.h>

namespace {

// The toolkit reads "http://" addresses only through its internet handler;
// it is registered once, on the GUI thread, by the first page.
void EnsureInternetHandler()
{
    static bool added = false;
    if (!added) {
        wxFileSystem::AddHandler(new wxInternetFSHandler);
        added = true;
    }
}

} // namespace

wxString HtmlStartAddress(bool useServer, const wxString& serverHost)
{
    return useServer ? wxString::Format("http://%s", serverHost) : wxString("web/index.html");
}

wxString HtmlTitlePattern(const wxString& startAddress)
{
    wxString literal = startAddress;
    literal.Replace("%", "%%");
    return "Browser : " + literal;
}

HtmlPage::HtmlPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxHtmlWindow(parent, id, pos, size, wxHW_SCROLLBAR_AUTO, "htmlWindow")
{
    EnsureInternetHandler();
}

void HtmlPage::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    if (link.GetHref().StartsWith("http://")) {
        GetBrowserLauncher().Open(link.GetHref());
        return;
    }
    wxHtmlWindow::OnLinkClicked(link);
}

HtmlWindow::HtmlWindow(wxWindow*, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, id, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");

    const bool useServer = theController != nullptr && theController->GetUseServer();
    const wxString start = HtmlStartAddress(useServer, useServer && theModel ? theModel->GetServerHost() : wxString());

    page_ = new HtmlPage(this, wxID_ANY, wxDefaultPosition, wxSize(800, 600));
    // A missing start file leaves the page empty; the toolkit logs it.
    page_->LoadPage(start);
    // From here on a page that has a title renames the frame; one without
    // leaves the frame's title as it is.
    page_->SetRelatedFrame(this, HtmlTitlePattern(start));
    page_->SetRelatedStatusBar(0);
    SetStatusText(start, 0);
    page_->Show();
}
