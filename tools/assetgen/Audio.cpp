/*
 * Synthesises the sound effects and the looping music from formulas, as float samples, and writes
 * a finished sound as a 16-bit PCM WAV file. An effect is computed sample by sample from running
 * phases and decaying envelopes, then scaled to a chosen peak. For the music, playTurn mixes the
 * voices into a dry bus and an echo bus; backgroundMusic then folds the tails back to the start,
 * runs the echo, saturates the sum and scales it, in that order. Noise comes from generators with
 * fixed seeds, and starting phases are fixed too.
 */
#include "Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Raster.h"  // Random, hash32

namespace assetgen {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Note 69 is 440 Hz and twelve steps double the frequency: 81 gives 880, 72 gives about 523.
double midiToHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Scales the loudest sample to `peak`, up or down: with a maximum of 1.4 and a peak of 0.7 the
// samples are halved. Stereo channels share one factor, which keeps their balance. Silence is left
// alone, as it would divide by zero.
void normalise(Sound& s, float peak) {
    float m = 0;
    for (float v : s.samples) {
        m = std::max(m, std::fabs(v));
    }
    if (m > 0) {
        for (float& v : s.samples) {
            v *= peak / m;
        }
    }
}

// A one-pole low-pass, the basic smoothing filter of the synth.
struct OnePole {
    // z is the last output, so a filter belongs to one signal and has to be fed its samples in
    // order, once apiece. A higher cutoff moves a towards 1 and smooths less: 2500 Hz gives about
    // 0.3 at 44100 samples a second.
    double a = 0, z = 0;
    OnePole(double cutoffHz) : a(1 - std::exp(-kTwoPi * cutoffHz / kSampleRate)) {}
    double operator()(double x) { return z += a * (x - z); }
};

}  // namespace

Sound jumpSound() {
    // A springy "bwip": a sine that leaps up an octave and a half and wobbles as it fades,
    // over a breath of air.
    Sound s;
    const double length = 0.26;
    const size_t n = static_cast<size_t>(length * kSampleRate);
    s.samples.resize(n);
    double phase = 0;
    Random rng(19);
    OnePole air(2500);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        // Climbs from 0 towards 1, which takes the pitch from 300 to about 780 Hz. After 45 ms it
        // is at 0.63, or roughly 600 Hz before the wobble.
        double rise = 1 - std::exp(-t / 0.045);
        double wobble = 1 + 0.05 * std::sin(kTwoPi * 24 * t) * std::exp(-t / 0.12);
        double f = 300 * (1 + 1.6 * rise) * wobble;
        // The phase is summed step by step because f changes. Computing sin(2 pi f t) directly
        // would apply the new pitch to the time already passed and bend the tone wrongly.
        phase += kTwoPi * f / kSampleRate;
        double tone = std::sin(phase) + 0.22 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase);
        // The 4 ms ramp starts the tone from zero, without a click.
        double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.075);
        // The exponential is still near 3 percent at the end, so the last 20 ms are brought to
        // zero linearly.
        double fadeOut = std::min(1.0, (length - t) / 0.02);
        double noise = air(rng.range(-1, 1)) * std::exp(-t / 0.03) * 0.35;
        s.samples[i] = static_cast<float>((tone * env + noise) * fadeOut);
    }
    normalise(s, 0.7f);
    return s;
}

Sound clickSound() {
    // A short, soft "tock": a falling high tick on a rounder low knock.
    Sound s;
    const double length = 0.06;
    const size_t n = static_cast<size_t>(length * kSampleRate);
    s.samples.resize(n);
    // The tick and the knock glide separately, from 2000 towards 900 Hz and from 620 towards 420
    // Hz, so they need a phase each.
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double f1 = 900 + 1100 * std::exp(-t / 0.004);
        double f2 = 420 + 200 * std::exp(-t / 0.01);
        p1 += kTwoPi * f1 / kSampleRate;
        p2 += kTwoPi * f2 / kSampleRate;
        double attack = std::min(1.0, t / 0.0008);
        double fadeOut = std::min(1.0, (length - t) / 0.008);
        double v = 0.55 * std::sin(p1) * std::exp(-t / 0.007) + std::sin(p2) * std::exp(-t / 0.016);
        s.samples[i] = static_cast<float>(v * attack * fadeOut);
    }
    normalise(s, 0.5f);
    return s;
}

