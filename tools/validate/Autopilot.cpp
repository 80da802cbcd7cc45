#include "tools/validate/Autopilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "play/PlayLevelLayer.h"
#include "ui/MainMenuLayer.h"

namespace zelvor {

namespace {

// One search covers one block: a hero that falls this far (times k) below
// where it started has lost that way, and elements farther than this above
// the goal cannot be met on the way to it.
constexpr float kFallOut = 400;
constexpr float kReachAbove = 1000;
// Positions the look-ahead predicted and the game produced agree to this.
constexpr float kPathTolerance = 0.01f;
// Frames to wait before searching again when a search found nothing better.
constexpr long kRetryFrames = 15;

// The start overlay, while it still takes taps.
bool startMenuShowing(engine::Node* node) {
    if (!node)
        return false;
    if (auto* menu = dynamic_cast<MainMenuLayer*>(node))
        return !menu->getResumeMode() && menu->getChildByTag(ModalLayer::kTapMenuTag);
    for (engine::Node* child : node->getChildren()) {
        if (startMenuShowing(child))
            return true;
    }
    return false;
}

// A block still building has the delayed call for its next element pending.
bool anyBuilding(PlayLevelLayer& level) {
    for (engine::Node* child : level.getChildren()) {
        if (auto* block = dynamic_cast<BlockNode*>(child);
            block && block->getNumberOfRunningActions() > 0)
            return true;
    }
    return false;
}

// The side walls every block adds, standing in for those of the blocks not
// stacked yet above `from`: the hero meets them as soon as it climbs past the
// top of the stack.
class WallsAbove {
  public:
    WallsAbove(engine::Array* into, float from) {
        const float kk = k();
        const float top = from + kReachAbove * kk;
        add(into, true, engine::Vec2(0, from), engine::Vec2(40 * kk, top));
        add(into, false, engine::Vec2(920 * kk, from), engine::Vec2(960 * kk, top));
    }
    ~WallsAbove() {
        for (const auto& wall : walls_)
            wall->cleanup();
    }
    WallsAbove(const WallsAbove&) = delete;
    WallsAbove& operator=(const WallsAbove&) = delete;

