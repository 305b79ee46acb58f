// The main window's menu bar and commands on a display of their own, over a
// real tournament file: the toolkit's text-entry, message and file dialogs
// are answered by script (wxTEST_DIALOG), score-sheet dialogs by the prompt.
#include "GuiTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "AppValues.h"
#include "BldgInfo.h"
#include "Config.h"
#include "Database.h"
#include "GenericModel.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"
#include "common/RunProgram.h"
#include "common/ScreenGrab.h"
#include "mainwindow/MainWindowOpen.h"
#include "standings/StandingsFixture.h"

#undef Status   // Xlib's macros meet wx and gtest names below
#undef None
#undef Bool

// A scripted dialog that did not come is a test failure, not an assertion
// box that would wait for a click nobody makes.
class GTestModalHook : public wxTestingModalHook
{
public:
    using wxTestingModalHook::wxTestingModalHook;
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook

namespace {

using model_test::QueryRows;
using model_test::ReadFile;
using model_test::RunSql;
using model_test::TestFolder;

// A scripted answer to one modal dialog of type T.
template <class T>
class Expect : public wxExpectModalBase<T, Expect<T>>
{
public:
    explicit Expect(std::function<int(T*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override { return act_(dialog); }

private:
    std::function<int(T*)> act_;
};

Expect<wxTextEntryDialog> Type(const wxString& text, std::vector<wxString>* seen = nullptr)
{
    return Expect<wxTextEntryDialog>([text, seen](wxTextEntryDialog* d) {
        if (seen)
            seen->push_back(d->GetTitle() + " [" + d->GetValue() + "]");
        d->SetValue(text);
        return wxID_OK;
    });
}

Expect<wxTextEntryDialog> CancelText()
{
    return Expect<wxTextEntryDialog>([](wxTextEntryDialog*) { return wxID_CANCEL; });
}

Expect<wxMessageDialog> Answer(int id, std::vector<wxString>* seen = nullptr)
{
    return Expect<wxMessageDialog>([id, seen](wxMessageDialog* d) {
        if (seen)
            seen->push_back(d->GetCaption() + ": " + d->GetMessage());
        return id;
    });
}

Expect<wxFileDialog> Choose(const wxString& path, int filter = 0, std::vector<wxString>* seen = nullptr)
{
    return Expect<wxFileDialog>([path, filter, seen](wxFileDialog* d) {
        if (seen)
            seen->push_back(d->GetMessage() + "|" + d->GetDirectory() + "|" + d->GetFilename() + "|" +
                            d->GetWildcard() + wxString::Format("|%ld", d->GetWindowStyle() & wxFD_SAVE));
        d->SetPath(path);
        d->SetFilterIndex(filter);
        return wxID_OK;
    });
}

// Any dialog at all is a failure (it is dismissed with Cancel).
class UnexpectedDialog : public wxExpectModalBase<wxDialog, UnexpectedDialog>
{
protected:
    int OnInvoked(wxDialog* d) const override
    {
        ADD_FAILURE() << "unexpected dialog " << d->GetTitle();
        return wxID_CANCEL;
    }
};

UnexpectedDialog NoDialog() { return UnexpectedDialog().Optional(); }

Expect<wxFileDialog> CancelFile()
{
    return Expect<wxFileDialog>([](wxFileDialog*) { return wxID_CANCEL; });
}

// Score sheets answered in turn: the round of each quiz shown is kept and
// the sheet numbered cancelAt (from 1) ends the series.
class SheetPrompt : public standings_test::RecordingPrompt
{
public:
    int ShowScoreSheet(GenericModel& model, GenericController&) override
    {
        rounds.push_back(toNarrow(model.GetRound()));
        return static_cast<int>(rounds.size()) == cancelAt ? 5101 : 5100;
    }
    std::vector<std::string> rounds;
    int cancelAt = 0;
};

// The property, schedule and rename dialogs, recorded.
class FakeDialogs : public CommandDialogs
{
public:
    void GeneralProperties(wxWindow*) override { opened.push_back("General"); }
    void BuildingProperties(wxWindow*, const wxString& b) override { opened.push_back("Bldg " + b); }
    void StatisticProperties(wxWindow*, const wxString& s) override { opened.push_back("Stats " + s); }
    void Schedule(wxWindow*) override { opened.push_back("Schedule"); }
    bool Rename(wxWindow*, int kind, const wxString& title, const wxString& oldTeam, const wxString& oldQuizzer,
                wxString& newQuizzer, wxString& newTeam) override
    {
        opened.push_back(wxString::Format("Rename %d ", kind) + title + "|" + oldTeam + "|" + oldQuizzer);
        newQuizzer = renameQuizzer;
        newTeam = renameTeam;
        return renameOk;
    }
    std::vector<wxString> opened;
    wxString renameQuizzer, renameTeam;
    bool renameOk = true;
};

class CommandsTest : public standings_test::StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        SetPrompt(&sheets);
        BldgInfo::Clear();
        theTournamentController = controller;
        folder = TestFolder() + "/out_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        view = mainwindow_test::OpenMainWindow();
        view->SetCommandDialogs(&dialogs);
    }

    void TearDown() override
    {
        mainwindow_test::CloseMainWindow(view);
        BldgInfo::Clear();
        theTournamentController = nullptr;
        networkOff = 1;
        StandingsFixture::TearDown();
    }

    // The menu command id as the menus and pop-ups deliver it.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }

    wxGrid* Grid() { return view->GetGrid(); }
    wxString Cell(int r, int c) { return Grid()->GetCellValue(r, c); }
    TournamentTreeCtrl* Tree() { return view->GetTree(); }

    void Select(int fixedIndex) { Tree()->SelectItem(Tree()->GetFixedNode(fixedIndex)); }
    void SelectStat(const wxString& name, int node)
    {
        Tree()->SelectItem(wxTreeItemId(StatInfo::Find(name)->GetTreeItem(node)));
    }
    void SelectRows(std::initializer_list<int> rows)
    {
        Grid()->ClearSelection();
        for (int r : rows)
            Grid()->SelectRow(r, true);
    }
    // The grid row whose column c reads text; -1 when none.
    int RowOf(int c, const wxString& text)
    {
        for (int r = 0; r < Grid()->GetNumberRows(); ++r)
            if (Cell(r, c) == text)
                return r;
        return -1;
    }

    std::vector<wxString> Children(const wxTreeItemId& node)
    {
        std::vector<wxString> names;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(node, cookie); c.IsOk(); c = Tree()->GetNextChild(node, cookie))
            names.push_back(Tree()->GetItemText(c));
        return names;
    }
    std::vector<wxString> Children(int fixedIndex) { return Children(Tree()->GetFixedNode(fixedIndex)); }

