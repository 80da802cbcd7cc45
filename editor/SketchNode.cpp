/*
 * Collects coloured shapes as corner points and hands them to the renderer on every draw. The
 * drawing calls end in add, which appends to one flat corner list and counts neighbouring shapes
 * of the same kind as one run. draw transforms the corners and walks the runs in order, passing
 * each run on in a single call. The shapes stay until clear.
 */
#include "editor/SketchNode.h"

#include <cmath>

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"

namespace zelvor {

SketchNode* SketchNode::create() {
    return engine::createAutoreleased<SketchNode>();
}

void SketchNode::line(engine::Vec2 a, engine::Vec2 b, float width, engine::Color4B color) {
    const engine::Vec2 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A line of no length has no direction to divide by, so it adds nothing.
    if (len <= 0)
        return;
    // Half the width, at right angles to the line: from (0, 0) to (10, 0) with width 4, n is (0,
    // 2) and the corners lie at y = -2 and y = 2.
    const engine::Vec2 n(-d.y / len * width / 2, d.x / len * width / 2);
    add(true, {{a - n, color}, {a + n, color}, {b - n, color}, {b + n, color}});
}

void SketchNode::box(const engine::Rect& r, engine::Color4B color) {
    const float x0 = r.origin.x, y0 = r.origin.y;
    const float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    add(true, {{{x0, y0}, color}, {{x1, y0}, color}, {{x0, y1}, color}, {{x1, y1}, color}});
}

void SketchNode::outline(const engine::Rect& r, float width, engine::Color4B color) {
    const float x0 = r.origin.x, y0 = r.origin.y;
    const float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    box(engine::Rect(x0, y0, x1 - x0, width), color);
    box(engine::Rect(x0, y1 - width, x1 - x0, width), color);
    // The sides stop short of the two bars, so translucent corners are not painted twice: a box 50
    // high with width 2 gets sides 46 high.
    box(engine::Rect(x0, y0 + width, width, y1 - y0 - 2 * width), color);
    box(engine::Rect(x1 - width, y0 + width, width, y1 - y0 - 2 * width), color);
}

void SketchNode::dot(engine::Vec2 c, float radius, engine::Color4B color) {
    constexpr int kSides = 12;
    for (int i = 0; i < kSides; ++i) {
        const float a0 = static_cast<float>(i) * 6.2831853f / kSides;
        const float a1 = static_cast<float>(i + 1) * 6.2831853f / kSides;
        add(false, {{c, color},
                    {c + engine::Vec2(std::cos(a0), std::sin(a0)) * radius, color},
                    {c + engine::Vec2(std::cos(a1), std::sin(a1)) * radius, color}});
    }
}

void SketchNode::add(bool quad, std::initializer_list<Corner> corners) {
    corners_.insert(corners_.end(), corners);
    // Two boxes followed by a dot leave two runs: 2 quads, then 12 triangles.
    if (!shapes_.empty() && shapes_.back().quads == quad)
        ++shapes_.back().count;
    else
        shapes_.push_back({quad, 1});
}

void SketchNode::draw(engine::Renderer& renderer, const engine::AffineTransform& t) {
    if (corners_.empty())
        return;
    std::vector<engine::WorldVertex> v;
    v.reserve(corners_.size());
    for (const Corner& c : corners_)
        v.push_back({t.apply(c.p), 0, 0, c.color});
    if (clipped_) {
        float sx = 1, sy = 1;
        if (const engine::View* view = engine::Director::getInstance()->getView()) {
            sx = view->getScaleX();
            sy = view->getScaleY();
        }
        const engine::Rect r(clip_.origin.x * sx, clip_.origin.y * sy, clip_.size.width * sx,
                             clip_.size.height * sy);
        // The command runs later, so it takes its own copy of the rectangle.
        renderer.addCustomCommand([&renderer, r] { renderer.enableScissor(r); });
    }
    const engine::WorldVertex* next = v.data();
    for (const Shapes& s : shapes_) {
        if (s.quads) {
            renderer.addQuads(nullptr, engine::BlendMode::Alpha, next, s.count);
            // The step must match the corners add stored per shape, four here and three for a
            // triangle, or the following runs would start at the wrong corner.
            next += 4 * s.count;
        } else {
            renderer.addTriangles(nullptr, engine::BlendMode::Alpha, next, 3 * s.count);
            next += 3 * s.count;
        }
    }
    if (clipped_)
        renderer.addCustomCommand([&renderer] { renderer.disableScissor(); });
}

}  // namespace zelvor
