#pragma once
// Runs the actions of every node. Actions of a paused target wait.

#include <unordered_map>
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
    // A target with no live entry skips the list: dust and particles come
    // and go by the hundred a minute, and each pauses, resumes and dies.
    bool hasActions(const Node* target) const { return target && live_.count(target) != 0; }
    // Drops the removed entries, unless a pass is running over them.
    void sweep();

    std::vector<Entry> entries_;
    std::unordered_map<const Node*, unsigned> live_;  // live entries by target
    unsigned long frame_ = 0;
    bool updating_ = false;
};

}  // namespace engine
