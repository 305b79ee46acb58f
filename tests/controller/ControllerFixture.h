// Shared set-up of the tournament controller tests: the model tests'
// tournament file and settings, the live quiz model and tournament settings
// model as start-up makes them, a controller whose steps are spies, and a
// manual clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelFixture.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "TDRRInfo.h"
#include "TournamentController.h"
#include "TournamentModel.h"
#include "ZvClock.h"
#include "ZvThread.h"

namespace controller_test {

using model_test::QueryRows;
using model_test::ReadFile;
using model_test::RunSql;

// Records which step each idle call ran ("web", "audit", "export",
// "ticker"), numbered by the idle call it came in.
class SpyController : public TournamentController
{
public:
    using TournamentController::TournamentController;

    bool AuditStep() override { return Record("audit", auditResult); }
    bool WebBuildStep() override { return Record("web", false); }
    bool ExportStep() override { return Record("export", false); }
    bool WriteTickerTapePage() override { return Record("ticker", true); }
    int LoadSchedules(const wxString& path) override
    {
        schedulePaths.push_back(path);
        if (onLoadSchedules)
            onLoadSchedules();
        return 0;
    }
    void ImportTarvoEvents() override
    {
        ++imports;
        if (onImport)
            onImport();
    }

    // Back to idle stages, as the steps themselves do when they finish.
    void FinishRequests()
    {
        exportStage_.store(0);
        webStage_.store(0);
    }
    void SetWebStage(int stage) { webStage_.store(stage); }
    void SetAuditStage(int stage) { auditStage_.store(stage); }
    void SetExportStage(int stage) { exportStage_.store(stage); }
    void SetNewData(bool on) { newData_.store(on); }

    // Calls into the dispatcher, counted from 1.
    int call = 0;
    struct Step { int call; std::string step; };
    std::vector<Step> steps;
    bool auditResult = true;
    std::function<void(const std::string&)> onStep;
    std::vector<wxString> schedulePaths;
    std::function<void()> onLoadSchedules;
    int imports = 0;
    std::function<void()> onImport;

    std::vector<int> CallsOf(const std::string& step) const
    {
        std::vector<int> calls;
        for (const Step& s : steps)
            if (s.step == step)
                calls.push_back(s.call);
        return calls;
    }

private:
    bool Record(const std::string& step, bool result)
    {
        steps.push_back({call, step});
        if (onStep)
            onStep(step);
        return result;
    }
};

// Holds the statistics mutex on a thread of its own, as a long statistics
// job would, from Hold() until it is destroyed.
class StatisticsMutexHolder
{
public:
    // True once the mutex is held.
    bool Hold()
    {
        holder_ = std::make_unique<std::thread>([this] {
            TournamentController::StatisticsMutex()->Lock(-1);
            held_.Set();
            release_.Wait(-1);
            TournamentController::StatisticsMutex()->Release();
        });
        return held_.Wait(30000);
    }
    void Release()
    {
        if (!holder_)
            return;
        release_.Set();
        holder_->join();
        holder_.reset();
    }
    ~StatisticsMutexHolder() { Release(); }

private:
    zv::AutoResetEvent held_, release_;
    std::unique_ptr<std::thread> holder_;
};

class ControllerFixture : public model_test::ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        TDRRInfo::CreateMutex();
        TDRRInfo::Clear();
        theTournamentModel = new TournamentModel(uploader);
        zv::SetClock(&clock);
    }

    void TearDown() override
    {
        zv::SetClock(nullptr);
        resetLockTimeouts();
        SetTournamentStatus(nullptr);
        GenericController::SetQuizzesServletRegistrar(nullptr);
        delete theController;
        theController = nullptr;
        delete theTournamentModel;
        theTournamentModel = nullptr;
        delete theModel;
        theModel = nullptr;
        TDRRInfo::Clear();
        ModelFixture::TearDown();
    }

    // Runs the idle dispatcher n times, numbering the calls.
    std::vector<bool> Idle(SpyController& controller, int n)
    {
        std::vector<bool> results;
        for (int i = 0; i < n; ++i) {
            ++controller.call;
            results.push_back(controller.OnIdle());
        }
        return results;
    }

    std::string Log() const { return ReadFile(theLog->currentPath()); }

    model_test::RecordingUploader uploader;
    zv::ManualClock clock{1700000000};
};

} // namespace controller_test
