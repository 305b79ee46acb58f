/*
 * Carries out the removable-drive exchange and watches for drives that arrive. OnDriveArrived
 * writes the quizzes of the last two days to a room-named CSV file on the volume and reads the
 * volume's name list. DriveArrivalWatch runs a zv::VolumeWatcher on its own thread and passes each
 * new mount point through Deliver, which queues the arrival function on the target's event queue
 * so that it runs on the GUI thread. The lastTransferTime field is set at construction and after
 * each exchange, and it blocks a new exchange for kQuietSeconds.
 */
#include "DriveExchange.h"

#include <cstdio>
#include <strings.h>

#include <wx/event.h>
#include <wx/intl.h>

#include "AppValues.h"
#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "Narrow.h"
#include "Prompt.h"
#include "ZvClock.h"
#include "ZvVolumeWatcher.h"

namespace {

constexpr std::int64_t kQuietSeconds = 5;         // after construction and after an exchange
// 172800 seconds is 48 hours, so the export covers the span from now minus 172800 up to now.
constexpr std::int64_t kExportWindow = 172800;    // the last two days

std::string FileSystemPath(const wxString& path)
{
    // fopen takes a narrow path, so the wide name goes over as UTF-8.
    return path.utf8_string();
}

wxString JoinVolumePath(const wxString& drive, const wxString& name)
{
    // A slash is added only when the drive has none, so "/media/x" and "/media/x/" both give
    // "/media/x/" followed by the name.
    wxString base = drive;
    if (!base.EndsWith("/"))
        base += "/";
    return base + name;
}

} // namespace

DriveExchange::DriveExchange(RoomName room_)
    : room(std::move(room_)), lastTransferTime(zv::NowSeconds())
{
    // An empty function falls back to a lookup of theModel's room at each call, and it gives an
    // empty name while there is no model.
    if (!room)
        room = [] { return theModel ? theModel->GetRoom() : wxString(); };
}

wxString DriveExchange::SafeFileComponent(const wxString& name)
{
    wxString out;
    for (wxUniChar c : name) {
        wxUint32 v = c.GetValue();
        // Refused characters are control characters below 0x20, DEL, and the nine characters in
        // the string. Each one becomes '_', so "../x" first turns into ".._x".
        bool refused = v < 0x20 || v == 0x7f || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND;
        out += refused ? wxUniChar('_') : c;
    }
    // A leading dot would hide the file or, as "." or "..", name a folder;
    // Windows drops trailing dots and blanks, so the office would see
    // another name than the one written.
    size_t first = 0;
    // Every leading dot is skipped, not just one, so ".._x" loses both of its dots and becomes
    // "_x".
    while (first < out.length() && out[first] == '.')
        ++first;
    out = out.Mid(first);
    // A name made only of dots and blanks comes back empty.
    while (!out.empty() && (out.Last() == '.' || out.Last() == ' '))
        out.RemoveLast();
    return out;
}

void DriveExchange::OnDriveArrived(const wxString& drive)
{
    // The tournament server keeps this title; the exchange belongs to room
    // stations only.
    if (strcasecmp(ProgramTitle().c_str(), "ZVServer ") == 0)
        return;
    // Example: an exchange that ended at t=100 ignores an arrival at 104 (100 > 99) and accepts
    // one at 105 (100 > 100 is false).
    if (lastTransferTime > zv::NowSeconds() - kQuietSeconds)
        return;

    // The room name is read afresh on every arrival, so a room renamed since construction is used.
    wxString path = JoinVolumePath(drive, SafeFileComponent(room()) + ".csv");

    // The window is fixed before the export starts, and start and end only time the export for the
    // message.
    std::int64_t to = zv::NowSeconds();
    std::int64_t from = to - kExportWindow;
    std::int64_t start = zv::NowSeconds();
    int count = ExportQuizzes(GetDatabasePath(), path, from, to);
    std::int64_t end = zv::NowSeconds();
    if (count == 0) {
        // The office expects a file from every room, also from one that
        // played nothing.
        if (std::FILE* f = std::fopen(FileSystemPath(path).c_str(), "a+"))
            std::fclose(f);
    }

    // The message appears for every count, including 0, and the call waits until the operator
    // dismisses it.
    ThePrompt().Message(wxString::Format("%d quizzes were copied to %s in %d seconds", count, path,
                                         static_cast<int>(end - start)),
                        _("Export Quizzes"), wxOK | wxICON_ERROR | wxCENTRE);

    wxString nameList = JoinVolumePath(drive, "namelist.src");
    // A missing or unreadable name list is only logged; the exchange still counts as done.
    if (!ImportNameList(GetDataFolder(), nameList))
        logInfo(ZV_HERE, "Unable to find/read %s", toNarrow(nameList).c_str());

    // The time is taken after the message box and the import, so the quiet window runs from the
    // end of the whole exchange.
    lastTransferTime = zv::NowSeconds();
}

DriveArrivalWatch::DriveArrivalWatch(std::string mountTable_, unsigned intervalMs_)
    : mountTable(std::move(mountTable_)), intervalMs(intervalMs_)
{
}

DriveArrivalWatch::~DriveArrivalWatch()
{
    // Stopping here ends the watcher thread before the object it calls back into goes away.
    Stop();
}

void DriveArrivalWatch::Start(wxEvtHandler* target_, std::function<void(const wxString&)> onArrival_)
{
    // A second Start first ends the earlier watcher, so only one thread ever calls Deliver.
    Stop();
    target = target_;
    onArrival = std::move(onArrival_);
    // The callback captures this, so the watcher must not outlive the watch; Stop and the
    // destructor make sure of that.
    watcher = std::make_unique<zv::VolumeWatcher>([this](const std::string& p) { Deliver(p); }, mountTable,
                                                  intervalMs);
    watcher->Start();
}

void DriveArrivalWatch::Stop()
{
    if (watcher) {
        watcher->Stop();
        // The watcher is destroyed only after Stop, so a later PollNow finds no watcher and does
        // nothing.
        watcher.reset();
    }
}

void DriveArrivalWatch::PollNow()
{
    if (watcher)
        watcher->Poll();
}

void DriveArrivalWatch::Deliver(const std::string& mountPoint)
{
    // Arrivals are dropped when Start was given a null target or an empty function.
    if (!target || !onArrival)
        return;
    wxString drive = wxString::FromUTF8(mountPoint);
    // The copy goes into the queued call, so a later Start that replaces onArrival does not change
    // a call already queued.
    auto call = onArrival;
    target->CallAfter([call, drive] { call(drive); });
}
