// The parallel-port seats on the simulated multiplexer.
#include "LptInterface.h"
#include "SeatTestSupport.h"
#include "WaitUntil.h"

#include "Config.h"
#include "Prompt.h"
#include "ZvPortIO.h"

#include <chrono>
#include <thread>

namespace {

// Each input's status bit is bit i of the mask, so Input(4) is 0x0010, the lastMask the type 1
// case expects when input 4 alone is down.
constexpr std::uint32_t Input(int i) { return 1u << i; }

// A simulated multiplexer at base 0x378, a settings object built from the given lines, and an
// LptInterface wired to both; the scan thread waits on appReady, so a test builds the station not
// ready, sets seats and status bits, and only then lets the first pass run.
struct Station
{
    explicit Station(std::vector<std::string> lines = {}, bool ready = true,
                     std::function<void(std::uint16_t)> onSelect = nullptr)
        : config(MakeSettings(lines)), mux(0x378)
    {
        // The hook runs on every input selection, from whichever thread selects, so a test can
        // slow the scan without touching the interface.
        if (onSelect)
            mux.OnSelect(std::move(onSelect));
        SeatServices services;
        services.config = config.get();
        services.appReady = [this] { return appReady.load(); };
        // Set before the interface is made, so the scan thread never sees the default true when a
        // test asked for false.
        appReady = ready;
        LptServices lpt;
        lpt.port = &mux;
        // The scan thread records sounds while the test thread reads them, hence the lock here and
        // in Sounds.
        lpt.playSound = [this](const std::string& path) {
            std::lock_guard<std::mutex> lock(soundMutex);
            sounds.push_back(path);
        };
        seats = std::make_unique<LptInterface>(services, lpt);
    }
    // Stops the scan before the members go; seats is declared last so it is destroyed first, while
    // the mux, config and sound list its lambdas use still exist.
    ~Station() { seats->Stop(0); }

    void EnableAll()
    {
        for (int set = 0; set < SeatInterface::kSeatGroups; ++set)
            for (int seat = 0; seat < SeatInterface::kSeatsPerTeam; ++seat)
                seats->SetSeatEnabled(set, seat, true);
    }

    // Waits until the scan has run at least n more passes (30 accesses each).
    bool WaitPasses(int n)
    {
        // Counts from the accesses already made, so n = 3 means 90 more than now; a scan that
        // stalls for five seconds gives false instead of hanging.
        std::uint64_t target = mux.Accesses() + 30u * n;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mux.Accesses() < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::string> Sounds()
    {
        std::lock_guard<std::mutex> lock(soundMutex);
        return sounds;
    }

    EventRecorder room;
    std::unique_ptr<Config> config;
    zv::SimulatedSeatMux mux;
    std::atomic<bool> appReady{true};
    std::mutex soundMutex;
    std::vector<std::string> sounds;
    std::unique_ptr<LptInterface> seats;
};

// Compared with == and printed with operator<< so that EXPECT_EQ on whole vectors of reports shows
// which seat differs.
struct Seat
{
    int set, seat;
    bool down;
    bool operator==(const Seat&) const = default;
};

// Keeps the reports' order, so tests check the order seats were reported in as well as which
// seats.
std::vector<Seat> SeatsOf(const std::vector<JumpReport>& reports)
{
    std::vector<Seat> out;
    for (auto& r : reports)
        out.push_back({r.GetSet(), r.GetSeat(), r.IsDown()});
    return out;
}

std::ostream& operator<<(std::ostream& o, const Seat& s)
{
    return o << "(" << s.set << "," << s.seat << (s.down ? ",down)" : ",up)");
}

struct FirstPassCase
{
    const char* name;
    int seatType;
    // Type 1 seats read down when their bit is set; type 2 seats read down when it is clear, as
    // the all_clear and all_set cases show.
    std::uint32_t bits;                          // status bit 0x08 per input
    std::vector<std::pair<int, int>> dropped;    // physical seats
    std::vector<int> notEnabled;                 // seat numbers without a quizzer
    std::vector<Seat> downReports;               // the reports with down = true
    // Every served input that is not down gives an up report on the first pass, enabled or not.
    int upReports;
    int lastMask;
};

class LptFirstPass : public ::testing::TestWithParam<FirstPassCase> {};

TEST_P(LptFirstPass, ReportsEveryServedInput)
{
    const auto& c = GetParam();
    Station st({"/SeatType=" + std::to_string(c.seatType)}, false);
    for (auto [team, seat] : c.dropped)
        st.seats->SetSeatDropped(team, seat, true);
    st.EnableAll();
    // Seat numbers count from 1 across sets of five: number 4 is set 0, seat 3; number 6 is set 1,
    // seat 0.
    for (int n : c.notEnabled)
        st.seats->SetSeatEnabled((n - 1) / 5, (n - 1) % 5, false);
    st.mux.SetStatusBits(c.bits);
    st.appReady = true;

    // Waits for the full first pass, then three more passes so any late or duplicate report would
    // show up in the counts.
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= std::size_t(c.upReports) + c.downReports.size(); }));
    ASSERT_TRUE(st.WaitPasses(3));
    auto reports = SeatsOf(st.room.Jumps());
    std::vector<Seat> down;
    int up = 0;
    for (auto& r : reports)
        if (r.down)
            down.push_back(r);
        else
            ++up;
    EXPECT_EQ(down, c.downReports);
    EXPECT_EQ(up, c.upReports);
    EXPECT_EQ(st.seats->GetLastMask(), c.lastMask);
    // Builds both vectors in report order, so a down report out of input order fails the
    // comparison.
    EXPECT_FALSE(st.seats->IsArmed()) << "a pass with changes disarms";
}