    // The hand-scored tournament with its game records, and statistic "Div"
    // holding games in its tree.
    void Tournament(const std::vector<int>& divGames = {2, 3, 4, 5})
    {
        AddTournament();
        const char* rounds[] = {"", "", "Round 1", "Round 2", "Round 3", "Round 4"};
        for (int t = 2; t <= 5; ++t)
            TDRRInfo::Add(new TDRRInfo("Spring Meet", "Open", "Room 1", rounds[t], "", t));
        Statistic("Div", divGames);
        for (int t : divGames)
            RunSql(dbPath, "insert into statitems values('Div'," + std::to_string(t) + ")");
        Tree()->AddStatisticNodes();
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // The cells of a CSV file after a round trip through a spreadsheet:
    // to xlsx and back to CSV with LibreOffice headless.
    std::string ThroughSpreadsheet(const std::string& csv)
    {
        const std::string out = folder + "/lo";
        const std::string profile = "-env:UserInstallation=file://" + folder + "/lo-profile";
        int status = -1;
        zvtest::RunProgram({"soffice", profile, "--headless", "--convert-to", "xlsx", "--outdir", out, csv}, &status,
                           true);
        EXPECT_EQ(status, 0);
        const std::string base = wxFileName(csv).GetName().ToStdString();
        zvtest::RunProgram({"soffice", profile, "--headless", "--convert-to", "csv", "--outdir", out + "/back",
                            out + "/" + base + ".xlsx"},
                           &status, true);
        EXPECT_EQ(status, 0);
        return ReadFile(out + "/back/" + base + ".csv");
    }

    TournamentView* view = nullptr;
    SheetPrompt sheets;
    FakeDialogs dialogs;
    std::string folder;
};

// ---- the menu bar ---------------------------------------------------------------

struct Item {
    const char* text;
    const char* help;
    int id;
};

void ExpectMenu(wxMenu* menu, std::initializer_list<Item> items)
{
    ASSERT_EQ(menu->GetMenuItemCount(), items.size());
    size_t i = 0;
    for (const Item& want : items) {
        const wxMenuItem* got = menu->FindItemByPosition(i++);
        if (want.id == wxID_SEPARATOR) {
            EXPECT_TRUE(got->IsSeparator()) << i;
            continue;
        }
        EXPECT_EQ(got->GetItemLabelText(), want.text) << i;
        EXPECT_EQ(got->GetHelp(), want.help) << i;
        EXPECT_EQ(got->GetId(), want.id) << i;
    }
}

TEST_F(CommandsTest, MenuBarTextsHelpAndIdsAndTheRecentFiles)
{
    wxMenuBar* bar = view->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "File");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Export/Import");
    EXPECT_EQ(bar->GetMenuLabelText(2), "Help");
    ExpectMenu(bar->GetMenu(0), {{"New", "Create a new Tournament", 8000},
                                 {"Open", "Open an existing Tournament", 8001},
                                 {"Close", "Close the Tournament file", 8002},
                                 {"", "", wxID_SEPARATOR},
                                 {"(default)", "", 5051},
                                 {"", "", wxID_SEPARATOR},
                                 {"Exit", "Exit the program.", 8009}});
    ExpectMenu(bar->GetMenu(1), {{"Import Quizzes", "Import a quiz csv file", 8003},
                                 {"Import Names/Schedule", "Import a names/Schedule csv file", 8058},
                                 {"Export Quizzes", "Export a quiz csv file", 8005},
                                 {"Export Names", "Export a names csv file", 8006},
                                 {"Export Team Stats", "Export team stats csv file", 8007},
                                 {"Export Individual Stats", "Export individual stats csv file", 8008}});
    ExpectMenu(bar->GetMenu(2), {{"Contents", "Help Contents", 8020},
                                 {"Search", "Search the help files.", 8021},
                                 {"", "", wxID_SEPARATOR},
                                 {"About ZVServer", "What is ZVServer all about!", 8022}});
    EXPECT_EQ(bar->FindItem(8060), nullptr);

    // Two files opened: both listed by name, the latest first.
    const std::string first = Path("Spring League.sdb"), second = Path("fall.v2.sdb");
    for (const std::string& p : {first, second})
        RunSql(p, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    for (const std::string& p : {first, second}) {
        view->SetFileChooser([p](bool, const wxString&) { return wxString(p); });
        Command(8001);
    }
    ExpectMenu(view->GetMenuBar()->GetMenu(0), {{"New", "Create a new Tournament", 8000},
                                                {"Open", "Open an existing Tournament", 8001},
                                                {"Close", "Close the Tournament file", 8002},
                                                {"", "", wxID_SEPARATOR},
                                                {"(default)", "", 5051},
                                                {"fall.v2", "", 5052},
                                                {"Spring League", "", 5053},
                                                {"", "", wxID_SEPARATOR},
                                                {"Exit", "Exit the program.", 8009}});
}

// What the screen shows from its top left corner, read from the X server:
// open menus are windows of their own, so the frame alone would not show
// them.
void GrabScreen(const wxSize& size, const wxString& name)
{
    guitest::Pump(200);
    const wxImage screen = zvtest::GrabScreen(std::getenv("DISPLAY"));
    ASSERT_TRUE(screen.IsOk());
    EXPECT_TRUE(screen.GetSubImage(wxRect(wxPoint(0, 0), size))
                    .SaveFile(guitest::ScreenshotDir() + wxString::Format("/%s_%dx%d.png", name, size.x, size.y),
                              wxBITMAP_TYPE_PNG));
}

// F10 opens the bar; the arrows move between menus and items; Enter
// delivers the item's command to the main window.
TEST_F(CommandsTest, KeyboardReachesTheMenus)
{
    const std::string first = Path("Spring League.sdb"), second = Path("fall.v2.sdb");
    for (const std::string& p : {first, second}) {
        RunSql(p, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
        view->SetFileChooser([p](bool, const wxString&) { return wxString(p); });
        Command(8001);
    }
    std::vector<int> commands;
    view->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });   // not passed on
    int opened = 0;
    view->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        ++opened;
        e.Skip();
    });
    wxUIActionSimulator sim;
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        view->SetSize(0, 0, size.x, size.y);
        guitest::PumpUntil([&] { return view->GetSize() == size; }, 2000);
        guitest::PointAt(view);
        opened = 0;
        auto key = [&](int k) {
            sim.Char(k);
            guitest::Pump(150);
        };
        key(WXK_F10);
        ASSERT_TRUE(guitest::PumpUntil([&] { return opened > 0; }, 3000));
        key(WXK_DOWN);
        GrabScreen(size, "commands_menu_file");
        key(WXK_RIGHT);
        key(WXK_DOWN);
        GrabScreen(size, "commands_menu_export");
        key(WXK_RIGHT);
        GrabScreen(size, "commands_menu_help");
        EXPECT_EQ(opened, 3);
        for (int i = 0; i < 3; ++i)
            key(WXK_ESCAPE);
    }
    EXPECT_TRUE(commands.empty());

    guitest::PointAt(view);
    sim.Char(WXK_F10);
    guitest::Pump(150);
    sim.Char(WXK_RIGHT);
    guitest::Pump(100);
    sim.Char(WXK_DOWN);
    guitest::Pump(100);
    sim.Char(WXK_DOWN);
    guitest::Pump(100);
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !commands.empty(); }, 3000));
    EXPECT_EQ(commands, (std::vector<int>{8058}));
}

