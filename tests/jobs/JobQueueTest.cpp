// The job queue against a real loopback peer and a real tournament file,
// with the test's own clock: ordering, retries, clean-up, counters,
// restart, pruning, the key counter and the thread's wake-up and stop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "JobTestEnv.h"
#include "ZvClock.h"
#include "LoopbackPeer.h"
#include "WaitUntil.h"

using namespace jobs_test;
using zv_test::WaitUntil;

namespace {

// 200 for every path except those the test marks as failing.
struct ScriptedPeer
{
    std::mutex m;
    std::vector<std::string> failing;   // substrings of paths that get 404
    LoopbackPeer peer{[this](const std::string& request) {
        std::lock_guard<std::mutex> g(m);
        for (const std::string& f : failing)
            if (RequestLine(request).find(f) != std::string::npos)
                return PeerAnswer{"HTTP/1.0 404 Not Found\r\n\r\n", false, 0};
        return HttpOk("fine\n");
    }};
    void Fail(std::vector<std::string> f)
    {
        std::lock_guard<std::mutex> g(m);
        failing = std::move(f);
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (const std::string& r : peer.Requests())
            out.push_back(RequestLine(r));
        return out;
    }
};

std::string Get(const std::string& path)
{
    return "GET /" + path + " HTTP/1.0";
}

} // namespace

class JobQueueTest : public JobEnv
{
};

TEST_F(JobQueueTest, FailedOrderedJobHoldsLaterOrderedJobsWhileUnorderedOnesGoOn)
{
    ScriptedPeer p;
    p.Fail({"A"});
    const int port = p.peer.Port();
    NewJob(port, "A", true)->Submit(false);
    NewJob(port, "B", true)->Submit(false);
    NewJob(port, "C", false)->Submit(false);

    queue->ScanJobs();
    EXPECT_EQ(p.Lines(), (std::vector<std::string>{Get("A"), Get("C")}));

    // Same second: A is not due again, so B stays behind it; nothing is sent.
    queue->ScanJobs();
    EXPECT_EQ(p.peer.Count(), 2u);

    // After A's wait, A is tried first and then B, in queue order.
    p.Fail({});
    now += 2;
    queue->ScanJobs();
    EXPECT_EQ(p.Lines(), (std::vector<std::string>{Get("A"), Get("C"), Get("A"), Get("B")}));
    for (const Job::Snapshot& s : Snapshots())
        EXPECT_TRUE(s.done) << s.parms[0];
}

TEST_F(JobQueueTest, OrderedJobNotYetDueBlocksLaterOrderedJobsOnly)
{
    ScriptedPeer p;
    p.Fail({"A"});
    const int port = p.peer.Port();
    NewJob(port, "A", true, 10)->Submit(false);
    queue->ScanJobs();                       // A fails, due again after 10 s
    NewJob(port, "B", true)->Submit(false);
    NewJob(port, "C", false)->Submit(false);
    p.Fail({});
    now += 5;
    queue->ScanJobs();
    EXPECT_EQ(p.Lines(), (std::vector<std::string>{Get("A"), Get("C")}));
    now += 6;
    queue->ScanJobs();
    EXPECT_EQ(p.Lines(), (std::vector<std::string>{Get("A"), Get("C"), Get("A"), Get("B")}));
}

TEST_F(JobQueueTest, RetriedJobWaitsItsMaxWaitAfterEachTry)
{
    ScriptedPeer p;
    p.Fail({"R"});
    NewJob(p.peer.Port(), "R", false, 5)->Submit(false);
    struct Step { int advance; size_t tries; };
    // Due only when more than maxWait seconds passed since the last try.
    const Step steps[] = {{0, 1}, {5, 1}, {1, 2}, {3, 2}, {3, 3}};
    for (const Step& s : steps) {
        now += s.advance;
        queue->ScanJobs();
        EXPECT_EQ(p.peer.Count(), s.tries) << "after +" << s.advance;
    }
}

