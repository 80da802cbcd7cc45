#pragma once
// The image box: the skin's cube image stretched over the box by its middle,
// solid on all four edges.

#include "elements/BaseElementNode.h"
#include "engine/core/RefPtr.h"

namespace engine {
class NineSliceSprite;
}

namespace zelvor {

class Rect2ElementNode : public BaseElementNode {
  public:
    static Rect2ElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
    // Sets the size and the second point; the image follows every size.
    void setContentSize(const engine::Size& size) override;

    // The stretched image; null until the first size change (or when the
    // skin lacks it).
    engine::NineSliceSprite* getCubeSprite() const { return cubeSprite.get(); }

  private:
    engine::WeakPtr<engine::NineSliceSprite> cubeSprite;  // a child; not owned
};

}  // namespace zelvor