// type1_input4_ignored: seat 4 has no quizzer, so input 4 gives an up report instead of down and
// leaves the mask 0; with input 6 dropped only 14 inputs are served, 13 up plus one down.
INSTANTIATE_TEST_SUITE_P(
    Cases, LptFirstPass,
    ::testing::Values(
        FirstPassCase{"type1_input4", 1, Input(4), {}, {}, {{0, 3, true}}, 14, 0x0010},
        FirstPassCase{"type1_input4_ignored", 1, Input(4), {}, {4}, {}, 15, 0x0000},
        FirstPassCase{"type2_all_clear", 2, 0, {}, {},
                      {{0, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, true}, {0, 4, true},
                       {1, 0, true}, {1, 1, true}, {1, 2, true}, {1, 3, true}, {1, 4, true},
                       {2, 0, true}, {2, 1, true}, {2, 2, true}, {2, 3, true}, {2, 4, true}},
                      0, 0xFFFE},
        FirstPassCase{"type2_all_set", 2, 0xFFFE, {}, {}, {}, 15, 0},
        // Input 6 is dropped: input 7 serves seat number 6 (set 1, seat 0)
        // and input 6 yields no report at all.
        FirstPassCase{"type1_dropped_team1seat0", 1, Input(6) | Input(7), {{1, 0}}, {}, {{1, 0, true}}, 13, 0x0080}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LptScan, AllTypeTwoSeatsDownLogsOneMultipleJump)
{
    // Only the log written after this mark is searched, so earlier tests' lines cannot satisfy the
    // checks.
    std::size_t mark = LogText().size();
    Station st({"/SeatType=2"}, false);
    st.EnableAll();
    st.mux.SetStatusBits(0);
    st.appReady = true;
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 15; }));
    ASSERT_TRUE(st.WaitPasses(2));
    std::string log = LogText().substr(mark);
    EXPECT_NE(log.find("Multiple jump! - 0xffff"), std::string::npos) << log;
    // The header row under a multiple jump lists seat numbers 1 to 15 in hex digits, in three
    // groups of five.
    EXPECT_NE(log.find("\n1 2 3 4 5      6 7 8 9 a      b c d e f\n"), std::string::npos) << log;
}

