#include "elements/BaseElementNode.h"

#include <algorithm>
#include <cmath>

#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"

namespace zelvor {

bool BaseElementNode::init() {
    if (!engine::Node::init())
        return false;
    lastPosition = engine::Vec2(0, 0);
    needFlip = false;
    isActive = true;
    scheduleUpdate();
    return true;
}

engine::Vec2 BaseElementNode::getP1() const {
    // Lines live in level coordinates: inside a block the block's own offset
    // is added; in the editor the canvas already is the level.
    if (auto* block = dynamic_cast<BlockNode*>(getParent())) {
        return getPosition() + block->getPosition();
    }
    return getPosition();
}

void BaseElementNode::setIsActive(bool v) {
    isActive = v;
    setVisible(v);
}

void BaseElementNode::update(float) {
    recordMovement();
}

void BaseElementNode::applyBoxRule(const engine::Vec2& a, const engine::Vec2& b) {
    // Min of the raw floats first, then cut: stored blocks always come back
    // as whole-number lower-left / upper-right corners.
    setPosition(static_cast<float>(trunc(std::min(a.x, b.x))),
                static_cast<float>(trunc(std::min(a.y, b.y))));
    extent = engine::Vec2(static_cast<float>(trunc(std::fabs(a.x - b.x))),
                          static_cast<float>(trunc(std::fabs(a.y - b.y))));
}

void BaseElementNode::applyPointRule(const engine::Vec2& a, const engine::Vec2& b) {
    setPosition(a);
    extent = b - a;
}

engine::Sprite* BaseElementNode::createSkinSprite(const std::string& suffix) {
    return engine::Sprite::createWithSpriteFrameName(GameManager::shared()->getSkinName() + suffix);
}

void BaseElementNode::initLines() {
    appendLines();
    // The hero's pass works from its own copy of the lines: tell it.
    GameManager::shared()->noteLinesChanged();
}

void BaseElementNode::appendBoxEdges() {
    const engine::Vec2 p1 = getP1();
    const engine::Vec2 p2 = getP2();
    const float d = k() + k();
    lines.emplace_back(engine::Vec2(p1.x - d, p1.y), engine::Vec2(p2.x + d, p1.y), kLineSolid);
    lines.emplace_back(engine::Vec2(p1.x, p1.y - d), engine::Vec2(p1.x, p2.y + d), kLineSolid);
    lines.emplace_back(engine::Vec2(p2.x, p1.y - d), engine::Vec2(p2.x, p2.y + d), kLineSolid);
    lines.emplace_back(engine::Vec2(p1.x - d, p2.y), engine::Vec2(p2.x + d, p2.y), kLineSolid);
}

engine::Texture2D* BaseElementNode::levelAtlas() {
    engine::Director* director = engine::Director::getInstance();
    engine::SpriteFrame* frame =
        director ? director->getSpriteFrameCache()->getSpriteFrameByName("diamond2.png") : nullptr;
    return frame ? frame->getTexture() : nullptr;
}

}  // namespace zelvor
