// The tournament controller on the GUI thread: construction (rule
// controller, servlet registration order), the request operations, the idle
// dispatcher's schedule and its long-call report, and loading a tournament
// from a real tournament file.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "ControllerFixture.h"
#include "Database.h"
#include "HttpServer.h"
#include "HttpServlet.h"
#include "Prompt.h"
#include "TournamentServlets.h"
#include "WesleyanController.h"

using namespace controller_test;

namespace {

class Controller : public ControllerFixture {};

class NamedServlet : public HttpServlet
{
public:
    explicit NamedServlet(std::string name) : name(std::move(name)) {}
    std::string name;
};

std::vector<int> Range(int from, int to, int step)
{
    std::vector<int> values;
    for (int v = from; v <= to; v += step)
        values.push_back(v);
    return values;
}

std::vector<int> Shifted(std::vector<int> values, int by)
{
    for (int& v : values)
        v += by;
    return values;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---- construction -------------------------------------------------------------

TEST_F(Controller, MakesTheRuleControllerOfTheSettingAndRegistersQuizListFirst)
{
    WriteSettings("MainView=Wesleyan\n");
    std::vector<std::string> order;
    GenericController::SetQuizzesServletRegistrar([&] { order.push_back("/quizzes"); });
    std::map<std::string, HttpServlet*> made;
    auto maker = [&](const std::string& path) {
        return ServletRegistration{path, [&order, &made, path] {
                                       order.push_back(path);
                                       return made[path] = new NamedServlet(path);
                                   }};
    };
    SpyController controller({maker("/order-test/b"), maker("/order-test/a"), maker("/order-test/c")});

    ASSERT_NE(theController, nullptr);
    EXPECT_NE(dynamic_cast<WesleyanController*>(theController), nullptr);
    EXPECT_EQ(theModel->GetController(), theController);
    // The temporary and the rule-set controller both try "/quizzes" (the
    // server keeps the first); the table follows in its own order.
    EXPECT_EQ(order, (std::vector<std::string>{"/quizzes", "/quizzes", "/order-test/b", "/order-test/a",
                                               "/order-test/c"}));
    for (const auto& [path, servlet] : made)
        EXPECT_EQ(theHttpServer().findServlet(path), servlet) << path;
    EXPECT_NE(TournamentController::StatisticsMutex(), nullptr);
}

TEST_F(Controller, RegistersEveryServletOfTheServerTable)
{
    SpyController controller(TournamentServletTable());
    for (const char* path : {"/scoreevent", "/namelist", "/helpmsg", "/pingmsg", "/api/v1/quizdata"})
        EXPECT_NE(theHttpServer().findServlet(path), nullptr) << path;
}

// ---- requests -------------------------------------------------------------------

TEST_F(Controller, StartsWithAnAuditPassRequested)
{
    SpyController controller;
    EXPECT_EQ(controller.AuditStage(), 1);
    EXPECT_FALSE(controller.NewData());
    EXPECT_EQ(controller.WebStage(), 0);
    EXPECT_EQ(controller.ExportStage(), 0);
    EXPECT_FALSE(controller.SettingsChanged());
}

TEST_F(Controller, AuditRequestsStartOrRestartAPass)
{
    struct Case {
        int stageBefore;
        bool newData;
        int stageAfter;
        bool flagAfter;
    } cases[] = {
        {0, true, 1, true},   {-1, true, 1, true},   {2, true, 2, true}, {3, true, 3, true},
        {0, false, 1, false}, {2, false, 1, false},  {3, false, 1, false},
    };
    SpyController controller;
    for (const Case& c : cases) {
        controller.SetAuditStage(c.stageBefore);
        controller.SetNewData(false);
        controller.RequestAudit(c.newData);
        EXPECT_EQ(controller.AuditStage(), c.stageAfter) << c.stageBefore << " " << c.newData;
        EXPECT_EQ(controller.NewData(), c.flagAfter) << c.stageBefore << " " << c.newData;
    }
}

// Runs the audit pass's finishing step (the real one) inside RequestAudit,
// between its two statements: the moment an event arrives as a pass ends.
class PassEndingController : public SpyController
{
public:
    void AfterAuditFlagSet() override
    {
        if (AuditStage() == 3)
            TournamentController::AuditStep();
    }
};

TEST_F(Controller, AnAuditRequestMadeAsAPassFinishesIsNotLost)
{
    PassEndingController controller;
    controller.SetAuditStage(3);
    controller.SetNewData(false);
    controller.RequestAudit(true);
    // The finishing step saw the request and started the next pass.
    EXPECT_EQ(controller.AuditStage(), 1);
    EXPECT_FALSE(controller.NewData());
}

TEST_F(Controller, ExportAndWebRequestsAreDroppedWhileOneRuns)
{
    SpyController controller;
    controller.RequestExport();
    controller.RequestWebUpdate();
    EXPECT_EQ(controller.ExportStage(), 1);
    EXPECT_EQ(controller.WebStage(), 1);
    controller.SetWebStage(4);
    controller.RequestWebUpdate();
    EXPECT_EQ(controller.WebStage(), 4);
    controller.SetSettingsChanged();
    EXPECT_TRUE(controller.SettingsChanged());
}

// ---- idle dispatcher ---------------------------------------------------------------

TEST_F(Controller, IdleCycleOfAHundredCalls)
{
    SpyController controller;
    // A second passes in each cycle (see the ticker's own test below).
    controller.onStep = [&](const std::string& step) {
        if (step == "export")
            clock.Advance(std::chrono::seconds(1));
    };
    const std::vector<bool> results = Idle(controller, 200);

    std::vector<int> audits = {2};
    for (int v : Range(3, 99, 3))
        audits.push_back(v);
    ASSERT_EQ(audits.size(), 34u);
    for (int cycle : {0, 100}) {
        std::vector<int> web, audit, ticker, exports;
        for (const auto& s : controller.steps) {
            if (s.call <= cycle || s.call > cycle + 100)
                continue;
            auto& list = s.step == "web" ? web : s.step == "audit" ? audit : s.step == "ticker" ? ticker : exports;
            list.push_back(s.call);
        }
        EXPECT_EQ(web, Shifted({1}, cycle));
        EXPECT_EQ(audit, Shifted(audits, cycle));
        EXPECT_EQ(ticker, Shifted({60}, cycle));
        EXPECT_EQ(exports, Shifted({100}, cycle));
    }
    // True exactly when a step that did work ran (here: every audit step).
    for (int call = 1; call <= 200; ++call) {
        const auto audited = controller.CallsOf("audit");
        const bool expected = std::find(audited.begin(), audited.end(), call) != audited.end();
        EXPECT_EQ(results[call - 1], expected) << call;
    }
}

TEST_F(Controller, PendingSettingsChangeGivesTheBuildEveryThirdCall)
{
    SpyController controller;
    controller.SetSettingsChanged();
    Idle(controller, 300);
    EXPECT_EQ(controller.CallsOf("web"), Range(1, 298, 3));
    std::vector<int> audits;
    for (int call = 1; call <= 300; ++call)
        if (call % 3 != 1)
            audits.push_back(call);
    EXPECT_EQ(controller.CallsOf("audit"), audits);
    EXPECT_TRUE(controller.CallsOf("ticker").empty());
    EXPECT_TRUE(controller.CallsOf("export").empty());
}

TEST_F(Controller, NoAuditWhileAWebBuildRuns)
{
    SpyController controller;
    controller.SetWebStage(2);
    const std::vector<bool> results = Idle(controller, 100);
    EXPECT_EQ(controller.CallsOf("web"), std::vector<int>{1});
    EXPECT_TRUE(controller.CallsOf("audit").empty());
    EXPECT_EQ(controller.CallsOf("ticker"), std::vector<int>{60});
    EXPECT_EQ(controller.CallsOf("export"), std::vector<int>{100});
    // The ticker page's own result does not count as idle work.
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 0);
}

// The idle drivers go on at once while work waits and rest otherwise: the
// loop without windows waits 0 ms or its pause.
TEST_F(Controller, PendingWorkDecidesTheIdleLoopsWait)
{
    struct Case {
        int audit, web, exports;
        bool settingsChanged;
        bool pending;
    } cases[] = {
        {0, 0, 0, false, false}, {1, 0, 0, false, true},  {2, 0, 0, false, true},  {3, 0, 0, false, true},
        {-1, 0, 0, false, false}, {4, 0, 0, false, false}, {0, 1, 0, false, true},  {0, 5, 0, false, true},
        {0, 0, 1, false, true},  {0, 0, 5, false, true},   {0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SpyController controller;
        controller.SetAuditStage(c.audit);
        controller.SetWebStage(c.web);
        controller.SetExportStage(c.exports);
        if (c.settingsChanged)
            controller.SetSettingsChanged();
        const std::string at = std::to_string(c.audit) + "/" + std::to_string(c.web) + "/" +
                               std::to_string(c.exports) + "/" + std::to_string(c.settingsChanged);
        EXPECT_EQ(controller.HasPendingWork(), c.pending) << at;
        EXPECT_EQ(controller.IdleWaitMs(), c.pending ? 0 : TournamentController::kIdlePauseMs) << at;
        // Each tournament controller makes the process's rule controller.
        delete theController;
        theController = nullptr;
    }
    EXPECT_GT(TournamentController::kIdlePauseMs, 0);
}

// Calls that come faster than a second a cycle (work waiting) write the
// ticker-tape page once a second: its time line shows whole seconds.
TEST_F(Controller, TickerPageAtMostOnceASecond)
{
    SpyController controller;
    Idle(controller, 300);
    EXPECT_EQ(controller.CallsOf("ticker"), std::vector<int>{60});
    clock.Advance(std::chrono::seconds(1));
    Idle(controller, 100);
    EXPECT_EQ(controller.CallsOf("ticker"), (std::vector<int>{60, 360}));
}

TEST_F(Controller, NoStepWhileAPromptWindowIsUp)
{
    // The work behind the window is still in its call on this thread (an
    // import holds the database bracket; an audit step's replay asked in a
    // box, whose own loop delivers the idle events): no step may run
    // inside it.
    for (const bool progress : {true, false}) {
        const char* what = progress ? "progress window" : "modal box";
        SpyController controller;
        controller.SetExportStage(1);
        std::optional<ModalPromptShowing> box;
        if (progress)
            SetProgressWindowShowing(true);
        else
            box.emplace();
        // Work waits, but asking for the next idle event at once would only
        // spin while the window is up.
        EXPECT_FALSE(controller.HasPendingWork()) << what;
        EXPECT_EQ(controller.IdleWaitMs(), TournamentController::kIdlePauseMs) << what;
        const std::vector<bool> results = Idle(controller, 100);
        SetProgressWindowShowing(false);
        box.reset();
        EXPECT_TRUE(controller.HasPendingWork()) << what;
        controller.SetExportStage(0);
        EXPECT_TRUE(controller.steps.empty()) << what;
        EXPECT_EQ(std::count(results.begin(), results.end(), true), 0) << what;
        // Once it is gone the cycle goes on.
        Idle(controller, 2);
        EXPECT_EQ(controller.CallsOf("web"), std::vector<int>{101}) << what;
        EXPECT_EQ(controller.CallsOf("audit"), std::vector<int>{102}) << what;
        delete theController;
        theController = nullptr;
    }
}

TEST_F(Controller, IdleCallsLongerThanFiveSecondsAreReported)
{
    struct Case {
        int call;
        int seconds;
        const char* line;   // null: nothing logged
    } cases[] = {
        {3, 6, "In Idle: Longest Task 6, This Task: 6, Count: 3)."},
        {6, 5, nullptr},
        {9, 9, "In Idle: Longest Task 9, This Task: 9, Count: 9)."},
        {12, 7, "In Idle: Longest Task 9, This Task: 7, Count: 12)."},
    };
    SpyController controller;
    controller.onStep = [&](const std::string& step) {
        if (step != "audit")
            return;
        for (const Case& c : cases)
            if (c.call == controller.call)
                clock.Advance(std::chrono::seconds(c.seconds));
    };
    const std::string before = Log();
    Idle(controller, 12);
    const std::string log = Log().substr(before.size());

    size_t reported = 0;
    for (const Case& c : cases) {
        if (!c.line)
            continue;
        ++reported;
        EXPECT_EQ(Occurrences(log, std::string("\n") + c.line), 1u) << c.line;
    }
    EXPECT_EQ(Occurrences(log, "In Idle: "), reported);
    EXPECT_EQ(Occurrences(log, "\ndebugWegGenStage=0, debugSubStage=0,debugScoreSheet=0,debugstatname= "),
              reported);
    EXPECT_EQ(Occurrences(log, " INFO "), 2 * reported);
    EXPECT_EQ(controller.LongestIdleTask(), 9);
}

// ---- loading a tournament ---------------------------------------------------------

class RecordingStatus : public TournamentStatus
{
public:
    void SetStatusText(int field, const wxString& text) override
    {
        texts.push_back(wxString::Format("%d:", field) + text);
    }
    std::vector<wxString> texts;
};

TEST_F(Controller, LoadTournamentRegistersGamesAndGivesTheRoomItsOwnQuiz)
{
    RunSql(dbPath,
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','1',2,'N','k2');"
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','2',3,'N','k3');"
           "INSERT INTO quiz VALUES (2,1,0,'Tournament',0,0,'RM','','','2026-03-09-14.05.07.000000','');"
           "INSERT INTO quiz VALUES (2,1,1,'Eagles',0,0,'TN','','','2026-03-09-14.05.07.000000','');"
           "INSERT INTO quiz VALUES (2,1,2,'Hawks',1,1,'TN','','','2026-03-09-14.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,0,'Tournament',0,0,'RM','','','2026-03-09-15.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,1,'Lions',0,0,'TN','','','2026-03-09-15.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,2,'Bears',1,1,'TN','','','2026-03-09-15.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,3,'Wolves',2,2,'TN','','','2026-03-09-15.05.07.000000','');");
    RecordingStatus status;
    SetTournamentStatus(&status);
    SpyController controller;
    // The room holds another quiz before the load; its key is game 2's.
    theController->LoadQuiz(3, false);
    ASSERT_EQ(theModel->GetEventCount(), 4);
    theModel->SetKey4Server("k2");
    controller.onLoadSchedules = [&] { status.texts.push_back("schedules"); };
    const std::string before = Log();

    controller.LoadTournament();

    EXPECT_EQ(status.texts, (std::vector<wxString>{"3:Importing Schedules", "schedules", "3:Loading Quizzes",
                                                  "3:Loading Quiz (2/3)", "3:Loading Quiz (3/3)"}));
    ASSERT_EQ(controller.schedulePaths.size(), 1u);
    EXPECT_EQ(controller.schedulePaths[0], GetDataFolder() + "namesched.src");
    const std::string log = Log().substr(before.size());
    EXPECT_NE(log.find("\nImporting Schedules"), std::string::npos);
    EXPECT_NE(log.find("\nLoading Quizzes"), std::string::npos);

    const TDRRInfo* second = TDRRInfo::FindByTDRR("Spring", "Jr", "Room 4", "1");
    const TDRRInfo* third = TDRRInfo::FindByTDRR("spring", "JR", "room 4", "2");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->GetTdrri(), 2);
    EXPECT_EQ(third->GetTdrri(), 3);

    // The room window resumes the room's own quiz, not the newest one.
    EXPECT_EQ(theModel->GetTdrri(), 2);
    EXPECT_EQ(theModel->GetEventCount(), 3);
    EXPECT_EQ(theModel->GetTeamName(0), "Eagles");
    EXPECT_EQ(theModel->GetTeamName(1), "Hawks");
    EXPECT_EQ(theModel->GetRound(), "1");
}

// A file loaded (File -> Open, File -> New) has its games audited by a pass
// of their own, asked for the way start-up asks: whether no pass ran, one
// was half way through the file before, or one was ending.
TEST_F(Controller, LoadTournamentAsksForAPassOverTheLoadedGames)
{
    SpyController controller;
    for (int stage : {0, 2, 3}) {
        controller.SetAuditStage(stage);
        controller.LoadTournament();
        EXPECT_EQ(controller.AuditStage(), 1) << stage;
    }
}

// The Quizzes report is filled as a file is loaded, before its games are
// audited: the end of the pass the load asked for asks the main window to
// show the report again.  A pass a score event asked for does not.
TEST_F(Controller, ThePassOfALoadAsksForTheQuizzesReportAgainOnceItIsDone)
{
    class Auditing : public SpyController
    {
    public:
        // Every pass asked for, to the end.
        void Pass()
        {
            while (TournamentController::AuditStep() || AuditStage() != 0) {
            }
        }
    };
    Auditing controller;
    HeadlessTournamentStatus& status = TheHeadlessTournamentStatus();
    const int quizzesReport = 5;
    status.TakeScreenUpdate(quizzesReport);
    controller.LoadTournament();
    EXPECT_FALSE(status.TakeScreenUpdate(quizzesReport)) << "asked for before the pass";
    controller.Pass();
    EXPECT_EQ(controller.AuditStage(), 0);
    EXPECT_TRUE(status.TakeScreenUpdate(quizzesReport));

    controller.RequestAudit(true);
    controller.Pass();
    EXPECT_EQ(controller.AuditStage(), 0);
    EXPECT_FALSE(status.TakeScreenUpdate(quizzesReport));
}

// The room's quiz after a load, by the room key: the newest game stored
// under it, whatever came after it; the practice quiz when no game carries
// the key, and when the key is empty (games stored before rooms had keys
// carry an empty one, as the newest game here does).  The next new quiz
// numbers itself after the highest game either way.
TEST_F(Controller, TheRoomResumesTheNewestGameOfItsKeyElseThePracticeQuiz)
{
    RunSql(dbPath,
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','1',2,'N','room-a');"
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','2',3,'N','room-a');"
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 9','2',4,'N','room-b');"
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Import','Sr','Hall','8',5,'N','');"
           "INSERT INTO quiz VALUES (2,1,0,'Eagles',0,0,'TN','','','2026-03-09-14.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,0,'Lions',0,0,'TN','','','2026-03-09-15.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,1,'Bears',1,1,'TN','','','2026-03-09-15.05.07.000000','');"
           "INSERT INTO quiz VALUES (4,1,0,'Owls',0,0,'TN','','','2026-03-09-16.05.07.000000','');"
           "INSERT INTO quiz VALUES (5,1,0,'Imported',0,0,'TN','','','2026-03-09-17.05.07.000000','');");
    // The live model the tournament model made holds no quiz until the
    // load chooses one; nor does a replay model until it is asked for one.
    EXPECT_EQ(theModel->GetTdrri(), 0);
    EXPECT_EQ(theModel->GetEventCount(), 0);
    const std::unique_ptr<GenericModel> replay = GenericModel::CreateReplayModel();
    EXPECT_EQ(replay->GetTdrri(), 0);
    EXPECT_EQ(replay->GetEventCount(), 0);

    const struct {
        const char* key;
        int game;
        const char* firstTeam;
        const char* room;
    } cases[] = {
        {"room-a", 3, "Lions", "Room 4"},
        {"room-b", 4, "Owls", "Room 9"},
        {"elsewhere", 1, "Red", "Practice"},
        {"", 1, "Red", "Practice"},
    };
    SpyController controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        theModel->SetKey4Server(c.key);
        controller.LoadTournament();
        EXPECT_EQ(theModel->GetTdrri(), c.game);
        EXPECT_EQ(theModel->GetTeamName(0), c.firstTeam);
        EXPECT_EQ(theModel->GetRoom(), c.room);
        EXPECT_EQ(theModel->GetLastTdrri(), 5);
    }
}

