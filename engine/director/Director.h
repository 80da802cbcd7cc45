#pragma once
// The director: owns the engine's services for one run of the game, runs the
// scenes and steps whole frames.
//
// A frame: deliver queued input → scheduler (per-frame updates, interval
// callbacks, actions) → render → drain the automatic release pool.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/data/FileUtils.h"
#include "engine/data/UserDefault.h"
#include "engine/director/HostBridge.h"
#include "engine/director/View.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/NodeContext.h"
#include "engine/scene/Sprite.h"

namespace engine {

class AssetDecoder;
class AudioDevice;
class EditBox;
class HttpClient;
class RenderDevice;
class Scene;

struct EngineConfig {
    std::string resourceRoot;              // folder holding the game's resources
    std::string writablePath;              // settings store and writable copies
    AssetDecoder* decoder = nullptr;       // required: image and text decoding
    RenderDevice* renderDevice = nullptr;  // may be null (nothing is drawn)
    AudioDevice* audioDevice = nullptr;    // may be null (silence)
    // False leaves the step's timings at 0: in a browser each clock read is a
    // call out of the program, a fair share of a step.
    bool timeSteps = true;
};

class Director {
  public:
    // The director of the live engine, or null.
    static Director* getInstance();

    // Makes this the live engine. Only one exists at a time.
    explicit Director(const EngineConfig& config);
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // --- the drawing view -------------------------------------------------
    View* getView() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    // The window size the game reads (the design size), W × H.
    Size getWinSize() const;
    // Frame size in window points.
    Size getFrameSize() const;

    // --- services ---------------------------------------------------------
    // The nodes' scheduler, action manager and input dispatcher, in the
    // context the director owns.
    NodeContext* getNodeContext() { return &nodes_; }
    Scheduler* getScheduler() { return nodes_.getScheduler(); }
    ActionManager* getActionManager() { return nodes_.getActionManager(); }
    EventDispatcher* getEventDispatcher() { return nodes_.getEventDispatcher(); }
    Renderer* getRenderer() { return &renderer_; }
    TextureCache* getTextureCache() { return &textures_; }
    SpriteFrameCache* getSpriteFrameCache() { return &frames_; }
    FileUtils* getFileUtils() { return &files_; }
    UserDefault* getUserDefault();
    // The settings and files of a scratch folder for a while (a watched run
    // plays there, as a replay does): the player's store is written out and
    // kept aside, untouched, until endScratchFolder().
    void beginScratchFolder(const std::string& path);
    void endScratchFolder();
    AudioEngine* getAudioEngine() { return audio_.get(); }
    HostBridge* getHostBridge() { return &host_; }
    AssetDecoder* getAssetDecoder() const { return decoder_; }
    AutoreleasePool* getReleasePool() { return pool_.get(); }
    // Requests to a server, provided by the host (plain: the host owns it and
    // outlives the director); null when no server is set, and then nothing
    // is ever sent. Its answers are delivered at the start of each frame.
    HttpClient* getHttpClient() const { return http_; }
    void setHttpClient(HttpClient* client) { http_ = client; }

    // --- frame timing -----------------------------------------------------
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    // Background stops the frame loop (the saves on their way reach the disk
    // first: the system may end a program in the background without a word);
    // foreground starts it again.
    void stopAnimation();
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    unsigned long getTotalFrames() const { return frames_done_; }

    // How fast the game's frames go by against real time (1 normal, below 1
    // slower). The hosts scale the real time they feed their frame clocks;
    // the frames themselves, and so the run, stay the same.
    void setGameSpeed(double factor) { gameSpeed_ = factor > 0 ? factor : 1.0; }
    double getGameSpeed() const { return gameSpeed_; }

    // --- the calendar ------------------------------------------------------
    // Today where the game runs, "YYYY-MM-DD" in local time, or the day a
    // test fixed with setToday (empty: the clock's again).
    std::string getToday() const;
    void setToday(std::string isoDate) { today_ = std::move(isoDate); }

    // --- scenes -----------------------------------------------------------
    void runWithScene(Scene* scene);
    // Replaces the running scene at the start of the next frame; the old
    // scene is released. A transition scene runs first when given one.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_.get(); }
    // Called whenever a new scene starts running (after any transition).
    void setSceneObserver(std::function<void(Scene*)> fn) { sceneObserver_ = std::move(fn); }

    // --- input, delivered at the start of the next frame --------------------
    // One queued event as the frame delivers it.
    struct InputEvent {
        enum class Kind {
            Touch,
            Key,
            Text,
            Wheel,
            MouseMove,
            MouseButton,
            FileDrop
        } kind = Kind::Touch;
        TouchPhase phase = TouchPhase::Began;
        int id = 0;
        Vec2 point;
        KeyCode key = KeyCode::Unknown;
        bool pressed = false;
        std::string text;
        Vec2 scroll;
        MouseEvent::Button button = MouseEvent::Button::None;
    };
    // Told of every event just before it is delivered, in getTotalFrames()'s
    // frame (a recording of a run).
    void setInputObserver(std::function<void(const InputEvent&)> fn) {
        inputObserver_ = std::move(fn);
    }
    // Takes the events queued for the next frame away from the game (a host
    // that hears the player itself for a while).
    std::vector<InputEvent> takeQueuedInput();
    void queueTouch(TouchPhase phase, int id, Vec2 designPoint);
    void queueKey(KeyCode key, bool pressed);
    void queueText(const std::string& utf8);
    // The mouse beyond its left button (which is touch 0): the wheel at a
    // point, the pointer moving, the middle and right buttons.
    void queueWheel(Vec2 scroll, Vec2 designPoint);
    void queueMouseMove(Vec2 designPoint);
    void queueMouseButton(MouseEvent::Button button, bool pressed, Vec2 designPoint);
    // A file dropped on the window (its path; on the web, where the page
    // put it), for the scene's drop handler, if it has one.
    void queueFileDrop(const std::string& path);
    using FileDropHandler = std::function<void(const std::string& path)>;
    void setFileDropHandler(FileDropHandler handler) { fileDropHandler_ = std::move(handler); }
    bool hasFileDropHandler() const { return static_cast<bool>(fileDropHandler_); }
    // Where the pointer was last seen (design points).
    Vec2 getPointerLocation() const { return pointer_; }
    // The edit box that has the keyboard focus, if any.
    EditBox* getFocusedEditBox() const { return focused_.get(); }
    void setFocusedEditBox(EditBox* box);

