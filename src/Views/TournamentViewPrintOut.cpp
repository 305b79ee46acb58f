#include "TournamentViewPrintOut.h"

#include <algorithm>
#include <vector>

#include <wx/dc.h>
#include <wx/msgdlg.h>

#include "MainWindowLogic.h"
#include "Prompt.h"
#include "ScoreSheet.h"
#include "TournamentGrid.h"
#include "TournamentView.h"

namespace {

int GridRows()
{
    return theMainFrame ? theMainFrame->GetGrid()->GetNumberRows() : 0;
}

} // namespace

bool TournamentViewPrintOut::OnBeginDocument(int startPage, int endPage)
{
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

bool TournamentViewPrintOut::HasPage(int page)
{
    return mainwindow::PrintHasPage(page, GridRows());
}

bool TournamentViewPrintOut::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page))
        return false;
    if (theMainFrame && (theMainFrame->GetViewKind() == 10 || theMainFrame->GetViewKind() == 21))
        DrawGridPage(dc, page);
    return true;
}

void TournamentViewPrintOut::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    *minPage = 1;
    *maxPage = mainwindow::PrintPageCount(GridRows());
    *selPageFrom = 1;
    *selPageTo = *maxPage;
}

void TournamentViewPrintOut::DrawGridPage(wxDC* dc, int page)
{
    using mainwindow::PrintRowsPerPage;
    TournamentGrid* grid = theMainFrame->GetGrid();
    int pageW = 0, pageH = 0;
    dc->GetSize(&pageW, &pageH);
    const double scaleX = pageW / 850.0;
    const double scaleY = pageH / 1100.0;
    dc->SetUserScale(scaleX, scaleY);
    dc->SetDeviceOrigin(0, 0);
    dc->SetBackground(*wxWHITE_BRUSH);
    dc->Clear();

    wxFont titleFont(24, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    dc->SetFont(titleFont);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc->SetTextForeground(*wxBLACK);
    wxCoord w = 0, h = 0, descent = 0;
    dc->GetTextExtent(theMainFrame->GetViewName(), &w, &h, &descent);
    dc->DrawText(theMainFrame->GetViewName(), 100, 5);

    wxFont bodyFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    dc->SetFont(bodyFont);
    const int cols = grid->GetNumberCols();
    const int rows = grid->GetNumberRows();
    // Every column gets its width, however many there are.
    std::vector<wxCoord> widths(static_cast<size_t>(std::max(cols, 0)), 0);
    for (int c = 0; c < cols; ++c) {
        dc->GetTextExtent(grid->GetColLabelValue(c), &w, &h, &descent);
        widths[static_cast<size_t>(c)] = w;
        for (int r = 0; r < rows; ++r) {
            dc->GetTextExtent(grid->GetCellValue(r, c), &w, &h, &descent);
            widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], w);
        }
    }
    // A wide report (individual standings have 16 columns) is narrowed to
    // the paper: labels past its edge would not be printed at all.  The
    // right margin matches the left one.  Both directions shrink alike: text
    // squeezed in x alone is drawn wider than it was measured, and the
    // labels would run into each other.
    wxCoord lineEnd = 55;
    for (wxCoord width : widths)
        lineEnd += width + 10;
    if (lineEnd + 40 > 850) {
        const double narrow = 850.0 / static_cast<double>(lineEnd + 40);
        dc->SetUserScale(scaleX * narrow, scaleY * narrow);
    }
    wxCoord x = 55;
    for (int c = 0; c < cols; ++c) {
        dc->DrawText(grid->GetColLabelValue(c), x, 50);
        dc->GetTextExtent(grid->GetColLabelValue(c), &w, &h, &descent);
        x += widths[static_cast<size_t>(c)] + 10;
    }
    // One line of text: the last label measured can hold a line break
    // ("Tie Breaker\n(Manual)"), which would double the spacing and push
    // the page's rows off the paper.
    dc->GetTextExtent("Ag", &w, &h, &descent);
    const wxCoord lineHeight = h + descent;
    for (int r = (page - 1) * PrintRowsPerPage; r < page * PrintRowsPerPage && r < rows; ++r) {
        const wxCoord y = descent + (r % PrintRowsPerPage) * lineHeight + lineHeight + 50;
        if (r % 5 == 0)
            dc->DrawLine(50, y, 800, y);
        x = 55;
        for (int c = 0; c < std::min(cols, 8); ++c) {
            dc->DrawText(grid->GetCellValue(r, c), x, y);
            x += widths[static_cast<size_t>(c)] + 10;
        }
    }
}

// ---- the main window's print commands ------------------------------------------

void TournamentView::OnPrint(wxCommandEvent&)
{
    GetPrintData().SetOrientation(wxLANDSCAPE);
    GetPrintData().SetPaperId(wxPAPER_LETTER);
    wxPrintDialogData dialogData(GetPrintData());
    TournamentViewPrintOut printout("Printout");
    // The same printer as the score sheet's: the toolkit's with its dialog,
    // or the one a test installed.
    const ScoreSheetPrinter::Result result = TheScoreSheetPrinter().Print(this, printout, dialogData);
    if (result == ScoreSheetPrinter::Printed)
        GetPrintData() = dialogData.GetPrintData();
    else if (result == ScoreSheetPrinter::Failed)
        ThePrompt().Message("There was a problem printing.\nPerhaps your current printer is not set correctly?",
                            "Printing", wxOK);
    else
        ThePrompt().Message("You canceled printing", "Printing", wxOK);
}

void TournamentView::OnPrintPreview(wxCommandEvent&)
{
    wxPrintDialogData dialogData(GetPrintData());
    auto* preview = new wxPrintPreview(new TournamentViewPrintOut("TournamentView Printout"),
                                       new TournamentViewPrintOut("TournamentView Printout"), &dialogData);
    auto* frame = new wxPreviewFrame(preview, this, "Zorvane Print Preview", wxPoint(100, 100), wxSize(600, 650));
    frame->Centre(wxBOTH);
    frame->Initialize();
    frame->Show(true);
}

void TournamentView::OnPrintSetup(wxCommandEvent&) {}
