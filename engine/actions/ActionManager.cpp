/*
 * Keeps one flat list of entries for the actions of all nodes and steps the eligible ones once per
 * update. Adding appends an entry and starts the action at once; every removal goes through
 * retire, which marks the entry, lowers its target's live count and stops the action. While an
 * update pass walks the list, entries are only marked, and the pass erases them at its end. The
 * live counts let calls for idle nodes return without a search.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::~ActionManager() {
    removeAll();
}

void ActionManager::removeAll() {
    if (updating_) {
        // The running pass still holds its actions; it sweeps them at its end.
        for (auto& e : entries_)
            if (!e.removed)
                retire(e);
        return;
    }
    // Emptied by the swap before anything is stopped, so a stop() that calls back into the manager
    // does not touch the list being walked.
    std::vector<Entry> old;
    old.swap(entries_);
    for (auto& e : old)
        if (!e.removed)
            retire(e);
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target)
        return;
    // The frame stamp delays the first step: an action added in frame 7 is skipped by update(dt,
    // 7) and steps in frame 8.
    entries_.push_back({RefPtr<Action>(action), target, paused, frame_, false});
    ++live_[target];
    action->startWithTarget(target);
}

void ActionManager::retire(Entry& e) {
    e.removed = true;
    // The key goes with the last live entry, because hasActions tests only whether it is present.
    if (auto it = live_.find(e.target); it != live_.end() && --it->second == 0)
        live_.erase(it);
    e.action->stop();
}

void ActionManager::sweep() {
    if (!updating_)
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return e.removed; }),
                       entries_.end());
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!hasActions(target))
        return;
    for (auto& e : entries_)
        if (e.target == target && !e.removed)
            retire(e);
    sweep();
}

void ActionManager::removeAction(Action* action) {
    for (auto& e : entries_)
        if (e.action.get() == action && !e.removed)
            retire(e);
    sweep();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    for (auto& e : entries_)
        if (e.target == target && !e.removed && e.action->getTag() == tag) {
            // This may erase entries and invalidate the loop, hence the return straight after it;
            // only the first match is removed.
            removeAction(e.action.get());
            return;
        }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (!hasActions(target))
        return nullptr;
    for (const auto& e : entries_)
        if (e.target == target && !e.removed && e.action->getTag() == tag)
            return e.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    if (!hasActions(target))
        return 0;
    size_t n = 0;
    for (const auto& e : entries_)
        if (e.target == target && !e.removed)
            ++n;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (!hasActions(target))
        return;
    for (auto& e : entries_)
        if (e.target == target)
            e.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (!hasActions(target))
        return;
    for (auto& e : entries_)
        if (e.target == target)
            e.paused = false;
}

void ActionManager::update(float dt, unsigned long frame) {
    frame_ = frame;
    updating_ = true;
    // Walks by index and rereads the size, since a step may add actions and reallocate the vector.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed || entries_[i].paused || entries_[i].addedFrame >= frame)
            continue;
        // The entry holds the action until the pass ends: removals while
        // updating only mark it.
        Action* action = entries_[i].action.get();
        RefPtr<Node> target(entries_[i].target);  // the step may remove the node
        action->step(dt);
        // The entry may have been removed (and the vector grown) by the step.
        if (!entries_[i].removed && action->isDone())
            retire(entries_[i]);
    }
    updating_ = false;
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.removed; }),
        entries_.end());
}

}  // namespace engine
