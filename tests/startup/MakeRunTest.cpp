// `make run` starts the staged program and ends as the program ends: Quit
// exits with 255 and the room window's Exit with 0, both an operator's
// normal end; any other status is a failure make must report.  Without a
// display the program itself is started (it then serves without windows),
// never under an invisible X server.  The program is stood in for by a
// script with a chosen exit status, so the target's own handling of the
// status and of the display is what is checked.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/RunProgram.h"

namespace {

struct Case {
    int programStatus;
    bool makeSucceeds;
    bool display;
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
    const std::string build = std::string(appData) + "/build-" + std::to_string(GetParam().programStatus) +
                              (GetParam().display ? "-x" : "");
    std::filesystem::create_directories(build + "/runtime");
    const std::string program = build + "/runtime/ZVServer";
    {
        std::ofstream script(program, std::ios::trunc);
        script << "#!/bin/sh\necho started in \"$(pwd)\" on \"[$DISPLAY]\"\nexit " << GetParam().programStatus
               << "\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    // "-o build": the build prerequisite counts as done.
    std::vector<std::string> command = {"env", "-u", "WAYLAND_DISPLAY"};
    command.push_back(GetParam().display ? "DISPLAY=:99" : "-u");
    if (!GetParam().display)
        command.push_back("DISPLAY");
    for (const char* word : {"make", "--no-print-directory", "-C", source, "-o", "build", "run"})
        command.push_back(word);
    command.push_back("BUILD=" + build);
    int status = -1;
    const std::string out = zvtest::RunProgram(command, &status, true);
    const std::string display = GetParam().display ? ":99" : "";
    EXPECT_NE(out.find("started in " + build + "/runtime on [" + display + "]"), std::string::npos) << out;
    if (GetParam().makeSucceeds)
        EXPECT_EQ(status, 0) << out;
    else
        EXPECT_NE(status, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(ExitStatus, MakeRun,
                         ::testing::Values(Case{0, true, true}, Case{255, true, true}, Case{1, false, true},
                                           Case{254, false, true}, Case{0, true, false}, Case{255, true, false},
                                           Case{1, false, false}));

} // namespace
