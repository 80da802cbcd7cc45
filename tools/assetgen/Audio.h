#pragma once
// The game's sounds, synthesised: the jump, the button click and the looping background track.

#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

struct Sound {
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1..1
    size_t frames() const { return samples.size() / channels; }
};

Sound jumpSound();
Sound clickSound();
Sound newBestSound();

// The background track: a whole number of bars that loops seamlessly. Its first frame
// continues its last one: every release and echo that rings past the end is folded onto the
// start, as the previous turn of the loop would ring into it.
struct MusicInfo {
    int bars;
    double beatsPerMinute;
    size_t framesPerBar;
};
Sound backgroundMusic(MusicInfo* info = nullptr);

// 16-bit PCM WAV; false (and a message on stderr) on failure.
bool writeWav(const Sound& sound, const std::string& path);

}  // namespace assetgen
