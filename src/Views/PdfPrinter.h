// A printer without a printer: prints any wxPrintout into a PDF file through
// cairo, the toolkit's own drawing library.  Each page of the printout becomes
// one page of the file, of the paper and orientation the print settings name.
// The toolkit's file printer needs a print service this machine may not run;
// this one needs nothing but the file.
#pragma once

#include <functional>

#include <wx/cmndata.h>
#include <wx/gdicmn.h>
#include <wx/print.h>
#include <wx/string.h>

#include "ScoreSheet.h"

// The paper of data in PostScript points (1/72 inch), turned as its
// orientation says.
wxSize PdfPageSizePoints(const wxPrintData& data);

class PdfPrinter : public ScoreSheetPrinter
{
public:
    explicit PdfPrinter(const wxString& path) : path(path) {}

    // Where every print goes; each print replaces the file.
    void SetPath(const wxString& newPath) { path = newPath; }
    const wxString& GetPath() const { return path; }

    // Stands where the toolkit's print dialog stands: it sees the settings
    // before anything is printed and may change them (the operator's
    // choices) or answer false (the operator cancelled).  None: print at
    // once with the settings given.
    void SetDialog(std::function<bool(wxPrintDialogData&)> dialog) { askOperator = std::move(dialog); }

    // Printed: the file holds the pages and data the settings used.
    // Cancelled: the dialog said no or a page stopped the print.
    // Failed: the file could not be written, the printout has no pages or
    // refused to begin.
    Result Print(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& data) override;

    // Pages put into the file by the last print.
    int GetPagesPrinted() const { return pagesPrinted; }

private:
    wxString path;
    std::function<bool(wxPrintDialogData&)> askOperator;
    int pagesPrinted = 0;
};
