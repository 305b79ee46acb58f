/*
 * Drives a seat-controller box on a serial port. Entry's thread searches the listed ports for a
 * device that prints a Trellan or Morrant version line within five seconds, sends start-up
 * commands and posts HardwareReport 2. It then reads lines, sends keep-alives, and drops the port
 * on loss or a minute of silence, posting HardwareReport 1 before it searches again. HandleLine
 * sorts lines into version, arm reply, seat mask and echo. ArmBox and Diagnose run on the caller's
 * thread and share the port through portMutex_ and a shared_ptr, and share armReply, replyFlag_
 * and exchangeInHand_.
 */
#include "TrellanInterface.h"

#include "LogFile.h"
#include "Prompt.h"
#include "ZvSerialEnum.h"
#include "ZvSerialPort.h"
#include "ZvThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kTrellanBanner = "USB Trellan Version ";
constexpr const char* kMorrantBanner = "USB Morrant Version ";
constexpr int kListenSeconds = 5;
constexpr int kKeepAliveSeconds = 13;
constexpr int kSilenceSeconds = 60;
constexpr int kReadTimeoutMs = 100;
constexpr int kMaxLine = 2047;
constexpr int kDiagnoseSeconds = 60;
constexpr int kMaxExchanges = 102300;

// strncasecmp compares only the length of the prefix and ignores case, so "O=7FFF" matches "o=".
bool StartsNoCase(const std::string& line, const char* prefix)
{
    return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

TrellanInterface::TrellanInterface(SeatServices services, TrellanServices trellan)
    : SeatInterface(std::move(services)), ports_(trellan.ports)
{
    if (!ports_) {
        // No ports object was supplied, so the interface owns a system one for its whole lifetime.
        ownPorts_ = std::make_unique<zv::SerialPortSystem>();
        ports_ = ownPorts_.get();
    }
    // Stays -1 until a Trellan version line supplies BogoLoops.
    boxBogoLoops = -1;
    StartThread("TrellanSeats");
}

TrellanInterface::~TrellanInterface()
{
    // The thread is ended before the port is closed, because the scan thread reads through the
    // port.
    EndThread();
    ClosePort();
}

int TrellanInterface::Stop(int)
{
    StopThread();
    return -1;
}

std::shared_ptr<zv::SerialPort> TrellanInterface::Port() const
{
    // Each caller gets its own shared_ptr, so a port that the other thread closes meanwhile stays
    // a valid object while the caller uses it.
    std::lock_guard<std::mutex> lock(portMutex_);
    return portHandle_;
}

void TrellanInterface::ClosePort()
{
    std::shared_ptr<zv::SerialPort> port;
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        // The handle is taken out under the lock and closed after it, so Close never runs while
        // portMutex_ is held.
        port.swap(portHandle_);
    }
    if (port)
        port->Close();
}

void TrellanInterface::ClosePortIf(const std::shared_ptr<zv::SerialPort>& port)
{
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        // Only the port the caller was using is closed. If the handle has already changed, that
        // newer port is left open.
        if (portHandle_ != port)
            return;
        portHandle_.reset();
    }
    port->Close();
}

int TrellanInterface::WatchedMask() const
{
    int watched = 0;
    for (int i = 1; i <= kInputs; ++i)
        if (!ignoredInput[i])
            watched |= 1 << (i - 1);
    return watched;
}

void TrellanInterface::ProbePorts(std::vector<unsigned>& numbers, std::vector<std::string>& names)
{
    // Every number from 1 to 255 that exists is added, including ones the listing already gave,
    // under the name FindPort accepts.
    for (unsigned n = 1; n <= 255; ++n)
        if (ports_->PortExists(n)) {
            numbers.push_back(n);
            names.push_back("USB Serial Port");
        }
}

void TrellanInterface::EnumeratePorts(std::vector<unsigned>& numbers, std::vector<std::string>& names)
{
    std::printf("Device Manager (SetupAPI - Ports Device information set) reports\n");
    std::vector<unsigned> found;
    std::vector<std::string> descriptions;
    int error = 0;
    if (ports_->ListPorts(found, descriptions, &error)) {
        for (std::size_t k = 0; k < found.size(); ++k) {
            std::printf("COM%d <%s>\n", static_cast<int>(found[k]), descriptions[k].c_str());
            numbers.push_back(found[k]);
            names.push_back(descriptions[k]);
        }
    } else {
        std::printf("CEnumerateSerial::UsingSetupAPI2 failed, Error:%d\n", error);
    }
    std::fflush(stdout);
    ProbePorts(numbers, names);
}

