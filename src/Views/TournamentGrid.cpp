/*
 * Shows the main window's reports in a read-only grid over a SparseGridTable that the grid holds
 * but does not own. Text sizes are cached by a string renderer that shares one TextExtents with
 * the grid. FitColumnsAndRows clears that cache, sizes the columns (which fills the cache and
 * marks rows holding line breaks), then gives marked rows their natural height and resets every
 * other row to the default. A right click opens a context menu chosen by the main frame's view
 * kind, and a label click in the quizzes report (kind 5) re-sorts it.
 */
#include "TournamentGrid.h"

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include <wx/generic/gridctrl.h>
#include <wx/menu.h>

#include "LogFile.h"
#include "MainWindowMenus.h"
#include "StatInfo.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"

// The CMD macros match the events by the id TV_GRID.
wxBEGIN_EVENT_TABLE(TournamentGrid, wxGrid)
    EVT_GRID_CMD_CELL_RIGHT_CLICK(TV_GRID, TournamentGrid::OnCellRightClick)
    EVT_GRID_CMD_LABEL_LEFT_CLICK(TV_GRID, TournamentGrid::OnLabelClick)
wxEND_EVENT_TABLE()

// What the string cells measured since the last fit: each text's size per
// font, and the rows with a line break in one of their cells.
struct TournamentGrid::TextExtents {
    // Fonts are found by a linear search comparing with ==, since a report uses few fonts; each
    // font has its own text-to-size map.
    std::vector<std::pair<wxFont, std::unordered_map<wxString, wxSize>>> byFont;
    std::set<int> rowsWithLineBreaks;
    // Counts real measurements only, not cache hits; TextsMeasured reports it.
    int measured = 0;

    void Clear()
    {
        byFont.clear();
        rowsWithLineBreaks.clear();
        measured = 0;
    }
};

namespace {

// The grid's text renderer, remembering the size of every text it measures
// for the grid's auto-sizing: a report repeats the same few texts (rooms,
// rounds, scores) down thousands of rows, and the toolkit's measuring is what
// the sizing costs.
class RememberingTextRenderer : public wxGridCellStringRenderer
{
public:
    // The extents are held by shared_ptr so every clone the toolkit makes writes into the same
    // cache the grid reads.
    explicit RememberingTextRenderer(std::shared_ptr<TournamentGrid::TextExtents> extents)
        : extents_(std::move(extents))
    {
    }

    // The line-break row is recorded before the cache lookup, so a row whose text was already
    // measured is still marked.
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override
    {
        const wxString text = grid.GetCellValue(row, col);
        if (text.find('\n') != wxString::npos)
            extents_->rowsWithLineBreaks.insert(row);
        const wxFont& font = attr.GetFont();
        auto known = std::find_if(extents_->byFont.begin(), extents_->byFont.end(),
                                  [&](const auto& entry) { return entry.first == font; });
        if (known == extents_->byFont.end())
            known = extents_->byFont.insert(extents_->byFont.end(), {font, {}});
        auto found = known->second.find(text);
        if (found == known->second.end()) {
            // Measures each distinct text once per font: 3000 rows of the same room name cost one
            // measurement.
            found = known->second.emplace(text, DoGetBestSize(attr, dc, text)).first;
            ++extents_->measured;
        }
        return found->second;
    }

    // The clone takes the same shared extents, not a copy.
    wxGridCellRenderer* Clone() const override { return new RememberingTextRenderer(extents_); }

private:
    std::shared_ptr<TournamentGrid::TextExtents> extents_;
};

} // namespace

// The table starts at 10 by 10; the five labels cover its first columns until a report fills it.
TournamentGrid::TournamentGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxGrid(parent, id, pos, size, wxWANTS_CHARS, "grid"), table_(new SparseGridTable(10, 10)),
      extents_(std::make_shared<TextExtents>())
{
    // The false keeps ownership of table_ with this class; the cell selection mode given here is
    // replaced by row selection below.
    SetTable(table_, false, wxGrid::wxGridSelectCells);
    // Replaces the string type's renderer so every string cell goes through the remembering
    // renderer.
    RegisterDataType(wxGRID_VALUE_STRING, new RememberingTextRenderer(extents_), new wxGridCellTextEditor);
    EnableEditing(false);
    EnableCellEditControl(false);
    EnableGridLines(false);
    SetRowLabelSize(0);
    SetSelectionMode(wxGrid::wxGridSelectRows);
    static const char* const labels[] = {"Tournament", "Division", "Room", "Round", "Selected"};
    for (int c = 0; c < 5; ++c)
        SetColLabelValue(c, labels[c]);
    ClearSelection();
    SetReadOnly(1, 1);
    ForceRefresh();
}

TournamentGrid::~TournamentGrid()
{
    // The grid does not own the table: detach before it goes.
    SetTable(nullptr, false);
    delete table_;
}

