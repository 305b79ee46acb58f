// ZVServer: start-up of the tournament server.
//
// The steps run in the order the program always used.  With windows the
// program is a wx application: the quiz-room window is shown (and is the top
// window) before the server threads start, and the main window's idle
// handler runs the tournament controller's idle work.  Without windows the
// main thread runs the idle work itself.  Either way SIGINT and SIGTERM end the
// program through ShutdownProcess, which stops every thread the start-up
// began before the process exits.
#include "AppValues.h"
#include "BldgInfo.h"
#include "Config.h"
#include "Database.h"
#include "DisplayQuizzesServlet.h"
#include "GenericController.h"
#include "GenericModel.h"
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
#include "Utilities.h"
#include "ServerShutdown.h"

#if ZV_WITH_GUI
#include "GenericController.h"
#include "DropSeatDialog.h"
#include "GenericView.h"
#include "GuiPrompt.h"
#include "MainWindowLogic.h"
#include "SetupDialog.h"
#include "TournamentView.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/splash.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "ZvSignalWait.h"
#include "ZvThread.h"
#endif

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <signal.h>

namespace {

// The live quiz model's uploader: the station's, which a server-mode model
// never asks to send.  What the server's own room stores reaches the
// standings as a station's score event does: a quiz it starts joins the game
// registry at once, and each stored ruling asks for an audit pass.
class ServerRoomUploader final : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel& model, const ScoreEvent& event) override
    {
        StationScoreEventUploader().UploadScoreEvent(model, event);
    }
    void SetJobServerHost(const std::string& host) override { StationScoreEventUploader().SetJobServerHost(host); }
    void StoredOnServer(GenericModel& model, bool newGame) override
    {
        const int tdrri = model.GetTdrri();
        if (newGame && tdrri > 1 && !TDRRInfo::Find(tdrri))
            TDRRInfo::Add(new TDRRInfo(model.GetTournament(), model.GetDivision(), model.GetRoom(), model.GetRound(),
                                       model.GetKey4Server(), tdrri));
        if (theTournamentController)
            theTournamentController->RequestAudit(true);
    }
};

// While another program holds the tournament file at start-up, the program
// looks at it again every few seconds and says so in the log at least once a
// minute; nothing is served meanwhile (the web server starts after it).
constexpr int kInUseRetryMs = 3000;
constexpr auto kInUseReportEvery = std::chrono::seconds(60);

class FileInUseWait
{
public:
    FileInUseWait() : path_(GetDatabasePath().utf8_string()), since_(std::chrono::steady_clock::now())
    {
        said_ = since_;
        logWarning(ZV_HERE,
                   "Tournament file %s is in use by another program: waiting for it to be free before starting "
                   "(nothing is served until then)",
                   path_.c_str());
    }

    // Another look at the file, checked as at any start; true once it is
    // no longer in use.
    bool TryAgain()
    {
        VerifyDefaultDatabase();
        const auto now = std::chrono::steady_clock::now();
        if (LastVerifyOutcome() != VerifyOutcome::InUse) {
            logInfo(ZV_HERE, "Tournament file %s is no longer in use by another program: starting with it",
                    path_.c_str());
            return true;
        }
        if (now - said_ >= kInUseReportEvery) {
            said_ = now;
            logWarning(ZV_HERE, "Tournament file %s is still in use by another program (waiting for %lld s)",
                       path_.c_str(),
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - since_).count()));
        }
        return false;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::chrono::steady_clock::time_point since_, said_;
};

// A stop signal during the wait: nothing has started yet that would need
// stopping.
[[noreturn]] void StopWhileWaiting(int signalNumber)
{
    logInfo(ZV_HERE, "Stopping on signal %d", signalNumber);
    logInfo(ZV_HERE, "Shutting down (exit code 0): the tournament file was still in use, nothing had started");
    std::fflush(stdout);
    std::exit(0);
}