std::string TrellanInterface::ReadLine(zv::SerialPort& port, bool* lost)
{
    *lost = false;
    // Characters collect in lineBuffer across calls, and a timeout returns empty but keeps them. A
    // line end after two or more characters returns the line together with its end: for "o=7FFF\n"
    // the '\n' lands at index 6 and seven characters come back. A full buffer of 2047 characters
    // is returned with no end.
    while (lineLength < kMaxLine) {
        if (!port.CheckLine()) {
            logInfo(ZV_HERE, "Unable to clearcommerror %d", errno);
            *lost = true;
            return std::string();
        }
        int queued = port.OutQueue();
        if (queued > 0)
            logWarning(ZV_HERE, "Outqueue = %d", queued);
        char c = 0;
        zv::SerialPort::Read r = port.ReadChar(c, kReadTimeoutMs);
        if (r == zv::SerialPort::Read::Lost) {
            *lost = true;
            return std::string();
        }
        if (r == zv::SerialPort::Read::Timeout)
            return std::string();   // what came so far stays for the next call
        lineBuffer[lineLength] = c;
        if ((c == '\r' || c == '\n') && lineLength > 1) {
            std::string line(lineBuffer, static_cast<std::size_t>(lineLength) + 1);
            lineLength = 0;
            return line;
        }
        if ((c == '\r' || c == '\n') && lineLength == 0)
            continue;   // a line end right after a line end makes no empty line
        ++lineLength;
    }
    std::string line(lineBuffer, static_cast<std::size_t>(lineLength));
    lineLength = 0;
    return line;
}

bool TrellanInterface::WriteLine(const std::string& text)
{
    auto port = Port();
    if (!port)
        return false;
    port->CheckLine();   // the error state is looked at and otherwise ignored
    long written = port->Write(text);
    // A negative count means the write failed, so this port is closed unless another one has
    // replaced it.
    if (written < 0) {
        ClosePortIf(port);
        return false;
    }
    if (static_cast<std::size_t>(written) < text.size())
        logInfo(ZV_HERE, "Bad write %d %d", static_cast<int>(text.size()), static_cast<int>(written));
    return true;
}

bool TrellanInterface::FindPort()
{
    std::vector<unsigned> numbers;
    std::vector<std::string> names;
    std::size_t index = 0;
    openedAny_ = false;
    // index walks the list built on the first pass, and ClosePort at the top drops any handle left
    // by a former search.
    for (;; ++index) {
        if (stopRequested)
            return false;
        ClosePort();
        if (index == 0)
            EnumeratePorts(numbers, names);
        if (index >= numbers.size()) {
            if (index != 0)
                return false;
            // Nothing at all was found: try the first hundred numbers.
            for (unsigned n = 0; n < 100; ++n) {
                numbers.push_back(n);
                names.push_back("USB Serial Port");
            }
        }
        // Only ports listed under these two names are opened; any other port is skipped.
        if (names[index] != "USB Serial Port" && names[index] != "Arduino UNO")
            continue;

        lineLength = 0;
        const unsigned number = numbers[index];
        const std::string path = ports_->PathOf(number);
        logInfo(ZV_HERE, "Opening %s %d %d", path.c_str(), static_cast<int>(number),
                static_cast<int>(index));
        auto port = std::make_shared<zv::SerialPort>();
        // An empty path counts as a failed open with ENOENT.
        int error = path.empty() ? ENOENT : port->Open(path);
        if (error != 0) {
            logInfo(ZV_HERE, "Unable to open %s %d %d %d", path.c_str(),
                    static_cast<int>(number), static_cast<int>(index), error);
            continue;
        }
        if (port->Configure() != 0) {
            port->Close();
            continue;
        }
        openedAny_ = true;

        // Listen for the version line.  The window is checked after every
        // read, so a device that talks without pause cannot hold the search.
        const std::int64_t opened = Now().time;
        while (!stopRequested) {
            bool lost = false;
            std::string line = ReadLine(*port, &lost);
            if (!line.empty()) {
                logInfo(ZV_HERE, "TrellanInput: %s: %s", path.c_str(), line.c_str());
                if (line.find(kTrellanBanner) != std::string::npos || line.find(kMorrantBanner) != std::string::npos) {
                    logInfo(ZV_HERE, "Found Trellan/Morrant Port=%s\n%s", path.c_str(), line.c_str());
                    std::lock_guard<std::mutex> lock(portMutex_);
                    portHandle_ = port;
                    return true;
                }
            }
            if (lost)
                break;   // the device went away: nothing more will come
            // Time is compared in whole seconds, so the listening window lasts between four and
            // five seconds.
            if (Now().time - opened >= kListenSeconds)
                break;
        }
        port->Close();
    }
}

