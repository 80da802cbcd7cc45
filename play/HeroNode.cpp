#include "play/HeroNode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/Line.h"
#include "engine/actions/Action.h"
#include "engine/core/SegmentFan.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Swarm.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

// Every hero's dust puffs share one count, so only one call in four emits.
uint32_t dustCounter = 0;
// Puffs lie under everything else of the level.
constexpr int kDustZ = 0;
constexpr const char* kDustName = "dust";

constexpr float kSpinPerFrame = 60.0f / 7.0f;  // square hero in the air
constexpr float kRollOnGround = 12.0f;         // disc hero
constexpr float kRollInAir = 18.0f;
constexpr float kTeleportTime = 0.3f;
constexpr float kTrailFadeTime = 0.2f;
constexpr int kBurstSquares = 20;
constexpr float kRadiansPerDegree = 0.017453292f;

// Fades a jump trail out and takes it off the level.
void fadeOutTrail(engine::Node* trail) {
    trail->runAction(engine::Sequence::create(engine::FadeTo::create(kTrailFadeTime, 0),
                                              engine::RemoveSelf::create()));
}

}  // namespace

HeroNode* HeroNode::create() {
    return engine::createAutoreleased<HeroNode>();
}

uint32_t HeroNode::getDustCounter() {
    return dustCounter;
}

void HeroNode::resetDustCounter() {
    dustCounter = 0;
}

bool HeroNode::init() {
    if (!Node::init())
        return false;
    const float kk = k();
    setContentSize(engine::Size(40 * kk, 40 * kk));

    GameManager* gm = GameManager::shared();
    engine::Sprite* image = engine::Sprite::create(gm->getCurrentSkinFilename());
    // Without its image the hero still plays, unseen, rather than failing the run.
    if (!image)
        image = engine::Sprite::create();
    sprite = image;
    addChild(image);

    snapsRotation = gm->getCurrentSkinType() != "circle";
    margin = 5;
    speedY = 0;
    speedX = 0;
    isDead = false;
    teleportTarget = engine::Vec2();
    trail = nullptr;
    right();
    gm->setHeroNode(this);
    touchLeft = touchRight = touchUp = onGround = wasOnGround = false;
    scheduleUpdate();
    return true;
}

void HeroNode::left() {
    speedX = -3 * k();
}
void HeroNode::right() {
    speedX = 3 * k();
}
void HeroNode::stopLeft() {
    speedX = 0;
}
void HeroNode::stopRight() {
    speedX = 0;
}
bool HeroNode::goToLeft() const {
    return speedX < 0;
}

int HeroNode::getRotation90(int angle) {
    // Same result as adding or subtracting 360 one turn at a time, without
    // looping over the thousands of turns a rolling disc piles up.
    long long a = angle;
    if (a < 0)
        a += 360 * ((-a + 359) / 360);
    if (a > 360)
        a -= 360 * ((a - 1) / 360);
    return trunc(static_cast<double>(a) / 90.0 + 0.5) * 90;
}

void HeroNode::endTeleport() {
    if (sprite)
        sprite->setVisible(true);
    teleportTarget = engine::Vec2();
}

void HeroNode::revive() {
    if (!lookahead)
        return;
    isDead = false;
    if (sprite)
        sprite->setVisible(true);
}

void HeroNode::alive() {
    if (sprite)
        sprite->setVisible(true);
}

HeroNode::Motion HeroNode::getMotion() const {
    Motion m;
    m.position = getPosition();
    m.speedX = speedX;
    m.speedY = speedY;
    m.onGround = onGround;
    m.wasOnGround = wasOnGround;
    m.touchLeft = touchLeft;
    m.touchRight = touchRight;
    m.touchUp = touchUp;
    m.leftHit = leftHit;
    m.rightHit = rightHit;
    m.upHit = upHit;
    m.downHit = downHit;
    m.teleportTarget = teleportTarget;
    m.platformDelta = platformDelta;
    m.rotation = sprite ? sprite->getRotation() : 0;
    return m;
}

