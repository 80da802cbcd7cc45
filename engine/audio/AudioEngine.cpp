/*
 * Turns the game's file names into full paths and hands them to the device. A missing device or an
 * unresolved name ends a call quietly, while the requested music name and the volumes are kept
 * regardless, so the getters answer without a device.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>

#include "engine/audio/AudioDevice.h"
#include "engine/data/FileUtils.h"

namespace engine {

void AudioEngine::preloadEffect(const std::string& name) {
    if (!device_)
        return;
    const std::string path = files_->fullPathForFilename(name);
    if (!path.empty())
        device_->preloadEffect(path);
}

unsigned AudioEngine::playEffect(const std::string& name, bool loop, float pitch, float pan,
                                 float gain) {
    // Told before the checks below, so it also hears of effects that are never played.
    if (observer_)
        observer_(name);
    // Without a device nothing is played: no need to find the file.
    if (!device_)
        return 0;
    const std::string path = files_->fullPathForFilename(name);
    if (path.empty())
        return 0;
    return device_->playEffect(path, loop, pitch, pan, gain);
}

void AudioEngine::playBackgroundMusic(const std::string& name, bool loop) {
    music_ = name;
    if (!device_)
        return;
    const std::string path = files_->fullPathForFilename(name);
    if (!path.empty())
        device_->playBackgroundMusic(path, loop);
}

void AudioEngine::setBackgroundMusicVolume(float v) {
    // Clamped before storing, so 1.5 is kept and sent on as 1.0.
    musicVolume_ = std::clamp(v, 0.0f, 1.0f);
    if (device_)
        device_->setBackgroundMusicVolume(musicVolume_);
}

void AudioEngine::setEffectsVolume(float v) {
    effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
    if (device_)
        device_->setEffectsVolume(effectsVolume_);
}

}  // namespace engine
