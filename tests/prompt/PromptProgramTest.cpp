// The built program's own windows for what the tournament administration
// shows the operator: a stored quiz's score sheet from the main window's
// Quizzes grid, series of sheets that go on after Next and stop at Done or
// Escape, and the progress window of a quiz import whose Cancel keeps the
// lines already stored.  The program is reached only through its windows
// (xdotool on an X display of the test's own) and its log; the tournament
// file is read with sqlite3 once the program has ended.  Pictures of the
// sheet and of the progress window go to build/screenshots.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wx/init.h>

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "ServerProcess.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "ScreenGrab.h"
#include "ShownMenus.h"

namespace {

using namespace std::chrono_literals;

// What a command printed on its standard output.
std::string Output(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Box
{
    int x = 0, y = 0, width = 0, height = 0;
};

// xdotool on the test's display.  Without a window manager no window takes
// the keyboard's focus of itself, so every key is sent with the pointer over
// its window and the focus given to it, as an operator's click would.
class Desk
{
public:
    explicit Desk(std::string display) : display_(std::move(display)) {}

    std::string Xdo(const std::string& arguments) const
    {
        return Output("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }

    // The shown windows whose title matches the pattern, oldest first.
    std::vector<std::string> Windows(const std::string& title) const
    {
        std::vector<std::string> ids;
        std::istringstream lines(Xdo("search --onlyvisible --name " + Quoted(title)));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty())
                ids.push_back(id);
        return ids;
    }

    // The first shown window of that title that is not one of `seen`; "" when
    // none came within the limit.
    std::string WaitWindow(const std::string& title, std::chrono::milliseconds limit,
                           const std::set<std::string>& seen = {}) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            for (const std::string& id : Windows(title))
                if (!seen.count(id))
                    return id;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return "";
    }

    bool WaitGone(const std::string& title, std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!Windows(title).empty()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    Box Geometry(const std::string& window) const
    {
        Box box;
        std::istringstream lines(Xdo("getwindowgeometry --shell " + window));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                box.x = value;
            else if (key == "Y")
                box.y = value;
            else if (key == "WIDTH")
                box.width = value;
            else if (key == "HEIGHT")
                box.height = value;
        }
        return box;
    }

    // A click at (x, y) of the window; button 3 is the right button.
    void Click(const std::string& window, int x, int y, int button = 1, const std::string& modifier = "") const
    {
        Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(150ms);
        if (!modifier.empty())
            Xdo("keydown " + modifier);
        Xdo("click " + std::to_string(button));
        if (!modifier.empty())
            Xdo("keyup " + modifier);
        std::this_thread::sleep_for(150ms);
    }

    void PointAt(const std::string& window) const
    {
        const Box box = Geometry(window);
        Xdo("mousemove --window " + window + " " + std::to_string(box.width / 2) + " " +
            std::to_string(box.height / 2));
        std::this_thread::sleep_for(150ms);
    }

    void Focus(const std::string& window) const
    {
        PointAt(window);
        Xdo("windowfocus --sync " + window);
    }

    void Keys(const std::string& window, const std::string& keys) const
    {
        Focus(window);
        Xdo("key --delay 120 " + keys);
        std::this_thread::sleep_for(150ms);
    }

    void Type(const std::string& window, const std::string& text) const
    {
        Focus(window);
        Xdo("type --delay 30 " + Quoted(text));
    }

private:
    std::string display_;
};

void SaveScreen(const wxImage& image, const char* name, int width, int height)
{
    const wxString path = guitest::ScreenshotDir() + wxString::Format("/%s_%dx%d.png", name, width, height);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
}

// The part of the screen a window covers.
wxImage WindowPicture(const wxImage& screen, const Box& box)
{
    const wxRect inside = wxRect(box.x, box.y, box.width, box.height).Intersect(wxRect(screen.GetSize()));
    return screen.GetSubImage(inside);
}

// A quiz-export line: key, tournament, division, room, round, question,
// event number, name, team, quizzer, code, two parameters, time stamp.
std::string EventLine(const std::string& room, int question, int event, const std::string& name, int team,
                      int quizzer, const std::string& code, const std::string& tournament = "Prompt Cup")
{
    return "'key','" + tournament + "','Senior','" + room + "','1','" + std::to_string(question) + "','" +
           std::to_string(event) + "','" + name + "'," + std::to_string(team) + "," + std::to_string(quizzer) +
           ",'" + code + "','','','2024-03-02-09.30.00.000000'\r\n";
}

// One quiz of three teams of two quizzers; team 0 answers `correct`
// questions right, team 1 one, team 2 none, so every sheet differs.
std::string QuizLines(const std::string& room, const std::vector<std::string>& teams, int correct)
{
    std::string text = EventLine(room, 1, 0, "Nazarene", 0, 0, "RM");
    int event = 1;
    for (int t = 0; t < 3; ++t) {
        text += EventLine(room, 1, event++, teams[static_cast<size_t>(t)], t, t, "TN");
        for (int s = 0; s < 2; ++s)
            text += EventLine(room, 1, event++, teams[static_cast<size_t>(t)] + " " + std::to_string(s + 1), t, s,
                              "QN");
    }
    text += EventLine(room, 1, event, teams[0] + " 1", 0, 0, "TC");
    for (int q = 2; q <= correct; ++q)
        text += EventLine(room, q, 0, teams[0] + " " + std::to_string(q % 2 + 1), 0, q % 2, "TC");
    text += EventLine(room, correct + 1, 0, teams[1] + " 1", 1, 0, "TC");
    text += EventLine(room, correct + 2, 0, teams[2] + " 2", 2, 1, "TE");
    return text;
}

// The program in a data folder of its own on a display of its own.
class Station
{
public:
    Station(const std::string& name, int width, int height)
        : width_(width), display_(width, height), desk_(display_.name())
    {
        const char* runtimeDir = std::getenv("ZV_RUNTIME_DIR");
        const char* appDataDir = std::getenv("APPDATA");
        if (runtimeDir == nullptr || appDataDir == nullptr || display_.name().empty())
            return;
        appData_ = std::string(appDataDir) + "/" + name + "-" + std::to_string(width);
        // The main window fills the screen, as an operator would have it.
        zvtest::FreshDataFolder(appData_, "/Http/Port=" + std::to_string(zvtest::FreePort()) + "\n" +
                                              "/ZVServerPos=0,0," + std::to_string(width) + "," +
                                              std::to_string(height) + ",0\n");
        server_ = zvtest::StartOnDisplay(display_.name(), runtimeDir, appData_);
        // The program logs every new game of an import: its output is read
        // all the time, or the full pipe would stop it in mid-import.
        drain_ = std::thread([this] {
            while (!stopDrain_.load()) {
                std::lock_guard<std::mutex> hold(serverLock_);
                server_->WaitFor(kNothing, 50ms);
            }
        });
    }
    ~Station()
    {
        stopDrain_ = true;
        if (drain_.joinable())
            drain_.join();
    }

    // What the program has written so far.
    std::string Output()
    {
        std::lock_guard<std::mutex> hold(serverLock_);
        return server_ ? server_->output() : std::string();
    }

    bool WaitFor(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    bool Started()
    {
        return server_ && server_->pid() > 0 && WaitFor("LoadTournament done", 120s) &&
               !MainWindow().empty();
    }

    std::string folder() const { return appData_ + "/Kestavar/Zorvane"; }
    std::string database() const { return folder() + "/ZVServer2.sdb"; }
    const Desk& desk() const { return desk_; }
    const std::string& display() const { return display_.name(); }

    // Holds the program still (SIGSTOP) or lets it go on (SIGCONT); the X
    // server keeps the input sent meanwhile for it.
    void Hold(bool still) const
    {
        if (server_ && server_->pid() > 0)
            ::kill(server_->pid(), still ? SIGSTOP : SIGCONT);
    }

    std::string MainWindow() const { return desk_.WaitWindow("^Zorvane Server", 30s); }

    // The room window stands over the main window until the operator
    // brings the main window up, as before every command here; it then has
    // the keyboard's focus.
    std::string RaisedMainWindow() const
    {
        const std::string main = MainWindow();
        desk_.Xdo("windowraise " + main + " windowfocus --sync " + main);
        return main;
    }

    // Export/Import -> Import Quizzes from the keyboard, the file's full
    // path typed into the file dialog.  F10 opens the menu bar's first menu
    // (File), Right the next one (Export/Import), Down takes its first item.
    bool StartImport(const std::string& path)
    {
        // Keys that come while the windows are still settling after the
        // start open no menu; the operator tries again.
        std::string chooser;
        for (int attempt = 0; attempt < 5 && chooser.empty(); ++attempt) {
            RaisedMainWindow();
            desk_.Xdo("key F10");
            const unsigned long file = zvtest::WaitForMenu(display(), 20s);
            if (file != 0) {
                desk_.Xdo("key Right");
                if (zvtest::WaitForMenu(display(), 20s, {file}) != 0) {
                    desk_.Xdo("key Down Return");
                    chooser = desk_.WaitWindow("^Select a file$", 20s);
                }
            }
            if (chooser.empty()) {
                desk_.Xdo("key Escape Escape");
                zvtest::WaitNoMenu(display(), 20s);
            }
        }
        if (chooser.empty())
            return false;
        desk_.Keys(chooser, "ctrl+l");
        desk_.Type(chooser, path);
        desk_.Keys(chooser, "Return");
        return true;
    }

    // The count the import's closing box shows, read from the log line
    // written with it (the last one); the box is closed with its OK.  -1
    // when no box came.
    int ImportResult()
    {
        const std::string box = desk_.WaitWindow("^Import Quizzes from CSV$", 180s);
        if (box.empty() || !WaitFor("seconds.", 10s))
            return -1;
        const std::string log = Output();
        const std::regex line("(\\d+) quizzes were imported or updated in \\d+ seconds\\.");
        int count = -1;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            count = std::atoi((*it)[1].str().c_str());
        const Box at = desk_.Geometry(box);
        desk_.Click(box, at.width / 2, at.height - 18);
        desk_.WaitGone("^Import Quizzes from CSV$", 20s);
        return count;
    }

    // After a cancelled import: the box's quizzes imported whole, the quiz
    // it names as cut ("none" when none) and its lines stored, read from the
    // log lines written with it; the box is pictured, then closed with its OK.
    struct Cancelled {
        int whole = -1;
        std::string cut;
        int linesStored = -1;
    };
    Cancelled CancelResult(int width, int height)
    {
        Cancelled result;
        const std::string box = desk_.WaitWindow("^Import Quizzes from CSV$", 180s);
        if (box.empty() || !WaitFor(" were skipped", 10s))
            return result;
        const std::string log = Output();
        std::smatch match;
        if (std::regex_search(log, match, std::regex("(\\d+) quizzes were imported whole; quiz cut: ([^\\n]*)"))) {
            result.whole = std::atoi(match[1].str().c_str());
            result.cut = match[2].str();
        }
        if (std::regex_search(log, match, std::regex("(\\d+) lines were stored, (\\d+) were skipped")))
            result.linesStored = std::atoi(match[1].str().c_str());
        SaveScreen(zvtest::SettledScreen(display(), 10s), "import_cancelled", width, height);
        const Box at = desk_.Geometry(box);
        desk_.Click(box, at.width / 2, at.height - 18);
        desk_.WaitGone("^Import Quizzes from CSV$", 20s);
        return result;
    }

    // The Quizzes node of the navigation tree.  The program fills the grid
    // while it handles the click, so whatever input comes after the click
    // finds the grid filled.
    void ShowQuizzes() { desk_.Click(RaisedMainWindow(), kQuizzesNodeX, kQuizzesNodeY); }

    // A right click on a row of the Quizzes grid, then its pop-up menu's
    // Scoresheet from the keyboard: the menu's last two items are
    // Scoresheet and Resend, so Up twice from none reaches it.  The command
    // shows the sheets of the selected rows.  False when no menu came.
    bool ScoresheetMenu(int row)
    {
        desk_.Click(RaisedMainWindow(), GridX(), RowY(row), 3);
        if (zvtest::WaitForMenu(display(), 30s) == 0)
            return false;
        desk_.Xdo("key Up Up Return");
        return true;
    }

    // One row selected, then Scoresheet on it.
    bool Scoresheet(int row)
    {
        SelectRows(row, row);
        return ScoresheetMenu(row);
    }

    // A button of a score sheet: its six buttons stand in one centred row
    // at the bottom, of equal width.
    void ClickSheetButton(const std::string& sheet, int slot) const
    {
        const Box box = desk_.Geometry(sheet);
        desk_.Click(sheet, box.width / 2 + (2 * slot - 5) * kSheetButtonSlot / 2, box.height - 22);
    }
    static constexpr int kNext = 2;
    static constexpr int kDone = 5;

    void SelectRows(int first, int last)
    {
        const std::string main = RaisedMainWindow();
        desk_.Click(main, GridX(), RowY(first));
        if (last != first)
            desk_.Click(main, GridX(), RowY(last), 1, "shift");
    }

    // True once the main window takes a right click again (its log line
    // appears and its pop-up menu shows), which it does only when no score
    // sheet is up.  The pop-up menu is closed again.
    bool MainWindowTakesInput()
    {
        const size_t before = Count(Output(), "cell right GridEvent");
        desk_.Click(RaisedMainWindow(), GridX(), RowY(0), 3);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Count(Output(), "cell right GridEvent") == before) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        if (zvtest::WaitForMenu(display(), 20s) == 0)
            return false;
        desk_.Xdo("key Escape");
        return zvtest::WaitNoMenu(display(), 20s);
    }

    int Stop()
    {
        if (::kill(server_->pid(), SIGTERM) != 0)
            return -1;
        stopDrain_ = true;
        if (drain_.joinable())
            drain_.join();
        return server_->WaitExit(60s);
    }

    // Places in the main window (no window manager: its own area starts
    // with the menu bar), the same on every screen size.
    static constexpr int kQuizzesNodeX = 58;
    static constexpr int kQuizzesNodeY = 128;
    static constexpr int kSheetButtonSlot = 133;
    static int RowY(int row) { return 74 + 23 * row; }
    // The Tournament column of the grid: the tree takes the left fifth.
    int GridX() const { return width_ / 5 + 45; }

private:
    static constexpr const char* kNothing = "\x01never printed\x01";

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    int width_;
    zvtest::OwnDisplay display_;
    Desk desk_;
    std::string appData_;
    std::unique_ptr<zvtest::ServerProcess> server_;
    std::mutex serverLock_;
    std::atomic<bool> stopDrain_{false};
    std::thread drain_;
};

class ProgramWindows : public ::testing::TestWithParam<std::pair<int, int>>
{
};

// Three quizzes imported through the program's own command; the first
// quiz's sheet from the Quizzes grid; a series over the three that goes on
// after Next and stops at Done, and one that stops at Escape.
TEST_P(ProgramWindows, ScoreSheetsFromTheQuizzesGrid)
{
    const auto [width, height] = GetParam();
    Station station("sheets", width, height);
    ASSERT_TRUE(station.Started()) << station.Output();
    const Desk& desk = station.desk();

    const std::string file = station.folder() + "/three.csv";
    std::ofstream(file, std::ios::binary) << QuizLines("Room 1", {"Hawks", "Lions", "Eagles"}, 5)
                                          << QuizLines("Room 2", {"Bears", "Wolves", "Owls"}, 3)
                                          << QuizLines("Room 3", {"Foxes", "Doves", "Rams"}, 8);
    ASSERT_TRUE(station.StartImport(file)) << station.Output();
    ASSERT_EQ(station.ImportResult(), 3) << station.Output();

    station.ShowQuizzes();
    ASSERT_TRUE(station.Scoresheet(0)) << "no pop-up menu on the grid\n" << station.Output();
    const std::string sheet = desk.WaitWindow("^Zorvane Score Sheets$", 30s);
    ASSERT_FALSE(sheet.empty()) << "no score sheet\n" << station.Output();
    const wxImage shot = zvtest::SettledScreen(station.display(), 10s);
    SaveScreen(shot, "scoresheet_from_main_window", width, height);
    const Box box = desk.Geometry(sheet);
    EXPECT_GT(box.width, 0);
    EXPECT_LE(box.x + box.width, width);
    EXPECT_LE(box.y + box.height, height);
    desk.Keys(sheet, "Escape");
    ASSERT_TRUE(desk.WaitGone("^Zorvane Score Sheets$", 20s));
    ASSERT_TRUE(station.MainWindowTakesInput());

    // Next goes on to the second quiz's sheet; Done there ends the series:
    // the main window takes input again with no third sheet.
    station.SelectRows(0, 2);
    ASSERT_TRUE(station.ScoresheetMenu(0));
    const std::string first = desk.WaitWindow("^Zorvane Score Sheets$", 30s);
    ASSERT_FALSE(first.empty());
    const wxImage firstPicture =
        WindowPicture(zvtest::SettledScreen(station.display(), 10s), desk.Geometry(first));
    station.ClickSheetButton(first, Station::kNext);
    const std::string second = desk.WaitWindow("^Zorvane Score Sheets$", 30s, {first});
    ASSERT_FALSE(second.empty()) << "the series stopped after Next";
    const wxImage secondPicture =
        WindowPicture(zvtest::SettledScreen(station.display(), 10s), desk.Geometry(second));
    EXPECT_FALSE(firstPicture.GetSize() == secondPicture.GetSize() &&
                 std::equal(firstPicture.GetData(),
                            firstPicture.GetData() + 3L * firstPicture.GetWidth() * firstPicture.GetHeight(),
                            secondPicture.GetData()))
        << "the second sheet shows the first quiz";
    station.ClickSheetButton(second, Station::kDone);
    ASSERT_TRUE(desk.WaitGone("^Zorvane Score Sheets$", 20s));
    EXPECT_TRUE(station.MainWindowTakesInput()) << "a third sheet came after Done";
    EXPECT_TRUE(desk.Windows("^Zorvane Score Sheets$").empty());

    // Escape on the first sheet ends the series as well.
    station.SelectRows(0, 2);
    ASSERT_TRUE(station.ScoresheetMenu(0));
    const std::string escaped = desk.WaitWindow("^Zorvane Score Sheets$", 30s);
    ASSERT_FALSE(escaped.empty());
    desk.Keys(escaped, "Escape");
    ASSERT_TRUE(desk.WaitGone("^Zorvane Score Sheets$", 20s));
    EXPECT_TRUE(station.MainWindowTakesInput()) << "a second sheet came after Escape";
    EXPECT_TRUE(desk.Windows("^Zorvane Score Sheets$").empty());

    EXPECT_EQ(station.Stop(), 0) << station.Output();
}

// The rows of table quiz outside the practice game, as the import lines
// they came from would print them: room, question, event number, name,
// team, quizzer, code.
std::multiset<std::string> StoredEvents(const std::string& database)
{
    std::multiset<std::string> rows;
    std::istringstream lines(
        Output("sqlite3 -separator '|' " + Quoted(database) +
               " \"select g.tournament, g.room, q.question, q.eventnum, q.name, q.team, q.quizzer, q.event"
               " from quiz q left join games g on g.tdrri = q.tdrri where q.tdrri <> 1\""));
    for (std::string line; std::getline(lines, line);)
        rows.insert(line);
    return rows;
}

// An import of a file too large to finish before the operator's click: its
// progress window shows, Cancel as soon as it does stops it, what it had
// stored stays, and the closing box names the quiz it cut and does not
// count it.
TEST_P(ProgramWindows, CancelledImportKeepsTheLinesBeforeIt)
{
    const auto [width, height] = GetParam();
    Station station("import", width, height);
    ASSERT_TRUE(station.Started()) << station.Output();
    const Desk& desk = station.desk();

    // 30000 quizzes of 50 events: 1500000 lines, about 170 MB, several
    // seconds of work on a fast machine.  The program is held still from the
    // moment its progress window shows until the Cancel click is queued for
    // it, so the click lands early in the import however fast the machine
    // is; the size leaves room for a loaded machine that is slow to see the
    // window come up.
    constexpr int kGames = 30000;
    constexpr int kEventsPerGame = 50;
    const std::string file = station.folder() + "/large.csv";
    // The stored row that line i of the file makes.
    const auto expectedRow = [](int line) {
        const int game = line / kEventsPerGame, i = line % kEventsPerGame;
        const int question = i / 10 + 1, event = i % 10, team = i % 3;
        return "Large Cup|Room " + std::to_string(game) + "|" + std::to_string(question) + "|" +
               std::to_string(event) + "|Quizzer " + std::to_string(i) + "|" + std::to_string(team) + "|0|TC";
    };
    {
        std::ofstream out(file, std::ios::binary);
        for (int game = 0; game < kGames; ++game) {
            const std::string room = "Room " + std::to_string(game);
            for (int i = 0; i < kEventsPerGame; ++i)
                out << EventLine(room, i / 10 + 1, i % 10, "Quizzer " + std::to_string(i), i % 3, 0, "TC", "Large Cup");
        }
    }
    const int lineCount = kGames * kEventsPerGame;

    ASSERT_TRUE(station.StartImport(file)) << station.Output();
    const std::string progress = desk.WaitWindow("^Importing Quizzes$", 60s);
    ASSERT_FALSE(progress.empty()) << "no progress window\n" << station.Output();
    station.Hold(true);
    const wxImage shot = zvtest::GrabScreen(station.display());
    const Box box = desk.Geometry(progress);
    desk.Click(progress, box.width - 63, box.height - 25);
    station.Hold(false);
    // Cancel: the one button, in the bottom right corner.  A click that
    // comes before the window takes input is clicked again while the
    // window stands and the import has not logged the cancel (a click after
    // that could land on the closing box).
    for (int attempt = 0; attempt < 10 && !desk.Windows("^Importing Quizzes$").empty() &&
                          desk.Windows("^Import Quizzes from CSV$").empty() && !station.WaitFor(" cancelled: ", 5s);
         ++attempt) {
        desk.Click(progress, box.width - 63, box.height - 25);
    }
    SaveScreen(shot, "import_progress", width, height);
    EXPECT_LE(box.x + box.width, width) << "the progress window leaves the screen";

    const Station::Cancelled result = station.CancelResult(width, height);
    ASSERT_GE(result.whole, 0) << station.Output();
    EXPECT_TRUE(desk.Windows("^Importing Quizzes$").empty());
    ASSERT_EQ(station.Stop(), 0) << station.Output();
    std::remove(file.c_str());

    const std::multiset<std::string> stored = StoredEvents(station.database());
    const int k = static_cast<int>(stored.size());
    ASSERT_GE(k, 1);
    ASSERT_LT(k, lineCount) << "the import ended before Cancel";
    std::multiset<std::string> expected;
    for (int line = 0; line < k; ++line)
        expected.insert(expectedRow(line));
    EXPECT_EQ(stored, expected)
        << "the stored events are not the file's first " << k << " lines";
    EXPECT_EQ(result.linesStored, k);
    EXPECT_EQ(result.whole, k / kEventsPerGame) << k << " lines stored";
    EXPECT_EQ(result.cut, k % kEventsPerGame == 0
                              ? std::string("none")
                              : "Large Cup / Senior / Room " + std::to_string(k / kEventsPerGame) + " / 1")
        << k << " lines stored";
}

// The tournament file refuses one game's games row (a trigger set with
// sqlite3): none of that game's lines is stored under a number without a
// row, and the closing box's counts are the rows stored.
TEST(ProgramImport, RefusedGameLeavesNoRowsAndTheBoxCountsWhatWasStored)
{
    Station station("refused", 1024, 768);
    ASSERT_TRUE(station.Started()) << station.Output();
    ASSERT_EQ(Output("sqlite3 " + Quoted(station.database()) +
                     " \"create trigger refuse_b before insert on games when new.room = 'Room B'"
                     " begin select raise(abort, 'refused'); end;\" 2>&1"),
              "");
    const std::string file = station.folder() + "/refused.csv";
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& [room, lines] : {std::pair<std::string, int>{"Room A", 5}, {"Room B", 4}, {"Room C", 3}})
            for (int i = 0; i < lines; ++i)
                out << EventLine(room, i + 1, 0, "Quizzer " + std::to_string(i), 0, 0, "TC", "Refuse Cup");
    }
    ASSERT_TRUE(station.StartImport(file)) << station.Output();
    ASSERT_EQ(station.ImportResult(), 2) << station.Output();
    EXPECT_NE(station.Output().find("8 lines were stored, 4 were skipped (0 cut short or unreadable, 4 whose quiz or "
                                    "event could not be stored)."),
              std::string::npos)
        << station.Output();
    ASSERT_EQ(station.Stop(), 0) << station.Output();

    const std::string db = Quoted(station.database());
    EXPECT_EQ(Output("sqlite3 " + db + " 'select count(*) from quiz where tdrri not in (select tdrri from games)'"),
              "0\n");
    EXPECT_EQ(Output("sqlite3 " + db +
                     " \"select g.room, count(*) from quiz q join games g on g.tdrri = q.tdrri"
                     " where g.tournament = 'Refuse Cup' group by g.room order by g.room\""),
              "Room A|5\nRoom C|3\n");
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramWindows,
                         zvtest::ScreenSizes(), zvtest::ScreenSizeName);

} // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