void HeroNode::setMotion(const Motion& m) {
    setPosition(m.position);
    speedX = m.speedX;
    speedY = m.speedY;
    onGround = m.onGround;
    wasOnGround = m.wasOnGround;
    touchLeft = m.touchLeft;
    touchRight = m.touchRight;
    touchUp = m.touchUp;
    leftHit = m.leftHit;
    rightHit = m.rightHit;
    upHit = m.upHit;
    downHit = m.downHit;
    teleportTarget = m.teleportTarget;
    platformDelta = m.platformDelta;
    if (sprite)
        sprite->setRotation(m.rotation);
}

void HeroNode::update(float) {
    ++updateCount;
    const float kk = k();
    const float halfW = getContentSize().width / 2;
    const float halfH = getContentSize().height / 2;

    platformDelta = engine::Vec2();
    const engine::Vec2 from = getPosition();
    const engine::Vec2 to = from + engine::Vec2(speedX, speedY);
    touchLeft = touchRight = touchUp = onGround = false;
    leftHit = rightHit = upHit = downHit = engine::Vec2();

    if (teleportTarget.isZero()) {
        GameManager* gm = GameManager::shared();
        const engine::Vec2 target = checkContactForArray(gm->getElements(), from, to);
        checkContactForArray(gm->getTestElements(), from, to);

        if (!target.isZero()) {
            sprite->setVisible(false);
            teleportTarget = target;
            runAction(
                engine::Sequence::create(engine::MoveTo::create(kTeleportTime, target),
                                         engine::CallFunc::create([this] { endTeleport(); })));
        } else {
            const float gravity = kGravity * kk;
            if (onGround && speedY <= 0) {
                speedY = 0;
                setPosition(getPositionX() + platformDelta.x, downHit.y + halfH + platformDelta.y);
            } else {
                speedY -= gravity;
            }
            if (touchUp) {
                // A ceiling stops the rise and pulls once more.
                if (speedY > 0)
                    speedY = 0;
                speedY -= gravity;
            }
            if (touchLeft && speedX < 0) {
                setPositionX(leftHit.x + halfW);
                speedX = 0;
                right();
            }
            if (touchRight && speedX > 0) {
                setPositionX(rightHit.x - halfW);
                speedX = 0;
                left();
            }
        }
        setPosition(getPosition() + engine::Vec2(speedX, speedY));
    }

    // Nothing below decides where the hero goes next.
    if (lookahead) {
        wasOnGround = onGround;
        return;
    }

    // Spin: a square hero turns in the air and shows a flat side on the ground.
    if (!onGround) {
        if (snapsRotation)
            sprite->setRotation(sprite->getRotation() +
                                (speedX > 0 ? kSpinPerFrame : -kSpinPerFrame));
    } else {
        if (snapsRotation)
            sprite->setRotation(getRotation90(trunc(sprite->getRotation())));
        if (engine::Node* t = trail.get(); t && speedY <= 0) {
            fadeOutTrail(t);
            trail = nullptr;
        }
    }

    // Landing: every hero, discs too, touches down on a flat side.
    if (onGround != wasOnGround) {
        if (onGround && speedY <= 0)
            sprite->setRotation(getRotation90(trunc(sprite->getRotation())));
        wasOnGround = onGround;
    }

    if (!snapsRotation) {
        const float roll = onGround ? kRollOnGround : kRollInAir;
        sprite->setRotation(sprite->getRotation() + (speedX > 0 ? roll : -roll));
    }

    addParticle(0);

    if (engine::Node* t = trail.get())
        t->setPosition(getPosition());
}

int tapJumpSpeed() {
    return trunc(kTapJumpSpeed * k());
}

void HeroNode::jump(int speed) {
    // The game over overlay swallows taps but not the jump key.
    if (isDead || !onGround || speedY > 0)
        return;
    const float kk = k();
    // A ring of dust around the feet; the shared counter lets every fourth through.
    for (int i = 0; !lookahead && i < 20; ++i)
        addParticle(trunc(static_cast<float>((i - 10) * 6) * kk));
    speedY = static_cast<float>(speed);
    if (lookahead)
        return;

    GameManager* gm = GameManager::shared();
    if (GameObserver* o = gm->getObserver())
        o->onJump(speed);
    gm->playSoundJump();

    // Only spring jumps are faster than a tap, and only they leave a trail.
    if (jumpObserver && speed > kTapJumpSpeed * kk) {
        // A pad can relaunch the hero before it ever lands; let the old trail go
        // instead of leaving it in the level for the rest of the run.
        if (engine::Node* old = trail.get())
            fadeOutTrail(old);
        trail = jumpObserver->trailForSpringJump();
    }
}

