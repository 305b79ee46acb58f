// The main window's rules checked without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <unistd.h>

#include "Config.h"
#include "MainWindowLogic.h"
#include "Narrow.h"
#include "Prompt.h"
#include "SparseGridTable.h"
#include "StatInfo.h"
#include "TDRRInfo.h"

using namespace mainwindow;

TEST(FrameGeometryTest, SavedTextsGiveThePlacedWindow)
{
    struct Case {
        const char* saved;
        FrameGeometry want;
    } cases[] = {
        {"", {0, 0, 600, 400, 480}},
        {"10,20,50,50,0", {10, 20, 600, 400, 480}},
        {"-5,-5,1000,700,21", {0, 0, 1000, 700, 21}},
        // No comma: every number reads the same text again.
        {"800", {800, 800, 800, 800, 800}},
        {"1,2,300", {1, 2, 300, 300, 300}},
        {"x,y,200,200,20", {0, 0, 200, 200, 160}},
    };
    for (const Case& c : cases) {
        const FrameGeometry g = ParseFrameGeometry(c.saved);
        EXPECT_EQ(FormatFrameGeometry(g), FormatFrameGeometry(c.want)) << c.saved;
    }
    EXPECT_EQ(FormatFrameGeometry({3, 4, 700, 500, 300}), "3,4,700,500,300");
}

TEST(RecentListTest, NewestFirstGapsClosedDuplicatesKept)
{
    RecentList list;
    PushRecent(list, "a.sdb");
    PushRecent(list, "b.sdb");
    PushRecent(list, "a.sdb");
    EXPECT_EQ(list[0], "a.sdb");
    EXPECT_EQ(list[1], "b.sdb");
    EXPECT_EQ(list[2], "a.sdb");
    EXPECT_TRUE(list[3].empty());

    // A chosen entry is cleared before the push: the ones after it move up.
    list[1].clear();
    PushRecent(list, "b.sdb");
    EXPECT_EQ(list[0], "b.sdb");
    EXPECT_EQ(list[1], "a.sdb");
    EXPECT_EQ(list[2], "a.sdb");
    EXPECT_TRUE(list[3].empty());

    RecentList full;
    for (int i = 0; i < 12; ++i)
        PushRecent(full, wxString::Format("f%d", i));
    EXPECT_EQ(full[0], "f11");
    EXPECT_EQ(full[9], "f2");
}

TEST(DatabaseTitleTest, NameWithoutFolderExtensionOrSdb)
{
    EXPECT_EQ(DatabaseTitle("/data/League.sdb"), "Zorvane Server : League");
    EXPECT_EQ(DatabaseTitle("/data/Spring.SDB.old.sdb"), "Zorvane Server : Spring");
    EXPECT_EQ(DatabaseTitle("/data/x.Sdb2.sdb"), "Zorvane Server : x");
    EXPECT_EQ(DatabaseTitle("plain"), "Zorvane Server : plain");
}

TEST(CanonicalPathTest, SameFileByAnyRouteNewFileByItsFolder)
{
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string here = cwd;
    { std::ofstream("Canon.sdb") << "x"; }
    std::remove("link.sdb");
    ASSERT_EQ(symlink((here + "/Canon.sdb").c_str(), "link.sdb"), 0);
    EXPECT_EQ(CanonicalDatabasePath("Canon.sdb"), fromNarrow(here + "/Canon.sdb"));
    EXPECT_EQ(CanonicalDatabasePath("./sub/../link.sdb").empty(), false);
    EXPECT_EQ(CanonicalDatabasePath("link.sdb"), CanonicalDatabasePath(fromNarrow(here + "/Canon.sdb")));
    // Case counts on Linux.
    EXPECT_NE(CanonicalDatabasePath("canon.sdb"), CanonicalDatabasePath("Canon.sdb"));
    // A file still to be made: only its folder is resolved.
    EXPECT_EQ(CanonicalDatabasePath("./New.sdb"), fromNarrow(here + "/New.sdb"));
}

class GameOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { TDRRInfo::Clear(); }
    void TearDown() override { TDRRInfo::Clear(); }
    // Adds games in the given order; their registry indexes are 0, 1, ...
    void Add(const char* t, const char* d, const char* room, const char* round, int tdrri)
    {
        TDRRInfo::Add(new TDRRInfo(t, d, room, round, "", tdrri));
    }
    std::vector<wxString> RoomsOf(const std::vector<int>& indexes)
    {
        std::vector<wxString> rooms;
        for (int i : indexes)
            rooms.push_back(TDRRInfo::At(i)->GetRoom());
        return rooms;
    }
};

