/*
 * Tracks which touches are down and turns browser events into queued director events. Each
 * position goes through toDesign first; mouse() and finger() then drop events that do not fit the
 * tracked state, so a touch is queued as begun once before it moves or ends. The last positions
 * are kept because wheel() and cancelAll() are given none.
 */
#include "engine/backend/web/WebInput.h"

#include <set>

#include "engine/director/Director.h"
#include "engine/input/KeyCode.h"

namespace engine {

Vec2 WebInput::toDesign(float u, float v) const {
    const View* view = director_.getView();
    if (!view) {
        // With no view yet, every position becomes the default Vec2.
        return {};
    }
    const Size frame = view->getFrameSize();
    return view->frameToDesign(Vec2{u * frame.width, v * frame.height});
}

int WebInput::freeFingerId() const {
    std::set<int> used;
    for (const auto& [browserId, f] : fingers_) {
        used.insert(f.id);
    }
    // Starts above the mouse's id so the two never clash. With 1 and 3 in use, the next finger
    // gets 2.
    int id = kMouseTouchId + 1;
    while (used.count(id)) {
        ++id;
    }
    return id;
}

unsigned WebInput::fingerIdBits() const {
    unsigned bits = 0;
    for (const auto& [browserId, f] : fingers_) {
        // Ids from 32 up are left out, as shifting a 32-bit unsigned that far is undefined.
        if (f.id >= 0 && f.id < 32) {
            bits |= 1u << f.id;
        }
    }
    return bits;
}

void WebInput::mouse(TouchPhase phase, float u, float v) {
    const Vec2 p = toDesign(u, v);
    pointerDesign_ = p;
    if (phase == TouchPhase::Moved) {
        // Sent before the button check, so a drag queues both a mouse move and a touch move.
        director_.queueMouseMove(p);
    }
    switch (phase) {
        case TouchPhase::Began:
            if (mouseDown_) {
                return;
            }
            mouseDown_ = true;
            break;
        case TouchPhase::Moved:
            // A mouse that moves with no button down touches nothing.
            if (!mouseDown_) {
                return;
            }
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (!mouseDown_) {
                return;
            }
            mouseDown_ = false;
            break;
    }
    // Reached only for events that belong to a touch, unlike pointerDesign_, so it holds that
    // touch's last position for cancelAll().
    mouseDesign_ = p;
    director_.queueTouch(phase, kMouseTouchId, p);
}

void WebInput::mouseButton(bool middle, bool pressed, float u, float v) {
    pointerDesign_ = toDesign(u, v);
    director_.queueMouseButton(middle ? MouseEvent::Button::Middle : MouseEvent::Button::Right,
                               pressed, pointerDesign_);
}

void WebInput::wheel(float dx, float dy) {
    director_.queueWheel(Vec2{dx, dy}, pointerDesign_);
}

void WebInput::finger(TouchPhase phase, long browserId, float u, float v) {
    const Vec2 p = toDesign(u, v);
    auto it = fingers_.find(browserId);
    if (phase == TouchPhase::Began) {
        // A second start for a finger already down is ignored, which keeps its id stable.
        if (it != fingers_.end()) {
            return;
        }
        const int id = freeFingerId();
        fingers_.emplace(browserId, Finger{id, p});
        director_.queueTouch(phase, id, p);
        return;
    }
    if (it == fingers_.end()) {
        return;  // a finger that came down before the game could see it
    }
    // Copied out because erasing below invalidates `it`. Once erased, the id is free for the next
    // finger.
    const int id = it->second.id;
    it->second.design = p;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        fingers_.erase(it);
    }
    director_.queueTouch(phase, id, p);
}

void WebInput::key(const std::string& name, bool pressed) {
    const KeyCode code = keyCodeFromName(name);
    if (code != KeyCode::Unknown) {
        director_.queueKey(code, pressed);
    }
}

void WebInput::text(const std::string& utf8) {
    if (!utf8.empty()) {
        director_.queueText(utf8);
    }
}

void WebInput::cancelAll() {
    if (mouseDown_) {
        mouseDown_ = false;
        director_.queueTouch(TouchPhase::Cancelled, kMouseTouchId, mouseDesign_);
    }
    for (const auto& [browserId, f] : fingers_) {
        director_.queueTouch(TouchPhase::Cancelled, f.id, f.design);
    }
    // With nothing left down, a late move or end from the browser for these touches is ignored.
    fingers_.clear();
}

}  // namespace engine
