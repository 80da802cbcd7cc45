#pragma once
// One run of the game as its host sees it, on every platform: what each
// simulation frame does around the director's step, and the order in which
// the host's listeners are attached and let go. The platform's loop keeps
// only what that platform alone does (the window's events and vsync, the
// browser's animation frames, nothing at all headless): it asks a frame
// clock how many frames are due and calls runFrame for each.
//
// A frame, in order: the trace's frame number; the input script's events
// stamped with it; the autopilot's taps; the director's step; the step's
// timing; the trace's frame line; the best run's recorder.

#include <functional>

#include "engine/director/Application.h"
#include "host/FrameTiming.h"
#include "host/InputScript.h"
#include "host/Trace.h"

#include "engine/director/Director.h"

namespace zelvor::host {

// What keeps a run while it is played (the best run's recorder).
class FrameRecorder {
  public:
    virtual ~FrameRecorder() = default;
    // After every frame.
    virtual void afterFrame(engine::Director& director) = 0;
    // The game went to the background and came back before `frame`.
    virtual void noteBackground(long /*frame*/) {}
    // Stops listening; before the director goes.
    virtual void detach() = 0;
};

class HostSession;

// The game's application as the platform and the input script call it: a
// trip to the background, the window's or a script's, reaches the session's
// recorder as well as the game, so that a replay of the run makes it too.
class RecordedApplication : public engine::Application {
  public:
    explicit RecordedApplication(HostSession& session) : session_(session) {}
    engine::SurfaceAttributes surfaceAttributes() const override;
    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;

  private:
    HostSession& session_;
};

class HostSession {
  public:
    // Both outlive the session.
    HostSession(TraceWriter& trace, InputScript& script);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Before the launch: an open trace hears the engine from now on (what
    // the launch does belongs to frame 1). With `muteLaunchScene` the scene
    // the launch starts is not told: a chosen first scene replaces it before
    // frame 1, so it never runs a frame.
    // `app` is the game's; the script calls it through application().
    void attach(engine::Director& director, engine::Application* app, bool muteLaunchScene);
    // The game's application `app` as the platform is to call it (also
    // before attach); null without one.
    engine::Application* application(engine::Application* app);
    // A trip to the background, told to the recorder.
    void noteBackground();
    // After the launch: scenes are told again, and an open trace hears the
    // game (built now, so that it hears the first block).
    void launched(bool ok);

    // The parts a run may have, set before its first frame; each is optional.
    // `timeEveryDraw`: the drawing of every frame is drawn for its timing.
    void setTimer(FrameTimer* timer, bool timeEveryDraw);
    void setAutopilot(std::function<void(engine::Director&)> taps) { autopilot_ = std::move(taps); }
    void setRecorder(FrameRecorder* recorder) { recorder_ = recorder; }

    // A recorded run played inside this session (a board's run being
    // watched): from the next frame on, the game gets `script`'s events, its
    // frame 1 being the next frame, and what the player does (the window's
    // events, the session's own script) goes to `player` instead, so that
    // the watched run plays as its replay does. `script` outlives the watch.
    void watch(InputScript* script,
               std::function<void(const engine::Director::InputEvent&)> player);
    void endWatch();
    bool watching() const { return watchScript_ != nullptr; }

    // Runs the next frame, drawn or not.
    void runFrame(bool draw);
    // Frames run so far.
    long frames() const { return frames_; }

    // Lets go of everything that listens to the director (the recorder, then
    // the trace's observers) and of the run's parts; before the director
    // goes. Also on destruction.
    void detach();

    TraceWriter& trace() { return trace_; }

  private:
    TraceWriter& trace_;
    InputScript& script_;
    TraceObservers observers_;
    engine::Director* director_ = nullptr;
    engine::Application* app_ = nullptr;
    FrameTimer* timer_ = nullptr;
    bool timeEveryDraw_ = false;
    std::function<void(engine::Director&)> autopilot_;
    FrameRecorder* recorder_ = nullptr;
    InputScript* watchScript_ = nullptr;
    long watchOffset_ = 0;
    std::function<void(const engine::Director::InputEvent&)> watchPlayer_;
    long frames_ = 0;
    RecordedApplication recorded_{*this};
    friend class RecordedApplication;
};

}  // namespace zelvor::host
