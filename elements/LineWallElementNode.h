#pragma once
// The thin wall: a white bar the hero turns back from.

#include "elements/BaseElementNode.h"

namespace zelvor {

class LineWallElementNode : public BaseElementNode {
  public:
    static LineWallElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
};

}  // namespace zelvor
