// The desktop loop: whole frames, window input, gamepads, and its start and failure paths.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Scene.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

namespace {

// Runs the desktop loop from start to return, mostly under SDL's dummy drivers, and checks what
// reached the game. Each test sets the environment, passes runDesktop an app that counts its
// callbacks, and compares the counters once the call returns. Anything done inside the loop goes
// through DesktopOptions: afterLaunch installs listeners and queues events before the first frame,
// and runFrame wraps Director::step to act at a chosen frame. The hooks capture the test's locals
// by reference, so those must outlive the runDesktop call.
class CountingApp : public Application {
  public:
    SurfaceAttributes surfaceAttributes() const override {
        ++attributesAsked;
        return {};
    }
    // launchResult is returned last, so even a launch told to fail has already set up its view and
    // scene.
    bool didFinishLaunching() override {
        ++launches;
        Director* d = Director::getInstance();
        if (!d) {
            return false;
        }
        if (!d->getView()) {
            d->setView(std::make_unique<View>("zelvor test", Rect(0, 0, 320, 200)));
        }
        // Read before the design resolution is set, so the tests compare the window's own size.
        frameSize = d->getView()->getFrameSize();
        // These are the widths two of the tests ask for. ExactFit scales each axis on its own:
        // 1420 × 800 over 1136 × 640 is 1.25 both ways.
        if (frameSize.width == 1280 || frameSize.width == 1420) {
            d->getView()->setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
        }
        scene = Scene::create();
        // An interval of 0 means a call on every frame, which is why the count can be compared
        // with maxFrames. The callback holds this, so the app must outlive the scene.
        scene->schedule([this](float) { ++frames; }, 0, "count");
        d->runWithScene(scene);
        return launchResult;
    }
    // As the game does: the frame loop stops in the background.
    void didEnterBackground() override {
        ++backgrounds;
        Director::getInstance()->stopAnimation();
    }
    void willEnterForeground() override {
        ++foregrounds;
        Director::getInstance()->startAnimation();
    }

    bool launchResult = true;
    // Mutable because surfaceAttributes() is const and still has to count its calls.
    mutable int attributesAsked = 0;
    int launches = 0, backgrounds = 0, foregrounds = 0, frames = 0;
    Size frameSize;
    Scene* scene = nullptr;
};

}  // namespace

TEST(SdlPlatform, RunsWholeFramesAndStopsCleanly) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("desktop");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    // Ends the loop without any quit event; the scene's counter must then show exactly this many
    // frames.
    options.maxFrames = 4;
    options.showDrawCalls = true;
    int afterLaunch = 0;
    options.afterLaunch = [&](Director& d) {
        ++afterLaunch;
        EXPECT_EQ(d.getTotalFrames(), 0u);
    };
    EXPECT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(app.attributesAsked, 1);
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(afterLaunch, 1);
    EXPECT_EQ(app.frames, 4);
    EXPECT_EQ(app.frameSize, Size(320, 200));
    // Video and the director must both be gone after the return, or the next test in this process
    // would start on leftovers.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(Director::getInstance(), nullptr);
}