int TrellanInterface::Entry()
{
    // The scan thread starts work only once the application is ready, and ends here if a stop
    // comes first.
    if (!WaitForAppReady())
        return -1;
    lastMask = 0;
    while (!stopRequested) {
        running = true;
        bool found = false;
        while (!stopRequested) {
            if (FindPort()) {
                found = true;
                break;
            }
            // A search that could open no port at all costs no time; without
            // a longer pause it would spin and fill the log.
            Nap(openedAny_ ? 1 : 1000);
        }
        if (!found)
            break;

        // The results are not checked here. A failed write closes the port, and the read loop
        // below then ends at once.
        WriteLine("b\n");
        Nap(250);
        WriteLine("o\n");
        WriteLine("s\n");
        PostSeatEvent(HardwareReport(2));

        lastMask = 0;
        // firstLine makes the next seat line report every input, whatever lastMask holds.
        firstLine = true;
        lastLineTime = Now();
        std::int64_t lastKeepAlive = 0;   // so the first keep-alive goes out at once

        while (!stopRequested) {
            auto port = Port();
            if (!port)
                break;
            bool lost = false;
            std::string line = ReadLine(*port, &lost);
            if (lost)
                ClosePortIf(port);
            if (!line.empty()) {
                lastLineTime = Now();
                logInfo(ZV_HERE, "Trellan Line = %s", line.c_str());
                HandleLine(line);
            }
            SeatTime now = Now();
            if (now.time - lastKeepAlive > kKeepAliveSeconds) {
                WriteLine("v\n");
                logInfo(ZV_HERE, "Trellan Line => Send o cmd");
                lastKeepAlive = now.time;
            }
            // Any line resets lastLineTime, so 61 whole seconds without one drops the port and the
            // outer loop searches again.
            if (now.time - lastLineTime.time > kSilenceSeconds)
                ClosePortIf(port);
            if (!Port())
                break;
            // Copied once per turn of this loop, so lastState, which IsSeatDown reads, follows
            // inputState after each read.
            for (int i = 1; i <= kInputs; ++i)
                lastState[i] = inputState[i].load();
        }
        // Posted on every lost connection and on a stop after the box was found, but not on a stop
        // during the search.
        PostSeatEvent(HardwareReport(1));
        SetVersionText(wxString());
    }
    ClosePort();
    running = false;
    return -1;
}

void TrellanInterface::HandleLine(const std::string& line)
{
    if (StartsNoCase(line, kTrellanBanner) || StartsNoCase(line, kMorrantBanner)) {
        // Starts from the values already held, since sscanf leaves unmatched fields unchanged.
        int major = versionMajor, minor = versionMinor;
        long millis = 0, loops = boxBogoLoops;
        // A Morrant line matches the format only up to its model word, so
        // its numbers stay as they were.
        std::sscanf(line.c_str(), "USB Trellan Version %d.%d Millis %ld BogoLoops %ld", &major, &minor, &millis, &loops);
        versionMajor = major;
        versionMinor = minor;
        boxBogoLoops = static_cast<int>(loops);
        SetVersionText(wxString::FromAscii(line.c_str()));
    } else if (StartsNoCase(line, "a=")) {
        // Any other a= reply counts as a refusal (0); ArmBox waits for this value to leave 2.
        armReply = StartsNoCase(line, "a=1") ? 1 : 0;
    } else if (StartsNoCase(line, "o=")) {
        HandleSeatLine(line);
    } else if (StartsNoCase(line, "e ")) {
        OnEcho(line);
    }
}

