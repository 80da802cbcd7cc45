#pragma once
// The side wall of a block: the skin's wall image over the box (mirrored on
// the left side), solid on all four edges.

#include "elements/BaseElementNode.h"
#include "engine/core/RefPtr.h"

namespace engine {
class Sprite;
}

namespace zelvor {

class RectWallElementNode : public BaseElementNode {
  public:
    static RectWallElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
    // Sets the size and the second point; builds the image on first use,
    // mirrored when needFlip is set (so set the flag before the points).
    void setContentSize(const engine::Size& size) override;

    // The wall image; null until the first size change (or when the skin
    // lacks it).
    engine::Sprite* getWallSprite() const { return wallSprite.get(); }

  private:
    engine::WeakPtr<engine::Sprite> wallSprite;  // a child; not owned
};

}  // namespace zelvor
