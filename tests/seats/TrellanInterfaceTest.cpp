// The seat-controller box, played by a pseudo-terminal behind a fixture
// device tree: the search, the start-up commands, keep-alive, seat lines,
// silence and hang-up, arming through the box and the echo diagnosis.
#include "PtyLine.h"
#include "SeatTestSupport.h"
#include "TrellanInterface.h"

#include "Config.h"
#include "Prompt.h"
#include "ZvSerialEnum.h"
#include "ZvSerialPort.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kVersion = "USB Trellan Version 2.1 Millis 5000 BogoLoops 12000\r";

// The box's side of the line: collects what the host sends and answers the
// way the box does when told to.
class FakeBox
{
public:
    explicit FakeBox(PtyLine& line) : line_(line)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeBox()
    {
        stop_ = true;
        thread_.join();
    }

    std::string Received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    void ClearReceived()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
        pending_.clear();
    }
    bool WaitReceived(const std::string& text, int timeoutMs = 30000) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Received().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int Echoes() const { return echoes_; }

    void Send(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        line_.Send(text);
    }

    // The answer to the keep-alive "v" ("" for none).
    void SetVersionReply(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        versionReply_ = text;
    }
    std::atomic<bool> answerArming{false};
    std::atomic<bool> answerEcho{false};

private:
    void Run()
    {
        while (!stop_) {
            std::string got = line_.Receive(20);
            if (got.empty())
                continue;
            std::vector<std::string> lines;
            std::string versionReply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                versionReply = versionReply_;
                received_ += got;
                pending_ += got;
                std::size_t nl;
                while ((nl = pending_.find('\n')) != std::string::npos) {
                    lines.push_back(pending_.substr(0, nl));
                    pending_.erase(0, nl + 1);
                }
            }
            for (const auto& l : lines) {
                if (l == "v")
                    Send(versionReply);
                else if (l.rfind("a=", 0) == 0 && answerArming)
                    Send("a=1\r\n");
                else if (l.rfind("e ", 0) == 0 && answerEcho) {
                    Send(l + "\r\n");
                    ++echoes_;
                }
            }
        }
    }

    PtyLine& line_;
    mutable std::mutex mutex_;
    std::mutex sendMutex_;
    std::string received_;
    std::string pending_;
    std::string versionReply_ = kVersion + "\n";
    std::atomic<int> echoes_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A device tree with one serial device (tty name, USB vendor) whose device
// node is the pseudo-terminal's slave.
struct DeviceTree
{
    DeviceTree(const std::string& tag, const std::string& tty, const std::string& vendor, const std::string& target)
    {
        root = FreshFolder("sys_" + tag);
        dev = FreshFolder("dev_" + tag);
        fs::path sys(root);
        fs::path deviceDir = sys / "devices/usb1/1-1/1-1:1.0" / tty;
        fs::create_directories(deviceDir);
        std::ofstream(sys / "devices/usb1/1-1/idVendor") << vendor << "\n";
        fs::create_directories(sys / "class/tty" / tty);
        fs::create_symlink(deviceDir, sys / "class/tty" / tty / "device");
        if (!target.empty())
            fs::create_symlink(target, fs::path(dev) / tty);
    }
    std::string root, dev;
};

struct BoxRig
{
    explicit BoxRig(const std::string& tag, bool ready = true, const std::string& tty = "ttyUSB0",
                    const std::string& vendor = "0403")
        : tree(tag, tty, vendor, line.SlavePath()), ports(tree.root, tree.dev), box(line)
    {
        config = MakeSettings({});
        appReady = ready;
        SeatServices services;
        services.config = config.get();
        services.clock = &clock;
        services.appReady = [this] { return appReady.load(); };
        TrellanServices trellan;
        trellan.ports = &ports;
        seats = std::make_unique<TrellanInterface>(services, trellan);
    }
    ~BoxRig() { seats->Stop(0); }

    bool WaitCodes(const std::vector<int>& codes, int timeoutMs = 30000)
    {
        return room.WaitFor([&] { return room.HardwareCodes() == codes; }, timeoutMs);
    }

