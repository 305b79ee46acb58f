// Quiz export of a date range, and the name-list import.
#include <algorithm>
#include <ctime>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Database.h"
#include "DbTestSupport.h"
#include "Prompt.h"

using namespace dbtest;

namespace {

// Local midnight of a day, and a ts text some seconds after it.
int64_t LocalDay(int year, int month, int day)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return mktime(&t);
}

std::string Stamp(int64_t time)
{
    time_t tt = time;
    struct tm t {};
    localtime_r(&tt, &t);
    char buffer[80]; // room for any int the format could print, so nothing is cut
    snprintf(buffer, sizeof buffer, "%4.4d-%2.2d-%2.2d-%2.2d.%2.2d.%2.2d.%6.6d", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 123456);
    return buffer;
}

// A text as an SQL string literal.
std::string Sql(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The lines of an export file, without their CRLF ends; a CR or LF
// anywhere else stays in its line, where the fields' check finds it.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The fields of one export line as its reader splits them: a field in
// apostrophes runs to the first apostrophe that is not doubled, a bare one
// to the next comma.  Empty when the line has no such shape.
std::vector<std::string> ReadFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (at < line.size() && line[at] == '\'') {
            for (++at;; ++at) {
                if (at >= line.size())
                    return {};
                if (line[at] == '\'' && (at + 1 >= line.size() || line[at + 1] != '\''))
                    break;
                if (line[at] == '\'')
                    ++at;
                field += line[at];
            }
            ++at;
        } else {
            while (at < line.size() && line[at] != ',')
                field += line[at++];
        }
        fields.push_back(field);
        if (at == line.size())
            return fields;
        if (line[at++] != ',')
            return {};
    }
}

class CancellingPrompt : public Prompt
{
public:
    void ProgressStart(const wxString& title, const wxString&, int maximum, const ProgressLook&) override
    {
        this->title = title;
        this->maximum = maximum;
    }
    bool ProgressUpdate(int value, const wxString&) override
    {
        values.push_back(value);
        return value < cancelAt;
    }
    wxString title;
    int maximum = -1;
    int cancelAt = 1 << 30;
    std::vector<int> values;
};

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateDatabaseMutex();
        path = FreshCopy("export");
        wpath = wxString::FromUTF8(path);
        SetDatabasePath(wpath);
        file = NewPath("export") + ".csv";
        day = LocalDay(2026, 3, 3);
        SetPrompt(&prompt);
    }
    void TearDown() override
    {
        SetPrompt(nullptr);
        SetDatabasePath("");
    }
    void Game(int tdrri, const char* round)
    {
        Exec(path, "insert into games values ('Spring','Jr','Room 1','" + std::string(round) + "'," +
                       std::to_string(tdrri) + ",'N','K" + std::to_string(tdrri) + "')");
    }
    void Event(int tdrri, int q, int e, const std::string& name, int64_t time, const char* code = "TC")
    {
        StampedEvent(tdrri, q, e, name, Stamp(time), code);
    }
    void StampedEvent(int tdrri, int q, int e, const std::string& name, const std::string& stamp,
                      const char* code = "TC")
    {
        Exec(path, "insert into quiz values (" + std::to_string(tdrri) + "," + std::to_string(q) + "," +
                       std::to_string(e) + "," + Sql(name) + ",2,4,'" + code + "','p1','p2'," + Sql(stamp) + ",'')");
    }
    int Export() { return ExportQuizzes(wpath, wxString::FromUTF8(file), day, day); }

    std::string path, file;
    wxString wpath;
    int64_t day = 0;
    CancellingPrompt prompt;
};