// Everything before the windows and the server threads.  The windowed start
// shows its splash screen once the log is rotated, before the database is
// looked at (which may take a while with a large or damaged file).
// whileInUse returns once the tournament file, held by another program at
// the first look, is free and verified (or ends the program).
void StartCore(const std::function<void()>& beforeDatabase, const std::function<void()>& whileInUse)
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
    if (beforeDatabase)
        beforeDatabase();

    // The tournament database: its mutex, then "ZVServer2.sdb" in the data
    // folder located, verified, upgraded or recreated from the template,
    // then the registries' locks.
    CreateDatabaseMutex();
    SetDatabasePath(GetStartupDatabasePath());
    VerifyDefaultDatabase();
    if (LastVerifyOutcome() == VerifyOutcome::InUse)
        whileInUse();
    CreateHelpInfoMutex();
    BldgInfo::CreateMutex();
    RoomInfo::CreateMutex();
    TDRRInfo::CreateMutex();
    ScheduleInfo::CreateMutex();
    logInfo(ZV_HERE, "Tournament database: %s (%s)", GetDatabasePath().utf8_string().c_str(),
            DescribeVerifyOutcome(LastVerifyOutcome()));

    // The seat interface of a station without seat hardware (it reads the
    // seat type and the dropped seats); the station setup replaces it by the
    // kind the station is set to.
    theSeatInterface = new SeatInterface();

    // The tournament settings model: it makes the live quiz model theModel
    // (in server mode, with no quiz yet: the tournament's load gives it the
    // room's own), loads the statistics
    // definitions and the buildings, and sets the HTTP server's document root.
    // The live quiz model sends its score events through the station's
    // uploader, which also tells the job runner the server host.
    static ServerRoomUploader roomUploader;
    theTournamentModel = new TournamentModel(roomUploader);

    // The tournament controller: the statistics mutex, the live rule
    // controller theController and the servlets of the URL interface, all
    // before the HTTP server takes its first request.
    // "/quizzes" is registered by the rule controller the tournament
    // controller makes, so its registrar is installed first.
    GenericController::SetQuizzesServletRegistrar([] { DisplayQuizzesServlet::Register(); });
    theTournamentController = new TournamentController(TournamentServletTable());
    // The room key, made once on this computer and kept in the settings,
    // before the tournament's load chooses the room window's quiz by it.
    // Only the live controller makes it: replays never do.
    if (theController)
        theController->GenKey4Server();

    const std::string title = ProgramTitle();
    std::printf("%s%s\n", title.c_str(), programVersion);
    std::printf("Data folder: %s\n", dataFolder.empty() ? "(none: working folder)" : dataFolder.c_str());
    for (const std::string& step : settings.steps)
        std::printf("%s\n", step.c_str());
    std::printf("Log file: %s (rotated when larger than 1073741823 bytes)\n",
                log.isOpen() ? log.currentPath().c_str() : "(not open)");
    logInfo(ZV_HERE, "%s%s started; settings %s", title.c_str(), programVersion,
            settings.settingsPath.c_str());
}

// The server threads, in their fixed order, then the tournament.
void StartServerThreads()
{
    // HTTP server: "/Http/Port" (80 unless set) lets a user without the
    // privilege for port 80 choose another; documents come from the web
    // root the tournament model set when it was made.
    const int httpPort = HttpPortSetting();
    startHttpServer(httpPort);
    std::printf("HTTP server: port %d, documents from %s, status page /HttpStatus\n", httpPort,
                theTournamentModel->WebRootPath().c_str());

    // The job thread, right after the HTTP server: it registers "/Jobs",
    // prunes and loads table jobs, then sends and retries queued requests.
    StartJobHandler();
    logInfo(ZV_HERE, "Job thread started");
    std::printf("Job handler: started, status page /Jobs\n");

    // The once-a-minute background tick, then the tournament itself: the
    // schedule, the stored games and a first quiz for the room.
    theTournamentController->StartBackground();
    logInfo(ZV_HERE, "BackGroundWork started");
    theTournamentController->LoadTournament();
    logInfo(ZV_HERE, "LoadTournament done");
}

// SIGINT and SIGTERM end the program.  main blocks them before any thread
// starts, so every thread inherits the mask and none is interrupted by them;
// one thread then waits for them.
sigset_t StopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    return stopSignals;
}

} // namespace

#if ZV_WITH_GUI

namespace {

// The station setup switches the room window's demo mode and speaker beep.
class RoomWindowFlags : public SetupRoomFlags
{
public:
    explicit RoomWindowFlags(GenericView& room) : room_(room) {}
    bool IsDemoMode() override { return room_.IsDemoMode(); }
    void SetDemoMode(bool on) override { room_.SetDemoMode(on); }
    bool GetSystemSpeakerBeep() override { return room_.GetSystemSpeakerBeep(); }
    void SetSystemSpeakerBeep(bool on) override { room_.SetSystemSpeakerBeep(on); }

private:
    GenericView& room_;
};

} // namespace

