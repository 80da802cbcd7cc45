#include "tools/validate/ClimbSearch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/RefPtr.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"

namespace zelvor {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Far below any level: two spots where a fresh look-ahead hero lands once,
// so that it stands (the only way to make the game's hero stand is to let it
// land). Spot B has a ceiling just above the hero, for the frames on which a
// low ceiling leaves the hero with speed −0.5·k.
constexpr float kVoidFloorA = -100000;
constexpr float kVoidFloorB = -200000;

// Standing frames are told apart to the nearest point. Frames of one run
// along a platform are 3·k apart, so they never merge; two runs that differ
// by less than a point are taken as one, which can only ever hide a way up
// (every route reported is played in full), never invent one.
uint64_t keyOf(const Standing& s) {
    const int64_t qx = std::llround(static_cast<double>(s.position.x)) + (1 << 19);
    const int64_t qy = std::llround(static_cast<double>(s.position.y)) + (int64_t{1} << 39);
    return (static_cast<uint64_t>(qx) & 0xFFFFF) |
           ((static_cast<uint64_t>(qy) & 0xFFFFFFFFFFull) << 20) | (uint64_t{s.speedX > 0} << 60) |
           (uint64_t{s.speedY < 0} << 61);
}

// While a search runs the game manager points at the searched elements and
// hears from no layer, so look-ahead heroes cannot reach the real run:
// their deaths shake nothing and end nothing, their jumps make no sound and
// no trace event. Everything is put back on the way out, the shared dust
// count included (its phase decides which of the real hero's frames raise
// dust).
class LookaheadScope {
  public:
    explicit LookaheadScope(engine::Array* world)
        : gm_(GameManager::shared()),
          elements_(gm_->getElements()),
          testElements_(gm_->getTestElements()),
          hero_(gm_->getHeroNode()),
          level_(gm_->getPlayLevelLayer()),
          hud_(gm_->getPlayInterfaceLayer()),
          observer_(gm_->getObserver()),
          dust_(HeroNode::getDustCounter()),
          random_(saveRandom()) {
        audio_ = engine::Director::getInstance()->getAudioEngine();
        effects_ = audio_->getEffectObserver();
        audio_->setEffectObserver(nullptr);
        gm_->setElements(world);
        gm_->setTestElements(engine::Array::create());
        gm_->setPlayLevelLayer(nullptr);
        gm_->setPlayInterfaceLayer(nullptr);
        gm_->setObserver(nullptr);
    }

    ~LookaheadScope() {
        // A hero without a parent counts dust calls but raises none.
        if (HeroNode::getDustCounter() % 4 != dust_ % 4) {
            engine::RefPtr<HeroNode> counter(HeroNode::create());
            if (counter) {
                while (HeroNode::getDustCounter() % 4 != dust_ % 4)
                    counter->addParticle(0);
                counter->cleanup();
            }
        }
        gm_->setElements(elements_.get());
        gm_->setTestElements(testElements_.get());
        gm_->setHeroNode(hero_.get());
        gm_->setPlayLevelLayer(level_.get());
        gm_->setPlayInterfaceLayer(hud_.get());
        gm_->setObserver(observer_);
        audio_->setEffectObserver(effects_);
        // Dying look-ahead heroes burst with random squares; the run never saw them.
        restoreRandom(random_);
    }

    LookaheadScope(const LookaheadScope&) = delete;
    LookaheadScope& operator=(const LookaheadScope&) = delete;