    // --- notices: short messages the game shows, for whoever listens (traces)
    void setNoticeObserver(std::function<void(const std::string&)> fn) {
        noticeObserver_ = std::move(fn);
    }
    void reportNotice(const std::string& text) {
        if (noticeObserver_)
            noticeObserver_(text);
    }

    // --- closing the window -----------------------------------------------
    // Asked when the user closes the window; returning false keeps it open
    // (the game asks first). Without a guard the window closes.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    bool isCloseGuarded() const { return static_cast<bool>(closeGuard_); }
    bool mayClose() { return !closeGuard_ || closeGuard_(); }
    // Once the game has asked and been answered it ends the program with
    // requestQuit(); the host ends its loop after the frame.
    void requestQuit() { quitRequested_ = true; }
    // The host decided otherwise (the quit was asked inside a watched run).
    void cancelQuit() { quitRequested_ = false; }
    bool isQuitRequested() const { return quitRequested_; }
    // A host that cannot end the program (a browser's page) says so; the
    // game then offers no way to quit.
    void setCanQuit(bool can) { canQuit_ = can; }
    bool canQuit() const { return canQuit_; }
    // Whether the device can vibrate (a phone's browser): only then does a
    // vibration setting mean anything.
    void setCanVibrate(bool can) { canVibrate_ = can; }
    bool canVibrate() const { return canVibrate_; }
    // The smallest touch target the host wants, in design points (a
    // finger's width on its screen); buttons are hit that far around their
    // centre even where their picture is smaller. 0: only the pictures.
    void setMinTouchTarget(float points) { minTouchTarget_ = points > 0 ? points : 0; }
    float getMinTouchTarget() const { return minTouchTarget_; }
    // The smallest text that reads on the host's screen, in design points
    // (where the picture is drawn small, more than a label's own size). 0:
    // the labels' own sizes read.
    void setMinTextSize(float points) { minTextSize_ = points > 0 ? points : 0; }
    float getMinTextSize() const { return minTextSize_; }

    // --- one frame --------------------------------------------------------
    // Hands the network's answers that have come to their callbacks (a
    // headless client waits for them here, outside the step's timing), then
    // runs a whole frame of getAnimationInterval() seconds (does nothing while
    // the loop is stopped). With render false nothing is drawn.
    void step(bool render = true);
    // Draws the running scene (used by step and by screenshots).
    void drawScene();
    // What the last step cost in wall time: its updates (input, scheduler,
    // actions, release pool) and its drawing (0 when it drew nothing, or
    // when the engine was made not to time its steps).
    double getLastUpdateSeconds() const { return lastUpdateSeconds_; }
    double getLastDrawSeconds() const { return lastDrawSeconds_; }

  private:
    void setNextScene();
    void deliverInput();
    EventDispatcher& dispatcher() { return *nodes_.getEventDispatcher(); }

    EngineConfig config_;
    AssetDecoder* decoder_;
    FileUtils files_;
    std::unique_ptr<AutoreleasePool> pool_;
    std::unique_ptr<View> view_;
    NodeContext nodes_;
    Renderer renderer_;
    TextureCache textures_;
    SpriteFrameCache frames_;
    std::unique_ptr<UserDefault> settings_;
    std::unique_ptr<UserDefault> heldSettings_;  // the player's, during a scratch folder
    std::unique_ptr<AudioEngine> audio_;
    HostBridge host_;
    HttpClient* http_ = nullptr;
    FileDropHandler fileDropHandler_;
    double interval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool quitRequested_ = false;
    bool canQuit_ = true;
    bool canVibrate_ = false;
    float minTouchTarget_ = 0;
    float minTextSize_ = 0;
    unsigned long frames_done_ = 0;
    double lastUpdateSeconds_ = 0;
    double lastDrawSeconds_ = 0;
    RefPtr<Scene> running_;
    bool runningTransition_ = false;  // running_ is a TransitionScene
    RefPtr<Scene> next_;
    std::function<void(Scene*)> sceneObserver_;
    WeakPtr<EditBox> focused_;
    std::string today_;
    double gameSpeed_ = 1.0;
    std::function<void(const std::string&)> noticeObserver_;
    std::function<bool()> closeGuard_;
    std::function<void(const InputEvent&)> inputObserver_;
    Vec2 pointer_;
    bool ctrlDown_ = false;

    std::vector<InputEvent> input_;
    std::vector<RefPtr<Touch>> touches_;  // live touches by id
};

}  // namespace engine
