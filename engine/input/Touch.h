#pragma once
// One finger (or the left mouse button) in design points, origin bottom left.

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Touch : public Ref {
  public:
    Touch(int id, Vec2 location)
        : id_(id), start_(location), previous_(location), location_(location) {}

    int getId() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }

    void moveTo(Vec2 location) {
        previous_ = location_;
        location_ = location;
    }

  private:
    int id_;
    Vec2 start_, previous_, location_;
};

}  // namespace engine
