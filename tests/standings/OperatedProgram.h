// The hand-scored tournament of tests/standings/data in the built
// program, worked by an operator at its main window and by a station.
//
// Include it after every other header (it brings Xlib's macros).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "ProgramOperator.h"

namespace standings_program {

using namespace std::chrono_literals;
using zvtest::Desktop;
using zvtest::Event;
using zvtest::Eventually;
using zvtest::Operator;
using zvtest::OutputTail;
using zvtest::RunProgram;
using zvtest::ServerProcess;
using zvtest::Standings;

inline const char kKey[] = "standings-test-key";

// A data folder with the tournament file and the schedule of the
// hand-scored tournament (tests/standings/data), the program started on a
// screen of the given size, its file reached by sqlite3, a station's score
// events, and the standings of a program started afresh on a copy of the
// file.
class OperatedProgram : public zvtest::ProgramFixture
{
public:
    explicit OperatedProgram(std::pair<int, int> screen) : screen_(screen) {}

protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        source = std::getenv("ZV_SOURCE_DIR");
        const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
        shots = dir ? dir : "";
        folder = Prepare(appData, port);
        file = folder + "/ZVServer2.sdb";
        // A blank tournament file with the statistic "Prelims".
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", file);
        ASSERT_EQ(RunProgram({"sqlite3", file, "insert into statitems values ('Prelims', -1);"}), "");
    }

    // A data folder with the schedule that puts every round into the
    // statistic; answers the folder.
    std::string Prepare(const std::string& data, int httpPort)
    {
        const std::string f = zvtest::FreshDataFolder(
            data, "/Http/Port=" + std::to_string(httpPort) + "\n/Tournament/ScoreEventKey=" + kKey + "\n");
        std::filesystem::copy_file(source + "/tests/standings/data/schedule.src", f + "/namesched.src");
        return f;
    }

    std::unique_ptr<ServerProcess> Start(const Desktop& desktop, const std::string& data)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        return zvtest::StartOnDisplay(desktop.name(), runtime, data);
    }

    static void Stop(ServerProcess& program)
    {
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.WaitExit(60s), 0) << OutputTail(program.output());
        // The failure shows the output around the first warning, which the
        // tail of a long run has left behind.
        const std::string out = program.output();
        const size_t critical = out.find("Gtk-CRITICAL");
        EXPECT_EQ(critical, std::string::npos)
            << out.substr(critical == std::string::npos || critical < 3000 ? 0 : critical - 3000, 6000);
    }

    // sqlite3 on the running program's file: it waits for the program's
    // brackets to let go.
    std::string Sql(const std::string& statements)
    {
        return RunProgram({"sqlite3", "-cmd", ".timeout 10000", file, statements}, nullptr, true);
    }

    // Waits until an audit pass that started after mark (a place in the
    // program's output) has ended.
    static bool PassAfter(const ServerProcess& program, size_t mark)
    {
        return Eventually([&] {
            const std::string out = program.output();
            const size_t start = out.rfind("In Idle: Auditing Quizzes\n");
            return start != std::string::npos && start >= mark &&
                   out.find("In Idle: Auditing Quizzes Done", start) != std::string::npos;
        }, 120s);
    }

    // A station's signed score events for a game of the tournament (Round
    // 4 unless told), each answered with the proof of its storing.
    void Station(const std::vector<Event>& events, const std::string& round = "Round 4")
    {
        int status = -1;
        const std::string answers =
            zvtest::StationSends(port, kKey, source, appData + "/order.json", round, events, "proof", &status);
        ASSERT_EQ(status, 0) << answers;
    }

    // The station's events, then the audit pass they ask for.  A pass that
    // began while they arrived may have missed the last ones, and the one
    // it leaves asked for may have begun before the test looks: the
    // station sends its last event once more (as it does until it sees the
    // proof), and the pass awaited begins after every event was stored.
    void Send(const ServerProcess& program, const std::vector<Event>& events)
    {
        ASSERT_NO_FATAL_FAILURE(Station(events));
        const size_t mark = program.output().size();
        ASSERT_NO_FATAL_FAILURE(Station({events.back()}));
        ASSERT_TRUE(PassAfter(program, mark)) << OutputTail(program.output());
    }

    // What a program started afresh on a copy of the running program's
    // file gives, on a screen of its own, into *standings.  A fatal
    // failure when that screen or program does not come up: the caller
    // goes no further (ASSERT_NO_FATAL_FAILURE).
    void Fresh(const std::string& step, Standings* standings)
    {
        const std::string data = appData + "-fresh";
        const std::string freshFolder = Prepare(data, zvtest::FreePort());
        ASSERT_EQ(Sql(".backup '" + freshFolder + "/ZVServer2.sdb'"), "");
        if (!freshDesktop)
            freshDesktop = std::make_unique<Desktop>(screen_.first, screen_.second);
        ASSERT_TRUE(freshDesktop->ok()) << "Xvfb or openbox did not start";
        auto program = Start(*freshDesktop, data);
        ASSERT_TRUE(program->WaitFor("In Idle: Auditing Quizzes Done", 120s)) << OutputTail(program->output());
        const Operator fresh(*freshDesktop, *program, std::string());
        fresh.OpenStatistic();
        *standings = fresh.Export(data + "/exports/" + step);
        Stop(*program);
    }

    std::string source, shots, folder, file;
    std::unique_ptr<Desktop> freshDesktop;

private:
    std::pair<int, int> screen_;
};

} // namespace standings_program
