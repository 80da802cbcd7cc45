/*
 * Runs each frame's node updates and then its timer callbacks, from two vectors kept in
 * registration order. The maps hold positions of live entries in those vectors, and a per-target
 * count lets targets without entries return early. Removal marks an entry and takes it out of the
 * maps at once, while the vector slot stays until a sweep compacts the vector and corrects the
 * positions. Entries hold plain node pointers, so a target has to be unscheduled before it dies.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>

#include "engine/core/RefPtr.h"
#include "engine/scene/Node.h"

namespace engine {

// Entries stay in registration order in their vectors (that is the order of
// the frame); the maps find a target's live entries without a scan. Removed
// entries are only marked, and swept out in one pass when enough of them
// have gathered or the frame ends, so that building or clearing a block of
// thousands of elements costs no more than thousands of steps.

namespace {
constexpr size_t kSweepAtLeast = 64;
}  // namespace

// The count must cover `entries`, as it is unsigned. At zero the target is erased, because
// hasEntries() tests for presence and not for a positive count.
void Scheduler::forget(const Node* target, unsigned entries) {
    if (auto it = live_.find(target); it != live_.end() && (it->second -= entries) == 0)
        live_.erase(it);
}

void Scheduler::removeAll() {
    live_.clear();
    std::vector<TimerEntry> old;
    // The callbacks are destroyed when `old` goes out of scope, after the maps and counters are
    // reset. If a captured object's destructor calls back into the scheduler, it finds a
    // consistent, empty one.
    old.swap(timers_);
    updates_.clear();
    updateIndex_.clear();
    timerIndex_.clear();
    removedUpdates_ = 0;
    removedTimers_ = 0;
}

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    // A second registration is ignored: the entry keeps its place in the order and its paused
    // state.
    if (hasEntries(target) && updateIndex_.count(target))
        return;
    updateIndex_.emplace(target, updates_.size());
    updates_.push_back({target, paused, false, frame_});
    ++live_[target];
}

void Scheduler::unscheduleUpdate(Node* target) {
    if (!hasEntries(target))
        return;
    auto it = updateIndex_.find(target);
    if (it == updateIndex_.end())
        return;
    updates_[it->second].removed = true;
    updateIndex_.erase(it);
    forget(target, 1);
    ++removedUpdates_;
    sweepIfWorthIt();
}

bool Scheduler::isUpdateScheduled(const Node* target) const {
    return hasEntries(target) && updateIndex_.count(target) != 0;
}

void Scheduler::schedule(std::function<void(float)> fn, Node* target, float interval,
                         const std::string& key, bool paused) {
    // Must come first, since it may sweep and so change timers_.size(), the position recorded
    // next. A replaced timer moves to the back of the order and starts again from zero elapsed
    // time.
    unschedule(key, target);
    timerIndex_[target].push_back(timers_.size());
    timers_.push_back({std::move(fn), target, interval, key, paused, false, 0.0, frame_});
    ++live_[target];
}

void Scheduler::unschedule(const std::string& key, Node* target) {
    if (!hasEntries(target))
        return;
    auto it = timerIndex_.find(target);
    if (it == timerIndex_.end())
        return;
    std::vector<size_t>& live = it->second;
    for (size_t n = 0; n < live.size();) {
        if (timers_[live[n]].key == key) {
            timers_[live[n]].removed = true;
            forget(target, 1);
            ++removedTimers_;
            // The next position slides into slot n, so n stays where it is after an erase.
            live.erase(live.begin() + static_cast<long>(n));
        } else {
            ++n;
        }
    }
    if (live.empty())
        timerIndex_.erase(it);
    // Comes last because a sweep rebuilds timerIndex_, which would leave `it` and `live` dangling.
    sweepIfWorthIt();
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    if (!hasEntries(target))
        return false;
    auto it = timerIndex_.find(target);
    if (it == timerIndex_.end())
        return false;
    for (size_t i : it->second)
        if (timers_[i].key == key)
            return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(Node* target) {
    if (!hasEntries(target))
        return;
    if (auto it = timerIndex_.find(target); it != timerIndex_.end()) {
        for (size_t i : it->second)
            timers_[i].removed = true;
        removedTimers_ += it->second.size();
        forget(target, static_cast<unsigned>(it->second.size()));
        timerIndex_.erase(it);
    }
    // If the target had only timers, its count is already gone and this returns at once; the
    // marked timers then wait for a later sweep.
    unscheduleUpdate(target);
}

void Scheduler::pauseTarget(Node* target) {
    setPaused(target, true);
}

void Scheduler::resumeTarget(Node* target) {
    setPaused(target, false);
}

// A paused timer gathers no time in update(), so on resuming it continues from the elapsed time it
// had.
void Scheduler::setPaused(const Node* target, bool paused) {
    if (!hasEntries(target))
        return;
    if (auto it = updateIndex_.find(target); it != updateIndex_.end())
        updates_[it->second].paused = paused;
    if (auto it = timerIndex_.find(target); it != timerIndex_.end())
        for (size_t i : it->second)
            timers_[i].paused = paused;
}

void Scheduler::sweepIfWorthIt() {
    // update() walks the vectors by index; compacting them now would shift entries under it and
    // make it skip some.
    if (updating_)
        return;
    // Sweeps once at least 64 entries are removed and they make up half the vector: 64 removed of
    // 128 are swept, 64 of 200 wait.
    if (removedUpdates_ >= kSweepAtLeast && removedUpdates_ * 2 >= updates_.size())
        sweepUpdates();
    if (removedTimers_ >= kSweepAtLeast && removedTimers_ * 2 >= timers_.size())
        sweepTimers();
}

void Scheduler::sweepUpdates() {
    // Entries before the first removed one keep their places.
    const auto first = std::find_if(updates_.begin(), updates_.end(),
                                    [](const UpdateEntry& e) { return e.removed; });
    const size_t from = static_cast<size_t>(first - updates_.begin());
    updates_.erase(
        std::remove_if(first, updates_.end(), [](const UpdateEntry& e) { return e.removed; }),
        updates_.end());
    removedUpdates_ = 0;
    // Only survivors behind the first gap have moved. With the entry at 2 removed from five, those
    // at 3 and 4 become 2 and 3, while 0 and 1 keep their positions.
    for (size_t i = from; i < updates_.size(); ++i)
        updateIndex_[updates_[i].target] = i;
}

void Scheduler::sweepTimers() {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const TimerEntry& t) { return t.removed; }),
                  timers_.end());
    removedTimers_ = 0;
    timerIndex_.clear();
    for (size_t i = 0; i < timers_.size(); ++i)
        timerIndex_[timers_[i].target].push_back(i);
}

void Scheduler::update(float dt, unsigned long frame) {
    // Stamps entries added from here on, including those added between frames. One added during
    // frame 7 is skipped in 7 and runs in 8, so the frame number has to rise with each call.
    frame_ = frame;
    updating_ = true;
    // Index loops: entries added during the pass are appended and skipped
    // (they were added in this frame).
    for (size_t i = 0; i < updates_.size(); ++i) {
        // A copy, because update() may schedule something and reallocate the vector.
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
        // The small tolerance lets a timer fire on the frame where summed steps fall just short of
        // the interval through rounding.
        if (interval <= 0 || timers_[i].elapsed >= interval - 1e-6) {
            const double fired = timers_[i].elapsed;
            // Carries the surplus over so that timers don't drift: interval 0.5 with 0.6 elapsed
            // leaves 0.1. A timer fires at most once a frame, so 1.2 elapsed leaves 0.7 and it
            // fires again in the next.
            timers_[i].elapsed = interval <= 0 ? 0.0 : timers_[i].elapsed - interval;
            RefPtr<Node> hold(timers_[i].target);
            // Copy: the callback may unschedule (and so replace) its own entry.
            auto fn = timers_[i].fn;
            // Interval timers are told their nominal interval, every-frame timers the time since
            // they last ran.
            fn(static_cast<float>(interval <= 0 ? fired : interval));
        }
    }
    updating_ = false;
    // No threshold here: whatever was marked during the pass goes now that no index loop is
    // running.
    if (removedUpdates_ > 0)
        sweepUpdates();
    if (removedTimers_ > 0)
        sweepTimers();
}

}  // namespace engine
