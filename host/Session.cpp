/*
 * Carries one run from attach, through launched and a runFrame per simulation frame, to detach.
 * The frame count is the clock the parts share: a frame works under the number frames_ + 1 and
 * counts as run once the director has stepped, so trace lines, script events and background notes
 * agree on it. The platform and the scripts reach the game through a forwarding application, which
 * lets the recorder note a trip to the background before the game hears of it. runFrame uses the
 * director unchecked, so attach has to come first.
 */
#include "host/Session.h"

#include <chrono>

#include "engine/director/Director.h"
#include "game/GameManager.h"

namespace zelvor::host {

HostSession::HostSession(TraceWriter& trace, InputScript& script)
    : trace_(trace), script_(script), observers_(trace) {}

HostSession::~HostSession() {
    detach();
}

engine::SurfaceAttributes RecordedApplication::surfaceAttributes() const {
    return session_.app_->surfaceAttributes();
}
bool RecordedApplication::didFinishLaunching() {
    return session_.app_->didFinishLaunching();
}
void RecordedApplication::didEnterBackground() {
    session_.noteBackground();
    session_.app_->didEnterBackground();
}
void RecordedApplication::willEnterForeground() {
    session_.app_->willEnterForeground();
}

// The wrapper handed out is the same object each time; this call just sets where it forwards to,
// so null is returned rather than a wrapper with nothing behind it.
engine::Application* HostSession::application(engine::Application* app) {
    app_ = app;
    return app ? &recorded_ : nullptr;
}

void HostSession::noteBackground() {
    // Delivered before the frame about to run, as a script's would be.
    if (recorder_)
        recorder_->noteBackground(frames_ + 1);
}

void HostSession::attach(engine::Director& director, engine::Application* app,
                         bool muteLaunchScene) {
    director_ = &director;
    app_ = app;
    if (trace_.isOpen())
        observers_.attach(director);
    observers_.setSceneEventsMuted(muteLaunchScene);
}

void HostSession::launched(bool ok) {
    observers_.setSceneEventsMuted(false);
    if (ok && trace_.isOpen())
        observers_.attachGame(*GameManager::shared());
}

void HostSession::setTimer(FrameTimer* timer, bool timeEveryDraw) {
    timer_ = timer;
    timeEveryDraw_ = timeEveryDraw;
}

void HostSession::runFrame(bool draw) {
    engine::Director& director = *director_;
    const long frame = frames_ + 1;
    trace_.setFrame(frame);
    script_.queueFrame(frame, director, application(app_));
    if (watchScript_) {
        // The player's events so far (the window's and the script's) are
        // theirs to the watch; the game hears the watched run's.
        for (const engine::Director::InputEvent& e : director.takeQueuedInput()) {
            if (watchPlayer_)
                watchPlayer_(e);
        }
        // The handler may have ended the watch.
        if (watchScript_)
            watchScript_->queueFrame(frame - watchOffset_, director, application(app_));
    }
    if (autopilot_) {
        const auto started = std::chrono::steady_clock::now();
        autopilot_(director);
        if (timer_)
            timer_->addAutopilot(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    director.step(draw);
    // Until here the count is the old one, so a background trip that the script makes in frame 5
    // is noted as frame 5, not 6.
    frames_ = frame;
    if (timer_) {
        timer_->addStep(director.getLastUpdateSeconds());
        if (draw)
            timer_->addDraw(director.getLastDrawSeconds(),
                            director.getRenderer()->getDrawCallsLastFrame(), timeEveryDraw_);
    }
    if (trace_.isOpen())
        trace_.writeFrame(observeFrame(director, frame));
    if (recorder_)
        recorder_->afterFrame(director);
}

void HostSession::watch(InputScript* script,
                        std::function<void(const engine::Director::InputEvent&)> player) {
    watchScript_ = script;
    // Called between frames with 120 run, the next frame is 121 and its script frame is 121 - 120
    // = 1.
    watchOffset_ = frames_;
    watchPlayer_ = std::move(player);
}

void HostSession::endWatch() {
    watchScript_ = nullptr;
    watchPlayer_ = nullptr;
}

// Pointers are cleared as they are let go, so the destructor can call this again after an explicit
// detach.
void HostSession::detach() {
    endWatch();
    if (recorder_)
        recorder_->detach();
    recorder_ = nullptr;
    autopilot_ = nullptr;
    timer_ = nullptr;
    observers_.detach();
    director_ = nullptr;
}

}  // namespace zelvor::host
