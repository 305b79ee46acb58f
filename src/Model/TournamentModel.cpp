/*
 * Keeps the server's tournament-wide settings: the property table is read into one immutable
 * TournamentSettings snapshot, published under a mutex, which setters replace by copy-and-change
 * and readers on any thread take whole. The property table object itself can be replaced while
 * other threads read it, so every object adopted is kept alive until the model is destroyed.
 * LoadAllQuizzes fills the game registry from the database, and the status seam routes status text
 * and refresh requests to an installed window or to a process-wide headless record.
 */
#include "TournamentModel.h"

#include <cstdlib>

#include <unistd.h>

#include "Config.h"
#include "BldgInfo.h"
#include "Database.h"
#include "GenericModel.h"
#include "HttpServer.h"
#include "LogFile.h"
#include "PropItems.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "Secrets.h"
#include "TDRRInfo.h"

TournamentModel* theTournamentModel = nullptr;

TournamentModel::TournamentModel(ScoreEventUploader& uploader)
{
    {
        // The temporary GenericModel serves only to call CreateRuleModel and is destroyed at the
        // end of the block; the rule model it makes is kept in theModel.
        GenericModel factory(uploader);
        // Its quiz is chosen by the tournament's load, once the room key
        // is made: not the newest stored quiz, which is a station's or an
        // imported one as often as the room's own.
        theModel = factory.CreateRuleModel(GenericModel::StartLoad::Nothing);
        // In server mode the model hands no events to the uploader, as ScoreEventUploader
        // describes.
        theModel->SetServerMode(true);
    }
    LoadStatItems();
    LoadBldgRooms();
    // Creates the property object from the database path if there is none yet; ReadProperties
    // reads through it.
    GetPropItems();
    ReadProperties();
    // Must come after ReadProperties: before the first publish, WebRootPath would read an empty
    // default snapshot.
    setDocumentRoot(WebRootPath());
}

TournamentModel::TournamentModel(std::unique_ptr<PropItems> properties)
{
    AdoptPropItems(std::move(properties));
    ReadProperties();
}

TournamentModel::~TournamentModel() = default;

void TournamentModel::ReloadDatabase()
{
    // The registries are emptied first so that no entry of the previous file survives the reload.
    StatInfo::Clear();
    BldgInfo::Clear();
    ScheduleInfo::Clear();
    LoadStatItems();
    LoadBldgRooms();
    // The old property object is kept in propItemsKept, not freed, because other threads may still
    // hold a reference to it.
    AdoptPropItems(std::make_unique<PropItems>(GetDatabasePath()));
    ReadProperties();
}

void TournamentModel::AdoptPropItems(std::unique_ptr<PropItems> properties)
{
    std::lock_guard<std::mutex> hold(propItemsGuard);
    PropItems* now = properties.get();
    propItemsKept.push_back(std::move(properties));
    // The pointer is published only once the vector owns the object; the release store pairs with
    // the acquire loads in GetPropItems.
    propItems.store(now, std::memory_order_release);
}

PropItems& TournamentModel::GetPropItems()
{
    // Fast path without the lock; once a property object exists, every call returns here.
    if (PropItems* now = propItems.load(std::memory_order_acquire))
        return *now;
    {
        std::lock_guard<std::mutex> hold(propItemsGuard);
        if (PropItems* now = propItems.load(std::memory_order_acquire))
            return *now;
    }
    // Built and adopted outside the guard, because AdoptPropItems takes the same non-recursive
    // mutex itself.
    AdoptPropItems(std::make_unique<PropItems>(GetDatabasePath()));
    return *propItems.load(std::memory_order_acquire);
}

// ---- property encodings -------------------------------------------------------

bool TournamentModel::ReadBool(const char* key)
{
    // Any letter case of "TRUE" counts; a missing or other value reads false.
    return GetPropItems().GetProperty(key).IsSameAs("TRUE", false);
}

int TournamentModel::ReadInt(const char* key)
{
    // atoi gives 0 for missing or non-numeric text and stops at the first non-digit, so "15min"
    // reads 15.
    return std::atoi(toNarrow(GetPropItems().GetProperty(key)).c_str());
}

