/*
 * Puts one skin image on a box node. initWithPoints clears the old image, lets applyBoxRule work
 * out the extent and hands it to setContentSize, which creates the sprite if there is none.
 * needFlip is read only at that moment, so a later change shows after the next initWithPoints.
 */
#include "elements/RectWallElementNode.h"

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

RectWallElementNode* RectWallElementNode::create() {
    return engine::createAutoreleased<RectWallElementNode>();
}

bool RectWallElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("rectWall");
    setTag(kTagRectWall);
    wallSprite = nullptr;
    return true;
}

void RectWallElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    wallSprite = nullptr;
    applyBoxRule(a, b);
    setContentSize(engine::Size(extent.x, extent.y));
}

void RectWallElementNode::setContentSize(const engine::Size& size) {
    BaseElementNode::setContentSize(size);
    extent = engine::Vec2(size.width, size.height);
    if (!wallSprite.get()) {
        engine::Sprite* wall = createSkinSprite("_wall.png");
        // Without the image the node still has its size and extent, so the edges do not depend on
        // the skin.
        if (!wall)
            return;
        // 20·k taller than the box, so that stacked blocks show no seam.
        const engine::Size image = wall->getContentSize();
        wall->setScale(size.width / image.width, (size.height + 20 * k()) / image.height);
        wall->setAnchorPoint(engine::Vec2(0, 0));
        wall->setPosition(0, 0);
        if (needFlip) {
            wall->setScaleX(-1);
            // Mirroring turns the image around its anchor; with the anchor on the right edge it
            // lands to the right of the origin, not to the left.
            wall->setAnchorPoint(engine::Vec2(1, 0));
        }
        addChild(wall);
        wallSprite = wall;
    }
    wallSprite.get()->setContentSize(size);
}

void RectWallElementNode::appendLines() {
    appendBoxEdges();
}

}  // namespace zelvor
