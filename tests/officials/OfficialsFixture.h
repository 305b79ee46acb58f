// Shared set-up of the administration and event-service tests: the servlet
// fixture's tournament file and settings, an empty game registry, a
// private quiz model standing in for the room's, and a tournament
// controller (which makes the rule controller theController).
#pragma once

#include <memory>

#include "../servlets/ServletFixture.h"
#include "GenericController.h"
#include "GenericModel.h"
#include "TDRRInfo.h"
#include "TournamentController.h"

namespace officials_test {

class ControllerFixture : public servlets_test::ServletFixture
{
protected:
    void SetUp() override
    {
        ServletFixture::SetUp();
        TDRRInfo::CreateMutex();
        TDRRInfo::Clear();
        previousModel = theModel;
        model = GenericModel::CreateReplayModel();
        theModel = model.get();
        controller = std::make_unique<TournamentController>();
    }
    void TearDown() override
    {
        controller.reset();
        delete theController;
        theController = nullptr;
        theModel = previousModel;
        TDRRInfo::Clear();
        ServletFixture::TearDown();
    }

    std::unique_ptr<GenericModel> model;
    GenericModel* previousModel = nullptr;
    std::unique_ptr<TournamentController> controller;
};

} // namespace officials_test
