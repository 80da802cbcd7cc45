/*
 * Plays sound effects and one background track through SDL_mixer, with open_ deciding whether
 * calls reach the mixer at all. Effects are loaded into chunks_ on first use or preload and then
 * played on a fixed set of channels. Paths that fail go into failed_, which keeps an effect from
 * being loaded again and its path from being logged twice. Volumes are stored even while the
 * device is closed. On destruction playback stops first, then sounds are freed, then the mixer and
 * the SDL subsystem are shut down.
 */
#include "engine/backend/sdl/SdlAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChunkFrames = 1024;  // ~23 ms: short enough for a tap's sound
constexpr int kChannels = 16;

int mixVolume(float volume) {
    // Maps 0 to 1 onto SDL_mixer's 0 to 128, so 0.5 gives 64 and 1.5 is held at 128. The lower
    // clamp matters because SDL_mixer takes a negative volume as a query and changes nothing.
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SdlAudioDevice::SdlAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(LogPriority::Info, "audio",
            std::string("no audio device (") + SDL_GetError() + "); sound is off");
        return;
    }
    // Tracked apart from open_: the mixer may fail to open after the subsystem has started, and
    // the destructor must still release the subsystem.
    audioSubsystem_ = true;
    Mix_Init(MIX_INIT_MP3);  // MP3 may also come built in; a missing file decoder shows at load
    if (Mix_OpenAudio(kSampleRate, MIX_DEFAULT_FORMAT, 2, kChunkFrames) != 0) {
        log(LogPriority::Info, "audio",
            std::string("no audio device (") + Mix_GetError() + "); sound is off");
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    Mix_MasterVolume(mixVolume(effectsVolume_));
    Mix_VolumeMusic(mixVolume(musicVolume_));
}

SdlAudioDevice::~SdlAudioDevice() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_) {
            Mix_FreeMusic(music_);
        }
        for (auto& [path, c] : chunks_) {
            Mix_FreeChunk(c);
        }
        Mix_CloseAudio();
        int frequency, channels;
        Uint16 format;
        if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
            Mix_Quit();  // nobody else has the mixer open
        }
    }
    if (audioSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::complainOnce(const std::string& fullPath, const std::string& what) {
    // insert reports true only for a new path, which limits each path to one log line. Effects and
    // music share this set.
    if (failed_.insert(fullPath).second) {
        log(LogPriority::Warn, "audio", what + " '" + fullPath + "': " + Mix_GetError());
    }
}

Mix_Chunk* SdlAudioDevice::chunk(const std::string& fullPath) {
    if (auto it = chunks_.find(fullPath); it != chunks_.end()) {
        return it->second;
    }
    if (failed_.count(fullPath)) {
        return nullptr;
    }
    Mix_Chunk* c = Mix_LoadWAV(fullPath.c_str());  // WAV, and MP3 through the music decoders
    if (!c) {
        complainOnce(fullPath, "cannot load sound");
        return nullptr;
    }
    chunks_.emplace(fullPath, c);
    return c;
}

void SdlAudioDevice::preloadEffect(const std::string& fullPath) {
    if (open_) {
        chunk(fullPath);
    }
}

unsigned SdlAudioDevice::playEffect(const std::string& fullPath, bool loop, float pitch, float pan,
                                    float gain) {
    (void)pitch;  // SDL_mixer cannot shift pitch; the game only plays at 1.0
    if (!open_) {
        return 0;
    }
    Mix_Chunk* c = chunk(fullPath);
    if (!c) {
        return 0;
    }
    // -1 asks for the first free channel. The last argument counts repeats: -1 loops without end,
    // 0 plays once.
    const int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
        return 0;  // every channel busy: this effect is skipped
    }
    Mix_Volume(channel, mixVolume(gain));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // Panning only lowers the far side: pan 0.5 gives left 128 and right 255, pan -1 gives left
    // 255 and right 0.
    const auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - p)));
    const auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + p)));
    Mix_SetPanning(channel, left, right);  // 255/255 also clears an earlier pan
    // Channels count from 0, so one is added to keep 0 free to mean that nothing was played.
    return static_cast<unsigned>(channel) + 1;
}

void SdlAudioDevice::playBackgroundMusic(const std::string& fullPath, bool loop) {
    if (!open_) {
        return;
    }
    Mix_HaltMusic();
    // Asking for the loaded track again restarts it without reading the file a second time.
    if (music_ && musicPath_ != fullPath) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
        musicPath_.clear();
    }
    if (!music_) {
        music_ = Mix_LoadMUS(fullPath.c_str());
        if (!music_) {
            complainOnce(fullPath, "cannot load music");
            return;
        }
        musicPath_ = fullPath;
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 0) != 0) {
        complainOnce(fullPath, "cannot play music");
    }
}

bool SdlAudioDevice::isMusicPlaying() const {
    return open_ && Mix_PlayingMusic() != 0;
}

void SdlAudioDevice::setBackgroundMusicVolume(float volume) {
    musicVolume_ = volume;
    if (open_) {
        Mix_VolumeMusic(mixVolume(volume));
    }
}

void SdlAudioDevice::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    if (open_) {
        Mix_MasterVolume(mixVolume(volume));
    }
}

}  // namespace engine