void TrellanInterface::HandleSeatLine(const std::string& line)
{
    unsigned long bits = 0;
    int number = 0;
    // The text after "o=" is a hex mask followed by an optional number, and only the mask is used.
    // A set bit means the input is up.
    if (std::sscanf(line.c_str() + 2, "%lx %d", &bits, &number) < 1) {
        logWarning(ZV_HERE, "Unreadable seat line %s", line.c_str());
        return;
    }
    int mask = static_cast<int>(bits);
    // With a last mask of 0x7FFF and a new one of 0x7FFE, change is 0x0001, so only input 1 is
    // reported, as down.
    int change = mask ^ lastMask.load();
    lastMask = mask;
    SeatTime stamp = Now();
    if (firstLine) {
        // 0xFFFF covers all 15 input bits, so the first line after connecting reports every served
        // input.
        change = 0xFFFF;
        firstLine = false;
    }
    for (int k = 1; k <= kInputs; ++k) {
        const int bit = 1 << (k - 1);
        inputState[k] = (mask & bit) ? 0 : 1;   // a clear bit means down, ignored or not
        if (!(change & bit))
            continue;
        int n = inputMap[k];
        // Dropped and ignored inputs post nothing, though their inputState was set above.
        if (n < 0 || ignoredInput[k])
            continue;
        logInfo(ZV_HERE, "Set=%d Seat=%d", (n - 1) / kSeatsPerTeam, (n - 1) % kSeatsPerTeam);
        PostJump(n, inputState[k] != 0, stamp);
        // The test-seat sound hook of this kind plays nothing.
    }
    // Every seat line disarms, whether or not anything changed.
    armed = false;
}

void TrellanInterface::OnEcho(const std::string& line)
{
    // "e <exchange> <seconds>": the answer to the exchange in hand ends its
    // wait, so the diagnosis measures each round trip.
    int exchange = -1;
    // Only the echo of the exchange in hand counts; a late echo of an earlier exchange is ignored.
    if (std::sscanf(line.c_str() + 2, "%d", &exchange) == 1 && exchange == exchangeInHand_.load())
        replyFlag_ = true;
}

bool TrellanInterface::Arm(bool)
{
    // The argument plays no part. The result is true when every watched input's bit is set,
    // meaning up. With 0x001F watched and a last mask of 0x7FFE, 0x7FE0 | 0x7FFE gives 0x7FFE, so
    // the result is false because input 1 is down.
    int ignored = 0x7FFF & ~WatchedMask();
    return ((ignored | lastMask.load()) & 0x7FFF) == 0x7FFF;
}

bool TrellanInterface::ArmBox(bool arm)
{
    const int watched = WatchedMask();
    const std::int64_t start = Now().time;
    // 2 means no answer yet; HandleLine on the scan thread sets 1 or 0 when an a= line arrives.
    armReply = 2;
    logInfo(ZV_HERE, "Arming IgnoreSeats = %4.4x", watched);
    if (!arm) {
        // Disarming sends d and returns false without waiting for any reply.
        WriteLine("d\n");
        SeatInterface::Arm(false);
        return false;
    }
    char command[32];
    // The command carries the watched inputs, e.g. a=001f for inputs 1..5.
    std::snprintf(command, sizeof command, "a=%4.4x\n", watched);
    WriteLine(command);
    std::int64_t second = start;
    // Waits at most 3 whole seconds, polling every millisecond, and sends the command again each
    // time the second changes.
    for (;;) {
        if (armReply != 2)
            break;
        std::int64_t now = Now().time;
        if (now - start >= 3)
            break;
        if (now != second) {
            WriteLine(command);
            second = now;
        }
        zv::SleepMs(1);
    }
    // The base arming takes a nonzero mask for a seat that is down, which is
    // the parallel port's layout; the box's mask has a set bit for a seat
    // that is up.  So the box's own test decides whether the seats are clear.
    const bool accepted = armReply == 1;
    armed = accepted;
    // This calls the override above, which checks lastMask from the last seat line.
    if (!accepted || !Arm(true))
        return false;
    scanPause = true;
    return true;
}