Sound newBestSound() {
    // Three rising plucked notes and a shimmer: a small fanfare for a record.
    Sound s;
    const double length = 0.75;
    const size_t n = static_cast<size_t>(length * kSampleRate);
    // The buffer must start at zero, since the notes overlap and are added into it.
    s.samples.assign(n, 0.0f);
    const int notes[] = {72, 76, 79, 84};
    const double starts[] = {0.0, 0.09, 0.18, 0.27};
    for (int k = 0; k < 4; ++k) {
        const double f = midiToHz(notes[k]);
        const size_t from = static_cast<size_t>(starts[k] * kSampleRate);
        double phase = 0;
        // A note rings until the end of the buffer, with t counted from its own start, so the next
        // one sounds over it.
        for (size_t i = from; i < n; ++i) {
            const double t = static_cast<double>(i - from) / kSampleRate;
            phase += kTwoPi * f / kSampleRate;
            // The last and highest note is held longer and mixed louder, which makes it the goal
            // of the run.
            const double decay = k == 3 ? 0.22 : 0.09;
            const double env = std::min(1.0, t / 0.003) * std::exp(-t / decay);
            const double tone =
                std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase + 0.5);
            s.samples[i] += static_cast<float>(tone * env * (k == 3 ? 0.9 : 0.7));
        }
    }
    // The fade is applied once to the finished mix. The last note is still at about a tenth of its
    // level when the buffer ends and would otherwise be cut off audibly.
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        s.samples[i] *= static_cast<float>(std::min(1.0, (length - t) / 0.03));
    }
    normalise(s, 0.6f);
    return s;
}

// --- the background track ------------------------------------------------------------

namespace {

constexpr double kBpm = 120;
constexpr int kBars = 16;
constexpr int kBeatsPerBar = 4;
// 22050 frames a beat at 120 bpm: bars and the loop are exact in frames.
constexpr size_t kFramesPerBeat = static_cast<size_t>(kSampleRate * 60 / kBpm);
constexpr size_t kFramesPerBar = kFramesPerBeat * kBeatsPerBar;
// 16 bars of 88200 frames are 1411200 frames, or 32 seconds.
constexpr size_t kLoopFrames = kFramesPerBar * kBars;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    void add(size_t i, double v, double pan) {  // pan -1 left .. 1 right
        // Frames past the end are dropped, so a voice may ring beyond the buffer without checking
        // for itself.
        if (i >= l.size()) {
            return;
        }
        // Maps pan to an angle from 0 to a quarter turn. The squares of cosine and sine add up to
        // 1, so loudness stays even across the field: the centre gives 0.707 on both sides, -1
        // gives the left alone.
        double a = (pan + 1) * 0.25 * kTwoPi / 2;  // equal-power
        l[i] += static_cast<float>(v * std::cos(a));
        r[i] += static_cast<float>(v * std::sin(a));
    }
};

// A voice heard dry and, quieter, through the echo.
struct Buses {
    // References, not copies: both buses must outlive this object, and what is added here lands
    // directly in the caller's buffers.
    Stereo& dry;
    Stereo& echo;
    void add(size_t i, double v, double pan, double dryGain, double echoGain) {
        dry.add(i, v * dryGain, pan);
        if (echoGain > 0) {
            echo.add(i, v * echoGain, pan);
        }
    }
};

// IV - V - iii - vi in C, four times.
struct Chord {
    int bass;
    int notes[4];
};
// One chord a bar. The 16 bars are a whole number of rounds, so the step from the last bar to the
// first is the usual step from Am7 to Fmaj7.
const Chord kChords[4] = {
    {41, {53, 57, 60, 64}},  // Fmaj7
    {43, {55, 59, 62, 67}},  // G
    {40, {52, 55, 59, 62}},  // Em7
    {45, {57, 60, 64, 67}},  // Am7
};

