#include "elements/LineWallElementNode.h"

#include <cmath>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/scene/Scene.h"

namespace zelvor {

LineWallElementNode* LineWallElementNode::create() {
    return engine::createAutoreleased<LineWallElementNode>();
}

bool LineWallElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("lineWall");
    setTag(kTagLineWall);
    return true;
}

void LineWallElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    applyBoxRule(a, b);
    const float kk = k();
    // The bar starts at the box's lower-left corner and runs along the
    // collision line to the upper-right one. (Turning it by the angle of
    // a − b, as walls once were, is the same for the vertical walls of the
    // library but drew any other wall off its line, mirrored to the left.)
    if (auto* bar = engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255), a.distance(b),
                                               25 * kk)) {
        bar->setAnchorPoint(engine::Vec2(0, 0.5f));
        bar->setPosition(0, 0);
        bar->setBatchTexture(levelAtlas());
        bar->setRotation(-std::atan2(extent.y, extent.x) * engine::kDegreesPerRadian);
        addChild(bar);
    }
    setContentSize(engine::Size(20 * kk, static_cast<float>(trunc(std::fabs(a.y - b.y)))));
}

void LineWallElementNode::appendLines() {
    lines.emplace_back(getP1(), getP2(), kLineSolid);
}

}  // namespace zelvor
