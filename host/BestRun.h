#pragma once
// The best run, kept for replays: every run records its seed and the input
// its frames were given; a run that sets a new high score is written to the
// writable folder as "best-run.txt", an input script whose header comment
// says how to start the game again so that the same frames follow:
//
//   # zelvor best run: score 41
//   # simulation: 1
//   # seed: 3270139871
//   # window: 960x640
//   # scene: play
//   # library: zelvor_levelDict.plist, crc32 5d0e7a13, 48213 bytes
//   # settings: countDiamonds 12, highScore 38, enabledSounds 1, currentSkin hero1
//   # frames: 2954
//   62 touch down 480 384
//   ...
//
// `simulation` is the version of the game's rules the run was played by,
// `window` the design size, `settings` the stored settings the run started
// with, `frames` the frames a replay runs: up to the game over, and a little
// of the game over screen.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/Simulation.h"
#include "host/InputScript.h"
#include "host/Options.h"
#include "host/Session.h"
#include "host/Trace.h"

namespace engine {
class Director;
}

namespace zelvor::host {

inline constexpr const char* kBestRunFile = "best-run.txt";
// The best of the runs played slower than normal (the assist), kept apart so
// that it never stands for a normal run.
inline constexpr const char* kBestAssistRunFile = "best-assist-run.txt";
// Frames of the game over screen a replay shows after the run's end.
inline constexpr long kReplayTailFrames = 180;

// A block library by its bytes; the name is only for messages.
struct LibraryIdentity {
    std::string name;  // the file's name, without its folder
    uint32_t crc32 = 0;
    uint64_t size = 0;
    bool sameBytes(const LibraryIdentity& o) const { return crc32 == o.crc32 && size == o.size; }
};
// False with a one-line reason when the file cannot be read.
bool identifyLibrary(const std::string& path, LibraryIdentity& out, std::string& error);
// "'name' (crc32 5d0e7a13, 48213 bytes)"
std::string describeLibrary(const LibraryIdentity& library);

// Everything a replay needs besides the input.
struct RecordedRun {
    // 0 when the header has no simulation line (kept before there was one).
    int simulation = kSimulationVersion;
    uint32_t seed = 0;
    int windowWidth = 960, windowHeight = 640;
    StartScene scene = StartScene::Splash;
    LibraryIdentity library;
    StoredSettings settings;
    long frames = 0;
    int score = 0;
    // The game speed the kept run was played at, in percent ("# speed: 80";
    // no line for 100).
    int speed = 100;
    // The frame the kept run started in (its start tap), after the runs
    // before it in the session ("# run starts: F"; 0 when not known).
    long runStarts = 0;
};

std::string formatRecordedRun(const RecordedRun& run, const std::vector<ScriptEvent>& events);

// Writes the stored settings a recorded run started with into `folder`'s
// store (a replay's scratch folder); false when they cannot be written.
bool storeRecordedSettings(const std::string& folder, const StoredSettings& settings);

struct RecordedRunResult {
    RecordedRun run;
    InputScript script;
    // "what is wrong" (the caller names the file); empty when good.
    std::string error;
    bool ok() const { return error.empty(); }
};
RecordedRunResult parseRecordedRun(std::string_view text);

// Listens to a run and keeps it as `fileName` in the director's writable
// folder whenever it sets a new high score (never while the folder is
// read-only). The header's seed, window, scene, library and settings are the
// caller's; the frames and the score are filled in here.
class RunRecorder : public FrameRecorder {
  public:
    explicit RunRecorder(RecordedRun header, std::string fileName = kBestRunFile,
                         std::string assistFileName = kBestAssistRunFile);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Starts hearing the director's input; the stored high score now is the
    // one to beat. Detach before the director goes.
    void attach(engine::Director& director);
    void detach() override;
    // The window went to the background and came back before `frame`.
    void noteBackground(long frame) override;
    // After every frame: a high score the frame stored keeps the run so far.
    void afterFrame(engine::Director& director) override;
    // The session heard so far as a record, whatever its score: its frames
    // are the frames run until now.
    std::string recordSoFar(const engine::Director& director) const;

    // The game started the play scene afresh from `seed` (the daily climb's
    // tries, and a normal run after them): what is recorded from now on is
    // a run of its own, as `--scene play --seed` starts it in the window
    // the director has now, whose first frame is the next one. Call between
    // frames, after the new scene is made.
    void restart(uint32_t seed);
    // The run since its start as a record that ended now with `score` (and
    // the game over screen's tail).
    std::string tryRecord(int score) const;
    // Told the text of every best run kept (to send it to be proven); not
    // of an assisted run's.
    void setKeptObserver(std::function<void(const std::string& text)> fn) {
        kept_ = std::move(fn);
    }

  private:
    RecordedRun header_;
    // Writes the run so far as `name` with the score it reached.
    void keep(engine::Director& director, const std::string& name, int score, int speed);

    std::string fileName_;
    std::string assistFileName_;
    int assistBest_ = 0;
    int tries_ = 0;
    long runStarts_ = 0;
    engine::Director* director_ = nullptr;
    std::vector<ScriptEvent> events_;
    long frameOffset_ = 0;  // the frame before the recorded run's first
    std::function<void(const std::string&)> kept_;
    int best_ = 0;
    bool complained_ = false;
};

}  // namespace zelvor::host