// Eight saws in total: a chord note gets one copy 0.4 percent flat on the left and one as much
// sharp on the right, whose slow beating gives the width. The sound runs 0.7 seconds past
// `length`, so it overlaps the next chord.
void pad(Stereo& out, size_t start, size_t length, const Chord& chord, double gain) {
    const double attack = 0.5, release = 0.7;
    size_t total = length + static_cast<size_t>(release * kSampleRate);
    for (int v = 0; v < 4; ++v) {
        for (int side = 0; side < 2; ++side) {
            double detune = side == 0 ? 0.996 : 1.004;
            double f = midiToHz(chord.notes[v]) * detune;
            // Counted in cycles, not radians, and wrapped to 0..1 further down.
            double phase = 0.25 * v + 0.5 * side;  // fixed, so every turn sounds the same
            // Made anew for each saw, so no filter state leaks from one to the next. Two in a row
            // cut the saw's harsh upper harmonics more steeply than one.
            OnePole lp1(1400), lp2(1400);
            for (size_t i = 0; i < total; ++i) {
                double t = static_cast<double>(i) / kSampleRate;
                double held = static_cast<double>(length) / kSampleRate;
                double env = std::min(1.0, t / attack);
                if (t > held) {
                    // With a quarter of the release as time constant the level is down to about 2
                    // percent where the loop stops.
                    env *= std::exp(-(t - held) / (release / 4));
                }
                phase += f / kSampleRate;
                phase -= std::floor(phase);
                double saw = 2 * phase - 1;
                double y = lp2(lp1(saw));
                out.add(start + i, y * env * gain, side == 0 ? -0.7 : 0.7);
            }
        }
    }
}

void pluck(Buses& out, size_t start, int note, double gain, double echoGain, double pan) {
    // A soft bell: a sine carrier with a decaying modulator an octave up.
    const double length = 0.7;
    double f = midiToHz(note);
    size_t n = static_cast<size_t>(length * kSampleRate);
    // Exponential decays as running products.
    const double indexStep = std::exp(-1.0 / (0.08 * kSampleRate));
    const double envStep = std::exp(-1.0 / (0.22 * kSampleRate));
    // The index sets how strongly the modulator bends the carrier, and so how bright the tone is.
    // It fades faster than the volume, 0.08 against 0.22 seconds, so the note opens like a bell
    // and ends nearly as a pure sine.
    double index = 1.6, decay = 1;
    // Both products advance once per sample in the loop header; a `continue` in the body would
    // still keep them in step.
    for (size_t i = 0; i < n; ++i, index *= indexStep, decay *= envStep) {
        double t = static_cast<double>(i) / kSampleRate;
        double mod = std::sin(kTwoPi * 2 * f * t) * index;
        double env = std::min(1.0, t / 0.002) * decay;
        double fade = std::min(1.0, (length - t) / 0.05);
        out.add(start + i, std::sin(kTwoPi * f * t + mod) * env * fade, pan, gain, echoGain);
    }
}

void bass(Stereo& out, size_t start, size_t length, int note, double gain) {
    double f = midiToHz(note);
    size_t n = length + static_cast<size_t>(0.03 * kSampleRate);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double held = static_cast<double>(length) / kSampleRate;
        // After the attack the level settles to 0.55 and holds there until the note is released.
        double env = std::min(1.0, t / 0.006) * (0.55 + 0.45 * std::exp(-t / 0.12));
        if (t > held) {
            env *= std::max(0.0, 1 - (t - held) / 0.03);
        }
        double x = std::sin(kTwoPi * f * t);
        // The tanh flattens the sine and adds odd harmonics, and the second term adds the octave,
        // so the low notes have content above their fundamental.
        double y = std::tanh(1.8 * x) * 0.8 + 0.2 * std::sin(kTwoPi * 2 * f * t);
        out.add(start + i, y * env * gain, 0);
    }
}

void kick(Stereo& out, size_t start, double gain) {
    size_t n = static_cast<size_t>(0.32 * kSampleRate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        // The pitch drops from 138 to 48 Hz within a few hundredths of a second, which gives the
        // thump.
        double f = 48 + 90 * std::exp(-t / 0.03);
        phase += kTwoPi * f / kSampleRate;
        double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.11);
        double fade = std::min(1.0, (0.32 - t) / 0.03);
        out.add(start + i, std::sin(phase) * env * fade * gain, 0);
    }
}

void snare(Stereo& out, size_t start, uint32_t seed, double gain) {
    size_t n = static_cast<size_t>(0.2 * kSampleRate);
    Random rng(seed);
    OnePole lp(6000), hp(900);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double noise = rng.range(-1, 1);
        // Both filters must get the same noise value: subtracting the 900 Hz low-pass from the
        // 6000 Hz one leaves the band between them.
        double band = lp(noise) - hp(noise);
        double tone = std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.03);
        double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.055);
        double fade = std::min(1.0, (0.2 - t) / 0.02);
        out.add(start + i, (band * 1.4 + tone * 0.5) * env * fade * gain, 0.1);
    }
}

