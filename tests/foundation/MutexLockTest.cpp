/*
 * Tests MutexLock over the recursive timed mutex: timeouts that return 258 and log a CRITICAL
 * entry, and recursive locking by one thread with one release per lock. It also covers refused and
 * logged releases from other threads, the recorded source file and line, the default timeouts per
 * lock kind, and a waiter that gets the mutex once its owner lets go. Holder keeps a mutex busy on
 * a second thread for the contention cases. The fixture owns one mutex, and TearDown restores any
 * shortened timeouts.
 */
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Holds a mutex on another thread until released.
class Holder
{
public:
    // Returns only once the thread holds the mutex, so the test's next lock attempt meets a held
    // mutex.
    explicit Holder(MutexHandle m) : m_(m)
    {
        t_ = std::thread([this] {
            // The scoped lock releases the mutex when the thread ends, after release sets done_.
            MutexLock lock(m_, 0);
            lock.lock(-1, __FILE__, __LINE__);
            held_ = true;
            while (!done_)
                std::this_thread::yield();
        });
        while (!held_)
            std::this_thread::yield();
    }
    ~Holder() { release(); }
    // The joinable check makes a second call, from the destructor after an explicit release, do
    // nothing.
    void release()
    {
        done_ = true;
        if (t_.joinable())
            t_.join();
    }

private:
    MutexHandle m_;
    std::thread t_;
    std::atomic<bool> held_{false}, done_{false};
};

class MutexLockTest : public ::testing::Test
{
protected:
    void SetUp() override { setLogEcho(false); }
    // Undoes setLockTimeout calls, so shortened timeouts don't reach the next test.
    void TearDown() override { resetLockTimeouts(); }
    zv::RecursiveTimedMutex mutex;
};

TEST_F(MutexLockTest, LockHeldByAnotherThreadTimesOutWithCodeAndLogEntry)
{
    CapturedLog captured;
    Holder holder(&mutex);
    // Timeout 0 fails at once; 30 must wait at least 30 ms before failing.
    for (int timeout : {0, 30}) {
        MutexLock lock(&mutex, 0);
        const auto start = std::chrono::steady_clock::now();
        // The line of the lock call below, so the log entry can be matched to it.
        const int line = __LINE__ + 1;
        const int rtc = lock.lock(timeout, "/src/Support/RoomInfo.cpp", line);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(rtc, 258);
        EXPECT_FALSE(lock.isLocked());
        EXPECT_GE(waited, std::chrono::milliseconds(timeout));
        EXPECT_TRUE(captured.contains("]  CRITICAL MutexLock.cpp"));
        // The entry names the device, the return code, and the caller's file by its last component
        // and line.
        EXPECT_TRUE(captured.contains("\nDevice: 0 Locking Mutex failed rtc=258 RoomInfo.cpp " + std::to_string(line)))
            << captured.text();
    }
    holder.release();
    MutexLock lock(&mutex, 0);
    // Once the holder has gone, the same mutex can be taken at once.
    EXPECT_EQ(lock.lock(0, __FILE__, __LINE__), 0);
}

TEST_F(MutexLockTest, SameThreadLocksAgainAndNeedsOneReleasePerLock)
{
    {
        MutexLock outer(&mutex, 0);
        ASSERT_EQ(outer.lock(0, __FILE__, __LINE__), 0);
        {
            MutexLock inner(&mutex, 0);
            ASSERT_EQ(inner.lock(0, __FILE__, __LINE__), 0);
            // Two locks by one thread give depth 2; the inner destructor drops it to 1.
            EXPECT_EQ(mutex.Depth(), 2);
        }
        EXPECT_EQ(mutex.Depth(), 1);
        std::atomic<int> other{-1};
        std::thread([&] {
            MutexLock lock(&mutex, 0);
            other = lock.lock(0, __FILE__, __LINE__);
        }).join();
        // Another thread is refused with 258 even at depth 1.
        EXPECT_EQ(other, 258);
        EXPECT_EQ(outer.ownerThread(), static_cast<int>(zv::CurrentThreadId()));
    }
    // Both scoped locks have released it.
    EXPECT_EQ(mutex.Owner(), 0);
    std::atomic<int> other{-1};
    std::thread([&] {
        MutexLock lock(&mutex, 0);
        other = lock.lock(0, __FILE__, __LINE__);
    }).join();
    EXPECT_EQ(other, 0);
}

