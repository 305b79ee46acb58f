// TournamentGrid: the main window's read-only report grid over one
// SparseGridTable.  A right click on a cell opens the menu of the shown
// report; a click on a column label re-sorts the quizzes view.
#pragma once

#include <memory>
#include <vector>

#include <wx/grid.h>

#include "SparseGridTable.h"

class TournamentGrid : public wxGrid
{
public:
    TournamentGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~TournamentGrid() override;

    void SetMode(int mode, const std::vector<int>& keys) { table_->SetMode(mode, keys); }
    void SetStatistic(StatInfo* statistic) { table_->SetStatistic(statistic); }
    SparseGridTable* GetSparseTable() const { return table_; }

    // Sizes every column as the grid's own auto-sizing does, each width kept
    // as the column's minimum, measuring each distinct text only once per
    // font.  A row keeps the default height unless one of its cells holds a
    // line break; such a row is sized to its cells.
    void FitColumnsAndRows();
    // The texts measured by the last fit (each distinct text once per font).
    int TextsMeasured() const;

    void OnCellRightClick(wxGridEvent& event);
    void OnLabelClick(wxGridEvent& event);

    struct TextExtents;

private:
    SparseGridTable* table_;
    std::shared_ptr<TextExtents> extents_;
    wxDECLARE_EVENT_TABLE();
};
