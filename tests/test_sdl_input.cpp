// SDL's mouse, fingers, keys and text as the engine's touches, keys and text.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/backend/sdl/SdlInput.h"
#include "engine/director/View.h"
#include "engine/input/EventListener.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

namespace {

// One shape holds all three kinds of call, so a test can check their order in a single list.
// Fields that a kind doesn't use keep a neutral value. The sink fills this by position, so a field
// added or moved here has to be matched in each of its push_back calls.
struct Recorded {
    enum Kind { Touch, Key, Text } kind;
    TouchPhase phase = TouchPhase::Began;
    int id = 0;
    Vec2 point;
    KeyCode key = KeyCode::Unknown;
    bool pressed = false;
    std::string text;
};

// Stands in for the engine's receiver and keeps what SdlInput delivers, in order of arrival. Tests
// read the list by index, so an extra or missing call shows up as a wrong count.
class RecordingSink : public InputSink {
  public:
    void touch(TouchPhase phase, int id, Vec2 p) override {
        events.push_back({Recorded::Touch, phase, id, p, KeyCode::Unknown, false, {}});
    }
    void key(KeyCode k, bool pressed) override {
        events.push_back({Recorded::Key, TouchPhase::Began, 0, {}, k, pressed, {}});
    }
    void text(const std::string& t) override {
        events.push_back({Recorded::Text, TouchPhase::Began, 0, {}, KeyCode::Unknown, false, t});
    }
    std::vector<Recorded> events;
};

void expectTouch(const Recorded& r, TouchPhase phase, int id, Vec2 p) {
    ASSERT_EQ(r.kind, Recorded::Touch);
    EXPECT_EQ(r.phase, phase);
    EXPECT_EQ(r.id, id);
    EXPECT_NEAR(r.point.x, p.x, 0.01f);
    EXPECT_NEAR(r.point.y, p.y, 0.01f);
}

}  // namespace

// Window y grows downwards and design y upwards, so the tests expect both a scale and a flip.
// Frame point (320, 540) gives x = 320 * 1136 / 1280 = 284 and y = (720 - 540) * 640 / 720 = 160.
TEST(SdlInput, MouseDragBecomesOneTouchInDesignPointsUnderExactFit) {
    struct Case {
        const char* name;
        float frameW, frameH, zoom;
        int windowW, windowH;  // what the window really is, in SDL's coordinates
    };
    // A 1280 × 720 frame is not one of the game's widths: 1136 × 640 is
    // stretched over it. The same frame zoomed, or in a window the window
    // manager made bigger, maps the same way.
    const Case cases[] = {
        {"as asked", 1280, 720, 1.0f, 1280, 720},
        {"zoomed", 1280, 720, 0.5f, 640, 360},
        {"resized", 1280, 720, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view("t", Rect(0, 0, c.frameW, c.frameH), c.zoom);
        view.setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
        RecordingSink sink;
        SdlInput input(sink, view);
        // The real window size is given separately from the view's frame and zoom. In the
        // "resized" case the window is 1.5 times the frame, so the frame's middle is sent as (960,
        // 540) and must still arrive as (568, 320).
        input.setWindowSize(c.windowW, c.windowH);
        const float sx = c.windowW / 1280.0f, sy = c.windowH / 720.0f;
        // Turns a frame position into the window coordinate SDL would report. The scales are 1,
        // 0.5 and 1.5, and the positions used below stay whole under each, so the cast to int
        // drops nothing.
        auto wx = [&](float x) { return static_cast<int>(x * sx); };
        auto wy = [&](float y) { return static_cast<int>(y * sy); };
        EXPECT_TRUE(input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, wx(0), wy(0))));
        EXPECT_TRUE(input.handle(mouseMotion(wx(640), wy(360))));
        EXPECT_TRUE(input.handle(mouseMotion(wx(320), wy(540))));
        // The far corner lies on the frame's edge, one past the last pixel, and must map to
        // exactly (1136, 0) without being clamped short.
        EXPECT_TRUE(input.handle(mouseButton(SDL_MOUSEBUTTONUP, wx(1280), wy(720))));
        // Stops the test here on a wrong count, as the lines below index the list.
        ASSERT_EQ(sink.events.size(), 4u);
        expectTouch(sink.events[0], TouchPhase::Began, 0, {0, 640});
        expectTouch(sink.events[1], TouchPhase::Moved, 0, {568, 320});
        expectTouch(sink.events[2], TouchPhase::Moved, 0, {284, 160});
        expectTouch(sink.events[3], TouchPhase::Ended, 0, {1136, 0});
        EXPECT_FALSE(input.mouseDown());
    }
}

