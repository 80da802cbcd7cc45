#pragma once
// The box: a light frame around a dark fill, solid on all four edges.

#include "elements/BaseElementNode.h"
#include "engine/core/RefPtr.h"

namespace engine {
class ColorLayer;
}

namespace zelvor {

class RectElementNode : public BaseElementNode {
  public:
    static RectElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
    // Sets the size and the second point; builds the look on first use. Only
    // the frame follows later sizes (the editor's scale tool).
    void setContentSize(const engine::Size& size) override;

    // The outer layer; null until the first size change.
    engine::ColorLayer* getFrameLayer() const { return frameLayer.get(); }

  private:
    engine::WeakPtr<engine::ColorLayer> frameLayer;  // a child; not owned
};

}  // namespace zelvor