void HeroNode::addParticle(int dx) {
    ++dustCounter;
    if (dustCounter % 4 != 0)
        return;
    engine::Node* parent = getParent();
    if (!onGround || speedY > 0 || !parent)
        return;

    const float kk = k();
    const int size = randDU(trunc(5 * kk), trunc(15 * kk));
    const int alpha = randDU(200, 250);
    // Every puff of the level flies in one swarm at the puffs' depth, drawn
    // through the atlas's white texel in one batch with the level.
    engine::Swarm* dust =
        engine::Swarm::join(parent, kDustZ, kDustName, true, []() -> engine::Node* {
            engine::ColorLayer* stamp =
                engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255), 0, 0);
            if (stamp)
                stamp->setBatchTexture(BaseElementNode::levelAtlas());
            return stamp;
        });
    if (!dust)
        return;

    const engine::Vec2 p = getPosition();
    const float w = getContentSize().width;
    const float h = getContentSize().height;
    engine::FlyingLook look;
    look.opacity = static_cast<uint8_t>(alpha);
    int direction = 1;
    if (dx != 0) {
        look.position = engine::Vec2(p.x, p.y - h / 2);
    } else if (speedX > 0) {
        look.position = engine::Vec2(p.x - w / 2, p.y - h / 2);
        direction = -1;
    } else {
        look.position = engine::Vec2(p.x + w / 2, p.y - h / 2);
        direction = 1;
    }

    // Without a given spread the puff flies backwards from the trailing corner.
    if (dx == 0)
        dx = randDU(trunc(5 * kk), trunc(15 * kk)) * direction;
    const float duration = static_cast<float>(randDU(2, 5)) / 10.0f;
    const int rise = randDU(trunc(15 * kk), trunc(40 * kk));
    const auto side = static_cast<float>(size);
    dust->add(
        look, engine::Size(side, side), engine::Color3B(255, 255, 255),
        engine::Flight(duration, engine::Vec2(static_cast<float>(dx), static_cast<float>(rise)),
                       false, 0, 0));
}

engine::Vec2 HeroNode::checkContactForArray(engine::Array* array, const engine::Vec2& from,
                                            const engine::Vec2& to) {
    engine::Vec2 result;
    // Play has no editor guides: that pass costs nothing.
    if (!array || array->count() == 0)
        return result;

    const float w = getContentSize().width;
    const float h = getContentSize().height;
    const float m = static_cast<float>(margin);
    const engine::Vec2 ends[kProbes] = {
        to + engine::Vec2(-(w / 2 + m), 0),  // left
        to + engine::Vec2(w / 2 + m, 0),     // right
        to + engine::Vec2(0, h / 2 + m),     // up
        // The hero is square: the down probe reaches as far as the others.
        to + engine::Vec2(0, -(w / 2 + m)),
    };
    const engine::SegmentFan fan(from, ends, kProbes);

    ElementLines& prepared = linesFor(array);
    // A look-ahead keeps the lines it started with: nothing changes them while it runs.
    prepared.prepare(array, elementLinesFixed ? 0 : GameManager::shared()->getLinesRevision());
    passDisturbed = false;
    // Lines in array order, so their elements come in array order; an
    // element with none in reach has nothing to meet.
    const std::vector<ElementLines::Entry>& entries = prepared.entries();
    const uint64_t revision = array->getRevision();
    size_t current = entries.size();
    bool skipping = false;
    size_t afresh = 0;
    // Held while a reaction may run: it can end the element's last owner.
    engine::RefPtr<BaseElementNode> hold;
    // One line of the pass; false when the rest of the pass reads the
    // elements afresh, from array index `afresh` on.
    auto visit = [&](size_t line) {
        const size_t e = prepared.entryOf(line);
        const ElementLines::Entry& entry = entries[e];
        if (e != current) {
            current = e;
            skipping = !entry.element->getIsActive();
            hold = skipping ? nullptr : entry.element;
        }
        if (skipping)
            return true;
        const engine::FanLine& fanLine = prepared.line(line);
        const engine::SegmentFan::LineQuery q = fan.query(fanLine);
        const bool goesOn = probeLine(entry.element, !entry.ground, fan, fanLine, q,
                                      prepared.lineType(line), result);
        if (!passDisturbed)
            return true;
        if (elementLinesFixed && array->getRevision() == revision) {
            // Over fixed lines what was found in reach still holds: the pass
            // goes on with it as it would over the elements read afresh.
            passDisturbed = false;
            skipping = !goesOn;
            return true;
        }
        // A reaction that reached beyond the hero may have changed the
        // elements: the rest of the pass reads them as they are now.
        if (goesOn)
            contactWithLines(entry.element, fan, line - entry.first + 1, result);
        hold = nullptr;
        afresh = entry.index + 1;
        return false;
    };

    if (elementLinesFixed) {
        // How much the speed may change a frame, for guessing where the hero goes.
        if (!(drift > 0))
            drift = kGravity * k();
        prepared.crossable(fan, engine::SegmentFan::kAll, kDown, drift, crossList);
        for (const uint32_t line : crossList) {
            if (!visit(line))
                return contactFrom(array, afresh, fan, result);
        }
        return result;
    }
    prepared.markCrossable(fan, engine::SegmentFan::kAll, kDown, lineMarks);
    // Each word is cleared as it is read, ready for the next pass.
    for (size_t word = 0; word < lineMarks.size(); ++word) {
        for (uint64_t bits = std::exchange(lineMarks[word], 0); bits != 0; bits &= bits - 1) {
            if (!visit(word * 64 + static_cast<size_t>(__builtin_ctzll(bits)))) {
                std::fill(lineMarks.begin() + static_cast<std::ptrdiff_t>(word), lineMarks.end(),
                          0);
                return contactFrom(array, afresh, fan, result);
            }
        }
    }
    return result;
}

