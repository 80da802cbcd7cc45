#pragma once
// The game itself inside the server: it replays recorded runs frame by frame
// with the game's own code, taking the steps the headless runner takes, and
// checks shared blocks with the level validator. Each replay gets an engine
// of its own, started as the runner starts one, so that nothing of one run
// reaches the next; the images are decoded once and kept in memory for all.
//
// The engine is one per process (one director, one game manager, one random
// source), so an object of this class is used from one thread only, and only
// one exists at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/BestRun.h"
#include "host/Runner.h"

namespace engine {
class Director;
class Dictionary;
}  // namespace engine

namespace zelvor::server {

// What a replay reached.
struct ReplayOutcome {
    bool ran = false;    // false: the replay could not run (`reason` says why)
    std::string reason;  // one line
    int score = 0;       // the best score of any run in the recording
    int height = 0;      // the highest the hero's centre went, in points
    int diamonds = 0;    // diamonds collected over the recording
    long frames = 0;     // frames stepped
};

// What the validator made of a shared block.
struct BlockVerdict {
    bool readable = false;  // a block library holding one block with elements
    std::string code;       // the block's code (blockCode), once readable
    bool known = false;     // the code was kept already: not checked again
    bool climbable = false;
    std::string reason;  // why not, one line
    std::string name;
    int height = 0;
    int fewestTaps = 0;  // the most any way in needs
};

class GameEngine {
  public:
    // `resources`: the built resource folder; `libraryBytes`: the block
    // library the server holds (the shipped one). Check error() before use.
    GameEngine(std::string resources, std::string libraryBytes);
    ~GameEngine();
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // Empty when the engine can run; else one line.
    const std::string& error() const { return error_; }

    // Replays `run` as `zelvor --replay` would. `frameLine`, when given,
    // hears the trace line of every frame (for tests that compare replays).
    ReplayOutcome replay(const host::RecordedRunResult& run,
                         const std::function<void(const std::string&)>& frameLine = {});

    // Checks the one block of `library` (a block library's text) against the
    // held library: climbable from every way into it, border types as the
    // editor saves them.
    // `kept` tells whether a code is kept already, so that a block shared
    // again is not checked again.
    BlockVerdict checkBlock(const std::string& library,
                            const std::function<bool(const std::string& code)>& kept = {});

    // Lets the autopilot play `frames` frames from `seed` in the play scene
    // and returns the session as a run record on the held library (named
    // `library`): long real runs for the tests and the load benchmark.
    std::string recordAutopilot(uint32_t seed, long frames, const host::LibraryIdentity& library);

  private:
    class Session;
    host::RunSetup setupFor(const host::RecordedRun& run, const host::InputScript& script,
                            bool autopilot) const;
    // Plays `setup` through the runner's own session and run, as `zelvor
    // --headless` would; false when the game does not start.
    bool play(host::RunSetup& setup, const std::function<void(const std::string&)>& trace,
              const std::function<void()>& atStart,
              const std::function<void(engine::Director&, host::LocalRun&)>& afterFrame,
              const std::function<void(engine::Director&, host::LocalRun&)>& atEnd);
    class KeptImages;

    std::string resources_;
    std::string libraryBytes_;
    std::string error_;
    std::string scratch_;  // the engines' writable folder, removed at the end
    std::unique_ptr<KeptImages> images_;
};

}  // namespace zelvor::server
