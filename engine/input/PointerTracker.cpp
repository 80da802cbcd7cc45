/*
 * Filters raw pointer events into consistent touches for the sink. mouse() and finger() check an
 * event against the touches already down and record the new state before they tell the sink;
 * cancelAll() ends whatever is still down, at the last recorded points.
 */
#include "engine/input/PointerTracker.h"

#include <set>

namespace engine {

void PointerTracker::mouse(TouchPhase phase, Vec2 designPoint) {
    const bool began = phase == TouchPhase::Began;
    // One comparison drops both cases: true == true is a second down, false == false a move or an
    // end with the button up.
    if (began == mouseDown_)
        return;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        mouseDown_ = false;
    else if (began)
        mouseDown_ = true;
    mousePoint_ = designPoint;
    sink_.touch(phase, kMouseTouchId, designPoint);
}

void PointerTracker::finger(TouchPhase phase, int64_t platformId, Vec2 designPoint) {
    auto it = fingers_.find(platformId);
    if (phase == TouchPhase::Began) {
        if (it != fingers_.end())
            return;  // a second down for the same finger: the first stands
        const int id = freeFingerId();
        fingers_.emplace(platformId, Finger{id, designPoint});
        sink_.touch(phase, id, designPoint);
        return;
    }
    if (it == fingers_.end())
        return;  // a finger that came down before the game could see it
    // Copied out first, because the erase below invalidates the iterator.
    const int id = it->second.id;
    it->second.point = designPoint;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        fingers_.erase(it);
    sink_.touch(phase, id, designPoint);
}

void PointerTracker::cancelAll() {
    if (mouseDown_) {
        mouseDown_ = false;
        sink_.touch(TouchPhase::Cancelled, kMouseTouchId, mousePoint_);
    }
    // The loop walks the map itself, so the sink must not end a finger from inside these calls.
    for (const auto& [platformId, f] : fingers_)
        sink_.touch(TouchPhase::Cancelled, f.id, f.point);
    fingers_.clear();
}

unsigned PointerTracker::fingerIdBits() const {
    unsigned bits = 0;
    for (const auto& [platformId, f] : fingers_) {
        // Shifting by 32 or more is undefined, so higher ids are left out. Ids 1 and 3 give binary
        // 1010, which is 10.
        if (f.id >= 0 && f.id < 32)
            bits |= 1u << f.id;
    }
    return bits;
}

int PointerTracker::freeFingerId() const {
    std::set<int> used;
    for (const auto& [platformId, f] : fingers_)
        used.insert(f.id);
    int id = kMouseTouchId + 1;
    // With ids 1 and 3 down, 1 is taken and 2 is returned.
    while (used.count(id))
        ++id;
    return id;
}

}  // namespace engine
