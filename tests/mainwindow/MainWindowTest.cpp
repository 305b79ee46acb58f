// The main window on a display of its own, over a real tournament file, with
// a manual clock: room status, timer refresh rules, quizzes and standings
// views, the tree, the network switch against a station on loopback,
// opening another file, the printout and screenshots.
#include "GuiTestSupport.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include <wx/filename.h>
#include <wx/generic/gridctrl.h>
#include <wx/grid.h>
#include <wx/statusbr.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/print.h>

#include "mainwindow/MainWindowFixture.h"
#include "Database.h"
#include "FileLock.h"
#include "LogFile.h"
#include "ModelLoading.h"
#include "Prompt.h"
#include "PropItems.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"
#include "TournamentViewPrintOut.h"
#include "BldgInfo.h"
#include "AppValues.h"
#include "GenericController.h"
#include "HttpServer.h"
#include "RunProgram.h"
#include "TournamentServlets.h"

namespace {

using model_test::QueryRows;
using model_test::ReadFile;
using model_test::RunSql;
using model_test::TestFolder;

class MainWindowTest : public mainwindow_test::MainWindowFixture
{
protected:
    wxString Cell(int r, int c) { return Grid()->GetCellValue(r, c); }

    void Tick(int n = 1)
    {
        wxTimer timer;
        wxTimerEvent tick(timer);
        for (int i = 0; i < n; ++i)
            view->OnTimer(tick);
    }

    // The main window at the size and place it opens with on a first start.
    wxSize ShowAtTheOpeningSize()
    {
        const mainwindow::FrameGeometry opening = mainwindow::ParseFrameGeometry(wxString());
        const wxSize size(opening.width, opening.height);
        view->SetSize(opening.x, opening.y, size.x, size.y);
        EXPECT_TRUE(guitest::PumpUntil([&] { return view->GetSize() == size; }, 2000))
            << view->GetSize().x << "x" << view->GetSize().y;
        guitest::Pump(100);
        return size;
    }

    // The tournament servlets, as the program registers them, on a loopback
    // port, with the station script's shared key.
    void StartServer()
    {
        theConfig->setConfigBytes("/Tournament/ScoreEventKey", kStationSecret);
        theModel = GenericModel::CreateReplayModel().release();
        server = std::make_unique<HttpServer>();
        for (const ServletRegistration& r : TournamentServletTable()) {
            servlets.emplace_back(r.make());
            server->registerServlet(r.path, servlets.back().get());
        }
        HttpServerTimings timings;
        timings.startDelayMs = 0;
        timings.passTimeoutMs = 100;
        server->setTimings(timings);
        server->setBindAddress("127.0.0.1");
        ASSERT_TRUE(server->start(0));
        ASSERT_TRUE(server->waitUntilListening(5000));
    }

    void StopServer()
    {
        if (server)
            server->stop();
        server.reset();
        servlets.clear();
    }

    void TearDown() override
    {
        StopServer();
        networkOff.store(1);   // as at start-up, whatever a test left
        MainWindowFixture::TearDown();
    }

    // One request of the station script: event e of one game in Main Hall
    // room 3; extra is put before the fields (a fixed nonce, say).
    static std::string StationEvent(int e, const char* code, const char* p1, char digest,
                                    const std::string& extra = "")
    {
        return "{" + extra + "\"fields\": {\"bldgroom\": \"Main Hall/Room 3\", \"key\": \"RK7Q2W\", \"tk\": \"TK55\", "
               "\"tn\": \"Spring Meet\", \"dn\": \"Senior\", \"rm\": \"3\", \"rd\": \"4\", "
               "\"myip\": \"10.1.2.3\", \"qn\": \"0\", \"n\": \"\", \"t\": \"0\", \"q\": \"0\", \"p2\": \"\", "
               "\"ts\": \"1773140400\", \"e\": \"" + std::to_string(e) + "\", \"ec\": \"" + code +
               "\", \"p1\": \"" + p1 + "\", \"md5\": \"" + std::string(32, digest) + "\"}}";
    }

    // Sends the requests with the station script; its answer lines, one a
    // request: "<status> <content length> <1 when the proof came>".
    // expect "proof" makes the script fail (status 1) without the proof.
    std::string RunStation(const std::vector<std::string>& requests, int* status, const char* expect = "proof")
    {
        const std::string input = TestFolder() + "/station-input.json";
        {
            std::ofstream out(input, std::ios::trunc);
            out << "{\"port\": " << server->listeningPort() << ", \"secret\": \"" << kStationSecret
                << "\", \"requests\": [";
            for (size_t i = 0; i < requests.size(); ++i)
                out << (i ? "," : "") << requests[i].substr(0, requests[i].size() - 1) << ", \"expect\": \""
                    << expect << "\"}";
            out << "]}";
        }
        const std::string script = model_test::SourceDir() + "/tests/servlets/wire_station.py";
        return zvtest::RunProgram({"/bin/sh", "-c", "exec python3 \"$0\" < \"$1\"", script, input}, status, true);
    }

    // A right click on the Network node, then Down until the item is
    // highlighted and Enter, as an operator picks it; returns once the
    // command has been handled.
    void ChooseOnNetworkPopUp(int id)
    {
        TournamentTreeCtrl* tree = view->GetTree();
        const wxTreeItemId node = tree->GetFixedNode(0);
        tree->EnsureVisible(node);
        guitest::Pump(50);
        wxRect r;
        ASSERT_TRUE(tree->GetBoundingRect(node, r, true));
        int highlighted = wxID_NONE;
        auto onHighlight = [&](wxMenuEvent& e) {
            highlighted = e.GetMenuId();
            e.Skip();
        };
        tree->Bind(wxEVT_MENU_HIGHLIGHT, onHighlight);
        bool handled = false;
        auto onCommand = [&](wxCommandEvent& e) {
            handled = handled || e.GetId() == id;
            e.Skip();
        };
        view->Bind(wxEVT_MENU, onCommand);
        wxUIActionSimulator sim;
        // The pop-up runs its own event loop: the keys come from a timer.
        int presses = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (highlighted == id) {
                sim.Char(WXK_RETURN);
                return;
            }
            if (++presses > 8) {
                ADD_FAILURE() << "no item " << id << " on the pop-up";
                sim.Char(WXK_ESCAPE);
                return;
            }
            sim.Char(WXK_DOWN);
            timer.StartOnce(150);
        });
        // Started by the click's own event, so no key reaches the tree
        // before the pop-up is up.
        auto onMenuKey = [&](wxTreeEvent& e) {
            timer.StartOnce(300);
            e.Skip();
        };
        tree->Bind(wxEVT_TREE_ITEM_MENU, onMenuKey);
        sim.MouseMove(tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        guitest::Pump(50);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(guitest::PumpUntil([&] { return handled; }, 5000)) << id;
        timer.Stop();
        guitest::Pump(100);
        tree->Unbind(wxEVT_TREE_ITEM_MENU, onMenuKey);
        view->Unbind(wxEVT_MENU, onCommand);
        tree->Unbind(wxEVT_MENU_HIGHLIGHT, onHighlight);
    }