// The prompts as the operator sees them (shown for a moment, then answered).
TEST_F(CommandsTest, PromptScreenshots)
{
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        view->SetSize(0, 0, size.x, size.y);
        guitest::PumpUntil([&] { return view->GetSize() == size; }, 2000);
        auto shown = Expect<wxTextEntryDialog>([size](wxTextEntryDialog* d) {
            d->Show();
            guitest::Pump(300);
            EXPECT_FALSE(guitest::SaveScreenshot(d, wxString::Format("commands_prompt_building_%dx%d", size.x,
                                                                     size.y)).empty());
            GrabScreen(size, "commands_prompt_over_window");
            d->Hide();
            d->SetValue("North Hall");
            return wxID_OK;
        });
        wxTEST_DIALOG(Command(8061), shown);
    }
    EXPECT_NE(BldgInfo::Find("North Hall"), nullptr);
}

// The grid's pop-up of the team standings, chosen with the mouse: its
// commands reach the main window's handlers.
TEST_F(CommandsTest, TeamStandingsPopUpOnScreen)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    std::vector<int> commands;
    view->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });   // not passed on
    wxUIActionSimulator sim;
    for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
        view->SetSize(0, 0, size.x, size.y);
        guitest::PumpUntil([&] { return view->GetSize() == size; }, 2000);
        view->GetSplitter()->SetSashPosition(size.x / 4);
        guitest::Pump(150);
        const wxRect cell = Grid()->CellToRect(0, 1);
        const wxPoint at = Grid()->GetGridWindow()->ClientToScreen(cell.GetPosition() + wxPoint(10, 5));
        sim.MouseMove(at);
        guitest::Pump(100);
        bool shown = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GrabScreen(size, "commands_popup_team_stats");
            shown = true;
            sim.Char(WXK_ESCAPE);
        });
        timer.StartOnce(400);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(guitest::PumpUntil([&] { return shown; }, 3000));
        guitest::Pump(200);
    }
    EXPECT_TRUE(commands.empty());
}

TEST_F(CommandsTest, ItemsWithoutHandlerChangeNothing)
{
    Tournament();
    guitest::Pump(100);
    const std::string before = ReadFile(dbPath);
    const long fills = view->GetFillCount();
    const std::string settings = Settings();
    auto run = [&] {
        for (int id : {8005, 8006, 8020, 8021, 8048, 8002, 8010})
            Command(id);
    };
    wxTEST_DIALOG(run(), NoDialog());
    guitest::Pump(100);
    EXPECT_EQ(ReadFile(dbPath), before);
    EXPECT_EQ(view->GetFillCount(), fills);
    EXPECT_EQ(Settings(), settings);
    EXPECT_TRUE(dialogs.opened.empty());
}

// ---- buildings, rooms and statistics --------------------------------------------------

TEST_F(CommandsTest, BuildingsAndRooms)
{
    auto rows = [&] { return QueryRows(dbPath, "select bldg, room from bldgroom order by bldg, room"); };
    std::vector<wxString> seen;
    wxTEST_DIALOG(Command(8061), Type("St. Mary's", &seen));
    wxTEST_DIALOG(Command(8061), Type("Annex"));
    EXPECT_EQ(seen.at(0), "Enter Building Name []");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Annex|Annex", "St. Mary's|St. Mary's"}));
    EXPECT_EQ(Children(3), (std::vector<wxString>{"Annex", "St. Mary's"}));

    // Cancel changes nothing; with no building selected there is no prompt.
    wxTEST_DIALOG(Command(8061), CancelText());
    Select(3);
    wxTEST_DIALOG(Command(8064), NoDialog());
    wxTEST_DIALOG(Command(8062), NoDialog());
    wxTEST_DIALOG(Command(8065), NoDialog());
    EXPECT_EQ(rows().size(), 2u);

    Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("St. Mary's")->GetTreeItem(0)));
    wxTEST_DIALOG(Command(8064), Type("Room 1"));
    Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("St. Mary's")->GetTreeItem(0)));
    wxTEST_DIALOG(Command(8064), CancelText());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Annex|Annex", "St. Mary's|Room 1", "St. Mary's|St. Mary's"}));
    Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("St. Mary's")->GetTreeItem(0)));
    wxTEST_DIALOG(Command(8063), NoDialog());
    EXPECT_EQ(dialogs.opened.back(), "Bldg St. Mary's");

    // No at the question keeps it; Yes deletes the building with its rooms.
    seen.clear();
    Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("St. Mary's")->GetTreeItem(0)));
    wxTEST_DIALOG(Command(8062), Answer(wxID_NO, &seen));
    EXPECT_EQ(rows().size(), 3u);
    wxTEST_DIALOG(Command(8062), Answer(wxID_YES, &seen));
    EXPECT_EQ(seen.at(0), "Delete Building: Delete \"St. Mary's\"?");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Annex|Annex"}));
    EXPECT_EQ(Children(3), (std::vector<wxString>{"Annex"}));

    // An empty name is passed on as typed.
    wxTEST_DIALOG(Command(8061), Type(""));
    EXPECT_EQ(rows(), (std::vector<std::string>{"|", "Annex|Annex"}));

    // Properties without a building node: an empty name.
    Select(3);
    wxTEST_DIALOG(Command(8063), NoDialog());
    EXPECT_EQ(dialogs.opened.back(), "Bldg ");
}

