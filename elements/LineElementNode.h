#pragma once
// The ground line: the hero lands on it from above and passes through it
// from below and from the sides. Drawn as the skin's ground image hanging
// below the line.

#include "elements/BaseElementNode.h"

namespace zelvor {

class LineElementNode : public BaseElementNode {
  public:
    static LineElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
};

}  // namespace zelvor