TEST_F(GameOrderTest, NumbersWhenBothPositiveTextOtherwiseWrappingColumns)
{
    Add("T", "D", "10", "b", 2);
    Add("T", "D", "9", "a", 3);
    Add("T", "D", "alpha", "c", 4);
    Add("T", "D", "Beta", "c", 5);
    Add("T", "D", "9", "A", 6);
    const TDRRInfo& r10 = *TDRRInfo::Find(2);
    const TDRRInfo& r9 = *TDRRInfo::Find(3);
    EXPECT_EQ(CompareGames(r9, r10, 2, 9), -1);    // 9 < 10 as numbers
    EXPECT_EQ(CompareGames(r10, r9, 2, 9), 1);
    EXPECT_EQ(CompareGames(*TDRRInfo::Find(4), *TDRRInfo::Find(5), 2, 9), -1);   // text ignoring case
    // Equal room: the next column breaks the tie; "a" and "A" are equal, so
    // the columns wrap round to 0 and 1 (equal): no order.
    EXPECT_EQ(CompareGames(r9, *TDRRInfo::Find(6), 2, 9), 0);
    EXPECT_EQ(CompareGames(r9, r10, -1, 9), 0);
    EXPECT_EQ(CompareGames(r9, r10, 9, 9), 0);

    std::vector<int> keys = {0, 1, 2, 3, 4};
    SortGameIndexes(keys, 2, 9);
    // "10" against "alpha": alpha reads 0, so the texts decide.
    EXPECT_EQ(RoomsOf(keys), (std::vector<wxString>{"9", "9", "10", "alpha", "Beta"}));
    std::vector<int> unsorted = {4, 0, 2};
    SortGameIndexes(unsorted, -1, 9);
    EXPECT_EQ(unsorted, (std::vector<int>{4, 0, 2}));
}

TEST(RoomRowTest, LateRuleAndTwoHourWindow)
{
    const int64_t now = 1700000000;
    RoomInfo::Fields room;
    room.bldgRoom = "Main/101";
    room.question = 5;
    room.clientTime = now;
    RoomStatusRow row;

    struct Case {
        int64_t silent;
        int question;
        const char* status;
        bool shown;
        bool red;
        const char* statusText;
        bool stars;
    } cases[] = {
        {300, 5, "", true, false, "", false},
        {301, 5, "", true, true, "Quiz Room not communicating?? Late??", false},
        {301, 21, "", true, false, "", true},
        {301, 5, "Two rooms using same unique key ", true, true, "Two rooms using same unique key ", true},
        {10, 5, "Two rooms using same unique key ", true, true, "Two rooms using same unique key ", false},
        {7200, 5, "", true, true, "Quiz Room not communicating?? Late??", false},
        {7201, 5, "", false, false, "", false},
    };
    for (const Case& c : cases) {
        room.lastContact = now - c.silent;
        room.question = c.question;
        room.status = c.status;
        const bool shown = FormatRoomRow(room, "cmd1\ncmd2\n", now, row);
        ASSERT_EQ(shown, c.shown) << c.silent;
        if (!shown)
            continue;
        EXPECT_EQ(row.red, c.red) << c.silent << " q" << c.question;
        EXPECT_EQ(row.cells[10], c.statusText) << c.silent;
        EXPECT_EQ(row.cells[1].EndsWith("**"), c.stars) << c.silent;
        EXPECT_EQ(row.cells[1].length(), c.stars ? 7u : 5u);
        EXPECT_EQ(row.cells[6], wxString::Format("%d", c.question));
        EXPECT_EQ(row.cells[11], "cmd1\ncmd2\n");
    }
}

class StandingsCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stat.SetTeamQuizzes("Eagles", 6);
        stat.SetTeamQuizzes("Top 16", 10);
        stat.SetTeamQuizzes("Empty", 0);
        stat.SetQuizzerRounds("Eagles", "Ann", 5);
        stat.SetQuizzerScore("Eagles", "Ann", 100);
        stat.SetQuizzerRounds("top 16", "Bob", 2);
        stat.SetQuizzerScore("top 16", "Bob", 60);
        stat.SetQuizzerRounds("Empty", "Cy", 0);
        stat.SetQuizzerScore("Empty", "Cy", 0);
        stat.SetQuizzerRounds("Nobody", "Di", 1);
        stat.SetQuizzerScore("Nobody", "Di", 7);
    }
    int Row(const char* name)
    {
        for (int i = 0; i < stat.GetQuizzerCount(); ++i)
            if (stat.GetQuizzerName(static_cast<unsigned>(i)) == name)
                return i;
        return -1;
    }
    StatInfo stat{"Div A"};
};