    EventRecorder room;
    PtyLine line;
    DeviceTree tree;
    zv::SerialPortSystem ports;
    FakeBox box;
    OffsetClock clock;
    std::unique_ptr<Config> config;
    std::atomic<bool> appReady{true};
    std::unique_ptr<TrellanInterface> seats;
};

struct Seat
{
    int set, seat;
    bool down;
    bool operator==(const Seat&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seat& s)
{
    return o << "(" << s.set << "," << s.seat << (s.down ? ",down)" : ",up)");
}

std::vector<Seat> SeatsOf(const std::vector<JumpReport>& reports)
{
    std::vector<Seat> out;
    for (auto& r : reports)
        out.push_back({r.GetSet(), r.GetSeat(), r.IsDown()});
    return out;
}

TEST(BoxSession, ConnectsReportsSeatsKeepsAliveAndSearchesAgainWhenLost)
{
    BoxRig rig("session");
    ASSERT_TRUE(rig.line.Ok());
    rig.box.Send(kVersion);

    // Start-up: "b", then "o" and "s", then the first keep-alive.
    ASSERT_TRUE(rig.box.WaitReceived("b\no\ns\nv\n")) << rig.box.Received();
    EXPECT_EQ(rig.box.Received().rfind("b\no\ns\nv\n", 0), 0u) << rig.box.Received();
    ASSERT_TRUE(rig.WaitCodes({2}));
    // The box answers the keep-alive with its version line.
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.seats->GetVersion() == wxString(kVersion); }));
    EXPECT_EQ(rig.seats->GetVersionMajor(), 2);
    EXPECT_EQ(rig.seats->GetVersionMinor(), 1);
    EXPECT_EQ(rig.seats->GetBogoLoops(), 12000);
    EXPECT_TRUE(rig.seats->IsRunning());

    // Seat 1 enabled: the first seat line reports it up, the next one down.
    rig.seats->SetSeatEnabled(0, 0, true);
    rig.box.Send("o=7fff 3\r\n");
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.room.JumpCount() >= 1; }));
    rig.box.Send("o=7ffe 3\r\n");
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.room.JumpCount() >= 2; }));
    EXPECT_EQ(SeatsOf(rig.room.Jumps()), (std::vector<Seat>{{0, 0, false}, {0, 0, true}}));
    EXPECT_FALSE(rig.seats->Arm(true));
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.seats->IsSeatDown(0, 0); }));

    // More than 13 s later the keep-alive goes out again.  From here on the
    // box keeps quiet, so that no late answer can refresh the line.
    rig.box.SetVersionReply("");
    rig.box.ClearReceived();
    rig.clock.Advance(14);
    EXPECT_TRUE(rig.box.WaitReceived("v\n"));

    // More than 60 s without a line: lost, and the search finds it again.
    rig.box.ClearReceived();
    rig.clock.Advance(61);
    ASSERT_TRUE(rig.WaitCodes({2, 1})) << rig.room.HardwareCodes().size();
    EXPECT_TRUE(rig.room.WaitFor([&] { return rig.seats->GetVersion().empty(); }));
    rig.box.Send(kVersion);
    ASSERT_TRUE(rig.WaitCodes({2, 1, 2}));
    EXPECT_TRUE(rig.box.WaitReceived("b\no\ns\n"));

    // Unplugged: lost at once.
    rig.line.CloseMaster();
    ASSERT_TRUE(rig.WaitCodes({2, 1, 2, 1}));

    // Stop gives the thread 30 s before it leaves it running: a thread that
    // did not wake at once would still run afterwards.
    EXPECT_EQ(rig.seats->Stop(0), -1);
    EXPECT_FALSE(rig.seats->IsRunning());
}

TEST(BoxSession, ArduinoBoardWithAMorrantBoxConnects)
{
    BoxRig rig("morrant", true, "ttyACM0", "2341");
    const std::string morrant = "USB Morrant Version 3.0 Model 15\r";
    rig.box.SetVersionReply(morrant + "\n");
    rig.box.Send(morrant + "\n");
    ASSERT_TRUE(rig.WaitCodes({2}));
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.seats->GetVersion() == wxString(morrant); }));
    EXPECT_EQ(rig.seats->GetBogoLoops(), -1) << "a Morrant line carries no figure in the Trellan layout";
}

