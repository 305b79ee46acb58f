// The tournament server's administrative controller: one object for the
// life of the process (theTournamentController).  It owns the stage fields
// of the long work that the GUI thread's idle dispatcher runs one short
// step at a time (audit, web-site build, export, ticker tape), the
// once-a-minute background tick and its thread, and the loading of a
// tournament.  Other threads only move a stage from idle to "requested" or
// set a flag; the steps tolerate seeing a request one call late, so the
// fields are plain atomics without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "ZvMutex.h"

class HttpServlet;

// One servlet of the URL interface: its path and how to make it.  The
// servlets live above the controller; start-up hands their table down.
struct ServletRegistration {
    std::string path;
    std::function<HttpServlet*()> make;
};

class TournamentController
{
public:
    // Sets the stage fields, creates the statistics mutex and theController,
    // then creates and registers the servlets in the table's order.
    explicit TournamentController(const std::vector<ServletRegistration>& servlets = {});
    virtual ~TournamentController();
    TournamentController(const TournamentController&) = delete;
    TournamentController& operator=(const TournamentController&) = delete;

    // ---- requests (any thread; none blocks) ----
    void RequestAudit(bool newData);
    void RequestExport();
    void RequestWebUpdate();
    void SetSettingsChanged();

    // ---- GUI thread ----
    bool OnIdle();
    void LoadTournament();
    void ReloadSettings();
    [[noreturn]] void ExitProgram(int code);
    void SetupWebRoot(const wxString& webRoot);

    // The steps the idle dispatcher runs; each returns true when it did work.
    virtual bool AuditStep();
    virtual bool WebBuildStep();
    virtual bool ExportStep();
    virtual bool WriteTickerTapePage();
    // Loads the schedule file at path into the schedule registry.
    virtual int LoadSchedules(const wxString& path);

    // ---- background thread ----
    void BackgroundTick();
    // Event-service download (switched off until it is built).
    virtual void ImportTarvoEvents();

    // ---- HTTP thread ----
    // Mails a help request to the contacts of the building holding room.
    virtual void SendHelpRequest(const wxString& sender, const wxString& room, const wxString& text);

    // Starts the once-a-minute background thread (BackGroundWork).
    void StartBackground();
    // Wakes the background thread's sleep, lets a running tick finish and
    // joins the thread.  Safe to call when it never started.
    void StopBackground();

    // Stage fields (read by tests and the web/audit steps).
    int AuditStage() const { return auditStage_.load(); }
    bool NewData() const { return newData_.load(); }
    int WebStage() const { return webStage_.load(); }
    bool SettingsChanged() const { return settingsChanged_.load(); }
    int ExportStage() const { return exportStage_.load(); }

protected:
    std::atomic<int> auditStage_{1};
    std::atomic<bool> newData_{false};
    std::atomic<int> webStage_{0};
    std::atomic<bool> settingsChanged_{false};
    std::atomic<int> exportStage_{0};
};

extern TournamentController* theTournamentController;
