#pragma once
// What a backend must do to make sound. Paths are full paths.

#include <string>

namespace engine {

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual void preloadEffect(const std::string& fullPath) = 0;
    // Returns an id for the playing effect (0 when it could not be played).
    virtual unsigned playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                                float gain) = 0;
    virtual void playBackgroundMusic(const std::string& fullPath, bool loop) = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;  // 0..1
    virtual void setEffectsVolume(float volume) = 0;          // 0..1
};

}  // namespace engine
