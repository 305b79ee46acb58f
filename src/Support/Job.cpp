// The job record, the queue and the job thread.  The HTTP try itself is in
// JobTransfer.cpp, the "/Jobs" page in JobServlet.cpp.
#include "Job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <strings.h>
#include <unordered_set>

#include "Database.h"
#include "FaultTranslator.h"
#include "JobServlet.h"
#include "JobSupport.h"
#include "MutexLock.h"
#include "Utilities.h"
#include "ZvClock.h"

// ---- Job: record -------------------------------------------------------------------

Job::Job() : Job(300) {}

// maxWait_ is compared with second-based clock values in ScanJobs, so it counts seconds; the
// default constructor gives 300.
Job::Job(int maxWait) : maxWait_(maxWait) {}

Job::Job(int maxWait, const std::string& url) : maxWait_(maxWait)
{
    SetParm(0, url);
}

Job::Job(int maxWait, const std::string& orderedText, const std::string& url) : maxWait_(maxWait)
{
    // The whole text is compared: "Y" or "t" marks the job ordered, while "yes" or an empty text
    // leaves it unordered.
    ordered_ = strcasecmp(orderedText.c_str(), "y") == 0 || strcasecmp(orderedText.c_str(), "t") == 0;
    SetParm(0, url);
}

void Job::SetParmLocked(int index, const std::string& text)
{
    parms_[index] = text;
    if (index != 0)
        return;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        jobType_ = text.substr(0, colon);
    } else {
        JobLogError("Unknown job type assuming http");
        jobType_ = "http";
    }
}

void Job::SetParm(int index, const std::string& text)
{
    std::lock_guard<std::mutex> g(fieldLock_);
    SetParmLocked(index, text);
}

void Job::SetMaxWait(int seconds) { std::lock_guard<std::mutex> g(fieldLock_); maxWait_ = seconds; }
void Job::SetOrdered(bool ordered) { std::lock_guard<std::mutex> g(fieldLock_); ordered_ = ordered; }
void Job::SetHeaders(const std::string& h) { std::lock_guard<std::mutex> g(fieldLock_); headers_ = h; }
void Job::SetContents(const std::string& c) { std::lock_guard<std::mutex> g(fieldLock_); contents_ = c; }
void Job::SetDone(bool done) { std::lock_guard<std::mutex> g(fieldLock_); done_ = done; }
void Job::SetKey(int key) { std::lock_guard<std::mutex> g(fieldLock_); key_ = key; }

int Job::GetKey() const { std::lock_guard<std::mutex> g(fieldLock_); return key_; }
bool Job::IsOrdered() const { std::lock_guard<std::mutex> g(fieldLock_); return ordered_; }
bool Job::IsDone() const { std::lock_guard<std::mutex> g(fieldLock_); return done_; }
int Job::GetMaxWait() const { std::lock_guard<std::mutex> g(fieldLock_); return maxWait_; }
int64_t Job::GetLastRun() const { std::lock_guard<std::mutex> g(fieldLock_); return lastRun_; }
int64_t Job::GetCreated() const { std::lock_guard<std::mutex> g(fieldLock_); return created_; }
std::string Job::GetHeaders() const { std::lock_guard<std::mutex> g(fieldLock_); return headers_; }
std::string Job::GetContents() const { std::lock_guard<std::mutex> g(fieldLock_); return contents_; }
std::string Job::GetJobType() const { std::lock_guard<std::mutex> g(fieldLock_); return jobType_; }
std::string Job::GetReply() const { std::lock_guard<std::mutex> g(fieldLock_); return reply_; }
bool Job::IsMemoryOnly() const { std::lock_guard<std::mutex> g(fieldLock_); return memoryOnly_; }
bool Job::HasOwnHeaders() const { std::lock_guard<std::mutex> g(fieldLock_); return !headers_.empty(); }

// An index that was never set gives an empty string.
std::string Job::GetParm(int index) const
{
    std::lock_guard<std::mutex> g(fieldLock_);
    auto it = parms_.find(index);
    return it == parms_.end() ? std::string() : it->second;
}

