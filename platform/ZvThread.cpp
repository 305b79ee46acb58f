#include "ZvThread.h"

#include <memory>
#include <pthread.h>

namespace zv {

WorkerThread::WorkerThread(std::string name, std::function<void()> body)
{
    Start(std::move(name), std::move(body));
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        Join();
        thread_ = std::move(other.thread_);
        finished_ = std::move(other.finished_);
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
    auto done = std::make_shared<std::atomic<bool>>(false);
    finished_ = done;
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
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lk(m_);
        set_ = true;
    }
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
