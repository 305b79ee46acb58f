// The main window's rules that need no window: saved geometry, the recent
// database list, the window title, the game ordering of the quizzes view,
// the late-room rule and row of the room-status view, the cell texts of the
// computed report modes, printout paging and the screen-font choice.  The
// windows call these; tests call them without a display.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "RoomInfo.h"

class PropItems;
class StatInfo;
class TDRRInfo;
class ScheduleInfo;

namespace mainwindow {

// ---- geometry --------------------------------------------------------------

struct FrameGeometry {
    int x = 0;
    int y = 0;
    int width = 600;
    int height = 400;
    int split = 480;
};

// Reads "x,y,w,h,split" as saved by the window.  Each number is read from the
// start of the remaining text (no number: 0); after it the text is cut after
// the next comma, and when none is left the remaining numbers read the same
// value again.  Then: width < 100 -> 600, height < 100 -> 400, negative
// x or y -> 0, split <= 20 -> width * 4 / 5.
FrameGeometry ParseFrameGeometry(const wxString& saved);
wxString FormatFrameGeometry(const FrameGeometry& g);

// ---- recent databases and title ----------------------------------------------

constexpr int RecentCount = 10;
using RecentList = std::array<wxString, RecentCount>;

// Shifts the list down, puts path first and closes the gaps among entries
// 1..9.  Duplicates are kept.
void PushRecent(RecentList& list, const wxString& path);

// "Zorvane Server : <name>": the file name without folder and extension,
// cut before ".sdb" found in any letter case.
wxString DatabaseTitle(const wxString& path);

// The absolute, symlink-free form of path.  A file that does not exist yet
// has only its folder resolved.  Two paths name the same database exactly
// when these forms are equal (case counts on Linux).
wxString CanonicalDatabasePath(const wxString& path);

// ---- quizzes ordering --------------------------------------------------------------

// Orders two games by the grid's columns starting at sortColumn and wrapping
// round: numbers when both texts read above 0, otherwise the texts ignoring
// case.  0 when sortColumn is not a column.
int CompareGames(const TDRRInfo& a, const TDRRInfo& b, int sortColumn, int columnCount);

// Orders game-registry indexes in place (middle-pivot quicksort).  Left as
// they came when sortColumn is not a column or fewer than two entries.
void SortGameIndexes(std::vector<int>& indexes, int sortColumn, int columnCount);

// ---- room status -------------------------------------------------------------------

constexpr int64_t LateSeconds = 300;
constexpr int64_t GoneSeconds = 7200;
constexpr int RoomStatusColumns = 12;

inline bool RoomIsLate(int64_t lastContact, int64_t now) { return lastContact + LateSeconds < now; }
inline bool RoomIsGone(int64_t lastContact, int64_t now) { return lastContact + GoneSeconds < now; }

struct RoomStatusRow {
    std::array<wxString, RoomStatusColumns> cells;
    bool red = false;
};

// The room's row at time now, or false when the room has not been heard of
// for two hours.  commands is the room's queue as peeked.
bool FormatRoomRow(const RoomInfo::Fields& room, const wxString& commands, int64_t now, RoomStatusRow& row);

// ---- computed cells -------------------------------------------------------------

wxString GameCell(const TDRRInfo* game, int col);
wxString ScheduleCell(const ScheduleInfo* round, int col);

// The team quiz count behind "Rnds" and "Avg" of the individual standings.
int TeamQuizCount(const StatInfo& stat, unsigned quizzer, const PropItems* properties);
// "Avg": points / q in single precision; q = 0 reads "0.00".
wxString AverageText(int points, int q);

wxString IndividualCell(const StatInfo& stat, int row, int col, const PropItems* properties);
wxString IndividualByRoundCell(const StatInfo& stat, int row, int col);
wxString TeamCell(const StatInfo& stat, int row, int col);
wxString TeamByRoundCell(const StatInfo& stat, int row, int col);

// 3 + 3 x the most quizzes any quizzer of the statistic played.
int ByRoundColumnCount(const StatInfo& stat);

// ---- printout ----------------------------------------------------------------------

constexpr int PrintRowsPerPage = 30;
inline int PrintPageCount(int rows) { return rows / PrintRowsPerPage + 1; }
inline bool PrintHasPage(int page, int rows) { return page >= 1 && page <= PrintPageCount(rows); }

// ---- idle work ---------------------------------------------------------------------

// The work the idle handler drives: one call of the controller's idle
// dispatcher (true when a step did work) and whether work still waits.
class IdleWork
{
public:
    virtual ~IdleWork() = default;
    virtual bool Call() = 0;
    virtual bool Pending() const = 0;
};

struct IdleSliceOutcome {
    int calls = 0;       // dispatcher calls made
    int idleCalls = 0;   // of them, those that did no work
    bool more = false;   // work still waits: ask for the next idle event at once
};

// One idle event's share of the idle work.  The first call is always made
// (the dispatcher itself refuses a step under a progress window or a modal
// window of the prompt).  Further calls follow while no such window is up
// and Pending() holds, both tested before each call, until IdleSliceBudget
// has passed on the steady clock since the event began; input and drawing
// then come first again.
// An idle event that arrives inside a call (a nested event loop) makes that
// one call only.
constexpr std::chrono::milliseconds IdleSliceBudget{10};

class IdleSlice
{
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    // Without a clock: std::chrono::steady_clock.
    explicit IdleSlice(SteadyClock clock = nullptr);
    IdleSliceOutcome Run(IdleWork& work);

private:
    bool MayCallAgain(const IdleWork& work) const;

    SteadyClock clock_;
    int depth_ = 0;   // calls in progress on this thread
};

// ---- screen font ---------------------------------------------------------------------

struct ScreenFontSpec {
    bool found = false;
    int pointSize = 0;
    int family = 0;
    int style = 0;
    int weight = 0;
    bool underline = false;
    wxString face;
    int encoding = 0;
};

// Reads one "font/<name>" line's remainder "/<w>/<h>=size/family/style/
// weight/underline/face/encoding"; false when it does not begin with "/".
bool ParseScreenFontLine(const wxString& rest, int& screenW, int& screenH, ScreenFontSpec& spec);

// The best "font/<name>/..." line of the settings for a window of
// refW x refH (nearest screen diagonal); found = false when none.
ScreenFontSpec ChooseScreenFontSpec(const wxString& name, int refW, int refH);

} // namespace mainwindow

class wxFont;
// The font "font/<name>/<w>/<h>=..." nearest to the room window's size
// (800 x 600 without one), else defaultFont.
wxFont ChooseScreenFont(const wxString& name, const wxFont& defaultFont);