int TrellanInterface::Calibrate()
{
    // Returns the box's own figure; nothing is measured here.
    logInfo(ZV_HERE, "BogoLoops %d", boxBogoLoops.load());
    return boxBogoLoops;
}

int TrellanInterface::GetBogoLoops()
{
    return boxBogoLoops;
}

bool TrellanInterface::Diagnose()
{
    Prompt& prompt = ThePrompt();
    if (!Port()) {
        prompt.Message("Trellan not attached.", "Trellan not attached.", wxYES_NO | wxNO_DEFAULT | wxCENTRE);
        return false;
    }
    logInfo(ZV_HERE, "Ready to diagnose");
    const std::int64_t start = Now().time;
    replyFlag_ = false;
    int exchange = 0;
    std::vector<SeatTime> sent;
    std::vector<SeatTime> replied;
    bool aborted = false;
    std::int64_t now = start;

    prompt.ProgressStart("Diagnosing", "Diagnosing", kDiagnoseSeconds, {.elapsedAndEstimated = false});
    auto update = [&] {
        int value = static_cast<int>(std::clamp<std::int64_t>(now - start, 0, kDiagnoseSeconds));
        if (!prompt.ProgressUpdate(value, "Diagnosing"))
            aborted = true;
    };
    // Each exchange sends "e <number> <seconds>" and waits for its echo, polling every
    // millisecond. All exchanges share one 60 s budget, and the loop also ends at 102300 exchanges
    // or when the progress dialog is cancelled.
    while (now < start + kDiagnoseSeconds && !replyFlag_ && exchange < kMaxExchanges && !aborted) {
        exchangeInHand_ = exchange;
        char command[64];
        // The seconds pass through uint32, so only their low 32 bits reach the %d field.
        std::snprintf(command, sizeof command, "e %d %d\n", exchange, static_cast<int>(static_cast<std::uint32_t>(now)));
        WriteLine(command);
        sent.push_back(Now());
        while (now < start + kDiagnoseSeconds && !replyFlag_ && !aborted) {
            update();
            zv::SleepMs(1);
            now = Now().time;
        }
        SeatTime reply;
        if (replyFlag_)
            reply = Now();
        else
            reply.time = -1;
        replied.push_back(reply);
        ++exchange;
        replyFlag_ = false;
        update();
    }
    exchangeInHand_ = -1;
    prompt.ProgressEnd();
    logInfo(ZV_HERE, "Diagnose Done");

    long maxDelay = 0, minDelay = 99999;
    long slowSum = 0, slowCount = 0, fastSum = 0, fastCount = 0;
    // Every exchange but the last is measured in milliseconds. Delays above 1000 ms count as slow
    // and are averaged apart from the rest: sent at 5.900 s and answered at 6.020 s gives 120 ms,
    // a fast one.
    for (int i = 0; i + 1 < exchange; ++i) {
        std::int64_t r = replied[i].time * 1000 + replied[i].millitm;
        std::int64_t s = sent[i].time * 1000 + sent[i].millitm;
        // The difference is taken modulo 2^32 before it becomes a long.
        long delay = static_cast<long>(static_cast<std::uint32_t>(r - s));
        maxDelay = std::max(maxDelay, delay);
        minDelay = std::min(minDelay, delay);
        if (delay > 1000) {
            slowSum += delay;
            ++slowCount;
        } else {
            fastSum += delay;
            ++fastCount;
        }
    }
    long slowAverage = slowCount ? slowSum / slowCount : 0;
    long fastAverage = fastCount ? fastSum / fastCount : 0;
    logInfo(ZV_HERE, "Computing all done for ever!");
    // The Average and Count fields are those of the fast replies; Max and Min cover every measured
    // exchange.
    wxString text = wxString::Format(
        "Diagnose Results: (>1 average: %ld count %ld) Max %ld Min %ld Average %ld Count %ld Number %ld\n%s",
        slowAverage, slowCount, maxDelay, minDelay, fastAverage, fastCount, static_cast<long>(exchange), GetVersion());
    prompt.Message(text, "Diagnose Trellan", wxOK | wxCENTRE);
    // Returns true whenever a diagnosis ran, whatever its numbers.
    return true;
}