class ZVServerApp : public wxApp
{
public:
    bool OnInit() override
    {
        const sigset_t stopSignals = StopSignals();
        // A dedicated room station starts without the splash screen.
        wxWeakRef<wxSplashScreen> splash;
        StartCore(
            [&splash] {
                splashSuppressed = IsRoomStationHostName(GetHostName()) ? 1 : 0;
                if (splashSuppressed == 0)
                    splash = ShowSplash();
            },
            [&splash, &stopSignals] {
                // The box would hide behind the splash, which stays on top.
                if (splash)
                    splash->Close(true);
                WaitWhileFileInUse(stopSignals);
            });

        // The quiz-room window, then the main window at its saved place.
        GenericView chooser;
        GenericView* room = chooser.CreateRoomView();
        InstallRoomWindow(room);
        room->AttachSources();
        GenericView::SetSetupOpener([](wxWindow* parent) {
            SetupServices services;
            services.dropAddSeats = [](wxWindow* p) { ShowDropSeatDialog(p); };
            std::unique_ptr<RoomWindowFlags> flags;
            if (theGenericView != nullptr) {
                flags = std::make_unique<RoomWindowFlags>(*theGenericView);
                services.roomFlags = flags.get();
            }
            ShowSetupDialog(parent, services);
            return static_cast<int>(wxID_OK);
        });
        // Every way out ends here: Quit (-1), the room window's Exit (0),
        // SIGINT and SIGTERM.
        GenericController::SetShutdownHandler([](int code) { ShutdownProcess(code); });

        const mainwindow::FrameGeometry at =
            mainwindow::ParseFrameGeometry(theConfig ? theConfig->getConfig("/ZVServerPos") : wxString());
        TournamentView* main = new TournamentView(nullptr, wxID_ANY, "Zorvane Server : (default)", at.x, at.y,
                                                  at.width, at.height, at.split);
        SetTournamentStatus(main);
        main->Show();
        room->Show();
        SetTopWindow(room);
        if (splash)
            splash->Close(true);
        logInfo(ZV_HERE, "Main window and room window shown");
        const VerifyOutcome verified = LastVerifyOutcome();
        if (verified == VerifyOutcome::Bad || verified == VerifyOutcome::Damaged)
            main->SetStatusText(0, wxString::Format("Tournament database %s: %s", GetDatabasePath(),
                                                    DescribeVerifyOutcome(verified)));
        appReady = 1;

        {
            // The room window's quiz is loaded with the tournament, before
            // the windowed prompt is in: a "Lineup" box its load holds (a
            // read that failed) is kept for the event loop below.
            GenericModel::NoticesKept kept;
            StartServerThreads();
        }
        // Boxes from here on: what start-up met (a tournament file that
        // cannot be read, say) is in the log and the status bar, and no box
        // holds the server threads back before the operator is there.
        SetPrompt(new GuiPrompt);
        // A port that cannot be had (in use, or port 80 without the
        // privilege) is said where the operator looks, once the server has
        // made its first attempts (it waits a few seconds before the first).
        // A later attempt that gets the port takes the message away again.
        const int port = HttpPortSetting();
        const wxString portText =
            wxString::Format("Unable to listen on port %d: the web server is not running", port);
        mainWindow_ = main;
        portWatch_ = std::make_unique<PortWatch>(portText);

        // A tournament file set aside at start-up is said once the windows
        // and the servers are up (no bracket is held here).
        if (LastVerifyOutcome() == VerifyOutcome::Recreated)
            CallAfter([path = GetDatabasePath()] { ShowSetAsideBox(path); });
        // So is the room quiz's "Lineup" box, kept since its load.
        CallAfter([] {
            if (theModel)
                theModel->ShowHeldNotices();
        });

        // A signal is waited for on a thread of its own and handed to the
        // GUI thread, which shuts down.
        signalWaiter_ = std::make_unique<zv::SignalWaiter>(stopSignals, [](int signalNumber) {
            logInfo(ZV_HERE, "Stopping on signal %d", signalNumber);
            wxTheApp->CallAfter([] { ShutdownProcess(0); });
        });
        if (!signalWaiter_->Started())
            logError(ZV_HERE, "Unable to wait for the stop signals (errno %d): SIGINT and SIGTERM stay pending", errno);
        SetStartupThreadsStop([this] { StopOwnThreads(); });
        return true;
    }

