#pragma once
// Input for the director's queue, delivered at the start of its next frame:
// the sink every platform's backend hands its translated input to.

#include <string>

#include "engine/director/Director.h"
#include "engine/input/InputSink.h"

namespace engine {

class DirectorInput : public InputSink {
  public:
    // The director outlives the sink.
    explicit DirectorInput(Director& director) : director_(director) {}

    void touch(TouchPhase phase, int id, Vec2 designPoint) override {
        director_.queueTouch(phase, id, designPoint);
    }
    void key(KeyCode key, bool pressed) override { director_.queueKey(key, pressed); }
    void text(const std::string& utf8) override { director_.queueText(utf8); }
    void wheel(Vec2 scroll, Vec2 p) override { director_.queueWheel(scroll, p); }
    void mouseMove(Vec2 p) override { director_.queueMouseMove(p); }
    void mouseButton(MouseEvent::Button button, bool pressed, Vec2 p) override {
        director_.queueMouseButton(button, pressed, p);
    }
    void fileDropped(const std::string& path) override { director_.queueFileDrop(path); }

  protected:
    Director& director() { return director_; }

  private:
    Director& director_;
};

}  // namespace engine