// A room spelt like its building is the building's own row in the file:
// deleting such a room would delete the building with all its rooms.
TEST_F(CommandsTest, RoomNamedLikeItsBuildingIsRefused)
{
    auto rows = [&] { return QueryRows(dbPath, "select bldg, room from bldgroom order by bldg, room"); };
    auto building = [&] { Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("Chapel")->GetTreeItem(0))); };
    wxTEST_DIALOG(Command(8061), Type("Chapel"));
    building();
    wxTEST_DIALOG(Command(8064), Type("101"));
    building();
    wxTEST_DIALOG(Command(8064), Type("CHAPEL"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Chapel|101", "Chapel|Chapel"}));
    ASSERT_FALSE(sheets.messages.empty());
    EXPECT_EQ(sheets.messages.back(), "Error: Unable to add building/room.  Duplicate?");
    EXPECT_EQ(Children(wxTreeItemId(BldgInfo::Find("Chapel")->GetTreeItem(0))), std::vector<wxString>{"101"});
}

TEST_F(CommandsTest, StatisticsAddPropertiesDelete)
{
    wxTEST_DIALOG(Command(8042), Type("B"));
    wxTEST_DIALOG(Command(8042), Type("A"));
    wxTEST_DIALOG(Command(8042), CancelText());
    EXPECT_EQ(Children(8), (std::vector<wxString>{"A", "B"}));
    EXPECT_EQ(QueryRows(dbPath, "select statname, tdrri from statitems order by statname"),
              (std::vector<std::string>{"A|-1", "B|-1"}));

    // The sheet marks the statistic for recalculation however it closed.
    StatInfo::Find("A")->SetDirty(false);
    SelectStat("A", 7);
    wxTEST_DIALOG(Command(8052), NoDialog());
    EXPECT_EQ(dialogs.opened.back(), "Stats A");
    EXPECT_TRUE(StatInfo::Find("A")->IsDirty());
    StatInfo::Find("A")->SetDirty(false);
    wxTEST_DIALOG(Command(8071), NoDialog());
    EXPECT_TRUE(StatInfo::Find("A")->IsDirty());

    // Outside a statistic: nothing.
    Select(8);
    auto outside = [&] {
        Command(8052);
        Command(8043);
        Command(8071);
    };
    wxTEST_DIALOG(outside(), NoDialog());
    EXPECT_EQ(dialogs.opened.size(), 1u);

    std::vector<wxString> seen;
    SelectStat("B", 0);
    wxTEST_DIALOG(Command(8043), Answer(wxID_NO, &seen));
    EXPECT_NE(StatInfo::Find("B"), nullptr);
    SelectStat("B", 0);
    wxTEST_DIALOG(Command(8043), Answer(wxID_YES, &seen));
    EXPECT_EQ(seen.at(0), "Delete Statistic: Delete \"B\"?");
    EXPECT_EQ(StatInfo::Find("B"), nullptr);
    EXPECT_EQ(Children(8), (std::vector<wxString>{"A"}));
    EXPECT_EQ(QueryRows(dbPath, "select statname from statitems"), (std::vector<std::string>{"A"}));

    // General properties, About and the schedule dialog's three commands.
    auto open = [&] {
        for (int id : {8045, 8022, 8055, 8056, 8057})
            Command(id);
    };
    wxTEST_DIALOG(open(), NoDialog());
    EXPECT_EQ(std::vector<wxString>(dialogs.opened.end() - 5, dialogs.opened.end()),
              (std::vector<wxString>{"General", "General", "Schedule", "Schedule", "Schedule"}));
}

// ---- quizzes ----------------------------------------------------------------------------

TEST_F(CommandsTest, SelectAndUnselectQuizzesOfAStatistic)
{
    Tournament({});
    SelectStat("Div", 1);
    ASSERT_EQ(Grid()->GetNumberRows(), 4);
    const wxString round0 = Cell(0, 3), round2 = Cell(2, 3);
    SelectRows({0, 2});
    Command(8035);
    EXPECT_EQ(QueryRows(dbPath, "select tdrri from statitems where statname='Div' order by tdrri").size(), 2u);
    EXPECT_EQ(StatInfo::Find("Div")->GetQuizzes().size(), 2u);
    // Refilled: the statistic's own quizzes first, marked "Y".
    EXPECT_EQ(Cell(0, 7), "Y");
    EXPECT_EQ(Cell(1, 7), "Y");
    EXPECT_EQ(Cell(2, 7), "");
    EXPECT_EQ(std::set<wxString>({Cell(0, 3), Cell(1, 3)}), std::set<wxString>({round0, round2}));

    SelectRows({0});
    Command(8036);
    EXPECT_EQ(QueryRows(dbPath, "select tdrri from statitems where statname='Div'").size(), 1u);
    EXPECT_EQ(StatInfo::Find("Div")->GetQuizzes().size(), 1u);

    // Outside a statistic: only the refill.
    Select(5);
    const long fills = view->GetFillCount();
    SelectRows({1, 2});
    Command(8035);
    EXPECT_EQ(view->GetFillCount(), fills + 1);
    EXPECT_EQ(StatInfo::Find("Div")->GetQuizzes().size(), 1u);
}

TEST_F(CommandsTest, DeleteStopsAtTheFirstNo)
{
    Tournament({});
    Select(5);
    ASSERT_EQ(Grid()->GetNumberRows(), 4);
    const wxString first = Cell(0, 3), second = Cell(1, 3);
    SelectRows({0, 1, 2});
    const long fills = view->GetFillCount();
    std::vector<wxString> seen;
    wxTEST_DIALOG(Command(8039), Answer(wxID_YES, &seen), Answer(wxID_NO, &seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Delete Quiz: Do you really want to delete (Tournament: Spring Meet Division: Open Room: "
                       "Room 1 Round: " + first + ")?");
    EXPECT_EQ(QueryRows(dbPath, "select round from games where round='" + first.ToStdString() + "'").size(), 0u);
    EXPECT_EQ(QueryRows(dbPath, "select round from games where round='" + second.ToStdString() + "'").size(), 1u);
    EXPECT_EQ(TDRRInfo::FindByTDRR("Spring Meet", "Open", "Room 1", first), nullptr);
    const int gone = first == "Round 1" ? 2 : 0;
    if (gone) {
        EXPECT_TRUE(QueryRows(dbPath, "select * from quiz where tdrri=2").empty());
    }
    // Not refilled: the report keeps its rows.
    EXPECT_EQ(view->GetFillCount(), fills);
    EXPECT_EQ(Grid()->GetNumberRows(), 4);

    // Audit refills the whole list.
    SelectRows({1});
    Command(8053);
    EXPECT_EQ(view->GetFillCount(), fills + 1);
    EXPECT_EQ(Grid()->GetNumberRows(), 3);
}

TEST_F(CommandsTest, ResendFromQuizzesAndRoomStatusOnly)
{
    Tournament({});
    auto* room = new RoomInfo("k1", "Bldg/Room 1", "Spring Meet", "Open", "Room 1", "Round 2", "10.0.0.9");
    room->SetLastContact(zv::NowSeconds());
    room->SetClientTime(zv::NowSeconds());
    RoomInfo::Add(room);

    Select(7);
    SelectRows({0});
    Command(8070);
    EXPECT_EQ(room->PeekCommands(), "");

    Select(5);
    SelectRows({1});
    const long fills = view->GetFillCount();
    Command(8070);
    wxString round = Cell(1, 3);
    round.Replace(" ", "+");
    EXPECT_NE(room->PeekCommands().Find("&room=Room+1&round=" + round + "\n"), wxNOT_FOUND) << room->PeekCommands();
    EXPECT_EQ(view->GetFillCount(), fills);
    room->TakeCommands();

    Select(2);
    ASSERT_EQ(Grid()->GetNumberRows(), 1);
    SelectRows({0});
    Command(8070);
    EXPECT_EQ(room->PeekCommands(),
              "quizzes?cmd=Resend&tournament=Spring+Meet&division=Open&room=Room+1&round=Round+2\n");
}

TEST_F(CommandsTest, NetworkSwitchColoursTheNode)
{
    const wxTreeItemId node = Tree()->GetFixedNode(0);
    Command(8038);
    EXPECT_EQ(networkOff.load(), 0);
    EXPECT_EQ(Tree()->GetItemTextColour(node), wxColour("BLACK"));
    Command(8037);
    EXPECT_EQ(networkOff.load(), 1);
    EXPECT_EQ(Tree()->GetItemTextColour(node), wxColour("RED"));
}

TEST_F(CommandsTest, TestDataOnlyAfterYes)
{
    const std::string file = toNarrow(GetDataFolder()) + "/namesched.src";
    std::remove(file.c_str());
    std::vector<wxString> seen;
    wxTEST_DIALOG(Command(8060), Answer(wxID_NO, &seen));
    EXPECT_FALSE(wxFileName::FileExists(file));
    wxTEST_DIALOG(Command(8060), Answer(wxID_YES, &seen));
    EXPECT_EQ(seen.at(0), "Test Data: Generate test data?");
    EXPECT_TRUE(wxFileName::FileExists(file));
}

// ---- rename ---------------------------------------------------------------------------

TEST_F(CommandsTest, RenameATeamInTheStatisticsQuizzes)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    ASSERT_EQ(view->GetViewKind(), 10);
    // No selected row: nothing opens.
    Grid()->ClearSelection();
    Command(8044);
    EXPECT_TRUE(dialogs.opened.empty());

    const int hawks = RowOf(1, "Hawks");
    ASSERT_GE(hawks, 0);
    SelectRows({hawks});
    dialogs.renameTeam = "Falcons";
    const long fills = view->GetFillCount();
    Command(8044);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], "Rename 10 Team Rename|Hawks|");
    EXPECT_EQ(QueryRows(dbPath, "select distinct tdrri from quiz where event='TN' and name='Falcons' order by tdrri"),
              (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_TRUE(QueryRows(dbPath, "select * from quiz where event='TN' and name='Hawks'").empty());
    EXPECT_EQ(view->GetViewKind(), 10);
    EXPECT_EQ(view->GetViewName(), "Div");
    EXPECT_GT(view->GetFillCount(), fills);
    EXPECT_GE(RowOf(1, "Falcons"), 0);

    // A quizzer in the individual standings: the quizzer's events of that team.
    SelectStat("Div", 5);
    ASSERT_EQ(view->GetViewKind(), 21);
    const int hank = RowOf(1, "Hank Hill");
    ASSERT_GE(hank, 0);
    SelectRows({hank});
    dialogs.renameQuizzer = "Hank Jr";
    Command(8044);
    EXPECT_EQ(dialogs.opened.back(), "Rename 21 Quizzer Rename|Falcons|Hank Hill");
    EXPECT_EQ(QueryRows(dbPath, "select distinct tdrri from quiz where event='QN' and name='Hank Jr' order by tdrri"),
              (std::vector<std::string>{"3", "4"}));
    EXPECT_TRUE(QueryRows(dbPath, "select * from quiz where name='Hank Hill'").empty());
    EXPECT_EQ(view->GetViewKind(), 21);
    EXPECT_GE(RowOf(1, "Hank Jr"), 0);

    // Cancel changes nothing; the quizzes report opens it with empty names.
    SelectStat("Div", 1);
    SelectRows({0});
    dialogs.renameOk = false;
    Command(8044);
    EXPECT_EQ(dialogs.opened.back(), "Rename 5 ||");
}

// A box held open under the database bracket stalls the HTTP server and the
// job thread; under the statistics mutex every calculation.
TEST_F(CommandsTest, FailedRenameAsksOutsideTheBracketAndTheStatisticsMutex)
{
    struct LockWatch : standings_test::RecordingPrompt {
        int Message(const wxString& message, const wxString& caption, long style) override
        {
            inBracket.push_back(DatabaseHeldByThisThread());
            underStatistics.push_back(TournamentController::StatisticsMutex()->IsHeldByCurrentThread());
            return RecordingPrompt::Message(message, caption, style);
        }
        std::vector<bool> inBracket, underStatistics;
    } watch;
    Tournament({2, 3, 4});
    RunSql(dbPath, "create trigger refuse before update on quiz begin select raise(abort, 'renames refused'); end;");
    SelectStat("Div", 3);
    SelectRows({RowOf(1, "Hawks")});
    dialogs.renameTeam = "Falcons";
    SetPrompt(&watch);
    Command(8044);
    SetPrompt(&sheets);
    ASSERT_EQ(watch.messages.size(), 1u);
    EXPECT_EQ(watch.messages[0], "Updating team names: Error while update team names.\nrenames refused");
    EXPECT_EQ(watch.inBracket, std::vector<bool>{false});
    EXPECT_EQ(watch.underStatistics, std::vector<bool>{false});
    EXPECT_TRUE(QueryRows(dbPath, "select * from quiz where name='Falcons'").empty());
}

// ---- standings exports ----------------------------------------------------------------

// Answers message boxes (recording them) and lets every other modal dialog
// be shown for real; the file dialog is kept for the typing below.
class MessageBoxesOnly : public wxModalDialogHook
{
public:
    MessageBoxesOnly() { Register(); }
    ~MessageBoxesOnly() override { Unregister(); }
    std::vector<wxString> boxes;
    wxFileDialog* fileDialog = nullptr;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back(box->GetCaption() + ": " + box->GetMessage());
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog))
            fileDialog = files;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == fileDialog)
            fileDialog = nullptr;
    }
};

