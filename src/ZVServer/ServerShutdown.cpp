#include "ServerShutdown.h"

#include "AlertSounds.h"
#include "GenericController.h"
#include "HttpServer.h"
#include "Job.h"
#include "LogFile.h"
#include "SeatInterface.h"
#include "TournamentController.h"

#if ZV_WITH_GUI
#include "BrowserLauncher.h"
#include "GenericView.h"
#include "RoomSounds.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

std::function<void()>& StartupThreadsStop()
{
    static std::function<void()> stop;
    return stop;
}

} // namespace

void SetStartupThreadsStop(std::function<void()> stop)
{
    StartupThreadsStop() = std::move(stop);
}

void ShutdownProcess(int code)
{
    logInfo(ZV_HERE, "Shutting down (exit code %d)", code);
    // Nothing may post to the room window once it stops listening: the
    // watch and the seat thread end first.
#if ZV_WITH_GUI
    if (theGenericView)
        theGenericView->DetachSources();
    StopRoomSounds();
#endif
    if (theSeatInterface)
        theSeatInterface->Stop(code);
    logInfo(ZV_HERE, "Seat thread and drive watch stopped");
    // The question being recorded keeps its sound.  The live controller is
    // never destroyed (the exit below skips it): its capture thread would
    // go on reading the sound device while the exit handlers run, and the
    // recording would never be written.
    if (theController) {
        const int recording = theController->StopRecording();
        if (recording == -1)
            logInfo(ZV_HERE, "Question recorder stopped: nothing was being recorded");
        else if (recording == 0)
            logInfo(ZV_HERE, "Question recorder stopped: the question's recording is saved");
        else
            logInfo(ZV_HERE, "Question recorder stopped with error %d", recording);
    }
    StopJobHandler();
    logInfo(ZV_HERE, "Job thread stopped");
    if (theTournamentController)
        theTournamentController->StopBackground();
    logInfo(ZV_HERE, "BackGroundWork stopped");
    stopHttpServer();
    logInfo(ZV_HERE, "HTTP server stopped");
    // No help message can ask for an alert any more.
    StopSystemAlertSounds();
#if ZV_WITH_GUI
    // Browsers still open are left to the system.
    SystemBrowserReaper().Stop();
#endif
    if (StartupThreadsStop())
        StartupThreadsStop()();
    logInfo(ZV_HERE, "Alert player and the remaining threads stopped");
    std::fflush(stdout);
    // The log closes itself in its exit handler.
    std::exit(code);
}
