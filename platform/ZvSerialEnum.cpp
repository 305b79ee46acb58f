/*
 * Maps kernel tty names to this program's COM numbers through one table of families, and finds
 * present serial devices by scanning the sysfs tty class folder. ListPorts numbers each entry,
 * keeps those that Describe gives a description, and sorts them. Describe tells devices apart by
 * family, USB vendor and UART type. PortExists opens the node that PathOf builds from the same
 * table.
 */
#include "ZvSerialEnum.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

namespace zv {

namespace {

// The one numbering table: kernel name prefix, first COM number, how many.
struct Family
{
    const char* prefix;
    unsigned first;
    unsigned count;
};

// The ranges must not overlap: 33 maps to ttyUSB0 and 96 to ttyACM31, and SerialPortNumber maps
// those names back to the same numbers.
constexpr Family kFamilies[] = {
    {"ttyS", 1, 32},
    {"ttyUSB", 33, 32},
    {"ttyACM", 65, 32},
};

// USB vendor ids of the microcontroller boards the box is built on.
constexpr const char* kArduinoVendors[] = {"2341", "2a03"};

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    // Trailing carriage returns, spaces and tabs are trimmed so values compare exactly; "0\r"
    // becomes "0".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks up from the tty's device folder to the USB device that holds it and
// returns its vendor id ("" when the tty is not on USB).
std::string UsbVendorOf(const std::string& deviceLink)
{
    // The device link is resolved to its real path so that its parent folders can be walked.
    char* real = ::realpath(deviceLink.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string dir(real);
    std::free(real);
    // Looks in the folder and up to five of its parents, stopping at the root; the first idVendor
    // found is lowercased so it can be compared with the vendor table.
    for (int up = 0; up < 6 && dir.size() > 1; ++up) {
        std::string vendor = ReadFirstLine(dir + "/idVendor");
        if (!vendor.empty()) {
            std::transform(vendor.begin(), vendor.end(), vendor.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return vendor;
        }
        std::string::size_type slash = dir.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        dir.erase(slash);
    }
    return std::string();
}

} // namespace

bool IsPortName(const std::string& text, bool allowColons, unsigned* number)
{
    // "COM" alone, or anything shorter, is rejected.
    if (text.size() <= 3)
        return false;
    if (strncasecmp(text.c_str(), "COM", 3) != 0)
        return false;
    unsigned long value = 0;
    bool digit = false;
    for (std::size_t i = 3; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            // A value that no longer fits in 32 bits fails here rather than wrapping.
            if (value > 0xFFFFFFFFul)
                return false;
            digit = true;
        } else if (c == ':' && allowColons) {
            // Colons are skipped without ending the number: with allowColons, "COM1:2" gives 12,
            // while "COM:" fails because it has no digit.
            continue;
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    if (number)
        *number = static_cast<unsigned>(value);
    return true;
}

int SerialPortNumber(const std::string& ttyName)
{
    for (const Family& f : kFamilies) {
        std::size_t len = std::strlen(f.prefix);
        if (ttyName.compare(0, len, f.prefix) != 0)
            continue;
        std::string rest = ttyName.substr(len);
        if (!AllDigits(rest) || rest.size() > 3)
            continue;   // "ttyS" must not claim "ttyUSB0"
        // An index past the family's count, such as ttyS40, matches no family and gives -1.
        unsigned index = static_cast<unsigned>(std::strtoul(rest.c_str(), nullptr, 10));
        if (index < f.count)
            return static_cast<int>(f.first + index);
    }
    return -1;
}

std::string SerialTtyName(unsigned number)
{
    // The range end is exclusive: COM 32 is ttyS31 and COM 33 is ttyUSB0; 0 and numbers above 96
    // give "".
    for (const Family& f : kFamilies)
        if (number >= f.first && number < f.first + f.count)
            return f.prefix + std::to_string(number - f.first);
    return std::string();
}

SerialPortSystem::SerialPortSystem(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot))
{
}

std::string SerialPortSystem::PathOf(unsigned number) const
{
    std::string tty = SerialTtyName(number);
    return tty.empty() ? std::string() : devRoot_ + "/" + tty;
}

std::string SerialPortSystem::Describe(const std::string& ttyName) const
{
    std::string base = sysRoot_ + "/class/tty/" + ttyName;
    std::string device = base + "/device";
    if (!IsDirectory(device))
        return std::string();   // virtual terminals, ptys: nothing behind them
    if (ttyName.compare(0, 6, "ttyUSB") == 0)
        return "USB Serial Port";
    if (ttyName.compare(0, 6, "ttyACM") == 0) {
        // A board that is not on USB, or that has another vendor, is described generically.
        std::string vendor = UsbVendorOf(device);
        for (const char* v : kArduinoVendors)
            if (vendor == v)
                return "Arduino UNO";
        return "USB Serial Device";
    }
    if (ttyName.compare(0, 4, "ttyS") == 0) {
        // The 8250 driver makes slots for ports that are not fitted; their
        // port type reads 0.
        std::string type = ReadFirstLine(base + "/type");
        if (type == "0")
            return std::string();
        return "Communications Port";
    }
    return std::string();
}

bool SerialPortSystem::ListPorts(std::vector<unsigned>& numbers, std::vector<std::string>& names,
                                 int* error) const
{
    numbers.clear();
    names.clear();
    std::string classDir = sysRoot_ + "/class/tty";
    DIR* dir = ::opendir(classDir.c_str());
    if (!dir) {
        if (error)
            *error = errno ? errno : ENOENT;
        return false;
    }
    std::vector<std::pair<unsigned, std::string>> found;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // Names outside the families, such as tty1 or ".", are skipped before any sysfs files are
        // read.
        int number = SerialPortNumber(name);
        if (number < 0)
            continue;
        std::string description = Describe(name);
        if (description.empty())
            continue;
        found.emplace_back(static_cast<unsigned>(number), description);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    for (auto& [n, d] : found) {
        numbers.push_back(n);
        names.push_back(d);
    }
    if (error)
        *error = 0;
    return true;
}

bool SerialPortSystem::PortExists(unsigned number) const
{
    std::string path = PathOf(number);
    if (path.empty())
        return false;
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A refusal for permission or because the device is busy still means the node is there;
    // ENOENT, EIO and any other error count as absent.
    return errno == EACCES || errno == EPERM || errno == EBUSY;
}

} // namespace zv
