/*
 * Holds the frame and design sizes and derives the scale between them on demand, so a resize needs
 * no other update.
 */
#include "engine/director/View.h"

namespace engine {

View::View(const std::string& title, const Rect& frame, float frameZoom)
    : title_(title), frame_(frame.size), zoom_(frameZoom), design_(frame.size) {}

void View::setFrameSize(const Size& size) {
    frame_ = size;
    if (policy_ == ResolutionPolicy::None)
        design_ = size;
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    policy_ = policy;
    // Under None the width and height passed in are ignored.
    design_ = policy == ResolutionPolicy::None ? frame_ : Size(width, height);
}

Size View::getDesignSize() const {
    return policy_ == ResolutionPolicy::None ? frame_ : design_;
}

float View::getScaleX() const {
    const Size d = getDesignSize();
    // An empty design size gives scale 1 instead of a division by zero.
    return d.width > 0 ? frame_.width / d.width : 1.0f;
}

float View::getScaleY() const {
    const Size d = getDesignSize();
    return d.height > 0 ? frame_.height / d.height : 1.0f;
}

Vec2 View::frameToDesign(const Vec2& p) const {
    // With a 1280 x 720 frame and a 640 x 360 design, (100, 20) becomes (50, 350).
    return {p.x / getScaleX(), (frame_.height - p.y) / getScaleY()};
}

}  // namespace engine
