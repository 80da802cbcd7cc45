/*
 * Stands in for a real backend by storing what each call passed in public fields. Preloads and
 * effects pile up in call order, while music and volumes hold just the latest value.
 */
#pragma once
// Audio device for tests and the headless runner: plays nothing, remembers
// every call.

#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace engine {

class RecordingAudioDevice : public AudioDevice {
  public:
    struct Effect {
        std::string path;
        bool loop;
        float pitch, pan, gain;
        float volumeAtPlay;  // effects volume when it was started
    };

    void preloadEffect(const std::string& fullPath) override { preloaded.push_back(fullPath); }
    unsigned playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                        float gain) override {
        // The volume is copied here, so an effect started at 0.5 still shows 0.5 after a later
        // change.
        effects.push_back({fullPath, loop, pitch, pan, gain, effectsVolume});
        // The size after the push serves as the id: the first is 1, and 0 keeps meaning failure.
        return static_cast<unsigned>(effects.size());
    }
    void playBackgroundMusic(const std::string& fullPath, bool loop) override {
        music = fullPath;
        musicLoops = loop;
    }
    void setBackgroundMusicVolume(float v) override { musicVolume = v; }
    void setEffectsVolume(float v) override { effectsVolume = v; }

    std::vector<std::string> preloaded;
    std::vector<Effect> effects;
    std::string music;
    bool musicLoops = false;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
};

}  // namespace engine
