#pragma once
// Where a platform's translated input goes: the director's queue, or a
// test's recorder. Points are design points (origin bottom left).

#include <string>

#include "engine/core/Math.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/KeyCode.h"

namespace engine {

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
    // A file dropped on the window.
    virtual void fileDropped(const std::string& path) {}
};

}  // namespace engine