    static constexpr const char* kStationSecret = "mxvbqrtz41029384756102kjhgfdsapoiuytrewqzxw";
    std::vector<std::unique_ptr<HttpServlet>> servlets;
    std::unique_ptr<HttpServer> server;

    // Page `page` of the grid's printout, drawn at 850 x 1100 pixels (one
    // pixel a logical unit).
    wxImage DrawPage(int page)
    {
        wxBitmap bitmap(850, 1100, 24);
        wxMemoryDC dc(bitmap);
        TournamentViewPrintOut printout;
        printout.SetDC(&dc);
        printout.SetPageSizePixels(850, 1100);
        EXPECT_TRUE(printout.OnPrintPage(page));
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }

    static bool Ink(const wxImage& image, int x, int y)
    {
        return image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128;
    }

    // Rows in y0..y1 with any dark pixel.
    static int InkRows(const wxImage& image, int y0, int y1)
    {
        int rows = 0;
        for (int y = y0; y < std::min(y1, image.GetHeight()); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (Ink(image, x, y)) {
                    ++rows;
                    break;
                }
        return rows;
    }

    static int RightmostInk(const wxImage& image, int y0, int y1)
    {
        int right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = image.GetWidth() - 1; x > right; --x)
                if (Ink(image, x, y))
                    right = x;
        return right;
    }

    // The window at 1024 x 768 and 1920 x 1080: its client area (tree and
    // report; the menu and status bars are outside it).  The display's
    // background is black, so a window that kept a smaller size than asked
    // would leave black in the picture; every corner of the client area must
    // be drawn.
    // Statistic "Div A" holding games 7 and 3, its Quizzes view on show.
    StatInfo* ShowQuizzesOfDivA()
    {
        StatInfo* stat = AddStat("Div A");
        stat->AddQuiz(7);
        stat->AddQuiz(3);
        view->GetTree()->AddStatisticNodes();
        SelectStat("Div A", 1);
        return stat;
    }

    void Screenshots(const wxString& name)
    {
        for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
            view->SetSize(0, 0, size.x, size.y);
            EXPECT_TRUE(guitest::PumpUntil([&] { return view->GetSize() == size; }, 2000)) << name;
            view->GetSplitter()->SetSashPosition(size.x / 4);
            guitest::Pump(300);
            view->Update();
            const wxSize client = view->GetClientSize();
            EXPECT_GT(client.y, size.y - 100) << name;
            wxBitmap bitmap(client.x, client.y, 24);
            {
                wxClientDC source(view);
                wxMemoryDC memory(bitmap);
                memory.Blit(0, 0, client.x, client.y, &source, 0, 0);
            }
            const wxImage image = bitmap.ConvertToImage();
            for (wxPoint p : {wxPoint(2, 2), wxPoint(client.x - 3, 2), wxPoint(2, client.y - 3),
                              wxPoint(client.x - 3, client.y - 3)})
                EXPECT_FALSE(image.GetRed(p.x, p.y) == 0 && image.GetGreen(p.x, p.y) == 0 &&
                             image.GetBlue(p.x, p.y) == 0)
                    << name << " " << size.x << "x" << size.y << ": nothing drawn at " << p.x << "," << p.y;
            const wxString path = guitest::ScreenshotDir() + wxString::Format("/%s_%dx%d.png", name, size.x, size.y);
            EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
        }
    }
};

TEST_F(MainWindowTest, RoomStatusMarksLateRoomsAndDropsSilentOnes)
{
    AddRoom("k1", "Main/101", 301, 5);
    AddRoom("k2", "Main/102", 301, 21);
    AddRoom("k3", "Main/103", 7200, 3);
    AddRoom("k4", "Main/104", 7201, 3);
    RoomInfo* busy = AddRoom("k5", "Main/105", 10, 7);
    busy->QueueResend("Spring", "Div A", "105", "R1");
    busy->QueueResend("Spring", "Div A", "105", "R2");
    Select(2);
    ASSERT_EQ(view->GetViewKind(), 2);
    ASSERT_EQ(Grid()->GetNumberRows(), 4);
    ASSERT_EQ(Grid()->GetNumberCols(), 12);
    EXPECT_EQ(Cell(0, 10), "Quiz Room not communicating?? Late??");
    EXPECT_EQ(Grid()->GetCellBackgroundColour(0, 10), wxColour("RED"));
    EXPECT_EQ(Grid()->GetCellTextColour(0, 0), wxColour("WHITE"));
    EXPECT_TRUE(Cell(1, 1).EndsWith("**"));
    EXPECT_EQ(Cell(1, 10), "");
    EXPECT_EQ(Grid()->GetCellBackgroundColour(1, 3), wxColour("WHITE"));
    EXPECT_EQ(Grid()->GetCellTextColour(1, 3), wxColour("BLACK"));
    EXPECT_EQ(Cell(2, 0), "Main/103");
    EXPECT_EQ(Cell(3, 0), "Main/105");
    const wxString resend = Cell(3, 11);
    EXPECT_EQ(resend.Freq('\n'), 2);
    // The view only looked: the next heartbeat still gets both commands.
    EXPECT_EQ(busy->TakeCommands(), resend);
    Screenshots("mainwindow_room_status");
}