TEST_F(JobQueueTest, DeliveredJobLeavesMemoryOnlyMoreThan900SecondsAfterItsLastTry)
{
    ScriptedPeer p;
    NewJob(p.peer.Port(), "D", false)->Submit(false);
    queue->ScanJobs();
    ASSERT_EQ(Snapshots().size(), 1u);
    EXPECT_TRUE(Snapshots()[0].done);
    now += 900;
    queue->ScanJobs();
    EXPECT_EQ(queue->Size(), 1u);
    now += 1;
    queue->ScanJobs();
    EXPECT_EQ(queue->Size(), 0u);
    EXPECT_EQ(p.peer.Count(), 1u);
}

TEST_F(JobQueueTest, CountersTellDoneFailedAndNeverTriedJobsOfTheLastScan)
{
    ScriptedPeer p;
    p.Fail({"bad"});
    const int port = p.peer.Port();
    NewJob(port, "good", false)->Submit(false);
    NewJob(port, "bad", false)->Submit(false);
    queue->ScanJobs();
    NewJob(port, "later", false, 1)->Submit(false);
    NewJob(port, "other", true)->Submit(false);
    // Counted at the start of the scan: 4 jobs, 1 done, 1 tried and undone,
    // 2 never tried.
    queue->ScanJobs();
    EXPECT_EQ(queue->TotalJobs(), 4);
    EXPECT_EQ(queue->CompletedJobs(), 1);
    EXPECT_EQ(queue->FailedJobs(), 1);
    EXPECT_EQ(queue->PendingJobs(), 2);
    EXPECT_EQ(GetPendingJobCount(), 2);
}

TEST_F(JobQueueTest, StoredJobsSurviveARestartWithKeysOrderAndParameters)
{
    LoopbackPeer peer([](const std::string&) { return HttpOk("sha1sum=proof-a"); });
    const int port = peer.Port();
    {
        Job* a = NewJob(port, "first", true);
        a->SetParm(1, "proof-a");
        a->SetParm(4, "four");
        a->Submit(true);
        Job* b = new Job(7, "http://127.0.0.1:" + std::to_string(port) + "/hook");
        b->SetHeaders("Content-type: application/json\r\n");
        b->SetContents("{text: \"O'Brien\"}");
        b->Submit(true);
        NewJob(port, "memory", false)->Submit(false);   // never stored
    }
    ASSERT_EQ(JobRows().size(), 2u);
    // A delivered row is not loaded again but still raises the key counter.
    RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,ordered,jobtype,maxwait,headers,contents,parm0,"
                   "parm1,parm2,parm3,parm4) values(41,'2026-03-10-11.00.00.000000','c','Y','http',1,'','',"
                   "'http://127.0.0.1/old','','','','')");

    JobQueue restarted;
    restarted.SetClock([this] { return now; });
    SetCurrentJobQueue(&restarted);
    restarted.LoadJobTable();
    std::vector<Job::Snapshot> loaded;
    restarted.WithJobs([&](std::list<Job*>& jobs) {
        for (Job* j : jobs)
            loaded.push_back(j->GetSnapshot());
    });
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].key, 0);
    EXPECT_TRUE(loaded[0].ordered);
    EXPECT_EQ(loaded[0].parms[1], "proof-a");
    EXPECT_EQ(loaded[0].parms[4], "four");
    EXPECT_EQ(loaded[0].lastRun, 0);
    EXPECT_EQ(loaded[1].key, 1);
    EXPECT_FALSE(loaded[1].ordered);
    EXPECT_EQ(loaded[1].maxWait, 7);
    EXPECT_EQ(loaded[1].headers, "Content-type: application/json\r\n");
    EXPECT_EQ(loaded[1].contents, "{text: \"O'Brien\"}");
    EXPECT_EQ(restarted.PeekNextKey(), 42);

    // Loaded jobs go out in their stored order and their rows are marked.
    restarted.ScanJobs();
    ASSERT_EQ(peer.Count(), 2u);
    EXPECT_EQ(RequestLine(peer.Requests()[0]), Get("first"));
    EXPECT_EQ(RequestLine(peer.Requests()[1]), "POST /hook HTTP/1.0");
    EXPECT_EQ(JobRows("jobkey,state"), (std::vector<std::string>{"0|C", "1|C", "41|c"}));
    SetCurrentJobQueue(queue);
}