// Every field is copied under one hold of fieldLock_, so the snapshot never mixes two updates;
// only parms 0 to 4 are copied.
Job::Snapshot Job::GetSnapshot() const
{
    std::lock_guard<std::mutex> g(fieldLock_);
    Snapshot s;
    s.key = key_;
    s.jobType = jobType_;
    s.ordered = ordered_;
    s.headers = headers_;
    s.contents = contents_;
    s.maxWait = maxWait_;
    for (int i = 0; i < 5; ++i) {
        auto it = parms_.find(i);
        if (it != parms_.end())
            s.parms[i] = it->second;
    }
    s.created = created_;
    s.lastRun = lastRun_;
    s.done = done_;
    s.reply = reply_;
    s.memoryOnly = memoryOnly_;
    return s;
}

// Gives the five fields a scan needs in one locked read.
Job::ScanState Job::GetScanState() const
{
    std::lock_guard<std::mutex> g(fieldLock_);
    return ScanState{key_, ordered_, done_, maxWait_, lastRun_};
}

// The queue may delete the job (NOJOBS set, or lock time-out), so the caller must not use the
// pointer after this call.
void Job::Enqueue(bool persist, bool memoryOnly)
{
    CurrentJobQueue().Enqueue(this, persist, memoryOnly);
}

// ---- texts ---------------------------------------------------------------------------

std::string FormatJobDateTime(int64_t seconds)
{
    return timestampToString(static_cast<std::time_t>(seconds));
}

