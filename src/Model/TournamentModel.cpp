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
        GenericModel factory(uploader);
        // Its quiz is chosen by the tournament's load, once the room key
        // is made: not the newest stored quiz, which is a station's or an
        // imported one as often as the room's own.
        theModel = factory.CreateRuleModel(GenericModel::StartLoad::Nothing);
        theModel->SetServerMode(true);
    }
    LoadStatItems();
    LoadBldgRooms();
    GetPropItems();
    ReadProperties();
    setDocumentRoot(webRootPath);
}

TournamentModel::TournamentModel(std::unique_ptr<PropItems> properties)
{
    AdoptPropItems(std::move(properties));
    ReadProperties();
}

TournamentModel::~TournamentModel() = default;

void TournamentModel::ReloadDatabase()
{
    StatInfo::Clear();
    BldgInfo::Clear();
    ScheduleInfo::Clear();
    LoadStatItems();
    LoadBldgRooms();
    AdoptPropItems(std::make_unique<PropItems>(GetDatabasePath()));
    ReadProperties();
}

void TournamentModel::AdoptPropItems(std::unique_ptr<PropItems> properties)
{
    std::lock_guard<std::mutex> hold(propItemsGuard);
    PropItems* now = properties.get();
    propItemsKept.push_back(std::move(properties));
    propItems.store(now, std::memory_order_release);
}

PropItems& TournamentModel::GetPropItems()
{
    if (PropItems* now = propItems.load(std::memory_order_acquire))
        return *now;
    {
        std::lock_guard<std::mutex> hold(propItemsGuard);
        if (PropItems* now = propItems.load(std::memory_order_acquire))
            return *now;
    }
    AdoptPropItems(std::make_unique<PropItems>(GetDatabasePath()));
    return *propItems.load(std::memory_order_acquire);
}

// ---- property encodings -------------------------------------------------------

bool TournamentModel::ReadBool(const char* key)
{
    return GetPropItems().GetProperty(key).IsSameAs("TRUE", false);
}

int TournamentModel::ReadInt(const char* key)
{
    return std::atoi(toNarrow(GetPropItems().GetProperty(key)).c_str());
}

wxArrayString TournamentModel::ReadList(const char* sizeKey, const char* entryFormat)
{
    wxArrayString list;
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
    WriteInt(sizeKey, static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        WriteText(wxString::Format(entryFormat, static_cast<int>(i)), list[i]);
}

void TournamentModel::ReadProperties()
{
    autoExport = ReadBool("/Tournament/AutoExport");
    exportTimer = exportCountdown = ReadInt("/Tournament/ExportTimer");
    exportQuizData = ReadBool("/Tournament/ExportQuizData");
    exportScoreSheets = ReadBool("/Tournament/ExportScoreSheets");
    exportDirectory = toNarrow(GetPropItems().GetProperty("/Tournament/ExportDirectory"));
    exportStats = ReadList("/Tournament/ExportSize", "/Tournament/ExportStat/%d");
    tarvoImport = ReadBool("/Tournament/TarvoImport");
    tarvoDns = toNarrow(GetPropItems().GetProperty("/Tournament/TarvoDNS"));
    autoUpdateWeb = ReadBool("/Tournament/AutoUpdateWeb");
    const wxString configuredRoot = GetPropItems().GetProperty("/Tournament/WebRoot");
    webTimer = webCountdown = ReadInt("/Tournament/WebTimer");
    webStats = ReadList("/Tournament/WebSize", "/Tournament/WebStat/%d");
    if (configuredRoot.empty()) {
        // The working folder's bytes are the path; its settings form is
        // what the operator sees and may save.
        char folder[1024];
        webRootPath = getcwd(folder, sizeof folder) ? std::string(folder) + "/web" : std::string("web");
        webRoot = toNarrow(wxString::FromUTF8(webRootPath));
    } else {
        webRoot = toNarrow(configuredRoot);
        webRootPath = configuredRoot.utf8_string();
    }
}

void TournamentModel::SetWebRoot(const std::string& s)
{
    if (s == webRoot)
        return;   // the default's path stays whole
    webRoot = s;
    webRootPath = fromNarrow(s).utf8_string();
}

void TournamentModel::SaveExportSettings()
{
    WriteBool("/Tournament/AutoExport", autoExport);
    WriteInt("/Tournament/ExportTimer", exportTimer);
    WriteBool("/Tournament/ExportQuizData", exportQuizData);
    WriteBool("/Tournament/ExportScoreSheets", exportScoreSheets);
    WriteText("/Tournament/ExportDirectory", fromNarrow(exportDirectory));
    WriteList("/Tournament/ExportSize", "/Tournament/ExportStat/%d", exportStats);
}

void TournamentModel::SaveTarvoSettings()
{
    WriteBool("/Tournament/TarvoImport", tarvoImport);
    WriteText("/Tournament/TarvoDNS", fromNarrow(tarvoDns));
}

void TournamentModel::SaveWebSettings()
{
    WriteBool("/Tournament/AutoUpdateWeb", autoUpdateWeb);
    WriteInt("/Tournament/WebTimer", webTimer);
    WriteText("/Tournament/WebRoot", fromNarrow(webRoot));
    WriteList("/Tournament/WebSize", "/Tournament/WebStat/%d", webStats);
}

bool TournamentModel::GetBldgNotify(const wxString& building)
{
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
        if (status && t % 100 == 0)
            status->RefreshNow();
        wxString tournament, division, room, round, ignore, key4server;
        if (!SelectGameByTdrri(path, t, tournament, division, room, round, ignore, key4server))
            continue;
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
    if (field < 0 || field >= 4)
        return;
    std::lock_guard<std::mutex> hold(textLock_);
    texts_[field] = text;
}

void HeadlessTournamentStatus::RequestScreenUpdate(int flag)
{
    if (flag > 0 && flag < 10)
        flags_[flag].store(1);
}

bool HeadlessTournamentStatus::TakeScreenUpdate(int flag)
{
    if (flag <= 0 || flag >= 10)
        return false;
    return flags_[flag].exchange(0) != 0;
}

bool HeadlessTournamentStatus::ScreenUpdatePending(int flag) const
{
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
std::atomic<TournamentStatus*> installedStatus{nullptr};
}

HeadlessTournamentStatus& TheHeadlessTournamentStatus()
{
    static HeadlessTournamentStatus* headless = new HeadlessTournamentStatus();   // lives for the process
    return *headless;
}

TournamentStatus& TheTournamentStatus()
{
    TournamentStatus* status = installedStatus.load();
    return status ? *status : TheHeadlessTournamentStatus();
}

void SetTournamentStatus(TournamentStatus* status)
{
    installedStatus.store(status);
}
