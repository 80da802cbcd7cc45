/*
 * Runs the engine one frame at a time. step() passes on network results and save failures,
 * switches scenes, hands out queued input, runs the nodes, draws if asked, and drains the
 * autorelease pool. Requests made between frames wait for it: replaceScene() parks a scene in
 * next_ for setNextScene(), and the queue functions append to input_ for deliverInput(). The
 * settings store is made on first use and set aside while a scratch folder is in use.
 */
#include "engine/director/Director.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/director/Transition.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
// The live engine. One at a time; tests build and end one per case.
Director* g_director = nullptr;
}  // namespace

Director* Director::getInstance() {
    return g_director;
}

Director::Director(const EngineConfig& config)
    : config_(config), decoder_(config.decoder), textures_(config.decoder, &files_) {
    // getInstance() returns this object from here until the end of the destructor, which sets the
    // pointer back to null; two directors must therefore not overlap.
    g_director = this;
    pool_ = std::make_unique<AutoreleasePool>();
    files_.setResourceRoot(config.resourceRoot);
    files_.setWritablePath(config.writablePath.empty() ? FileUtils::defaultWritablePath()
                                                       : config.writablePath);
    audio_ = std::make_unique<AudioEngine>(config.audioDevice, &files_);
    renderer_.setDevice(config.renderDevice);
}

Director::~Director() {
    // The running scene leaves first, while the scheduler, dispatcher, textures and audio it may
    // use still exist.
    if (running_) {
        running_->onExit();
        running_->cleanup();
    }
    next_.reset();
    running_.reset();
    focused_ = nullptr;
    pool_->drain();
    nodes_.getActionManager()->removeAll();
    nodes_.getScheduler()->removeAll();
    dispatcher().removeAllEventListeners();
    touches_.clear();
    frames_.removeAll();
    textures_.removeAllTextures();
    renderer_.clear();
    // The second drain frees what the clearing above put in the pool. The global pointer is
    // cleared after it, so objects destroyed here can still reach getInstance().
    pool_->drain();
    pool_.reset();
    g_director = nullptr;
}

void Director::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
}

Size Director::getWinSize() const {
    return view_ ? view_->getDesignSize() : Size(960, 640);
}

Size Director::getFrameSize() const {
    return view_ ? view_->getFrameSize() : Size(960, 640);
}

UserDefault* Director::getUserDefault() {
    // The folder and its read-only state are read when the store is made, so a store keeps the
    // path it started with even if files_ later points elsewhere.
    if (!settings_)
        settings_ = std::make_unique<UserDefault>(
            files_.getWritablePath(), files_.isWritableReadOnly(), files_.getReadOnlyReason());
    return settings_.get();
}

void Director::beginScratchFolder(const std::string& path) {
    if (files_.inScratchFolder())
        return;
    // The player's store goes to its disk first and then waits aside.
    UserDefault* own = getUserDefault();
    // The store is fetched and flushed before files_ changes folder. Moving it out below leaves
    // settings_ null, so the next getUserDefault() makes a separate store for the scratch folder.
    own->flush();
    own->drain();
    heldSettings_ = std::move(settings_);
    files_.beginScratchFolder(path);
}

void Director::endScratchFolder() {
    if (!files_.inScratchFolder())
        return;
    // There is no scratch store if nothing asked for settings meanwhile. If there is one, its
    // writes must finish before the folder ends; the assignment below then destroys it and brings
    // the held store back.
    if (settings_)
        settings_->drain();
    settings_ = std::move(heldSettings_);
    files_.endScratchFolder();
}

void Director::stopAnimation() {
    animating_ = false;
    // step() returns at once from now on, so no later frame would report a failed save; drain()
    // waits for the writes and reports here.
    if (settings_)
        settings_->drain();
}

void Director::setFocusedEditBox(EditBox* box) {
    focused_ = box;
}

// --- scenes ------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene || running_)
        return;
    running_ = scene;
    runningTransition_ = dynamic_cast<TransitionScene*>(scene) != nullptr;
    scene->onEnter();
    if (sceneObserver_)
        sceneObserver_(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene)
        return;
    if (!running_) {
        runWithScene(scene);
        return;
    }
    // The switch waits for the next step(), so a scene can ask for its own replacement from inside
    // a callback without being torn down under it. If several requests come before that step, the
    // last one wins.
    next_ = scene;
}