ElementLines& HeroNode::linesFor(const engine::Array* array) {
    // Two arrays each frame (elements, editor guides): one slot each, the
    // older one taken for an array not seen before.
    for (int i = 0; i < 2; ++i) {
        if (contactLines[i].isFor(array)) {
            newestLines = i;
            return contactLines[i];
        }
    }
    newestLines = 1 - newestLines;
    return contactLines[newestLines];
}

engine::Vec2 HeroNode::contactFrom(engine::Array* array, size_t start,
                                   const engine::SegmentFan& fan, engine::Vec2& result) {
    // Indexes, not iterators: a reaction (death, game over) may reach code
    // that changes the array.
    for (size_t i = start; i < array->count(); ++i) {
        auto* element = dynamic_cast<BaseElementNode*>(array->getObjectAtIndex(i));
        if (!element || !element->getIsActive())
            continue;
        contactWithLines(element, fan, 0, result);
    }
    return result;
}

void HeroNode::contactWithLines(BaseElementNode* element, const engine::SegmentFan& fan,
                                size_t from, engine::Vec2& result) {
    engine::RefPtr<BaseElementNode> hold;
    // Ground lines only count from above.
    const bool sidesCount = element->getTag() != kTagLine;
    const int reach = sidesCount ? engine::SegmentFan::kAll : kDown;

    const std::vector<Line>& lines = element->getLines();
    for (size_t j = from; j < lines.size(); ++j) {
        const Line& line = lines[j];
        engine::SegmentFan::LineQuery q;
        const engine::FanLine live(line.p1, line.p2);
        if (!fan.mayCross(live, reach, q))
            continue;
        if (!hold)
            hold = element;
        if (!probeLine(element, sidesCount, fan, live, q, line.type, result))
            return;
    }
}

bool HeroNode::probeLine(BaseElementNode* element, bool sidesCount, const engine::SegmentFan& fan,
                         const engine::FanLine& line, const engine::SegmentFan::LineQuery& q,
                         int lineType, engine::Vec2& result) {
    engine::Vec2 hit;
    // Each probe's own bound first: most lines in reach of one probe are
    // out of reach of the others.
    auto crosses = [&](int probe) {
        return fan.mayCrossWith(line, probe, q) && fan.cross(probe, line, q, &hit);
    };
    bool goesOn = true;
    if (sidesCount) {
        if (crosses(kLeft))
            goesOn = sideProbeHit(Probe::Left, element, lineType, hit, result);
        if (goesOn && crosses(kRight))
            goesOn = sideProbeHit(Probe::Right, element, lineType, hit, result);
        if (goesOn && crosses(kUp))
            goesOn = sideProbeHit(Probe::Up, element, lineType, hit, result);
    }
    if (goesOn && crosses(kDown))
        goesOn = downProbeHit(element, lineType, hit, result);
    return goesOn;
}