TEST(LptScan, TwoPressesInOnePassShareATimeStampInInputOrder)
{
    std::size_t mark = LogText().size();
    Station st({"/SeatType=1"}, false);
    st.EnableAll();
    st.appReady = true;
    // Type 1 with no bits set: the first pass reports all 15 seats up; clearing the recorder
    // afterwards leaves only the reports this test causes.
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 15; }));
    ASSERT_TRUE(st.WaitPasses(2));
    st.room.Clear();

    // Input(9) | Input(3) is 0x0208, the mask the log line must show; input 3 serves (0,2) and
    // input 9 serves (1,3), so that is the expected report order.
    st.mux.SetStatusBits(Input(9) | Input(3));
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 2; }));
    ASSERT_TRUE(st.WaitPasses(3));
    auto reports = st.room.Jumps();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(SeatsOf(reports), (std::vector<Seat>{{0, 2, true}, {1, 3, true}}));
    EXPECT_EQ(reports[0].GetTime(), reports[1].GetTime());
    EXPECT_EQ(reports[0].GetOrder(), 1);
    EXPECT_FALSE(reports[0].IsSelected());
    EXPECT_EQ(reports[0].GetId(), 6700);
    std::string log = LogText().substr(mark);
    EXPECT_NE(log.find("Multiple jump! - 0x0208"), std::string::npos) << log;
    EXPECT_TRUE(st.seats->IsSeatDown(0, 2));
    EXPECT_TRUE(st.seats->IsSeatDown(1, 3));
    EXPECT_FALSE(st.seats->IsSeatDown(0, 3));

    // Both released in one pass: two reports, not a multiple jump.
    st.room.Clear();
    mark = LogText().size();
    st.mux.SetStatusBits(0);
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 2; }));
    ASSERT_TRUE(st.WaitPasses(3));
    // Releases are reported like presses, in input order, and no multiple-jump line is logged for
    // them.
    EXPECT_EQ(SeatsOf(st.room.Jumps()), (std::vector<Seat>{{0, 2, false}, {1, 3, false}}));
    EXPECT_EQ(LogText().substr(mark).find("Multiple jump!"), std::string::npos);
}

TEST(LptScan, ArmingRefusedWhileASeatIsDownAndAcceptedOnceClear)
{
    Station st({"/SeatType=1"}, false);
    st.EnableAll();
    // Input 5 held down from the start, so seat (1,0) is down when arming is tried.
    st.mux.SetStatusBits(Input(5));
    st.appReady = true;
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 15; }));
    ASSERT_TRUE(st.WaitPasses(2));
    EXPECT_FALSE(st.seats->Arm(true));
    EXPECT_TRUE(st.seats->IsArmed());

    st.mux.SetStatusBits(0);
    // The 16th report is the up report for input 5, after the 15 of the first pass.
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 16; }));
    ASSERT_TRUE(st.WaitPasses(2));
    EXPECT_TRUE(st.seats->Arm(true));
    EXPECT_TRUE(st.seats->IsScanPaused());
}

TEST(LptScan, CalibratingDuringAScanGivesNoFalseReport)
{
    // The scan thread dawdles between selecting an input and reading it, as
    // a slow port would, so that a calibration that did not wait for the
    // pass to end would select other inputs under it.
    const auto testThread = std::this_thread::get_id();
    // Only threads other than the test thread are slowed, so the scan thread lags while Calibrate,
    // called from the test thread, runs at full speed.
    Station st({"/SeatType=1"}, false, [testThread](std::uint16_t) {
        if (std::this_thread::get_id() != testThread)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    st.EnableAll();
    // This seat is already down before the recorder is cleared, so any report after the clear
    // would be a false one.
    st.mux.SetStatusBits(Input(15));   // the one seat down is the last one scanned
    st.appReady = true;
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 15; }));
    ASSERT_TRUE(st.WaitPasses(2));
    st.room.Clear();
    // Armed and unpaused: the scan runs flat out, beside the calibration.
    st.seats->Arm(true);
    st.seats->SetScanPause(false);
    ASSERT_TRUE(st.seats->IsArmed());
    for (int round = 0; round < 2; ++round) {
        // Fifty passes before each calibration, so it is measured while the scan is running.
        ASSERT_TRUE(st.WaitPasses(50));
        EXPECT_GT(st.seats->Calibrate(), 0);
    }
    ASSERT_TRUE(st.WaitPasses(5));
    EXPECT_EQ(SeatsOf(st.room.Jumps()), std::vector<Seat>{});
}

