/*
 * Implements a joinable named worker thread, an auto-reset event, and a warning hook shared by all
 * workers. WorkerThread starts its body on a std::thread, sets a shared finished flag when the
 * body returns, and joins on destruction or move-assignment. A join from the worker's own thread
 * detaches instead and reports through the installed writer, or through stderr if none is
 * installed. AutoResetEvent keeps one flag under a mutex, and each successful Wait consumes it.
 */
#include "ZvThread.h"

#include <cstdio>
#include <memory>
#include <pthread.h>

namespace zv {

namespace {
// Held atomically so that the log can install or remove its writer from any thread.
std::atomic<ThreadWarningWriter> warningWriter{nullptr};

void WriteThreadWarning(int line, const std::string& message)
{
    if (ThreadWarningWriter writer = warningWriter.load())
        writer(__FILE__, line, message.c_str());
    else
        std::fprintf(stderr, "WARNING %s\n", message.c_str());
}
} // namespace

void SetThreadWarningWriter(ThreadWarningWriter writer)
{
    warningWriter.store(writer);
}

WorkerThread::WorkerThread(std::string name, std::function<void()> body)
{
    Start(std::move(name), std::move(body));
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        // The current thread is joined first, because replacing a joinable std::thread ends the
        // process.
        Join();
        thread_ = std::move(other.thread_);
        finished_ = std::move(other.finished_);
        name_ = std::move(other.name_);
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    Join();
}

bool WorkerThread::Start(std::string name, std::function<void()> body)
{
    if (thread_.joinable())
        return false;
    // Shared with the thread's lambda, so the flag outlives a move of this object.
    auto done = std::make_shared<std::atomic<bool>>(false);
    finished_ = done;
    name_ = name;
    thread_ = std::thread([name = std::move(name), body = std::move(body), done]() {
        if (!name.empty())
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
        done->store(true);
    });
    return true;
}

void WorkerThread::Join()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        return;
    }
    // Left joinable, the std::thread would end the process when it is
    // destroyed or replaced.
    thread_.detach();
    WriteThreadWarning(__LINE__, "Thread \"" + name_ + "\" asked to join itself: detached instead, it ends on its own");
}

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lk(m_);
        set_ = true;
    }
    // Wakes one waiter after the lock is released; set_ stays true until some Wait consumes it.
    cv_.notify_one();
}

void AutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lk(m_);
    set_ = false;
}

bool AutoResetEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_);
    // Counted under the same lock that Set takes, so a waiter counted here cannot miss a later
    // Set.
    ++waiters_;
    bool got = true;
    if (timeoutMs < 0)
        cv_.wait(lk, [this] { return set_; });
    else
        got = cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
    --waiters_;
    if (got)
        set_ = false;
    return got;
}

void SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace zv