  private:
    GameManager* gm_;
    engine::RefPtr<engine::Array> elements_;
    engine::RefPtr<engine::Array> testElements_;
    engine::WeakPtr<HeroNode> hero_;
    engine::WeakPtr<PlayLevelLayer> level_;
    engine::WeakPtr<PlayInterfaceLayer> hud_;
    GameObserver* observer_;
    uint32_t dust_;
    RandomState random_;
    engine::AudioEngine* audio_ = nullptr;
    engine::AudioEngine::EffectObserver effects_;
};

// The searched elements: the given ones without diamonds, in their order,
// then the two landing spots.
class SearchWorld {
  public:
    explicit SearchWorld(const engine::Array* elements) : array_(engine::Array::create()) {
        if (elements) {
            for (const auto& item : *elements) {
                auto* element = dynamic_cast<BaseElementNode*>(item.get());
                if (element && element->getTag() != kTagDiamond)
                    array_->addObject(element);
            }
        }
        const float kk = k();
        addSpot(kKindLine, {0, kVoidFloorA}, {960 * kk, kVoidFloorA});
        addSpot(kKindLine, {0, kVoidFloorB}, {960 * kk, kVoidFloorB});
        addSpot(kKindRect, {0, kVoidFloorB + 40 * kk + 2}, {960 * kk, kVoidFloorB + 80 * kk});
    }

    ~SearchWorld() {
        for (const auto& spot : spots_)
            spot->cleanup();
    }

    engine::Array* array() const { return array_.get(); }

  private:
    void addSpot(int kind, engine::Vec2 a, engine::Vec2 b) {
        BaseElementNode* element = createElementOfKind(kind);
        if (!element)
            return;
        element->initWithPoints(a, b);
        element->initLines();
        array_->addObject(element);
        spots_.emplace_back(element);
    }

    engine::RefPtr<engine::Array> array_;
    std::vector<engine::RefPtr<BaseElementNode>> spots_;
};

// One look-ahead hero and the teleport it may be travelling through. Steps
// as a frame of the game does: the hero's update, then its actions that were
// started before this frame. The hero is made once and put back into each
// branch's first moment, after a death too.
class Walker {
  public:
    ~Walker() { end(); }

    // The hero standing as `s`, as if a fresh hero had landed on a landing
    // spot and been carried there; false when the game's hero cannot be made
    // to stand that way.
    bool restore(const Standing& s) {
        const int spot = s.speedY < 0 ? 1 : 0;
        if (!landed_[spot] && !land(spot))
            return false;
        if (!hero_) {
            hero_ = HeroNode::create();
            if (!hero_)
                return false;
            // Nothing changes the searched elements while the search runs,
            // and nothing of the hero is seen or heard.
            hero_->setLookahead(true);
        }
        HeroNode* hero = hero_.get();
        hero->revive();
        hero->stopAllActions();
        teleport_ = nullptr;
        held_ = false;
        const HeroNode::Motion& landing = *landed_[spot];
        hero->setMotion(landing);
        if (!landing.onGround || landing.speedY != s.speedY)
            return false;
        hero->setPosition(s.position);
        if (s.speedX < 0)
            hero->left();
        else
            hero->right();
        return true;
    }

    // A tap: the touch jumps the hero as it comes in, and the play level, which
    // steps after the hero, asks once more while the finger is down. That second
    // ask only counts when a ceiling has stopped the jump at once.
    void tap() {
        hero_->jump(tapJumpSpeed());
        held_ = true;
    }

    void step() {
        HeroNode* hero = hero_.get();
        hero->update(kFrame);
        if (held_) {
            held_ = false;
            hero->jump(tapJumpSpeed());
        }
        if (teleport_) {
            teleport_->step(kFrame);
            if (teleport_->isDone()) {
                hero->stopAction(teleport_.get());
                teleport_ = nullptr;
            }
        } else if (!hero->getTeleportTarget().isZero()) {
            // Started by this update: its first step comes with the next frame.
            teleport_ = hero->getActionByTag(engine::Action::kInvalidTag);
        }
    }

    HeroNode* hero() const { return hero_.get(); }

    void end() {
        if (hero_)
            hero_->cleanup();
        hero_ = nullptr;
        teleport_ = nullptr;
        held_ = false;
    }

