#include "elements/JumpElementNode.h"

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Swarm.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {
constexpr const char* kParticleKey = "update2";
constexpr const char* kSwarmName = "particles";
constexpr int kParticleZ = 0;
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
        if (GameManager::shared()->getShowsDecorationMotion())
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
    // The pad's particles fly in one swarm over its images; where nothing
    // is shown the particle is drawn all the same, for the random sequence.
    engine::Swarm* swarm =
        !GameManager::shared()->getShowsDecorationMotion()
            ? nullptr
            : engine::Swarm::join(this, kParticleZ, kSwarmName, true, []() -> engine::Node* {
                  return engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255), 0, 0);
              });
    const double w = getContentSize().width;
    const int x = randDU(trunc(-0.4 * w), trunc(0.3 * w));
    const float duration = static_cast<float>(randDU(2, 5)) / 10;
    const int rise = randDU(trunc(25 * kk), trunc(50 * kk));
    if (!swarm)
        return;
    engine::FlyingLook look;
    look.position = engine::Vec2(static_cast<float>(x), 0);
    look.opacity = static_cast<uint8_t>(alpha);
    const auto side = static_cast<float>(size);
    // Each particle goes when its flight ends, so a pad never holds more than
    // its last half second of them.
    swarm->add(look, engine::Size(side, side), engine::Color3B(255, 255, 255),
               engine::Flight(duration, engine::Vec2(0, static_cast<float>(rise)), false, 0, 0));
}

void JumpElementNode::appendLines() {
    // A roof over the pad.
    const engine::Vec2 p = getP1();
    const float kk = k();
    lines.emplace_back(p + engine::Vec2(-20 * kk, 0), p + engine::Vec2(0, 30 * kk), kLineSpring);
    lines.emplace_back(p + engine::Vec2(20 * kk, 0), p + engine::Vec2(0, 30 * kk), kLineSpring);
}

}  // namespace zelvor