// Only loads of the live quiz (the room window's) echo their rows on
// standard output; the audit's private replays of every stored game do
// not.
TEST_F(Controller, OnlyTheLiveQuizEchoesTheRowsItLoads)
{
    RunSql(dbPath,
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','1',2,'N','k2');"
           "INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) "
           "VALUES ('Spring','Jr','Room 4','2',3,'N','k3');"
           "INSERT INTO quiz VALUES (2,1,0,'Eagles',0,0,'TN','','','2026-03-09-14.05.07.000000','');"
           "INSERT INTO quiz VALUES (3,1,0,'Lions',0,0,'TN','','','2026-03-09-15.05.07.000000','');");
    TournamentController controller;
    controller.LoadTournament();
    // The room window's quiz, loaded into the live model as start-up does.
    testing::internal::CaptureStdout();
    {
        std::lock_guard<std::recursive_mutex> hold(theModel->OperationLock());
        theModel->ClearScoreTable();
        theModel->ResetRuleOptions();
        theController->LoadQuiz(2, false);
    }
    std::fflush(stdout);
    const std::string live = testing::internal::GetCapturedStdout();
    EXPECT_NE(live.find("Column = tdrri, Value = 2\n"), std::string::npos) << live;
    EXPECT_NE(live.find("Column = name, Value = Eagles\n"), std::string::npos) << live;

    const std::string before = Log();
    testing::internal::CaptureStdout();
    for (int step = 0; step < 20 && controller.AuditStage() != 0; ++step)
        controller.AuditStep();
    std::fflush(stdout);
    const std::string audit = testing::internal::GetCapturedStdout();
    EXPECT_EQ(controller.AuditStage(), 0);
    EXPECT_NE(Log().substr(before.size()).find("In Idle: Auditing Quizzes (2/2)"), std::string::npos);
    EXPECT_EQ(audit.find("Column = "), std::string::npos) << audit.substr(0, 2000);
}

} // namespace
