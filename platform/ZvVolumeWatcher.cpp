/*
 * Detects newly mounted block-device volumes by re-reading a mount table file and diffing it
 * against the previous snapshot. Each parsed entry is reduced to a "source\tmountpoint" key, and
 * keys that are new since the last read are reported through the callback. Poll can be called
 * directly or run on the watcher's thread, which Start launches and Stop wakes through a condition
 * variable and joins.
 */
#include "ZvVolumeWatcher.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace zv {

namespace {

// The kernel writes blanks, tabs, newlines and backslashes in mount-table
// fields as a backslash and three octal digits.
std::string unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // A first digit of 0 to 3 keeps the value within a byte; for example "\040" gives 0*64
            // + 4*8 + 0 = 32, a blank.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

} // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint, type;
        // Fields are split on whitespace, which is why escaped blanks are decoded only after
        // splitting; lines with fewer than three fields are skipped.
        if (!(fields >> source >> mountPoint >> type))
            continue;
        entries.push_back({unescape(source), unescape(mountPoint), unescape(type)});
    }
    return entries;
}

VolumeWatcher::VolumeWatcher(Callback onArrival, std::string mountTable, unsigned intervalMs)
    : onArrival_(std::move(onArrival)), mountTable_(std::move(mountTable)),
      intervalMs_(intervalMs ? intervalMs : 1000)
{
    // Seeds the snapshot so that mounts already present are not reported; if the table cannot be
    // read, known_ stays empty.
    ReadTable(known_);
}

VolumeWatcher::~VolumeWatcher()
{
    Stop();
}

bool VolumeWatcher::ReadTable(std::set<std::string>& volumes) const
{
    std::ifstream in(mountTable_);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    // Cleared only after the open succeeds, so a failed read leaves the caller's set as it was.
    volumes.clear();
    for (const MountEntry& e : ParseMountTable(text.str())) {
        if (e.source.rfind("/dev/", 0) == 0 && !e.mountPoint.empty() && e.mountPoint[0] == '/')
            volumes.insert(e.source + '\t' + e.mountPoint);
    }
    return true;
}

std::vector<std::string> VolumeWatcher::Poll()
{
    std::vector<std::string> arrived;
    {
        std::lock_guard<std::mutex> lock(pollMutex_);
        std::set<std::string> now;
        if (!ReadTable(now))
            return arrived;
        for (const std::string& key : now) {
            if (!known_.count(key))
                arrived.push_back(key.substr(key.find('\t') + 1));
        }
        // Replacing the snapshot drops unmounted volumes, so a volume that is unmounted and
        // mounted again is reported again.
        known_ = std::move(now);
    }
    // Callbacks run after pollMutex_ is released, so a callback may call Poll without deadlocking.
    if (onArrival_) {
        for (const std::string& path : arrived)
            onArrival_(path);
    }
    return arrived;
}

void VolumeWatcher::Start()
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // Reset so that the thread can be started again after a Stop.
        stopping_ = false;
    }
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(stopMutex_);
        while (!stopping_) {
            // Poll runs with the stop lock released, so a slow table read does not block Stop.
            lock.unlock();
            Poll();
            lock.lock();
            stopCv_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stopping_; });
        }
    });
}

void VolumeWatcher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // Set under the lock, so the waiting thread cannot check the flag and then miss the
        // notify.
        stopping_ = true;
    }
    stopCv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace zv
