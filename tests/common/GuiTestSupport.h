// What every window test needs: one wx application for the whole binary,
// event pumping with a deadline, the pointer moved before simulated input,
// and screenshots a person can look at.
//
// A test binary with windows defines its main as
//     int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
// and is registered with the label "gui" (it then runs on a display of its
// own, see run-on-own-display.sh).
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace guitest {

// Handles pending events, idle events and the toolkit's own queue once.
inline void PumpOnce()
{
    if (wxTheApp == nullptr)
        return;
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr) {
        while (loop->Pending())
            loop->Dispatch();
        loop->ProcessIdle();
    } else {
        wxYield();
    }
}

// Pumps events for about ms milliseconds.
inline void Pump(int ms = 50)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

// Pumps events until done() holds or the time is up; answers done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Without a window manager simulated keys reach the window under the
// pointer: put the pointer over w (and give it the focus) first.
inline void PointAt(wxWindow* w)
{
    wxUIActionSimulator sim;
    wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    w->SetFocus();
    Pump(60);
}

// A real mouse click in the middle of w (simulated input goes where the
// pointer is, as a person's would).
inline void ClickWithMouse(wxWindow* w)
{
    wxUIActionSimulator sim;
    const wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Pump(40);
    sim.MouseClick();
    Pump(120);
}

// The folder for screenshots a person should look at (build/screenshots).
inline wxString ScreenshotDir()
{
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    wxString d = dir != nullptr ? wxString::FromUTF8(dir) : wxString("screenshots");
    wxFileName::Mkdir(d, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return d;
}

// Saves what the operator sees of base, with the window over it (if any)
// drawn where it stands on the screen, as <dir>/<name>.png; answers the
// path, or "" when the grab failed.  Each window is read from its own
// pixels: a grab of the screen can still hold an earlier window's pixels
// where a later one has not been composed in.
inline wxString SaveScreenshotWithOver(wxWindow* base, wxWindow* over, const wxString& name)
{
    Pump(200);
    base->Update();
    if (over != nullptr)
        over->Update();
    const wxSize size = base->GetSize();
    if (size.x <= 0 || size.y <= 0)
        return wxString();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC mem(bmp);
        wxWindowDC below(base);
        mem.Blit(0, 0, size.x, size.y, &below, 0, 0);
        if (over != nullptr) {
            const wxPoint at = over->GetScreenPosition() - base->GetScreenPosition();
            wxWindowDC above(over);
            mem.Blit(at.x, at.y, over->GetSize().x, over->GetSize().y, &above, 0, 0);
        }
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    const wxString path = ScreenshotDir() + "/" + name + ".png";
    return bmp.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG) ? path : wxString();
}

// Saves what w shows as <dir>/<name>.png (see above).
inline wxString SaveScreenshot(wxWindow* w, const wxString& name)
{
    return SaveScreenshotWithOver(w, nullptr, name);
}

// Window tests fail, not hang, on a toolkit assertion (for instance a
// dialog wxTEST_DIALOG did not expect): wxSetAssertHandler(FailOnAssert).
inline void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

}  // namespace guitest

// One wx application for the whole binary, then every test.
inline int RunGuiTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wx (no display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    // The toolkit's own log messages go to standard error.  Its default
    // target keeps them for a message box shown while the application shuts
    // down, a modal box nobody closes: the binary would hang until its
    // time-out after every test has passed.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

// The main of a binary that drives the program from outside and writes
// pictures of its screens with wx's image handlers; no window of this
// process is opened.
inline int RunProgramTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer wx;
    wxImage::AddHandler(new wxPNGHandler);
    return RUN_ALL_TESTS();
}