// A producer that runs before the job thread has read the table: a heartbeat
// (no row) and a score event (stored) queued into a fresh process whose
// table still holds two undelivered ordered events of the previous run.
TEST_F(JobQueueTest, JobsQueuedBeforeTheTableIsReadStayBehindTheStoredOnes)
{
    ScriptedPeer p;
    const int port = p.peer.Port();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (int key : {0, 1})
        RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,ordered,maxwait,parm0) values(" +
                           std::to_string(key) + ",'2026-03-10-11.00.00.000000','A','Y',1,'" + base + "old" +
                           std::to_string(key) + "')");
    NewJob(port, "ping", false)->Submit(false);    // key 0, like the first stored row
    NewJob(port, "new", true)->Submit(true);       // key 1 is taken in the table: stored as 10001

    queue->LoadJobTable();
    std::vector<std::string> order;
    std::set<int> keys;
    for (const Job::Snapshot& s : Snapshots()) {
        order.push_back(s.parms[0].substr(base.size()));
        keys.insert(s.key);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"old0", "old1", "ping", "new"}))
        << "stored events first, the new one once";
    EXPECT_EQ(keys.size(), order.size()) << "no two jobs share a key";

    queue->ScanJobs();
    EXPECT_EQ(p.Lines(), (std::vector<std::string>{Get("old0"), Get("old1"), Get("ping"), Get("new")}));
    EXPECT_EQ(JobRows("jobkey,state"), (std::vector<std::string>{"0|C", "1|C", "10001|C"}));
}

TEST_F(JobQueueTest, StoredRowCarriesCreationTimeAndColumnsOfTheJob)
{
    now = LocalTime(2026, 3, 3, 9, 5, 7);
    Job* j = new Job(1, "https://a/b");
    j->SetOrdered(true);
    j->SetParm(1, "it's");
    j->Submit(true);
    EXPECT_EQ(JobRows("jobkey,jobdatetime,state,ordered,jobtype,maxwait,parm0,parm1,parm2"),
              (std::vector<std::string>{"0|2026-03-03-09.05.07.000000|A|Y|https|1|https://a/b|it's|"}));
}

TEST_F(JobQueueTest, KeyTakenInTheTableMovesTheJobAndTheCounterUp)
{
    RunSql(dbPath, "insert into jobs (jobkey,state,parm0) values(0,'C','http://x/')");
    Job* j = new Job(1, "http://127.0.0.1/x");
    j->Submit(true);
    // Key 0 was refused by the unique index: the job moved to 10000 and the
    // next job gets a key above it.
    EXPECT_EQ(JobRows("jobkey,state"), (std::vector<std::string>{"0|C", "10000|A"}));
    EXPECT_EQ(Snapshots().at(0).key, 10000);
    Job* k = new Job(1, "http://127.0.0.1/y");
    k->Submit(true);
    EXPECT_EQ(Snapshots().at(1).key, 10001);
}

TEST_F(JobQueueTest, KeysFromManyThreadsAreUnique)
{
    std::vector<std::thread> producers;
    for (int t = 0; t < 8; ++t)
        producers.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                (new Job(1, "http://127.0.0.1/k"))->Submit(false);
        });
    for (std::thread& t : producers)
        t.join();
    std::vector<int> keys;
    for (const Job::Snapshot& s : Snapshots())
        keys.push_back(s.key);
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), 1600u);
    EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
    EXPECT_EQ(keys.back(), 1599);
}

TEST_F(JobQueueTest, KeepKeyAboveRaisesTheCounterWhateverTheOrderOfKeys)
{
    for (int key : {4, 17, 9})
        KeepJobKeyAbove(key);
    EXPECT_EQ(queue->PeekNextKey(), 18);
}

