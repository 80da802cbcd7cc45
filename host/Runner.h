#pragma once
// The headless run: the same game stepped frame by frame without a window or
// audio device, with scripted input, a trace, a screenshot of the last frame
// and a summary. Also what the window run shares with it: checking the files
// a command line names, the host's methods and the choice of first scene.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "host/BestRun.h"
#include "host/InputScript.h"
#include "host/OnlineHost.h"
#include "host/Options.h"
#include "host/Session.h"
#include "host/Trace.h"
#include "host/VerifyProcess.h"
#include "tools/validate/Autopilot.h"

namespace engine {
class Application;
class Director;
}  // namespace engine

namespace zelvor::host {

// A command line whose files have been read and checked.
struct RunSetup {
    Options options;
    InputScript script;
    std::string resources;                       // the resource root in use
    std::string writable;                        // empty: the engine's per-user folder
    engine::RefPtr<engine::Dictionary> library;  // from --library, else null
    // The block library in use by its bytes (what a recording names); empty
    // when it could not be read, and then nothing is recorded.
    LibraryIdentity libraryIdentity;
    // A replay: the run it plays. Its seed, window, scene, frames and input
    // are in the options and the script; it plays in a scratch writable
    // folder, so it keeps no score, diamond or best run of its own.
    std::optional<RecordedRun> replay;
    std::shared_ptr<void> scratch;  // removes the scratch folder when the last copy goes
};

// Reads the input script and the block library, checks the resource folder,
// makes the writable folder and checks that the screenshot has a folder to go
// to; writes nothing else. False with a one-line message naming the flag when
// anything is wrong. `defaultResources` is used without --resources.
bool prepareRun(const Options& options, const std::string& defaultResources, RunSetup& setup,
                std::string& error);

// The host's static void methods "showAd", "displayInterstitial" and
// "rateGame" ("()V"). A desktop has no adverts and no store page: with
// `logCalls` each call says so in one log line, else the call does nothing
// (it is still seen by the bridge's observer).
void registerHostMethods(engine::Director& director, bool logCalls);

// Gives the game manager the block library of the run: --library's, else for
// the editor the designer's saved copy when it reads (the shipped one stays
// otherwise).
void useLibrary(const RunSetup& setup);

// Seeds the random source with --seed, or with a seed drawn from the
// system's random source so that the run can still be replayed. Returns it.
uint32_t seedRun(const Options& options);

// The recorder of a run that may set a new high score: null for a replay and
// for the editor's sessions (their library is what the designer changes).
// Call after the first scene is up; `seed` is seedRun's.
std::unique_ptr<RunRecorder> recordRun(const RunSetup& setup, engine::Director& director,
                                       uint32_t seed);

// After the launch: puts up the chosen first scene in place of the splash the
// launch started (the splash itself stays).
void startScene(engine::Director& director, StartScene scene);

// What a run on this machine (in a window or headless) adds to its session
// once the game has launched, and lets go of before the director goes.
class LocalRun {
  public:
    // The block library, the editor's Verify in a process of its own (with
    // `waitForVerify` the run waits for its answer, so that a trace stays a
    // function of the command line), the first scene, the recorder of a new
    // best run and the autopilot, the last two handed to `session`.
    void start(const RunSetup& setup, engine::Director& director, HostSession& session,
               uint32_t seed, bool waitForVerify);
    // The session's listeners, then Verify.
    void stop(HostSession& session);

    RunRecorder* recorder() const { return recorder_.get(); }
    const Autopilot* autopilot() const { return pilot_ ? &*pilot_ : nullptr; }

  private:
    std::unique_ptr<ProcessVerifier> verifier_;
    std::unique_ptr<RunRecorder> recorder_;
    std::unique_ptr<OnlineHost> online_;
    std::optional<Autopilot> pilot_;
};

// The summary's account of an autopilot's run.
AutopilotSummary autopilotSummary(const Autopilot::Stats& stats);

// Opens --trace's file when one is given; false after one line on `err`
// saying why it cannot be written.
bool openTrace(const Options& options, TraceWriter& trace, std::FILE* err);

// Runs `setup` headless and returns the exit status: 0, 1 when something
// failed during the run (one line on `err`), 2 for a file that cannot be
// written before the first frame. The summary goes to `out`.
int runHeadless(RunSetup& setup, std::FILE* out, std::FILE* err);

}  // namespace zelvor::host
