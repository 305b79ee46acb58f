#include "TournamentController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "Database.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "HelpMail.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "ModelLoading.h"
#include "PrivateReplay.h"
#include "Prompt.h"
#include "TournamentModel.h"

TournamentController* theTournamentController = nullptr;

namespace {

std::atomic<MutexHandle> statisticsMutex{nullptr};
std::mutex statisticsMutexCreation;

// The statistics mutex, created when it does not exist yet; null when it
// cannot be made.
MutexHandle EnsureStatisticsMutex()
{
    std::lock_guard<std::mutex> hold(statisticsMutexCreation);
    if (!statisticsMutex.load())
        statisticsMutex.store(new (std::nothrow) zv::RecursiveTimedMutex());
    return statisticsMutex.load();
}

// Whole seconds of clock, or of the process clock when null.
std::int64_t Seconds(const zv::Clock* clock)
{
    if (!clock)
        return zv::NowSeconds();
    return std::chrono::duration_cast<std::chrono::seconds>(clock->Now().time_since_epoch()).count();
}

} // namespace

MutexHandle TournamentController::StatisticsMutex()
{
    return statisticsMutex.load();
}

// ---- construction ---------------------------------------------------------

TournamentController::TournamentController(const std::vector<ServletRegistration>& servlets)
    : helpMail_(std::make_unique<HelpMailWorker>())
{
    if (!EnsureStatisticsMutex()) {
        logError(ZV_HERE, "Mutex Creation failed");
        return;
    }
    {
        // The temporary registers "/quizzes" first; the rule-set controller's
        // own attempt is then refused by the HTTP server as a duplicate.
        GenericController factory;
        theController = factory.Create();
    }
    for (const ServletRegistration& servlet : servlets)
        registerServlet(servlet.path, servlet.make());
}

TournamentController::~TournamentController()
{
    StopBackground();
}

// ---- requests ---------------------------------------------------------------

void TournamentController::RequestAudit(bool newData)
{
    if (newData) {
        // The flag first: a pass that finishes between these two statements
        // either sees the flag and starts the next pass itself, or has left
        // stage 0 behind for the test below.  Read the other way round, a
        // pass ending in between would leave the request waiting for the
        // next event.
        newData_.store(true);
        AfterAuditFlagSet();
        if (auditStage_.load() <= 0)
            auditStage_.store(1);
    } else {
        auditStage_.store(1);
    }
}

void TournamentController::RequestExport()
{
    int idle = 0;
    exportStage_.compare_exchange_strong(idle, 1);
}

void TournamentController::RequestWebUpdate()
{
    int idle = 0;
    webStage_.compare_exchange_strong(idle, 1);
}

void TournamentController::SetSettingsChanged() { settingsChanged_.store(true); }

// ---- idle dispatcher ----------------------------------------------------------

// One call runs at most one of the audit, web and export steps.  Per cycle
// of 100 calls: the web step at 1, an audit step at 2 and every multiple of
// 3 (none while a web build runs), the ticker-tape page at 60 (once a
// second at most), the export at 100.  While the operator's "Generate Now" is pending the counter runs
// 1, 2, 3 so that the build gets every third call.
bool TournamentController::OnIdle()
{
    // A progress window or a box of the prompt is up: the work behind it is
    // still in its call on this thread (it may hold the database bracket,
    // or be a step of this very dispatcher, whose replay a step here would
    // start again), so no step runs inside it.
    if (PromptWindowShowing())
        return false;
    bool result = false;
    const std::int64_t start = zv::NowSeconds();

    if (settingsChanged_.load() && idleCounter_ > 2)
        idleCounter_ = 0;
    idleCounter_ = idleCounter_ % 100 + 1;

    if (idleCounter_ % 3 == 0 && webStage_.load() <= 0)
        result = AuditStep();
    switch (idleCounter_) {
    case 1:
        result = WebBuildStep();
        break;
    case 2:
        if (webStage_.load() <= 0)
            result = AuditStep();
        break;
    case 100:
        result = ExportStep();
        break;
    default:
        break;
    }
    // The page is stamped to the second: it is written once a second at
    // most, however fast the calls come while other work waits.
    if (idleCounter_ % 61 == 60 && start != lastTickerSecond_) {
        lastTickerSecond_ = start;
        WriteTickerTapePage();
    }

    const std::int64_t thisTask = zv::NowSeconds() - start;
    if (thisTask > longestIdleTask_)
        longestIdleTask_ = thisTask;
    if (thisTask > 5) {
        logInfo(ZV_HERE, "In Idle: Longest Task %ld, This Task: %ld, Count: %ld).",
                static_cast<long>(longestIdleTask_), static_cast<long>(thisTask), static_cast<long>(idleCounter_));
        logInfo(ZV_HERE, "debugWegGenStage=%d, debugSubStage=%d,debugScoreSheet=%d,debugstatname=%s ",
                webProgressStage_.load(), webSubStage_.load(), webScoreSheet_.load(), webStatName_.c_str());
    }
    return result;
}

