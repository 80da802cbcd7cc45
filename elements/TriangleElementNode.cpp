#include "elements/TriangleElementNode.h"

#include <cmath>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

TriangleElementNode* TriangleElementNode::create() {
    return engine::createAutoreleased<TriangleElementNode>();
}

bool TriangleElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("triangle");
    setTag(kTagTriangle);
    clearDirection();
    return true;
}

void TriangleElementNode::clearDirection() {
    pointsUp = pointsDown = pointsLeft = pointsRight = false;
}

void TriangleElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    clearDirection();

    // A tie goes to the vertical: a thorn dragged out diagonally stands up
    // (or hangs down).
    if (std::fabs(a.x - b.x) > std::fabs(a.y - b.y)) {
        if (a.x > b.x)
            pointsLeft = true;
        else
            pointsRight = true;
    } else {
        if (a.y > b.y)
            pointsDown = true;
        else
            pointsUp = true;
    }

    applyPointRule(a, b);

    // Both images show an upward thorn with its base centre at the middle
    // of the bottom edge; the thorn draws over its backing.
    engine::Sprite* backing = createSkinSprite("_thornBacking.png");
    engine::Sprite* thorn = createSkinSprite("_thorn.png");
    float rotation = 0;
    if (pointsDown)
        rotation = 180;
    else if (pointsLeft)
        rotation = 270;
    else if (pointsRight)
        rotation = 90;
    for (engine::Sprite* sprite : {backing, thorn}) {
        if (!sprite)
            continue;
        sprite->setAnchorPoint(engine::Vec2(0.5f, 0));
        sprite->setPosition(0, 0);
        sprite->setRotation(rotation);
        addChild(sprite);
    }

    if (thorn) {
        setContentSize(thorn->getContentSize());
    } else {
        // Without its image the thorn is as big as its deadly sides.
        const float kk = k();
        setContentSize(engine::Size(static_cast<float>(2 * trunc(16 * kk)),
                                    static_cast<float>(trunc(25 * kk))));
    }
}

void TriangleElementNode::appendLines() {
    // The size of the sides is fixed; only the direction comes from the points.
    const engine::Vec2 p = getP1();
    const float kk = k();
    const auto hb = static_cast<float>(trunc(16 * kk));
    const auto ht = static_cast<float>(trunc(25 * kk));
    engine::Vec2 base1, base2, tip;
    if (pointsDown) {
        base1 = {-hb, 0};
        base2 = {hb, 0};
        tip = {0, -ht};
    } else if (pointsLeft) {
        base1 = {0, hb};
        base2 = {0, -hb};
        tip = {-ht, 0};
    } else if (pointsRight) {
        base1 = {0, hb};
        base2 = {0, -hb};
        tip = {ht, 0};
    } else {
        base1 = {-hb, 0};
        base2 = {hb, 0};
        tip = {0, ht};
    }
    lines.emplace_back(p + base1, p + tip, kLineDeadly);
    lines.emplace_back(p + base2, p + tip, kLineDeadly);
}

}  // namespace zelvor