TEST_F(StandingsCellTest, RoundsAndAverageFollowTheTeamQuizCount)
{
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 3, nullptr), " 6 ( 5)");
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 5, nullptr), "16.67");
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 4, nullptr), " 100");
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 0, nullptr), wxString::Format("%3d", Row("Ann") + 1));
    // "Top 16" of 10 team quizzes: 10 / 4 = 2.
    EXPECT_EQ(IndividualCell(stat, Row("Bob"), 3, nullptr), " 2 ( 2)");
    EXPECT_EQ(IndividualCell(stat, Row("Bob"), 5, nullptr), "30.00");
    // No team of that name: q stays 1.
    EXPECT_EQ(IndividualCell(stat, Row("Di"), 5, nullptr), "7.00");
    // A team without quizzes shows 0.00, not a division by zero.
    EXPECT_EQ(IndividualCell(stat, Row("Cy"), 5, nullptr), "0.00");
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 11, nullptr), "  0");
    EXPECT_EQ(IndividualCell(stat, Row("Ann"), 16, nullptr), "");
}

TEST_F(StandingsCellTest, TeamCellsAndTheByRoundWidth)
{
    for (int r = 0; r < stat.GetTeamCount(); ++r) {
        EXPECT_EQ(TeamCell(stat, r, 8), "Jack-Jill");
        EXPECT_EQ(TeamCell(stat, r, 0), wxString::Format("%3d", r + 1));
    }
    EXPECT_EQ(TeamByRoundCell(stat, 0, 3), "   0");
    EXPECT_EQ(TeamByRoundCell(stat, 0, 0), "");
    EXPECT_EQ(ByRoundColumnCount(stat), 3 + 3 * 5);
    // Past a quizzer's own entries: empty round, "0" points and errors.
    EXPECT_EQ(IndividualByRoundCell(stat, Row("Di"), 3), "");
    EXPECT_EQ(IndividualByRoundCell(stat, Row("Di"), 4), "0");
    EXPECT_EQ(IndividualByRoundCell(stat, Row("Di"), 5), "0");
    EXPECT_EQ(AverageText(10, 4), "2.50");
}

TEST(PrintPagesTest, ThirtyRowsAPage)
{
    struct { int rows, pages; } cases[] = {{0, 1}, {29, 1}, {30, 2}, {31, 2}, {61, 3}};
    for (auto c : cases) {
        EXPECT_EQ(PrintPageCount(c.rows), c.pages) << c.rows;
        EXPECT_TRUE(PrintHasPage(c.pages, c.rows));
        EXPECT_FALSE(PrintHasPage(c.pages + 1, c.rows));
        EXPECT_FALSE(PrintHasPage(0, c.rows));
    }
}

TEST(SparseCellsTest, RowAndColumnMoves)
{
    using namespace sparsecells;
    SparseCells cells = {{Key(1, 0), "r1"}, {Key(2, 0), "r2"}, {Key(3, 1), "r3"}};
    SparseCells in = InsertRows(cells, 2, 3);
    EXPECT_EQ(in.at(Key(1, 0)), "r1");
    EXPECT_EQ(in.at(Key(5, 0)), "r2");
    EXPECT_EQ(in.at(Key(6, 1)), "r3");
    SparseCells del = DeleteRows(cells, 1, 1);
    EXPECT_EQ(del.count(Key(0, 0)), 0u);
    EXPECT_EQ(del.at(Key(1, 0)), "r2");
    EXPECT_EQ(del.at(Key(2, 1)), "r3");
    EXPECT_EQ(del.size(), 2u);
    SparseCells ic = InsertCols(cells, 1, 2);
    EXPECT_EQ(ic.at(Key(3, 3)), "r3");
    EXPECT_EQ(ic.at(Key(1, 0)), "r1");
    SparseCells dc = DeleteCols(cells, 0, 1);
    EXPECT_EQ(dc.size(), 1u);
    EXPECT_EQ(dc.at(Key(3, 0)), "r3");
    // Keys stay apart far beyond what an int could count.
    const int bigRow = 3000000;
    EXPECT_GT(Key(bigRow, 5), int64_t{2147483647});
    EXPECT_EQ(RowOf(Key(bigRow, 5)), bigRow);
    EXPECT_EQ(ColOf(Key(bigRow, 5)), 5);
}