TEST_F(ExportTest, LinesHaveTheExchangeLayout)
{
    Game(2, "R1");
    Event(2, 7, 0, "Ann", day + 9 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(Export(), 1);
    EXPECT_EQ(ReadFile(file), "'K2','Spring','Jr','Room 1','R1','7','0','Ann',2,4,'TC','p1','p2',"
                              "'2026-03-03-09.05.07.000000'\r\n");
    EXPECT_EQ(prompt.title, "Exporting Quizzes");
    EXPECT_EQ(prompt.maximum, 2);
}

TEST_F(ExportTest, ApostrophesAreDoubledSoTheLineReadsBack)
{
    Game(2, "R1");
    Event(2, 1, 0, "O'Brien", day + 60);
    EXPECT_EQ(Export(), 1);
    EXPECT_NE(ReadFile(file).find(",'O''Brien',"), std::string::npos);
}

TEST_F(ExportTest, TheRangeEndsAfterTheLastDayAndTheGameStopsAtItsFirstEventOutside)
{
    Game(2, "Inside");
    Event(2, 1, 0, "Start", day);
    Event(2, 2, 0, "Midnight after", day + 86400);
    Game(3, "Partly");
    Event(3, 1, 0, "One", day + 100);
    Event(3, 1, 1, "Two", day + 200);
    Event(3, 2, 0, "Before", day - 1);
    Event(3, 3, 0, "Never", day + 300);
    Game(4, "Empty");
    Game(6, "Later");
    Event(6, 1, 0, "Late", day + 86401);

    EXPECT_EQ(Export(), 2) << "games 2 and 4 are complete";
    std::string text = ReadFile(file);
    for (const char* name : {"Start", "Midnight after", "One", "Two"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    for (const char* name : {"Before", "Never", "Late"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    EXPECT_LT(text.find("'One'"), text.find("'Two'"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(prompt.maximum, 6);
}

// A stamp that cannot be read as a date and time tells nothing of its row's
// day: the row goes out with its game, its stamp as stored, and the game
// counts.  A row truly outside the range still ends its game, and the log
// names each game so ended.
TEST_F(ExportTest, ARowWhoseStampCannotBeReadStaysWithItsGame)
{
    const std::string unreadable = "-2147483648-01-01-09.00.00.000000";
    // Empty, a day the calendar lacks, cut short, a year of five digits: the
    // C library would make a time of each, none of them on the range's day.
    const std::string alsoUnreadable[] = {"", "2026-02-30-09.00.00.000000", "2026-03", "20260-03-03-09.00.00"};
    Game(2, "Odd stamp");
    Event(2, 1, 0, "First", day + 60);
    StampedEvent(2, 2, 0, "Unreadable", unreadable);
    Event(2, 3, 0, "Last", day + 180);
    int n = 10;
    for (const std::string& stamp : alsoUnreadable) {
        Game(n, ("Odd " + std::to_string(n)).c_str());
        Event(n, 1, 0, "First", day + 60);
        StampedEvent(n, 2, 0, "Unreadable", stamp);
        Event(n, 3, 0, "Last", day + 180);
        ++n;
    }
    Game(3, "Only odd stamps");
    StampedEvent(3, 1, 0, "Lone", unreadable);
    Game(4, "Cut");
    Event(4, 1, 0, "Kept", day + 60);
    Event(4, 2, 0, "Yesterday", day - 60);
    Event(4, 3, 0, "Dropped", day + 120);
    Game(5, "Old");
    Event(5, 1, 0, "Long ago", day - 86400);

    LogWatch log;
    EXPECT_EQ(Export(), 2 + static_cast<int>(std::size(alsoUnreadable))) << "games 2, 3 and 10.. are whole";
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("'K2','Spring','Jr','Room 1','Odd stamp','2','0','Unreadable',2,4,'TC','p1','p2','" +
                        unreadable + "'\r\n"),
              std::string::npos)
        << text;
    EXPECT_LT(text.find("'First'"), text.find("'Unreadable'"));
    EXPECT_LT(text.find("'Unreadable'"), text.find("'Last'"));
    n = 10;
    for (const std::string& stamp : alsoUnreadable) {
        const std::string game = "'K" + std::to_string(n) + "','Spring','Jr','Room 1','Odd " + std::to_string(n);
        const std::size_t odd = text.find(game + "','2','0','Unreadable',2,4,'TC','p1','p2','" + stamp + "'\r\n");
        EXPECT_NE(odd, std::string::npos) << "[" << stamp << "]\n" << text;
        EXPECT_LT(text.find(game + "','1','0','First'"), odd) << stamp;
        EXPECT_NE(text.find(game + "','3','0','Last'", odd), std::string::npos) << stamp;
        ++n;
    }
    EXPECT_NE(text.find("'Only odd stamps','1','0','Lone',2,4,'TC','p1','p2','" + unreadable + "'"),
              std::string::npos);
    EXPECT_NE(text.find("'Kept'"), std::string::npos);
    for (const char* name : {"Yesterday", "Dropped", "Long ago"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 3 * std::ssize(alsoUnreadable));

    // The log entry (its head line with the level, then its text) that
    // holds text; "" when none does.
    const std::string logged = log.Text();
    const auto entryOf = [&logged](const std::string& text) {
        const std::size_t at = logged.find(text);
        if (at == std::string::npos)
            return std::string();
        const std::size_t head = logged.rfind("\n[", at);
        const std::size_t from = head == std::string::npos ? 0 : head + 1;
        return logged.substr(from, logged.find('\n', at) - from);
    };
    const std::string cut = entryOf("Quiz export: game Spring,Jr,Room 1,Cut cut after 1 events, at the first one "
                                    "outside the range (question 2, event 0, stamped " + Stamp(day - 60) + ")");
    EXPECT_NE(cut.find(" WARNING "), std::string::npos) << logged;
    EXPECT_NE(entryOf("Quiz export: game Spring,Jr,Room 1,Old left out, its first event is outside the range "
                     "(question 1, event 0, stamped " + Stamp(day - 86400) + ")"),
              "")
        << logged;
    for (const char* whole : {"Odd stamp", "Odd 10", "Odd 11", "Odd 12", "Odd 13", "Only odd stamps"})
        EXPECT_FALSE(log.Contains(std::string("Room 1,") + whole + " ")) << whole;
}

// Every text field goes out in apostrophes with an embedded apostrophe
// doubled and a CR or LF as a blank, the stamp too: each event stays one
// line of fourteen fields, whatever its texts hold.
TEST_F(ExportTest, EveryTextFieldStaysOneFieldOnOneLine)
{
    Exec(path, "insert into games values (" + Sql("St. Mary's\r\nMeet") + "," + Sql("Jr','x") + "," +
                   Sql("Room\n1") + "," + Sql("R\r1") + ",2,'N'," + Sql("K'2\r\n") + ")");
    Exec(path, "insert into quiz values (2,1,0," + Sql("Ann\r\nO'Brien") + ",2,4," + Sql("T\nC") + "," +
                   Sql("a','b") + "," + Sql("\r\n'") + "," + Sql(Stamp(day + 60)) + ",'')");
    Exec(path, "insert into quiz values (2,2,0,'Bob',1,3,'TE','',''," + Sql("2026-03-03','x\r\n','y") + ",'')");

    EXPECT_EQ(Export(), 1);
    const std::vector<std::string> lines = Lines(ReadFile(file));
    ASSERT_EQ(lines.size(), 2u) << ReadFile(file);
    const std::vector<std::string> first = ReadFields(lines[0]);
    const std::vector<std::string> second = ReadFields(lines[1]);
    const std::vector<std::string> game = {"K'2  ", "St. Mary's  Meet", "Jr','x", "Room 1", "R 1"};
    std::vector<std::string> expected = game;
    for (const char* field : {"1", "0", "Ann  O'Brien", "2", "4", "T C", "a','b", "  '", "2026-03-03-00.01.00.000000"})
        expected.push_back(field);
    EXPECT_EQ(first, expected) << lines[0];
    expected = game;
    for (const char* field : {"2", "0", "Bob", "1", "3", "TE", "", "", "2026-03-03','x  ','y"})
        expected.push_back(field);
    EXPECT_EQ(second, expected) << lines[1];
}

// A volume that is read-only, gone or full: no game counts as copied, so the
// operator is never told that quizzes were copied when nothing was written.
TEST_F(ExportTest, GamesThatCannotBeWrittenAreNotCounted)
{
    Game(2, "R1");
    Event(2, 1, 0, "Ann", day + 60);
    Event(2, 2, 0, "Bob", day + 120);
    for (const std::string& target : {NewPath("gone") + "/missing-folder/export.csv", std::string("/dev/full")}) {
        file = target;
        EXPECT_EQ(Export(), 0) << target;
    }
}

TEST_F(ExportTest, ThePracticeGameIsNeverExported)
{
    EXPECT_EQ(Export(), 0);
    EXPECT_FALSE(Exists(file));
}

TEST_F(ExportTest, ExportAppendsAndCancelStopsTheLoop)
{
    WriteFile(file, "kept\r\n");
    for (int n = 2; n <= 5; ++n) {
        Game(n, "R");
        Event(n, 1, 0, "E" + std::to_string(n), day + n);
    }
    prompt.cancelAt = 4;
    EXPECT_EQ(Export(), 2);
    std::string text = ReadFile(file);
    EXPECT_EQ(text.substr(0, 6), "kept\r\n");
    EXPECT_NE(text.find("'E3'"), std::string::npos);
    EXPECT_EQ(text.find("'E4'"), std::string::npos);
}

class NameListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = DataFolder() + "names/";
        mkdir(folder.c_str(), 0755);
        WriteFile(folder + "namelist.0", "previous\r\n");
    }
    bool Import(const std::string& input)
    {
        return ImportNameList(wxString::FromUTF8(folder), wxString::FromUTF8(input));
    }
    std::string folder;
};

TEST_F(NameListTest, ImportInstallsACopyOfTheFile)
{
    std::string input = folder + "in.txt";
    std::string body = "Team,Red\r\n" + std::string(40000, 'x') + "\nlast line without end";
    WriteFile(input, body);
    EXPECT_TRUE(Import(input));
    EXPECT_EQ(ReadFile(folder + "namelist.0"), body);
    EXPECT_FALSE(Exists(folder + "namelist.1"));
}

TEST_F(NameListTest, EmptyOrMissingInputKeepsThePreviousList)
{
    std::string input = folder + "empty.txt";
    WriteFile(input, "");
    LogWatch log;
    EXPECT_FALSE(Import(input));
    EXPECT_TRUE(log.Contains("Name file has no records.  It wasn't loaded."));
    EXPECT_EQ(ReadFile(folder + "namelist.0"), "previous\r\n");
    EXPECT_TRUE(Exists(folder + "namelist.1"));

    EXPECT_FALSE(Import(folder + "missing.txt"));
    EXPECT_TRUE(log.Contains("Unable to open namelist input file"));
    EXPECT_EQ(ReadFile(folder + "namelist.0"), "previous\r\n");
}

TEST_F(NameListTest, OneLineWithoutLineEndIsOneRecord)
{
    std::string input = folder + "one.txt";
    WriteFile(input, "only");
    EXPECT_TRUE(Import(input));
    EXPECT_EQ(ReadFile(folder + "namelist.0"), "only");
}

} // namespace