// Makes at most one switch per call. A finished transition gives way to its incoming scene, unless
// a scene is waiting in next_: that one goes through the replacement path below instead.
void Director::setNextScene() {
    // A finished transition hands over to its incoming scene. (Most frames
    // run no transition: they are told by a flag, not a cast.)
    if (auto* t = runningTransition_ ? dynamic_cast<TransitionScene*>(running_.get()) : nullptr;
        t && t->isFinished() && !next_) {
        // This reference keeps the transition alive when running_ is reassigned. The incoming
        // scene was already entered by the transition's onEnter(), so it is not entered again
        // here.
        RefPtr<Scene> transition = running_;
        RefPtr<Scene> in(t->getInScene());
        transition->cleanup();
        running_ = in;
        runningTransition_ = dynamic_cast<TransitionScene*>(in.get()) != nullptr;
        dispatcher().setEnabled(true);
        if (sceneObserver_)
            sceneObserver_(in.get());
        return;
    }
    if (!next_)
        return;
    // Holding the outgoing scene here keeps it alive through its onExit() and cleanup(), and until
    // the new scene has been entered.
    RefPtr<Scene> old = running_;
    RefPtr<Scene> next = std::move(next_);
    next_.reset();
    if (auto* oldTransition = dynamic_cast<TransitionScene*>(old.get())) {
        // Replaced while still running: end both of its scenes at once.
        if (Scene* in = oldTransition->getInScene()) {
            if (in->isRunning())
                in->onExit();
            in->cleanup();
        }
        oldTransition->onExit();
        oldTransition->cleanup();
        // Input was turned off when the transition began, and its normal ending, which turns it on
        // again, will not be reached. If the next scene is a transition too, input goes off again
        // just below.
        dispatcher().setEnabled(true);
    }
    if (auto* t = dynamic_cast<TransitionScene*>(next.get())) {
        running_ = next;
        runningTransition_ = true;
        // Input stays off until the transition finishes or is replaced. The observer is not told
        // here; it hears of the incoming scene when the transition hands over.
        dispatcher().setEnabled(false);
        t->onEnter();  // enters the incoming scene, exits the outgoing one
        return;
    }
    if (old) {
        if (old->isRunning())
            old->onExit();
        old->cleanup();
    }
    running_ = next;
    runningTransition_ = false;
    running_->onEnter();
    if (sceneObserver_)
        sceneObserver_(running_.get());
}

// --- input -------------------------------------------------------------------

std::vector<Director::InputEvent> Director::takeQueuedInput() {
    std::vector<InputEvent> events;
    // The swap empties the queue, so events taken this way do not reach deliverInput() as well.
    events.swap(input_);
    return events;
}

void Director::queueTouch(TouchPhase phase, int id, Vec2 p) {
    InputEvent e;
    e.kind = InputEvent::Kind::Touch;
    e.phase = phase;
    e.id = id;
    e.point = p;
    input_.push_back(std::move(e));
}

void Director::queueKey(KeyCode key, bool pressed) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.pressed = pressed;
    input_.push_back(std::move(e));
}

void Director::queueText(const std::string& utf8) {
    InputEvent e;
    e.kind = InputEvent::Kind::Text;
    e.text = utf8;
    input_.push_back(std::move(e));
}

void Director::queueFileDrop(const std::string& path) {
    InputEvent e;
    e.kind = InputEvent::Kind::FileDrop;
    e.text = path;
    input_.push_back(std::move(e));
}

void Director::queueWheel(Vec2 scroll, Vec2 p) {
    InputEvent e;
    e.kind = InputEvent::Kind::Wheel;
    e.point = p;
    e.scroll = scroll;
    input_.push_back(std::move(e));
}

void Director::queueMouseMove(Vec2 p) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.point = p;
    input_.push_back(std::move(e));
}

void Director::queueMouseButton(MouseEvent::Button button, bool pressed, Vec2 p) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseButton;
    e.point = p;
    e.pressed = pressed;
    e.button = button;
    input_.push_back(std::move(e));
}

