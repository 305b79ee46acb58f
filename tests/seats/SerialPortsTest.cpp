// Serial-port names, numbering and descriptions over a fixture device tree;
// the termios port over a pseudo-terminal; wave playback failures.
#include "PtyLine.h"
#include "SeatTestSupport.h"

#include "ZvSerialEnum.h"
#include "ZvSerialPort.h"
#include "ZvWavFile.h"
#include "ZvWavPlayback.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders and ends the text with a newline, as files in the kernel's
// device tree do.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// A device tree as the kernel shows it: class/tty entries whose "device"
// links lead into devices/, where USB devices carry their vendor id.
struct FixtureTree
{
    // Both folders are rebuilt empty each time, so links from earlier runs cannot make
    // create_symlink fail.
    FixtureTree()
    {
        root = FreshFolder("sysfix");
        dev = FreshFolder("devfix");
        fs::path sys(root);
        // An FTDI adapter on ttyUSB0.
        Tty("ttyUSB0", "devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
        WriteFile(sys / "devices/pci0000:00/usb1/1-1/idVendor", "0403");
        // The box's microcontroller board on ttyACM0.
        Tty("ttyACM0", "devices/pci0000:00/usb1/1-2/1-2:1.0");
        WriteFile(sys / "devices/pci0000:00/usb1/1-2/idVendor", "2341");
        // Some other modem-class device on ttyACM1.
        Tty("ttyACM1", "devices/pci0000:00/usb1/1-3/1-3:1.0");
        WriteFile(sys / "devices/pci0000:00/usb1/1-3/idVendor", "16c0");
        // A fitted UART and an empty 8250 slot.
        Tty("ttyS0", "devices/platform/serial8250/tty/ttyS0");
        WriteFile(sys / "class/tty/ttyS0/type", "4");
        Tty("ttyS1", "devices/platform/serial8250/tty/ttyS1");
        // Type 0 leaves ttyS1 out of the listing, while ttyS0 with type 4 is listed as port 1.
        WriteFile(sys / "class/tty/ttyS1/type", "0");
        // Virtual terminals have no device behind them.
        fs::create_directories(sys / "class/tty/tty0");
        fs::create_directories(sys / "class/tty/ptmx");
    }

    void Tty(const std::string& name, const std::string& deviceDir)
    {
        fs::path sys(root);
        fs::create_directories(sys / deviceDir);
        fs::create_directories(sys / "class/tty" / name);
        // The link is relative to the class entry, so it still resolves if the root folder is
        // moved.
        fs::create_symlink(fs::relative(sys / deviceDir, sys / "class/tty" / name), sys / "class/tty" / name / "device");
    }

    std::string root;
    std::string dev;
};

TEST(SerialEnumeration, FixtureTreeGivesNumbersWithDescriptions)
{
    FixtureTree tree;
    zv::SerialPortSystem ports(tree.root, tree.dev);
    // The lists start with stale contents and the error starts at -1, to prove that ListPorts
    // replaces both lists and sets the error.
    std::vector<unsigned> numbers{99};
    std::vector<std::string> names{"stale"};
    int error = -1;
    ASSERT_TRUE(ports.ListPorts(numbers, names, &error));
    EXPECT_EQ(error, 0);
    // ttyS0 gives 1, ttyUSB0 33, ttyACM0 65 and ttyACM1 66. The names follow the same order; the
    // two ACM ports differ only in USB vendor id, which picks the description.
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 33, 65, 66}));
    EXPECT_EQ(names, (std::vector<std::string>{"Communications Port", "USB Serial Port", "Arduino UNO",
                                               "USB Serial Device"}));
}

TEST(SerialEnumeration, NoSerialDeviceIsSuccessWithEmptyLists)
{
    std::string root = FreshFolder("sysempty");
    fs::create_directories(fs::path(root) / "class/tty/tty0");
    zv::SerialPortSystem ports(root, "/nonexistent");
    std::vector<unsigned> numbers{1};
    std::vector<std::string> names{"x"};
    // A tree with no serial device is not an error, and both lists are emptied.
    EXPECT_TRUE(ports.ListPorts(numbers, names));
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(names.empty());
}