TEST_F(MainWindowTest, TimerServesFlagsOnlyForTheShownReport)
{
    AddRoom("k1", "Main/101", 0, 1);
    Select(2);
    const long fills = view->GetFillCount();
    view->RequestScreenUpdate(2);
    view->RequestScreenUpdate(2);
    view->RequestScreenUpdate(0);
    view->RequestScreenUpdate(10);
    Tick();
    EXPECT_EQ(view->GetFillCount(), fills + 1);
    Tick();
    EXPECT_EQ(view->GetFillCount(), fills + 1);

    // Without traffic the room status comes back once in 601 ticks.
    const long before = view->GetFillCount();
    Tick(601);
    EXPECT_EQ(view->GetFillCount(), before + 1);

    Select(4);
    const long schedule = view->GetFillCount();
    view->RequestScreenUpdate(2);
    Tick();
    EXPECT_EQ(view->GetFillCount(), schedule);
    view->RequestScreenUpdate(4);
    Tick();
    EXPECT_EQ(view->GetFillCount(), schedule + 1);

    view->RequestScreenUpdate(3);
    Tick();
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Illegal screen update"), std::string::npos);
}

// The main window is the one driver of the idle work (the application and
// every top-level window get their idle event in each idle round of the
// toolkit).  While a pass waits a round goes on calling the dispatcher and
// asks for the next round; once nothing waits a round makes exactly one
// call, which did no work: the idle count in status field 2 grows by one.
TEST_F(MainWindowTest, IdleRoundsCallTheDispatcherWhileWorkWaitsAndCountTheIdleCalls)
{
    controller->RequestAudit(false);
    ASSERT_TRUE(controller->HasPendingWork());

    // An empty registry: the pass ends within a few rounds; every round
    // before its end asked for more, the round that ended it none.
    std::vector<bool> asked;
    while (controller->HasPendingWork() && asked.size() < 90)
        asked.push_back(wxTheApp->ProcessIdle());
    ASSERT_FALSE(controller->HasPendingWork());
    ASSERT_GE(asked.size(), 1u);
    for (size_t i = 0; i + 1 < asked.size(); ++i)
        EXPECT_TRUE(asked[i]) << i;
    EXPECT_FALSE(asked.back());

    wxStatusBar* bar = view->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    auto idleShown = [&] {
        Tick();   // shows a text that waited for the bar's next drawing
        long idle = -1;
        long resend = -1;
        EXPECT_EQ(std::sscanf(bar->GetStatusText(2).utf8_str(), "Idle: %ld Resend: %ld", &idle, &resend), 2)
            << bar->GetStatusText(2);
        return idle;
    };
    const long idleBefore = idleShown();
    const int counter = controller->IdleCounter();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(wxTheApp->ProcessIdle());
    EXPECT_EQ((controller->IdleCounter() - counter + 100) % 100, 3);
    EXPECT_EQ(idleShown(), idleBefore + 3);
}

// Status texts that come faster than the bar is drawn (a game audited per
// idle call): a field's first text shows at once, and the newest one is
// shown at the next timer tick at the latest; none is lost.
TEST_F(MainWindowTest, StatusTextsFasterThanTheBarIsDrawnShowTheNewestByTheNextTick)
{
    wxStatusBar* bar = view->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    // Longer than a field's drawing interval since anything set field 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    view->SetStatusText(3, "Auditing Quizzes (1/3)");
    EXPECT_EQ(bar->GetStatusText(3), "Auditing Quizzes (1/3)");
    view->SetStatusText(3, "Auditing Quizzes (2/3)");
    view->SetStatusText(3, "Auditing Quizzes (3/3)");
    Tick();
    EXPECT_EQ(bar->GetStatusText(3), "Auditing Quizzes (3/3)");
    Tick();
    EXPECT_EQ(bar->GetStatusText(3), "Auditing Quizzes (3/3)");
}

// The automatic export's failure in the status bar of a main window at the
// size it opens with when no geometry was saved: the export's field shows
// the whole text, whatever the cause (a file in the folder's way, folders
// of the kernel where nothing can be written).
TEST_F(MainWindowTest, AutomaticExportFailureIsWholeInItsFieldAtTheDefaultWidth)
{
    const wxSize size = ShowAtTheOpeningSize();
    SetTournamentStatus(view);
    const std::string blocker = TestFolder() + "/export-blocker";
    std::remove(blocker.c_str());
    std::ofstream(blocker) << "a file, not a folder";
    wxStatusBar* bar = view->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const std::string folders[] = {blocker + "/exports", "/proc", "/sys"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        theTournamentModel->SetExportDirectory(folder);
        controller->RequestExport();
        controller->ExportStep();
        Tick();
        const wxString shown = bar->GetStatusText(1);
        EXPECT_TRUE(shown.StartsWith("Export: ")) << shown;
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(1, field));
        // The bar draws a field's text a few pixels in from its edge.
        EXPECT_LE(bar->GetTextExtent(shown).x + 4, field.width)
            << "\"" << shown << "\" in a field " << field.width << " pixels wide";
    }
    // The whole frame as the screen shows it, status bar and all.
    guitest::Pump(100);
    view->Update();
    const wxRect frame = view->GetScreenRect();
    wxBitmap bitmap(frame.width, frame.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, frame.width, frame.height, &screen, frame.x, frame.y);
    }
    const wxString path =
        guitest::ScreenshotDir() + wxString::Format("/mainwindow_export_failure_%dx%d.png", size.x, size.y);
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    SetTournamentStatus(nullptr);
    std::remove(blocker.c_str());
}

// A replay that cannot read a game says so in the first field, in words the
// field shows whole at the main window's default width, from any thread;
// the log keeps SQLite's own.
TEST_F(MainWindowTest, AReadFailureIsWholeInItsFieldAtTheDefaultWidth)
{
    ShowAtTheOpeningSize();
    SetTournamentStatus(view);
    wxStatusBar* bar = view->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const struct {
        int game;
        const char* sqlite;
        const char* shown;
    } failures[] = {
        {4950, "database is locked", "Game 4950: locked"},
        {4950, "no such table: quiz", "Game 4950: no table"},
        {0, "no such table: games", "Games: no table"},
        {17, "no such column: tdrri", "Game 17: no column"},
        {4950, "database disk image is malformed", "Game 4950: corrupt"},
        {4950, "file is not a database", "Game 4950: corrupt"},
        {4950, "disk I/O error", "Game 4950: I/O error"},
        {4950, "unable to open database file", "Game 4950: not open"},
        {4950, "interrupted", "Game 4950: not read"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.sqlite);
        std::thread replay([&] {
            model_loading::ReportPrivateReadFailure(failure.game, "select * from quiz where tdrri = ?",
                                                    {SqlInt(failure.game)}, failure.sqlite);
        });
        replay.join();
        Tick();
        const wxString shown = bar->GetStatusText(model_loading::kReadFailureStatusField);
        EXPECT_EQ(shown, failure.shown);
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(model_loading::kReadFailureStatusField, field));
        // The bar draws a field's text a few pixels in from its edge.
        EXPECT_LE(bar->GetTextExtent(shown).x + 4, field.width)
            << "\"" << shown << "\" in a field " << field.width << " pixels wide";
    }
    SetTournamentStatus(nullptr);
}