TEST(BoxSession, StopWhileConnectedReportsTheBoxLost)
{
    BoxRig rig("stopconn");
    rig.box.Send(kVersion);
    ASSERT_TRUE(rig.WaitCodes({2}));
    // The clock stands still, so no silence can end the session: only the
    // stop can, and the thread has ended once Stop returns.
    rig.seats->Stop(0);
    EXPECT_FALSE(rig.seats->IsRunning());
    EXPECT_EQ(rig.room.HardwareCodes(), (std::vector<int>{2, 1}));
}

TEST(BoxSearch, StopDuringTheListenEndsTheThread)
{
    BoxRig rig("listen");   // the device is there but says nothing
    ASSERT_TRUE(rig.room.WaitFor([&] { return LogText().find("Opening " + rig.tree.dev + "/ttyUSB0 33 0") != std::string::npos; }));
    // The clock stands still, so the five-second window never closes: the
    // thread listens until the stop ends it, and has ended when Stop returns.
    EXPECT_EQ(rig.seats->Stop(0), -1);
    EXPECT_FALSE(rig.seats->IsRunning());
    EXPECT_TRUE(rig.room.HardwareCodes().empty());
}

TEST(BoxSearch, ASilentPortIsLeftAfterFiveSeconds)
{
    BoxRig rig("window");
    std::string opening = "Opening " + rig.tree.dev + "/ttyUSB0 33 0";
    ASSERT_TRUE(rig.room.WaitFor([&] { return LogText().find(opening) != std::string::npos; }));
    // The listen window runs on the clock: five seconds later the search
    // moves on to the next candidate (the same port, probed again).
    rig.clock.Advance(6);
    std::string next = "Opening " + rig.tree.dev + "/ttyUSB0 33 1";
    EXPECT_TRUE(rig.room.WaitFor([&] { return LogText().find(next) != std::string::npos; }));
}

