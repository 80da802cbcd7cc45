#pragma once
// A fading ribbon that follows the node's position: each new point (at least
// minSeg away from the last) lives for `fade` seconds and fades out.

#include <deque>

#include "engine/core/RefPtr.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

class MotionStreak : public Node {
  public:
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                      Texture2D* texture);
    void setPosition(const Vec2& position) override;
    void update(float dt) override;
    void onEnter() override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;
    size_t getPointCount() const { return points_.size(); }

  private:
    struct Point {
        Vec2 pos;
        float age;
    };
    float fade_ = 0.3f, minSeg_ = 1, stroke_ = 8;
    RefPtr<Texture2D> texture_;
    std::deque<Point> points_;
};

}  // namespace engine