// Score events from a station on loopback reach the room status through the
// refresh flag: nothing is filled on the server's thread, the next tick
// fills once however many requests came.
TEST_F(MainWindowTest, ScoreEventsFromAStationRefillTheRoomStatusOnce)
{
    networkOff.store(0);
    StartServer();
    SetTournamentStatus(view);
    Select(2);
    ASSERT_EQ(Grid()->GetNumberRows(), 0);
    const long fills = view->GetFillCount();

    // Two signed events of one game, sent by the station script; the main
    // thread is blocked meanwhile, so no tick runs before both are in.
    int status = -1;
    const std::string answers = RunStation({StationEvent(0, "RM", "Nazarene", 'a'), StationEvent(1, "TC", "20", 'b')},
                                           &status);
    StopServer();
    ASSERT_EQ(status, 0) << answers;
    EXPECT_EQ(view->GetFillCount(), fills);

    // The view's own timer ticks every 100 ms: one refill, then quiet.
    ASSERT_TRUE(guitest::PumpUntil([&] { return view->GetFillCount() > fills; }, 2000));
    guitest::Pump(400);
    EXPECT_EQ(view->GetFillCount(), fills + 1);
    ASSERT_EQ(Grid()->GetNumberRows(), 1);
    EXPECT_EQ(Cell(0, 0), "Main Hall/Room 3");
}

// The operator's network switch, picked on the Network node's pop-up with
// the arrows and Enter, while a station keeps sending one score event (its
// job resends the same request, nonce and all, until it sees the proof).
TEST_F(MainWindowTest, NetworkSwitchOnThePopUpGatesAStationsScoreEvents)
{
    networkOff.store(1);
    StartServer();
    TournamentTreeCtrl* tree = view->GetTree();
    const wxTreeItemId node = tree->GetFixedNode(0);
    ASSERT_EQ(tree->GetItemTextColour(node), wxColour("RED"));
    ChooseOnNetworkPopUp(TV_NETWORK_ON);
    EXPECT_EQ(networkOff.load(), 0);
    EXPECT_EQ(tree->GetItemTextColour(node), wxColour("BLACK"));

    ChooseOnNetworkPopUp(TV_NETWORK_OFF);
    EXPECT_EQ(networkOff.load(), 1);
    EXPECT_EQ(tree->GetItemTextColour(node), wxColour("RED"));
    // The file's own game and events are the rows before.
    const std::vector<std::string> gamesBefore = QueryRows(dbPath, "select * from games");
    const std::vector<std::string> quizBefore = QueryRows(dbPath, "select * from quiz");
    const std::string event = StationEvent(0, "RM", "Nazarene", 'a', "\"nonce\": \"918273645\", ");
    int status = -1;
    std::string answers = RunStation({event}, &status, "any");
    EXPECT_EQ(status, 0) << answers;
    // "<status> <content length> <proof>": refused, without the proof.
    EXPECT_EQ(answers.substr(0, 4), "400 ") << answers;
    EXPECT_EQ(answers.substr(answers.size() - 3), " 0\n") << answers;
    EXPECT_EQ(QueryRows(dbPath, "select * from games"), gamesBefore);
    EXPECT_EQ(QueryRows(dbPath, "select * from quiz"), quizBefore);

    ChooseOnNetworkPopUp(TV_NETWORK_ON);
    EXPECT_EQ(networkOff.load(), 0);
    EXPECT_EQ(tree->GetItemTextColour(node), wxColour("BLACK"));
    // The script fails unless the answer is 200 with exactly the proof.
    answers = RunStation({event}, &status);
    StopServer();
    EXPECT_EQ(status, 0) << answers;
    EXPECT_EQ(answers.substr(0, 4), "200 ") << answers;
    const std::vector<std::string> games =
        QueryRows(dbPath, "select tdrri from games where tournament='Spring Meet' and division='Senior' and "
                          "room='3' and round='4'");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(QueryRows(dbPath, "select count(*) from games"),
              std::vector<std::string>{std::to_string(gamesBefore.size() + 1)});
    EXPECT_EQ(QueryRows(dbPath, "select question, eventnum, event, parm1 from quiz where tdrri=" + games[0]),
              std::vector<std::string>{"0|0|RM|Nazarene"});
    EXPECT_EQ(QueryRows(dbPath, "select count(*) from quiz"),
              std::vector<std::string>{std::to_string(quizBefore.size() + 1)});
}

TEST_F(MainWindowTest, StatisticQuizzesAreSelectedOthersCleared)
{
    for (int t = 2; t <= 8; ++t) {
        auto* game = new TDRRInfo("Spring", "Div A", wxString::Format("%d", 100 + t), "R1", "", t);
        game->SetSelected(true);
        TDRRInfo::Add(game);
    }
    StatInfo* stat = ShowQuizzesOfDivA();
    ASSERT_EQ(view->GetViewKind(), 5);
    EXPECT_EQ(view->GetViewName(), "Div A");
    ASSERT_EQ(Grid()->GetNumberRows(), 7);
    const std::vector<int> own = stat->GetQuizzes();
    EXPECT_EQ(Cell(0, 2), wxString::Format("%d", 100 + own[0]));
    EXPECT_EQ(Cell(1, 2), wxString::Format("%d", 100 + own[1]));
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(Cell(r, 7), r < 2 ? "Y" : "") << r;
    for (int t : {2, 4, 5, 6, 8})
        EXPECT_FALSE(TDRRInfo::Find(t)->IsSelected()) << t;

    // A click on a column label sorts by that column, the same click again
    // unsorts.  Real clicks, so the label window's binding is what counts.
    wxWindow* labels = Grid()->GetGridColLabelWindow();
    const wxRect column = Grid()->CellToRect(0, 2);
    const wxPoint label =
        labels->ClientToScreen(wxPoint(column.x + column.width / 2, Grid()->GetColLabelSize() / 2));
    wxUIActionSimulator sim;
    auto clickLabel = [&] {
        sim.MouseMove(label);
        guitest::Pump(50);
        sim.MouseClick();
        guitest::Pump(100);
    };
    clickLabel();
    ASSERT_TRUE(guitest::PumpUntil([&] { return view->GetSortColumn() == 2; }, 3000));
    EXPECT_EQ(Cell(0, 2), "102");
    EXPECT_EQ(Cell(6, 2), "108");
    guitest::Pump(600);   // not a double click
    clickLabel();
    EXPECT_TRUE(guitest::PumpUntil([&] { return view->GetSortColumn() == -1; }, 3000));
    Screenshots("mainwindow_quizzes");
}