void hat(Stereo& out, size_t start, uint32_t seed, double gain, double decay) {
    size_t n = static_cast<size_t>(0.09 * kSampleRate);
    Random rng(seed);
    OnePole low(7000);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double noise = rng.range(-1, 1);
        // Taking the low-passed noise away from the noise itself leaves the highs.
        double high = noise - low(noise);
        double env = std::exp(-t / decay);
        double fade = std::min(1.0, (0.09 - t) / 0.01);
        out.add(start + i, high * env * fade * gain, 0.35);
    }
}

void lead(Buses& out, size_t start, size_t length, int note, double gain, double echoGain) {
    // A rounded triangle with a slow vibrato that starts after the attack.
    double f = midiToHz(note);
    size_t n = length + static_cast<size_t>(0.12 * kSampleRate);
    double phase = 0;
    OnePole lp(3200);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double held = static_cast<double>(length) / kSampleRate;
        // The depth grows over the first quarter second to 0.4 percent, about 7 hundredths of a
        // semitone, so short notes stay nearly straight.
        double vib = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.25);
        phase += f * vib / kSampleRate;
        phase -= std::floor(phase);
        // Turns the phase into a triangle: 0 gives -1, 0.25 gives 0 and 0.5 gives 1.
        double tri = 1 - 4 * std::fabs(phase - 0.5);
        double env = std::min(1.0, t / 0.012) * (0.65 + 0.35 * std::exp(-t / 0.15));
        if (t > held) {
            env *= std::exp(-(t - held) / 0.03);
        }
        out.add(start + i, lp(tri) * env, 0, gain, echoGain);
    }
}

struct Note {
    int slot;  // eighth note within the bar
    int midi;
    int length;  // eighths
};
// One row a bar, matching the chord with the same index. Slots and lengths fill the eight eighths
// without overlap: in the first row the last note starts at 7 and lasts 1.
const std::vector<Note> kMelody[4] = {
    {{0, 72, 2}, {2, 69, 1}, {3, 72, 1}, {4, 76, 3}, {7, 74, 1}},
    {{0, 74, 2}, {2, 71, 1}, {3, 74, 1}, {4, 79, 2}, {6, 76, 2}},
    {{0, 76, 3}, {3, 74, 1}, {4, 71, 2}, {6, 67, 2}},
    {{0, 69, 2}, {2, 72, 2}, {4, 76, 2}, {6, 74, 1}, {7, 72, 1}},
};

// Everything that happens in one turn of the loop, starting at frame `origin`.
void playTurn(Stereo& dry, Stereo& echoSend, size_t origin) {
    Buses both{dry, echoSend};
    const size_t eighth = kFramesPerBeat / 2;
    // Indices into chord.notes, so the values must stay within 0 to 3.
    const int arp[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    // The layers build up: pad, plucks and hats from the start, bass and drums from bar 4, melody
    // from bar 8.
    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& chord = kChords[bar % 4];
        size_t b0 = origin + bar * kFramesPerBar;
        bool full = bar >= 4;
        pad(dry, b0, kFramesPerBar, chord, 0.045);
        for (int e = 0; e < 8; ++e) {
            int note = chord.notes[arp[e]] + 12;
            double pan = e % 2 == 0 ? -0.45 : 0.45;
            pluck(both, b0 + e * eighth, note, e == 0 ? 0.16 : 0.12, 0.05, pan);
        }
        if (full) {
            // The bass plays on eighths 0, 3, 4 and 6, with the last one an octave up.
            const int pattern[8] = {1, 0, 0, 1, 1, 0, 1, 0};
            for (int e = 0; e < 8; ++e) {
                if (pattern[e]) {
                    int note = chord.bass + (e == 6 ? 12 : 0);
                    // Held for 9647 of the 11025 frames of an eighth. With the release of 1323
                    // frames it ends at 10970, just before the next eighth begins.
                    bass(dry, b0 + e * eighth, eighth - eighth / 8, note, 0.2);
                }
            }
            kick(dry, b0, 0.55);
            kick(dry, b0 + 2 * kFramesPerBeat, 0.55);
            // Seeds differ from bar to bar, so the hits aren't identical copies. The snare's stay
            // below 1000, where the hat's begin, so the two don't share a noise sequence.
            uint32_t seed = static_cast<uint32_t>(bar * 16);
            snare(dry, b0 + kFramesPerBeat, seed + 1, 0.2);
            snare(dry, b0 + 3 * kFramesPerBeat, seed + 2, 0.2);
        }
        for (int e = 0; e < 8; ++e) {
            uint32_t seed = static_cast<uint32_t>(1000 + bar * 16 + e);
            bool off = e % 2 == 1;
            hat(dry, b0 + e * eighth, seed, off ? 0.09 : 0.05, off ? 0.03 : 0.015);
        }
        if (bar >= 8) {
            for (const Note& n : kMelody[bar % 4]) {
                // The held part stops a sixth of an eighth early, so repeated notes are heard as
                // separate; the release then rings into the gap.
                size_t len = n.length * eighth - eighth / 6;
                lead(both, b0 + n.slot * eighth, len, n.midi, 0.11, 0.05);
            }
        }
    }
}

}  // namespace

