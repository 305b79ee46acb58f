/*
 * Implements the process's room window and the replaceable hooks around it. The version check,
 * setup opener, sound player and beeper each live in a function-local static that is built on
 * first use. An empty hook sends the call to the default path: true, a logged cancel,
 * PlayRoomSound or RoomBeep. The constructor reads the demo and speaker-beep settings, and
 * AttachSources and DetachSources pair the seat-event target with the drive watch. The destructor
 * detaches and, when this is the installed window, clears both room-window globals.
 */
#include "GenericView.h"

#include "RoomSounds.h"

#include "Config.h"
#include "DriveExchange.h"
#include "GenericController.h"
#include "LogFile.h"
#include "Narrow.h"
#include "NazareneView.h"
#include "RuleSetChoice.h"
#include "SeatEvents.h"
#include "SettingKeys.h"
#include "WesleyanView.h"

#include <wx/utils.h>

GenericView* theGenericView = nullptr;
std::atomic<unsigned char> splashSuppressed{0};

namespace {

std::function<bool()>& OsPredicate()
{
    static std::function<bool()> predicate;
    return predicate;
}

GenericView::SetupOpener& TheSetupOpener()
{
    static GenericView::SetupOpener opener;
    return opener;
}

GenericView::SoundPlayer& TheSoundPlayer()
{
    static GenericView::SoundPlayer player;
    return player;
}

GenericView::Beeper& TheBeeper()
{
    static GenericView::Beeper beeper;
    return beeper;
}

// Without a config every setting reads as an empty string, so the constructor's flags stay false.
wxString Setting(const char* key)
{
    return theConfig ? theConfig->getConfig(key) : wxString();
}

} // namespace

void SetOsVersionAtLeast61(std::function<bool()> predicate)
{
    OsPredicate() = std::move(predicate);
}

bool OsVersionAtLeast61()
{
    // Every Linux this runs on is newer than the release the rule names.
    return OsPredicate() ? OsPredicate()() : true;
}

void InstallRoomWindow(GenericView* view)
{
    theGenericView = view;
    theRoomView = view;
}

GenericView::GenericView() = default;

GenericView::GenericView(wxWindow*, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, id, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
    const wxString demo = Setting(StationKey::DemoMode);
    // Only "TRUE" in any letter case turns demo mode on; "yes" or "1" leave it off.
    demoMode = !demo.empty() && demo.IsSameAs("TRUE", false);
    speakerBeep = Setting(StationKey::UseSystemSpeakerBeep).IsSameAs("true", false);
    // The stored flag goes through GetSystemSpeakerBeep, which keeps it unless the splash was
    // suppressed on a 6.1-or-later system, where it becomes true.
    speakerBeep = GetSystemSpeakerBeep();
}

GenericView::~GenericView()
{
    DetachSources();
    // Only the installed window clears the globals, so destroying any other view leaves the live
    // room window in place.
    if (theGenericView == this)
        InstallRoomWindow(nullptr);
}

GenericView* GenericView::CreateRoomView()
{
    // Any rule set other than Wesleyan, an unrecognised one included, gets the Nazarene window.
    if (ChosenRuleSet() == RuleSetName::Wesleyan)
        return new WesleyanView("Zorvane", 10, 10, 600, 400);
    return new NazareneView("Zorvane", 10, 10, 600, 400);
}

void GenericView::RefreshRoom()
{
    Refresh(true);
}

bool GenericView::GetSystemSpeakerBeep()
{
    // The forced true is written into speakerBeep itself and stays until SetSystemSpeakerBeep
    // changes it.
    if (splashSuppressed.load() != 0 && OsVersionAtLeast61())
        speakerBeep = true;
    return speakerBeep;
}

void GenericView::SetSystemSpeakerBeep(bool on)
{
    speakerBeep = on;
    if (theConfig) {
        theConfig->setConfig(StationKey::UseSystemSpeakerBeep, on ? "true" : "false");
        theConfig->saveConfig();
    }
}

void GenericView::OnJumpReport(JumpReport& report)
{
    if (theController)
        theController->OnJumpReport(report);
}

void GenericView::OnHardwareReport(HardwareReport& report)
{
    if (theController)
        theController->OnHardwareReport(report);
}

void GenericView::AttachSources()
{
    SetSeatEventTarget(this);
    // A second AttachSources only re-registers the seat target; the running watch is kept, not
    // restarted.
    if (!driveWatch) {
        driveWatch = std::make_unique<DriveArrivalWatch>();
        driveWatch->Start(this, [](const wxString& drive) {
            logInfo(ZV_HERE, "Drive %s: arrived", toNarrow(drive).c_str());
            if (theController)
                theController->OnDriveArrived(drive);
        });
    }
}

void GenericView::DetachSources()
{
    // The watch thread and the seat thread post to this window: both stop
    // reaching it before it goes.
    if (driveWatch) {
        driveWatch->Stop();
        driveWatch.reset();
    }
    // The target is cleared only while it still points here, so a window registered later keeps
    // receiving seat events.
    if (GetSeatEventTarget() == this)
        SetSeatEventTarget(nullptr);
}

void GenericView::SetSetupOpener(SetupOpener opener)
{
    TheSetupOpener() = std::move(opener);
}

int GenericView::RunSetup()
{
    if (TheSetupOpener())
        return TheSetupOpener()(this);
    logInfo(ZV_HERE, "Station setup requested; no setup dialog in this build");
    return wxID_CANCEL;
}

void GenericView::SetSoundHooks(SoundPlayer player, Beeper beeper)
{
    TheSoundPlayer() = std::move(player);
    TheBeeper() = std::move(beeper);
}

void GenericView::PlaySound(const wxString& path)
{
    if (TheSoundPlayer()) {
        TheSoundPlayer()(path);
        return;
    }
    PlayRoomSound(path);
}

void GenericView::KernelOrFileBeep(bool kernel)
{
    if (TheBeeper()) {
        TheBeeper()(kernel);
        return;
    }
    RoomBeep(kernel);
}
