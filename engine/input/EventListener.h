#pragma once
// Input listeners.
//
// TouchOneByOne: asked first, one touch at a time; onTouchBegan returns true
// to claim the touch, which then sends its moves and end to this listener
// only. With swallowTouches, a claimed touch is taken out of what every other
// listener gets.
// TouchAllAtOnce: gets every touch that no swallowing listener claimed.
// Keyboard: key presses and releases.
// Mouse: the wheel, the pointer without a touch (hover) and the buttons other
// than the left one, which is a touch.

#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

namespace engine {

class Node;

class EventListener : public Ref {
  public:
    enum class Kind { TouchOneByOne, TouchAllAtOnce, Keyboard, Mouse };
    explicit EventListener(Kind kind) : kind_(kind) {}
    Kind getKind() const { return kind_; }

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Set by the dispatcher when registered.
    Node* getSceneGraphNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isRegistered() const { return registered_; }

  private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;  // plain: the node removes its listeners when it dies
    int fixedPriority_ = 0;
    unsigned order_ = 0;
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    EventListenerTouchOneByOne() : EventListener(Kind::TouchOneByOne) {}
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;

  private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<RefPtr<Touch>> claimed_;
};

class EventListenerTouchAllAtOnce : public EventListener {
  public:
    EventListenerTouchAllAtOnce() : EventListener(Kind::TouchAllAtOnce) {}
    static EventListenerTouchAllAtOnce* create();
    bool init() { return true; }

    using Handler = std::function<void(const std::vector<Touch*>&)>;
    Handler onTouchesBegan;
    Handler onTouchesMoved;
    Handler onTouchesEnded;
    Handler onTouchesCancelled;
};

class EventListenerKeyboard : public EventListener {
  public:
    EventListenerKeyboard() : EventListener(Kind::Keyboard) {}
    static EventListenerKeyboard* create();
    bool init() { return true; }

    std::function<void(KeyCode)> onKeyPressed;
    std::function<void(KeyCode)> onKeyReleased;
};

// What the mouse did, in design points of the window.
struct MouseEvent {
    enum class Button { None, Middle, Right };
    Vec2 location;
    Vec2 scroll;  // wheel steps: x to the right, y away from the user
    Button button = Button::None;
};

class EventListenerMouse : public EventListener {
  public:
    EventListenerMouse() : EventListener(Kind::Mouse) {}
    static EventListenerMouse* create();
    bool init() { return true; }

    // Asked front-most first; the first that returns true takes the wheel.
    std::function<bool(const MouseEvent&)> onMouseScroll;
    // Every listener hears these.
    std::function<void(const MouseEvent&)> onMouseMove;
    std::function<void(const MouseEvent&)> onMouseDown;
    std::function<void(const MouseEvent&)> onMouseUp;
};

}  // namespace engine