Sound backgroundMusic(MusicInfo* info) {
    // One turn with room for its tails; the tails are then folded onto the start, exactly as
    // the previous turn would ring into this one.
    const size_t tail = 2 * kFramesPerBar;
    // The extra bars must be long enough for the longest tail, because Stereo drops what lies
    // beyond. The last pad needs 0.7 seconds and two bars give 4.
    Stereo dry(kLoopFrames + tail), send(kLoopFrames + tail);
    playTurn(dry, send, 0);
    for (Stereo* bus : {&dry, &send}) {
        for (size_t i = kLoopFrames; i < kLoopFrames + tail; ++i) {
            bus->l[i - kLoopFrames] += bus->l[i];
            bus->r[i - kLoopFrames] += bus->r[i];
        }
    }

    // A ping-pong echo of three eighths, run round the loop twice so that its feedback at
    // the start carries what rang at the end; the second time round is kept.
    const size_t delay = 3 * kFramesPerBeat / 2;
    std::vector<float> el(kLoopFrames, 0.0f), er(kLoopFrames, 0.0f);
    for (int turn = 0; turn < 2; ++turn) {
        for (size_t i = 0; i < kLoopFrames; ++i) {
            // The loop length is added before subtracting because the indices are unsigned. Frame
            // 0 reads frame 1378125, which is 33075 frames before the end.
            size_t back = (i + kLoopFrames - delay) % kLoopFrames;
            // In the first turn the opening frames have nothing behind them yet and count as
            // silence. In the second they pick up the echo from the end of the loop.
            bool fed = turn > 0 || i >= delay;
            float fbL = fed ? er[back] : 0.0f;
            float fbR = fed ? el[back] : 0.0f;
            // Input and feedback both swap sides, so repeats alternate between left and right. The
            // gain has to stay below 1 for them to die away; at 0.45 the third repeat is already
            // down to 9 percent.
            el[i] = send.r[i] + 0.45f * fbL;
            er[i] = send.l[i] + 0.45f * fbR;
        }
    }

    Sound s;
    s.channels = 2;
    s.samples.resize(kLoopFrames * 2);
    for (size_t i = 0; i < kLoopFrames; ++i) {
        double l = dry.l[i] + el[i], r = dry.r[i] + er[i];
        // Left and right are interleaved. The tanh rounds off loud peaks instead of clipping them,
        // and has to come before the scaling, since its effect depends on the level.
        s.samples[2 * i] = static_cast<float>(std::tanh(l * 1.1));
        s.samples[2 * i + 1] = static_cast<float>(std::tanh(r * 1.1));
    }
    normalise(s, 0.85f);
    // Passing null skips the timing details.
    if (info) {
        *info = {kBars, kBpm, kFramesPerBar};
    }
    return s;
}

bool writeWav(const Sound& sound, const std::string& path) {
    // Creating the folder reports through ec instead of throwing. The result isn't tested here: a
    // missing folder shows up when the file fails to open.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "zelvor_assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    // Writes the low byte first, as the WAV format requires, whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&](uint16_t v) {
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
    };
    // Two bytes per sample; the sample count already includes both channels of a stereo sound.
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    const uint16_t channels = static_cast<uint16_t>(sound.channels);
    f.write("RIFF", 4);
    // The size of what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header, plus the samples.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(kSampleRate);
    // Bytes per second, then bytes per frame: stereo at 44100 gives 176400 and 4.
    u32(kSampleRate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (float v : sound.samples) {
        // Clamped first, because a value beyond 1 would wrap round in 16 bits and turn into a loud
        // crack. Full scale maps to 32767 in both directions.
        float c = std::clamp(v, -1.0f, 1.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    }
    // A failed write leaves the stream's error state set, so one test after the loop also catches
    // failures from earlier in it.
    if (!f) {
        std::fprintf(stderr, "zelvor_assetgen: writing %s failed\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