TEST(SdlPlatform, AGamepadPluggedInWhileTheGameRunsTapsPausesAndGoesBack) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // The dummy driver's window never has the focus, and SDL hears a pad
    // only for a focused window unless told otherwise.
    ScopedEnv background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    TempDir dir("gamepad");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.maxFrames = 1200;  // ends itself once the pad has done its part

    // What the director's input hears, as words.
    std::vector<std::string> heard;
    options.afterLaunch = [&](Director& d) {
        // Anything but Began is noted as "tap up" and any key but P as "ESC", so a stray event
        // shows up as an extra entry and fails the comparison at the end.
        d.setInputObserver([&](const Director::InputEvent& e) {
            if (e.kind == Director::InputEvent::Kind::Touch)
                heard.push_back(std::string(e.phase == TouchPhase::Began ? "tap down" : "tap up") +
                                " " + std::to_string(e.id));
            else if (e.kind == Director::InputEvent::Kind::Key)
                heard.push_back(std::string(e.key == KeyCode::P ? "P" : "ESC") +
                                (e.pressed ? " down" : " up"));
        });
    };
    // A virtual pad is plugged in, pressed, pulled out and plugged in again.
    // Each step waits for the last to be heard.
    enum Step { Plug, Press, Release, Unplug };
    // Only Press and Release read the button; Plug and Unplug carry INVALID as a filler.
    struct Action {
        Step step;
        SDL_GameControllerButton button;
    };
    const std::vector<Action> actions = {
        {Plug, SDL_CONTROLLER_BUTTON_INVALID},  {Press, SDL_CONTROLLER_BUTTON_A},
        {Release, SDL_CONTROLLER_BUTTON_A},     {Press, SDL_CONTROLLER_BUTTON_START},
        {Release, SDL_CONTROLLER_BUTTON_START}, {Press, SDL_CONTROLLER_BUTTON_B},
        {Release, SDL_CONTROLLER_BUTTON_B},     {Unplug, SDL_CONTROLLER_BUTTON_INVALID},
        {Plug, SDL_CONTROLLER_BUTTON_INVALID},  {Press, SDL_CONTROLLER_BUTTON_X},
        {Release, SDL_CONTROLLER_BUTTON_X},     {Unplug, SDL_CONTROLLER_BUTTON_INVALID},
    };
    // More frames than one burst: the loop reads SDL's events in between.
    const unsigned long kGap = kMaxCatchUpFrames + 1;
    // next is the index of the action to take, heardBefore the length of heard when the last one
    // was taken, and lastFrame the frame it was taken in.
    size_t next = 0, heardBefore = 0;
    unsigned long lastFrame = 0;
    int device = -1;
    SDL_Joystick* pad = nullptr;
    // Takes at most one action a frame. If a press or release is never heard, next stops
    // advancing, maxFrames ends the run, and the check on next after the loop fails.
    auto beforeFrame = [&](Director& d) {
        const unsigned long frame = d.getTotalFrames() + 1;
        // Every action is done: one more gap gives the loop time to read the last unplugging
        // before it is told to quit.
        if (next == actions.size()) {
            if (frame >= lastFrame + kGap)
                d.requestQuit();
            return;
        }
        // Plugging and unplugging add nothing to heard, so after them only the gap counts. After
        // the first press of A, heard grows from 0 to 1, past heardBefore, and the release may
        // follow. The test for next == 0 comes first because it guards actions[next - 1].
        const bool previousHeard = next == 0 || actions[next - 1].step == Plug ||
                                   actions[next - 1].step == Unplug || heard.size() > heardBefore;
        if (!previousHeard || frame < lastFrame + kGap)
            return;
        const Action& a = actions[next++];
        // Taken before the action itself, so that whatever the action causes counts as new.
        heardBefore = heard.size();
        lastFrame = frame;
        switch (a.step) {
            case Plug: {
                SDL_VirtualJoystickDesc desc;
                // Fields not set below, the callbacks among them, must be zero rather than stack
                // garbage.
                SDL_zero(desc);
                desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
                desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
                desc.naxes = SDL_CONTROLLER_AXIS_MAX;
                // With all the controller's buttons present, an SDL_GameControllerButton value can
                // serve directly as the virtual button's index.
                desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
                desc.name = "zelvor test pad";
                device = SDL_JoystickAttachVirtualEx(&desc);
                // A failed ASSERT leaves only this lambda, which must return void for that; the
                // loop itself runs on.
                ASSERT_GE(device, 0) << SDL_GetError();
                pad = SDL_JoystickOpen(device);
                ASSERT_NE(pad, nullptr) << SDL_GetError();
                break;
            }
            case Press:
            case Release:
                // This only stores the state. SDL turns it into an event at its next joystick
                // update, hence the wait before the next action.
                SDL_JoystickSetVirtualButton(pad, a.button, a.step == Press ? 1 : 0);
                break;
            case Unplug:
                SDL_JoystickClose(pad);
                pad = nullptr;
                SDL_JoystickDetachVirtual(device);
                break;
        }
    };
    options.runFrame = [&](Director& d, bool draw) {
        // Comes before the step so that the action is in place when the frame runs. This hook does
        // the stepping, so leaving out d.step would leave the frame undone.
        beforeFrame(d);
        d.step(draw);
    };
    EXPECT_EQ(runDesktop(app, options), 0);
    // A and X both tap with touch id 100, START gives P and B gives ESC. The last two entries come
    // from the second plugging and show that a pad works again after being pulled out.
    const std::vector<std::string> expected = {"tap down 100", "tap up 100", "P down",
                                               "P up",         "ESC down",   "ESC up",
                                               "tap down 100", "tap up 100"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(next, actions.size()) << "the pad's steps did not all happen";
}

TEST(SdlPlatform, AGivenWindowSizeIsTheFrameTheAppSees) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("window");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.windowWidth = 1280;
    options.windowHeight = 720;
    // One frame is enough, as the size is recorded at launch.
    options.maxFrames = 1;
    EXPECT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(app.frameSize, Size(1280, 720));
}

namespace {

// SDL copies the event into its queue, so a local is fine. A result of 1 means it was queued; 0
// means a filter dropped it.
void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

}  // namespace

