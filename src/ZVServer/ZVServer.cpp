// ZVServer: start-up of the tournament server.
//
// The steps run in the order the program always used; each later step
// (database, models, main window, HTTP server, job thread) is added in its
// place below.  Once the tournament is loaded the main thread runs the
// tournament controller's idle work until SIGINT or SIGTERM stops it; the
// stop ends every thread the start-up began before the process exits.
#include "AppValues.h"
#include "BldgInfo.h"
#include "Config.h"
#include "Database.h"
#include "DisplayQuizzesServlet.h"
#include "GenericController.h"
#include "HttpServer.h"
#include "Job.h"
#include "LogFile.h"
#include "Network.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "SeatInterface.h"
#include "Startup.h"
#include "StationMessages.h"
#include "StationSettings.h"
#include "StationUtils.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "TournamentServlets.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <signal.h>

int main()
{
    // The log is opened before anything else runs (it may already be open
    // if a static initialiser logged).
    LogFile& log = theLogInstance();
    // Whoever runs the server (a service manager, a test) reads its
    // progress from standard output as it happens, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    InitAppValues();

    // Data folder, then the settings file: copied from the working folder on
    // first start, the defaults written when there is none at all.
    const std::string& dataFolder = GetAppDataFolderCached();
    const SettingsStartup settings = LoadStationSettings(dataFolder, GetCurrentDir());

    // One running program per data folder; a second one ends here.
    EnsureSingleInstance(dataFolder);

    // Rotate the log now that the settings are in.
    theLog->rotateLog();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The tournament database: its mutex, then "ZVServer2.sdb" in the data
    // folder located, verified, upgraded or recreated from the template,
    // then the registries' locks.
    CreateDatabaseMutex();
    SetDatabasePath(GetDataFolder() + "ZVServer2.sdb");
    VerifyDefaultDatabase();
    CreateHelpInfoMutex();
    BldgInfo::CreateMutex();
    RoomInfo::CreateMutex();
    TDRRInfo::CreateMutex();
    ScheduleInfo::CreateMutex();
    std::printf("Tournament database: %s (%s)\n", GetDatabasePath().utf8_string().c_str(),
                DescribeVerifyOutcome(LastVerifyOutcome()));

    // The seat interface of a station without seat hardware (it reads the
    // seat type and the dropped seats); the station setup replaces it by the
    // kind the station is set to.
    theSeatInterface = new SeatInterface();

    // The tournament settings model: it makes the live quiz model theModel
    // (in server mode, holding the newest stored game), loads the statistics
    // definitions and the buildings, and sets the HTTP server's document root.
    // The live quiz model sends its score events through the station's
    // uploader, which also tells the job runner the server host.
    theTournamentModel = new TournamentModel(StationScoreEventUploader());

    // The tournament controller: the statistics mutex, the live rule
    // controller theController and the servlets of the URL interface, all
    // before the HTTP server takes its first request.
    // "/quizzes" is registered by the rule controller the tournament
    // controller makes, so its registrar is installed first.
    GenericController::SetQuizzesServletRegistrar([] { DisplayQuizzesServlet::Register(); });
    theTournamentController = new TournamentController(TournamentServletTable());

    const std::string title = ProgramTitle();
    std::printf("%s%s\n", title.c_str(), programVersion);
    std::printf("Data folder: %s\n", dataFolder.empty() ? "(none: working folder)" : dataFolder.c_str());
    for (const std::string& step : settings.steps)
        std::printf("%s\n", step.c_str());
    std::printf("Log file: %s (rotated when larger than 1073741823 bytes)\n",
                log.isOpen() ? log.currentPath().c_str() : "(not open)");
    logInfo(ZV_HERE, "%s%s started; settings %s", title.c_str(), programVersion,
            settings.settingsPath.c_str());

    // SIGINT and SIGTERM end the program: the main thread polls for them
    // between its idle calls, so they are blocked before any thread starts:
    // every thread inherits the mask and none is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // HTTP server: "/Http/Port" (80 unless set) lets a user without the
    // privilege for port 80 choose another; documents come from the working
    // folder's "web" folder.
    const int httpPort = HttpPortSetting();
    startHttpServer(httpPort);
    std::printf("HTTP server: port %d, documents from %s/web, status page /HttpStatus\n", httpPort,
                GetCurrentDir().c_str());

    // The job thread, right after the HTTP server: it registers "/Jobs",
    // prunes and loads table jobs, then sends and retries queued requests.
    StartJobHandler();
    std::printf("Job handler: started, status page /Jobs\n");

    // The once-a-minute background tick, then the tournament itself: the
    // schedule, the stored games and a first quiz for the room.
    theTournamentController->StartBackground();
    theTournamentController->LoadTournament();

    // ---- later start-up steps go below ----

    // Serve until stopped.  The idle work runs here, on the main thread:
    // again at once while a step did work, else after a short pause, which
    // is also how long a stop signal may wait to be seen.
    const timespec idlePause{0, 50 * 1000 * 1000};
    int signalNumber = 0;
    for (;;) {
        if (theTournamentController->OnIdle()) {
            const timespec noWait{0, 0};
            signalNumber = sigtimedwait(&stopSignals, nullptr, &noWait);
        } else {
            signalNumber = sigtimedwait(&stopSignals, nullptr, &idlePause);
        }
        if (signalNumber > 0)
            break;
    }
    logInfo(ZV_HERE, "Stopping on signal %d", signalNumber);
    theTournamentController->StopBackground();
    StopJobHandler();   // waits at most 60 s for a try under way
    stopHttpServer();
    return 0;
}
