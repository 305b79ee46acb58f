// Job: one outgoing HTTP request that must reach its receiver even when the
// receiver is away for a while, and the queue with its one thread that
// delivers them.
//
// Life of a job:
//   producer: new Job, setters, Submit(persist)   (any thread)
//   queue:    key from the atomic counter, row in table jobs when persisted
//             (before jobMutex is taken: lock order is jobMutex, then the
//             database), appended to the list, thread woken
//   thread:   ScanJobs tries due jobs in list order with jobMutex released
//             for the try; ordered jobs strictly one after another, the
//             others whenever due; a delivered job is marked 'C' in its row
//             and leaves memory in the first scan 900 s after its last try
//
// Invariants:
//   - only the job thread removes jobs from the list (ScanJobs clean-up), so
//     a job stays valid while it is tried with jobMutex released;
//   - every field of a job is read and written under the job's own small
//     lock, so the "/Jobs" page never sees a half-written try (lastRun,
//     done and reply change together);
//   - keys come from one atomic counter that never moves down.
//
// Texts are narrow (Windows-1252) byte strings, as they travel and as table
// jobs stores them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZvMutex.h"
#include "ZvThread.h"

class JobQueue;

class Job
{
public:
    Job();                                    // maxWait 300
    explicit Job(int maxWait);
    Job(int maxWait, const std::string& url);
    // The loader's form: ordered when orderedText is "y" or "t" (any case).
    Job(int maxWait, const std::string& orderedText, const std::string& url);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Index 0 is the URL and also sets the job type (the scheme); index 1 is
    // the proof the reply must carry (empty: none); 2..4 are only stored.
    void SetParm(int index, const std::string& text);
    void SetMaxWait(int seconds);
    void SetOrdered(bool ordered);
    // Header lines sent in place of the fixed block, each ended by "\r\n".
    void SetHeaders(const std::string& headers);
    // Request body; a non-empty body makes the request a POST.
    void SetContents(const std::string& contents);
    void SetDone(bool done);
    void SetKey(int key);

    int GetKey() const;
    bool IsOrdered() const;
    bool IsDone() const;
    int GetMaxWait() const;
    int64_t GetLastRun() const;
    int64_t GetCreated() const;
    std::string GetHeaders() const;
    std::string GetContents() const;
    std::string GetParm(int index) const;   // "" when never set
    std::string GetJobType() const;
    std::string GetReply() const;
    bool IsMemoryOnly() const;

    // A consistent copy of every field, taken under the job's lock.
    struct Snapshot
    {
        int key = -1;
        std::string jobType;
        bool ordered = false;
        std::string headers;
        std::string contents;
        int maxWait = 300;
        std::string parms[5];
        int64_t created = 0;
        int64_t lastRun = 0;
        bool done = false;
        std::string reply;
        bool memoryOnly = false;
    };
    Snapshot GetSnapshot() const;

    // The few fields a scan decides on, taken together under the job's lock.
    struct ScanState
    {
        int key = -1;
        bool ordered = false;
        bool done = false;
        int maxWait = 300;
        int64_t lastRun = 0;
    };
    ScanState GetScanState() const;

    // Hand the job to the current queue, which owns it from now on (it may
    // be deleted before the call returns).  persist stores it in table jobs
    // first; memoryOnly jobs are never stored and not marked in the table.
    // Any job that carries a proof (parameter 1) is delivered only when the
    // reply holds it.
    void Enqueue(bool persist, bool memoryOnly);
    void Submit(bool persist) { Enqueue(persist, false); }

    // One try (job thread, jobMutex released): 0 delivered, -1 not.
    int Run();
    int Run(JobQueue& queue);
    // The exchange itself and its verdict: 0 only for a 200 OK whose reply
    // holds the job's proof when it carries one.
    int RunHttp(const std::string& host, int port, const std::string& path);
    // The proof found in the last reply ("badbadbad" when there is none).
    std::string CheckReply() const;

    // True for jobs that carry their own header block (webhook posts): their
    // URL is a secret and they are not for the tournament server.
    bool HasOwnHeaders() const;

private:
    friend class JobQueue;

    mutable std::mutex fieldLock_;           // guards every field below
    int key_ = -1;
    std::string jobType_;
    bool ordered_ = false;
    std::string headers_;
    std::string contents_;
    int maxWait_ = 300;
    std::map<int, std::string> parms_;
    int64_t created_ = 0;
    int64_t lastRun_ = 0;
    bool done_ = false;
    std::string reply_;
    bool memoryOnly_ = false;
    bool stored_ = false;    // its row is in table jobs
    bool loaded_ = false;    // queued with its key already set: a stored row read back

    void SetParmLocked(int index, const std::string& text);
};

// The queue, its counters and its thread.  The process uses one (see
// CurrentJobQueue); tests make their own and make it current.
// The life of the job thread: running from Start until Stop asks it to
// end, stopped once it has left its loop.
enum class JobHandlerState : int { Running = 0, StopRequested = 1, Stopped = 2 };

class JobQueue
{
public:
    using ClockFn = std::function<int64_t()>;   // seconds since 1970