TEST(SparseTableTest, LabelsCountsAndClear)
{
    SparseGridTable table(10, 10);
    EXPECT_EQ(table.GetValue(9, 9), "");
    EXPECT_EQ(table.GetColLabelValue(0), "0");
    EXPECT_EQ(table.GetColLabelValue(9), "9");
    table.SetColLabelValue(0, "A");
    table.SetColLabelValue(1, "B");
    table.SetColLabelValue(5, "F");
    EXPECT_EQ(table.GetColLabelValue(2), "3");
    EXPECT_EQ(table.GetColLabelValue(4), "5");
    EXPECT_EQ(table.GetColLabelValue(5), "F");
    table.SetValue(2, 3, "x");
    EXPECT_FALSE(table.IsEmptyCell(2, 3));
    table.InsertRows(0, 1);
    EXPECT_EQ(table.GetValue(3, 3), "x");
    EXPECT_EQ(table.GetNumberRows(), 11);
    table.SetMode(21, {1, 2});
    table.Clear();
    EXPECT_EQ(table.GetNumberRows(), 0);
    EXPECT_EQ(table.GetNumberCols(), 0);
    EXPECT_TRUE(table.IsEmptyCell(3, 3));
    EXPECT_EQ(table.GetMode(), 21);
    EXPECT_EQ(table.GetRowKeys(), (std::vector<int>{1, 2}));
    EXPECT_EQ(table.GetColLabelValue(5), "F");
}

TEST(ScreenFontTest, NearestScreenLineWins)
{
    int w = 0, h = 0;
    ScreenFontSpec spec;
    ASSERT_TRUE(ParseScreenFontLine("/1024/768=14/74/90/92/1/Serif Face/3", w, h, spec));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(spec.pointSize, 14);
    EXPECT_EQ(spec.family, 74);
    EXPECT_EQ(spec.weight, 92);
    EXPECT_TRUE(spec.underline);
    EXPECT_EQ(spec.face, "Serif Face");
    EXPECT_EQ(spec.encoding, 3);
    EXPECT_FALSE(ParseScreenFontLine("x/1/2=3", w, h, spec));

    {
        std::ofstream out("fonts.ini");
        out << "font/Board/640/480=10/70/90/90/0/A/0\n"
               "font/Board/1920/1080=30/70/90/90/0/C/0\n"
               "font/Board/800/600=20/70/90/90/0/B/0\n"
               "font/Boardx=junk\n";
    }
    ASSERT_TRUE(loadcfg("fonts.ini"));
    EXPECT_EQ(ChooseScreenFontSpec("Board", 800, 600).face, "B");
    EXPECT_EQ(ChooseScreenFontSpec("Board", 1900, 1000).face, "C");
    EXPECT_EQ(ChooseScreenFontSpec("Board", 600, 400).face, "A");
    EXPECT_FALSE(ChooseScreenFontSpec("Score", 800, 600).found);
}

// ---- the idle handler's slice -------------------------------------------------------

// A dispatcher whose calls take a set time on the injected steady clock.
// Work waits until `waiting` calls have been made (-1: always); `results`
// says which calls did work (beyond its end: none).  `during` runs inside
// the given call, as a step's own event loop or progress window would.
struct ScriptedIdleWork : IdleWork {
    std::chrono::steady_clock::time_point* now = nullptr;
    std::chrono::microseconds perCall{1000};
    int waiting = -1;
    std::vector<bool> results;
    std::function<void(int call)> during;
    int calls = 0;
    mutable std::vector<int> pendingTestedAfter;   // the call count at each Pending()

    bool Call() override
    {
        const int index = calls++;
        *now += perCall;
        if (during)
            during(index);
        return index < static_cast<int>(results.size()) && results[index];
    }
    bool Pending() const override
    {
        pendingTestedAfter.push_back(calls);
        return waiting < 0 || calls < waiting;
    }
};

class IdleSliceTest : public ::testing::Test
{
protected:
    std::chrono::steady_clock::time_point now{};
    IdleSlice slice{[this] { return now; }};

    void TearDown() override { SetProgressWindowShowing(false); }
};

