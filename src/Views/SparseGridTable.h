// SparseGridTable: the report grid's table.  Views that write their cells
// once keep them in a sparse map; record and statistics views give a list of
// row keys (or a statistic) and a mode, and the cells are formatted only when
// the grid paints them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <wx/grid.h>

class StatInfo;

// Cell keys are row * 1024 + column in 64 bits: an int would overflow past
// about two million rows, and columns 0..1023 stay apart.
using SparseCells = std::map<int64_t, wxString>;

namespace sparsecells {

constexpr int64_t ColumnSpan = 1024;
inline int64_t Key(int row, int col) { return static_cast<int64_t>(row) * ColumnSpan + col; }
inline int RowOf(int64_t key) { return static_cast<int>(key / ColumnSpan); }
inline int ColOf(int64_t key) { return static_cast<int>(key % ColumnSpan); }

// The moves of the table's row and column operations: cells at or after
// pos shift by n; deleted ranges are dropped.
SparseCells InsertRows(const SparseCells& cells, int pos, int n);
SparseCells DeleteRows(const SparseCells& cells, int pos, int n);
SparseCells InsertCols(const SparseCells& cells, int pos, int n);
SparseCells DeleteCols(const SparseCells& cells, int pos, int n);

} // namespace sparsecells

class SparseGridTable : public wxGridTableBase
{
public:
    SparseGridTable(int rows, int cols);
    ~SparseGridTable() override;

    int GetNumberRows() override;
    int GetNumberCols() override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    // Empties counts and cells without telling the grid, which keeps its own
    // counts until the refill adjusts them.
    void Clear() override;
    bool InsertRows(size_t pos = 0, size_t numRows = 1) override;
    bool DeleteRows(size_t pos = 0, size_t numRows = 1) override;
    bool InsertCols(size_t pos = 0, size_t numCols = 1) override;
    bool DeleteCols(size_t pos = 0, size_t numCols = 1) override;
    wxString GetColLabelValue(int col) override;
    void SetColLabelValue(int col, const wxString& label) override;

    void SetMode(int mode, const std::vector<int>& keys);
    int GetMode() const { return mode_; }
    std::vector<int> GetRowKeys() const { return rowKeys_; }
    void SetStatistic(StatInfo* statistic) { statistic_ = statistic; }
    StatInfo* GetStatistic() const { return statistic_; }

private:
    void Notify(int what, int pos, int n);
    // Moves the cells, changes count by sign * n and tells the grid.
    bool Change(SparseCells (*move)(const SparseCells&, int, int), int& count, int sign, int what, size_t pos,
                size_t n);

    int mode_ = 0;
    std::vector<int> rowKeys_;
    wxArrayString labels_;
    SparseCells cells_;
    int rows_;
    int cols_;
    StatInfo* statistic_ = nullptr;
};