// No design size is set, so a point keeps its x and only y is flipped: window (100, 40) is
// expected as (100, 600) in the 640-high view.
TEST(SdlInput, OnlyTheLeftButtonOfTheRealMouseIsATouch) {
    View view("t", Rect(0, 0, 960, 640));
    RecordingSink sink;
    SdlInput input(sink, view);
    input.handle(mouseMotion(10, 10, 0));  // hovering
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    input.handle(mouseButton(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT));
    // What SDL fakes from a touch screen is not the mouse.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    // The left button is reported as held, so only the mouse id tells this motion from a real
    // drag.
    input.handle(mouseMotion(20, 20, SDL_BUTTON_LMASK, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(sink.events.empty());

    // A second press while down is not a second touch; a release we never
    // saw (the button is up in a motion event) ends the touch.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 40));
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 40));
    // The touch ends where this motion is, at x = 110, not where the press was. The motion after
    // it finds nothing down and must add no event.
    input.handle(mouseMotion(110, 40, 0));
    input.handle(mouseMotion(120, 40, 0));
    ASSERT_EQ(sink.events.size(), 2u);
    expectTouch(sink.events[0], TouchPhase::Began, 0, {100, 600});
    expectTouch(sink.events[1], TouchPhase::Ended, 0, {110, 600});
}

// The mouse has touch id 0, so fingers count from 1. SDL's own finger ids are 64-bit and may be
// huge or negative, as the two here are, so they can't be passed on as they stand.
TEST(SdlInput, FingersAreTouchesWithSmallIdsOfTheirOwn) {
    View view("t", Rect(0, 0, 1280, 720));
    view.setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
    RecordingSink sink;
    SdlInput input(sink, view);
    const SDL_FingerID a = 0x7fffffff12345LL, b = -3;
    // Finger positions are fractions of the window, not pixels: 0.5 of 1136 by 640 is (568, 320),
    // and y = 1.0 is the bottom, design y 0.
    input.handle(finger(SDL_FINGERDOWN, a, 0.5f, 0.5f));
    input.handle(finger(SDL_FINGERDOWN, b, 0.0f, 1.0f));
    input.handle(finger(SDL_FINGERMOTION, a, 0.25f, 0.75f));
    input.handle(finger(SDL_FINGERUP, a, 0.25f, 0.75f));
    input.handle(finger(SDL_FINGERDOWN, 99, 1.0f, 0.0f));       // takes the freed id
    input.handle(finger(SDL_FINGERMOTION, 12345, 0.1f, 0.1f));  // never went down
    ASSERT_EQ(sink.events.size(), 5u);
    expectTouch(sink.events[0], TouchPhase::Began, 1, {568, 320});
    expectTouch(sink.events[1], TouchPhase::Began, 2, {0, 0});
    expectTouch(sink.events[2], TouchPhase::Moved, 1, {284, 160});
    expectTouch(sink.events[3], TouchPhase::Ended, 1, {284, 160});
    expectTouch(sink.events[4], TouchPhase::Began, 1, {1136, 640});
    // Finger b and the one numbered 99 are still down; the motion of an unknown finger must not
    // have added one.
    EXPECT_EQ(input.fingersDown(), 2u);

    // Going to the background mid-gesture cancels what is down.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
    sink.events.clear();
    input.cancelAll();
    // Two fingers and the mouse, one cancel each. The order among them is not checked.
    ASSERT_EQ(sink.events.size(), 3u);
    for (const Recorded& r : sink.events) {
        EXPECT_EQ(r.phase, TouchPhase::Cancelled);
    }
    EXPECT_EQ(input.fingersDown(), 0u);
    EXPECT_FALSE(input.mouseDown());
}