wxArrayString TournamentModel::ReadList(const char* sizeKey, const char* entryFormat)
{
    wxArrayString list;
    // A count of zero or less yields an empty list; entry i is read from the key entryFormat
    // formats with i, e.g. "/Tournament/ExportStat/0".
    const int count = ReadInt(sizeKey);
    for (int i = 0; i < count; ++i)
        list.Add(GetPropItems().GetProperty(wxString::Format(entryFormat, i)));
    return list;
}

void TournamentModel::WriteText(const wxString& key, const wxString& value)
{
    GetPropItems().SetProperty(key, value, true);
}

void TournamentModel::WriteBool(const char* key, bool on) { WriteText(key, on ? "true" : "false"); }
void TournamentModel::WriteInt(const char* key, int value) { WriteText(key, wxString::Format("%d", value)); }

// Entries beyond a shorter list's count stay in the table; nothing reads them.
void TournamentModel::WriteList(const char* sizeKey, const char* entryFormat, const wxArrayString& list)
{
    // The count is written first, then entries 0..size-1; with a list of 2 over an earlier 3,
    // entries 0 and 1 are rewritten.
    WriteInt(sizeKey, static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        WriteText(wxString::Format(entryFormat, static_cast<int>(i)), list[i]);
}

// ---- the settings snapshot ------------------------------------------------------

std::shared_ptr<const TournamentSettings> TournamentModel::Snapshot() const
{
    std::lock_guard<std::mutex> hold(settingsGuard);
    // Before anything is published, callers get a fresh default-valued snapshot rather than null,
    // so Snapshot()->field is always valid.
    if (!currentSettings)
        return std::make_shared<const TournamentSettings>();
    return currentSettings;
}

void TournamentModel::Publish(std::shared_ptr<const TournamentSettings> whole)
{
    std::lock_guard<std::mutex> hold(settingsGuard);
    // A reader still holding the previous snapshot keeps it alive through its shared_ptr.
    currentSettings = std::move(whole);
}

template <typename Change>
void TournamentModel::Update(Change change)
{
    std::lock_guard<std::mutex> hold(settingsGuard);
    // Copying, changing and publishing under one lock means two concurrent setters each start from
    // the other's result; the old snapshot is never modified.
    auto next = currentSettings ? std::make_shared<TournamentSettings>(*currentSettings)
                                : std::make_shared<TournamentSettings>();
    change(*next);
    currentSettings = std::move(next);
}

void TournamentModel::SetTarvoImport(bool on) { Update([&](TournamentSettings& s) { s.tarvoImport = on; }); }
void TournamentModel::SetTarvoDns(const std::string& dns) { Update([&](TournamentSettings& s) { s.tarvoDns = dns; }); }
void TournamentModel::SetAutoExport(bool on) { Update([&](TournamentSettings& s) { s.autoExport = on; }); }

void TournamentModel::SetExportTimer(int minutes)
{
    Update([&](TournamentSettings& s) { s.exportTimer = minutes; });
    // Unlike SetWebTimer, this also restarts the export countdown at the new period.
    exportCountdown.store(minutes);
}

void TournamentModel::SetExportQuizData(bool on) { Update([&](TournamentSettings& s) { s.exportQuizData = on; }); }
void TournamentModel::SetExportScoreSheets(bool on) { Update([&](TournamentSettings& s) { s.exportScoreSheets = on; }); }

void TournamentModel::SetExportDirectory(const std::string& folder)
{
    Update([&](TournamentSettings& s) { s.exportDirectory = folder; });
}

void TournamentModel::SetExportStats(const wxArrayString& list) { Update([&](TournamentSettings& s) { s.exportStats = list; }); }
void TournamentModel::SetAutoUpdateWeb(bool on) { Update([&](TournamentSettings& s) { s.autoUpdateWeb = on; }); }
void TournamentModel::SetWebTimer(int minutes) { Update([&](TournamentSettings& s) { s.webTimer = minutes; }); }
void TournamentModel::SetWebStats(const wxArrayString& list) { Update([&](TournamentSettings& s) { s.webStats = list; }); }

void TournamentModel::SetWebRoot(const std::string& root)
{
    Update([&](TournamentSettings& s) {
        // Re-deriving webRootPath from webRoot would pass the working folder's bytes through the
        // narrow settings form and back.
        if (root == s.webRoot)
            return;   // the default's path stays whole
        s.webRoot = root;
        // The narrow settings text is converted to UTF-8 bytes for the file system.
        s.webRootPath = fromNarrow(root).utf8_string();
    });
}

void TournamentModel::ReadProperties()
{
    // Built off to the side and published in one step, so no reader sees a half-read set of
    // settings.
    auto read = std::make_shared<TournamentSettings>();
    TournamentSettings& s = *read;
    s.autoExport = ReadBool("/Tournament/AutoExport");
    s.exportTimer = ReadInt("/Tournament/ExportTimer");
    s.exportQuizData = ReadBool("/Tournament/ExportQuizData");
    s.exportScoreSheets = ReadBool("/Tournament/ExportScoreSheets");
    s.exportDirectory = toNarrow(GetPropItems().GetProperty("/Tournament/ExportDirectory"));
    s.exportStats = ReadList("/Tournament/ExportSize", "/Tournament/ExportStat/%d");
    s.tarvoImport = ReadBool("/Tournament/TarvoImport");
    s.tarvoDns = toNarrow(GetPropItems().GetProperty("/Tournament/TarvoDNS"));
    s.autoUpdateWeb = ReadBool("/Tournament/AutoUpdateWeb");
    const wxString configuredRoot = GetPropItems().GetProperty("/Tournament/WebRoot");
    s.webTimer = ReadInt("/Tournament/WebTimer");
    s.webStats = ReadList("/Tournament/WebSize", "/Tournament/WebStat/%d");
    if (configuredRoot.empty()) {
        // The working folder's bytes are the path; its settings form is
        // what the operator sees and may save.
        char folder[1024];
        // If getcwd fails, for example with a path longer than the buffer, the relative "web" is
        // used; a working folder of "/srv/quiz" gives "/srv/quiz/web".
        s.webRootPath = getcwd(folder, sizeof folder) ? std::string(folder) + "/web" : std::string("web");
        s.webRoot = toNarrow(wxString::FromUTF8(s.webRootPath));
    } else {
        s.webRoot = toNarrow(configuredRoot);
        s.webRootPath = configuredRoot.utf8_string();
    }
    const int exportMinutes = s.exportTimer;
    const int webMinutes = s.webTimer;
    Publish(std::move(read));
    // Both countdowns restart at the periods just read.
    exportCountdown.store(exportMinutes);
    webCountdown.store(webMinutes);
}

void TournamentModel::SaveExportSettings()
{
    // One snapshot for all the writes, so every saved value comes from the same published version.
    const auto s = Snapshot();
    WriteBool("/Tournament/AutoExport", s->autoExport);
    WriteInt("/Tournament/ExportTimer", s->exportTimer);
    WriteBool("/Tournament/ExportQuizData", s->exportQuizData);
    WriteBool("/Tournament/ExportScoreSheets", s->exportScoreSheets);
    WriteText("/Tournament/ExportDirectory", fromNarrow(s->exportDirectory));
    WriteList("/Tournament/ExportSize", "/Tournament/ExportStat/%d", s->exportStats);
}

void TournamentModel::SaveTarvoSettings()
{
    const auto s = Snapshot();
    WriteBool("/Tournament/TarvoImport", s->tarvoImport);
    WriteText("/Tournament/TarvoDNS", fromNarrow(s->tarvoDns));
}

void TournamentModel::SaveWebSettings()
{
    const auto s = Snapshot();
    WriteBool("/Tournament/AutoUpdateWeb", s->autoUpdateWeb);
    WriteInt("/Tournament/WebTimer", s->webTimer);
    WriteText("/Tournament/WebRoot", fromNarrow(s->webRoot));
    WriteList("/Tournament/WebSize", "/Tournament/WebStat/%d", s->webStats);
}

bool TournamentModel::GetBldgNotify(const wxString& building)
{
    // The building name is part of the key, e.g. "/Bldg/Main/notify"; any letter case of "true"
    // counts, and a missing value reads false.
    return GetPropItems().GetProperty(wxString::Format("/Bldg/%s/notify", building)).IsSameAs("true", false);
}

void TournamentModel::SetBldgNotify(const wxString& building, bool on)
{
    WriteText(wxString::Format("/Bldg/%s/notify", building), on ? "true" : "false");
}

wxString TournamentModel::GetBldgNotifyEmail(const wxString& building)
{
    return GetPropItems().GetProperty(wxString::Format("/Bldg/%s/notifyemail", building));
}

void TournamentModel::SetBldgNotifyEmail(const wxString& building, const wxString& address)
{
    WriteText(wxString::Format("/Bldg/%s/notifyemail", building), address);
}

// Game 1 is the practice game and is never registered here.
void TournamentModel::LoadAllQuizzes(TournamentStatus* status)
{
    const wxString path = GetDatabasePath();
    const int highest = SelectHighestTdrri(path);
    for (int t = 2; t <= highest; ++t) {
        const wxString progress = wxString::Format("Loading Quiz (%d/%d)", t, highest);
        if (status)
            status->SetStatusText(3, progress);
        logInfo(ZV_HERE, "%s", toNarrow(progress).c_str());
        // A forced repaint every 100 games keeps the progress text visible during a long load.
        if (status && t % 100 == 0)
            status->RefreshNow();
        wxString tournament, division, room, round, ignore, key4server;
        // A number with no stored game is skipped, so gaps in the numbering are harmless.
        if (!SelectGameByTdrri(path, t, tournament, division, room, round, ignore, key4server))
            continue;
        // When the same tournament, division, room and round appear twice, the lower game number
        // stays registered and the later one is logged and skipped.
        if (TDRRInfo::FindByTDRR(tournament, division, room, round)) {
            // The names came from stations: escaped, so they stay on one line.
            logCritical(ZV_HERE, "ILLEGAL: TDRRInfo FOUND TWICE??? %s,%s,%s,%s,%d",
                        EscapeLogText(toNarrow(tournament)).c_str(), EscapeLogText(toNarrow(division)).c_str(),
                        EscapeLogText(toNarrow(room)).c_str(), EscapeLogText(toNarrow(round)).c_str(), t);
            continue;
        }
        TDRRInfo::Add(new TDRRInfo(tournament, division, room, round, key4server, t));
    }
}

// ---- the status seam ---------------------------------------------------------

void HeadlessTournamentStatus::SetStatusText(int field, const wxString& text)
{
    // Only fields 0 to 3 are kept; any other field is ignored.
    if (field < 0 || field >= 4)
        return;
    std::lock_guard<std::mutex> hold(textLock_);
    texts_[field] = text;
}

void HeadlessTournamentStatus::RequestScreenUpdate(int flag)
{
    // Only flags 1 to 9 are stored; slot 0 is never set.
    if (flag > 0 && flag < 10)
        flags_[flag].store(1);
}

bool HeadlessTournamentStatus::TakeScreenUpdate(int flag)
{
    if (flag <= 0 || flag >= 10)
        return false;
    // exchange reads and clears in one step, so a request made concurrently either is taken now or
    // stays pending for the next take.
    return flags_[flag].exchange(0) != 0;
}

bool HeadlessTournamentStatus::ScreenUpdatePending(int flag) const
{
    // Reads the flag without clearing it, unlike TakeScreenUpdate.
    return flag > 0 && flag < 10 && flags_[flag].load() != 0;
}

wxString HeadlessTournamentStatus::StatusText(int field) const
{
    if (field < 0 || field >= 4)
        return wxString();
    std::lock_guard<std::mutex> hold(textLock_);
    return texts_[field];
}

namespace {
// Atomic so any thread can install a seam or read it without a lock.
std::atomic<TournamentStatus*> installedStatus{nullptr};
}

HeadlessTournamentStatus& TheHeadlessTournamentStatus()
{
    // Never deleted, so a thread still reporting during process exit does not reach a destroyed
    // object.
    static HeadlessTournamentStatus* headless = new HeadlessTournamentStatus();   // lives for the process
    return *headless;
}

TournamentStatus& TheTournamentStatus()
{
    TournamentStatus* status = installedStatus.load();
    // With nothing installed, every caller shares the one headless seam.
    return status ? *status : TheHeadlessTournamentStatus();
}

void SetTournamentStatus(TournamentStatus* status)
{
    installedStatus.store(status);
}