    // The toolkit's way out (the last window closed) ends the same threads
    // while the application object is still whole.
    int OnExit() override
    {
        StopOwnThreads();
        return wxApp::OnExit();
    }

private:
    // Says in the log and the status bar when the web server has not got its
    // port after its first attempts (it waits a few seconds before the
    // first), and takes the message away once a later attempt gets it.  The
    // thread belongs to the object and posts only to the GUI thread; Stop
    // ends it within a fraction of a second.
    class PortWatch
    {
    public:
        explicit PortWatch(const wxString& portText)
        {
            thread_.Start("zv-portwatch", [this, portText] { Run(portText); });
        }
        ~PortWatch() { Stop(); }
        void Stop()
        {
            stop_ = true;
            thread_.Join();
        }

    private:
        static constexpr int kSayAfterMs = 15000;
        static constexpr int kSliceMs = 200;   // how long a stop may wait to be seen

        void Run(const wxString& portText)
        {
            bool said = false;
            auto sayAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSayAfterMs);
            while (!stop_) {
                if (theHttpServer().waitUntilListening(kSliceMs)) {
                    if (said && !stop_)
                        wxTheApp->CallAfter(
                            [portText] { static_cast<ZVServerApp*>(wxTheApp)->ClearStatusText(portText); });
                    return;
                }
                const bool running = theHttpServer().stopState() == HttpServerState::Running;
                if (stop_ || (running && std::chrono::steady_clock::now() < sayAt))
                    continue;
                if (!said) {
                    said = true;
                    wxTheApp->CallAfter([portText] {
                        logError(ZV_HERE, "%s", toNarrow(portText).c_str());
                        TheTournamentStatus().SetStatusText(0, portText);
                    });
                }
                if (!running)
                    return;   // given up, or shutting down
                sayAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSayAfterMs);
            }
        }

        std::atomic<bool> stop_{false};
        zv::WorkerThread thread_;
    };

    // Ends the port watch and the signal waiter and joins them: from the
    // shutdown sequence, once the HTTP server has stopped, or from OnExit.
    void StopOwnThreads()
    {
        portWatch_.reset();
        signalWaiter_.reset();
    }

    // Clears the main window's first status field while it still shows text
    // (GUI thread).
    void ClearStatusText(const wxString& text)
    {
        if (mainWindow_ && mainWindow_->GetStatusBar() != nullptr &&
            mainWindow_->GetStatusBar()->GetStatusText(0) == text)
            TheTournamentStatus().SetStatusText(0, wxString());
    }

    // The box shown while another program holds the tournament file at
    // start-up.  Its timer looks for a stop signal every few tenths of a
    // second and at the file every few seconds; it closes itself once the
    // file is free.  Exit, the close box and a stop signal end the program.
    class FileInUseBox : public wxDialog
    {
    public:
        FileInUseBox(FileInUseWait& wait, const sigset_t& stopSignals)
            : wxDialog(nullptr, wxID_ANY, _("Tournament file in use")), wait_(wait), stopSignals_(stopSignals),
              timer_(this)
        {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            auto* text = new wxStaticText(this, wxID_ANY,
                                          wxString::Format(_("%s is in use by another program.\n\n"
                                                             "Zorvane starts with it once it is free; until then "
                                                             "nothing is served, and the stations try again as "
                                                             "they do while the server is stopped."),
                                                           wxString::FromUTF8(wait.path())));
            // A box of a readable width; a long path keeps its own line.
            text->Wrap(FromDIP(480));
            sizer->Add(text, 0, wxALL, 12);
            auto* buttons = new wxBoxSizer(wxHORIZONTAL);
            buttons->AddStretchSpacer();
            buttons->Add(new wxButton(this, wxID_EXIT, _("Exit")), 0, wxALL, 8);
            sizer->Add(buttons, 0, wxEXPAND);
            SetSizerAndFit(sizer);
            Centre();
            Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_EXIT); }, wxID_EXIT);
            Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_EXIT); });
            Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
            timer_.Start(kTickMs);
        }
        int signalNumber() const { return signalNumber_; }

    private:
        static constexpr int kTickMs = 200;

        void OnTick()
        {
            const timespec none{0, 0};
            const int signalNumber = sigtimedwait(&stopSignals_, nullptr, &none);
            if (signalNumber > 0) {
                signalNumber_ = signalNumber;
                timer_.Stop();
                EndModal(wxID_CANCEL);
                return;
            }
            waitedMs_ += kTickMs;
            if (waitedMs_ < kInUseRetryMs)
                return;
            waitedMs_ = 0;
            if (wait_.TryAgain()) {
                timer_.Stop();
                EndModal(wxID_OK);
            }
        }

        FileInUseWait& wait_;
        const sigset_t& stopSignals_;
        wxTimer timer_;
        int waitedMs_ = 0;
        int signalNumber_ = 0;
    };

    static void WaitWhileFileInUse(const sigset_t& stopSignals)
    {
        FileInUseWait wait;
        FileInUseBox box(wait, stopSignals);
        const int answer = box.ShowModal();
        if (answer == wxID_OK)
            return;
        if (box.signalNumber() > 0)
            StopWhileWaiting(box.signalNumber());
        logInfo(ZV_HERE, "Exit chosen while the tournament file was in use");
        logInfo(ZV_HERE, "Shutting down (exit code 0): the tournament file was still in use, nothing had started");
        std::fflush(stdout);
        std::exit(0);
    }

    // The splash screen, when the picture is there (silent otherwise).  It
    // closes itself after six seconds, or when start-up is done, whichever
    // comes first; the caller's weak reference forgets it when it has closed
    // itself.
    static wxSplashScreen* ShowSplash()
    {
        wxSplashScreen* splash = nullptr;
        if (wxFileName::FileExists("images/autr7.bmp")) {
            if (wxImage::FindHandler(wxBITMAP_TYPE_BMP) == nullptr)
                wxImage::AddHandler(new wxBMPHandler);
            wxBitmap picture("images/autr7.bmp", wxBITMAP_TYPE_BMP);
            if (picture.IsOk())
                splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 6000, nullptr,
                                            wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxBORDER_SIMPLE | wxSTAY_ON_TOP);
        }
        // GTK maps and paints a window only from the event loop, which
        // start-up does not reach before the splash is due to close: let it
        // draw itself now.
        wxSafeYield(nullptr, true);
        return splash;
    }

    // The main window, for the GUI thread's continuations.
    wxWeakRef<TournamentView> mainWindow_;
    std::unique_ptr<PortWatch> portWatch_;
    std::unique_ptr<zv::SignalWaiter> signalWaiter_;
};