TEST_F(JobQueueTest, PruneDeletesRowsBeforeTheCutOffDayWhateverTheirState)
{
    now = LocalTime(2026, 3, 10, 14, 0, 0);
    EXPECT_EQ(JobPruneCutoff(now), "2026-02-10 00:00:00.0");
    struct Row { int key; const char* date; const char* state; bool kept; };
    const Row rows[] = {
        {1, "2026-02-09-23.59.59.000000", "A", false},
        {2, "2026-02-09-08.00.00.000000", "C", false},
        {3, "2025-12-31-12.00.00.000000", "A", false},
        {4, "2026-02-10-00.00.00.000000", "A", true},
        {5, "2026-02-10-17.30.00.000000", "C", true},
        {6, "2026-03-10-11.00.00.000000", "A", true},
    };
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,parm0) values(" + std::to_string(r.key) + ",'" +
                           r.date + "','" + r.state + "','http://x/')");
        if (r.kept)
            expected.push_back(std::to_string(r.key));
    }
    queue->PruneJobTable();
    EXPECT_EQ(JobRows("jobkey"), expected);
}

TEST_F(JobQueueTest, CutOffCountsBack28CalendarDays)
{
    struct Case { int y, m, d; const char* cutoff; };
    const Case cases[] = {
        {2026, 3, 10, "2026-02-10 00:00:00.0"},
        {2026, 3, 1, "2026-02-01 00:00:00.0"},
        {2024, 3, 28, "2024-02-29 00:00:00.0"},
        {2026, 1, 15, "2025-12-18 00:00:00.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobPruneCutoff(LocalTime(c.y, c.m, c.d, 0, 30, 0)), c.cutoff) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(JobQueueTest, NightlyPruneRunsInTheEarlyHoursAtMostOncePer23Hours)
{
    RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,parm0) values(1,'2025-01-01-00.00.00.000000','A','x')");
    struct Step { int day, hour, minute; bool prunes; };
    const Step steps[] = {
        {11, 0, 30, false},   // before the hours
        {11, 1, 10, true},    // the first night always prunes
        {11, 3, 0, false},    // the same night
        {11, 5, 0, false},    // after the hours
        {12, 0, 59, false},
        {12, 1, 5, true},     // 23 h 55 min after the last prune
        {12, 4, 59, false},
        {13, 0, 10, false},
    };
    for (const Step& s : steps) {
        now = LocalTime(2026, 3, s.day, s.hour, s.minute, 0);
        EXPECT_EQ(queue->NightlyPrune(), s.prunes) << s.day << " " << s.hour << ":" << s.minute;
    }
    EXPECT_TRUE(JobRows("jobkey").empty());
}

TEST_F(JobQueueTest, NightlyPruneWaitsMoreThan23HoursAfterTheLastOne)
{
    now = LocalTime(2026, 3, 11, 4, 30, 0);
    EXPECT_TRUE(queue->NightlyPrune());
    now = LocalTime(2026, 3, 12, 1, 30, 0);     // 21 h later
    EXPECT_FALSE(queue->NightlyPrune());
    now = LocalTime(2026, 3, 12, 3, 30, 0);     // exactly 23 h later
    EXPECT_FALSE(queue->NightlyPrune());
    now = LocalTime(2026, 3, 12, 3, 30, 1);
    EXPECT_TRUE(queue->NightlyPrune());
}

TEST_F(JobQueueTest, JobQueuedWhileTheThreadWaitsIsSentAtOnce)
{
    // Waits far longer than any limit below: a job that arrives, and a stop
    // that completes, while the thread is parked can only be the wake-up's
    // doing.
    ScriptedPeer p;
    queue->SetClock(nullptr);
    queue->SetWaits(3600000, 3600000);
    queue->SetStopWait(30, 1000);
    queue->Start();
    // The first wait, after the start's prune and load.
    ASSERT_TRUE(WaitUntil([&] { return queue->ThreadWaiting(); }));
    NewJob(p.peer.Port(), "now", false)->Submit(false);
    ASSERT_TRUE(p.peer.WaitFor(1, 30000));
    // A later wait, after a scan.
    ASSERT_TRUE(WaitUntil([&] { return queue->ThreadWaiting(); }));
    NewJob(p.peer.Port(), "again", false)->Submit(false);
    ASSERT_TRUE(p.peer.WaitFor(2, 30000));

    ASSERT_TRUE(WaitUntil([&] { return queue->ThreadWaiting(); }));
    queue->Stop();
    EXPECT_EQ(queue->State(), JobHandlerState::Stopped);
}

TEST_F(JobQueueTest, ThreadTriesDueRetriesOnItsOwnWithoutAWake)
{
    ScriptedPeer p;
    p.Fail({"late"});
    queue->SetClock(nullptr);
    queue->SetWaits(100, 100);
    queue->Start();
    NewJob(p.peer.Port(), "late", false, 0)->Submit(false);
    ASSERT_TRUE(p.peer.WaitFor(1, 5000));
    p.Fail({});
    // No further job is queued: the periodic wake finds the retry due.
    ASSERT_TRUE(p.peer.WaitFor(2, 5000));
    queue->Stop();
}

TEST_F(JobQueueTest, StopGivesUpAfterItsLimitWhileATryHangs)
{
    LoopbackPeer slow([](const std::string&) { return PeerAnswer{"HTTP/1.0 200 OK\r\n\r\n", false, 3000}; });
    queue->SetClock(nullptr);
    queue->SetStopWait(5, 100);
    queue->Start();
    NewJob(slow.Port(), "slow", false)->Submit(false);
    ASSERT_TRUE(slow.WaitFor(1, 5000));
    auto start = std::chrono::steady_clock::now();
    queue->Stop();
    auto took = std::chrono::steady_clock::now() - start;
    // It waited its five polls, then gave up on the try (which hangs for
    // longer) instead of waiting for it: the thread is still stopping.
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_EQ(queue->State(), JobHandlerState::StopRequested);
    EXPECT_EQ(slow.Count(), 1u);
    // The queue's destructor waits for the try to end.
}

class LabFlagTest : public JobEnv
{
protected:
    std::string SettingsText() override { return "NOJOBS=TRUE\n"; }
};

TEST_F(LabFlagTest, NothingIsQueuedOrLoadedButTheThreadRuns)
{
    // Dated today: the prune at the thread's start keeps it.
    RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,parm0) values(3,'" + FormatJobDateTime(zv::NowSeconds()) +
                       "','A','http://127.0.0.1/x')");
    queue->SetClock(nullptr);
    queue->Start();
    // Past its start-up (prune and load), parked in its first wait.
    ASSERT_TRUE(WaitUntil([&] { return queue->ThreadWaiting(); }));
    (new Job(1, "http://127.0.0.1/y"))->Submit(true);
    EXPECT_EQ(queue->Size(), 0u);
    EXPECT_EQ(JobRows("jobkey"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(queue->State(), JobHandlerState::Running);
    queue->Stop();
}

TEST_F(JobQueueTest, JobQueuedWhileTheLockIsHeldTooLongIsDroppedButItsRowStays)
{
    queue->SetLockTimeout(100);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        queue->WithJobs([&](std::list<Job*>&) {
            holding = true;
            while (!release)
                std::this_thread::yield();
        });
    });
    while (!holding)
        std::this_thread::yield();
    // The lock stays held until the submit has given up on it.
    (new Job(1, "http://127.0.0.1/x"))->Submit(true);
    release = true;
    holder.join();
    EXPECT_EQ(queue->Size(), 0u);
    // A restart picks the stored row up again.
    EXPECT_EQ(JobRows("jobkey,state"), (std::vector<std::string>{"0|A"}));
}

TEST_F(JobQueueTest, LoaderReportsRowsMadeIntoJobsOutOfRowsRead)
{
    for (int key = 1; key <= 5; ++key)
        RunSql(dbPath, "insert into jobs (jobkey,jobdatetime,state,ordered,maxwait,parm0) values(" + std::to_string(key) +
                           ",'2026-03-10-11.00.00.000000','" + (key % 2 == 0 ? "C" : "A") + "','N',1,'http://x/')");
    const std::string line = "Job table loaded 3 jobs out of 5 jobs total in 0 seconds";
    const size_t before = Occurrences(LogText(), line);
    queue->LoadJobTable();
    EXPECT_EQ(queue->Size(), 3u);
    EXPECT_EQ(Occurrences(LogText(), line) - before, 1u);
}