void TournamentGrid::FitColumnsAndRows()
{
    // Sizes remembered from an earlier fit could belong to a font since
    // changed in place; start afresh.
    extents_->Clear();
    // Batching holds back repainting until every column and row has been sized.
    BeginBatch();
    // Column sizing calls the renderer for the cells, and that is what fills rowsWithLineBreaks,
    // so it must come before the set is read.
    AutoSizeColumns(true);
    const std::set<int> tall = extents_->rowsWithLineBreaks;
    const int standard = GetDefaultRowSize();
    for (int row = 0, rows = GetNumberRows(); row < rows; ++row) {
        if (tall.count(row)) {
            AutoSizeRow(row, true);
            continue;
        }
        // A row made tall by an earlier fit whose text has lost its line break returns to the
        // standard height; the checks skip rows already at it.
        if (GetRowSize(row) != standard)
            SetRowSize(row, standard);
        if (GetRowMinimalHeight(row) != standard)
            SetRowMinimalHeight(row, standard);
    }
    EndBatch();
}

int TournamentGrid::TextsMeasured() const
{
    return extents_->measured;
}

namespace {

// The menu is freed when Popup returns, after PopupMenu has run it.
void Popup(wxWindow* window, const char* title, std::initializer_list<mainwindow::MenuItem> items)
{
    std::unique_ptr<wxMenu> menu(mainwindow::MakeMenu(title, items));
    window->PopupMenu(menu.get());
}

} // namespace

void TournamentGrid::OnCellRightClick(wxGridEvent& event)
{
    logInfo(ZV_HERE, "cell right GridEvent - %d %d", event.GetRow(), event.GetCol());
    if (!theMainFrame)
        return;
    // The menu pops up over the main frame rather than the grid.
    wxWindow* target = theMainFrame;
    switch (theMainFrame->GetViewKind()) {
    case 2:
        Popup(target, "Room Menu",
              {{"Talk", "Talk to this QM", 8048},
               {"Scoresheet", "Look at the current scoresheet for this room", 8033},
               {"Resend", "Resend this Quiz", 8070}});
        break;
    case 4:
        Popup(target, "Scheduled Quizzes",
              {{"Modify", "Modify a scheduled quiz", 8057}, {"Delete", "Delete a scheduled quiz", 8056}});
        break;
    case 5: {
        wxString stat;
        int node = 0;
        wxTreeItemId sel = theMainFrame->GetSelectedTreeItem();
        // With a statistic's tree node selected, the quizzes menu also offers Select and Unselect.
        if (sel.IsOk() && StatInfo::FindByTreeItem(sel.GetID(), stat, node))
            Popup(target, "Quizzes Menu",
                  {{"Audit", "Audit Quiz", 8053},
                   {"Select", "Select Quiz", 8035},
                   {"Resend", "Resend this Quiz", 8070},
                   {"Unselect", "Unselect Quiz", 8036},
                   {"Delete", "Delete a Quiz", 8039},
                   {"Scoresheet", "Display ScoreSheet", 8033}});
        else
            Popup(target, "Quizzes Menu",
                  {{"Audit", "Audit Quiz", 8053},
                   {"Delete", "Delete Quiz", 8039},
                   {"Scoresheet", "Display ScoreSheet", 8033},
                   {"Resend", "Resend this Quiz", 8070}});
        break;
    }
    case 7:
        Popup(target, "Team Menu", {{"Modify a team", "Modify a team", 8048}, {"Delete a team", "Delete a team", 8048}});
        break;
    // Kinds 10 and 24 share one menu; kinds without a case get no menu.
    case 10:
    case 24:
        Popup(target, "Team Stats Menu",
              {{"Score Sheets", "Score Sheets", 8033},
               {"Score Sheet (selected only)", "", 8034},
               {"Rename a Team", "Rename a team", 8044}});
        break;
    case 21:
    case 22:
        Popup(target, "Individual Stats Menu",
              {{"Rename a Quizzer", "Rename a Quizzer", 8044}, {"Score Sheets", "Score Sheets", 8033}});
        break;
    default: break;
    }
}

void TournamentGrid::OnLabelClick(wxGridEvent& event)
{
    logInfo(ZV_HERE, "Label GridEvent - %d %d", event.GetRow(), event.GetCol());
    if (!theMainFrame)
        return;
    const int kind = theMainFrame->GetViewKind();
    // In the quizzes report the clicked column's sort is toggled, the table's row keys are
    // re-sorted and the grid is reloaded in that order.
    if (kind == 5) {
        theMainFrame->ToggleSortColumn(event.GetCol());
        SetMode(5, theMainFrame->SortGames(table_->GetRowKeys()));
        ForceRefresh();
    } else if ((kind >= 0 && kind <= 9) || kind == 11 || kind == 12) {
        // Nothing to sort in these views.
    } else {
        logError(ZV_HERE, "Illegal grid %d", kind);
    }
}
