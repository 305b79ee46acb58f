// TournamentViewPrintOut: the report grid printed 30 rows a page; team and
// individual standings draw a title, the column labels and the rows.
#pragma once

#include <wx/print.h>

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