TEST_F(MainWindowTest, ReportColumnsFitTheirWidestTextWhichIsMeasuredOnce)
{
    // 400 games repeating ten rooms and five rounds; one division holds a
    // line break, and the widest tournament name is on the last row.
    const int last = 401;
    for (int t = 2; t <= last; ++t) {
        const wxString tournament = t == last ? "The Spring Invitational of the Whole League" : "Spring";
        const wxString division = t == 200 ? "Div\nA" : "Div A";
        TDRRInfo::Add(new TDRRInfo(tournament, division, wxString::Format("%d", 100 + t % 10),
                                   wxString::Format("R%d", t % 5), "", t));
    }
    ShowQuizzesOfDivA();
    ASSERT_EQ(view->GetViewKind(), 5);
    auto* grid = view->GetGrid();
    const int rows = grid->GetNumberRows();
    const int cols = grid->GetNumberCols();
    ASSERT_EQ(rows, 400);
    ASSERT_EQ(Cell(rows - 1, 0), "The Spring Invitational of the Whole League");
    int tall = -1;
    for (int r = 0; r < rows; ++r)
        if (Cell(r, 1) == "Div\nA")
            tall = r;
    ASSERT_GE(tall, 0);

    // A few dozen distinct texts, not one measure per cell.
    EXPECT_GT(grid->TextsMeasured(), 0);
    EXPECT_LT(grid->TextsMeasured(), 60);
    for (int r = 0; r < rows; ++r) {
        if (r == tall)
            EXPECT_GT(grid->GetRowSize(r), grid->GetDefaultRowSize());
        else if (grid->GetRowSize(r) != grid->GetDefaultRowSize())
            ADD_FAILURE() << "row " << r << " is " << grid->GetRowSize(r) << " high";
    }

    // The grid's own auto-sizing, measuring every cell, gives the same widths.
    std::vector<int> fitted;
    for (int c = 0; c < cols; ++c)
        fitted.push_back(grid->GetColSize(c));
    grid->RegisterDataType(wxGRID_VALUE_STRING, new wxGridCellStringRenderer, new wxGridCellTextEditor);
    grid->AutoSizeColumns(true);
    for (int c = 0; c < cols; ++c)
        EXPECT_EQ(fitted[static_cast<size_t>(c)], grid->GetColSize(c)) << grid->GetColLabelValue(c);
    const int tallHeight = grid->GetRowSize(tall);
    grid->AutoSizeRow(tall, true);
    EXPECT_EQ(grid->GetRowSize(tall), tallHeight);
    // The long name widened its column past the short ones.
    EXPECT_GT(fitted[0], grid->GetTextExtent("Spring").x * 3);
    Screenshots("mainwindow_quizzes_fitted");
}

TEST_F(MainWindowTest, StatisticScheduleListsItsRoundsIgnoringCase)
{
    auto add = [](int64_t when, const char* room, std::initializer_list<const char*> stats) {
        wxArrayString teams, officials, names;
        teams.Add("Eagles");
        officials.Add("Quizmaster");
        for (const char* s : stats)
            names.Add(s);
        ScheduleInfo::Add(new ScheduleInfo(when, "Spring", "Div A", room, "R1", teams, officials, names));
    };
    add(1700000000, "101", {"other", "div a"});
    add(1700003600, "102", {});
    add(1700007200, "103", {"Div B"});
    AddStat("Div A");
    view->GetTree()->AddStatisticNodes();
    SelectStat("Div A", 2);
    EXPECT_EQ(view->GetViewKind(), 4);
    ASSERT_EQ(Grid()->GetNumberRows(), 1);
    EXPECT_EQ(Cell(0, 3), "101");
    EXPECT_EQ(Cell(0, 5), "Eagles");
    EXPECT_EQ(Cell(0, 11), "\"other\",\"div a\"");
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Sched name = Div A (5) statname = div a (5)"),
              std::string::npos);

    Select(4);
    EXPECT_EQ(Grid()->GetNumberRows(), 3);
    EXPECT_EQ(Grid()->GetNumberCols(), 12);
}

TEST_F(MainWindowTest, StandingsViewsColumnsAndRounds)
{
    StatInfo* stat = AddStat("Div A");
    stat->SetTeamQuizzes("Top 16", 10);
    stat->SetTeamQuizzes("Eagles", 0);
    stat->SetQuizzerRounds("Top 16", "Ann", 4);
    stat->SetQuizzerScore("Top 16", "Ann", 90);
    stat->SetQuizzerRounds("Eagles", "Ben", 0);
    for (int k = 0; k < 4; ++k)
        stat->SetQuizzerRoundScore("Top 16", "Ann", 10 + k, 20 + k);
    stat->SetDirty(false);
    theTournamentModel->GetPropItems().SetProperty("/Stat/Div A/indinherit", "1", true);
    view->GetTree()->AddStatisticNodes();

    SelectStat("Div A", 5);
    ASSERT_EQ(view->GetViewKind(), 21);
    ASSERT_EQ(Grid()->GetNumberCols(), 16);
    int ann = Cell(0, 1) == "Ann" ? 0 : 1;
    EXPECT_TRUE(Cell(ann, 3).StartsWith(" 3 (")) << Cell(ann, 3);
    EXPECT_EQ(Cell(ann, 5), "30.00");
    EXPECT_EQ(Cell(1 - ann, 5), "0.00");
    Screenshots("mainwindow_individual_standings");

    // A label click in the standings sorts nothing.
    wxGridEvent click(Grid()->GetId(), wxEVT_GRID_LABEL_LEFT_CLICK, Grid(), -1, 1);
    view->GetGrid()->OnLabelClick(click);
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Illegal grid 21"), std::string::npos);

    SelectStat("Div A", 6);
    EXPECT_EQ(view->GetViewKind(), 22);
    EXPECT_EQ(Grid()->GetNumberCols(), 15);
    EXPECT_EQ(Grid()->GetColLabelValue(12), "Round");
    EXPECT_EQ(Grid()->GetColLabelValue(14), "Errors");

    // From 16 columns to the room status: exactly 12.
    SelectStat("Div A", 5);
    Select(2);
    EXPECT_EQ(Grid()->GetNumberCols(), 12);

    SelectStat("Div A", 3);
    EXPECT_EQ(view->GetViewKind(), 10);
    EXPECT_EQ(Grid()->GetNumberCols(), 9);
    EXPECT_EQ(Cell(0, 8), "Jack-Jill");
    Screenshots("mainwindow_team_standings");
}

