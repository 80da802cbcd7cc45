#pragma once
// Turns the page's pointer and key events into the engine's touches (design
// points, origin bottom left), key codes and typed text, handed to an input
// sink (the director's queue).
//
// The page gives positions as fractions of the canvas (0..1, origin top left),
// so the letterbox and the device's pixel ratio never reach the game. The
// mouse and the fingers become touches through the pointer tracker, as on
// the desktop (the browser's own finger ids can be any number).

#include <string>

#include "engine/core/Math.h"
#include "engine/input/InputSink.h"
#include "engine/input/PointerTracker.h"

namespace engine {

class View;

class WebInput {
  public:
    static constexpr int kMouseTouchId = PointerTracker::kMouseTouchId;

    // Both outlive the input.
    WebInput(InputSink& sink, const View& view) : sink_(sink), pointers_(sink), view_(view) {}

    // The left button is a finger; the pointer's moves are also told without
    // a button (hover).
    void mouse(TouchPhase phase, float u, float v);
    // The middle and right buttons.
    void mouseButton(bool middle, bool pressed, float u, float v);
    // Wheel steps (dy > 0 away from the user) at the pointer.
    void wheel(float dx, float dy);
    void finger(TouchPhase phase, long browserId, float u, float v);
    // `name` is the runner's key name ("W", "SPACE", "0" ...); other keys are
    // dropped.
    void key(const std::string& name, bool pressed);
    void text(const std::string& utf8);
    // Ends every touch that is down (the page was hidden mid-drag).
    void cancelAll() { pointers_.cancelAll(); }

    bool mouseDown() const { return pointers_.mouseDown(); }
    size_t fingersDown() const { return pointers_.fingersDown(); }
    // The game's ids of the fingers down, one bit each (bit 1 is id 1).
    unsigned fingerIdBits() const { return pointers_.fingerIdBits(); }

  private:
    Vec2 toDesign(float u, float v) const;

    InputSink& sink_;
    PointerTracker pointers_;
    const View& view_;
    Vec2 pointerDesign_;
};

}  // namespace engine
