#pragma once
// Per-frame updates (in order of registration) and interval callbacks.
// Entries of a paused target wait. Callbacks scheduled during a frame first
// run in the next one.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

class Scheduler {
  public:
    Scheduler() = default;

    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);
    bool isUpdateScheduled(const Node* target) const;

    // interval 0 = every frame. Replaces an entry with the same key and target.
    void schedule(std::function<void(float)> fn, Node* target, float interval,
                  const std::string& key, bool paused);
    void unschedule(const std::string& key, Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    void unscheduleAllForTarget(Node* target);

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // One frame of dt seconds: first the per-frame updates, then the interval
    // callbacks.
    void update(float dt, unsigned long frame);
    // Drops every entry (engine shutdown).
    void removeAll();

  private:
    // A target with no live entry skips the maps below: most nodes never
    // schedule anything, and each of them pauses, resumes and dies.
    bool hasEntries(const Node* target) const { return live_.count(target) != 0; }
    // Takes `entries` off the target's count of live entries.
    void forget(const Node* target, unsigned entries);
    void setPaused(const Node* target, bool paused);
    void sweepIfWorthIt();
    void sweepUpdates();
    void sweepTimers();

    struct UpdateEntry {
        Node* target;
        bool paused;
        bool removed;
        unsigned long addedFrame;
    };
    struct TimerEntry {
        std::function<void(float)> fn;
        Node* target;
        float interval;
        std::string key;
        bool paused;
        bool removed;
        double elapsed;
        unsigned long addedFrame;
    };
    std::vector<UpdateEntry> updates_;
    std::vector<TimerEntry> timers_;
    // Where each target's live entries are in the vectors above.
    std::unordered_map<const Node*, size_t> updateIndex_;
    std::unordered_map<const Node*, std::vector<size_t>> timerIndex_;
    std::unordered_map<const Node*, unsigned> live_;  // live update and timer entries
    size_t removedUpdates_ = 0;
    size_t removedTimers_ = 0;
    unsigned long frame_ = 0;
    bool updating_ = false;
};

}  // namespace engine