  private:
    void add(engine::Array* into, bool flip, engine::Vec2 a, engine::Vec2 b) {
        BaseElementNode* wall = createElementOfKind(kKindRectWall);
        if (!wall)
            return;
        wall->setNeedFlip(flip);
        wall->initWithPoints(a, b);
        wall->initLines();
        into->addObject(wall);
        walls_.emplace_back(wall);
    }
    std::vector<engine::RefPtr<BaseElementNode>> walls_;
};

// The elements whose lines lie between two heights, in the game's order.
engine::Array* elementsBetween(engine::Array* all, float low, float high) {
    engine::Array* near = engine::Array::create();
    if (!all)
        return near;
    for (const auto& item : *all) {
        auto* element = dynamic_cast<BaseElementNode*>(item.get());
        if (!element)
            continue;
        for (const Line& line : element->getLines()) {
            const float bottom = std::min(line.p1.y, line.p2.y);
            const float top = std::max(line.p1.y, line.p2.y);
            if (top >= low && bottom <= high) {
                near->addObject(element);
                break;
            }
        }
    }
    return near;
}

}  // namespace

ClimbLimits Autopilot::defaultLimits() {
    ClimbLimits limits;
    limits.highestFirst = true;
    limits.frameBudget = 400000;
    return limits;
}

Autopilot::Autopilot(const ClimbLimits& limits) : limits_(limits) {}

void Autopilot::tap(engine::Director& director) {
    const engine::Size w = director.getWinSize();
    // Mid-screen, below the score: no button lies there.
    director.queueTouch(engine::TouchPhase::Began, kTouchId,
                        engine::Vec2(0.5f * w.width, 0.4f * w.height));
    releasePending_ = true;
    ++stats_.taps;
}

void Autopilot::onFrame(engine::Director& director) {
    ++stats_.frames;
    if (releasePending_) {
        const engine::Size w = director.getWinSize();
        director.queueTouch(engine::TouchPhase::Ended, kTouchId,
                            engine::Vec2(0.5f * w.width, 0.4f * w.height));
        releasePending_ = false;
    }

    GameManager* gm = GameManager::shared();
    PlayLevelLayer* level = gm->getPlayLevelLayer();
    if (!level || !level->isRunning()) {
        hasPlan_ = false;
        return;
    }
    HeroNode* hero = level->getHero();
    if (!hero)
        return;
    if (hero->getIsDead()) {
        if (!stats_.heroDied) {
            stats_.heroDied = true;
            stats_.deathFrame = stats_.frames;
        }
        hasPlan_ = false;
        return;
    }

    Standing standing;
    const bool stands = standingOf(*hero, &standing);
    const float halfH = hero->getContentSize().height / 2;
    if (stands)
        stats_.highestFoot = std::max(stats_.highestFoot, standing.position.y - halfH);

    // The run begins with a tap on the start overlay, which is a jump too.
    if (!started_) {
        if (startMenuShowing(director.getRunningScene())) {
            if (stands && stats_.frames >= retryAt_) {
                tap(director);
                retryAt_ = stats_.frames + 5;
            }
            return;
        }
        started_ = true;
        retryAt_ = 0;
    }

    // A block stacked and built since the plan was made may change the way:
    // plan again from the next standing frame.
    if (hasPlan_ && stands && level->getNextBlockY() != plan_.stackTop && !anyBuilding(*level)) {
        ++stats_.replans;
        hasPlan_ = false;
    }
    if (hasPlan_ && follow(director, *hero))
        return;
    if (!stands) {
        waitingSince_ = -1;
        return;
    }
    if (waitingSince_ < 0)
        waitingSince_ = stats_.frames;
    stats_.longestWait = std::max(stats_.longestWait, stats_.frames - waitingSince_);
    if (stats_.frames < retryAt_)
        return;
    plan(director, *level, standing);
    if (hasPlan_)
        waitingSince_ = -1;
}

bool Autopilot::follow(engine::Director& director, const HeroNode& hero) {
    const long n = stats_.frames - plan_.root;
    // While a teleport carries the hero its position is the travel's, which a
    // window run may show before the frame's actions have moved it.
    if (n >= 1 && static_cast<size_t>(n) <= plan_.path.size() &&
        hero.getTeleportTarget().isZero()) {
        const engine::Vec2 expected = plan_.path[static_cast<size_t>(n - 1)];
        const engine::Vec2 at = hero.getPosition();
        if (std::fabs(expected.x - at.x) > kPathTolerance ||
            std::fabs(expected.y - at.y) > kPathTolerance) {
            ++stats_.deviations;
            hasPlan_ = false;
            return false;
        }
    }
    if (n >= plan_.arrival) {
        // Arrived: the next search starts from here, this frame.
        hasPlan_ = false;
        return false;
    }
    if (plan_.next < plan_.taps.size() && plan_.taps[plan_.next] == n) {
        tap(director);
        ++plan_.next;
    }
    return true;
}

void Autopilot::plan(engine::Director& director, PlayLevelLayer& level, const Standing& standing) {
    const float halfH = 20 * k();
    const float foot = standing.position.y - halfH;

    // The goal: the top of the lowest block that is higher than the hero's feet.
    BlockNode* next = nullptr;
    float goal = 0;
    for (engine::Node* child : level.getChildren()) {
        auto* block = dynamic_cast<BlockNode*>(child);
        if (!block)
            continue;
        const float top = block->getPositionY() + block->getContentSize().height;
        if (top > foot + 1 && (!next || top < goal)) {
            next = block;
            goal = top;
        }
    }
    // Nothing stacked above yet, or a block is still being built: wait.
    if (!next || anyBuilding(level))
        return;

    const float kk = k();
    ClimbGoal target;
    target.footHeight = goal;
    target.lostBelow =
        std::max(static_cast<float>(level.getBottomLimit()), standing.position.y - kFallOut * kk);
    engine::Array* near = elementsBetween(GameManager::shared()->getElements(),
                                          target.lostBelow - halfH * 4, goal + kReachAbove * kk);

    const auto started = std::chrono::steady_clock::now();
    const int stackTop = level.getNextBlockY();
    std::unique_ptr<WallsAbove> walls;
    if (static_cast<float>(stackTop) <= goal + kReachAbove * kk)
        walls = std::make_unique<WallsAbove>(near, static_cast<float>(stackTop));
    const ClimbResult result = searchClimb(near, standing, target, limits_, true);
    walls.reset();
    stats_.searchSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++stats_.plans;
    if (result.reached)
        ++stats_.plansReached;

    // No way up from here, nor anywhere higher to stand: let the hero run on.
    if (result.arrivalFrame == 0 ||
        (!result.reached && result.arrival.position.y <= standing.position.y)) {
        retryAt_ = stats_.frames + kRetryFrames;
        return;
    }
    hasPlan_ = true;
    plan_ = Plan();
    plan_.root = stats_.frames;
    plan_.taps = result.tapFrames;
    plan_.arrival = result.arrivalFrame;
    plan_.path = result.path;
    plan_.stackTop = stackTop;
    if (!plan_.taps.empty() && plan_.taps.front() == 0) {
        tap(director);
        plan_.next = 1;
    }
}

}  // namespace zelvor