TEST_F(MainWindowTest, TreeOrderKindsAndMenus)
{
    AddStat("B");
    AddStat("A");
    view->GetTree()->AddStatisticNodes();
    TournamentTreeCtrl* tree = view->GetTree();
    std::vector<wxString> top;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree->GetFirstChild(tree->GetRootItem(), cookie); i.IsOk();
         i = tree->GetNextChild(tree->GetRootItem(), cookie))
        top.push_back(tree->GetItemText(i));
    EXPECT_EQ(top, (std::vector<wxString>{"General", "Network", "Rooms", "Schedule", "Quizzes", "Teams",
                                          "Individuals", "Buildings", "Stats", "QuizMaster Stats", "Kiosks",
                                          "Help Requests"}));
    EXPECT_EQ(tree->GetItemTextColour(tree->GetFixedNode(0)), wxColour("RED"));
    EXPECT_EQ(tree->GetItemTextColour(tree->GetFixedNode(12)), wxColour("GRAY"));
    wxTreeItemId stats = tree->GetFixedNode(8);
    wxTreeItemId first = tree->GetFirstChild(stats, cookie);
    EXPECT_EQ(tree->GetItemText(first), "A");
    EXPECT_EQ(tree->GetItemText(tree->GetNextChild(stats, cookie)), "B");
    EXPECT_EQ(tree->GetChildrenCount(first, false), 7u);

    struct { int node; int kind; } fixed[] = {{0, 0}, {2, 2}, {4, 4}, {5, 5}, {7, 7}, {11, 11}, {3, 3}};
    for (auto f : fixed) {
        Select(f.node);
        EXPECT_EQ(view->GetViewKind(), f.kind) << f.node;
    }
    Select(12);
    EXPECT_EQ(view->GetViewKind(), 12);

    // A right click on Network: its menu; on a statistic's Summary: none.
    std::vector<wxString> shown;
    tree->SetMenuHook([&](wxMenu& menu) {
        wxString items;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator() && item->GetItemLabelText() != menu.GetTitle())
                items += item->GetItemLabelText() + ";";
        shown.push_back(menu.GetTitle() + ":" + items);
    });
    wxUIActionSimulator sim;
    auto rightClick = [&](wxTreeItemId item) {
        tree->EnsureVisible(item);
        guitest::Pump(50);
        wxRect r;
        ASSERT_TRUE(tree->GetBoundingRect(item, r, true));
        sim.MouseMove(tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        guitest::Pump(50);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
    };
    rightClick(tree->GetFixedNode(0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !shown.empty(); }, 3000));
    guitest::Pump(400);
    // One click, one menu.
    EXPECT_EQ(shown, std::vector<wxString>{"Network Menu:On;Off;"});
    const wxTreeItemId summary(StatInfo::Find("A")->GetTreeItem(7));
    EXPECT_TRUE(tree->MenusFor(summary).empty());
    shown.clear();
    rightClick(summary);
    guitest::Pump(400);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MainWindowTest, OpeningAnotherFileReloadsWhatBelongsToIt)
{
    // The first file: a statistic and a building of its own.
    RunSql(dbPath, "insert into statitems values('First Stat', 2);"
                   "insert into bldgroom values('North', 'North');");
    theTournamentModel->ReloadDatabase();
    view->GetTree()->AddStatisticNodes();
    const std::string firstPath = dbPath;
    const std::string secondPath = TestFolder() + "/Second.sdb";
    std::remove(secondPath.c_str());
    RunSql(secondPath, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    RunSql(secondPath, "insert into statitems values('Second Stat', 3);"
                       "insert into games (tournament,division,room,round,tdrri,key4server) "
                       "values('Fall','Sr','Room 9','2',3,'another-server');"
                       "insert into quiz values(3,1,0,'Tournament',0,0,'RM','','','2026-03-09-15.05.07.000000','');"
                       "insert into quiz values(3,1,1,'Comets',0,0,'TN','','','2026-03-09-15.05.07.000000','');");
    const std::string before = ReadFile(firstPath);
    theModel->SetKey4Server("this-room");

    wxString chosen = secondPath;
    view->SetFileChooser([&](bool, const wxString&) { return chosen; });
    wxCommandEvent open(wxEVT_MENU, TV_FILE_OPEN);
    view->OnFileOpen(open);
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : Second");
    EXPECT_EQ(GetDatabasePath(), mainwindow::CanonicalDatabasePath(secondPath));
    EXPECT_EQ(StatInfo::Find("First Stat"), nullptr);
    ASSERT_NE(StatInfo::Find("Second Stat"), nullptr);
    EXPECT_EQ(BldgInfo::Find("North"), nullptr);
    // Another server's file: the room takes its practice quiz, not the
    // other server's newest, so its rulings belong to a quiz of this file
    // and to no other room's.
    EXPECT_EQ(theModel->GetTdrri(), 1);
    EXPECT_EQ(theModel->GetRoom(), "Practice");
    EXPECT_EQ(theModel->GetTeamName(0), "Red");
    EXPECT_EQ(theModel->GetLastTdrri(), 3);
    // Work in the second file leaves the first untouched.
    theTournamentModel->GetPropItems().SetProperty("/Stat/Second Stat/indinherit", "1", true);
    InsertBldgRoom("South", "South");
    EXPECT_TRUE(InsertStatItem("Second Stat", 5));
    EXPECT_TRUE(DeleteStatItem("First Stat", -1));
    view->GetTree()->AddStatisticNodes();
    SelectStat("Second Stat", 1);
    EXPECT_EQ(ReadFile(firstPath), before);

    // The same file again.
    view->OnFileOpen(open);
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.back(), "Open Quiz Database: Database already open");

    // A missing name offers to create it (from the blank template, found
    // as the program finds it: under the working folder).
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    wxFileName::Mkdir("data", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(wxCopyFile(wxString(runtime) + "/data/ZorvaneBlank3.sdb", "data/ZorvaneBlank3.sdb"));
    chosen = TestFolder() + "/Third.sdb";
    std::remove(toNarrow(chosen).c_str());
    const size_t asked = prompt.messages.size();
    view->OnFileOpen(open);
    ASSERT_GT(prompt.messages.size(), asked);
    EXPECT_EQ(prompt.messages[asked], "Open Quiz Database: Third.sdb doesn't exist. Create?");
    EXPECT_TRUE(wxFileName::FileExists(chosen));
    EXPECT_TRUE(VerifyDatabase(chosen, false));
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : Third");

    // A recent entry opens its file and moves to the top.
    const mainwindow::RecentList recent = view->GetRecent();
    int second = -1;
    for (int i = 0; i < 9; ++i)
        if (recent[static_cast<size_t>(i)] == wxString(secondPath) && i > 0)
            second = i;
    ASSERT_GT(second, 0);
    wxCommandEvent pick(wxEVT_MENU, TV_RECENT_FIRST + second);
    view->OnFileOpen(pick);
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : Second");
    EXPECT_EQ(view->GetRecent()[0], wxString(secondPath));

    // "(default)": the file the program starts on.  Missing, it is offered
    // for creation while the file in use stays the one in use (the server
    // keeps storing into it as long as the question is up); No keeps it.
    const std::string startup = GetStartupDatabasePath().utf8_string();
    ASSERT_EQ(startup, GetDataFolder().utf8_string() + "ZVServer2.sdb");
    std::remove(startup.c_str());
    const std::string ownDefault = GetDataFolder().utf8_string() + "Zorvane2.sdb";
    std::remove(ownDefault.c_str());
    const std::string inUse = GetDatabasePath().utf8_string();
    struct PathAtQuestion : mainwindow_test::ScriptedPrompt {
        int Message(const wxString& message, const wxString& caption, long style) override
        {
            paths.push_back(GetDatabasePath().utf8_string());
            return ScriptedPrompt::Message(message, caption, style);
        }
        std::vector<std::string> paths;
    } question;
    question.answer = wxNO;
    SetPrompt(&question);
    wxCommandEvent byDefault(wxEVT_MENU, TV_RECENT_DEFAULT);
    view->OnFileOpen(byDefault);
    SetPrompt(&prompt);
    ASSERT_EQ(question.messages.size(), 1u);
    EXPECT_EQ(question.messages[0].utf8_string(), "Open Quiz Database: ZVServer2.sdb doesn't exist. Create?");
    EXPECT_EQ(question.paths, std::vector<std::string>{inUse});
    EXPECT_EQ(GetDatabasePath().utf8_string(), inUse);
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : Second");
    EXPECT_FALSE(wxFileName::FileExists(startup));

    // There, it opens with what belongs to it, and nothing is asked.
    RunSql(startup, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    RunSql(startup, "insert into statitems values('Startup Stat', 2);");
    const size_t askedBefore = prompt.messages.size();
    view->OnFileOpen(byDefault);
    EXPECT_EQ(prompt.messages.size(), askedBefore) << prompt.messages.back();
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : ZVServer2");
    EXPECT_EQ(GetDatabasePath().utf8_string(), mainwindow::CanonicalDatabasePath(startup).utf8_string());
    EXPECT_NE(StatInfo::Find("Startup Stat"), nullptr);
    EXPECT_EQ(StatInfo::Find("Second Stat"), nullptr);
    EXPECT_FALSE(wxFileName::FileExists(ownDefault));
}

// An open that cannot get the statistics mutex (its holder is still at the
// statistics) leaves the registries and the settings as they are: the
// holder and the HTTP server keep reading them.
TEST_F(MainWindowTest, OpeningAnotherFileWhileTheStatisticsAreBusyKeepsTheSettings)
{
    RunSql(dbPath, "insert into statitems values('First Stat', 2);");
    theTournamentModel->GetPropItems().SetProperty("/Tournament/TarvoDNS", "first.example", true);
    theTournamentModel->GetPropItems().SetProperty("/Tournament/ExportDirectory", "first-exports", true);
    theTournamentModel->ReloadDatabase();
    const std::string secondPath = TestFolder() + "/BusySecond.sdb";
    std::remove(secondPath.c_str());
    RunSql(secondPath, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    RunSql(secondPath, "insert into statitems values('Second Stat', 3);"
                       "insert into propitems values('/Tournament/TarvoDNS', 'second.example');"
                       "insert into propitems values('/Tournament/ExportDirectory', 'second-exports');");

    setLockTimeout(kLockStatistics, 50);
    controller_test::StatisticsMutexHolder holder;
    ASSERT_TRUE(holder.Hold());
    const size_t before = ReadFile(theLog->currentPath()).size();
    view->SetFileChooser([&](bool, const wxString&) { return wxString(secondPath); });
    wxCommandEvent open(wxEVT_MENU, TV_FILE_OPEN);
    view->OnFileOpen(open);
    holder.Release();

    EXPECT_EQ(GetDatabasePath(), mainwindow::CanonicalDatabasePath(secondPath));
    EXPECT_EQ(theTournamentModel->GetTarvoDns(), "first.example");
    EXPECT_EQ(theTournamentModel->GetExportDirectory(), "first-exports");
    EXPECT_NE(StatInfo::Find("First Stat"), nullptr);
    EXPECT_EQ(StatInfo::Find("Second Stat"), nullptr);
    EXPECT_NE(ReadFile(theLog->currentPath()).substr(before).find("Statistics busy"), std::string::npos);
}

// A file another program holds is not called corrupted: the box says it is
// in use and the open file stays open.  A file that fails its checks,
// rebuilt on the operator's Yes, is set aside as its ".0", and a box and
// the log say where it went.
TEST_F(MainWindowTest, OpeningAHeldOrBadFileSaysWhatBecameOfIt)
{
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    wxFileName::Mkdir("data", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(wxCopyFile(wxString(runtime) + "/data/ZorvaneBlank3.sdb", "data/ZorvaneBlank3.sdb"));
    const wxString opened = GetDatabasePath();
    const wxString title = view->GetTitle();
    const std::string chosen = TestFolder() + "/Chosen.sdb";
    for (const std::string& leftover : {chosen, chosen + ".0"})
        std::remove(leftover.c_str());
    RunSql(chosen, ReadFile(model_test::SourceDir() + "/data/ZorvaneBlank3.sql"));
    const std::string full = mainwindow::CanonicalDatabasePath(chosen).utf8_string();
    view->SetFileChooser([&](bool, const wxString&) { return wxString(chosen); });
    wxCommandEvent open(wxEVT_MENU, TV_FILE_OPEN);

    SetVerifyBusyWaitMs(100);
    // Read before the lock: closing a descriptor of the file lets go of it.
    const std::string before = ReadFile(chosen);
    {
        zvtest::FileLock lock(chosen);
        ASSERT_TRUE(lock.held());
        prompt.messages.clear();
        view->OnFileOpen(open);
        EXPECT_EQ(prompt.messages,
                  std::vector<wxString>{"Open Quiz Database: " + wxString::FromUTF8(full) +
                                        " is in use by another program. Try again when it is free."});
    }
    SetVerifyBusyWaitMs(0);
    EXPECT_EQ(ReadFile(chosen), before);
    EXPECT_EQ(GetDatabasePath(), opened);
    EXPECT_EQ(view->GetTitle(), title);
    EXPECT_FALSE(wxFileName::FileExists(chosen + ".0"));

    RunSql(chosen, "delete from quiz where tdrri=1 and question > 2;");
    const std::string bad = ReadFile(chosen);
    const size_t logged = ReadFile(theLog->currentPath()).size();
    prompt.messages.clear();
    prompt.answer = wxYES;
    view->OnFileOpen(open);
    ASSERT_EQ(prompt.messages.size(), 2u) << (prompt.messages.empty() ? wxString() : prompt.messages[0]);
    EXPECT_EQ(prompt.messages[0], "Open/New Quiz Database: " + wxString::FromUTF8(full) + " is corrupted.  Rebuild?");
    EXPECT_TRUE(prompt.messages[1].StartsWith("Tournament file set aside: ")) << prompt.messages[1];
    EXPECT_NE(prompt.messages[1].Find(wxString::FromUTF8(full + ".0")), wxNOT_FOUND) << prompt.messages[1];
    EXPECT_NE(ReadFile(theLog->currentPath()).substr(logged).find("Tournament file " + full +
                                                                  " failed its checks and was set aside as " + full +
                                                                  ".0"),
              std::string::npos);
    EXPECT_EQ(ReadFile(chosen + ".0"), bad);
    EXPECT_EQ(view->GetTitle(), "Zorvane Server : Chosen");
}

TEST_F(MainWindowTest, CloseAnsweredNoKeepsTheWindowAndSavesTheGeometry)
{
    prompt.answer = wxNO;
    view->SetSize(10, 20, 900, 600);
    guitest::Pump(50);
    view->Close();
    guitest::Pump(50);
    EXPECT_EQ(prompt.messages.back(), "Quit?: Do you really want to exit?");
    EXPECT_TRUE(view->IsShown());
    const wxString saved = theConfig->getConfig("/ZVServerPos");
    EXPECT_TRUE(saved.Contains(",900,600,")) << saved;
}

// Quit answered Yes takes the program's one orderly stop with -1, then the
// process ends with 255.  Run in a fresh copy of the test program, as the
// process really ends.
TEST_F(MainWindowTest, CloseAnsweredYesStopsThroughTheShutdownHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    prompt.answer = wxYES;
    GenericController::SetShutdownHandler([](int code) { std::fprintf(stderr, "orderly stop %d\n", code); });
    EXPECT_EXIT(view->Close(), ::testing::ExitedWithCode(255), "orderly stop -1");
    GenericController::SetShutdownHandler(nullptr);
}

TEST_F(MainWindowTest, PrintedStandingsPages)
{
    StatInfo* stat = AddStat("Div A");
    for (int t = 0; t < 31; ++t)
        stat->SetTeamQuizzes(wxString::Format("Team %02d", t), t);
    stat->SetDirty(false);
    view->GetTree()->AddStatisticNodes();
    SelectStat("Div A", 3);
    ASSERT_EQ(Grid()->GetNumberRows(), 31);
    TournamentViewPrintOut printout;
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(maxPage, 2);
    EXPECT_TRUE(printout.HasPage(2));
    EXPECT_FALSE(printout.HasPage(3));

    // Each page drawn on a letter-sized bitmap: title and labels on both.
    for (int page = 1; page <= 2; ++page) {
        wxImage image = DrawPage(page);
        EXPECT_GT(InkRows(image, 0, 90), 10) << page;   // title at y 5, labels at y 50
        image.SaveFile(guitest::ScreenshotDir() + wxString::Format("/mainwindow_print_page%d.png", page),
                       wxBITMAP_TYPE_PNG);
    }
    // Page 1 holds rows 1 to 30, all on the paper; page 2 only the 31st.
    const int rowsInk = InkRows(DrawPage(1), 90, 1100);
    EXPECT_GT(rowsInk, InkRows(DrawPage(2), 90, 1100));
    EXPECT_EQ(InkRows(DrawPage(1), 1070, 1100), 0);
    // Too wide for the paper, the report is narrowed; the labels, drawn as
    // wide as they were measured, end inside the right margin.
    EXPECT_LE(RightmostInk(DrawPage(1), 40, 100), 815);
}

TEST_F(MainWindowTest, PrintedIndividualStandingsKeepEightCellsARow)
{
    StatInfo* stat = AddStat("Div A");
    stat->SetQuizzerScore("Eagles", "Ann", 90);
    stat->SetDirty(false);
    view->GetTree()->AddStatisticNodes();
    SelectStat("Div A", 5);
    ASSERT_EQ(Grid()->GetNumberCols(), 16);
    wxImage page = DrawPage(1);
    // Every label is drawn, so ink reaches further right on the label line
    // than on the row line, which stops after eight cells.
    EXPECT_GT(RightmostInk(page, 40, 75), RightmostInk(page, 80, 140));
    EXPECT_LE(RightmostInk(page, 40, 75), 815);
    page.SaveFile(guitest::ScreenshotDir() + "/mainwindow_print_individual.png", wxBITMAP_TYPE_PNG);

    Select(11);   // an empty report: one page
    TournamentViewPrintOut printout;
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(maxPage, 1);
}

} // namespace

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
