#pragma once
// Runs the actions of every node. Actions of a paused target wait.

#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/RefPtr.h"

namespace engine {

class Action;
class Node;

class ActionManager {
  public:
    ActionManager() = default;
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // Steps every action whose target is not paused and that was added
    // before this frame began.
    void update(float dt, unsigned long frame);
    void setCurrentFrame(unsigned long frame) { frame_ = frame; }
    unsigned long getCurrentFrame() const { return frame_; }
    // Drops every action (engine shutdown).
    void removeAll();

  private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool paused;
        unsigned long addedFrame;
        bool removed;
    };
    // Marks an entry removed and stops its action.
    void retire(Entry& e);
    // Drops the removed entries, unless a pass is running over them.
    void sweep();

    std::vector<Entry> entries_;
    unsigned long frame_ = 0;
    bool updating_ = false;
};

}  // namespace engine