TEST(BoxSearch, ADeviceThatNeverStopsTalkingCannotHoldTheSearch)
{
    BoxRig rig("chatter");
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        while (!stop) {
            rig.box.Send("noise noise noise\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string opening = "Opening " + rig.tree.dev + "/ttyUSB0 33 0";
    EXPECT_TRUE(rig.room.WaitFor([&] { return LogText().find(opening) != std::string::npos; }));
    rig.clock.Advance(6);
    std::string next = "Opening " + rig.tree.dev + "/ttyUSB0 33 1";
    EXPECT_TRUE(rig.room.WaitFor([&] { return LogText().find(next) != std::string::npos; }));
    stop = true;
    chatter.join();
}

TEST(BoxSearch, WithNoPortAtAllTheFirstHundredNumbersAreTried)
{
    std::size_t mark = LogText().size();
    EventRecorder room;
    std::string root = FreshFolder("sys_none");
    std::string dev = FreshFolder("dev_none");
    fs::create_directories(fs::path(root) / "class/tty");
    zv::SerialPortSystem ports(root, dev);
    auto config = MakeSettings({});
    SeatServices services;
    services.config = config.get();
    services.appReady = [] { return true; };
    TrellanServices trellan;
    trellan.ports = &ports;
    TrellanInterface seats(services, trellan);
    std::string last = "Opening " + dev + "/ttyACM31 96 96";
    ASSERT_TRUE(room.WaitFor([&] { return LogText().find(last, mark) != std::string::npos; }));
    std::string log = LogText().substr(mark);
    EXPECT_NE(log.find("Opening  0 0"), std::string::npos);
    EXPECT_NE(log.find("Opening " + dev + "/ttyS0 1 1"), std::string::npos);
    EXPECT_NE(log.find("Unable to open " + dev + "/ttyS0 1 1 2"), std::string::npos);
    EXPECT_EQ(log.find(" 100\n"), std::string::npos);

    // A search that opened nothing is not repeated in a spin: the next one
    // starts a pause later.  (Seen late, the first search's end can only
    // shorten the gap measured here, and a spin leaves next to none.)
    const auto firstEnded = std::chrono::steady_clock::now();
    const std::size_t secondAt = mark + log.find("Opening  0 0") + 1;
    ASSERT_TRUE(room.WaitFor([&] { return LogText().find("Opening  0 0", secondAt) != std::string::npos; }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - firstEnded, std::chrono::milliseconds(500));
    seats.Stop(0);
    EXPECT_FALSE(seats.IsRunning());
}

// Lines fed straight to the handler, with the thread still waiting for the
// application (it never touches the line).
struct IdleBox
{
    IdleBox()
    {
        config = MakeSettings({});
        root = FreshFolder("sys_idle");
        SeatServices services;
        services.config = config.get();
        services.appReady = [] { return false; };
        ports = std::make_unique<zv::SerialPortSystem>(root, root);
        TrellanServices trellan;
        trellan.ports = ports.get();
        seats = std::make_unique<TrellanInterface>(services, trellan);
    }
    void EnableAllBut(std::vector<int> numbers)
    {
        for (int n = 1; n <= 15; ++n)
            seats->SetSeatEnabled((n - 1) / 5, (n - 1) % 5,
                                  std::find(numbers.begin(), numbers.end(), n) == numbers.end());
    }
    EventRecorder room;
    std::unique_ptr<Config> config;
    std::string root;
    std::unique_ptr<zv::SerialPortSystem> ports;
    std::unique_ptr<TrellanInterface> seats;
};

TEST(BoxLines, FirstSeatLineReportsEveryServedInputThatIsNotIgnored)
{
    IdleBox box;
    box.EnableAllBut({3});
    box.seats->SetSeatDropped(2, 4, true);   // input 15 serves nothing
    box.seats->HandleLine("O=7FFF 3\r");      // upper case is the same line
    auto reports = SeatsOf(box.room.Jumps());
    ASSERT_EQ(reports.size(), 13u);
    for (auto& r : reports)
        EXPECT_FALSE(r.down);
    EXPECT_EQ(reports[2], (Seat{0, 3, false})) << "seat number 3 is skipped";
    EXPECT_FALSE(box.seats->IsArmed());

    // A press and a release of the ignored input: no report, but its state
    // follows the bit.
    box.room.Clear();
    box.seats->HandleLine("o=7ffb 3\r");
    EXPECT_EQ(box.room.JumpCount(), 0u);
    EXPECT_EQ(box.seats->GetInputState(3), 1);
    EXPECT_TRUE(box.seats->Arm(true)) << "only an ignored input is down";
    box.seats->HandleLine("o=7fff 3\r");
    EXPECT_EQ(box.room.JumpCount(), 0u);
    EXPECT_EQ(box.seats->GetInputState(3), 0);

    // Two presses on one line share its time stamp.
    box.seats->HandleLine("o=7ffc 3\r");
    auto jumps = box.room.Jumps();
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(SeatsOf(jumps), (std::vector<Seat>{{0, 0, true}, {0, 1, true}}));
    EXPECT_EQ(jumps[0].GetTime(), jumps[1].GetTime());
    EXPECT_FALSE(box.seats->Arm(true));
}

TEST(BoxLines, ArmingAnswersAreRead)
{
    struct Row
    {
        const char* line;
        int reply;
    } rows[] = {{"a=1\r", 1}, {"A=0\r", 0}, {"a=x\r", 0}, {"A=1\r", 1}, {"a=\r", 0}};
    IdleBox box;
    for (const Row& r : rows) {
        box.seats->HandleLine(r.line);
        EXPECT_EQ(box.seats->GetArmReply(), r.reply) << r.line;
    }
}

TEST(BoxLines, ArmAnswersFromTheLastSeatLine)
{
    IdleBox box;
    box.EnableAllBut({2});
    EXPECT_FALSE(box.seats->Arm(true)) << "no seat line yet";
    box.seats->HandleLine("o=7fff 0\r");
    EXPECT_TRUE(box.seats->Arm(true));
    EXPECT_TRUE(box.seats->Arm(false)) << "the argument is not used";
    box.seats->HandleLine("o=7ffd 0\r");   // input 2 down, but ignored
    EXPECT_TRUE(box.seats->Arm(true));
    box.seats->HandleLine("o=7ffe 0\r");   // input 1 down, served and enabled
    EXPECT_FALSE(box.seats->Arm(true));
}

TEST(BoxLines, VersionLineSetsTheFigures)
{
    IdleBox box;
    std::size_t mark = LogText().size();
    box.seats->HandleLine(kVersion);
    EXPECT_EQ(box.seats->GetVersionMajor(), 2);
    EXPECT_EQ(box.seats->GetVersionMinor(), 1);
    EXPECT_EQ(box.seats->GetVersion(), wxString(kVersion));
    EXPECT_EQ(box.seats->Calibrate(), 12000);
    EXPECT_NE(LogText().substr(mark).find("BogoLoops 12000"), std::string::npos);
}

TEST(BoxLines, ReadLineKeepsPartialLinesAndJoinsLineEnds)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    IdleBox box;
    zv::SerialPort port;
    ASSERT_EQ(port.Open(line.SlavePath()), 0);
    ASSERT_EQ(port.Configure(), 0);
    bool lost = true;

    line.Send("x\r\n");
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "x\r\n");
    EXPECT_FALSE(lost);

    line.Send("ab");
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "");
    line.Send("c\r\n");
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "abc\r");
    line.Send("o=7fff 1\n");
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "o=7fff 1\n") << "the LF after the CR made no empty line";

    line.Send(std::string(2047, 'z'));
    EXPECT_EQ(box.seats->ReadLine(port, &lost), std::string(2047, 'z'));
    line.Send("ok\n");
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "ok\n");

    line.CloseMaster();
    EXPECT_EQ(box.seats->ReadLine(port, &lost), "");
    EXPECT_TRUE(lost);
}

class RecordingPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(message);
        captions.push_back(caption);
        styles.push_back(style);
        return wxNO;
    }
    void ProgressStart(const wxString& title, const wxString& message, int maximum, const ProgressLook&) override
    {
        progressTitle = title;
        progressMaximum = maximum;
    }
    bool ProgressUpdate(int value, const wxString&) override
    {
        lastValue = value;
        return onUpdate ? onUpdate() : true;
    }
    void ProgressEnd() override { ended = true; }

    std::vector<wxString> messages, captions;
    std::vector<long> styles;
    wxString progressTitle;
    int progressMaximum = 0;
    int lastValue = -1;
    bool ended = false;
    std::function<bool()> onUpdate;
};

struct PromptGuard
{
    explicit PromptGuard(Prompt* p) { SetPrompt(p); }
    ~PromptGuard() { SetPrompt(nullptr); }
};

TEST(BoxDiagnosis, WithoutABoxSaysSoAndAnswersFalse)
{
    IdleBox box;
    RecordingPrompt prompt;
    PromptGuard guard(&prompt);
    EXPECT_FALSE(box.seats->Diagnose());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Trellan not attached.");
    EXPECT_EQ(prompt.captions[0], "Trellan not attached.");
    EXPECT_EQ(prompt.styles[0] & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
}

TEST(BoxDiagnosis, MeasuresEachEchoRoundTrip)
{
    BoxRig rig("diag");
    rig.box.answerEcho = true;
    rig.box.Send(kVersion);
    ASSERT_TRUE(rig.WaitCodes({2}));
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.seats->GetVersion() == wxString(kVersion); }));

    RecordingPrompt prompt;
    prompt.onUpdate = [&] { return rig.box.Echoes() < 20; };   // the operator stops it
    PromptGuard guard(&prompt);
    EXPECT_TRUE(rig.seats->Diagnose());
    EXPECT_EQ(prompt.progressTitle, "Diagnosing");
    EXPECT_EQ(prompt.progressMaximum, 60);
    EXPECT_TRUE(prompt.ended);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.captions[0], "Diagnose Trellan");
    long slowAverage, slowCount, maxDelay, minDelay, average, count, number;
    ASSERT_EQ(std::sscanf(prompt.messages[0].utf8_str().data(),
                          "Diagnose Results: (>1 average: %ld count %ld) Max %ld Min %ld Average %ld Count %ld Number %ld",
                          &slowAverage, &slowCount, &maxDelay, &minDelay, &average, &count, &number), 7)
        << prompt.messages[0];
    EXPECT_GE(number, 20);
    EXPECT_LE(number, 22) << "the operator's stop ends the exchanges";
    // Round trips over a second are counted apart: on a loaded machine
    // there may be some, but every answered exchange but the last is
    // measured, on one side of the second or the other.
    EXPECT_GE(count + slowCount, number - 2) << "every answered exchange but the last is measured";
    EXPECT_EQ(slowCount > 0, maxDelay > 1000);
    EXPECT_LE(minDelay, maxDelay);
    if (count > 0) {
        EXPECT_GE(average, minDelay);
        EXPECT_LE(average, std::min(maxDelay, 1000L));
    }
    EXPECT_NE(prompt.messages[0].find(wxString(kVersion)), wxString::npos);
    EXPECT_NE(rig.box.Received().find("e 0 "), std::string::npos);
}