TEST(LptScan, StopEndsTheScanThreadBeforeReturning)
{
    Station st;
    st.EnableAll();
    ASSERT_TRUE(st.WaitPasses(2));
    // Stop returns the value it is given.
    EXPECT_EQ(st.seats->Stop(7), 7);
    EXPECT_TRUE(st.seats->ThreadEnded()) << "no pass may run after Stop returned";
}

TEST(LptScan, ThreadWaitsForTheApplicationBeforeTouchingThePort)
{
    Station st({}, false);
    // Construction has already used the port for calibration; any access past this count would
    // come from the scan thread.
    std::uint64_t calibrated = st.mux.Accesses();   // construction calibrates on this thread
    // Parked until the application is ready, the port untouched.
    ASSERT_TRUE(zv_test::WaitUntil([&] { return st.seats->IsNapping(); }));
    EXPECT_EQ(st.mux.Accesses(), calibrated);
    EXPECT_EQ(st.room.JumpCount(), 0u);
    st.appReady = true;
    EXPECT_TRUE(st.WaitPasses(1));
    // Once the application is ready the scan runs at least one pass and leaves the control
    // register at 0.
    EXPECT_EQ(st.mux.Control(), 0);
}

TEST(LptScan, TestSeatSoundsNameThePhysicalInput)
{
    Station st({"/SeatType=1"}, false);
    // Dropping (2,0) shifts set 2 one input up, so 14 inputs are served and 14 up reports end the
    // first pass.
    st.seats->SetSeatDropped(2, 0, true);   // input 12 now serves seat number 11
    st.EnableAll();
    st.appReady = true;
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 14; }));
    ASSERT_TRUE(st.WaitPasses(2));
    st.room.Clear();
    st.seats->SetTestSeats(true);
    st.mux.SetStatusBits(Input(12));
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 1; }));
    ASSERT_TRUE(st.WaitPasses(2));
    EXPECT_EQ(SeatsOf(st.room.Jumps()), (std::vector<Seat>{{2, 0, true}}));
    // Turning on test seats makes a press also play sounds; the paths are checked in the order
    // they were played.
    EXPECT_EQ(st.Sounds(), (std::vector<std::string>{"sounds/green.wav", "sounds/two.wav"}));
}

struct AddressCase
{
    const char* name;
    const char* setting;
    int data;
};

class LptAddressSetting : public ::testing::TestWithParam<AddressCase> {};

// The status and control ports always sit at data + 1 and data + 2, whichever address was chosen.
TEST_P(LptAddressSetting, ChoosesThePorts)
{
    Station st({std::string("/LptIOAddress=") + GetParam().setting}, false);
    EXPECT_EQ(st.seats->GetDataPort(), GetParam().data);
    EXPECT_EQ(st.seats->GetStatusPort(), GetParam().data + 1);
    EXPECT_EQ(st.seats->GetControlPort(), GetParam().data + 2);
}

