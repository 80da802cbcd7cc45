/*
 * Passes each sound request straight to the page's script, keeping no state of its own; all it
 * adds is turning flags into ints and holding pan, gain and volumes within range.
 */
#include "engine/backend/web/WebAudioDevice.h"

#include <algorithm>

extern "C" {
// host/web/library_zelvor.js
void zelvor_audio_preload(const char* path);
unsigned zelvor_audio_play(const char* path, int loop, float pitch, float pan, float gain);
void zelvor_audio_music(const char* path, int loop);
void zelvor_audio_music_volume(float volume);
void zelvor_audio_effects_volume(float volume);
}

namespace engine {

void WebAudioDevice::preloadEffect(const std::string& fullPath) {
    zelvor_audio_preload(fullPath.c_str());
}

unsigned WebAudioDevice::playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                                    float gain) {
    // Pan is held to -1..1, and a negative gain becomes 0, though gain has no upper limit; pitch
    // goes through unchanged. The script's number for the sound is returned as it is.
    return zelvor_audio_play(fullPath.c_str(), loop ? 1 : 0, pitch, std::clamp(pan, -1.0f, 1.0f),
                             std::max(0.0f, gain));
}

void WebAudioDevice::playBackgroundMusic(const std::string& fullPath, bool loop) {
    zelvor_audio_music(fullPath.c_str(), loop ? 1 : 0);
}

void WebAudioDevice::setBackgroundMusicVolume(float volume) {
    zelvor_audio_music_volume(std::clamp(volume, 0.0f, 1.0f));
}

void WebAudioDevice::setEffectsVolume(float volume) {
    zelvor_audio_effects_volume(std::clamp(volume, 0.0f, 1.0f));
}

}  // namespace engine
