/*
 * Carries the page's input to the sink: canvas fractions become design points, the left button and
 * the fingers pass through the pointer tracker, and hover, other buttons, wheel, keys and text go
 * to the sink directly.
 */
#include "engine/backend/web/WebInput.h"

#include "engine/director/View.h"
#include "engine/input/KeyCode.h"

namespace engine {

Vec2 WebInput::toDesign(float u, float v) const {
    const Size frame = view_.getFrameSize();
    return view_.frameToDesign(Vec2{u * frame.width, v * frame.height});
}

void WebInput::mouse(TouchPhase phase, float u, float v) {
    pointerDesign_ = toDesign(u, v);
    if (phase == TouchPhase::Moved)
        sink_.mouseMove(pointerDesign_);
    pointers_.mouse(phase, pointerDesign_);
}

void WebInput::mouseButton(bool middle, bool pressed, float u, float v) {
    pointerDesign_ = toDesign(u, v);
    sink_.mouseButton(middle ? MouseEvent::Button::Middle : MouseEvent::Button::Right, pressed,
                      pointerDesign_);
}

void WebInput::wheel(float dx, float dy) {
    // The event brings no position, so it takes the one left by the last mouse or mouseButton
    // call; fingers do not change it.
    sink_.wheel(Vec2{dx, dy}, pointerDesign_);
}

void WebInput::finger(TouchPhase phase, long browserId, float u, float v) {
    pointers_.finger(phase, browserId, toDesign(u, v));
}

void WebInput::key(const std::string& name, bool pressed) {
    const KeyCode code = keyCodeFromName(name);
    if (code != KeyCode::Unknown)
        sink_.key(code, pressed);
}

void WebInput::text(const std::string& utf8) {
    if (!utf8.empty())
        sink_.text(utf8);
}

}  // namespace engine