// The setting is read in decimal: 632 is 0x278; 65534 is taken, but 65535, zero, negative, empty
// or non-numeric settings leave the 0x378 default.
INSTANTIATE_TEST_SUITE_P(Cases, LptAddressSetting,
                         ::testing::Values(AddressCase{"lpt2", "632", 0x278},
                                           AddressCase{"top", "65534", 65534},
                                           AddressCase{"too_large", "65535", 0x378},
                                           AddressCase{"zero", "0", 0x378},
                                           AddressCase{"negative", "-8", 0x378},
                                           AddressCase{"empty", "", 0x378},
                                           AddressCase{"word", "lpt", 0x378}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OptionCase
{
    const char* name;
    const char* option;
    const char* value;
    int data;
};

class LptSetOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(LptSetOption, MovesThePortsOnlyForAUsableAddress)
{
    Station st({}, false);
    st.seats->SetOption(GetParam().option, GetParam().value);
    EXPECT_EQ(st.seats->GetDataPort(), GetParam().data);
    EXPECT_EQ(st.seats->GetControlPort(), GetParam().data + 2);
}

// The option name matches in any case and 700 is taken as given; another name, zero or 65535
// leaves the ports at 0x378.
INSTANTIATE_TEST_SUITE_P(Cases, LptSetOption,
                         ::testing::Values(OptionCase{"address", "LptIOAddress", "632", 0x278},
                                           OptionCase{"any_case", "lptioaddress", "700", 700},
                                           OptionCase{"other_name", "IOAddress", "632", 0x378},
                                           OptionCase{"zero", "LptIOAddress", "0", 0x378},
                                           OptionCase{"too_large", "LptIOAddress", "65535", 0x378}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LptScan, ScanFollowsANewAddress)
{
    Station st({"/SeatType=1"}, false);
    st.EnableAll();
    st.appReady = true;
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 15; }));
    st.room.Clear();
    // The simulated ports move first; the scan reads input 1 as seat (0,0) down only if it has
    // moved to 632, that is 0x278, as well.
    st.mux.SetBase(0x278);
    st.seats->SetOption("LptIOAddress", "632");
    st.mux.SetStatusBits(Input(1));
    ASSERT_TRUE(st.room.WaitFor([&] { return st.room.JumpCount() >= 1; }));
    EXPECT_EQ(SeatsOf(st.room.Jumps()).front(), (Seat{0, 0, true}));
}

TEST(LptCalibration, MeasuresPassesPerSecondAndLogsThem)
{
    std::size_t mark = LogText().size();
    Station st({}, false);
    int loops = st.seats->GetBogoLoops();
    EXPECT_GT(loops, 0);
    // At least 12500 passes of 30 accesses each, 375000 in all, are made during construction.
    EXPECT_GE(st.mux.Accesses(), 12500u * 30u);
    EXPECT_NE(LogText().substr(mark).find("BogoLoops " + std::to_string(loops)), std::string::npos);
    EXPECT_FALSE(st.seats->Diagnose());
}

TEST(LptCalibration, AClockThatDoesNotMoveGivesAFigureNotACrash)
{
    // A clock that never advances during the measurement, with the application never ready so the
    // scan thread stays off the port.
    zv::ManualClock frozen(1700000000);
    auto config = MakeSettings({});
    zv::SimulatedSeatMux mux;
    SeatServices services;
    services.config = config.get();
    services.clock = &frozen;
    services.appReady = [] { return false; };
    LptServices lpt;
    lpt.port = &mux;
    LptInterface seats(services, lpt);
    EXPECT_EQ(seats.GetBogoLoops(), 12500000);
    // No Station here, so the scan is stopped by hand before the mux and settings go out of scope.
    seats.Stop(0);
}

TEST(LptOptions, OptionDialogGoesThroughThePrompt)
{
    // A prompt that only counts calls; it is installed before the station is made and removed
    // before the checks, so later tests do not see it.
    struct OptionsPrompt : Prompt
    {
        void ShowLptOptions() override { ++shown; }
        int shown = 0;
    } prompt;
    SetPrompt(&prompt);
    std::size_t mark = LogText().size();
    Station st({}, false);
    st.seats->ShowOptionsDialog();
    SetPrompt(nullptr);
    EXPECT_EQ(prompt.shown, 1);
    EXPECT_NE(LogText().substr(mark).find("LPT Interface Option Dialog Called"), std::string::npos);
}

} // namespace