TEST_F(CommandsTest, AFullPathTypedIntoTheTeamStatsSaveDialogIsWhereTheFileGoes)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    const std::string typedFolder = Path("typed elsewhere");
    ASSERT_TRUE(wxFileName::Mkdir(typedFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const std::string target = typedFolder + "/standings.csv";

    // The real dialog, opened in the home folder; a person selects the
    // proposed name and types a whole path over it.
    MessageBoxesOnly hook;
    int attempts = 0;
    wxTimer typist;
    typist.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!hook.fileDialog || !hook.fileDialog->IsShown()) {
            if (++attempts < 100)
                typist.StartOnce(200);
            return;
        }
        wxUIActionSimulator sim;
        const wxRect r = hook.fileDialog->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 4);
        guitest::Pump(300);
        sim.Char('a', wxMOD_CONTROL);
        guitest::Pump(100);
        sim.Text(target.c_str());
        guitest::Pump(300);
        sim.Char(WXK_RETURN);
    });
    typist.StartOnce(500);
    Command(8007);
    guitest::Pump(200);

    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(hook.boxes[0], "Export Team Stats: Team statistics were exported in 0 seconds!\n" + wxString(target));
    EXPECT_EQ(ReadFile(target).substr(0, 4), "  1,");
    EXPECT_FALSE(wxFileName::FileExists(wxGetHomeDir() + "/TeamStats.csv"));
    EXPECT_FALSE(wxFileName::FileExists(wxGetHomeDir() + "/standings.csv"));
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), wxString(typedFolder));
}

TEST_F(CommandsTest, AScheduleImportThatFailsSaysSoInABox)
{
    sheets.messages.clear();
    const std::string folderNamedLikeAFile = Path("schedule-folder.csv");
    ASSERT_TRUE(wxFileName::Mkdir(folderNamedLikeAFile));
    wxTEST_DIALOG(Command(8058), Choose(folderNamedLikeAFile));
    ASSERT_EQ(sheets.messages.size(), 1u);
    EXPECT_EQ(sheets.messages[0], "Import Names/Schedule: The schedule file cannot be read:\n" +
                                      folderNamedLikeAFile + "\n\nIs a directory");

    // A good file says nothing in a box; the status bar counts its rounds.
    std::ofstream(Path("good.csv")) << "\"2026-03-14-09:00:00\",\"Cup\",\"Senior\",\"Room 1\",\"1\",\"A\",\"B\"\n";
    wxTEST_DIALOG(Command(8058), Choose(Path("good.csv")));
    EXPECT_EQ(sheets.messages.size(), 1u);
    EXPECT_EQ(controller->LastScheduleLoad().rounds, 1);
}