TEST_F(IdleSliceTest, CallsWhileWorkWaitsForTenMillisecondsAtMost)
{
    using std::chrono::microseconds;
    struct Case {
        const char* what;
        microseconds perCall;
        int waiting;
        std::vector<bool> results;
        int calls, idleCalls;
        bool more;
    } cases[] = {
        {"nothing waits: one call", microseconds(50), 0, {}, 1, 1, false},
        {"work ends within the slice", microseconds(1000), 5, {true, false, false, true, false}, 5, 3, false},
        {"work outlasts the slice", microseconds(1000), -1, {true}, 10, 9, true},
        {"no new call once 10 ms have passed", microseconds(3000), -1, {}, 4, 4, true},
        {"9.999 ms leave room for one more", microseconds(9999), -1, {true, true}, 2, 0, true},
        {"one slow step is still made", microseconds(25000), -1, {true}, 1, 0, true},
    };
    for (const Case& c : cases) {
        ScriptedIdleWork work;
        work.now = &now;
        work.perCall = c.perCall;
        work.waiting = c.waiting;
        work.results = c.results;
        const IdleSliceOutcome outcome = slice.Run(work);
        EXPECT_EQ(outcome.calls, c.calls) << c.what;
        EXPECT_EQ(work.calls, c.calls) << c.what;
        EXPECT_EQ(outcome.idleCalls, c.idleCalls) << c.what;
        EXPECT_EQ(outcome.more, c.more) << c.what;
        // Work is asked for after every call, so before each further one.
        std::vector<int> after;
        for (int i = 1; i <= c.calls; ++i)
            after.push_back(i);
        EXPECT_EQ(work.pendingTestedAfter, after) << c.what;
    }
}

// A window of the prompt under which the idle work rests, put up and
// taken down as the prompt does it: a progress window, or a modal box.
class PromptWindow
{
public:
    explicit PromptWindow(bool progress) : progress(progress) {}
    ~PromptWindow() { Down(); }
    const char* What() const { return progress ? "progress window" : "modal box"; }
    void Up()
    {
        if (progress)
            SetProgressWindowShowing(true);
        else
            box = std::make_unique<ModalPromptShowing>();
    }
    void Down()
    {
        if (progress)
            SetProgressWindowShowing(false);
        else
            box.reset();
    }

private:
    const bool progress;
    std::unique_ptr<ModalPromptShowing> box;
};

TEST_F(IdleSliceTest, NoFurtherCallWhileAPromptWindowIsUp)
{
    for (const bool progress : {true, false}) {
        PromptWindow window(progress);
        // Up before the event: the one call the dispatcher refuses by
        // itself, and no request for more.
        window.Up();
        ScriptedIdleWork before;
        before.now = &now;
        IdleSliceOutcome outcome = slice.Run(before);
        EXPECT_EQ(before.calls, 1) << window.What();
        EXPECT_EQ(outcome.idleCalls, 1) << window.What();
        EXPECT_FALSE(outcome.more) << window.What();

        // Shown by the second call: no third.
        window.Down();
        ScriptedIdleWork during;
        during.now = &now;
        during.during = [&window](int call) {
            if (call == 1)
                window.Up();
        };
        outcome = slice.Run(during);
        EXPECT_EQ(during.calls, 2) << window.What();
        EXPECT_FALSE(outcome.more) << window.What();
    }
}

// A box shown inside a call runs its own loop: the idle event that loop
// delivers makes its one call (the dispatcher refuses it) and asks for no
// more while the box stays up.  Once the box is gone, the outer event goes
// on with its slice.
TEST_F(IdleSliceTest, AnIdleEventInsideABoxAsksForNoMore)
{
    PromptWindow box(false);
    ScriptedIdleWork work;
    work.now = &now;
    IdleSliceOutcome inside;
    work.during = [&](int call) {
        if (call == 0) {
            box.Up();
            inside = slice.Run(work);
            box.Down();
        }
    };
    const IdleSliceOutcome outer = slice.Run(work);
    EXPECT_EQ(inside.calls, 1);
    EXPECT_FALSE(inside.more);
    EXPECT_EQ(work.calls, 1 + outer.calls);
    EXPECT_TRUE(outer.more);
}

// An idle event inside a call (a step's message box runs its own loop)
// makes that one call; the outer event goes on with its own slice.
TEST_F(IdleSliceTest, ANestedIdleEventMakesOneCall)
{
    ScriptedIdleWork work;
    work.now = &now;
    work.perCall = std::chrono::microseconds(0);
    IdleSliceOutcome nested;
    int nestedEvents = 0;
    work.during = [&](int call) {
        if (call == 0) {
            ++nestedEvents;
            nested = slice.Run(work);
        }
        now += std::chrono::milliseconds(4);
    };
    const IdleSliceOutcome outer = slice.Run(work);
    EXPECT_EQ(nestedEvents, 1);
    EXPECT_EQ(nested.calls, 1);
    EXPECT_TRUE(nested.more);
    // 0 ms: call 1 (and inside it the nested call, 4 ms) ends at 8 ms; call 2
    // ends at 12 ms.
    EXPECT_EQ(outer.calls, 2);
    EXPECT_EQ(work.calls, 3);
    EXPECT_TRUE(outer.more);

    // Once the nested event has returned, a later event is not nested.
    work.during = nullptr;
    work.perCall = std::chrono::microseconds(1000);
    EXPECT_EQ(slice.Run(work).calls, 10);
}
