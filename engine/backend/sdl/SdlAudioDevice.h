#pragma once
// Sound through SDL_mixer: effects (WAV, MP3) decoded once and kept by path,
// one looping background music, the two volumes.
//
// A machine without sound (a server, CI) is not an error: the device logs one
// line, stays silent and every call does nothing.

#include <map>
#include <set>
#include <string>

#include "engine/audio/AudioDevice.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

class SdlAudioDevice : public AudioDevice {
  public:
    // Opens the default output device, or stays silent.
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    void preloadEffect(const std::string& fullPath) override;
    unsigned playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                        float gain) override;
    void playBackgroundMusic(const std::string& fullPath, bool loop) override;
    void setBackgroundMusicVolume(float volume) override;
    void setEffectsVolume(float volume) override;

    // False when there is no output and everything is silent.
    bool isOpen() const { return open_; }
    size_t cachedEffectCount() const { return chunks_.size(); }
    bool isMusicPlaying() const;

  private:
    Mix_Chunk* chunk(const std::string& fullPath);
    void complainOnce(const std::string& fullPath, const std::string& what);

    bool audioSubsystem_ = false;
    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::set<std::string> failed_;  // paths already reported
    _Mix_Music* music_ = nullptr;
    std::string musicPath_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

}  // namespace engine