// Games that cannot be read are never asked about while they are replayed:
// each of the operator's actions ends with one box that names them, and the
// standings shown again after a rename leave them out without a second one.
TEST_F(CommandsTest, GamesThatCannotBeReadAreNamedOnceByEachActionThatLeavesThemOut)
{
    Tournament({2, 3, 4});
    wxTEST_DIALOG(SelectStat("Div", 3), NoDialog());
    SelectRows({RowOf(1, "Hawks")});
    RunSql(dbPath, "alter table quiz rename to quiz_gone");
    const wxString games = "3 games could not be read (2, 3, 4); ";
    const wxString reason = ".\nThe log gives the reason.";

    sheets.messages.clear();
    dialogs.renameTeam = "Falcons";
    wxTEST_DIALOG(Command(8044), NoDialog());
    EXPECT_EQ(sheets.messages,
              std::vector<std::string>{toNarrow("Updating team names: " + games + "the names in them were not changed" +
                                                reason)});

    std::vector<wxString> boxes;
    wxTEST_DIALOG(SelectStat("Div", 5), Answer(wxID_OK, &boxes));
    wxTEST_DIALOG(SelectStat("Div", 3), Answer(wxID_OK, &boxes));
    wxTEST_DIALOG(Command(8007), Choose(Path("team.csv")), Answer(wxID_OK, &boxes));
    EXPECT_EQ(boxes, (std::vector<wxString>{
                         "Zorvane -- Statistic Div: " + games + "the standings leave them out" + reason,
                         "Zorvane -- Statistic Div: " + games + "the standings leave them out" + reason,
                         "Export Team Stats: " + games + "the standings leave them out" + reason + "\n" +
                             Path("team.csv")}));

    sheets.messages.clear();
    wxTEST_DIALOG(Command(8040), Choose(Path("sheets.csv")));
    EXPECT_EQ(sheets.messages,
              std::vector<std::string>{toNarrow("Export Scoresheet CSV: " + games +
                                                "the exported score sheets leave them out" + reason + "\n" +
                                                Path("sheets.csv"))});
    EXPECT_TRUE(QueryRows(dbPath, "select * from quiz_gone where name='Falcons'").empty());
    EXPECT_EQ(GetDatabaseDepth(), 0);
}

TEST_F(CommandsTest, AStandingsExportThatCannotBeWrittenSaysSoInABox)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    // Not even root can make a file under a regular file, nor in /proc.
    const std::string plain = Path("plain-file");
    std::ofstream(plain) << "x";
    struct Case { std::string path; std::string reason; };
    for (const Case& c : {Case{plain + "/team.csv", "Not a directory"},
                          Case{"/proc/zorvane-test/team.csv", "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        std::vector<wxString> boxes;
        wxTEST_DIALOG(Command(8007), Choose(c.path), Answer(wxID_OK, &boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Export Team Stats: The file was not written:\n" + wxString(c.path) + "\n\n" + c.reason);
        EXPECT_EQ(GetDatabaseDepth(), 0);
    }
}

TEST_F(CommandsTest, TeamStandingsExportByFilterWithOverwriteQuestion)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    std::vector<wxString> files, boxes;
    wxTEST_DIALOG(Command(8007), Choose(Path("team.csv"), 0, &files), Answer(wxID_OK, &boxes));
    EXPECT_EQ(files.at(0), "Select a file|" + wxGetHomeDir() + "|TeamStats|" +
                               "Team Stat CSV Files (*.csv)|*.csv|Team Stat Html (*.html)|*.html|Team Stat Txt "
                               "(*.txt)|*.txt|" + wxString::Format("%d", wxFD_SAVE));
    EXPECT_EQ(boxes.at(0), "Export Team Stats: Team statistics were exported in 0 seconds!\n" + Path("team.csv"));
    const std::string csv = ReadFile(Path("team.csv"));
    EXPECT_EQ(csv.substr(0, 4), "  1,") << csv;
    // The folder is saved at once.
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), wxString(folder));
    EXPECT_NE(Settings().find("/DefaultDir=" + folder), std::string::npos);

    // Filter 1 is HTML whatever the typed extension.
    wxTEST_DIALOG(Command(8007), Choose(Path("x.csv"), 1, &files), Answer(wxID_OK));
    EXPECT_EQ(ReadFile(Path("x.csv")).substr(0, 7), "<table>");
    EXPECT_EQ(files.at(1).BeforeFirst('|', nullptr), "Select a file");
    EXPECT_EQ(files.at(1).AfterFirst('|').BeforeFirst('|'), wxString(folder));

    // No at the overwrite question leaves the file as it was.
    boxes.clear();
    wxTEST_DIALOG(Command(8007), Choose(Path("team.csv"), 1), Answer(wxID_NO, &boxes));
    EXPECT_EQ(boxes.at(0), "Export Team stats: " + wxString(Path("team.csv")) + " exists! Overwrite?");
    EXPECT_EQ(ReadFile(Path("team.csv")), csv);

    // Cancel in the file dialog: the setting stays.
    theConfig->setConfig("/DefaultDir", "c:\\");
    wxTEST_DIALOG(Command(8008), CancelFile());
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), "c:\\");

    // The same cells after a spreadsheet read it and wrote it back.
    std::string back = ThroughSpreadsheet(Path("team.csv"));
    std::string cells;
    for (char c : csv)
        if (c != ' ' && c != '"' && c != '\r')
            cells += c;
    std::string backCells;
    for (char c : back)
        if (c != ' ' && c != '"' && c != '\r')
            backCells += c;
    EXPECT_EQ(backCells, cells);
}

TEST_F(CommandsTest, ExportsThatWriteNothingShowNoSuccessBox)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 4);
    // By round: the exporter says "Not Implemented"; no success box follows.
    wxTEST_DIALOG(Command(8012), Choose(Path("round.csv"), 0));
    EXPECT_EQ(sheets.messages, (std::vector<std::string>{"Not Implemented: Not Implemented"}));
    EXPECT_FALSE(wxFileName::FileExists(Path("round.csv")));

    // A folder that does not exist: the exporter fails, and the box says so
    // instead of a success.
    SelectStat("Div", 5);
    std::vector<wxString> failures;
    wxTEST_DIALOG(Command(8008), Choose(Path("missing/ind.csv"), 0), Answer(wxID_OK, &failures));
    EXPECT_FALSE(wxFileName::FileExists(Path("missing/ind.csv")));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].StartsWith("Export Individual Stats: The file was not written:")) << failures[0];

    // The individual exports write through the same steps.
    std::vector<wxString> files, boxes;
    wxTEST_DIALOG(Command(8011), Choose(Path("ind.txt"), 2, &files), Answer(wxID_OK, &boxes));
    EXPECT_TRUE(files.at(0).Contains("|IndividualStatsByRound|Individual Stat CSV Files"));
    EXPECT_EQ(boxes.at(0),
              "Export Individual Stats: Individual statistics were exported in 0 seconds!\n" + Path("ind.txt"));
    EXPECT_FALSE(ReadFile(Path("ind.txt")).empty());
}

