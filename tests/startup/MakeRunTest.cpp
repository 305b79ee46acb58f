// `make run` starts the staged program and ends as the program ends: Quit
// exits with 255 and the room window's Exit with 0, both an operator's
// normal end; any other status is a failure make must report.  The program
// is stood in for by a script with a chosen exit status, so the target's
// own handling of the status is what is checked.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../common/RunProgram.h"

namespace {

struct Case {
    int programStatus;
    bool makeSucceeds;
};

class MakeRun : public ::testing::TestWithParam<Case>
{
};

TEST_P(MakeRun, TreatsQuitAndExitAsNormalEnds)
{
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(appData, nullptr);
    const std::string build = std::string(appData) + "/build-" + std::to_string(GetParam().programStatus);
    std::filesystem::create_directories(build + "/runtime");
    const std::string program = build + "/runtime/ZVServer";
    {
        std::ofstream script(program, std::ios::trunc);
        script << "#!/bin/sh\necho started in \"$(pwd)\"\nexit " << GetParam().programStatus << "\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    // "-o build": the build prerequisite counts as done; a display is named
    // so the program is started directly.
    int status = -1;
    const std::string out = zvtest::RunProgram(
        {"env", "DISPLAY=:99", "make", "--no-print-directory", "-C", source, "-o", "build", "run", "BUILD=" + build},
        &status, true);
    EXPECT_NE(out.find("started in " + build + "/runtime"), std::string::npos) << out;
    if (GetParam().makeSucceeds)
        EXPECT_EQ(status, 0) << out;
    else
        EXPECT_NE(status, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(ExitStatus, MakeRun,
                         ::testing::Values(Case{0, true}, Case{255, true}, Case{1, false}, Case{254, false}));

} // namespace
