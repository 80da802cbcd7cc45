#pragma once
// The teleport: an entrance ring on the first point carries the hero to the
// exit ring on the second. Both rings pulse and trade particles forever.

#include "elements/BaseElementNode.h"
#include "engine/core/RefPtr.h"

namespace engine {
class Sprite;
class Swarm;
}  // namespace engine

namespace zelvor {

class TeleportElementNode : public BaseElementNode {
  public:
    static TeleportElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;

    // One particle drawn into the entrance.
    void addParticle1();
    // One particle thrown out of the exit.
    void addParticle2();
    // Both of the above; scheduled every 0.1 s for the teleport's life.
    void update2(float dt);

    // The rings; null before the points are given (or when the skin lacks them).
    engine::Sprite* getInSprite() const { return inSprite.get(); }
    engine::Sprite* getOutSprite() const { return outSprite.get(); }
    const engine::Color3B& getParticleColor() const { return particleColor; }

  private:
    // The swarm the particles fly in (null when the skin has no particle image).
    engine::Swarm* particles();
    // Where the rings stand, image or not.
    engine::Vec2 entrancePosition() const;
    engine::Vec2 exitPosition() const;

    engine::WeakPtr<engine::Sprite> inSprite;   // a child; not owned
    engine::WeakPtr<engine::Sprite> outSprite;  // a child; not owned
    engine::Color3B particleColor;
};

}  // namespace zelvor
