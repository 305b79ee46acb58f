// The seat map, seat type, arming and the seat events of the plain seat
// interface (no thread, no hardware).
#include "SeatInterface.h"
#include "USBInterface.h"
#include "ZvSerialEnum.h"
#include "SeatTestSupport.h"

#include "Config.h"
#include "WaitUntil.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Opens the scan state that only a kind's thread writes.
class OpenSeats : public SeatInterface
{
public:
    // Hands the base only the settings table; every other service field keeps its default value.
    explicit OpenSeats(Config* config) : SeatInterface(Services(config)) {}
    static SeatServices Services(Config* config)
    {
        SeatServices s;
        s.config = config;
        return s;
    }
    // These setters write the protected scan results directly, so a test can stage what a scan
    // pass would have seen: the mask of the last pass and the state read on one input.
    void SetLastMask(int mask) { lastMask = mask; }
    void SetLastState(int input, int state) { lastState[input] = state; }
};

// Collects GetInputMap for inputs 1 to 15 in order, so element 0 is input 1; an input whose seat
// is dropped shows as -1.
std::vector<int> InputMapOf(SeatInterface& seats)
{
    std::vector<int> map;
    for (int i = 1; i <= 15; ++i)
        map.push_back(seats.GetInputMap(i));
    return map;
}

// One drop scenario: the (team, seat) pairs to drop and the input map expected afterwards.
struct DropCase
{
    const char* name;
    std::vector<std::pair<int, int>> dropped;   // (team, seat)
    std::vector<int> map;                       // inputs 1..15
};

class SeatMapDrops : public ::testing::TestWithParam<DropCase> {};

// Seats within a team close up behind a dropped one. With team 0 seat 2 dropped, input 3 maps to
// -1, inputs 4 and 5 map to seat numbers 3 and 4, seat number 5 has no input, and team 1 starts
// again at input 6 with seat number 6.
TEST_P(SeatMapDrops, InputsCloseUpAroundDroppedSeats)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    for (auto [team, seat] : GetParam().dropped)
        seats.SetSeatDropped(team, seat, true);
    EXPECT_EQ(InputMapOf(seats), GetParam().map);
    // Every seat not in the dropped list must still report not dropped, so one drop does not spill
    // into another seat or team.
    for (int team = 0; team < SeatInterface::kSeatGroups; ++team)
        for (int seat = 0; seat < SeatInterface::kSeatsPerTeam; ++seat) {
            bool expected = false;
            for (auto d : GetParam().dropped)
                expected |= d == std::make_pair(team, seat);
            EXPECT_EQ(seats.IsSeatDropped(team, seat), expected) << team << "/" << seat;
        }
}

