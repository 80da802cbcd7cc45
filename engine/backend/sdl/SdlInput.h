#pragma once
// Turns SDL's mouse, finger, key and text events into the engine's touches
// (design points, origin bottom left), key codes and typed text.
//
// The mouse and the fingers become touches through the pointer tracker.

#include <SDL_events.h>

#include <string>

#include "engine/core/Math.h"
#include "engine/input/InputSink.h"
#include "engine/input/KeyCode.h"
#include "engine/input/PointerTracker.h"

namespace engine {

class View;

// The engine key for an SDL key; Unknown for keys the game does not know.
// Digits are the main row's, by position, whatever the keyboard layout.
KeyCode keyCodeFromSdl(SDL_Keycode key, SDL_Scancode scancode);

class SdlInput {
  public:
    static constexpr int kMouseTouchId = PointerTracker::kMouseTouchId;

    // `view` maps frame points to design points; it must stay alive while it
    // is set here.
    SdlInput(InputSink& sink, const View& view) : sink_(sink), pointers_(sink), view_(&view) {}
    void setView(const View& view) { view_ = &view; }
    const View& getView() const { return *view_; }

    // The window's size in SDL window coordinates (what mouse events use).
    void setWindowSize(int width, int height);

    // True when the event was input and went to the sink (or was dropped as
    // not the game's: other buttons, key repeats, unknown keys).
    bool handle(const SDL_Event& event);

    // Ends every touch that is down (the window lost focus mid-drag).
    void cancelAll() { pointers_.cancelAll(); }

    // Window coordinates (origin top left) to design points.
    Vec2 windowToDesign(float x, float y) const;

    bool mouseDown() const { return pointers_.mouseDown(); }
    size_t fingersDown() const { return pointers_.fingersDown(); }

  private:
    void handleButton(const SDL_MouseButtonEvent& button);

    InputSink& sink_;
    PointerTracker pointers_;
    const View* view_;
    int windowWidth_ = 0, windowHeight_ = 0;  // 0: frame size × zoom
    Vec2 pointerDesign_;                      // where the mouse is, any button
};

}  // namespace engine
