#include "elements/DiamondElementNode.h"

#include <climits>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {
constexpr const char* kCountDiamondsKey = "countDiamonds";
}  // namespace

DiamondElementNode* DiamondElementNode::create() {
    return engine::createAutoreleased<DiamondElementNode>();
}

bool DiamondElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("diamond");
    setTag(kTagDiamond);
    diamondSprite = nullptr;
    return true;
}

void DiamondElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    diamondSprite = nullptr;
    applyPointRule(a, b);

    // The same diamond in every level skin.
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName("diamond4.png");
    if (sprite) {
        sprite->setScale(0.7f);
        sprite->setPosition(0, 0);
        addChild(sprite);
        diamondSprite = sprite;
    }
    rotateDiamond();

    if (sprite) {
        setContentSize(sprite->getContentSize());
    } else {
        // Without its image the diamond is as big as its pickup square.
        const float side = 40 * k();
        setContentSize(engine::Size(side, side));
    }
}

void DiamondElementNode::rotateDiamond() {
    engine::Sprite* sprite = diamondSprite.get();
    if (!sprite)
        return;
    // Each diamond on its own rhythm.
    const float pause = static_cast<float>(randDU(10, 20)) / 10;
    // The pause is drawn all the same, so that the random sequence stays
    // the one the game would see.
    if (!GameManager::shared()->getShowsDecorationMotion())
        return;
    engine::WeakPtr<DiamondElementNode> self(this);
    sprite->runAction(engine::Swing::create({0.3f, 20}, {0.3f, -20}, {0.15f, 0}, pause, [self] {
        if (DiamondElementNode* d = self.get())
            d->rotateDiamond();
    }));
}

void DiamondElementNode::appendLines() {
    // A square around the centre, drawn round the corners in order.
    const engine::Vec2 p = getP1();
    const float d = 20 * k();
    lines.emplace_back(engine::Vec2(p.x - d, p.y - d), engine::Vec2(p.x - d, p.y + d), kLinePickup);
    lines.emplace_back(engine::Vec2(p.x - d, p.y + d), engine::Vec2(p.x + d, p.y + d), kLinePickup);
    lines.emplace_back(engine::Vec2(p.x + d, p.y + d), engine::Vec2(p.x + d, p.y - d), kLinePickup);
    lines.emplace_back(engine::Vec2(p.x + d, p.y - d), engine::Vec2(p.x - d, p.y - d), kLinePickup);
}

void DiamondElementNode::contact() {
    // A collected diamond counts once, however many of its sides were crossed.
    if (!getIsActive())
        return;

    if (engine::Node* parent = getParent()) {
        const float kk = k();
        if (engine::Label* label = engine::Label::createWithTTF("+1", kFontFile, 35 * kk)) {
            label->setColor(engine::Color3B(226, 0, 122));
            label->setPosition(getPosition());
            parent->addChild(label);
            label->runAction(engine::Sequence::create(
                engine::Spawn::create(engine::MoveBy::create(1.0f, engine::Vec2(0, 100 * kk)),
                                      engine::FadeTo::create(1.0f, 0)),
                engine::RemoveSelf::create()));
        }
    }

    // Written through at once: an abrupt end of the run keeps the diamond.
    engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
    // The count stops at the largest int rather than wrapping to a debt.
    const int count = store->getIntegerForKey(kCountDiamondsKey, 0);
    store->setIntegerForKey(kCountDiamondsKey, count < INT_MAX ? count + 1 : INT_MAX);
    store->flush();

    setIsActive(false);

    if (GameObserver* observer = GameManager::shared()->getObserver())
        observer->onDiamond();
}

}  // namespace zelvor
