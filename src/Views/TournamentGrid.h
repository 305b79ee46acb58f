// TournamentGrid: the main window's read-only report grid over one
// SparseGridTable.  A right click on a cell opens the menu of the shown
// report; a click on a column label re-sorts the quizzes view.
#pragma once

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

    void OnCellRightClick(wxGridEvent& event);
    void OnLabelClick(wxGridEvent& event);

private:
    SparseGridTable* table_;
    wxDECLARE_EVENT_TABLE();
};