TEST_F(MutexLockTest, ReleaseByAThreadThatDoesNotOwnTheMutexFailsAndIsLogged)
{
    CapturedLog captured;
    MutexLock lock(&mutex, 0);
    const int line = __LINE__ + 1;
    ASSERT_EQ(lock.lock(0, "Owner.cpp", line), 0);
    int result = -1;
    // unlock from a thread that never took the lock returns 0 and logs a failed release.
    std::thread([&] { result = lock.unlock(); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(captured.contains("\nDevice: 0 Release mutex failed rtc=0 Owner.cpp " + std::to_string(line)))
        << captured.text();
    // Still held by this thread: another thread cannot take it.
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    std::atomic<int> other{-1};
    std::thread([&] {
        MutexLock l(&mutex, 0);
        other = l.lock(0, __FILE__, __LINE__);
    }).join();
    EXPECT_EQ(other, 258);
    // The stranger's unlock left the mutex held, so the owner's raw Release succeeds.
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(mutex.Owner(), 0);
    // Raw release by a stranger fails too.
    ASSERT_EQ(mutex.Lock(0), 0);
    // A raw Lock by this thread must not be released by another thread either.
    bool strangerReleased = true;
    std::thread([&] { strangerReleased = mutex.Release(); }).join();
    EXPECT_FALSE(strangerReleased);
    EXPECT_TRUE(mutex.Release());
}

TEST_F(MutexLockTest, UnlockAfterFailedLockReleasesAndLogsNothing)
{
    Holder holder(&mutex);
    MutexLock lock(&mutex, 0);
    ASSERT_EQ(lock.lock(0, __FILE__, __LINE__), 258);
    CapturedLog captured;
    // The failed lock owns nothing, so unlock neither releases the holder's lock nor logs.
    lock.unlock();
    EXPECT_FALSE(captured.contains("Release"));
    EXPECT_NE(mutex.Owner(), zv::CurrentThreadId());
    EXPECT_NE(mutex.Owner(), 0);
}

TEST_F(MutexLockTest, SourceFileIsRecordedByLastComponentAndCutTo259)
{
    struct Case {
        std::string path;
        std::string recorded;
    } cases[] = {
        {"Plain.cpp", "Plain.cpp"},
        {"/a/b/Deep.cpp", "Deep.cpp"},
        {"/a/" + std::string(300, 'n') + ".cpp", std::string(259, 'n')},
    };
    // The third path's base name has 304 characters; only its first 259 are kept, which drops
    // .cpp.
    for (const auto& c : cases) {
        MutexLock lock(&mutex, 0);
        ASSERT_EQ(lock.lock(0, c.path.c_str(), 7), 0);
        EXPECT_EQ(lock.file(), c.recorded);
        EXPECT_EQ(lock.line(), 7);
    }
}

TEST_F(MutexLockTest, TimeoutsAreTheUsualOnesUntilATestShortensThem)
{
    EXPECT_EQ(lockTimeout(kLockRegistry), 30000);
    EXPECT_EQ(lockTimeout(kLockDatabase), 90000);
    EXPECT_EQ(lockTimeout(kLockStatistics), 300000);
    EXPECT_EQ(lockTimeout(kLockLegacy), 60000);
    // Changing one kind leaves the other kinds at their defaults.
    setLockTimeout(kLockDatabase, 10);
    EXPECT_EQ(lockTimeout(kLockDatabase), 10);
    EXPECT_EQ(lockTimeout(kLockRegistry), 30000);
    resetLockTimeouts();
    EXPECT_EQ(lockTimeout(kLockDatabase), 90000);
}

TEST_F(MutexLockTest, WaiterGetsTheMutexWhenTheOwnerReleasesInTime)
{
    MutexHandle m = createMutex();
    ASSERT_EQ(m->Lock(0), 0);
    std::atomic<int> got{-1};
    std::thread waiter([&] {
        MutexLock lock(m, 0);
        // Waits up to 30000 ms, long enough for the release below.
        got = lock.lock(30000, __FILE__, __LINE__);
    });
    // Released only once the waiter is blocked on it.
    ASSERT_TRUE(zv_test::WaitUntil([&] { return m->Waiters() == 1; }));
    ASSERT_TRUE(m->Release());
    waiter.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(m->Owner(), 0);   // released by the waiter's destructor
    delete m;
}

} // namespace
