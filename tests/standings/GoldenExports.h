// The standings exports of one statistic, every kind in every mode, against
// the hand-written files of the small tournament in tests/standings/golden.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../model/ModelFixture.h"
#include "TournamentController.h"

namespace standings_test {

inline std::string Golden(const std::string& file)
{
    return model_test::ReadFile(model_test::SourceDir() + "/tests/standings/golden/" + file);
}

// Writes the team, individual and by-round exports in modes 0 (CSV),
// 1 (HTML) and 2 (text) into folder and compares each with its file.
inline void ExpectGoldenExports(TournamentController& controller, const wxString& statName,
                                const std::string& folder)
{
    using ExportCall = bool (TournamentController::*)(const wxString&, const wxString&, int);
    struct Kind {
        ExportCall call;
        std::string name;
    };
    const std::vector<Kind> kinds = {{&TournamentController::ExportTeamStats, "team"},
                                     {&TournamentController::ExportIndividualStats, "individual"},
                                     {&TournamentController::ExportIndividualStatsByRound, "byround"}};
    const char* extensions[] = {"csv", "html", "txt"};
    for (const Kind& k : kinds) {
        for (int mode = 0; mode < 3; ++mode) {
            const std::string file = k.name + "." + extensions[mode];
            SCOPED_TRACE(file);
            const std::string path = folder + "/" + file;
            EXPECT_TRUE((controller.*k.call)(statName, path, mode));
            const std::string golden = Golden(file);
            ASSERT_FALSE(golden.empty());
            EXPECT_EQ(model_test::ReadFile(path), golden);
        }
    }
}

} // namespace standings_test