// Gives the start of the local day 28 days before now. mktime normalizes a day below 1, so 10
// March gives day -18, which becomes 10 February in a non-leap year.
std::string JobPruneCutoff(int64_t now)
{
    time_t t = static_cast<time_t>(now);
    struct tm tmv {};
    localtime_r(&t, &tmv);
    // Calendar arithmetic at noon so that a daylight-saving change cannot
    // move the date across midnight.
    tmv.tm_mday -= 28;
    tmv.tm_hour = 12;
    tmv.tm_min = 0;
    tmv.tm_sec = 0;
    tmv.tm_isdst = -1;
    // mktime rewrites tmv in place to a valid date; its return value is not needed.
    mktime(&tmv);
    return dayStartToString(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
}

// ---- the module's process-wide values ------------------------------------------------

namespace {

std::mutex serverHostLock;
std::string jobServerHost;

JobQueue& ProcessQueue()
{
    // Made on first use and never destroyed: producers on any thread may
    // still queue while the process ends.
    static JobQueue* queue = [] {
        auto* q = new JobQueue();
        q->SetRegisterServlet(true);
        return q;
    }();
    return *queue;
}

// Null selects the process queue; SetCurrentJobQueue points every free function at another queue.
std::atomic<JobQueue*> currentQueue{nullptr};

// A scoped hold of jobMutex with the queue's time-out.
class JobLock
{
public:
    // held_ is true only when the lock was taken within the queue's time-out.
    JobLock(JobQueue& q, zv::RecursiveTimedMutex& m) : q_(q), lock_(&m, 0)
    {
        held_ = lock_.lock(q_.GetLockTimeout(), __FILE__, __LINE__) == 0;
    }
    bool Held() const { return held_; }
    // Unlock does nothing when the lock is not held, so calling it twice is harmless.
    void Unlock()
    {
        if (held_)
            lock_.unlock();
        held_ = false;
    }
    bool Relock()
    {
        held_ = lock_.lock(q_.GetLockTimeout(), __FILE__, __LINE__) == 0;
        return held_;
    }

private:
    JobQueue& q_;
    MutexLock lock_;
    bool held_ = false;
};

} // namespace

JobQueue& CurrentJobQueue()
{
    JobQueue* q = currentQueue.load();
    return q ? *q : ProcessQueue();
}

void SetCurrentJobQueue(JobQueue* queue)
{
    currentQueue.store(queue);
}

void StartJobHandler() { CurrentJobQueue().Start(); }
void StopJobHandler() { CurrentJobQueue().Stop(); }
int GetPendingJobCount() { return CurrentJobQueue().PendingJobs(); }
void KeepJobKeyAbove(int key) { CurrentJobQueue().KeepKeyAbove(key); }
int AcknowledgeJobReport(const std::string& text) { return CurrentJobQueue().AcknowledgeJobReport(text); }

void SetJobServerHost(const std::string& host)
{
    std::lock_guard<std::mutex> g(serverHostLock);
    jobServerHost = host;
}

std::string GetJobServerHost()
{
    std::lock_guard<std::mutex> g(serverHostLock);
    return jobServerHost;
}

// ---- JobQueue ------------------------------------------------------------------------

JobQueue::JobQueue() = default;

// Stop waits only a bounded time, so the join happens only when the thread reports that it has
// finished.
JobQueue::~JobQueue()
{
    if (thread_.Joinable()) {
        Stop();
        if (thread_.Finished())
            thread_.Join();
    }
    for (Job* j : jobList_)
        delete j;
    jobList_.clear();
}

void JobQueue::SetClock(ClockFn clock) { clock_ = std::move(clock); }

int64_t JobQueue::Now() const
{
    // A set clock replaces the system time for every age and due check in the queue.
    return clock_ ? clock_() : zv::NowSeconds();
}

void JobQueue::SetWaits(int firstWaitMs, int waitMs)
{
    firstWaitMs_ = firstWaitMs;
    waitMs_ = waitMs;
}

void JobQueue::SetLockTimeout(int ms) { lockTimeoutMs_ = ms; }

void JobQueue::SetStopWait(int polls, int pollMs)
{
    stopPolls_ = polls;
    stopPollMs_ = pollMs;
}

int JobQueue::TakeKey()
{
    // fetch_add returns the value before the increment, so each caller gets a different key, in
    // rising order.
    return nextKey_.fetch_add(1);
}

void JobQueue::KeepKeyAbove(int key)
{
    // The counter rises to key + 1 only when key >= cur; a failed exchange reloads cur and the
    // loop checks again. E.g. with cur 5, key 9 gives 10, while key 3 changes nothing.
    int cur = nextKey_.load();
    while (key >= cur && !nextKey_.compare_exchange_weak(cur, key + 1)) {
    }
}

void JobQueue::Enqueue(Job* job, bool persist, bool memoryOnly)
{
    {
        // A negative key marks a new job; a job that arrives with a key came from the table.
        std::lock_guard<std::mutex> g(job->fieldLock_);
        job->memoryOnly_ = memoryOnly;
        job->lastRun_ = 0;
        if (job->key_ < 0)
            job->key_ = TakeKey();
        else
            job->loaded_ = job->stored_ = true;   // only stored rows come with their key
    }
    // Under NOJOBS the job is dropped before it is stored.
    if (noJobs_.load()) {
        delete job;
        return;
    }
    int64_t now = Now();
    {
        std::lock_guard<std::mutex> g(job->fieldLock_);
        job->created_ = now;
    }
    if (persist) {
        Job::Snapshot s = job->GetSnapshot();
        std::string created = FormatJobDateTime(now);
        bool stored = false;
        // Each failed insert moves the key up by 10000, for at most 9 tries; e.g. a failed key 12
        // becomes 10012, and the counter moves to 10013.
        for (int attempt = 0; attempt < 9 && !stored; ++attempt) {
            std::string err;
            stored = InsertJob(s.key, created, "A", s.ordered, s.jobType, s.maxWait, s.headers, s.contents,
                               s.parms[0], s.parms[1], s.parms[2], s.parms[3], s.parms[4], err);
            if (!stored) {
                JobLogError("Unable to save job Key=%d to Job handler table!!\n%s", s.key, err.c_str());
                // A key that is taken (or was refused) is moved far away;
                // the counter follows so that no later job gets it.
                s.key += 10000;
                KeepKeyAbove(s.key);
                job->SetKey(s.key);
            }
        }
        if (!stored)
            JobLogError("Unable to save job Key=%d to Job handler table!!\nGuard ran out", s.key);
        std::lock_guard<std::mutex> g(job->fieldLock_);
        job->stored_ = stored;
    }
    JobLock lock(*this, jobMutex_);
    if (!lock.Held()) {
        JobLogError("Job deadlock");
        delete job;
        return;
    }
    // Checked again under the lock, because Start may reset and reread the flag while the insert
    // runs.
    if (noJobs_.load()) {
        JobLogWarning("Job canceled due to lab flag NOJOBS");
        delete job;
        return;
    }
    jobList_.push_back(job);
    {
        std::lock_guard<std::mutex> g(job->fieldLock_);
        job->lastRun_ = 0;
    }
    // Wakes the job thread so the new job is tried without waiting out waitMs_.
    wake_.Set();
}

void JobQueue::ReadLabFlag()
{
    std::string value = JobLabFlagValue();
    // The raw rest of the line: "true" with anything after the value does not count.
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.pop_back();
    // After trailing CR and LF are removed, only the exact word "true", in any letter case, sets
    // NOJOBS.
    noJobs_.store(strcasecmp(value.c_str(), "true") == 0);
}

void JobQueue::Start()
{
    // A thread that is still running makes Start do nothing; a finished one is joined first so it
    // can be started again.
    if (thread_.Joinable()) {
        if (!thread_.Finished())
            return;
        thread_.Join();
    }
    state_.store(JobHandlerState::Running);
    noJobs_.store(false);
    ReadLabFlag();
    if (!thread_.Start("zv-jobs", [this] { ThreadMain(); })) {
        JobLogCritical("Unable to start job thread %d", errno);
        state_.store(JobHandlerState::Stopped);
        return;
    }
    JobLogInfo("Job Handler started");
}

void JobQueue::Stop()
{
    JobLogWarning("Shutting Down Job Handler");
    if (!thread_.Joinable())
        return;
    // The request and the wake make the thread leave its wait; Stop then checks stopPolls_ times,
    // stopPollMs_ apart, for Stopped.
    state_.store(JobHandlerState::StopRequested);
    wake_.Set();
    for (int i = 0; i < stopPolls_; ++i) {
        if (state_.load() == JobHandlerState::Stopped) {
            thread_.Join();
            return;
        }
        zv::SleepMs(stopPollMs_);
    }
    // A try that hangs is not interrupted; the thread is left to finish it
    // (the process is ending) and is joined when the queue goes away.
}

// The order is servlet registration, prune, load, first wait, and then the scan loop until
// StopRequested.
void JobQueue::ThreadMain()
{
    JobLogInfo("Job Handler Thread ID = 0x%lx", zv::CurrentThreadId());
    installFaultTranslator();
    if (registerServlet_)
        RegisterJobServlet(*this);
    PruneJobTable();
    LoadJobTable();
    wake_.Wait(firstWaitMs_);
    while (state_.load() != JobHandlerState::StopRequested) {
        try {
            // An exception in one scan is logged, and the loop goes on to the next wait.
            runTranslated([this] {
                ScanJobs();
                NightlyPrune();
            });
        } catch (const SException& e) {
            JobLogError("Job Handler Exception:\n%s", e.getMessage().c_str());
        } catch (const std::exception& e) {
            JobLogError("Job Handler Exception:\n%s", e.what());
        }
        if (state_.load() == JobHandlerState::StopRequested)
            break;
        // The wait ends early when Enqueue or Stop sets wake_.
        wake_.Wait(waitMs_);
    }
    // Stopped is what Stop's polling waits for before it joins.
    state_.store(JobHandlerState::Stopped);
}

bool JobQueue::NightlyPrune()
{
    int64_t now = Now();
    time_t t = static_cast<time_t>(now);
    struct tm tmv {};
    localtime_r(&t, &tmv);
    // Runs only from 01:00 to 04:59 local time, and only when more than 82800 s have passed since
    // the last run, so at most once a night.
    if (tmv.tm_hour < 1 || tmv.tm_hour > 4)
        return false;
    if (now - lastNightlyPrune_.load() <= 82800)
        return false;
    lastNightlyPrune_.store(now);
    PruneJobTable();
    return true;
}

// Three passes under one lock: count the states, drop old delivered jobs, then run the jobs that
// are due.
void JobQueue::ScanJobs()
{
    JobLock lock(*this, jobMutex_);
    if (!lock.Held()) {
        JobLogError("Job deadlock");
        return;
    }
    int total = 0, completed = 0, failed = 0, pending = 0;
    // A job that is done counts as completed, a job that was tried but is not done counts as
    // failed, and one never tried counts as pending.
    for (Job* j : jobList_) {
        Job::ScanState s = j->GetScanState();
        ++total;
        if (s.done)
            ++completed;
        else if (s.lastRun != 0)
            ++failed;
        else
            ++pending;
    }
    totalJobs_.store(total);
    completedJobs_.store(completed);
    failedJobs_.store(failed);
    pendingJobs_.store(pending);

    // Clean-up: delivered jobs leave memory 900 s after their last try.
    const int64_t now = Now();
    for (auto it = jobList_.begin(); it != jobList_.end();) {
        Job* j = *it;
        Job::ScanState s = j->GetScanState();
        // E.g. a done job last tried at 1000 leaves once now passes 1900.
        if (s.done && s.lastRun + 900 < now) {
            it = jobList_.erase(it);
            delete j;
        } else {
            ++it;
        }
    }

    JobLogInfo("Searching jobs");
    bool blocked = false;
    int runs = 0;
    auto it = jobList_.begin();
    while (it != jobList_.end()) {
        Job* j = *it;
        Job::ScanState s = j->GetScanState();
        // Once an ordered job blocks, later ordered jobs wait; unordered jobs still run.
        if (s.done || (s.ordered && blocked)) {
            ++it;
            continue;
        }
        // A job is due when it was never tried or maxWait seconds have passed; e.g. lastRun 1000
        // and maxWait 300 make it due from 1301.
        bool due = s.lastRun == 0 || now > s.lastRun + s.maxWait;
        if (!due) {
            // An ordered job that is not yet due holds back the ordered jobs behind it, so they
            // run in list order.
            if (s.ordered)
                blocked = true;
            ++it;
            continue;
        }
        if (s.lastRun != 0)
            JobLogWarning("Error Job %d is %d seconds late", s.key, static_cast<int>(now - s.lastRun));
        // The lock is released during the try, so producers and acknowledgements are not held up
        // by a slow peer.
        lock.Unlock();
        int result = j->Run(*this);
        ++tries_;
        if (!lock.Relock()) {
            JobLogError("Job deadlock");
            return;
        }
        // A failed ordered try blocks the ordered jobs after it for the rest of this scan.
        if (result < 0 && j->IsOrdered())
            blocked = true;
        // The count bounds one scan, since the walk restarts from the front after every try.
        if (++runs > 1000)
            break;
        // The list may have changed while the lock was free.
        it = jobList_.begin();
    }
}

void JobQueue::PruneJobTable()
{
    const std::string sql = "delete from jobs where jobdatetime < ?";
    std::string cutoff = JobPruneCutoff(Now());
    if (!OpenDatabase(__FILE__, __LINE__)) {
        JobLogError("Unable to open db");
        return;
    }
    std::string err;
    // The delete returns no rows, so any row reaches UnexpectedRowCallback.
    int rc = ExecSql(nullptr, sql, {SqlValue(cutoff)}, UnexpectedRowCallback, nullptr, &err);
    std::string shown = ExpandSqlForLog(sql, {SqlValue(cutoff)});
    if (rc != 0) {
        if (!err.empty())
            JobLogError("Unable to read db %s\n%s", shown.c_str(), err.c_str());
        else
            JobLogError("Unable to read db %s", shown.c_str());
    } else {
        JobLogInfo("Job table pruned.");
    }
    // The database is closed whether or not the delete succeeded.
    CloseDatabase(__FILE__, __LINE__);
}

void JobQueue::LoadJobTable()
{
    if (noJobs_.load())
        return;
    int64_t start = Now();
    int rows = 0, made = 0;
    // Producers that ran before this load took keys from a counter that did
    // not yet know the stored keys, and queued ahead of older stored jobs.
    std::vector<Job*> early;
    // Takes a copy of the jobs queued before the load, so they can be placed after the stored
    // ones.
    WithJobs([&](std::list<Job*>& jobs) { early.assign(jobs.begin(), jobs.end()); });
    // The loader queues into the current queue; make it this one meanwhile.
    JobQueue* previous = currentQueue.load();
    // LoadJobs queues into the current queue, so this queue is made current for the load and then
    // put back.
    bool swap = &CurrentJobQueue() != this;
    if (swap)
        currentQueue.store(this);
    LoadJobs(GetDatabasePath(), &rows, &made);
    if (swap)
        currentQueue.store(previous);
    if (!early.empty())
        PlaceEarlyJobs(early);
    JobLogInfo("Job table loaded %d jobs out of %d jobs total in %d seconds", made, rows,
               static_cast<int>(Now() - start));
}

void JobQueue::PlaceEarlyJobs(const std::vector<Job*>& early)
{
    JobLock lock(*this, jobMutex_);
    if (!lock.Held()) {
        JobLogError("Job deadlock");
        return;
    }
    // isEarly finds early jobs by pointer; storedKeys holds the keys of early jobs that already
    // have a row.
    std::unordered_set<const Job*> isEarly(early.begin(), early.end());
    std::unordered_set<int> storedKeys;   // rows that belong to early jobs
    for (Job* j : early) {
        std::lock_guard<std::mutex> g(j->fieldLock_);
        if (j->stored_)
            storedKeys.insert(j->key_);
    }
    // Stored jobs first, in key order as loaded; then the early jobs and
    // whatever else was queued meanwhile, each in its own order.  The row of
    // an early job was read back too: that copy goes.
    std::list<Job*> stored, rest;
    for (Job* j : jobList_) {
        if (isEarly.count(j)) {
            rest.push_back(j);
            continue;
        }
        int key;
        bool loaded;
        {
            std::lock_guard<std::mutex> g(j->fieldLock_);
            key = j->key_;
            loaded = j->loaded_;
        }
        // The loaded copy of an early job's row is deleted, and the early object is kept in its
        // place.
        if (loaded && storedKeys.count(key)) {
            delete j;
            continue;
        }
        (loaded ? stored : rest).push_back(j);
    }
    // The final order is loaded jobs, then everything else, each group in its former order.
    stored.splice(stored.end(), rest);
    jobList_.swap(stored);
    // An early job without a row may share its key with a stored one, whose
    // row its completion would mark: it takes a fresh key.
    for (Job* j : early) {
        std::lock_guard<std::mutex> g(j->fieldLock_);
        if (!j->stored_)
            j->key_ = TakeKey();
    }
}

int JobQueue::AcknowledgeJobReport(const std::string& text)
{
    JobLock lock(*this, jobMutex_);
    if (!lock.Held()) {
        JobLogError("Job deadlock");
        return -1;
    }
    JobLogInfo("JobResponse: %s", text.c_str());
    int key = 0, rtc = 0;
    // Only the key must parse; rtc is read but not used. E.g. "jobrpt:key=42 rtc=0" marks job 42
    // done.
    if (std::sscanf(text.c_str(), "jobrpt:key=%d rtc=%d", &key, &rtc) >= 1) {
        for (Job* j : jobList_) {
            if (j->GetKey() == key) {
                // Only the job thread removes jobs (it may be trying this
                // one right now); a done job leaves at its next clean-up.
                j->SetDone(true);
                return 0;
            }
        }
    }
    JobLogError("Unable to find job to acknowledge\n%s", text.c_str());
    return -1;
}

// fn runs with jobMutex_ held. When the lock times out, false is returned and fn is not called.
bool JobQueue::WithJobs(const std::function<void(std::list<Job*>&)>& fn)
{
    JobLock lock(*this, jobMutex_);
    if (!lock.Held()) {
        JobLogError("Job deadlock");
        return false;
    }
    fn(jobList_);
    return true;
}

size_t JobQueue::Size()
{
    size_t n = 0;
    // A lock time-out leaves n at 0.
    WithJobs([&](std::list<Job*>& jobs) { n = jobs.size(); });
    return n;
}