  private:
    // A fresh hero dropped onto landing spot A (0) or B (1, under a low
    // ceiling) for one frame: the moment every branch of that kind starts from.
    bool land(int spot) {
        engine::RefPtr<HeroNode> fresh(HeroNode::create());
        if (!fresh)
            return false;
        const float halfH = fresh->getContentSize().height / 2;
        fresh->setPosition(480 * k(), (spot == 1 ? kVoidFloorB : kVoidFloorA) + halfH);
        fresh->update(kFrame);
        landed_[spot] = fresh->getMotion();
        fresh->cleanup();
        return true;
    }

    engine::RefPtr<HeroNode> hero_;
    engine::RefPtr<engine::Action> teleport_;
    bool held_ = false;
    std::optional<HeroNode::Motion> landed_[2];
};

struct Found {
    Standing standing;
    long time;  // steps after the start
    int taps;
    int via;  // the found frame whose tap began the branch; −1 for the start
};

// The limits for a climb from `start` to `goal`: a climb taller than the
// limits' height gets their budget and taps in proportion.
ClimbLimits scaledFor(ClimbLimits limits, const Standing& start, const ClimbGoal& goal) {
    const double climb = static_cast<double>(goal.footHeight) - (start.position.y - 20 * k());
    if (limits.budgetHeight <= 0 || !(climb > limits.budgetHeight))
        return limits;
    const double scale = std::min(climb / limits.budgetHeight, 1.0e4);
    limits.frameBudget = static_cast<long>(static_cast<double>(limits.frameBudget) * scale);
    limits.maxTaps = static_cast<int>(static_cast<double>(limits.maxTaps) * scale);
    return limits;
}

class Search {
  public:
    Search(const ClimbGoal& goal, const ClimbLimits& limits) : goal_(goal), limits_(limits) {}

    ClimbResult run(const Standing& start, bool recordPath) {
        halfH_ = 20 * k();
        result_.highestCentre = start.position.y;
        result_.highestFoot = start.position.y - halfH_;
        if (!remember(start, 0, 0, -1))
            return result_;  // cannot happen for the first frame
        if (goalIndex_ < 0 && walker_.restore(start))
            walk(walker_, 0, 0, -1);
        while (goalIndex_ < 0 && !(queue_.empty() && heap_.empty()) && !result_.budgetSpent) {
            const int index = pop();
            const Found from = found_[static_cast<size_t>(index)];
            if (!walker_.restore(from.standing))
                continue;
            walker_.tap();
            walk(walker_, from.time, from.taps + 1, index);
            // Frames made by this branch are released as it ends.
            if (engine::AutoreleasePool* pool = engine::AutoreleasePool::current())
                pool->drain();
        }
        result_.standings = static_cast<int>(found_.size());
        finish(start, recordPath);
        return result_;
    }

  private:
    // False when the frame was already found (its future is known).
    bool remember(const Standing& s, long time, int taps, int via) {
        if (!seen_.insert(keyOf(s)).second)
            return false;
        found_.push_back({s, time, taps, via});
        const int index = static_cast<int>(found_.size()) - 1;
        const float foot = s.position.y - halfH_;
        if (foot > result_.highestFoot || bestIndex_ < 0) {
            result_.highestFoot = std::max(result_.highestFoot, foot);
            bestIndex_ = index;
        }
        if (foot >= goal_.footHeight - 1) {
            goalIndex_ = index;
        } else if (taps < limits_.maxTaps) {
            push(index);
        }
        return true;
    }

    // Plays the hero on, without taps, until it dies, falls out, stays in the
    // air too long, or stands where the search already stood.
    void walk(Walker& walker, long time, int taps, int via) {
        int air = 0;
        while (goalIndex_ < 0) {
            if (result_.framesSimulated >= limits_.frameBudget) {
                result_.budgetSpent = true;
                return;
            }
            walker.step();
            ++time;
            ++result_.framesSimulated;
            HeroNode* hero = walker.hero();
            if (hero->getIsDead()) {
                ++result_.deaths;
                return;
            }
            const engine::Vec2 p = hero->getPosition();
            result_.highestCentre = std::max(result_.highestCentre, p.y);
            if (p.y < goal_.lostBelow)
                return;
            Standing s;
            if (standingOf(*hero, &s)) {
                air = 0;
                if (!remember(s, time, taps, via))
                    return;
            } else if (++air > limits_.maxAirFrames) {
                return;
            }
        }
    }