bool TournamentController::HasPendingWork() const
{
    // No step runs under a progress window or a box (see OnIdle): nothing
    // to hurry.
    if (PromptWindowShowing())
        return false;
    // The stages the steps act on; any other value would never move.
    const int audit = auditStage_.load();
    const int web = webStage_.load();
    return (audit >= 1 && audit <= 3) || (web >= 1 && web <= 5) || exportStage_.load() > 0;
}

// ---- the minute's background work -------------------------------------------------

void TournamentController::BackgroundTick()
{
    MutexLock lock(StatisticsMutex(), 0);
    if (!StatisticsMutex() || lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
        logError(ZV_HERE, "StatInfo deadlock");
        return;
    }
    theLog->rotateLog();
    ImportTarvoEvents();

    TournamentModel* settings = theTournamentModel;
    if (!settings)
        return;

    // One snapshot for the minute: the dialog may store new settings meanwhile.
    const auto current = settings->Snapshot();
    const int exportInterval = current->exportTimer;
    if (exportInterval > 0 && current->autoExport) {
        const int n = settings->GetExportCountdown() - 1;
        settings->SetExportCountdown(n);
        if (n <= 0) {
            RequestExport();
            settings->SetExportCountdown(exportInterval);
        }
    }

    // Setting the web interval leaves its countdown running, so a countdown
    // above a shortened interval is cut down to it here.
    const int webInterval = current->webTimer;
    if (webInterval > 0 && current->autoUpdateWeb) {
        int n = settings->GetWebCountdown() - 1;
        settings->SetWebCountdown(n);
        if (n > webInterval) {
            n = webInterval;
            settings->SetWebCountdown(n);
        }
        if (n <= 0) {
            settings->SetWebCountdown(webInterval);
            RequestWebUpdate();
        }
    }
}

void TournamentController::StartBackground()
{
    if (background_)
        return;
    background_ = std::make_unique<BackGroundWork>(*this);
    background_->Run();
}

void TournamentController::StopBackground()
{
    if (background_)
        background_->Stop();
    helpMail_->Stop();
}

HelpMailWorker& TournamentController::MailWorker()
{
    return *helpMail_;
}

// ---- loading a tournament ------------------------------------------------------

void TournamentController::LoadTournament()
{
    // The replays kept for the file loaded before are of no use any more,
    // and a game of this file that cannot be read is news to the log.
    if (OnOwnerThread())
        replayStore_.DropAll();
    model_loading::ReadFailureMemo::Process().ForgetAll();
    TournamentStatus& status = TheTournamentStatus();
    status.SetStatusText(3, "Importing Schedules");
    logInfo(ZV_HERE, "Importing Schedules");
    LoadSchedules(GetDataFolder() + "namesched.src");

    status.SetStatusText(3, "Loading Quizzes");
    logInfo(ZV_HERE, "Loading Quizzes");
    if (theTournamentModel) {
        theTournamentModel->Reload();
        theTournamentModel->LoadAllQuizzes(&status);
    }
    LoadRoomQuiz();
    // The games just registered know nothing yet of how far they came:
    // the Quizzes report and the statistics wait for a pass, which starts
    // afresh over this file's games (at start-up the first stage asks for
    // it already), whatever pass was under way for the file before.  The
    // Quizzes report shown meanwhile is shown again once the pass is done.
    showReportAfterPass_.store(true);
    RequestAudit(false);
}

