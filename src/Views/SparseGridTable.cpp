/*
 * Serves the report grid's cells from a sparse map keyed by row and column, with four rebuild
 * functions that renumber keys when rows or columns are inserted or deleted. A row or column
 * change replaces the whole map with a rebuilt copy, adjusts the count and then sends the grid the
 * matching table message. GetValue picks its source by mode_: modes 4 and 5 format the record
 * named by rowKeys_[row], modes 10, 21, 22 and 24 format the current statistic, and any other mode
 * reads the map. SetValue and IsEmptyCell use the map in every mode.
 */
#include "SparseGridTable.h"

#include "MainWindowLogic.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"
#include "PropItems.h"

namespace sparsecells {

namespace {

// Map keys cannot change in place, so each cell is copied under the row and column the move leaves
// it with; a move that answers false drops the cell.
template <typename Move>
SparseCells Rebuild(const SparseCells& cells, Move move)
{
    SparseCells out;
    for (const auto& [key, text] : cells) {
        int row = RowOf(key);
        int col = ColOf(key);
        if (move(row, col))
            out.emplace(Key(row, col), text);
    }
    return out;
}

} // namespace

SparseCells InsertRows(const SparseCells& cells, int pos, int n)
{
    // With pos 2 and n 3, row 1 stays and row 2 becomes row 5.
    return Rebuild(cells, [&](int& row, int&) {
        if (row >= pos)
            row += n;
        return true;
    });
}

SparseCells DeleteRows(const SparseCells& cells, int pos, int n)
{
    // With pos 2 and n 3, rows 2 to 4 are dropped and row 5 becomes row 2.
    return Rebuild(cells, [&](int& row, int&) {
        if (row >= pos && row < pos + n)
            return false;
        if (row >= pos + n)
            row -= n;
        return true;
    });
}

SparseCells InsertCols(const SparseCells& cells, int pos, int n)
{
    // Same as InsertRows, applied to the column.
    return Rebuild(cells, [&](int&, int& col) {
        if (col >= pos)
            col += n;
        return true;
    });
}

SparseCells DeleteCols(const SparseCells& cells, int pos, int n)
{
    // Same as DeleteRows, applied to the column.
    return Rebuild(cells, [&](int&, int& col) {
        if (col >= pos && col < pos + n)
            return false;
        if (col >= pos + n)
            col -= n;
        return true;
    });
}

} // namespace sparsecells

SparseGridTable::SparseGridTable(int rows, int cols) : rows_(rows), cols_(cols) {}

SparseGridTable::~SparseGridTable() = default;

int SparseGridTable::GetNumberRows() { return rows_; }
int SparseGridTable::GetNumberCols() { return cols_; }

bool SparseGridTable::IsEmptyCell(int row, int col)
{
    // Empty when the key is absent or holds an empty string; only the map is consulted, so cells
    // of the computed modes read as empty here.
    auto it = cells_.find(sparsecells::Key(row, col));
    return it == cells_.end() || it->second.empty();
}

wxString SparseGridTable::GetValue(int row, int col)
{
    using namespace mainwindow;
    switch (mode_) {
    case 4:
        // A row beyond the key list shows empty text.
        if (row >= 0 && static_cast<size_t>(row) < rowKeys_.size())
            return ScheduleCell(ScheduleInfo::At(rowKeys_[static_cast<size_t>(row)]), col);
        return wxString();
    case 5:
        if (row >= 0 && static_cast<size_t>(row) < rowKeys_.size())
            return GameCell(TDRRInfo::At(rowKeys_[static_cast<size_t>(row)]), col);
        return wxString();
    // Without a statistic every cell is empty.
    case 10: return statistic_ ? TeamCell(*statistic_, row, col) : wxString();
    case 21:
        // The property items are passed only when a tournament model exists.
        return statistic_ ? IndividualCell(*statistic_, row, col,
                                           theTournamentModel ? &theTournamentModel->GetPropItems() : nullptr)
                          : wxString();
    case 22: return statistic_ ? IndividualByRoundCell(*statistic_, row, col) : wxString();
    case 24: return statistic_ ? TeamByRoundCell(*statistic_, row, col) : wxString();
    default: {
        auto it = cells_.find(sparsecells::Key(row, col));
        return it == cells_.end() ? wxString() : it->second;
    }
    }
}

void SparseGridTable::SetValue(int row, int col, const wxString& value)
{
    // Creates the entry when absent; storing an empty string still counts as an empty cell.
    cells_[sparsecells::Key(row, col)] = value;
}

void SparseGridTable::Clear()
{
    rows_ = 0;
    cols_ = 0;
    cells_.clear();
}

void SparseGridTable::Notify(int what, int pos, int n)
{
    // With no grid attached only the table changes.
    if (wxGrid* grid = GetView()) {
        wxGridTableMessage msg(this, what, pos, n);
        grid->ProcessTableMessage(msg);
    }
}

// With 10 rows, deleting 3 gives count 10 + (-1) * 3 = 7. Answers true in every case.
bool SparseGridTable::Change(SparseCells (*move)(const SparseCells&, int, int), int& count, int sign, int what,
                             size_t pos, size_t n)
{
    const int p = static_cast<int>(pos);
    const int k = static_cast<int>(n);
    cells_ = move(cells_, p, k);
    count += sign * k;
    Notify(what, p, k);
    return true;
}

bool SparseGridTable::InsertRows(size_t pos, size_t numRows)
{
    return Change(sparsecells::InsertRows, rows_, 1, wxGRIDTABLE_NOTIFY_ROWS_INSERTED, pos, numRows);
}

bool SparseGridTable::DeleteRows(size_t pos, size_t numRows)
{
    return Change(sparsecells::DeleteRows, rows_, -1, wxGRIDTABLE_NOTIFY_ROWS_DELETED, pos, numRows);
}

bool SparseGridTable::InsertCols(size_t pos, size_t numCols)
{
    return Change(sparsecells::InsertCols, cols_, 1, wxGRIDTABLE_NOTIFY_COLS_INSERTED, pos, numCols);
}

bool SparseGridTable::DeleteCols(size_t pos, size_t numCols)
{
    return Change(sparsecells::DeleteCols, cols_, -1, wxGRIDTABLE_NOTIFY_COLS_DELETED, pos, numCols);
}

wxString SparseGridTable::GetColLabelValue(int col)
{
    if (col >= 0 && static_cast<size_t>(col) < labels_.size())
        return labels_[static_cast<size_t>(col)];
    // A column without a label shows its index, so column 3 reads "3".
    return wxString::Format("%d", col);
}

void SparseGridTable::SetColLabelValue(int col, const wxString& label)
{
    if (col < 0)
        return;
    // Columns filled in on the way get their index plus one: setting column 2 on an empty list
    // gives "1" and "2" for columns 0 and 1, unlike the index GetColLabelValue shows for columns
    // past the list.
    while (labels_.size() < static_cast<size_t>(col) + 1)
        labels_.Add(wxString::Format("%d", static_cast<int>(labels_.size()) + 1));
    labels_[static_cast<size_t>(col)] = label;
}

void SparseGridTable::SetMode(int mode, const std::vector<int>& keys)
{
    // Neither the row count nor the grid is changed here; the caller sizes the grid to the keys.
    mode_ = mode;
    rowKeys_ = keys;
}