bool HeroNode::sideProbeHit(Probe probe, BaseElementNode* element, int lineType,
                            const engine::Vec2& hit, engine::Vec2& result) {
    switch (lineType) {
        case kLinePickup:
            passDisturbed = true;
            element->contact();
            return false;
        case kLineDeadly:
            passDisturbed = true;
            dead();
            break;
        case kLineSpring:
            passDisturbed = true;
            // Launches only when an earlier line of this pass put the hero on the ground.
            jump(trunc(kPadJumpSpeed * k()));
            if (probe == Probe::Left)
                touchLeft = false;
            if (probe == Probe::Right)
                touchRight = false;
            if (probe == Probe::Up)
                touchUp = false;
            break;
        case kLineTeleportIn:
            result = element->getP2();
            break;
        case kLineTeleportOut:
            break;
        default:
            // Solid: the nearest hit per side wins; a side hit turns the hero at once.
            if (probe == Probe::Left) {
                if (leftHit.isZero() || hit.x > leftHit.x)
                    leftHit = hit;
                touchLeft = true;
                right();
            } else if (probe == Probe::Right) {
                if (rightHit.isZero() || hit.x < rightHit.x)
                    rightHit = hit;
                touchRight = true;
                left();
            } else {
                if (upHit.isZero() || hit.y < upHit.y)
                    upHit = hit;
                touchUp = true;
            }
            break;
    }
    return true;
}

bool HeroNode::downProbeHit(BaseElementNode* element, int lineType, const engine::Vec2& hit,
                            engine::Vec2& result) {
    platformDelta = element->getDelta();
    switch (lineType) {
        case kLinePickup:
            passDisturbed = true;
            element->contact();
            return false;
        case kLineDeadly:
            passDisturbed = true;
            dead();
            break;
        case kLineSpring:
            passDisturbed = true;
            // Standing on the pad for the moment of the jump: launches only when falling.
            onGround = true;
            jump(trunc(kPadJumpSpeed * k()));
            onGround = false;
            break;
        case kLineTeleportIn:
            result = element->getP2();
            break;
        case kLineTeleportOut:
            break;
        default:
            if (downHit.isZero() || hit.y > downHit.y)
                downHit = hit;
            onGround = true;
            break;
    }
    return true;
}

void HeroNode::dead() {
    if (isDead)
        return;
    isDead = true;
    // A look-ahead's death is only an answer for the search.
    if (lookahead)
        return;
    GameManager* gm = GameManager::shared();
    if (GameObserver* o = gm->getObserver())
        o->onDead();

    unscheduleUpdate();
    if (sprite)
        sprite->setVisible(false);

    // The hero bursts into squares that fly apart from where it died; a
    // look-ahead hero, in no level, has nowhere to show them.
    const float kk = k();
    const float w = getContentSize().width;
    const float h = getContentSize().height;
    for (int i = 0; getParent() && i < kBurstSquares; ++i) {
        const int opacity = randDU(200, 250);
        engine::ColorLayer* square = engine::ColorLayer::create(
            engine::Color4B(255, 255, 255, static_cast<uint8_t>(opacity)), w, h);
        if (!square)
            continue;
        square->setPosition(-w / 2, -h / 2);
        const float angle = static_cast<float>(randDU(0, 360)) * kRadiansPerDegree;
        const float distance = static_cast<float>(randDU(trunc(100 * kk), trunc(150 * kk)));
        const float duration = static_cast<float>(randDU(5, 10)) / 20.0f;
        square->setBatchTexture(BaseElementNode::levelAtlas());
        addChild(square);
        square->runAction(engine::FlyOff::create(
            duration, engine::Vec2(std::sin(angle) * distance, std::cos(angle) * distance), 70, 0));
    }

    gm->shake();
    gm->showGameOver();
}

}  // namespace zelvor
