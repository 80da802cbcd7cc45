#pragma once
// The jump pad: sits on the first point; its two slopes launch the hero with
// the spring speed. It squashes forever and sends up white sparks.

#include "elements/BaseElementNode.h"

namespace zelvor {

class JumpElementNode : public BaseElementNode {
  public:
    static JumpElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;
    // Emits one rising particle; scheduled every 0.1 s for the pad's life.
    void update2(float dt);
};

}  // namespace zelvor
