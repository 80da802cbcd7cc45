/*
 * Shows the skin's cube image stretched over a box and has the base class append the box's edges.
 * initWithPoints drops the old image and ends in setContentSize, which builds an image when there
 * is none and otherwise only resizes it.
 */
#include "elements/Rect2ElementNode.h"

#include "elements/ElementKinds.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"

namespace zelvor {

Rect2ElementNode* Rect2ElementNode::create() {
    return engine::createAutoreleased<Rect2ElementNode>();
}

bool Rect2ElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("rect2");
    setTag(kTagRect2);
    cubeSprite = nullptr;
    return true;
}

void Rect2ElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    // Cleared by hand so that setContentSize builds a new image even if something still keeps the
    // old one alive.
    cubeSprite = nullptr;
    applyBoxRule(a, b);
    setContentSize(engine::Size(extent.x, extent.y));
}

void Rect2ElementNode::setContentSize(const engine::Size& size) {
    BaseElementNode::setContentSize(size);
    extent = engine::Vec2(size.width, size.height);
    if (!cubeSprite.get()) {
        // The image's own default division into borders and middle applies.
        auto* cube = engine::NineSliceSprite::createWithSpriteFrameName(
            GameManager::shared()->getSkinName() + "_cube.png");
        if (!cube)
            return;
        cube->setAnchorPoint(engine::Vec2(0, 0));
        cube->setPosition(0, 0);
        addChild(cube);
        cubeSprite = cube;
    }
    cubeSprite.get()->setContentSize(size);
}

void Rect2ElementNode::appendLines() {
    appendBoxEdges();
}

}  // namespace zelvor