TEST(SdlPlatform, WindowInputReachesTheGameAsTouchesAndKeys) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("input");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.windowWidth = 1420;  // not a width class: 1136 × 640 shown over it
    options.windowHeight = 800;
    options.maxFrames = 3;
    std::vector<std::pair<char, Vec2>> touches;
    std::vector<std::pair<KeyCode, bool>> keys;
    options.afterLaunch = [&](Director& d) {
        auto* t = EventListenerTouchOneByOne::create();
        t->onTouchBegan = [&](Touch* touch) {
            touches.push_back({'b', touch->getLocation()});
            return true;
        };
        t->onTouchMoved = [&](Touch* touch) { touches.push_back({'m', touch->getLocation()}); };
        t->onTouchEnded = [&](Touch* touch) { touches.push_back({'e', touch->getLocation()}); };
        t->onTouchCancelled = [&](Touch* touch) { touches.push_back({'c', touch->getLocation()}); };
        d.getEventDispatcher()->addEventListenerWithFixedPriority(t, 1);
        auto* k = EventListenerKeyboard::create();
        k->onKeyPressed = [&](KeyCode key) { keys.push_back({key, true}); };
        k->onKeyReleased = [&](KeyCode key) { keys.push_back({key, false}); };
        d.getEventDispatcher()->addEventListenerWithFixedPriority(k, 1);

        push(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
        push(mouseMotion(710, 400));
        push(mouseButton(SDL_MOUSEBUTTONUP, 1420, 800));
        push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        push(keyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB));
        push(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
        // A drag cut short by switching away.
        push(mouseButton(SDL_MOUSEBUTTONDOWN, 355, 200));
        // No button up follows the press: losing the focus must itself cancel the touch, at the
        // place where it began, and send the app to the background.
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    };
    ASSERT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    // Window y runs down and game y runs up. Dividing by 1.25, the press at (355, 200) becomes x =
    // 284 and y = 640 - 160 = 480.
    const std::vector<std::pair<char, Vec2>> want = {
        {'b', {0, 640}}, {'m', {568, 320}}, {'e', {1136, 0}}, {'b', {284, 480}}, {'c', {284, 480}}};
    // Must stop the test on a mismatch, since the loop below indexes touches by want's size.
    ASSERT_EQ(touches.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(touches[i].first, want[i].first) << i;
        EXPECT_NEAR(touches[i].second.x, want[i].second.x, 0.01f) << i;
        EXPECT_NEAR(touches[i].second.y, want[i].second.y, 0.01f) << i;
    }
    // Tab was pressed too but must not reach the listener.
    const std::vector<std::pair<KeyCode, bool>> wantKeys = {{KeyCode::W, true},
                                                            {KeyCode::W, false}};
    EXPECT_EQ(keys, wantKeys);
}

TEST(SdlPlatform, AReplayHearsNoneOfThePlayersInputAndEscapeEndsIt) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("replay");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.replay = true;
    // Only a backstop, should Escape fail to end the run.
    options.maxFrames = 600;
    int heard = 0;
    options.afterLaunch = [&](Director& d) {
        d.setInputObserver([&](const Director::InputEvent&) { ++heard; });
        push(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
        push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        push(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    };
    options.runFrame = [&](Director& d, bool draw) {
        if (d.getTotalFrames() == 10)
            push(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
        // Escape is read between bursts of frames, so a few more may run after it; the bounds
        // below are therefore 10 to 29 rather than one exact count.
        d.step(draw);
    };
    ASSERT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(heard, 0) << "the player's input reached a replay";
    EXPECT_EQ(app.backgrounds, 0) << "a replay went to the background by itself";
    EXPECT_GE(app.frames, 10);
    EXPECT_LT(app.frames, 30) << "Escape did not end the replay";
}

TEST(SdlPlatform, NoDisplayOrAFailedLaunchEndsWithItsOwnCode) {
    {
        ScopedEnv video("SDL_VIDEODRIVER", "zelvor-no-such-driver");
        CountingApp app;
        LogCapture log;
        EXPECT_EQ(runDesktop(app, DesktopOptions{}), kDesktopNoDisplay);
        // The display is checked before the app is launched.
        EXPECT_EQ(app.launches, 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        // No display server at all: SDL would fall back to drawing nowhere.
        ScopedEnv video("SDL_VIDEODRIVER", nullptr);
        // With no driver named SDL picks one itself, so both display variables have to go as well.
        ScopedEnv x11("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        CountingApp app;
        DesktopOptions options;
        options.maxFrames = 2;  // should a display turn up after all, still end
        LogCapture log;
        EXPECT_EQ(runDesktop(app, options), kDesktopNoDisplay);
        EXPECT_EQ(app.launches, 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        ScopedEnv video("SDL_VIDEODRIVER", "dummy");
        ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
        TempDir dir("failed");
        CountingApp app;
        app.launchResult = false;
        DesktopOptions options;
        options.writablePath = dir.path().string();
        LogCapture log;
        EXPECT_EQ(runDesktop(app, options), kDesktopLaunchFailed);
        EXPECT_EQ(log.lines.size(), 1u);
        // The scene was already handed to the director, yet no frame may run after a failed
        // launch.
        EXPECT_EQ(app.frames, 0);
    }
}
