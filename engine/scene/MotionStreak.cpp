/*
 * Keeps a trail of recent positions and draws a quad between each pair of neighbours. Setting the
 * position feeds the trail, update() ages the points and drops expired ones, and draw() turns age
 * into alpha. Points are stored oldest first, so expiry only needs to look at the front.
 */
#include "engine/scene/MotionStreak.h"

#include <cmath>

#include "engine/render/Renderer.h"

namespace engine {

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   Texture2D* texture) {
    auto* m = new MotionStreak();
    if (!m->initWithFade(fade, minSeg, stroke, color, texture)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture) {
    // Kept above zero because draw() divides by it.
    fade_ = fade > 0 ? fade : 0.01f;
    minSeg_ = minSeg;
    stroke_ = stroke;
    color_ = color;
    texture_ = texture;
    scheduleUpdate();
    return true;
}

void MotionStreak::onEnter() {
    Node::onEnter();
    // A removal with cleanup unschedules the update. Without this, points would not age after the
    // node is added again.
    if (!isUpdateScheduled())
        scheduleUpdate();
}

void MotionStreak::setPosition(const Vec2& p) {
    // The streak node itself stays at the origin of its parent; its points
    // are kept in the parent's coordinates.
    if (points_.empty() || points_.back().pos.distance(p) >= minSeg_)
        points_.push_back({p, 0});
    else
        points_.back().pos = p;
}

void MotionStreak::update(float dt) {
    for (auto& pt : points_)
        pt.age += dt;
    while (!points_.empty() && points_.front().age >= fade_)
        points_.pop_front();
}

void MotionStreak::draw(Renderer& renderer, const AffineTransform& t) {
    if (points_.size() < 2)
        return;
    const float half = stroke_ / 2;
    for (size_t i = 1; i < points_.size(); ++i) {
        const Vec2 a = points_[i - 1].pos, b = points_[i].pos;
        Vec2 dir = b - a;
        const float len = dir.length();
        // Two equal points give no direction, and the division below would be by zero.
        if (len <= 0)
            continue;
        // Perpendicular to the segment and half a stroke long: from (0, 0) to (10, 0) with stroke
        // 8 it is (0, 4), so the ribbon spans y from -4 to 4.
        const Vec2 n(-dir.y / len * half, dir.x / len * half);
        auto alphaOf = [this](float age) {
            // With a fade of 0.5, an age of 0.25 and opacity 255, this gives 0.5 and an alpha of
            // 128.
            const float f = 1.0f - age / fade_;
            return static_cast<uint8_t>(std::lround(std::max(0.0f, f) * opacity_));
        };
        const Color4B ca(color_, alphaOf(points_[i - 1].age)), cb(color_, alphaOf(points_[i].age));
        WorldVertex q[4] = {{t.apply(a - n), 0, 1, ca},
                            {t.apply(a + n), 1, 1, ca},
                            {t.apply(b - n), 0, 0, cb},
                            {t.apply(b + n), 1, 0, cb}};
        renderer.addQuad(texture_.get(), BlendMode::Alpha, q);
    }
}

}  // namespace engine