// The standings exports write the statistic whose report node is chosen.
// Any other node (a statistic's own node, Stats, Kiosks, a building, a
// room, ...) chooses none, whatever was chosen before it: the export asks
// for no file and names the node to choose.
TEST_F(CommandsTest, TheStandingsExportsWriteOnlyTheStatisticOfTheChosenNode)
{
    Tournament({2, 3, 4});
    Statistic("Finals", {2});
    RunSql(dbPath, "insert into statitems values('Finals',2)");
    Tree()->AddStatisticNodes();
    wxTEST_DIALOG(Command(8061), Type("Annex"));
    Tree()->SelectItem(wxTreeItemId(BldgInfo::Find("Annex")->GetTreeItem(0)));
    wxTEST_DIALOG(Command(8064), Type("Room 1"));

    // Each statistic's team standings, as its "Team" node exports them.
    std::map<wxString, std::string> standings;
    for (const char* stat : {"Div", "Finals"}) {
        SelectStat(stat, 3);
        const std::string path = Path(std::string(stat) + ".csv");
        wxTEST_DIALOG(Command(8007), Choose(path), Answer(wxID_OK));
        standings[stat] = ReadFile(path);
    }
    ASSERT_NE(standings["Div"], standings["Finals"]);

    std::vector<wxTreeItemId> nodes;
    std::function<void(const wxTreeItemId&)> below = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(parent, cookie); c.IsOk(); c = Tree()->GetNextChild(parent, cookie)) {
            nodes.push_back(c);
            below(c);
        }
    };
    below(Tree()->GetRootItem());
    int exported = 0;
    for (const wxTreeItemId& node : nodes) {
        wxString stat;
        int report = -1;
        const bool chooses = StatInfo::FindByTreeItem(node.GetID(), stat, report) && report > 0;
        SCOPED_TRACE(Tree()->GetItemText(node) + (chooses ? " of " + stat : wxString()));
        SelectStat("Finals", 3);
        Tree()->SelectItem(node);
        const std::string path = Path("node.csv");
        std::remove(path.c_str());
        std::vector<wxString> boxes;
        if (chooses) {
            wxTEST_DIALOG(Command(8007), Choose(path), Answer(wxID_OK, &boxes));
            EXPECT_EQ(ReadFile(path), standings[stat]);
            ++exported;
        } else {
            wxTEST_DIALOG(Command(8007), Answer(wxID_OK, &boxes));
            EXPECT_FALSE(wxFileName::FileExists(path));
            EXPECT_EQ(boxes, std::vector<wxString>{"Export Team Stats: No statistic is chosen: nothing was exported.\n"
                                                   "Choose a statistic's \"Team\" node under \"Stats\" in the tree "
                                                   "first."});
        }
    }
    // Both statistics' seven report nodes, and a building and its room
    // among the others.
    EXPECT_EQ(exported, 14);
    EXPECT_NE(std::find_if(nodes.begin(), nodes.end(),
                           [&](const wxTreeItemId& n) { return Tree()->GetItemText(n) == "Room 1"; }),
              nodes.end());
}

// The cells of a standings CSV file: each line's cells, a quoted cell
// unquoted, blanks around a cell dropped.
std::vector<std::vector<wxString>> CsvCells(const std::string& text)
{
    std::vector<std::vector<wxString>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<wxString> cells(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
                cells.back() += line[++i];
            else if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        for (wxString& cell : cells)
            cell.Trim(true).Trim(false);
        rows.push_back(cells);
    }
    return rows;
}

// The standings exports write the statistic as its report shows it, from
// any node of it: calculated first when it never was (from its Quizzes
// node, which shows no standings), and again once a game of it was stored
// and audited since it was last shown.
TEST_F(CommandsTest, TheStandingsExportsWriteTheStatisticAsItsReportShowsIt)
{
    struct Case {
        const char* name;
        int command;
        int report;                 // the statistic's node that shows them
        std::vector<int> columns;   // the grid's columns the file holds as they are
    };
    const Case cases[] = {
        {"team", 8007, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The grid shows rounds with the team's quizzes, and the average
        // by another rule.
        {"individual", 8008, 5, {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    // Exports from the statistic's Quizzes node, then shows the report:
    // the file's cells are the report's.
    const auto exportThenShow = [&](const Case& c, const std::string& path) -> std::string {
        SelectStat("Div", 1);
        std::vector<wxString> boxes;
        wxTEST_DIALOG(Command(c.command), Choose(path), Answer(wxID_OK, &boxes));
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.at(0).Contains("were exported in 0 seconds!")) << boxes.at(0);
        SelectStat("Div", c.report);
        const std::vector<std::vector<wxString>> rows = CsvCells(ReadFile(path));
        EXPECT_GT(Grid()->GetNumberRows(), 2);
        EXPECT_EQ(rows.size(), static_cast<size_t>(Grid()->GetNumberRows())) << ReadFile(path);
        for (size_t r = 0; r < rows.size() && static_cast<int>(r) < Grid()->GetNumberRows(); ++r)
            for (int column : c.columns) {
                SCOPED_TRACE(wxString::Format("row %d column %d", static_cast<int>(r), column));
                const size_t cell = static_cast<size_t>(column);
                EXPECT_LT(cell, rows[r].size());
                if (cell < rows[r].size()) {
                    EXPECT_EQ(rows[r][cell].utf8_string(),
                              Cell(static_cast<int>(r), column).Trim(true).Trim(false).utf8_string());
                }
            }
        return ReadFile(path);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            nextEvent.clear();
            SetUp();
        }
        // Game 5 stopped after its first question: the standings leave it out.
        Tournament({2, 3, 4, 5});
        ASSERT_TRUE(StatInfo::Find("Div")->IsDirty());
        const std::string first = exportThenShow(c, Path("first.csv"));

        // The station finishes game 5 and the audit pass takes it in.
        AddEvent(5, 2, "", 1, 0, "TC");
        AddEvent(5, 3, "", 1, 0, "TC");
        AddEvent(5, 20, "", 0, 0, "NJ");
        controller->RequestAudit(false);
        for (int step = 0; step < 100 && controller->AuditStep(); ++step) {
        }
        ASSERT_TRUE(StatInfo::Find("Div")->IsDirty());
        const std::string second = exportThenShow(c, Path("second.csv"));
        EXPECT_NE(second, first);
    }
}

// Other work holding the statistics past the export's wait: each standings
// export says so in its box and writes nothing; once they are free, it
// writes.
TEST_F(CommandsTest, AStandingsExportWhileTheStatisticsAreBusyWritesNothingAndSaysSo)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 1);
    setLockTimeout(kLockStatistics, 50);
    controller_test::StatisticsMutexHolder holder;
    ASSERT_TRUE(holder.Hold());
    const struct {
        int command;
        const char* caption;
    } exports[] = {{8007, "Export Team Stats"}, {8008, "Export Individual Stats"}, {8011, "Export Individual Stats"}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.command);
        const std::string path = Path(std::to_string(e.command) + ".csv");
        std::vector<wxString> boxes;
        wxTEST_DIALOG(Command(e.command), Choose(path), Answer(wxID_OK, &boxes));
        EXPECT_EQ(boxes, std::vector<wxString>{wxString(e.caption) + ": The file was not written:\n" + path +
                                               "\n\nThe statistics are busy with other work. Try again in a "
                                               "moment."});
        EXPECT_FALSE(wxFileName::FileExists(path));
    }
    holder.Release();

    std::vector<wxString> boxes;
    wxTEST_DIALOG(Command(8007), Choose(Path("8007.csv")), Answer(wxID_OK, &boxes));
    EXPECT_EQ(boxes, std::vector<wxString>{"Export Team Stats: Team statistics were exported in 0 seconds!\n" +
                                           Path("8007.csv")});
    EXPECT_EQ(ReadFile(Path("8007.csv")).substr(0, 4), "  1,");
}

// ---- score sheets ----------------------------------------------------------------------

