#include "AlertSounds.h"

#include <system_error>
#include <thread>

#include "ZvWavPlayback.h"

namespace {

class PlatformAlertSounds : public AlertSounds
{
public:
    void Play(const std::string& path) override
    {
        // Detached: playback holds nothing of ours and the HTTP thread must
        // not wait for the sound card.
        try {
            std::thread([path] { zv::PlayWavFile(path); }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the alert is lost, the request is not.
        }
    }
};

} // namespace

AlertSounds& SystemAlertSounds()
{
    static PlatformAlertSounds sounds;
    return sounds;
}
