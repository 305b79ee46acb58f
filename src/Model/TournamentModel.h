// TournamentModel: the tournament-wide settings of the server (automatic
// export, web-site rebuild, event-service import, per-building
// notification), stored as tournament properties in the database, and the
// registration of every stored game in the game registry.
//
// Its constructor also makes the live quiz model theModel (in server mode)
// and sets the HTTP server's document root.
#pragma once

#include <mutex>

#include <atomic>

#include <memory>
#include <vector>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

class PropItems;
class ScoreEventUploader;

// The two services of the main window that the settings model uses.  The
// GUI installs its main window; without one nothing is shown.
class TournamentStatus
{
public:
    virtual ~TournamentStatus() = default;
    // Text of status-bar field 0 to 3.  Any thread: the main window draws a
    // text set off the GUI thread at its next timer tick.
    virtual void SetStatusText(int field, const wxString& text) {}
    // Refresh and repaint the main window at once.
    virtual void RefreshNow() {}
    // Asks for report flag (1 to 9: 2 room status, 4 schedule, 5 quizzes,
    // 7 teams) to be redrawn at the next timer tick; other numbers are
    // ignored.  Any thread; one byte written, so many requests cost one
    // redraw.
    virtual void RequestScreenUpdate(int flag) {}
};

// The status seam for a server without a main window: it keeps the pending
// refresh flags and each status field's last text, so that tests and the
// headless start-up can read them.
class HeadlessTournamentStatus : public TournamentStatus
{
public:
    void SetStatusText(int field, const wxString& text) override;
    void RequestScreenUpdate(int flag) override;
    // The flag's pending request, cleared as it is read (as the main
    // window's timer does).
    bool TakeScreenUpdate(int flag);
    bool ScreenUpdatePending(int flag) const;
    wxString StatusText(int field) const;

private:
    std::atomic<unsigned char> flags_[10] = {};
    mutable std::mutex textLock_;
    wxString texts_[4];
};

// The one status seam every thread uses: the main window once it exists,
// until then a process-wide headless one.
TournamentStatus& TheTournamentStatus();
// Installs status as the process-wide seam (nullptr: the headless one
// again).  The caller keeps it alive while installed.
void SetTournamentStatus(TournamentStatus* status);
HeadlessTournamentStatus& TheHeadlessTournamentStatus();

// The tournament-wide settings read by other threads, as one immutable
// whole (see TournamentModel::Snapshot).
struct TournamentSettings {
    bool tarvoImport = false;
    std::string tarvoDns;
    bool autoExport = false;
    int exportTimer = 0;
    bool exportQuizData = false;
    bool exportScoreSheets = false;
    std::string exportDirectory;
    wxArrayString exportStats;
    bool autoUpdateWeb = false;
    int webTimer = 0;
    std::string webRoot;
    std::string webRootPath;
    wxArrayString webStats;
};

class TournamentModel
{
public:
    // Full start-up construction: makes theModel, loads the statistics
    // definitions and the buildings, reads the properties, sets the
    // document root.  theModel sends its score events through uploader,
    // which must live as long as theModel.
    explicit TournamentModel(ScoreEventUploader& uploader);
    // Properties only, from an explicit property set (tests, tools); makes
    // no quiz model and touches neither the registries nor the HTTP server.
    explicit TournamentModel(std::unique_ptr<PropItems> properties);
    ~TournamentModel();
    TournamentModel(const TournamentModel&) = delete;
    TournamentModel& operator=(const TournamentModel&) = delete;

    PropItems& GetPropItems();

    // The settings as one whole: a reader that needs several of them takes
    // one snapshot, so that none of them changes under it.
    std::shared_ptr<const TournamentSettings> Snapshot() const;

