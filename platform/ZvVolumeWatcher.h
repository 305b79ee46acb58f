// VolumeWatcher: tells when a new volume (a removable drive) is mounted.
//
// It reads the mount table (/proc/self/mounts, or any file in the same
// format for tests) and compares it with the table it saw last.  A volume
// is a mount of a block device ("/dev/...") that was not in the table
// before; the mounts present when the watcher is made are not arrivals.
// The callback gets the mount path, on the watcher's own thread when it runs
// with Start(), or on the caller's thread from Poll().
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zv {

struct MountEntry
{
    std::string source;      // device, e.g. /dev/sdb1
    std::string mountPoint;  // with the table's octal escapes (\040 ...) decoded
    std::string type;        // file-system type
};

// Parses mount-table text in the format of /proc/self/mounts.
std::vector<MountEntry> ParseMountTable(const std::string& text);

class VolumeWatcher
{
public:
    using Callback = std::function<void(const std::string& mountPoint)>;

    explicit VolumeWatcher(Callback onArrival, std::string mountTable = "/proc/self/mounts",
                           unsigned intervalMs = 1000);
    ~VolumeWatcher();  // stops the thread

    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

    // Reads the table once and reports every volume that arrived since the
    // last read.  Returns the mount points reported.  An unreadable table
    // reports nothing and keeps the last snapshot.
    std::vector<std::string> Poll();

    // Polls on a thread of its own every interval until Stop.
    void Start();
    void Stop();

private:
    bool ReadTable(std::set<std::string>& volumes) const;

    Callback onArrival_;
    std::string mountTable_;
    unsigned intervalMs_;
    std::set<std::string> known_;   // "source\tmountpoint" of volumes seen last
    std::mutex pollMutex_;          // one Poll at a time
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zv