TEST_F(CommandsTest, ScoreSheetsWhereSelectedTeamsMet)
{
    Tournament();
    SelectStat("Div", 3);
    const int hawks = RowOf(1, "Hawks"), lions = RowOf(1, "Lions"), eagles = RowOf(1, "Eagles");
    ASSERT_TRUE(hawks >= 0 && lions >= 0 && eagles >= 0);

    SelectRows({hawks, lions});
    Command(8034);
    EXPECT_EQ(sheets.rounds, (std::vector<std::string>{"Round 1", "Round 2", "Round 3"}));

    // Three teams of one quiz: once per pair.
    sheets.rounds.clear();
    SelectRows({hawks, lions, eagles});
    Command(8034);
    EXPECT_EQ(sheets.rounds,
              (std::vector<std::string>{"Round 1", "Round 1", "Round 1", "Round 2", "Round 3", "Round 4"}));

    // Cancel at the second ends the series.
    sheets.rounds.clear();
    sheets.cancelAt = 2;
    Command(8034);
    EXPECT_EQ(sheets.rounds.size(), 2u);

    // One team: the message, no sheet.
    sheets.rounds.clear();
    std::vector<wxString> seen;
    SelectRows({hawks});
    wxTEST_DIALOG(Command(8034), Answer(wxID_OK, &seen));
    EXPECT_EQ(seen.at(0), "Display Scoresheets: Select more than one row.");
    EXPECT_TRUE(sheets.rounds.empty());
}

TEST_F(CommandsTest, ScoreSheetsOfSelectedRows)
{
    Tournament();
    // Team standings: every quiz of the team.
    SelectStat("Div", 3);
    SelectRows({RowOf(1, "Eagles")});
    Command(8033);
    EXPECT_EQ(sheets.rounds, (std::vector<std::string>{"Round 1", "Round 4"}));

    // Individual standings: only the quizzes that quizzer of that team sat.
    sheets.rounds.clear();
    SelectStat("Div", 5);
    SelectRows({RowOf(1, "Hank Hill")});
    Command(8033);
    EXPECT_EQ(sheets.rounds, (std::vector<std::string>{"Round 2", "Round 3"}));

    // Quizzes: the selected rows in order; Cancel stops.
    sheets.rounds.clear();
    Select(5);
    SelectRows({0, 1, 3});
    sheets.cancelAt = 2;
    Command(8033);
    EXPECT_EQ(sheets.rounds, (std::vector<std::string>{toNarrow(Cell(0, 3)), toNarrow(Cell(1, 3))}));
}

TEST_F(CommandsTest, ScoreSheetExportOfAStatisticOrOfEveryQuiz)
{
    Tournament({3});
    SelectStat("Div", 0);
    std::vector<wxString> files;
    wxTEST_DIALOG(Command(8040), Choose(Path("div.csv"), 0, &files));
    EXPECT_TRUE(files.at(0).EndsWith("|QuizSC|Quiz db Files (*.csv)|*.csv|" +
                                     wxString::Format("%d", wxFD_SAVE)))
        << files.at(0);
    const std::string div = ReadFile(Path("div.csv"));
    EXPECT_NE(div.find("\"Q\",\"Spring Meet\",\"Open\",\"Room 1\",\"Round 2\""), std::string::npos) << div;
    EXPECT_EQ(div.find("\"Round 1\""), std::string::npos);
    EXPECT_EQ(theConfig->getConfig("/DefaultDir"), wxString(folder));

    Select(5);
    wxTEST_DIALOG(Command(8040), Choose(Path("all.csv"), 0));
    const std::string all = ReadFile(Path("all.csv"));
    for (const char* round : {"\"Round 1\"", "\"Round 2\"", "\"Round 3\""})
        EXPECT_NE(all.find(round), std::string::npos) << round;
    // Round 4 is not finished: no lines.
    EXPECT_EQ(all.find("\"Round 4\""), std::string::npos);
    EXPECT_NE(ThroughSpreadsheet(Path("all.csv")).find("Q,Spring Meet,Open,Room 1,Round 1"), std::string::npos);
}

// The fixed nodes whose report is an empty grid show nothing of the report
// before them.
TEST_F(CommandsTest, EmptyReportsShowNothingOfTheReportBefore)
{
    Tournament({2, 3, 4});
    for (int before : {1, 3, 5}) {
        for (int empty : {0, 3, 6, 8, 11}) {
            SelectStat("Div", before);
            ASSERT_FALSE(Cell(0, 0).empty() && Cell(0, 1).empty()) << before;
            Select(empty);
            ASSERT_EQ(view->GetViewKind(), empty);
            for (int r = 0; r < Grid()->GetNumberRows(); ++r)
                for (int c = 0; c < Grid()->GetNumberCols(); ++c)
                    EXPECT_EQ(Cell(r, c), "") << "after " << before << " in " << empty << " at " << r << "," << c;
        }
    }
}

// ---- another tournament file --------------------------------------------------------

// The report shown before an open belongs to the file just left: after it
// the grid may show only the new file's records.
class OpenAnotherFileTest : public CommandsTest
{
protected:
    // Opens a second file holding one game of its own.
    void OpenSecondFile()
    {
        const std::string second = Path("Second.sdb");
        RunSql(second, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
        RunSql(second, "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values "
                       "('Fall Meet','Open','Room 9','Round 7',2,'N','')");
        view->SetFileChooser([second](bool, const wxString&) { return wxString(second); });
        Command(TV_FILE_OPEN);
        ASSERT_EQ(view->GetTitle(), "Zorvane Server : Second");
    }

    // The cells that name a team or a game of the first file.
    std::vector<wxString> CellsOfFirstFile()
    {
        std::vector<wxString> found;
        for (int r = 0; r < Grid()->GetNumberRows(); ++r)
            for (int c = 0; c < Grid()->GetNumberCols(); ++c)
                for (const char* name : {"Hawks", "Lions", "Eagles", "Spring Meet"})
                    if (Cell(r, c).Contains(name))
                        found.push_back(Cell(r, c));
        return found;
    }
};

TEST_F(OpenAnotherFileTest, StandingsOfTheFirstFileAreNotShown)
{
    Tournament({2, 3, 4});
    SelectStat("Div", 3);
    ASSERT_GE(RowOf(1, "Hawks"), 0);
    OpenSecondFile();
    const std::vector<wxString> stale = CellsOfFirstFile();
    EXPECT_TRUE(stale.empty()) << stale.front();
    // The statistic is not in the new file: no report belongs to it.
    EXPECT_EQ(view->GetViewName(), "");
}

TEST_F(OpenAnotherFileTest, QuizzesReportListsTheNewFilesGames)
{
    Tournament({2, 3, 4});
    Select(5);
    ASSERT_EQ(Grid()->GetNumberRows(), 4);
    OpenSecondFile();
    EXPECT_EQ(view->GetViewKind(), 5);
    const std::vector<wxString> stale = CellsOfFirstFile();
    EXPECT_TRUE(stale.empty()) << stale.front();
    ASSERT_EQ(Grid()->GetNumberRows(), 1);
    EXPECT_EQ(Cell(0, 0), "Fall Meet");
    EXPECT_EQ(Cell(0, 3), "Round 7");
}

} // namespace

int main(int argc, char** argv)
{
    wxSetAssertHandler(guitest::FailOnAssert);
    return RunGuiTests(argc, argv);
}