    JobQueue();
    ~JobQueue();   // stops the thread, deletes the jobs
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // ---- time and tuning (tests) -------------------------------------------
    void SetClock(ClockFn clock);              // default: zv::NowSeconds
    int64_t Now() const;
    // Thread waits: first wait after start, then each later wait (ms).
    void SetWaits(int firstWaitMs, int waitMs);
    // Lock time-out for jobMutex (ms), 30000.
    void SetLockTimeout(int ms);
    int GetLockTimeout() const { return lockTimeoutMs_; }
    // How long Stop waits for the thread: polls x pollMs (60 x 1000).
    void SetStopWait(int polls, int pollMs);
    // Registers "/Jobs" when the thread starts (the process queue only).
    void SetRegisterServlet(bool on) { registerServlet_ = on; }

    // ---- keys ----------------------------------------------------------------
    int TakeKey();                 // the next key; the counter moves up by one
    void KeepKeyAbove(int key);    // later keys are above key
    int PeekNextKey() const { return nextKey_.load(); }

    // ---- producers -------------------------------------------------------------
    void Enqueue(Job* job, bool persist, bool memoryOnly);
    bool NoJobs() const { return noJobs_.load(); }
    void SetNoJobs(bool on) { noJobs_.store(on); }

    // ---- the thread ----------------------------------------------------------
    void Start();                  // StartJobHandler
    void Stop();                   // StopJobHandler: at most polls x pollMs
    JobHandlerState State() const { return state_.load(); }

    // One pass over the list (the job thread's, or a test's).
    void ScanJobs();
    // The nightly rule: in the hours 1..4, more than 23 h after the last
    // nightly prune, prune.  True when it pruned.
    bool NightlyPrune();
    void PruneJobTable();
    // Reads table jobs into the queue.  Jobs queued before it ran keep
    // their place behind the stored ones, are not queued twice, and jobs
    // without a row get keys above every stored key.
    void LoadJobTable();
    int AcknowledgeJobReport(const std::string& text);

    // ---- counters of the last scan (read without the lock) -----------------
    int TotalJobs() const { return totalJobs_.load(); }
    int CompletedJobs() const { return completedJobs_.load(); }
    int FailedJobs() const { return failedJobs_.load(); }
    int PendingJobs() const { return pendingJobs_.load(); }

    // ---- the list, for the status page and tests -----------------------------
    // Runs fn with jobMutex held; false (fn not run) on a lock time-out,
    // after logging "Job deadlock".
    bool WithJobs(const std::function<void(std::list<Job*>& jobs)>& fn);
    size_t Size();
    // Tries made so far (for benchmarks and tests).
    long long Tries() const { return tries_.load(); }
    // True while the thread is parked in its wait between scans, so that a
    // test can wake it knowing it waits (instead of sleeping first).
    bool ThreadWaiting() const { return wake_.Waiters() > 0; }


private:
    void ThreadMain();
    void ReadLabFlag();
    void PlaceEarlyJobs(const std::vector<Job*>& early);

    mutable zv::RecursiveTimedMutex jobMutex_;
    std::list<Job*> jobList_;
    zv::AutoResetEvent wake_;
    zv::WorkerThread thread_;
    std::atomic<JobHandlerState> state_{JobHandlerState::Stopped};
    std::atomic<bool> noJobs_{false};
    std::atomic<int> nextKey_{0};
    std::atomic<int> totalJobs_{0}, completedJobs_{0}, failedJobs_{0}, pendingJobs_{0};
    std::atomic<long long> tries_{0};
    std::atomic<int64_t> lastNightlyPrune_{0};
    ClockFn clock_;
    int firstWaitMs_ = 60000;
    int waitMs_ = 30000;
    int lockTimeoutMs_ = 30000;
    int stopPolls_ = 60;
    int stopPollMs_ = 1000;
    bool registerServlet_ = false;
};

// The queue that Job::Enqueue, the loader and the free functions below use.
// The process queue unless a test installed its own (nullptr restores it).
JobQueue& CurrentJobQueue();
void SetCurrentJobQueue(JobQueue* queue);

// ---- the job module's free functions -------------------------------------------
void StartJobHandler();
void StopJobHandler();
int GetPendingJobCount();
void KeepJobKeyAbove(int key);
int AcknowledgeJobReport(const std::string& text);
// The tournament server this station reports to ("" when none).  Jobs for
// other hosts (except "localhost" and jobs with their own header block) are
// marked done without being sent.
void SetJobServerHost(const std::string& host);
std::string GetJobServerHost();
// Queue the command lines of a heartbeat reply as jobs for the station's own
// server; only lines shaped like the resend command are taken.
void QueueJobsFromReply(const std::string& reply);
void QueueJobsFromReply(JobQueue& queue, const std::string& reply);
// Tests: the wait for more reply bytes (ms; 0 restores 120 s).
void SetJobReplyWaitMs(int ms);
// True for "quizzes?cmd=Resend&tournament=..&division=..&room=..&round=.."
// with URL-encoded values.
bool IsResendCommand(const std::string& line);

// The creation time as table jobs stores it: "2026-03-03-09.05.07.000000"
// (local time).
std::string FormatJobDateTime(int64_t seconds);
// The prune statement's cut-off: local date of now minus 28 days,
// "YYYY-MM-DD 00:00:00.0".
std::string JobPruneCutoff(int64_t now);

