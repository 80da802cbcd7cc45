#pragma once
// Turns the page's pointer and key events into the engine's touches (design
// points, origin bottom left), key codes and typed text, queued on the
// director.
//
// The page gives positions as fractions of the canvas (0..1, origin top left),
// so the letterbox and the device's pixel ratio never reach the game. The
// mouse is touch 0; each finger gets the smallest free id from 1 up while it
// is down, as on the desktop (the browser's own ids can be any number).

#include <map>
#include <string>

#include "engine/core/Math.h"
#include "engine/input/EventDispatcher.h"

namespace engine {

class Director;

class WebInput {
  public:
    static constexpr int kMouseTouchId = 0;

    explicit WebInput(Director& director) : director_(director) {}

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
    void cancelAll();

    bool mouseDown() const { return mouseDown_; }
    size_t fingersDown() const { return fingers_.size(); }
    // The game's ids of the fingers down, one bit each (bit 1 is id 1).
    unsigned fingerIdBits() const;

  private:
    Vec2 toDesign(float u, float v) const;
    int freeFingerId() const;

    Director& director_;
    bool mouseDown_ = false;
    Vec2 mouseDesign_;
    Vec2 pointerDesign_;
    struct Finger {
        int id;
        Vec2 design;
    };
    std::map<long, Finger> fingers_;
};

}  // namespace engine