TEST(SerialEnumeration, UnreadableTreeFailsWithTheSystemError)
{
    zv::SerialPortSystem ports(FreshFolder("sysnone") + "/missing", "/nonexistent");
    std::vector<unsigned> numbers;
    std::vector<std::string> names;
    int error = 0;
    EXPECT_FALSE(ports.ListPorts(numbers, names, &error));
    // The missing root is reported as ENOENT through the error out-parameter.
    EXPECT_EQ(error, ENOENT);
}

struct NameCase
{
    const char* text;
    bool colons;
    bool accepted;
    unsigned number;
};

class PortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNames, AreRecognised)
{
    // 777 is a sentinel; the number is checked only for accepted names.
    unsigned number = 777;
    EXPECT_EQ(zv::IsPortName(GetParam().text, GetParam().colons, &number), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(number, GetParam().number);
    }
}

// Accepted names are COM in any letter case followed by digits, with a trailing colon only when
// colons is true. A space, letters after the digits, a missing number or another prefix are all
// refused.
INSTANTIATE_TEST_SUITE_P(Cases, PortNames,
                         ::testing::Values(NameCase{"COM", false, false, 0},
                                           NameCase{"COM3A", false, false, 0},
                                           NameCase{"LPT1", false, false, 0},
                                           NameCase{"com12", false, true, 12},
                                           NameCase{"COM1:", true, true, 1},
                                           NameCase{"COM1:", false, false, 0},
                                           NameCase{"COM:", true, false, 0},
                                           NameCase{"Com255", false, true, 255},
                                           NameCase{"COM 1", false, false, 0}));

TEST(SerialNumbering, OneTableMapsKernelNamesAndComNumbers)
{
    struct Row
    {
        const char* tty;
        int number;
    } rows[] = {{"ttyS0", 1},    {"ttyS31", 32},  {"ttyS32", -1}, {"ttyUSB0", 33}, {"ttyUSB31", 64},
                {"ttyACM0", 65}, {"ttyACM3", 68}, {"ttyAMA0", -1}, {"ttyUSBx", -1}, {"tty0", -1}};
    // Numbers run 1 to 32 for ttyS0 to ttyS31, 33 to 64 for ttyUSB0 to ttyUSB31, and from 65 for
    // ttyACM. Each valid row must also map back to the same name.
    for (const Row& r : rows) {
        EXPECT_EQ(zv::SerialPortNumber(r.tty), r.number) << r.tty;
        if (r.number > 0) {
            EXPECT_EQ(zv::SerialTtyName(static_cast<unsigned>(r.number)), r.tty);
        }
    }
    // Numbers 0 and 97 name no port, so both give an empty string.
    EXPECT_EQ(zv::SerialTtyName(0), "");
    EXPECT_EQ(zv::SerialTtyName(97), "");
    zv::SerialPortSystem ports("/sys", "/devroot");
    // PathOf joins the device root with the kernel name; number 0 gives an empty path.
    EXPECT_EQ(ports.PathOf(33), "/devroot/ttyUSB0");
    EXPECT_EQ(ports.PathOf(0), "");
}

TEST(SerialNumbering, ProbeFindsOnlyPortsThatOpen)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    FixtureTree tree;
    // ttyUSB0 links to a live pty slave that opens, while ttyUSB1 links to a path that does not
    // exist.
    fs::create_symlink(line.SlavePath(), fs::path(tree.dev) / "ttyUSB0");
    fs::create_symlink("/nonexistent/device", fs::path(tree.dev) / "ttyUSB1");
    zv::SerialPortSystem ports(tree.root, tree.dev);
    EXPECT_TRUE(ports.PortExists(33));
    EXPECT_FALSE(ports.PortExists(34));
    // ttyACM0 is in the device tree but has no entry in the device folder, so it cannot be opened.
    EXPECT_FALSE(ports.PortExists(65));
    EXPECT_FALSE(ports.PortExists(0));
}

