/*
 * Tests the volume watcher, which reads a mount table and keeps the set of block-device mount
 * points from its last reading. It reports each new mount point both through its callback and in
 * Poll's return. Tests drive it either with a table file they rewrite and poll by hand, or with
 * its own thread on a short interval. The reading taken at construction is the baseline and
 * reports nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "WaitUntil.h"
#include "ZvVolumeWatcher.h"

namespace {

// Pseudo file systems and the root device, all present before any watcher starts, so none is
// reported.
const char* const kBaseTable =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev 0 0\n";

// Arrivals may come from the watcher thread, so they are stored under a mutex and the test thread
// can read them at any time.
struct Collected
{
    std::mutex mutex;
    std::vector<std::string> paths;
    void Add(const std::string& p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(p);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return paths;
    }
};

} // namespace

TEST(VolumeWatcher, ParsesMountTableWithEscapes)
{
    // The mount points use octal escapes: \040 for a space, \011 for a tab and \134 for a
    // backslash. The blank line and the two-field line yield no entry.
    auto entries = zv::ParseMountTable(
        "/dev/sdb1 /media/op/MY\\040STICK vfat rw 0 0\n"
        "\n"
        "short line\n"
        "/dev/sdc1 /mnt/tab\\011back\\134slash ext4 rw 0 0\n"
        "/dev/sdd1 /mnt/odd\\9 ext4 rw 0 0\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
    EXPECT_EQ(entries[0].mountPoint, "/media/op/MY STICK");
    EXPECT_EQ(entries[0].type, "vfat");
    EXPECT_EQ(entries[1].mountPoint, "/mnt/tab\tback\\slash");
    // \9 is not three octal digits, so it stays as written.
    EXPECT_EQ(entries[2].mountPoint, "/mnt/odd\\9");   // not an escape: kept as written
}

// Each step rewrites the table and polls; the arrivals are the block-device
// mounts that were not in the previous table.
TEST(VolumeWatcher, ReportsOnlyNewlyMountedVolumes)
{
    std::string dir = zvtest::MakeTempFolder("watch-steps");
    std::string table = dir + "/mounts";
    zvtest::WriteFile(table, std::string(kBaseTable) + "/dev/sdb1 /media/op/OLD vfat rw 0 0\n");
    Collected got;
    zv::VolumeWatcher watcher([&](const std::string& p) { got.Add(p); }, table);

    struct Step { const char* name; std::string extra; std::vector<std::string> arrivals; };
    // Traced: OLD is in the baseline, so step one reports nothing, and NEW ONE arrives decoded.
    // The tmpfs and NFS mounts are not block devices. After both sticks are removed, OLD is
    // reported again, since the view holds only the last table.
    const Step steps[] = {
        {"mounted before the watcher started", "/dev/sdb1 /media/op/OLD vfat rw 0 0\n", {}},
        {"a stick arrives",
         "/dev/sdb1 /media/op/OLD vfat rw 0 0\n/dev/sdc1 /media/op/NEW\\040ONE vfat rw 0 0\n",
         {"/media/op/NEW ONE"}},
        {"same table again", "/dev/sdb1 /media/op/OLD vfat rw 0 0\n/dev/sdc1 /media/op/NEW\\040ONE vfat rw 0 0\n", {}},
        {"pseudo file systems are no volumes",
         "/dev/sdb1 /media/op/OLD vfat rw 0 0\n/dev/sdc1 /media/op/NEW\\040ONE vfat rw 0 0\n"
         "tmpfs /media/op/ram tmpfs rw 0 0\nserver:/export /mnt/nfs nfs rw 0 0\n",
         {}},
        {"both removed", "", {}},
        {"the old stick comes back", "/dev/sdb1 /media/op/OLD vfat rw 0 0\n", {"/media/op/OLD"}},
        {"two at once",
         "/dev/sdb1 /media/op/OLD vfat rw 0 0\n/dev/sdd1 /run/media/op/A exfat rw 0 0\n"
         "/dev/mmcblk0p1 /run/media/op/B vfat rw 0 0\n",
         {"/run/media/op/A", "/run/media/op/B"}},
    };
    std::size_t seen = 0;
    for (const Step& s : steps) {
        zvtest::WriteFile(table, std::string(kBaseTable) + s.extra);
        std::vector<std::string> arrived = watcher.Poll();
        // Sorted because two arrivals in one poll have no set order.
        std::sort(arrived.begin(), arrived.end());
        EXPECT_EQ(arrived, s.arrivals) << s.name;
        std::vector<std::string> all = got.Get();
        // The callback must have fired once for each returned path.
        ASSERT_EQ(all.size(), seen + s.arrivals.size()) << s.name;
        seen = all.size();
    }
}

TEST(VolumeWatcher, UnreadableTableReportsNothingAndKeepsTheLastView)
{
    std::string dir = zvtest::MakeTempFolder("watch-missing");
    std::string table = dir + "/mounts";
    zvtest::WriteFile(table, kBaseTable);
    // A null callback, so Poll's return alone carries the arrivals.
    zv::VolumeWatcher watcher(nullptr, table);
    std::filesystem::remove(table);
    // A missing table reports nothing and leaves the last view as it was, so the unchanged table
    // that follows is not taken as new.
    EXPECT_TRUE(watcher.Poll().empty());
    // The table comes back unchanged: nothing arrived in between.
    zvtest::WriteFile(table, kBaseTable);
    EXPECT_TRUE(watcher.Poll().empty());
    zvtest::WriteFile(table, std::string(kBaseTable) + "/dev/sde1 /media/x vfat rw 0 0\n");
    EXPECT_EQ(watcher.Poll(), std::vector<std::string>{"/media/x"});
}

TEST(VolumeWatcher, ThreadReportsAnArrivalAndStopsPromptly)
{
    std::string dir = zvtest::MakeTempFolder("watch-thread");
    std::string table = dir + "/mounts";
    zvtest::WriteFile(table, kBaseTable);
    Collected got;
    // The last argument is the polling interval, 20 here, so the thread sees the change quickly.
    zv::VolumeWatcher watcher([&](const std::string& p) { got.Add(p); }, table, 20);
    watcher.Start();
    // Written aside and then renamed, so the thread never reads half a table.
    zvtest::WriteFile(table + ".new", std::string(kBaseTable) + "/dev/sdf1 /media/op/T vfat rw 0 0\n");
    std::filesystem::rename(table + ".new", table);
    // Waits up to about five seconds for the thread's report.
    for (int i = 0; i < 500 && got.Get().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got.Get(), std::vector<std::string>{"/media/op/T"});

    // The interval is long; Stop must not wait for it to pass.
    zv::VolumeWatcher slow(nullptr, table, 600000);
    // Stop has to wake the waiting thread rather than sleep out the 600000 interval.
    slow.Start();
    {
        zv_test::HangGuard guard("the stop of a watcher with a ten-minute interval");
        slow.Stop();
    }
    watcher.Stop();
}

TEST(VolumeWatcher, RealMountTableIsReadable)
{
    // The running system's table: whatever it holds now is the baseline.
    zv::VolumeWatcher watcher(nullptr);
    // The table read at construction is the baseline, so an immediate poll finds nothing new.
    EXPECT_TRUE(watcher.Poll().empty());
}