// Each instance is named from its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeatMapDrops,
    ::testing::Values(
        DropCase{"none", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        DropCase{"team0seat2", {{0, 2}}, {1, 2, -1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        DropCase{"team1seat0", {{1, 0}}, {1, 2, 3, 4, 5, -1, 6, 7, 8, 9, 11, 12, 13, 14, 15}},
        DropCase{"team2first_and_last", {{2, 0}, {2, 4}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 11, 12, 13, -1}},
        DropCase{"whole_team0", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, {-1, -1, -1, -1, -1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeatMap, UndroppingRestoresTheIdentityMap)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    // Dropping and then undropping the same seat must leave no trace in the map.
    seats.SetSeatDropped(1, 0, true);
    seats.SetSeatDropped(1, 0, false);
    EXPECT_EQ(InputMapOf(seats), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(SeatMap, DroppedSeatsAreReadFromTheSettings)
{
    // Keys are /DropSeat/team/seat; only the exact value 1 drops a seat, so both 0 and yes leave
    // it in.
    auto config = MakeSettings({"/DropSeat/0/2=1", "/DropSeat/2/4=1", "/DropSeat/1/1=0", "/DropSeat/1/3=yes"});
    OpenSeats seats(config.get());
    EXPECT_TRUE(seats.IsSeatDropped(0, 2));
    EXPECT_TRUE(seats.IsSeatDropped(2, 4));
    EXPECT_FALSE(seats.IsSeatDropped(1, 1));
    EXPECT_FALSE(seats.IsSeatDropped(1, 3));   // only "1" drops a seat
    // Team 0 seat 2 is dropped, so input 4 moves down to seat number 3, as in the parameterised
    // case.
    EXPECT_EQ(seats.GetInputMap(4), 3);
}

TEST(SeatMap, InputsOfSeatsNotEnabledAreIgnored)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    // A fresh interface has no seat enabled, so every input is ignored.
    for (int i = 1; i <= 15; ++i)
        EXPECT_TRUE(seats.IsInputIgnored(i)) << "no quizzer sits anywhere before a lineup: " << i;
    seats.SetSeatEnabled(1, 2, true);   // seat number 8
    for (int i = 1; i <= 15; ++i)
        EXPECT_EQ(seats.IsInputIgnored(i), i != 8) << i;
    EXPECT_TRUE(seats.IsSeatEnabled(1, 2));

    // Dropping team 1's seat 0 moves seat number 8 to input 9.
    seats.SetSeatDropped(1, 0, true);
    // After the drop, input 8 serves seat number 7, which is not enabled, so it is ignored, while
    // input 9 now carries seat number 8.
    EXPECT_TRUE(seats.IsInputIgnored(8));
    EXPECT_FALSE(seats.IsInputIgnored(9));
    // Input 6 is the dropped position, so it stays ignored.
    EXPECT_TRUE(seats.IsInputIgnored(6));   // dropped: ignored whatever is enabled
}

TEST(SeatMap, SeatNumbersBeyondFifteenAreNotEnabled)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    // Both pairs work out to seat number 16, past the fifteen inputs, so neither enable takes
    // effect.
    seats.SetSeatEnabled(3, 0, true);    // seat number 16
    seats.SetSeatEnabled(2, 5, true);    // seat number 16 again
    for (int set = 0; set < SeatInterface::kSeatGroups; ++set)
        for (int seat = 0; seat < SeatInterface::kSeatsPerTeam; ++seat)
            EXPECT_FALSE(seats.IsSeatEnabled(set, seat));
    EXPECT_FALSE(seats.IsSeatEnabled(3, 0));
}

TEST(SeatMap, SeatStateComesFromTheInputServingTheSeat)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    seats.SetSeatDropped(0, 1, true);   // input 3 serves seat number 2, seat number 5 has no input
    // Team 0 index 1 is seat number 2, which input 3 now serves, so input 3's state decides it.
    // Whatever input 2 holds reaches no seat, and seat number 5 has no input at all.
    seats.SetLastState(3, 3);
    seats.SetLastState(2, 2);           // input 2 serves nothing now
    EXPECT_TRUE(seats.IsSeatDown(0, 1));
    EXPECT_FALSE(seats.IsSeatDown(0, 0));
    EXPECT_FALSE(seats.IsSeatDown(0, 4));
}

// One seat-type scenario: the settings lines, the expected type, and text the log must contain, or
// an empty string when no illegal-type error may appear.
struct TypeCase
{
    const char* name;
    std::vector<std::string> lines;
    int type;
    const char* logged;   // "" when nothing is logged
};

class SeatTypeSetting : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SeatTypeSetting, IsReadAtConstruction)
{
    auto config = MakeSettings(GetParam().lines);
    // Log size before construction, so only text the constructor writes is searched.
    std::size_t mark = LogText().size();
    OpenSeats seats(config.get());
    EXPECT_EQ(seats.GetSeatType(), GetParam().type);
    std::string log = LogText().substr(mark);
    // An empty expected text instead asserts that no illegal-type error was logged at all.
    if (*GetParam().logged)
        EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("Illegal seat type"), std::string::npos) << log;
}

// Only 1 and 2 are kept. Any other value, an empty value or a missing key falls back to type 1 and
// logs the message followed by the raw value; the empty and missing cases only require the message
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeatTypeSetting,
    ::testing::Values(TypeCase{"two", {"/SeatType=2"}, 2, ""},
                      TypeCase{"one", {"/SeatType=1"}, 1, ""},
                      TypeCase{"three", {"/SeatType=3"}, 1, "Illegal seat type 3"},
                      TypeCase{"empty", {"/SeatType="}, 1, "Illegal seat type "},
                      TypeCase{"missing", {}, 1, "Illegal seat type "},
                      TypeCase{"word", {"/SeatType=two"}, 1, "Illegal seat type two"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeatType, TheShippedSettingsFileStartsWithoutAnError)
{
    // Needs ZV_RUNTIME_DIR to name the runtime folder; the test fails, not skips, when it is
    // unset.
    const char* runtime = std::getenv("ZV_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    std::ifstream in(std::string(runtime) + "/zorvane.ini");
    ASSERT_TRUE(in) << runtime;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The shipped lines are copied into a test settings file in the working folder, so the real
    // file is never written.
    auto config = MakeSettings(lines);
    std::size_t mark = LogText().size();
    OpenSeats seats(config.get());
    // The shipped settings must give type 1 without logging an illegal-type error.
    EXPECT_EQ(seats.GetSeatType(), 1);
    EXPECT_EQ(LogText().find("Illegal seat type", mark), std::string::npos) << LogText().substr(mark);
}

TEST(SeatType, IllegalValueIsLoggedAsAnError)
{
    auto config = MakeSettings({"/SeatType=3"});
    OpenSeats seats(config.get());
    std::string log = LogText();
    std::size_t at = log.find("Illegal seat type 3");
    ASSERT_NE(at, std::string::npos) << log;
    // Steps back from the message to the start of its log line, which begins with a newline and an
    // opening bracket. The header between them must name the ERROR level and the source file.
    std::size_t head = log.rfind("\n[", at);
    ASSERT_NE(head, std::string::npos);
    EXPECT_NE(log.substr(head, at - head).find("  ERROR SeatInterface.cpp "), std::string::npos) << log.substr(head, at - head);
}

TEST(SeatType, SetSeatTypeWritesAndSavesTheSettingsFile)
{
    // The file gets a name of its own, so saving it does not touch the file the other tests use.
    auto config = MakeSettings({"/SeatType=1", "/Other=x"}, "seattype.ini");
    OpenSeats seats(config.get());
    seats.SetSeatType(2);
    EXPECT_EQ(seats.GetSeatType(), 2);
    // Reads the file back from disk to prove SetSeatType saved it, not just changed the value in
    // memory. The old line must be replaced, not joined by a second one.
    std::ifstream in(toNarrow(config->path()));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("/SeatType=2"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("/SeatType=1"), std::string::npos) << text.str();
}

TEST(Arming, BaseArmAnswersWhetherTheLastPassWasClear)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());

    // The pause starts cleared, so each step shows whether Arm changed it.
    seats.SetScanPause(false);
    seats.SetLastMask(0);
    // A clear last pass (mask 0) lets arming succeed, and success pauses the scan.
    EXPECT_TRUE(seats.Arm(true));
    EXPECT_TRUE(seats.IsArmed());
    EXPECT_TRUE(seats.IsScanPaused());

    seats.SetScanPause(false);
    seats.SetLastMask(0x0010);
    // Any set bit in the last mask here refuses the arming, yet the interface still counts as
    // armed.
    EXPECT_FALSE(seats.Arm(true));
    EXPECT_TRUE(seats.IsArmed());
    EXPECT_FALSE(seats.IsScanPaused()) << "a refused arming leaves the pause alone";

    seats.SetLastMask(0);
    // Disarming answers false in both cases checked and leaves the pause as it found it: cleared
    // here, set in the next step.
    EXPECT_FALSE(seats.Arm(false));
    EXPECT_FALSE(seats.IsArmed());
    EXPECT_FALSE(seats.IsScanPaused());
    seats.SetScanPause(true);
    EXPECT_FALSE(seats.Arm(false));
    EXPECT_TRUE(seats.IsScanPaused());
}

TEST(PlainInterface, StopReturnsAtOnceAndNothingIsScanned)
{
    auto config = MakeSettings({});
    OpenSeats seats(config.get());
    {
        zv_test::HangGuard guard("Stop of an interface without a scan thread");
        // With no scan thread to stop, Stop returns -1 at once.
        EXPECT_EQ(seats.Stop(0), -1);
    }
    EXPECT_FALSE(seats.IsRunning());
    EXPECT_FALSE(seats.Diagnose());
    // Even without hardware, the interface reports three teams of five seats and an empty version.
    EXPECT_EQ(seats.GetNumberOfTeams(), 3);
    EXPECT_EQ(seats.GetSeatsPerTeam(), 5);
    EXPECT_EQ(seats.GetVersion(), wxString());
    for (int set = 0; set < SeatInterface::kSeatGroups; ++set)
        for (int seat = 0; seat < SeatInterface::kSeatsPerTeam; ++seat)
            EXPECT_FALSE(seats.IsSeatDown(set, seat));
}

TEST(SeatEvents, CloneCarriesEveryFieldWithTheWindowId)
{
    // All four time fields carry distinct values, so a field that Clone dropped would show.
    SeatTime t;
    t.time = 1700000000;
    t.millitm = 321;
    t.timezone = 300;
    t.dstflag = 1;
    // The arguments are set, seat, order, time and selected, as the getters below read them back.
    JumpReport report(2, 4, 1, t, true);
    report.SetDown(true);
    // Clone returns a new event that the caller owns; the unique_ptr frees it.
    std::unique_ptr<wxEvent> clone(report.Clone());
    auto* copy = dynamic_cast<JumpReport*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone must carry id 6700 even though the report was built without one.
    EXPECT_EQ(copy->GetId(), 6700);
    EXPECT_EQ(copy->GetEventType(), JumpReportEventType);
    EXPECT_EQ(copy->GetSet(), 2);
    EXPECT_EQ(copy->GetSeat(), 4);
    EXPECT_EQ(copy->GetOrder(), 1);
    EXPECT_TRUE(copy->IsDown());
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(copy->GetTime(), t);

    HardwareReport hw(2);
    std::unique_ptr<wxEvent> hwClone(hw.Clone());
    auto* hwCopy = dynamic_cast<HardwareReport*>(hwClone.get());
    ASSERT_NE(hwCopy, nullptr);
    EXPECT_EQ(hwCopy->GetId(), 6700);
    EXPECT_EQ(hwCopy->GetEventType(), HardwareReportEventType);
    EXPECT_EQ(hwCopy->GetCode(), 2);
    // The two event types must differ, or a handler for one kind would also receive the other.
    EXPECT_NE(JumpReportEventType, HardwareReportEventType);
}

TEST(SeatEvents, PayloadCopyMatchesNoEventTableEntry)
{
    SeatTime t;
    t.time = 5;
    JumpReport report(1, 3, 1, t, false);
    report.SetDown(true);
    // The payload-only copy keeps the data but gets id 0 and wxEVT_NULL, so it matches no event
    // table entry.
    JumpReport payload(report, SeatEventPayloadOnly{});
    EXPECT_EQ(payload.GetId(), 0);
    EXPECT_EQ(payload.GetEventType(), wxEVT_NULL);
    EXPECT_EQ(payload.GetSet(), 1);
    EXPECT_EQ(payload.GetSeat(), 3);
    EXPECT_TRUE(payload.IsDown());
    EXPECT_EQ(payload.GetTime(), t);

    HardwareReport hw(1);
    HardwareReport hwPayload(hw, SeatEventPayloadOnly{});
    EXPECT_EQ(hwPayload.GetId(), 0);
    EXPECT_EQ(hwPayload.GetEventType(), wxEVT_NULL);
    EXPECT_EQ(hwPayload.GetCode(), 1);
}

TEST(SeatEvents, PostingWithoutARoomWindowLosesTheReport)
{
    // With no target registered the post fails and the report is lost. The recorder registers
    // itself on construction and unregisters on destruction.
    SetSeatEventTarget(nullptr);
    EXPECT_FALSE(PostSeatEvent(HardwareReport(2)));
    EventRecorder room;
    EXPECT_TRUE(PostSeatEvent(HardwareReport(2)));
    // The recorder took the event through QueueEvent, so its code is visible at once without an
    // event loop.
    EXPECT_EQ(room.HardwareCodes(), std::vector<int>{2});
}

TEST(SeatTimeStamps, DifferenceBorrowsFromTheSeconds)
{
    SeatTime a, b;
    a.time = 100;
    a.millitm = 900;
    b.time = 102;
    b.millitm = 50;
    // Worked example: 102 - 100 seconds is 2000 ms, and going from 900 to 50 ms takes off 850,
    // which gives 1150.
    EXPECT_EQ(SeatTimeDiffMs(a, b), 1150);
    EXPECT_EQ(SeatTimeDiffMs(a, a), 0);
}

} // namespace