TEST(SerialPortLine, CharactersBothWaysAndTimeOut)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    zv::SerialPort port;
    ASSERT_EQ(port.Open(line.SlavePath()), 0);
    ASSERT_EQ(port.Configure(), 0);
    // Write returns the byte count, and the master end sees the same bytes.
    EXPECT_EQ(port.Write("b\n"), 2);
    EXPECT_EQ(line.Receive(1000), "b\n");

    char c = 0;
    auto start = std::chrono::steady_clock::now();
    // With nothing sent, ReadChar waits its 100 ms and reports Timeout; the check allows 10 ms of
    // slack.
    EXPECT_EQ(port.ReadChar(c, 100), zv::SerialPort::Read::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

    ASSERT_TRUE(line.Send("ok"));
    // The characters arrive one per call, in order.
    EXPECT_EQ(port.ReadChar(c, 1000), zv::SerialPort::Read::Char);
    EXPECT_EQ(c, 'o');
    EXPECT_EQ(port.ReadChar(c, 1000), zv::SerialPort::Read::Char);
    EXPECT_EQ(c, 'k');
    EXPECT_TRUE(port.CheckLine());
}

TEST(SerialPortLine, HangUpIsReportedAsLost)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    zv::SerialPort port;
    ASSERT_EQ(port.Open(line.SlavePath()), 0);
    ASSERT_EQ(port.Configure(), 0);
    // Closing the master hangs the line up, while PtyLine keeps the slave open.
    line.CloseMaster();
    char c;
    EXPECT_FALSE(port.CheckLine());
    EXPECT_EQ(port.ReadChar(c, 100), zv::SerialPort::Read::Lost);
}

TEST(SerialPortLine, CloseFromAnotherThreadEndsAReadAndRefusesWrites)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    zv::SerialPort port;
    ASSERT_EQ(port.Open(line.SlavePath()), 0);
    std::atomic<bool> lost{false};
    // Reads in 100 ms slices, at most 50 times, until one reports Lost, so the thread ends within
    // about five seconds even if the close goes unnoticed.
    std::thread reader([&] {
        char c;
        for (int i = 0; i < 50 && !lost; ++i)
            if (port.ReadChar(c, 100) == zv::SerialPort::Read::Lost)
                lost = true;
    });
    // Gives the reader time to enter a read before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    port.Close();
    // The descriptor number is free again; a file that gets it must never
    // see the port's bytes.
    int reused = ::open("/dev/null", O_RDWR);
    // open takes the lowest free descriptor number, which may be the one Close just released; the
    // reader must still end with Lost rather than reading from /dev/null.
    reader.join();
    EXPECT_TRUE(lost);
    // After Close, writes fail with -1 and the port reports itself closed.
    EXPECT_EQ(port.Write("v\n"), -1);
    EXPECT_FALSE(port.IsOpen());
    ::close(reused);
}

TEST(WavPlaybackFailures, MissingFileAndMissingDeviceFailCleanly)
{
    std::string why;
    // A missing file gives FileUnusable, and the explanation names the path.
    EXPECT_EQ(zv::PlayWavFile("sounds/none.wav", &why), zv::PlayResult::FileUnusable);
    EXPECT_NE(why.find("sounds/none.wav"), std::string::npos);

    zv::WavFormat format;
    // 2205 silent 16-bit samples, so the byte count passed is twice the sample count.
    std::vector<std::int16_t> silence(2205, 0);
    std::string path = (fs::current_path() / "beep.wav").string();
    ASSERT_TRUE(zv::WriteWavFile(path, format, silence.data(), silence.size() * 2));
    why.clear();
    // The third argument names an output device that does not exist; this yields DeviceFailed, and
    // the explanation names the device.
    EXPECT_EQ(zv::PlayWavFile(path, &why, "zv_no_such_device"), zv::PlayResult::DeviceFailed);
    EXPECT_NE(why.find("zv_no_such_device"), std::string::npos) << why;
}

} // namespace
