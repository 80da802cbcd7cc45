#pragma once
// The collectable diamond: rocks on its own random rhythm; touching it adds
// one to the stored diamond count at once and takes it out of play.

#include "elements/BaseElementNode.h"
#include "engine/core/RefPtr.h"

namespace engine {
class Sprite;
}

namespace zelvor {

class DiamondElementNode : public BaseElementNode {
  public:
    static DiamondElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
    // Collects the diamond: "+1" in its block, the stored count plus one
    // (written at once), then inactive. Does nothing while inactive.
    void contact() override;
    // One rock to the right, to the left and back, then waits 1.0–2.0 s and
    // rocks again.
    void rotateDiamond();

    engine::Sprite* getDiamondSprite() const { return diamondSprite.get(); }

  private:
    engine::WeakPtr<engine::Sprite> diamondSprite;  // a child; not owned
};

}  // namespace zelvor
