#include "AlertSounds.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "LogFile.h"
#include "ZvWavPlayback.h"

// Shared with the playing thread, which may outlive the player object.
struct SerialAlertSounds::Queue {
    Player play;
    std::mutex lock;
    std::deque<std::string> waiting;
    bool playing = false;   // a thread is draining waiting
};

SerialAlertSounds::SerialAlertSounds(Player play) : queue_(std::make_shared<Queue>())
{
    queue_->play = std::move(play);
}

void SerialAlertSounds::Play(const std::string& path)
{
    std::shared_ptr<Queue> queue = queue_;
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->waiting.push_back(path);
    if (queue->playing)
        return;
    // Detached: playback holds nothing of ours and the HTTP thread must not
    // wait for the sound card.  One thread plays everything queued while it
    // runs, so the sounds keep their order and never play at once.
    try {
        std::thread([queue] {
            for (;;) {
                std::string next;
                {
                    std::lock_guard<std::mutex> g(queue->lock);
                    if (queue->waiting.empty()) {
                        queue->playing = false;
                        return;
                    }
                    next = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                }
                queue->play(next);
            }
        }).detach();
        queue->playing = true;
    } catch (const std::system_error&) {
        // No thread to spare: the alerts are lost, the request is not.
        queue->waiting.clear();
    }
}

AlertSounds& SystemAlertSounds()
{
    // A missing or broken sound file is a fault of the installation and is
    // said each time it costs an alert; a server without a sound card stays
    // silent.
    static SerialAlertSounds sounds([](const std::string& path) {
        std::string why;
        if (zv::PlayWavFile(path, &why) == zv::PlayResult::FileUnusable)
            logWarning(ZV_HERE, "Alert sound cannot be played and is skipped: %s", why.c_str());
    });
    return sounds;
}
