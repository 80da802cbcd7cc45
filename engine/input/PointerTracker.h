#pragma once
// The touches a platform's pointers make, the same on every platform: the
// left mouse button is touch 0, and each finger on a touch screen gets the
// smallest free id from 1 up while it is down (a platform's own finger ids
// can be any number, so they are never the game's). Losing the focus ends
// every touch that is down, so that no drag stays held.
//
// A backend hands over its pointer events in design points; the tracker
// tells the sink only the touches that make sense (no second down for a
// finger already down, no move or up for one it never saw come down).

#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/core/Math.h"
#include "engine/input/InputSink.h"

namespace engine {

class PointerTracker {
  public:
    static constexpr int kMouseTouchId = 0;

    // The sink outlives the tracker.
    explicit PointerTracker(InputSink& sink) : sink_(sink) {}

    // The left mouse button: Began while it is down, or Moved, Ended or
    // Cancelled while it is up, tell nothing.
    void mouse(TouchPhase phase, Vec2 designPoint);
    // A finger by the platform's id for it.
    void finger(TouchPhase phase, int64_t platformId, Vec2 designPoint);
    // Cancels every touch that is down where it was last seen.
    void cancelAll();

    bool mouseDown() const { return mouseDown_; }
    size_t fingersDown() const { return fingers_.size(); }
    // The game's ids of the fingers down, one bit each (bit 1 is id 1).
    unsigned fingerIdBits() const;

  private:
    int freeFingerId() const;

    InputSink& sink_;
    bool mouseDown_ = false;
    Vec2 mousePoint_;
    struct Finger {
        int id;
        Vec2 point;
    };
    std::map<int64_t, Finger> fingers_;
};

}  // namespace engine
