#pragma once
// Delivers touches and keys to listeners.
//
// Order: listeners with a negative fixed priority (lowest first), then those
// with scene-graph priority (front-most node first: the one drawn last), then
// positive fixed priorities. One-at-a-time listeners are asked before the
// all-at-once ones; a touch claimed by a swallowing listener is removed from
// the set the all-at-once listeners receive.

#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"

namespace engine {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventDispatcher {
  public:
    EventDispatcher() = default;
    ~EventDispatcher();

    // The listener waits while its node is not in the running scene.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeAllEventListeners();

    // Off while a scene transition runs.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    void dispatchTouches(TouchPhase phase, const std::vector<Touch*>& touches);
    void dispatchKey(KeyCode key, bool pressed);
    enum class MousePhase { Scroll, Move, Down, Up };
    void dispatchMouse(MousePhase phase, const MouseEvent& event);

    size_t listenerCount() const { return listeners_.size(); }

  private:
    std::vector<EventListener*> sortedListeners(EventListener::Kind kind) const;
    bool isLive(const EventListener* l) const;

    std::vector<RefPtr<EventListener>> listeners_;
    unsigned nextOrder_ = 0;
    bool enabled_ = true;
};

}  // namespace engine
