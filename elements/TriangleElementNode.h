#pragma once
// The thorn: sits on its base centre (the first point) and points towards
// the second point along the larger of the two distances. Its two slanted
// sides kill the hero.

#include "elements/BaseElementNode.h"

namespace zelvor {

class TriangleElementNode : public BaseElementNode {
  public:
    static TriangleElementNode* create();
    bool init() override;
    void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) override;
    void appendLines() override;

    // Exactly one is true once the points are given.
    bool getPointsUp() const { return pointsUp; }
    bool getPointsDown() const { return pointsDown; }
    bool getPointsLeft() const { return pointsLeft; }
    bool getPointsRight() const { return pointsRight; }

  private:
    void clearDirection();

    bool pointsUp = false;
    bool pointsDown = false;
    bool pointsLeft = false;
    bool pointsRight = false;
};

}  // namespace zelvor