    bool GetTarvoImport() const { return Snapshot()->tarvoImport; }
    void SetTarvoImport(bool on);
    std::string GetTarvoDns() const { return Snapshot()->tarvoDns; }
    void SetTarvoDns(const std::string& s);
    bool GetAutoExport() const { return Snapshot()->autoExport; }
    void SetAutoExport(bool on);
    int GetExportTimer() const { return Snapshot()->exportTimer; }
    // Stores the period and restarts the countdown at it.
    void SetExportTimer(int minutes);
    int GetExportCountdown() const { return exportCountdown.load(); }
    void SetExportCountdown(int minutes) { exportCountdown.store(minutes); }
    bool GetExportQuizData() const { return Snapshot()->exportQuizData; }
    void SetExportQuizData(bool on);
    bool GetExportScoreSheets() const { return Snapshot()->exportScoreSheets; }
    void SetExportScoreSheets(bool on);
    std::string GetExportDirectory() const { return Snapshot()->exportDirectory; }
    void SetExportDirectory(const std::string& s);
    wxArrayString GetExportStats() const { return Snapshot()->exportStats; }
    void SetExportStats(const wxArrayString& list);
    bool GetAutoUpdateWeb() const { return Snapshot()->autoUpdateWeb; }
    void SetAutoUpdateWeb(bool on);
    int GetWebTimer() const { return Snapshot()->webTimer; }
    // Stores the period only; the countdown runs on.
    void SetWebTimer(int minutes);
    int GetWebCountdown() const { return webCountdown.load(); }
    void SetWebCountdown(int minutes) { webCountdown.store(minutes); }
    // The web root as the settings hold it (Windows-1252).
    std::string GetWebRoot() const { return Snapshot()->webRoot; }
    // The web root as a file-system path: UTF-8 bytes, like every path the
    // program makes (the working folder's "web" when none is configured).
    std::string WebRootPath() const { return Snapshot()->webRootPath; }
    // The document root is not changed.
    void SetWebRoot(const std::string& s);
    wxArrayString GetWebStats() const { return Snapshot()->webStats; }
    void SetWebStats(const wxArrayString& list);

    void SaveExportSettings();
    void SaveTarvoSettings();
    void SaveWebSettings();

    bool GetBldgNotify(const wxString& building);
    void SetBldgNotify(const wxString& building, bool on);
    wxString GetBldgNotifyEmail(const wxString& building);
    void SetBldgNotifyEmail(const wxString& building, const wxString& address);

    // Registers every stored game from number 2 up in the game registry,
    // showing progress in field 3 of the main window's status bar.
    void LoadAllQuizzes(TournamentStatus* status = nullptr);
    void Reload() {}
    // Another tournament file is in use: empties the statistics, building
    // and schedule registries, reloads the statistics and buildings from
    // GetDatabasePath() and reads the properties of that file.  The caller
    // holds the statistics mutex (lock order statistics, database, registry).
    void ReloadDatabase();

private:
    void ReadProperties();
    bool ReadBool(const char* key);
    int ReadInt(const char* key);
    wxArrayString ReadList(const char* sizeKey, const char* entryFormat);
    void WriteBool(const char* key, bool on);
    void WriteInt(const char* key, int value);
    void WriteText(const wxString& key, const wxString& value);
    void WriteList(const char* sizeKey, const char* entryFormat, const wxArrayString& list);

    // The tournament file's properties.  Opening another file puts a new
    // object in place while the HTTP thread and the background work may
    // still read the old one: replaced objects stay alive with the model.
    void AdoptPropItems(std::unique_ptr<PropItems> properties);
    std::atomic<PropItems*> propItems{nullptr};
    std::mutex propItemsGuard;
    std::vector<std::unique_ptr<PropItems>> propItemsKept;

    // Publishes a copy of the current settings changed by change.  Writers
    // take turns, so no change is lost to another.
    template <typename Change>
    void Update(Change change);
    // Publishes whole in place of the current settings.
    void Publish(std::shared_ptr<const TournamentSettings> whole);

    // The GUI thread replaces the settings while the HTTP server and the
    // minute's work read them: a reader copies the pointer under the guard
    // and reads its snapshot, which nobody changes, outside it.
    mutable std::mutex settingsGuard;
    std::shared_ptr<const TournamentSettings> currentSettings;
    // Counted down by the minute's work and restarted by the dialog.
    std::atomic<int> exportCountdown{0};
    std::atomic<int> webCountdown{0};
};

extern TournamentModel* theTournamentModel;
