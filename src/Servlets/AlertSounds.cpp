#include "AlertSounds.h"

#include <system_error>
#include <utility>

#include "LogFile.h"
#include "ZvClock.h"
#include "ZvWavPlayback.h"

SerialAlertSounds::SerialAlertSounds(Player play) : play_(std::move(play)) {}

SerialAlertSounds::~SerialAlertSounds()
{
    Stop();
}

void SerialAlertSounds::PlayAlert(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_)
            return;
        if (!waiting_.empty()) {
            ++droppedSinceReport_;
            const std::int64_t now = zv::NowSeconds();
            if (now - lastReport_ < 60)
                return;
            dropped = droppedSinceReport_;
            droppedSinceReport_ = 0;
            lastReport_ = now;
        } else {
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { Run(); });
                } catch (const std::system_error&) {
                    // No thread to spare: the alert is lost, the request is not.
                    return;
                }
            }
            waiting_ = paths;
        }
    }
    if (dropped == 0) {
        wake_.notify_one();
        return;
    }
    logWarning(ZV_HERE, "Help alerts: %d not added while an alert was still waiting to play (at most one line a minute)",
               dropped);
}

void SerialAlertSounds::Run()
{
    for (;;) {
        std::vector<std::string> alert;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            alert.swap(waiting_);
        }
        for (const std::string& path : alert) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_)
                    return;
            }
            play_(path);
        }
    }
}

void SerialAlertSounds::Stop()
{
    std::thread player;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        waiting_.clear();
        player = std::move(thread_);
    }
    wake_.notify_all();
    if (player.joinable())
        player.join();
}

namespace {

SerialAlertSounds& SystemPlayer()
{
    // A missing or broken sound file is a fault of the installation and is
    // said each time it costs an alert; a server without a sound card stays
    // silent.  The shutdown sequence stops the thread long before this
    // object goes at exit.
    static SerialAlertSounds sounds([](const std::string& path) {
        std::string why;
        if (zv::PlayWavFile(path, &why) == zv::PlayResult::FileUnusable)
            logWarning(ZV_HERE, "Alert sound cannot be played and is skipped: %s", why.c_str());
    });
    return sounds;
}

} // namespace

AlertSounds& SystemAlertSounds()
{
    return SystemPlayer();
}

void StopSystemAlertSounds()
{
    SystemPlayer().Stop();
}
