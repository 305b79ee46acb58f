// TournamentViewPrintOut: the report grid printed 30 rows a page; team and
// individual standings draw a title, the column labels and the rows.
#pragma once

#include <wx/print.h>

class ScoreSheetPrinter;

class TournamentViewPrintOut : public wxPrintout
{
public:
    explicit TournamentViewPrintOut(const wxString& title = "Printout") : wxPrintout(title) {}

    bool OnBeginDocument(int startPage, int endPage) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;

    void DrawGridPage(wxDC* dc, int page);
};

// How the main window's printout reaches paper, through the same printer
// interface as the score sheet: the toolkit's printer with its dialog unless
// another is installed (tests print to a file).  Null restores the toolkit's.
ScoreSheetPrinter& TheTournamentViewPrinter();
void SetTournamentViewPrinter(ScoreSheetPrinter* printer);
