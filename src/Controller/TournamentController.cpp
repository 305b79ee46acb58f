#include "TournamentController.h"

#include <cstdlib>

TournamentController* theTournamentController = nullptr;

TournamentController::TournamentController(const std::vector<ServletRegistration>&) {}
TournamentController::~TournamentController() = default;

void TournamentController::RequestAudit(bool newData)
{
    if (newData) {
        int stage = auditStage_.load();
        if (stage <= 0)
            auditStage_.store(1);
        newData_.store(true);
    } else {
        auditStage_.store(1);
    }
}

void TournamentController::RequestExport()
{
    int idle = 0;
    exportStage_.compare_exchange_strong(idle, 1);
}

void TournamentController::RequestWebUpdate()
{
    int idle = 0;
    webStage_.compare_exchange_strong(idle, 1);
}

void TournamentController::SetSettingsChanged() { settingsChanged_.store(true); }
bool TournamentController::OnIdle() { return false; }
void TournamentController::LoadTournament() {}
void TournamentController::ReloadSettings() {}
void TournamentController::ExitProgram(int code) { std::exit(code); }
void TournamentController::SetupWebRoot(const wxString&) {}
bool TournamentController::AuditStep() { return false; }
bool TournamentController::WebBuildStep() { return false; }
bool TournamentController::ExportStep() { return false; }
bool TournamentController::WriteTickerTapePage() { return false; }
int TournamentController::LoadSchedules(const wxString&) { return 0; }
void TournamentController::BackgroundTick() {}
void TournamentController::ImportTarvoEvents() {}
void TournamentController::SendHelpRequest(const wxString&, const wxString&, const wxString&) {}
void TournamentController::StartBackground() {}
void TournamentController::StopBackground() {}
