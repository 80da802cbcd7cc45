#include "engine/core/Scheduler.h"

#include <algorithm>

#include "engine/core/RefPtr.h"
#include "engine/scene/Node.h"

namespace engine {

void Scheduler::removeAll() {
    std::vector<TimerEntry> old;
    old.swap(timers_);
    updates_.clear();
}

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    for (auto& e : updates_)
        if (e.target == target && !e.removed)
            return;
    updates_.push_back({target, paused, false, frame_});
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto& e : updates_)
        if (e.target == target)
            e.removed = true;
    if (!updating_)
        updates_.erase(std::remove_if(updates_.begin(), updates_.end(),
                                      [](const UpdateEntry& e) { return e.removed; }),
                       updates_.end());
}

bool Scheduler::isUpdateScheduled(const Node* target) const {
    for (const auto& e : updates_)
        if (e.target == target && !e.removed)
            return true;
    return false;
}

void Scheduler::schedule(std::function<void(float)> fn, Node* target, float interval,
                         const std::string& key, bool paused) {
    unschedule(key, target);
    timers_.push_back({std::move(fn), target, interval, key, paused, false, 0.0, frame_});
}

void Scheduler::unschedule(const std::string& key, Node* target) {
    for (auto& t : timers_)
        if (t.target == target && t.key == key)
            t.removed = true;
    if (!updating_)
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [](const TimerEntry& t) { return t.removed; }),
                      timers_.end());
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    for (const auto& t : timers_)
        if (t.target == target && t.key == key && !t.removed)
            return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(Node* target) {
    for (auto& t : timers_)
        if (t.target == target)
            t.removed = true;
    unscheduleUpdate(target);
    if (!updating_)
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [](const TimerEntry& t) { return t.removed; }),
                      timers_.end());
}

void Scheduler::pauseTarget(Node* target) {
    for (auto& e : updates_)
        if (e.target == target)
            e.paused = true;
    for (auto& t : timers_)
        if (t.target == target)
            t.paused = true;
}

void Scheduler::resumeTarget(Node* target) {
    for (auto& e : updates_)
        if (e.target == target)
            e.paused = false;
    for (auto& t : timers_)
        if (t.target == target)
            t.paused = false;
}

void Scheduler::update(float dt, unsigned long frame) {
    frame_ = frame;
    updating_ = true;
    // Index loops: entries added during the pass are appended and skipped
    // (they were added in this frame).
    for (size_t i = 0; i < updates_.size(); ++i) {
        UpdateEntry e = updates_[i];
        if (e.removed || e.paused || e.addedFrame >= frame)
            continue;
        RefPtr<Node> hold(e.target);  // an update may remove its own node
        e.target->update(dt);
    }
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].removed || timers_[i].paused || timers_[i].addedFrame >= frame)
            continue;
        timers_[i].elapsed += dt;
        const float interval = timers_[i].interval;
        if (interval <= 0 || timers_[i].elapsed >= interval - 1e-6) {
            const double fired = timers_[i].elapsed;
            timers_[i].elapsed = interval <= 0 ? 0.0 : timers_[i].elapsed - interval;
            RefPtr<Node> hold(timers_[i].target);
            // Copy: the callback may unschedule (and so replace) its own entry.
            auto fn = timers_[i].fn;
            fn(static_cast<float>(interval <= 0 ? fired : interval));
        }
    }
    updating_ = false;
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(),
                                  [](const UpdateEntry& e) { return e.removed; }),
                   updates_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const TimerEntry& t) { return t.removed; }),
                  timers_.end());
}

}  // namespace engine
