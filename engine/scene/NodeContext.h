#pragma once
// What the nodes of one engine run on: the scheduler of their updates and
// timed callbacks, the manager of their actions and the dispatcher of their
// input listeners.
//
// One context is current at a time, the innermost that lives (like the
// automatic release pool). The director owns the game's; a test that needs
// actions and schedules but no director makes one on its own and runs its
// frames with runFrame(). A node reaches the current context whenever it
// starts or stops something, so a node that outlives every context finds
// none and has nothing left to stop.

#include "engine/actions/ActionManager.h"
#include "engine/core/Scheduler.h"
#include "engine/input/EventDispatcher.h"

namespace engine {

class NodeContext {
  public:
    // Becomes the current context.
    NodeContext();
    // Gives the current place back to the context it took it from.
    ~NodeContext();
    NodeContext(const NodeContext&) = delete;
    NodeContext& operator=(const NodeContext&) = delete;

    // The innermost live context, or null.
    static NodeContext* current();

    Scheduler* getScheduler() { return &scheduler_; }
    ActionManager* getActionManager() { return &actions_; }
    EventDispatcher* getEventDispatcher() { return &events_; }

    // One frame of dt seconds, frame number `frame`: the per-frame updates,
    // the interval callbacks, then the actions. Actions started by this
    // frame's updates take their first step in the next frame.
    void runFrame(float dt, unsigned long frame);

  private:
    // Destroyed listeners first, the scheduler last.
    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher events_;
    NodeContext* previous_;
};

}  // namespace engine