TEST(SdlInput, KeysMapToTheEngineCodesAndOthersAreNotDelivered) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        KeyCode want;
    };
    // Letters follow the symbol and the digit row follows the physical key: symbol W on scancode Z
    // gives W, while an ampersand on scancode 1 gives Digit1.
    const Case cases[] = {
        {SDLK_w, SDL_SCANCODE_W, KeyCode::W},
        {SDLK_w, SDL_SCANCODE_Z, KeyCode::W},  // W where an AZERTY keyboard has it
        {SDLK_f, SDL_SCANCODE_F, KeyCode::F},
        {SDLK_r, SDL_SCANCODE_R, KeyCode::R},
        {SDLK_d, SDL_SCANCODE_D, KeyCode::D},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KeyCode::Space},
        {SDLK_LALT, SDL_SCANCODE_LALT, KeyCode::LeftAlt},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KeyCode::Enter},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KeyCode::Escape},
        {SDLK_0, SDL_SCANCODE_0, KeyCode::Digit0},
        {SDLK_1, SDL_SCANCODE_1, KeyCode::Digit1},
        {SDLK_7, SDL_SCANCODE_7, KeyCode::Digit7},
        {SDLK_9, SDL_SCANCODE_9, KeyCode::Digit9},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, KeyCode::Digit1},  // AZERTY's main-row 1
        {SDLK_KP_1, SDL_SCANCODE_KP_1, KeyCode::Unknown},   // the keypad is not the main row
        {SDLK_RALT, SDL_SCANCODE_RALT, KeyCode::Unknown},
        {SDLK_q, SDL_SCANCODE_Q, KeyCode::Q},
        {SDLK_z, SDL_SCANCODE_Z, KeyCode::Z},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KeyCode::Ctrl},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KeyCode::Ctrl},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, KeyCode::Ctrl},  // Command on a Mac
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KeyCode::Shift},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KeyCode::Delete},
        {SDLK_HOME, SDL_SCANCODE_HOME, KeyCode::Home},
        {SDLK_END, SDL_SCANCODE_END, KeyCode::End},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
        {SDLK_F1, SDL_SCANCODE_F1, KeyCode::F1},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KeyCode::Plus},  // + without Shift
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KeyCode::Minus},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KeyCode::Slash},
        {SDLK_TAB, SDL_SCANCODE_TAB, KeyCode::Unknown},
        {SDLK_F5, SDL_SCANCODE_F5, KeyCode::Unknown},
    };
    View view("t", Rect(0, 0, 960, 640));
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        EXPECT_EQ(keyCodeFromSdl(c.sym, c.scancode), c.want);
        // A fresh sink and input for each row, so no key held or event recorded carries over into
        // the next.
        RecordingSink sink;
        SdlInput input(sink, view);
        input.handle(keyEvent(SDL_KEYDOWN, c.sym, c.scancode));
        input.handle(keyEvent(SDL_KEYDOWN, c.sym, c.scancode, true));  // held: no second press
        input.handle(keyEvent(SDL_KEYUP, c.sym, c.scancode));
        // An unmapped key must leave no trace at all, neither press nor release, so the checks on
        // two events are skipped for it.
        if (c.want == KeyCode::Unknown) {
            EXPECT_TRUE(sink.events.empty());
            continue;
        }
        ASSERT_EQ(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[0].key, c.want);
        EXPECT_TRUE(sink.events[0].pressed);
        EXPECT_EQ(sink.events[1].key, c.want);
        EXPECT_FALSE(sink.events[1].pressed);
    }
}

TEST(SdlInput, TypedTextGoesThroughAsUtf8) {
    View view("t", Rect(0, 0, 960, 640));
    RecordingSink sink;
    SdlInput input(sink, view);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The text sits in a fixed-size array inside the event, so the copy is bounded and always
    // terminated. The ö takes two bytes in UTF-8, which shows that bytes pass through unchanged.
    SDL_strlcpy(e.text.text, "blöck", sizeof e.text.text);
    EXPECT_TRUE(input.handle(e));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(input.handle(quit));  // not input: the loop's business
    // Still one event: the quit was turned down and also recorded nothing.
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].text, "blöck");
}
