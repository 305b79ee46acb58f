// Hooks through which the quiz model reaches the job subsystem, which is
// built above the model.  The job subsystem installs them at start-up;
// until then they do nothing.
#pragma once

#include <functional>
#include <string>

class GenericModel;
class ScoreEvent;

struct ModelHooks
{
    // Queue the signed upload of one score event for this model's
    // tournament server.  Called only when the model is not in server mode.
    std::function<void(GenericModel& model, const ScoreEvent& event)> uploadScoreEvent;
    // Tell the job runner the tournament server's host (narrow text).
    std::function<void(const std::string& host)> setJobServerHost;
};

// The process-wide hooks (set once at start-up, before the models are made).
ModelHooks& TheModelHooks();