wxIMPLEMENT_APP_NO_MAIN(ZVServerApp);

#endif

namespace {

// Without a display (a server in a rack, a service manager) the program
// serves without windows.
int RunWithoutWindows()
{
    const sigset_t stopSignals = StopSignals();
    StartCore({}, [&stopSignals] {
        FileInUseWait wait;
        do {
            const timespec pause{kInUseRetryMs / 1000, (kInUseRetryMs % 1000) * 1000 * 1000};
            const int signalNumber = sigtimedwait(&stopSignals, nullptr, &pause);
            if (signalNumber > 0)
                StopWhileWaiting(signalNumber);
        } while (!wait.TryAgain());
    });
    // Without windows there is no Network menu to switch it on with: the
    // server answers its stations from the start.
    networkOff = 0;
    logInfo(ZV_HERE, "Network switched on: no windows");
    StartServerThreads();

    // Serve until stopped.  The idle work runs here, on the main thread:
    // again at once while work waits, else after a short pause, which is
    // also how long a stop signal may wait to be seen.
    int signalNumber = 0;
    for (;;) {
        theTournamentController->OnIdle();
        const long waitMs = theTournamentController->IdleWaitMs();
        const timespec wait{waitMs / 1000, (waitMs % 1000) * 1000 * 1000};
        signalNumber = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signalNumber > 0)
            break;
    }
    logInfo(ZV_HERE, "Stopping on signal %d", signalNumber);
    ShutdownProcess(0);
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked before the toolkit starts threads of its own, so that no
    // thread of the process is ended by them (one thread waits for them).
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Before any thread: loading a quiz converts every stored time stamp.
    pinLocalTimeZone();
#if ZV_WITH_GUI
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0))
        return wxEntry(argc, argv);
#endif
    (void)argc;
    (void)argv;
    return RunWithoutWindows();
}
