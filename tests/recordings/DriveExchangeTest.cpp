/*
 * Tests that DriveExchange, when told a volume has arrived, does four things: it writes the room's
 * recent quizzes to a CSV file on the volume, takes the volume's name list into the station's data
 * folder, reports once through the prompt, and respects a quiet time. Each fixture test builds a
 * fresh SQLite tournament file and points the database layer at it. It also installs a manual
 * clock and a recording prompt before constructing the exchange, so times and message boxes can be
 * checked exactly. TearDown undoes those process-wide settings. A separate group checks the
 * file-name cleaning applied to room names.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sqlite3.h>
#include <thread>

#include <wx/event.h>

#include "AppValues.h"
#include "Database.h"
#include "DriveExchange.h"
#include "LocalTime.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "ZvClock.h"

namespace fs = std::filesystem;

namespace {

// Remembers every message box instead of showing it.
struct RecordingPrompt : Prompt
{
    // One captured call, with the three arguments as passed, so tests can check the text and the
    // style flags.
    struct Box { wxString message, caption; long style; };
    std::vector<Box> boxes;
    // Always answers wxOK, so code that waits on the user goes straight on.
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        boxes.push_back({message, caption, style});
        return wxOK;
    }
};

using zv_test::LocalTime;

// Runs one or more SQL statements and on failure reports SQLite's message and the SQL. ASSERT_EQ
// here returns only from Exec, so the calling test carries on after a failed statement.
void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
}

// Splits on '\n' and drops one trailing '\r' per line, so CRLF and LF files compare alike. A final
// newline adds no empty line, and empty text gives no lines. Example: "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

const char* const kStationTitle = "Zorvane Tournament Spring Room Room 1 ";

// A station with a tournament file holding game 2 (played this morning) and
// game 3 (played a week ago), a manual clock at noon, and a recording prompt.
struct ExchangeFixture : ::testing::Test
{
    // Every expected time in the fixture tests is an offset from this instant.
    std::int64_t noon = LocalTime(2026, 5, 10, 12, 0);
    zv::ManualClock clock{noon};
    RecordingPrompt prompt;
    std::string dir;
    // Taken when the fixture is built, before SetUp replaces the title, so TearDown can put back
    // the title the process had.
    std::string savedTitle = ProgramTitle();

    void SetUp() override
    {
        // The clock, prompt and title are process-wide. SetUp sets them before any DriveExchange
        // exists, and TearDown clears them.
        zv::SetClock(&clock);
        SetPrompt(&prompt);
        SetProgramTitle(kStationTitle);
        dir = zvtest::MakeTempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string dbPath = dir + "/station.sdb";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        const char* source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        // ZV_SOURCE_DIR must name the source tree; the blank schema file there creates the tables
        // that the inserts below fill.
        Exec(db, zvtest::ReadFile(std::string(source) + "/data/ZorvaneBlank3.sql"));
        // Game 2 is round R1 and game 3 is round R0, both in Room 1, so only the quiz dates decide
        // what gets exported.
        Exec(db, "insert into games (tournament, division, room, round, tdrri, ignore, key4server) values "
                 "('Spring','Senior','Room 1','R1',2,'N','k4s'),('Spring','Senior','Room 1','R0',3,'N','k4s')");
        // Game 2 has two event rows this morning and game 3 has one row a week earlier. The export
        // counts games, so game 2's two rows are reported as "1 quizzes".
        Exec(db, "insert into quiz (tdrri, question, eventnum, name, team, quizzer, event, parm1, parm2, ts, md5digest) values "
                 "(2,1,0,'Alice',0,1,'TC','','','2026-05-10-09.00.00.000000',''),"
                 "(2,2,0,'Bob',1,3,'TE','','','2026-05-10-09.02.00.000000',''),"
                 "(3,1,0,'Carl',2,0,'TC','','','2026-05-03-09.00.00.000000','')");
        sqlite3_close(db);
        SetDatabasePath(wxString(dbPath));
        // A name list left by an earlier test would hide whether this test's exchange copied one.
        fs::remove(std::string(GetDataFolder().fn_str()) + "namelist.0");
    }

    void TearDown() override
    {
        SetDatabasePath(wxString());
        SetPrompt(nullptr);
        zv::SetClock(nullptr);
        SetProgramTitle(savedTitle);
    }

    // A folder that stands for a newly mounted volume.
    std::string Volume(const std::string& name, const std::string& nameList = "")
    {
        // Each call makes its own subfolder, so a file a test finds there can only come from the
        // exchange run on that volume.
        std::string vol = dir + "/" + name;
        fs::create_directories(vol);
        if (!nameList.empty())
            zvtest::WriteFile(vol + "/namelist.src", nameList);
        return vol;
    }

    std::string NameList0() const { return zvtest::ReadFile(std::string(GetDataFolder().fn_str()) + "namelist.0"); }
};

} // namespace

// The tournament server keeps the title "ZVServer ": an arriving volume is
// left alone whatever the letter case, long after the quiet time.
TEST_F(ExchangeFixture, ServerTitleLeavesTheVolumeAlone)
{
    InitAppValues();   // what start-up sets
    // The first entry is the title that start-up sets; the others are the server title in
    // different letter cases.
    const std::string titles[] = {ProgramTitle(), "zvserver ", "ZVSERVER ", "zVsErVeR "};
    for (const std::string& title : titles) {
        SetProgramTitle(title);
        DriveExchange exchange([] { return wxString("Room 1"); });
        std::int64_t before = exchange.GetLastTransferTime();
        // An hour ahead puts every arrival well past the quiet time, so only the title can explain
        // why nothing is done.
        clock.Advance(std::chrono::hours(1));
        // The pointer difference is the entry's index, which gives each title its own volume
        // folder.
        std::string vol = Volume("server-" + std::to_string(&title - titles), "new list\r\n");
        exchange.OnDriveArrived(vol);
        EXPECT_EQ(zvtest::ListFolder(vol), std::vector<std::string>{"namelist.src"}) << title;
        EXPECT_TRUE(prompt.boxes.empty()) << title;
        EXPECT_EQ(exchange.GetLastTransferTime(), before) << title;
        EXPECT_FALSE(zvtest::Exists(std::string(GetDataFolder().fn_str()) + "namelist.0")) << title;
    }
}

// A volume announced through the mount-table watch gets the room's quizzes of
// the last two days and hands its name list to the station.
TEST_F(ExchangeFixture, AnnouncedVolumeReceivesQuizzesAndGivesItsNameList)
{
    DriveExchange exchange([] { return wxString("Room 1"); });
    // Moves past the 5 s quiet time after construction; the transfer time checked at the end is
    // this instant.
    clock.Advance(std::chrono::seconds(60));

    std::string table = dir + "/mounts";
    zvtest::WriteFile(table, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
    // The GUI thread's handler; it can tell whether an event is waiting.
    struct GuiHandler : wxEvtHandler
    {
        // Reads wxEvtHandler's protected pending-event queue under its own lock, which the derived
        // class is allowed to reach.
        bool Pending()
        {
            wxCriticalSectionLocker lock(m_pendingEventsLock);
            return m_pendingEvents && !m_pendingEvents->IsEmpty();
        }
    } gui;
    DriveArrivalWatch watch(table, 600000);
    // The callback is queued to gui, so the exchange runs only when that handler's pending events
    // are processed.
    watch.Start(&gui, [&](const wxString& drive) { exchange.OnDriveArrived(drive); });

    std::string vol = Volume("stick", "Spring,Senior,Red\r\nSpring,Senior,Blue\r\n");
    zvtest::WriteFile(table, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 " + vol + " vfat rw 0 0\n");
    watch.PollNow();
    EXPECT_FALSE(zvtest::Exists(vol + "/Room 1.csv"));   // nothing runs off the GUI thread
    // The watch's own thread may be the one that saw the volume, a moment
    // later.  The event loop only asks a handler that has events pending (an
    // empty ask leaves the handler's queue locked), so wait for the event.
    for (int i = 0; i < 500 && !gui.Pending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(gui.Pending());
    // Runs the queued arrival on this thread, which here stands for the GUI thread.
    gui.ProcessPendingEvents();
    watch.Stop();

    // Only game 2 is exported, because game 3's quiz lies outside the two-day window. The fields
    // are key, tournament, division, room and round, then question and event number as quoted
    // text, then name, team, quizzer, event, the two parameters and the time stamp.
    std::vector<std::string> expected = {
        "'k4s','Spring','Senior','Room 1','R1','1','0','Alice',0,1,'TC','','','2026-05-10-09.00.00.000000'",
        "'k4s','Spring','Senior','Room 1','R1','2','0','Bob',1,3,'TE','','','2026-05-10-09.02.00.000000'",
    };
    EXPECT_EQ(Lines(zvtest::ReadFile(vol + "/Room 1.csv")), expected);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    // The message says "0 seconds" because the manual clock does not move during the export.
    EXPECT_EQ(prompt.boxes[0].message, wxString::Format("1 quizzes were copied to %s/Room 1.csv in 0 seconds", vol));
    EXPECT_EQ(prompt.boxes[0].caption, "Export Quizzes");
    // Masked so that only these three flags are required; other style bits may also be set.
    EXPECT_EQ(prompt.boxes[0].style & (wxOK | wxICON_ERROR | wxCENTRE), wxOK | wxICON_ERROR | wxCENTRE);
    EXPECT_EQ(NameList0(), "Spring,Senior,Red\r\nSpring,Senior,Blue\r\n");
    // The transfer time is the clock at the exchange: noon plus the 60 s advanced above.
    EXPECT_EQ(exchange.GetLastTransferTime(), noon + 60);
}

// Announcements within 5 s of construction or of the end of the last
// exchange start nothing; from 5 s on they run again.
TEST_F(ExchangeFixture, QuietTimeAfterConstructionAndAfterEachExchange)
{
    DriveExchange exchange([] { return wxString("Room 1"); });
    struct Step { int at; bool runs; };
    // Traced: 0 and 4 fall within 5 s of construction, and 5 runs. 6 and 9 fall within 5 s of that
    // exchange, and 10 runs. 200 runs, long after, and 204 is within 5 s of it. So the last
    // transfer is at noon + 200.
    const Step steps[] = {{0, false}, {4, false}, {5, true}, {6, false}, {9, false}, {10, true}, {200, true}, {204, false}};
    std::size_t boxes = 0;
    for (const Step& s : steps) {
        clock.Set(noon + s.at);
        std::string vol = Volume("quiet-" + std::to_string(s.at));
        exchange.OnDriveArrived(vol);
        EXPECT_EQ(zvtest::Exists(vol + "/Room 1.csv"), s.runs) << "at " << s.at;
        boxes += s.runs ? 1 : 0;
        EXPECT_EQ(prompt.boxes.size(), boxes) << "at " << s.at;
    }
    EXPECT_EQ(exchange.GetLastTransferTime(), noon + 200);
}

TEST_F(ExchangeFixture, NoRecentQuizLeavesAnEmptyFileAndSaysZero)
{
    // More than two days after every quiz in the fixture, so the window holds none. It is set
    // before construction, so the quiet time counts from this instant.
    clock.Set(LocalTime(2026, 6, 20, 12, 0));
    DriveExchange exchange([] { return wxString("Room 1"); });
    clock.Advance(std::chrono::seconds(30));
    std::string vol = Volume("empty", "list\r\n");
    exchange.OnDriveArrived(vol);
    ASSERT_TRUE(zvtest::Exists(vol + "/Room 1.csv"));
    // The file is still created, with no bytes at all, not even a header line.
    EXPECT_EQ(fs::file_size(vol + "/Room 1.csv"), 0u);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].message, wxString::Format("0 quizzes were copied to %s/Room 1.csv in 0 seconds", vol));
    EXPECT_EQ(NameList0(), "list\r\n");
}

TEST_F(ExchangeFixture, VolumeWithoutNameListStillExportsAndLogsThePath)
{
    // A list already on the station must survive a volume that has none.
    zvtest::WriteFile(std::string(GetDataFolder().fn_str()) + "namelist.0", "old list\r\n");
    DriveExchange exchange([] { return wxString("Room 1"); });
    clock.Advance(std::chrono::seconds(30));
    std::string vol = Volume("nolist");
    // Log size before the exchange, so that only the exchange's own log lines are searched.
    std::uintmax_t mark = zvtest::LogSize();
    exchange.OnDriveArrived(vol);
    // Two lines, one for each of game 2's two events, as in the announced-volume test.
    EXPECT_EQ(Lines(zvtest::ReadFile(vol + "/Room 1.csv")).size(), 2u);
    EXPECT_EQ(prompt.boxes.size(), 1u);
    std::string log = zvtest::LogSince(mark);
    EXPECT_NE(log.find("\nUnable to find/read " + vol + "/namelist.src"), std::string::npos) << log;
    EXPECT_EQ(NameList0(), "old list\r\n");
    EXPECT_EQ(exchange.GetLastTransferTime(), noon + 30);
}

// Room names come from outside (the server's schedule, the operator): the
// file written for them stays one file directly on the volume.
TEST_F(ExchangeFixture, RoomNameCannotLeaveTheVolume)
{
    struct Case { const char* room; const char* file; };
    // The expected names show separators becoming underscores and leading dots vanishing; ".."
    // leaves only the extension.
    const Case cases[] = {
        {"../x", "_x.csv"},
        {"../../etc/passwd", "_.._etc_passwd.csv"},
        {"a/b\\c", "a_b_c.csv"},
        {"..", ".csv"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh outer folder for each case, so anything written beside vol shows up in its
        // listing.
        std::string outer = dir + "/outer" + std::to_string(n++);
        fs::create_directories(outer);
        std::string vol = outer + "/vol";
        fs::create_directories(vol);
        wxString room = c.room;
        DriveExchange exchange([room] { return room; });
        // Each exchange is new, so 10 s moves past its 5 s quiet time.
        clock.Advance(std::chrono::seconds(10));
        exchange.OnDriveArrived(vol);
        EXPECT_EQ(zvtest::ListFolder(outer), std::vector<std::string>{"vol"}) << c.room;
        EXPECT_EQ(zvtest::ListFolder(vol), std::vector<std::string>{c.file}) << c.room;
    }
    EXPECT_FALSE(zvtest::Exists(dir + "/x.csv"));
}

TEST(DriveExchangeNames, SafeFileComponent)
{
    struct Case { const char* in; const char* out; };
    // Text without unsafe characters is kept. Path separators, colon, wildcard and quote
    // characters and tabs become underscores. Leading dots and trailing dots and spaces are
    // removed. Multibyte UTF-8 letters pass through.
    const Case cases[] = {
        {"Room 1", "Room 1"},
        {"../x", "_x"},
        {"..", ""},
        {".hidden", "hidden"},
        {"C:evil", "C_evil"},
        {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
        {"tab\there", "tab_here"},
        {"Chapel. ", "Chapel"},
        {"Sal\xc3\xb3n", "Sal\xc3\xb3n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveExchange::SafeFileComponent(wxString::FromUTF8(c.in)), wxString::FromUTF8(c.out)) << c.in;
}
