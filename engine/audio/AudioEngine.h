#pragma once
// The game's audio front: resolves file names through the resource search
// paths, keeps the two volumes, and forwards to the device (which may be
// silent). Observers see every effect played, by the name the game used.

#include <functional>
#include <string>
#include <vector>

namespace engine {

class AudioDevice;
class FileUtils;

class AudioEngine {
  public:
    AudioEngine(AudioDevice* device, const FileUtils* files) : device_(device), files_(files) {}

    void preloadEffect(const std::string& name);
    unsigned playEffect(const std::string& name, bool loop = false, float pitch = 1.0f,
                        float pan = 0.0f, float gain = 1.0f);
    void playBackgroundMusic(const std::string& name, bool loop);
    void setBackgroundMusicVolume(float volume);
    void setEffectsVolume(float volume);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    float getEffectsVolume() const { return effectsVolume_; }
    const std::string& getBackgroundMusic() const { return music_; }

    using EffectObserver = std::function<void(const std::string& name)>;
    void setEffectObserver(EffectObserver observer) { observer_ = std::move(observer); }
    const EffectObserver& getEffectObserver() const { return observer_; }

  private:
    AudioDevice* device_;
    const FileUtils* files_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    std::string music_;
    EffectObserver observer_;
};

}  // namespace engine