    // The route to the goal, or to the highest place the hero stood.
    void finish(const Standing& start, bool recordPath) {
        const int index = goalIndex_ >= 0 ? goalIndex_ : bestIndex_;
        if (index < 0)
            return;
        const Found& goal = found_[static_cast<size_t>(index)];
        result_.reached = goalIndex_ >= 0;
        result_.taps = goal.taps;
        result_.arrivalFrame = goal.time;
        result_.arrival = goal.standing;
        for (int v = goal.via; v >= 0; v = found_[static_cast<size_t>(v)].via)
            result_.tapFrames.insert(result_.tapFrames.begin(),
                                     found_[static_cast<size_t>(v)].time);
        if (!recordPath)
            return;
        // Once more along the route, for the positions frame by frame.
        Walker& walker = walker_;
        if (!walker.restore(start))
            return;
        size_t next = 0;
        for (long t = 0; t < goal.time; ++t) {
            if (next < result_.tapFrames.size() && result_.tapFrames[next] == t) {
                walker.tap();
                ++next;
            }
            walker.step();
            result_.path.push_back(walker.hero()->getPosition());
        }
    }

    ClimbGoal goal_;
    ClimbLimits limits_;
    Walker walker_;
    float halfH_ = 20;
    ClimbResult result_;
    std::vector<Found> found_;
    std::unordered_set<uint64_t> seen_;
    // Breadth first: frames in the order found, so by the number of taps.
    // Highest first: the frame where the hero stands highest, fewer taps and
    // earlier finds breaking ties.
    void push(int index) {
        if (!limits_.highestFirst) {
            queue_.push_back(index);
            return;
        }
        heap_.push_back(index);
        std::push_heap(heap_.begin(), heap_.end(), [this](int a, int b) { return lower(a, b); });
    }
    int pop() {
        if (!limits_.highestFirst) {
            const int index = queue_.front();
            queue_.pop_front();
            return index;
        }
        std::pop_heap(heap_.begin(), heap_.end(), [this](int a, int b) { return lower(a, b); });
        const int index = heap_.back();
        heap_.pop_back();
        return index;
    }
    bool lower(int a, int b) const {
        const Found& fa = found_[static_cast<size_t>(a)];
        const Found& fb = found_[static_cast<size_t>(b)];
        if (fa.standing.position.y != fb.standing.position.y)
            return fa.standing.position.y < fb.standing.position.y;
        if (fa.taps != fb.taps)
            return fa.taps > fb.taps;
        return a > b;
    }

    std::deque<int> queue_;
    std::vector<int> heap_;
    int goalIndex_ = -1;
    int bestIndex_ = -1;
};

}  // namespace

bool standingOf(const HeroNode& hero, Standing* out) {
    if (hero.getIsDead() || !hero.getOnGround() || hero.getSpeedY() > 0 ||
        !hero.getTeleportTarget().isZero())
        return false;
    if (out) {
        out->position = hero.getPosition();
        out->speedX = hero.getSpeedX();
        out->speedY = hero.getSpeedY();
    }
    return true;
}

ClimbResult searchClimb(const engine::Array* elements, const Standing& start, const ClimbGoal& goal,
                        const ClimbLimits& limits, bool recordPath) {
    // Everything the look-ahead makes is released here, not in the game's frame.
    engine::AutoreleasePool pool;
    ClimbResult result;
    {
        SearchWorld world(elements);
        LookaheadScope scope(world.array());
        Search search(goal, scaledFor(limits, start, goal));
        result = search.run(start, recordPath);
    }
    return result;
}

}  // namespace zelvor
