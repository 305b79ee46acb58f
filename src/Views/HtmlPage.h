// A small browser window of the room station: a frame with one status field
// that shows either the tournament server's start page or the local copy of
// the static web site.  Links to web addresses leave for the system browser
// (GetBrowserLauncher); every other link loads in place.
#pragma once

#include <wx/frame.h>
#include <wx/html/htmlwin.h>

// The page control.
class HtmlPage : public wxHtmlWindow
{
public:
    HtmlPage(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
};

// The frame; it has no parent whatever it is given.
class HtmlWindow : public wxFrame
{
public:
    HtmlWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    HtmlPage* Page() const { return page_; }

private:
    HtmlPage* page_ = nullptr;
};

// Where the window starts: "http://<host>" when the station uses a server,
// else the web site's copy in the working folder, "web/index.html".
wxString HtmlStartAddress(bool useServer, const wxString& serverHost);

// The frame-title pattern the page fills with a page's title: the start
// address stands in it literally, so any "%" in it is doubled.
wxString HtmlTitlePattern(const wxString& startAddress);
