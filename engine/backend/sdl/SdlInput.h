#pragma once
// Turns SDL's mouse, finger, key and text events into the engine's touches
// (design points, origin bottom left), key codes and typed text.
//
// The left mouse button is touch 0. Each finger on a touch screen gets the
// smallest free id from 1 up while it is down: SDL's finger ids are opaque
// 64-bit values, so they are not used as touch ids themselves.

#include <SDL_events.h>

#include <map>
#include <string>

#include "engine/core/Math.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/KeyCode.h"

namespace engine {

class View;

// Where translated input goes (the director, or a test's recorder).
class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void touch(TouchPhase phase, int id, Vec2 designPoint) = 0;
    virtual void key(KeyCode key, bool pressed) = 0;
    virtual void text(const std::string& utf8) = 0;
    // The mouse beyond its left button: the wheel, the pointer, the others.
    virtual void wheel(Vec2 scroll, Vec2 designPoint) {}
    virtual void mouseMove(Vec2 designPoint) {}
    virtual void mouseButton(MouseEvent::Button button, bool pressed, Vec2 designPoint) {}
};

// The engine key for an SDL key; Unknown for keys the game does not know.
// Digits are the main row's, by position, whatever the keyboard layout.
KeyCode keyCodeFromSdl(SDL_Keycode key, SDL_Scancode scancode);

class SdlInput {
  public:
    static constexpr int kMouseTouchId = 0;

    // `view` maps frame points to design points; it must stay alive while it
    // is set here.
    SdlInput(InputSink& sink, const View& view) : sink_(sink), view_(&view) {}
    void setView(const View& view) { view_ = &view; }
    const View& getView() const { return *view_; }

    // The window's size in SDL window coordinates (what mouse events use).
    void setWindowSize(int width, int height);

    // True when the event was input and went to the sink (or was dropped as
    // not the game's: other buttons, key repeats, unknown keys).
    bool handle(const SDL_Event& event);

    // Ends every touch that is down (the window lost focus mid-drag).
    void cancelAll();

    // Window coordinates (origin top left) to design points.
    Vec2 windowToDesign(float x, float y) const;

    bool mouseDown() const { return mouseDown_; }
    size_t fingersDown() const { return fingers_.size(); }

  private:
    int freeFingerId() const;

    InputSink& sink_;
    const View* view_;
    int windowWidth_ = 0, windowHeight_ = 0;  // 0: frame size × zoom
    bool mouseDown_ = false;
    Vec2 mouseDesign_;
    Vec2 pointerDesign_;  // where the mouse is, any button
    struct Finger {
        int id;
        Vec2 design;
    };
    std::map<SDL_FingerID, Finger> fingers_;
};

}  // namespace engine
