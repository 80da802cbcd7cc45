#pragma once
// Sound through the browser's Web Audio, by the page's script (zelvor_audio_*
// in host/web/library_zelvor.js): files are read from the page's file system
// and decoded by the browser (MP3 included), effects overlap, the music loops.
// Browsers keep audio silent until the first tap; effects asked for before it
// are dropped and the music starts with that tap. The page suspends sound
// while it is hidden.

#include "engine/audio/AudioDevice.h"

namespace engine {

class WebAudioDevice : public AudioDevice {
  public:
    void preloadEffect(const std::string& fullPath) override;
    unsigned playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                        float gain) override;
    void playBackgroundMusic(const std::string& fullPath, bool loop) override;
    void setBackgroundMusicVolume(float volume) override;
    void setEffectsVolume(float volume) override;
};

}  // namespace engine