namespace {

// Each reading returns the start time plus one more second than the last: start, start + 1 s,
// start + 2 s, and so on.
class SecondPerReadingClock : public zv::Clock
{
public:
    std::chrono::system_clock::time_point Now() const override
    {
        return start_ + std::chrono::seconds(readings_++);
    }

private:
    std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
    // Mutable and atomic, so the const Now can count readings from any thread.
    mutable std::atomic<int> readings_{0};
};

TEST(UsbPlaceholder, ReadsNoSeatsAndMeasuresAboutTwelveThousandFiveHundred)
{
    EventRecorder room;
    auto config = MakeSettings({});
    // An empty device tree, so the USB interface finds no ports.
    std::string root = FreshFolder("sys_usb");
    zv::SerialPortSystem ports(root, root);
    SeatServices services;
    services.config = config.get();
    // Reports the application as ready at once.
    services.appReady = [] { return true; };
    // The calibration reads the clock before and after its one-second
    // sleep; this clock moves a second at every reading.
    SecondPerReadingClock clock;
    services.clock = &clock;
    std::size_t mark = LogText().size();
    USBInterface seats(services, &ports);
    // Under this clock the calibration must report 12500 loops, and the same value must appear in
    // the log after BogoLoops.
    int loops = seats.GetBogoLoops();
    EXPECT_EQ(loops, 12500);
    EXPECT_NE(LogText().substr(mark).find("BogoLoops " + std::to_string(loops)), std::string::npos);
    EXPECT_FALSE(seats.Diagnose());
    seats.SetSeatEnabled(0, 0, true);
    EXPECT_FALSE(seats.IsSeatDown(0, 0));
    // With no seat ever down, arming succeeds.
    EXPECT_TRUE(seats.Arm(true)) << "nothing ever sets a seat down";
    // Stop returns -1 here as on the plain interface, and no jump or hardware report reaches the
    // recorder.
    EXPECT_EQ(seats.Stop(0), -1);
    EXPECT_EQ(room.JumpCount(), 0u);
    EXPECT_TRUE(room.HardwareCodes().empty());
}

} // namespace
