#include "PdfPrinter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcgraph.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/paper.h>

#include "LogFile.h"

#include <cairo-pdf.h>

namespace {

// One device unit a point: the printouts scale their drawing to the device's
// size, and fonts given in points keep their printed size.
constexpr int kPointsPerInch = 72;

struct SurfaceCloser
{
    void operator()(cairo_surface_t* s) const
    {
        cairo_surface_finish(s);
        cairo_surface_destroy(s);
    }
};
struct ContextCloser
{
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// A drawing context over cairo knows no size of its own, but printouts
// scale their drawing to the device's size: this device is the page.
class PageDCImpl : public wxGCDCImpl
{
public:
    PageDCImpl(wxDC* owner, wxGraphicsContext* context, wxSize page) : wxGCDCImpl(owner, context), page(page) {}

    void DoGetSize(int* width, int* height) const override
    {
        if (width)
            *width = page.x;
        if (height)
            *height = page.y;
    }
    void DoGetSizeMM(int* width, int* height) const override
    {
        if (width)
            *width = static_cast<int>(std::lround(page.x * 25.4 / kPointsPerInch));
        if (height)
            *height = static_cast<int>(std::lround(page.y * 25.4 / kPointsPerInch));
    }
    wxSize GetPPI() const override { return wxSize(kPointsPerInch, kPointsPerInch); }

    // A printout may stretch its drawing unevenly (a portrait layout on
    // landscape paper).  Pango measures and lays out text wrongly under
    // such a stretch: too narrow, the letters run into each other.  Text is
    // measured unstretched, and drawn at its place with one scale both
    // ways, the smaller, as a printer's fonts keep their shape: it never
    // runs past the room its measured width was given.
    void DoGetTextExtent(const wxString& text, wxCoord* width, wxCoord* height, wxCoord* descent,
                         wxCoord* externalLeading, const wxFont* font) const override
    {
        wxGraphicsContext* gc = GetGraphicsContext();
        gc->PushState();
        gc->SetTransform(gc->CreateMatrix());
        wxGCDCImpl::DoGetTextExtent(text, width, height, descent, externalLeading, font);
        gc->PopState();
    }

    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override
    {
        if (m_scaleX == m_scaleY || m_scaleX <= 0 || m_scaleY <= 0) {
            wxGCDCImpl::DoDrawText(text, x, y);
            return;
        }
        wxGraphicsContext* gc = GetGraphicsContext();
        wxDouble atX = x, atY = y;
        gc->GetTransform().TransformPoint(&atX, &atY);
        const double scale = std::min(m_scaleX, m_scaleY);
        gc->PushState();
        gc->SetTransform(gc->CreateMatrix(scale, 0, 0, scale, atX, atY));
        if (m_backgroundMode == wxBRUSHSTYLE_SOLID)
            gc->DrawText(text, 0, 0, gc->CreateBrush(wxBrush(m_textBackgroundColour)));
        else
            gc->DrawText(text, 0, 0);
        gc->PopState();
    }

private:
    wxSize page;
};

class PageDC : public wxDC
{
public:
    // Owns context.
    PageDC(wxGraphicsContext* context, wxSize page) : wxDC(new PageDCImpl(this, context, page)) {}
};

} // namespace

wxSize PdfPageSizePoints(const wxPrintData& data)
{
    // Paper sizes are kept in tenths of a millimetre; a paper without a
    // known id carries its size in millimetres.
    wxSize tenthsMM;
    if (data.GetPaperId() != wxPAPER_NONE && wxThePrintPaperDatabase != nullptr)
        tenthsMM = wxThePrintPaperDatabase->GetSize(data.GetPaperId());
    if (tenthsMM.x <= 0 || tenthsMM.y <= 0)
        tenthsMM = data.GetPaperSize() * 10;
    auto points = [](int tenths) { return static_cast<int>(std::lround(tenths * kPointsPerInch / 254.0)); };
    wxSize size(points(tenthsMM.x), points(tenthsMM.y));
    if (data.GetOrientation() == wxLANDSCAPE)
        size = wxSize(size.y, size.x);
    return size;
}

ScoreSheetPrinter::Result PdfPrinter::Print(wxWindow*, wxPrintout& printout, wxPrintDialogData& data)
{
    pagesPrinted = 0;
    if (askOperator && !askOperator(data))
        return Cancelled;

    const wxSize page = PdfPageSizePoints(data.GetPrintData());
    if (page.x <= 0 || page.y <= 0) {
        logError(ZV_HERE, "PDF printing: no paper size");
        return Failed;
    }
    std::unique_ptr<cairo_surface_t, SurfaceCloser> surface(
        cairo_pdf_surface_create(path.utf8_string().c_str(), page.x, page.y));
    if (cairo_surface_status(surface.get()) != 0) {
        logError(ZV_HERE, "PDF printing: cannot write %s", static_cast<const char*>(path.utf8_str()));
        return Failed;
    }
    std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface.get()));
    wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr.get());
    if (context == nullptr || cairo_status(cr.get()) != 0) {
        delete context;
        logError(ZV_HERE, "PDF printing: no drawing context for %s", static_cast<const char*>(path.utf8_str()));
        return Failed;
    }

    Result result = Printed;
    {
        PageDC dc(context, page);   // owns context from here on
        // A printer's device starts with black ink on white paper.
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.SetTextForeground(*wxBLACK);
        dc.SetFont(*wxNORMAL_FONT);
        // What a printer tells a printout about itself.
        printout.SetPPIScreen(wxGetDisplayPPI());
        printout.SetPPIPrinter(kPointsPerInch, kPointsPerInch);
        printout.SetPageSizePixels(page.x, page.y);
        printout.SetPaperRectPixels(wxRect(0, 0, page.x, page.y));
        printout.SetPageSizeMM(static_cast<int>(std::lround(page.x * 25.4 / kPointsPerInch)),
                               static_cast<int>(std::lround(page.y * 25.4 / kPointsPerInch)));
        printout.SetDC(&dc);
        printout.OnPreparePrinting();

        int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
        printout.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        data.SetMinPage(minPage);
        data.SetMaxPage(maxPage);
        // A range counts only when one was chosen; fresh settings hold
        // from 1 to 0.
        fromPage = minPage;
        toPage = maxPage;
        if (!data.GetAllPages() && data.GetFromPage() >= 1 && data.GetToPage() >= data.GetFromPage()) {
            fromPage = std::max(minPage, data.GetFromPage());
            toPage = std::min(maxPage, data.GetToPage());
        }

        if (maxPage <= 0 || fromPage > toPage) {
            result = Failed;
        } else {
            printout.OnBeginPrinting();
            if (!printout.OnBeginDocument(fromPage, toPage)) {
                result = Failed;
            } else {
                for (int p = fromPage; p <= toPage && printout.HasPage(p); ++p) {
                    const bool goOn = printout.OnPrintPage(p);
                    cairo_show_page(cr.get());
                    ++pagesPrinted;
                    if (!goOn) {
                        result = Cancelled;
                        break;
                    }
                }
                if (pagesPrinted == 0)
                    result = Failed;   // not even the first page was there
                printout.OnEndDocument();
            }
            printout.OnEndPrinting();
        }
        printout.SetDC(nullptr);
    }
    cr.reset();
    surface.reset();   // finishes the file
    if (result != Printed) {
        pagesPrinted = 0;
        wxRemoveFile(path);   // no half-printed file is left behind
        if (result == Failed)
            logError(ZV_HERE, "PDF printing: the printout did not print to %s", static_cast<const char*>(path.utf8_str()));
    }
    return result;
}