TEST(BoxDiagnosis, ABoxThatNeverAnswersEndsAfterSixtySecondsOfClock)
{
    BoxRig rig("diagsilent");
    rig.box.Send(kVersion);
    ASSERT_TRUE(rig.WaitCodes({2}));
    RecordingPrompt prompt;
    int updates = 0;
    prompt.onUpdate = [&] {
        if (++updates == 50)
            rig.clock.Advance(61);
        return true;
    };
    PromptGuard guard(&prompt);
    EXPECT_TRUE(rig.seats->Diagnose());
    EXPECT_EQ(prompt.lastValue, 60);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].rfind("Diagnose Results: (>1 average: 0 count 0) Max 0 Min 99999 Average 0 Count 0 Number 1\n", 0), 0u)
        << prompt.messages[0];
}

TEST(BoxArming, ArmBoxSendsTheWatchedInputsAndWaitsForTheAnswer)
{
    BoxRig rig("arm");
    rig.box.Send(kVersion);
    ASSERT_TRUE(rig.WaitCodes({2}));
    rig.seats->SetSeatEnabled(0, 0, true);
    rig.seats->SetSeatEnabled(2, 4, true);
    rig.box.Send("o=7fff 1\r\n");
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.room.JumpCount() >= 2; }));

    rig.box.answerArming = true;
    rig.box.ClearReceived();
    // The box answers; without the answer the arming is refused after three
    // seconds of waiting.
    EXPECT_TRUE(rig.seats->ArmBox(true));
    EXPECT_NE(rig.box.Received().find("a=4001\n"), std::string::npos) << rig.box.Received();

    EXPECT_TRUE(rig.seats->IsArmed());
    EXPECT_TRUE(rig.seats->IsScanPaused());

    // A watched seat that is down refuses the arming even when the box agrees.
    rig.box.Send("o=3fff 1\r\n");
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.room.JumpCount() >= 3; }));
    EXPECT_FALSE(rig.seats->ArmBox(true));
    rig.box.Send("o=7fff 1\r\n");
    ASSERT_TRUE(rig.room.WaitFor([&] { return rig.room.JumpCount() >= 4; }));

    rig.box.ClearReceived();
    EXPECT_FALSE(rig.seats->ArmBox(false));
    EXPECT_TRUE(rig.box.WaitReceived("d\n"));

    // No answer: the command is repeated each second for three seconds.
    rig.box.answerArming = false;
    rig.box.ClearReceived();
    EXPECT_FALSE(rig.seats->ArmBox(true));
    std::string sent = rig.box.Received();
    std::size_t commands = 0;
    for (std::size_t at = sent.find("a=4001\n"); at != std::string::npos; at = sent.find("a=4001\n", at + 1))
        ++commands;
    EXPECT_GE(commands, 3u) << sent;
}

} // namespace
