#include "elements/TeleportElementNode.h"

#include <cmath>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Swarm.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {
constexpr const char* kParticleKey = "update2";
constexpr float kRingScale = 0.6f;
constexpr int kRingZ = 5;
constexpr int kCentreZ = 15;
constexpr int kParticleZ = 1;
constexpr float kParticleTime = 0.5f;
constexpr const char* kSwarmName = "particles";

// A random point on the circle of radius trunc(50·k) around the origin.
engine::Vec2 randomRimOffset() {
    const float r = static_cast<float>(trunc(50 * k()));
    // The factor turns degrees into radians. The angle is measured from the y axis, so 90 degrees
    // gives (r, 0) and 0 degrees gives (0, r).
    const float angle = static_cast<float>(randDU(0, 360) * 0.017453292);
    return engine::Vec2(std::sin(angle) * r, std::cos(angle) * r);
}
}  // namespace

TeleportElementNode* TeleportElementNode::create() {
    return engine::createAutoreleased<TeleportElementNode>();
}

bool TeleportElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("teleport");
    setTag(kTagTeleport);
    particleColor = engine::Color3B(62, 24, 95);
    return true;
}

void TeleportElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    inSprite = nullptr;
    outSprite = nullptr;
    applyPointRule(a, b);

    engine::Sprite* ring = createSkinSprite("_teleportIn.png");
    if (ring) {
        ring->setPosition(0, 0);
        ring->setScale(kRingScale);
        addChild(ring, kRingZ);
        inSprite = ring;
    }
    engine::Sprite* inCentre = createSkinSprite("_teleportInCenter.png");
    if (inCentre) {
        inCentre->setPosition(0, 0);
        addChild(inCentre, kCentreZ);
    }
    if (engine::Sprite* exitRing = createSkinSprite("_teleportOut.png")) {
        exitRing->setPosition(extent);
        exitRing->setScale(kRingScale);
        addChild(exitRing, kRingZ);
        outSprite = exitRing;
    }
    engine::Sprite* outCentre = createSkinSprite("_teleportOutCenter.png");
    if (outCentre) {
        outCentre->setPosition(extent);
        addChild(outCentre, kCentreZ);
    }

    // The entrance centre shrinks into its ring and jumps back; the exit
    // centre swells out of its ring and jumps back.
    const bool moving = GameManager::shared()->getShowsDecorationMotion();
    if (inCentre && moving) {
        inCentre->runAction(engine::ScaleLoop::create({0.5f, 0.8f, 0.8f}, {0.016f, 1.5f, 1.5f}));
    }
    if (outCentre && moving) {
        outCentre->runAction(engine::ScaleLoop::create({0.5f, 1.5f, 1.5f}, {0.016f, 0.8f, 0.8f}));
    }

    if (ring) {
        setContentSize(ring->getContentSize());
    } else {
        // Without its image the teleport is as big as its entrance cross.
        const auto side = static_cast<float>(2 * trunc(15 * k()));
        setContentSize(engine::Size(side, side));
    }

    // Same key: a rebuild replaces the emitter instead of adding a second one.
    schedule([this](float dt) { update2(dt); }, 0.1f, kParticleKey);
}

engine::Vec2 TeleportElementNode::entrancePosition() const {
    engine::Sprite* ring = inSprite.get();
    // Falls back to the point the ring would stand on, so that particles still have a centre
    // without it.
    return ring ? ring->getPosition() : engine::Vec2(0, 0);
}

engine::Vec2 TeleportElementNode::exitPosition() const {
    engine::Sprite* ring = outSprite.get();
    return ring ? ring->getPosition() : extent;
}

void TeleportElementNode::update2(float) {
    addParticle1();
    addParticle2();
}

engine::Swarm* TeleportElementNode::particles() {
    // Where nothing is shown, the particles' places are drawn all the same,
    // for the random sequence, and go nowhere.
    if (!GameManager::shared()->getShowsDecorationMotion())
        return nullptr;
    // Both rings' particles fly in one swarm between the rings and the centres.
    return engine::Swarm::join(this, kParticleZ, kSwarmName, false, []() -> engine::Node* {
        return createSkinSprite("_teleportParticle.png");
    });
}

void TeleportElementNode::addParticle1() {
    const engine::Vec2 centre = entrancePosition();
    const engine::Vec2 start = centre + randomRimOffset();
    engine::Swarm* swarm = particles();
    if (engine::Sprite* ring = inSprite.get())
        ring->setColor(particleColor);
    if (!swarm)
        return;
    // From the rim, unseen, into the centre.
    swarm->add({start, 50, 0, 0}, engine::Size(), particleColor,
               engine::Flight(kParticleTime, centre, true, 255, 0.5f));
}

void TeleportElementNode::addParticle2() {
    const engine::Vec2 centre = exitPosition();
    const engine::Vec2 target = centre + randomRimOffset();
    engine::Swarm* swarm = particles();
    if (engine::Sprite* ring = outSprite.get())
        ring->setColor(particleColor);
    if (!swarm)
        return;
    // From the centre, fully shown, out to the rim.
    swarm->add({centre, 255, 0.5f, 0.5f}, engine::Size(), particleColor,
               engine::Flight(kParticleTime, target, true, 50, 0));
}

void TeleportElementNode::appendLines() {
    // Two crosses: a probe meets the entrance from any side; the exit's cross
    // only marks where the hero comes out.
    const engine::Vec2 p1 = getP1();
    const engine::Vec2 p2 = getP2();
    // With k() at 1 the arms are 15 long: an entrance at (100, 200) gets a line from (85, 200) to
    // (115, 200) and one from (100, 185) to (100, 215).
    const auto r = static_cast<float>(trunc(15 * k()));
    lines.emplace_back(p1 + engine::Vec2(-r, 0), p1 + engine::Vec2(r, 0), kLineTeleportIn);
    lines.emplace_back(p1 + engine::Vec2(0, -r), p1 + engine::Vec2(0, r), kLineTeleportIn);
    lines.emplace_back(p2 + engine::Vec2(-r, 0), p2 + engine::Vec2(r, 0), kLineTeleportOut);
    lines.emplace_back(p2 + engine::Vec2(0, -r), p2 + engine::Vec2(0, r), kLineTeleportOut);
}

}  // namespace zelvor