void Director::deliverInput() {
    std::vector<InputEvent> events;
    // Handlers may queue more input while this batch runs. It lands in the emptied input_ and
    // waits for the next frame, so the loop's own list does not change under it.
    events.swap(input_);
    for (const InputEvent& e : events) {
        if (inputObserver_)
            inputObserver_(e);
        switch (e.kind) {
            case InputEvent::Kind::Touch: {
                if (e.id == 0)
                    pointer_ = e.point;  // the mouse's left button
                auto it = std::find_if(touches_.begin(), touches_.end(),
                                       [&](const RefPtr<Touch>& t) { return t->getId() == e.id; });
                RefPtr<Touch> touch;
                if (e.phase == TouchPhase::Began) {
                    if (it != touches_.end())
                        touches_.erase(it);  // a lost "up": start afresh
                    touch = new Touch(e.id, e.point);
                    touch->release();  // RefPtr holds the only reference
                    touches_.push_back(touch);
                } else {
                    if (it == touches_.end())
                        break;  // never began: nothing to continue
                    touch = *it;
                    touch->moveTo(e.point);
                    // Any phase but Began and Moved ends the touch. It leaves the list before the
                    // dispatch, and the local reference keeps it alive until the handlers have
                    // run.
                    if (e.phase != TouchPhase::Moved)
                        touches_.erase(it);
                }
                dispatcher().dispatchTouches(e.phase, {touch.get()});
                break;
            }
            case InputEvent::Kind::Key: {
                // A focused text box takes the keyboard, but for the
                // modifiers and the shortcuts made with Ctrl.
                if (e.key == KeyCode::Ctrl)
                    ctrlDown_ = e.pressed;
                // With a box focused, a plain key stops here: a press goes to the box, and a
                // release is swallowed. With Ctrl held, as in Ctrl+C, ctrlDown_ is true and the
                // key goes on to the dispatcher. ctrlDown_ is kept up to date without a focused
                // box too, so it is right if focus arrives while Ctrl is down.
                if (EditBox* box = focused_.get()) {
                    const bool modifier = e.key == KeyCode::Ctrl || e.key == KeyCode::Shift ||
                                          e.key == KeyCode::LeftAlt;
                    if (!modifier && !ctrlDown_) {
                        if (e.pressed)
                            box->handleKey(e.key);
                        break;
                    }
                }
                if (e.key != KeyCode::Unknown)
                    dispatcher().dispatchKey(e.key, e.pressed);
                break;
            }
            case InputEvent::Kind::Text:
                if (EditBox* box = focused_.get())
                    box->insertText(e.text);
                break;
            case InputEvent::Kind::FileDrop:
                if (FileDropHandler handler = fileDropHandler_)
                    handler(e.text);  // a copy: the handler may replace itself
                break;
            case InputEvent::Kind::Wheel: {
                pointer_ = e.point;
                MouseEvent m;
                m.location = e.point;
                m.scroll = e.scroll;
                dispatcher().dispatchMouse(EventDispatcher::MousePhase::Scroll, m);
                break;
            }
            case InputEvent::Kind::MouseMove: {
                pointer_ = e.point;
                MouseEvent m;
                m.location = e.point;
                dispatcher().dispatchMouse(EventDispatcher::MousePhase::Move, m);
                break;
            }
            case InputEvent::Kind::MouseButton: {
                pointer_ = e.point;
                MouseEvent m;
                m.location = e.point;
                m.button = e.button;
                dispatcher().dispatchMouse(
                    e.pressed ? EventDispatcher::MousePhase::Down : EventDispatcher::MousePhase::Up,
                    m);
                break;
            }
        }
    }
}

std::string Director::getToday() const {
    // A date set in today_ overrides the clock.
    if (!today_.empty())
        return today_;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return "";
    char text[40];
    // The C library counts years from 1900 and months from 0: tm_year 124, tm_mon 0 and tm_mday 5
    // give "2024-01-05".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

// --- frame ---------------------------------------------------------------------

void Director::step(bool render) {
    if (!animating_)
        return;
    if (http_)
        http_->deliver();
    using Clock = std::chrono::steady_clock;
    const bool timed = config_.timeSteps;
    const Clock::time_point started = timed ? Clock::now() : Clock::time_point{};
    ++frames_done_;
    // A save that failed off the frame is told on it.
    if (settings_)
        settings_->deliverFailures();
    // Scenes switch before input is handed out, so this frame's input meets the new scene. Input
    // comes before the nodes run, so its effects show in the same frame's update and drawing.
    setNextScene();
    deliverInput();
    // The nodes are given interval_, not the time measured here, so a slow step does not make them
    // jump further.
    const float dt = static_cast<float>(interval_);
    nodes_.runFrame(dt, frames_done_);
    Clock::duration drawing{};
    if (render) {
        const Clock::time_point drawStarted = timed ? Clock::now() : Clock::time_point{};
        drawScene();
        if (timed)
            drawing = Clock::now() - drawStarted;
    }
    // Drained after drawing, so objects autoreleased during the step stay valid until the frame is
    // done.
    pool_->drain();
    const Clock::duration all = timed ? Clock::now() - started : Clock::duration{};
    lastDrawSeconds_ = std::chrono::duration<double>(drawing).count();
    // Update time is all that was not drawing, the pool drain included: a 10 ms step with 4 ms of
    // drawing gives 6 ms. Without timeSteps both figures are 0.
    lastUpdateSeconds_ = std::chrono::duration<double>(all - drawing).count();
}

void Director::drawScene() {
    const Size design = getWinSize();
    // Set again for each drawing, so a new view or a changed scale counts from the next drawn
    // frame. Without a view the scale is 1.
    renderer_.setViewGeometry(design, view_ ? view_->getScaleX() : 1.0f,
                              view_ ? view_->getScaleY() : 1.0f);
    if (running_)
        running_->visit(renderer_, AffineTransform::identity());
    renderer_.flush(Color4B(0, 0, 0, 255));
}

}  // namespace engine
