// DriveExchange: a quiz-room station without a network hands its quizzes to
// the tournament office on a removable drive and takes the current name
// list back from it.
//
// When a volume arrives, OnDriveArrived appends the quizzes of the last two
// days to "<room>.csv" on the volume (an empty file when there are none),
// tells the operator how many were copied, and installs the volume's
// "namelist.src" as the station's name list.
//
// It does nothing in the tournament server (program title "ZVServer "), and
// nothing within 5 seconds of its construction or of the end of the last
// exchange: one drive often announces itself more than once.
//
// The Nazarene controller owns one and forwards OnDriveArrived to it; the
// other rule sets ignore arriving drives.  GUI thread only: the exchange,
// its progress and its message box run to their end inside the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

class wxEvtHandler;
namespace zv { class VolumeWatcher; }

class DriveExchange
{
public:
    using RoomName = std::function<wxString()>;

    // room: the room's name (default: theModel's).  The last transfer time
    // starts at the construction time (zv::NowSeconds()).
    explicit DriveExchange(RoomName room = {});

    // drive: the mount path of the volume that arrived.
    void OnDriveArrived(const wxString& drive);

    // Seconds since 1970 of the end of the last exchange (or construction).
    std::int64_t GetLastTransferTime() const { return lastTransferTime; }

    // The room name as one file-name component: no folder separators, no
    // characters that removable drives' file systems refuse, no leading
    // dots or trailing dots and blanks.  "../x" gives "_x".
    static wxString SafeFileComponent(const wxString& name);

private:
    RoomName room;
    std::int64_t lastTransferTime;
};

// Watches the mount table for arriving volumes and hands each one's mount
// path to a function on the GUI thread (through the target's event queue).
// The room window starts it and stops it (at the latest in its destructor,
// before the target goes away).
class DriveArrivalWatch
{
public:
    explicit DriveArrivalWatch(std::string mountTable = "/proc/self/mounts", unsigned intervalMs = 1000);
    ~DriveArrivalWatch();

    DriveArrivalWatch(const DriveArrivalWatch&) = delete;
    DriveArrivalWatch& operator=(const DriveArrivalWatch&) = delete;

    // Starts the watch thread.  Volumes mounted before Start are not reported.
    void Start(wxEvtHandler* target, std::function<void(const wxString& drive)> onArrival);
    void Stop();

    // One look at the mount table on the caller's thread (tests); arrivals
    // are still delivered through the target's event queue.
    void PollNow();

private:
    void Deliver(const std::string& mountPoint);

    std::string mountTable;
    unsigned intervalMs;
    wxEvtHandler* target = nullptr;
    std::function<void(const wxString&)> onArrival;
    std::unique_ptr<zv::VolumeWatcher> watcher;
};
