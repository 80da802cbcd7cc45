#include "elements/JumpElementNode.h"

#include "app/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

namespace {
constexpr const char* kParticleKey = "update2";
}  // namespace

JumpElementNode* JumpElementNode::create() {
    return engine::createAutoreleased<JumpElementNode>();
}

bool JumpElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("jump");
    setTag(kTagJump);
    return true;
}

void JumpElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    applyPointRule(a, b);

    engine::Sprite* pad = createSkinSprite("_tramplin.png");
    if (pad) {
        pad->setAnchorPoint(engine::Vec2(0.5f, 0));
        pad->setPosition(0, 0);
        addChild(pad);
    }

    if (engine::Sprite* backing = createSkinSprite("_tramplinBacking.png")) {
        backing->setAnchorPoint(engine::Vec2(0.5f, 0));
        backing->setPosition(0, 0);
        backing->setOpacity(150);
        addChild(backing);
        // A quick vertical squash and release.
        backing->runAction(engine::ScaleLoop::create({0.15f, 1, 0.5f}, {0.05f, 1, 1}));
    }

    if (pad) {
        setContentSize(pad->getContentSize());
    } else {
        // Without its image the pad is as big as its slopes.
        const float kk = k();
        setContentSize(engine::Size(40 * kk, 30 * kk));
    }

    // Same key: a rebuild replaces the emitter instead of adding a second one.
    schedule([this](float dt) { update2(dt); }, 0.1f, kParticleKey);
}

void JumpElementNode::update2(float) {
    const float kk = k();
    const int size = randDU(trunc(3 * kk), trunc(10 * kk));
    const int alpha = randDU(100, 200);
    auto* particle =
        engine::ColorLayer::create(engine::Color4B(255, 255, 255, static_cast<uint8_t>(alpha)),
                                   static_cast<float>(size), static_cast<float>(size));
    const double w = getContentSize().width;
    const int x = randDU(trunc(-0.4 * w), trunc(0.3 * w));
    const float duration = static_cast<float>(randDU(2, 5)) / 10;
    const int rise = randDU(trunc(25 * kk), trunc(50 * kk));
    if (!particle)
        return;
    particle->setPosition(static_cast<float>(x), 0);
    addChild(particle);
    // The particle takes itself away when its flight ends, so a pad never
    // holds more than its last half second of them.
    particle->runAction(
        engine::FlyOff::create(duration, engine::Vec2(0, static_cast<float>(rise)), 0, 0));
}

void JumpElementNode::appendLines() {
    // A roof over the pad.
    const engine::Vec2 p = getP1();
    const float kk = k();
    lines.emplace_back(p + engine::Vec2(-20 * kk, 0), p + engine::Vec2(0, 30 * kk), kLineSpring);
    lines.emplace_back(p + engine::Vec2(20 * kk, 0), p + engine::Vec2(0, 30 * kk), kLineSpring);
}

}  // namespace zelvor