// The room window resumes its own room's quiz: the newest game whose row
// carries this program's room key.  A station's quiz, an imported one or
// another room's is never taken: the room's next ruling would be stored
// into it.  Without one (a new file, or a file whose games were all stored
// before rooms had keys) the room starts on the file's practice quiz;
// Line Ups -> Load Quiz still loads any quiz by choice.
void TournamentController::LoadRoomQuiz()
{
    if (!theModel || !theController)
        return;
    // A "Lineup" box of the load comes up once the hold has let go.
    GenericModel::OperationHold hold(*theModel);
    const wxString key = theModel->GetKey4Server();
    const int own = SelectNewestGameOfKey(GetDatabasePath(), key);
    const int game = own > 0 ? own : kPracticeGame;
    // The next new quiz numbers itself after the highest game stored now.
    const int highest = SelectHighestTdrri(GetDatabasePath());
    theModel->SetLastTdrri(highest > 0 ? highest : 0);
    // A file without the game keeps no names of the quiz in hand.
    theModel->SetTournament(wxString());
    theModel->SetDivision(wxString());
    theModel->SetRoom(wxString());
    theModel->SetRound(wxString());
    theController->LoadQuiz(game, true);
    logInfo(ZV_HERE, "Room quiz: game %d (%s)", game,
            own > 0 ? "this room's newest" : (key.empty() ? "practice quiz: no room key" : "practice quiz"));
}

void TournamentController::ReloadSettings()
{
    if (theTournamentModel)
        theTournamentModel->Reload();
}

void TournamentController::ExitProgram(int code)
{
    // The program's one orderly stop (seats, job thread, background work,
    // HTTP server) when start-up installed it, which does not return; else
    // the background work at least: exit handlers must not meet a live
    // thread.
    GenericController::RunShutdownHandler(code);
    StopBackground();
    std::exit(code);
}

// The document root is fixed when the tournament settings load.
void TournamentController::SetupWebRoot(const wxString&) {}

// ---- BackGroundWork ---------------------------------------------------------------

BackGroundWork::BackGroundWork(TournamentController& controller, const zv::Clock* clock, Sleep sleep)
    : controller_(controller), clock_(clock), sleep_(std::move(sleep))
{
}

BackGroundWork::~BackGroundWork()
{
    Stop();
}

bool BackGroundWork::Run()
{
    return thread_.Start("BackGroundWork", [this] { Entry(); });
}

void BackGroundWork::Entry()
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    while (!StopRequested()) {
        // A clock set back during a tick must not stretch the pause beyond
        // the minute.
        const std::int64_t wait = std::min<std::int64_t>(60000 - (end - start) * 1000, 60000);
        if (wait > 0)
            Pause(wait);
        if (StopRequested())
            break;
        start = Seconds(clock_);
        controller_.BackgroundTick();
        end = Seconds(clock_);
    }
}

void BackGroundWork::Pause(std::int64_t ms)
{
    if (sleep_) {
        sleep_(ms);
        return;
    }
    std::unique_lock<std::mutex> hold(stopLock_);
    ++sleepers_;
    stopSignal_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_; });
    --sleepers_;
}

void BackGroundWork::RequestStop()
{
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        stop_ = true;
    }
    stopSignal_.notify_all();
}

void BackGroundWork::Stop()
{
    RequestStop();
    thread_.Join();
}

bool BackGroundWork::StopRequested() const
{
    std::lock_guard<std::mutex> hold(stopLock_);
    return stop_;
}
