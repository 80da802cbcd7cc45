// The hero: jump arcs, landing, turning, the collision pass's line types and
// tie-breaks, teleport travel, dust and death.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/ElementLines.h"
#include "elements/Line.h"
#include "engine/core/SegmentFan.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Swarm.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::BaseElementNode;
using zelvor::GameManager;
using zelvor::HeroNode;
using zelvor::Line;

namespace {

// Notes what the game reports to its observer. Each entry in jumps is the launch speed, 11 for a
// tap in these tests and 17 for a spring, so the list tells both how often and by what the hero
// was launched.
struct Trace : zelvor::GameObserver {
    std::vector<int> jumps;
    int deaths = 0;
    int gameOvers = 0;
    void onJump(int speed) override { jumps.push_back(speed); }
    void onDead() override { ++deaths; }
    void onGameOver(int) override { ++gameOvers; }
};

// An element with hand-made lines that counts its pickups.
class ProbeElement : public BaseElementNode {
  public:
    // Only stores the lines; the element has none to meet until initLines has run.
    // EveryPassSeesTheElementsAsTheyAreThen uses that gap to put an element without lines into the
    // array.
    static ProbeElement* create(std::vector<Line> lines, int tag = zelvor::kTagRect) {
        auto* e = engine::createAutoreleased<ProbeElement>();
        e->pending = std::move(lines);
        e->setTag(tag);
        return e;
    }
    void initWithPoints(const Vec2& a, const Vec2& b) override { applyPointRule(a, b); }
    // Copies instead of moving, so pending still holds the hand-made lines if they are asked for
    // again.
    void appendLines() override { lines = pending; }
    // Counts and does nothing else: unlike a real pickup the probe does not make itself inactive
    // here, so a second contact within a pass would show in the count.
    void contact() override { ++contacts; }

    int contacts = 0;

  private:
    std::vector<Line> pending;
};

// The square around a centre, as four lines of one type.
std::vector<Line> square(Vec2 c, float d, int type) {
    // Left, top, right and bottom in turn, each starting where the one before ends. Centre (300,
    // 300) with d = 20 gives a square from 280 to 320 both ways.
    return {Line({c.x - d, c.y - d}, {c.x - d, c.y + d}, type),
            Line({c.x - d, c.y + d}, {c.x + d, c.y + d}, type),
            Line({c.x + d, c.y + d}, {c.x + d, c.y - d}, type),
            Line({c.x + d, c.y - d}, {c.x - d, c.y - d}, type)};
}

}  // namespace

// Gives each test an empty element array, a running observer and a bare world to put elements in.
// Tests either play the scene frame by frame through addHero and start, or call the collision pass
// by hand on a looseHero.
class Hero : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A fixed seed makes whatever the game draws at random come out the same in every run of a
        // test.
        zelvor::seedRandom(11);
        boot(960, 640);
        gm = GameManager::shared();
        // The game manager is shared, so elements left by an earlier test would otherwise still be
        // met by this one's hero.
        gm->getElements()->removeAllObjects();
        gm->getTestElements()->removeAllObjects();
        gm->setObserver(&trace);
        scene = engine::Scene::create();
        world = engine::Layer::create();
        scene->addChild(world.get());
    }
    void TearDown() override {
        // The manager outlives the fixture and was given the address of its trace member, so the
        // observer must be taken away before the fixture is destroyed.
        GameManager::shared()->setObserver(nullptr);
        // The nodes are let go before the base class takes the engine down, so that none of them
        // is released after it.
        loose = nullptr;
        world = nullptr;
        scene = nullptr;
        EngineFixture::TearDown();
    }

    // An element in level coordinates (the world is not a block), registered for play.
    BaseElementNode* add(int kind, Vec2 a, Vec2 b) {
        // The order matters: the points are set and the element has its parent before its lines
        // are made, and it joins the array with its lines ready for the first pass.
        BaseElementNode* e = zelvor::createElementOfKind(kind);
        e->initWithPoints(a, b);
        world->addChild(e, 10);
        e->initLines();
        gm->getElements()->addObject(e);
        return e;
    }
    // Thirty elements of every solid kind and sloped ones, scattered over a
    // screen: their lines run past 64, the width of one word of marks.
    void addScatteredElements(std::mt19937& rng) {
        addScatteredElements(rng, 30,
                             {zelvor::kKindRect, zelvor::kKindLine, zelvor::kKindLineWall,
                              zelvor::kKindRect2, zelvor::kKindJump, zelvor::kKindTeleport});
    }
    // `count` elements of the given kinds in turn.
    void addScatteredElements(std::mt19937& rng, int count, const std::vector<int>& kinds) {
        // Whole numbers put the corners on whole points, where elements can share a coordinate
        // exactly, and every size is at least 10, so none of the drawn shapes shrinks to a point.
        std::uniform_int_distribution<int> x(0, 900), y(0, 600), size(10, 120);
        for (int i = 0; i < count; ++i) {
            const Vec2 a(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
            const Vec2 b = a + Vec2(static_cast<float>(size(rng)), static_cast<float>(size(rng)));
            // Takes the kinds in turn instead of drawing them, so each is present whatever the
            // seed: 30 elements over six kinds give five of each, 60 over five kinds give twelve.
            const int kind = kinds[static_cast<size_t>(i) % kinds.size()];
            // Fits the second point to the kind: a ground line keeps a's height, a line wall keeps
            // a's x, a pad stands 40 points tall and a triangle 24. The other kinds take the drawn
            // box.
            switch (kind) {
                case zelvor::kKindLine:
                    add(kind, a, Vec2(b.x, a.y));
                    break;
                case zelvor::kKindLineWall:
                    add(kind, a, Vec2(a.x, b.y));
                    break;
                case zelvor::kKindJump:
                    add(kind, a, a + Vec2(0, 40));
                    break;
                case zelvor::kKindTriangle:
                    add(kind, a, a + Vec2(0, 24));
                    break;
                default:
                    add(kind, a, b);
                    break;
            }
        }
    }
    // The element gets no parent, so its lines are met just where the caller wrote them. The
    // points (0, 0) and (1, 1) only fill the call; the shape comes from the lines.
    BaseElementNode* addProbe(std::vector<Line> lines, int tag = zelvor::kTagRect) {
        ProbeElement* e = ProbeElement::create(std::move(lines), tag);
        e->initWithPoints({0, 0}, {1, 1});
        e->initLines();
        gm->getElements()->addObject(e);
        return e;
    }
    // The hero's step is run by the scene, so it moves only once start has been called and step
    // advances the frames.
    HeroNode* addHero(Vec2 at) {
        HeroNode* hero = HeroNode::create();
        hero->setPosition(at);
        world->addChild(hero, 100);
        return hero;
    }
    // A hero outside the running scene: its step never runs, the pass is called by hand.
    HeroNode* looseHero() {
        // One reference is kept at a time: a new call lets go of the hero before it, so a pointer
        // from an earlier call must not be used afterwards. A test that needs two heroes holds the
        // second in a RefPtr of its own.
        loose = HeroNode::create();
        return loose.get();
    }
    // Call it after the elements and the hero are in place. Several tests expect a hero put on a
    // floor to be standing as soon as this returns.
    void start() { runScene(scene.get()); }

    // The hero's vertical movement in each of the next n frames.
    std::vector<float> rises(HeroNode* hero, int n) {
        // Each entry is the height after a frame less the height before it, so rising is positive.
        // The frames are really played, and the hero is n frames further on afterwards.
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            const float y = hero->getPositionY();
            step();
            out.push_back(hero->getPositionY() - y);
        }
        return out;
    }
    // The tap arc: 10.5, 10, … 0.5 while rising, one level frame, then falling.
    static void expectTapArc(const std::vector<float>& d, float speed) {
        // For a speed of 11 this is 21: entries 0 to 20 run from 10.5 down to 0.5, entry 21 is the
        // level frame and entry 22 the first fall. So the caller must hand over at least 23
        // frames.
        const int risingFrames = static_cast<int>(speed / 0.5f) - 1;
        // A failed assertion leaves only this helper, which has to return void for it; the calling
        // test goes on.
        ASSERT_GE(static_cast<int>(d.size()), risingFrames + 2);
        for (int i = 0; i < risingFrames; ++i)
            EXPECT_FLOAT_EQ(d[i], speed - 0.5f * (i + 1)) << "frame " << i;
        EXPECT_FLOAT_EQ(d[risingFrames], 0.0f) << "the level frame at the top";
        EXPECT_FLOAT_EQ(d[risingFrames + 1], -0.5f) << "then it falls";
    }

    GameManager* gm = nullptr;
    Trace trace;
    engine::RefPtr<engine::Scene> scene;
    engine::RefPtr<engine::Layer> world;
    engine::RefPtr<HeroNode> loose;
};

// Half a point of speed is lost before the hero moves, so a jump at 11 rises 10.5 in its first
// frame and not 11.
TEST_F(Hero, TapJumpRisesByHalfAPointLessEachFrameThenLevelsAndFalls) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    HeroNode* hero = addHero({100, 120});
    start();
    ASSERT_TRUE(hero->getOnGround());
    ASSERT_FLOAT_EQ(hero->getPositionY(), 120);

    hero->jump(11);
    EXPECT_FLOAT_EQ(hero->getSpeedY(), 11);
    EXPECT_EQ(trace.jumps, std::vector<int>{11});
    EXPECT_EQ(hero->getTrail(), nullptr) << "no trail outside a play level";

    // 23 frames are the 21 rising ones, the level one and the first falling one, just what
    // expectTapArc needs.
    const std::vector<float> d = rises(hero, 23);
    expectTapArc(d, 11);
    float total = 0;
    for (int i = 0; i < 21; ++i)
        total += d[i];
    // The rises from 10.5 down to 0.5 are 21 numbers with a mean of 5.5, which makes 115.5.
    EXPECT_FLOAT_EQ(total, 115.5f);

    // Falling back onto the ground line from above lands it where it started.
    for (int i = 0; i < 60 && !hero->getOnGround(); ++i)
        step();
    EXPECT_TRUE(hero->getOnGround());
    EXPECT_FLOAT_EQ(hero->getPositionY(), 120);
    // The hit lies on the line itself, while the hero's position is its centre, 20 points higher.
    EXPECT_FLOAT_EQ(hero->getDownHit().y, 100);
}

TEST_F(Hero, JumpOnlyStartsFromTheGround) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    HeroNode* hero = addHero({100, 120});
    start();
    hero->jump(11);
    step();
    ASSERT_GT(hero->getSpeedY(), 0);
    hero->jump(11);  // rising, in the air
    // One frame has taken the speed from 11 to 10.5. A second jump that counted would have set it
    // back to 11.
    EXPECT_FLOAT_EQ(hero->getSpeedY(), 10.5f);
    for (int i = 0; i < 25; ++i)
        step();
    // After 26 frames in all the speed is 11 - 13 = -2, and the hero is still near the top of its
    // arc, far above the line.
    ASSERT_LT(hero->getSpeedY(), 0);
    hero->jump(11);  // falling, in the air
    EXPECT_LT(hero->getSpeedY(), 0);
    // The observer heard of the first jump alone, so the two refused ones were not reported
    // either.
    EXPECT_EQ(trace.jumps.size(), 1u);
}

TEST_F(Hero, SpringLaunchesAFallingHeroWithTheSpringSpeed) {
    add(zelvor::kKindJump, {300, 100}, {300, 140});
    HeroNode* hero = addHero({270, 170});
    start();
    float launchRise = 0;
    // The loop ends with the frame that launches, so launchRise holds that frame's movement. The
    // limit of 30 frames keeps a missed pad from looping on, and the assertion after it then
    // fails.
    for (int i = 0; i < 30 && trace.jumps.empty(); ++i) {
        const float y = hero->getPositionY();
        step();
        launchRise = hero->getPositionY() - y;
    }
    ASSERT_EQ(trace.jumps, std::vector<int>{17});
    EXPECT_FALSE(hero->getOnGround()) << "the pad does not leave the hero standing";
    // The launch at 17 and the first loss of half a point fall in the same frame, so the hero
    // already rises 16.5 in it.
    EXPECT_FLOAT_EQ(launchRise, 16.5f);
    EXPECT_FLOAT_EQ(hero->getSpeedY(), 16.5f);

    // The rest of the spring arc: 16, 15.5, … 0.5, level, falling.
    const std::vector<float> d = rises(hero, 34);
    // Entry 0 is 16 and entry 31 is 0.5, which leaves entry 32 for the level frame and 33 for the
    // first fall.
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(d[i], 16.0f - 0.5f * i) << "frame " << i;
    EXPECT_FLOAT_EQ(d[32], 0.0f);
    EXPECT_FLOAT_EQ(d[33], -0.5f);
    EXPECT_EQ(trace.jumps.size(), 1u);
}

// The pad stands in the hero's way: at 3 points a frame it covers some 69 points in the 23 frames,
// past x = 130, while it rises through the pad's heights. The arc must be that of an undisturbed
// tap, with no second launch reported.
TEST_F(Hero, RisingThroughAJumpPadDoesNotLaunch) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    add(zelvor::kKindJump, {130, 150}, {130, 190});
    HeroNode* hero = addHero({100, 120});
    start();
    hero->jump(11);
    expectTapArc(rises(hero, 23), 11);
    EXPECT_EQ(trace.jumps, std::vector<int>{11});
}

// The drop from 160 to 120 takes about a dozen frames, in which the hero runs some 40 points. Even
// with the ten frames after landing it stays well short of the rect's end at x = 400.
TEST_F(Hero, LandsOnTheTopEdgeOfARect) {
    add(zelvor::kKindRect, {200, 50}, {400, 100});
    HeroNode* hero = addHero({250, 160});
    start();
    for (int i = 0; i < 40 && !hero->getOnGround(); ++i)
        step();
    ASSERT_TRUE(hero->getOnGround());
    EXPECT_FLOAT_EQ(hero->getDownHit().y, 100);
    EXPECT_FLOAT_EQ(hero->getPositionY(), 120) << "centre half its height above the edge";
    EXPECT_FLOAT_EQ(hero->getSpeedY(), 0);
    step(10);
    EXPECT_FLOAT_EQ(hero->getPositionY(), 120) << "and stays there";
}

TEST_F(Hero, GroundLineHoldsFromAboveButLetsThroughFromBelow) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    add(zelvor::kKindLine, {0, 160}, {960, 160});
    HeroNode* hero = addHero({100, 120});
    start();
    hero->jump(11);
    // The line 40 points up does not stop the rise.
    expectTapArc(rises(hero, 23), 11);
    // The start at 120 plus the 115.5 of the rise gives the top at 235.5, and the last of the 23
    // frames has already taken half a point off.
    EXPECT_FLOAT_EQ(hero->getPositionY(), 235.5f - 0.5f);
    for (int i = 0; i < 60 && !hero->getOnGround(); ++i)
        step();
    EXPECT_FLOAT_EQ(hero->getPositionY(), 180) << "lands on the upper line from above";
}

// Same geometry, two kinds: only a ground line (tag 29) lets the side and
// upward probes through.
TEST_F(Hero, SideAndUpwardProbesSkipGroundLinesOnly) {
    // up, right and down say what a line wall must give. For a ground line the first two are
    // expected false whatever stands here, and down holds for both kinds.
    struct Case {
        const char* what;
        Vec2 a, b, from, to;
        bool up, right, down;
    };
    const Case cases[] = {
        {"rising into a flat line",
         {200, 150},
         {400, 150},
         {300, 130},
         {303, 141},
         true,
         false,
         false},
        {"running into an upright line",
         {300, 100},
         {300, 200},
         {280, 150},
         {283, 150},
         false,
         true,
         false},
        {"coming down onto a flat line",
         {200, 150},
         {400, 150},
         {300, 170},
         {303, 165},
         false,
         false,
         true},
    };
    // In the first case the centre rises from 130 to 141, below the line at 150, so it is the
    // upward probe that meets it. In the others the centre stops short of the line as well, at x =
    // 283 before 300 and at y = 165 above 150.
    for (const Case& c : cases) {
        for (int kind : {zelvor::kKindLine, zelvor::kKindLineWall}) {
            const bool isGroundLine = kind == zelvor::kKindLine;
            SCOPED_TRACE(std::string(c.what) + (isGroundLine ? ", ground line" : ", line wall"));
            gm->getElements()->removeAllObjects();
            add(kind, c.a, c.b);
            // A new hero for each kind, since a pass called by hand leaves the flags and the
            // turned speed of the last one standing.
            HeroNode* hero = looseHero();
            hero->checkContactForArray(gm->getElements(), c.from, c.to);
            EXPECT_EQ(hero->getTouchUp(), c.up && !isGroundLine);
            EXPECT_EQ(hero->getTouchRight(), c.right && !isGroundLine);
            // Meeting a wall on the right turns the speed from 3 to -3 in the pass itself; passing
            // through a ground line leaves it alone.
            EXPECT_FLOAT_EQ(hero->getSpeedX(), c.right && !isGroundLine ? -3.0f : 3.0f);
            EXPECT_EQ(hero->getOnGround(), c.down) << "the down probe counts every kind";
        }
    }
}

TEST_F(Hero, RunningIntoAWallTurnsItWithinThePass) {
    add(zelvor::kKindRect, {500, 0}, {540, 300});
    HeroNode* hero = looseHero();
    ASSERT_FLOAT_EQ(hero->getSpeedX(), 3);
    const Vec2 target = hero->checkContactForArray(gm->getElements(), {480, 100}, {483, 100});
    // The pass returns a teleport target, and zero stands for none: a wall changes flags, hits and
    // speed but sends the hero nowhere.
    EXPECT_TRUE(target.isZero());
    EXPECT_TRUE(hero->getTouchRight());
    EXPECT_FALSE(hero->getTouchLeft());
    // The movement is level at y = 100, so the right probe meets the rect's near side, x = 500, at
    // that same height.
    EXPECT_TRUE(hero->getRightHit() == Vec2(500, 100));
    EXPECT_FLOAT_EQ(hero->getSpeedX(), -3);

    gm->getElements()->removeAllObjects();
    add(zelvor::kKindRect, {400, 0}, {440, 300});
    HeroNode* other = looseHero();
    // A new hero runs to the right at 3, so it must be turned first to meet the wall's right side
    // at x = 440 with its left probe.
    other->left();
    other->checkContactForArray(gm->getElements(), {460, 100}, {457, 100});
    EXPECT_TRUE(other->getTouchLeft());
    EXPECT_TRUE(other->getLeftHit() == Vec2(440, 100));
    EXPECT_FLOAT_EQ(other->getSpeedX(), 3);
}

TEST_F(Hero, RunsBackFromAWallWithoutEnteringIt) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    add(zelvor::kKindRect, {500, 100}, {540, 300});
    HeroNode* hero = addHero({440, 120});
    start();
    float rightmost = 0;
    // From 440 the centre can go 40 points before its right side is at the wall, about 13 frames.
    // The rest of the 40 frames take it back some 80 points, more than the 50 asked for below.
    for (int i = 0; i < 40; ++i) {
        step();
        rightmost = std::max(rightmost, hero->getPositionX());
    }
    EXPECT_LE(rightmost + 20, 500) << "its right side never passes the wall";
    EXPECT_FLOAT_EQ(hero->getSpeedX(), -3);
    EXPECT_LT(hero->getPositionX(), rightmost - 50) << "it runs back to the left";
}

// The nearest solid hit wins per side, whatever the order in the array.
TEST_F(Hero, NearestHitWinsOnEachSide) {
    // Each pair of lines lies within reach of the same probe, so both are hit in one pass and the
    // choice between them decides the outcome.
    struct Case {
        const char* what;
        Vec2 near1, near2, far1, far2;  // two floors, ceilings or walls
        Vec2 from, to;
    };
    const Case cases[] = {
        {"two floors", {0, 60}, {200, 60}, {0, 50}, {200, 50}, {100, 70}, {100, 60}},
        {"two ceilings", {0, 100}, {200, 100}, {0, 110}, {200, 110}, {100, 80}, {100, 90}},
        {"two walls on the right",
         {130, 0},
         {130, 200},
         {135, 0},
         {135, 200},
         {100, 100},
         {110, 100}},
        {"two walls on the left", {70, 0}, {70, 200}, {65, 0}, {65, 200}, {100, 100}, {90, 100}},
    };
    for (const Case& c : cases) {
        for (bool nearFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (nearFirst ? ", near one first" : ", far one first"));
            const Line nearLine(c.near1, c.near2, zelvor::kLineSolid);
            const Line farLine(c.far1, c.far2, zelvor::kLineSolid);
            gm->getElements()->removeAllObjects();
            // One line to an element, so that swapping them swaps their places in the array and
            // the pass meets them in the other order.
            addProbe({nearFirst ? nearLine : farLine});
            addProbe({nearFirst ? farLine : nearLine});
            HeroNode* hero = looseHero();
            hero->checkContactForArray(gm->getElements(), c.from, c.to);
            // The flag that is set tells which side the case is about. The last branch asserts its
            // flag, so a pass that hits nothing fails instead of slipping through.
            if (hero->getOnGround()) {
                EXPECT_FLOAT_EQ(hero->getDownHit().y, c.near1.y);
            } else if (hero->getTouchUp()) {
                EXPECT_FLOAT_EQ(hero->getUpHit().y, c.near1.y);
            } else if (hero->getTouchRight()) {
                EXPECT_FLOAT_EQ(hero->getRightHit().x, c.near1.x);
            } else {
                ASSERT_TRUE(hero->getTouchLeft());
                EXPECT_FLOAT_EQ(hero->getLeftHit().x, c.near1.x);
            }
        }
    }
}

TEST_F(Hero, DiamondCrossedByEveryProbeIsCollectedOnce) {
    BaseElementNode* diamond = add(zelvor::kKindDiamond, {300, 300}, {300, 300.5f});
    engine::UserDefault* store = director()->getUserDefault();
    // The count is kept in the user defaults and may not start at zero, so the test compares with
    // what it finds.
    const int before = store->getIntegerForKey("countDiamonds", 0);
    HeroNode* hero = looseHero();
    // From the diamond's centre all four probes leave its 20-point square.
    hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
    EXPECT_EQ(store->getIntegerForKey("countDiamonds", 0), before + 1);
    // A collected diamond goes inactive, and inactive elements are passed over, which is why the
    // second pass adds nothing.
    EXPECT_FALSE(diamond->getIsActive());
    hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
    EXPECT_EQ(store->getIntegerForKey("countDiamonds", 0), before + 1) << "inactive now: skipped";
}

TEST_F(Hero, APickupEndsItsElementForThePassButNotThePass) {
    // A pickup square whose last line is deadly, then a floor in another element.
    std::vector<Line> lines = square({300, 300}, 20, zelvor::kLinePickup);
    // This line comes fifth in its element, after the four pickup sides, and lies at 290 in the
    // way of the downward probe. It would kill the hero if the pass went on through the element
    // after the contact.
    lines.emplace_back(Vec2(250, 290), Vec2(350, 290), zelvor::kLineDeadly);
    auto* pickup = static_cast<ProbeElement*>(addProbe(lines));
    addProbe({Line({250, 285}, {350, 285}, zelvor::kLineSolid)});
    HeroNode* hero = looseHero();
    hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
    EXPECT_EQ(pickup->contacts, 1) << "four probes cross it, one contact";
    EXPECT_FALSE(hero->getIsDead()) << "the rest of that element is skipped";
    EXPECT_TRUE(hero->getOnGround()) << "later elements still count";
}

TEST_F(Hero, DeadlyLineKillsAndThePassFinishesItsScan) {
    // The deadly line stands in the first element and the floor in the second, so the hero can be
    // found on the ground only if the pass carried on after the death.
    addProbe({Line({250, 290}, {350, 290}, zelvor::kLineDeadly)});
    addProbe({Line({250, 285}, {350, 285}, zelvor::kLineSolid)});
    HeroNode* hero = looseHero();
    hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
    EXPECT_TRUE(hero->getIsDead());
    EXPECT_TRUE(hero->getOnGround());
    EXPECT_EQ(trace.deaths, 1);
}

// The spring is upright and met from the side. It launches only if the pass has already found a
// floor, so here, unlike with walls and floors, the order in the array decides.
TEST_F(Hero, SpringMetSidewaysLaunchesOnlyWhenAlreadyStanding) {
    const Line floor({0, 90}, {960, 90}, zelvor::kLineSolid);
    const Line spring({110, 0}, {110, 200}, zelvor::kLineSpring);  // met by the right probe
    for (bool floorFirst : {true, false}) {
        SCOPED_TRACE(floorFirst ? "floor first" : "spring first");
        gm->getElements()->removeAllObjects();
        addProbe({floorFirst ? floor : spring});
        addProbe({floorFirst ? spring : floor});
        HeroNode* hero = looseHero();
        hero->checkContactForArray(gm->getElements(), {100, 100}, {103, 100});
        // The pass is called by hand, with no frame to take off half a point, so the speed is the
        // full 17. With the spring first the hero is not yet on the ground, and its speed stays 0.
        EXPECT_FLOAT_EQ(hero->getSpeedY(), floorFirst ? 17.0f : 0.0f);
        EXPECT_FALSE(hero->getTouchRight()) << "a spring never blocks";
    }
}

TEST_F(Hero, TeleportCarriesTheHeroToTheExitInThreeTenthsOfASecond) {
    const Vec2 exit(600, 500);
    add(zelvor::kKindTeleport, {300, 300}, exit);
    HeroNode* hero = addHero({285, 340});
    start();
    // Plays on until the pass has handed over a target; zero means that no teleport is under way.
    for (int i = 0; i < 30 && hero->getTeleportTarget().isZero(); ++i)
        step();
    ASSERT_TRUE(hero->getTeleportTarget() == exit);
    ASSERT_FALSE(hero->getSprite()->isVisible());
    // Taken while the hero is hidden and travelling. The speeds must come out at the exit
    // unchanged, which shows that they were kept and not worked out anew.
    const float speedX = hero->getSpeedX();
    const float speedY = hero->getSpeedY();
    ASSERT_LT(speedY, 0) << "it fell into the entrance";

    // At 60 frames a second 0.3 s is 18 frames, so the checks stand on either side of the last
    // one.
    step(17);
    EXPECT_FALSE(hero->getPosition() == exit) << "still under way after 17 frames";
    EXPECT_FALSE(hero->getSprite()->isVisible());
    step();
    EXPECT_TRUE(hero->getPosition() == exit) << "there after 18 frames, 0.3 s";
    EXPECT_TRUE(hero->getSprite()->isVisible());
    EXPECT_TRUE(hero->getTeleportTarget().isZero());
    EXPECT_FLOAT_EQ(hero->getSpeedX(), speedX) << "no running or gravity on the way";
    EXPECT_FLOAT_EQ(hero->getSpeedY(), speedY);

    step();
    // The first frame after the arrival is an ordinary one: the kept falling speed grows by half a
    // point before it is applied, and the run goes on at the kept speed.
    EXPECT_FLOAT_EQ(hero->getPositionY(), exit.y + speedY - 0.5f) << "then it falls on";
    EXPECT_FLOAT_EQ(hero->getPositionX(), exit.x + speedX);
}

TEST_F(Hero, Rotation90RoundsToTheNearestQuarterTurn) {
    // Halves go up, so 45 gives 90 and 135 gives 180. Angles past a full turn are brought back
    // first: 1000000 leaves 280, nearest to 270. Results near a full turn stay 360 instead of
    // becoming 0, as for 315, and 360 itself stays 360 while 0 and -360 give 0.
    const std::pair<int, int> cases[] = {
        {-30, 360}, {400, 0},  {360, 360}, {377, 0},  {44, 0},    {45, 90},    {315, 360},
        {0, 0},     {-360, 0}, {720, 360}, {134, 90}, {135, 180}, {-361, 360}, {1000000, 270}};
    for (auto [angle, expected] : cases)
        EXPECT_EQ(HeroNode::getRotation90(angle), expected) << angle;
}

TEST_F(Hero, ASquareHeroShowsAFlatSideOnTheGround) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    const std::pair<float, float> cases[] = {{377, 0}, {44, 0}, {45, 90}, {315, 360}};
    std::vector<HeroNode*> heroes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        HeroNode* hero = addHero({100.0f + 200 * i, 120});
        // The turn is set before the scene runs, so it is meeting the ground that squares it up.
        // Each hero stands 200 points from the next on the same line.
        hero->getSprite()->setRotation(cases[i].first);
        heroes.push_back(hero);
    }
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(heroes[i]->getSnapsRotation());
        EXPECT_FLOAT_EQ(heroes[i]->getSprite()->getRotation(), cases[i].second) << cases[i].first;
    }
    // In the air it spins 60/7 degrees a frame in its running direction.
    HeroNode* flyer = addHero({100, 400});
    step();
    EXPECT_FLOAT_EQ(flyer->getSprite()->getRotation(), 60.0f / 7.0f);
}

TEST_F(Hero, OnlyEveryFourthDustCallEmitsAndNoneInTheAir) {
    add(zelvor::kKindLine, {0, 100}, {960, 100});
    HeroNode* standing = addHero({100, 120});
    HeroNode* flying = addHero({500, 400});
    start();
    ASSERT_TRUE(standing->getOnGround());
    ASSERT_FALSE(flying->getOnGround());
    // Adds up the pieces of every swarm under the world, so the figure holds whichever hero's dust
    // they came from.
    auto puffs = [this] {
        size_t n = 0;
        for (engine::Swarm* dust : findAllOf<engine::Swarm>(world.get()))
            n += dust->getPieces().size();
        return n;
    };

    const size_t before = puffs();
    // The counter belongs to the class and not to one hero, and it has moved on before this point,
    // so only the difference can be checked.
    const uint32_t counter = HeroNode::getDustCounter();
    for (int i = 0; i < 8; ++i)
        standing->addParticle(0);
    EXPECT_EQ(HeroNode::getDustCounter(), counter + 8);
    // Any eight calls in a row take in exactly two fourth ones, wherever the counter stood at the
    // start.
    EXPECT_EQ(puffs(), before + 2);
    for (int i = 0; i < 8; ++i)
        flying->addParticle(0);
    EXPECT_EQ(puffs(), before + 2) << "nothing while in the air";
    EXPECT_EQ(findAllOf<engine::Swarm>(world.get()).size(), 1u) << "both heroes share one";
}

// dead() from the pass and from the level in one run: one burst, one shake,
// one game over.
TEST_F(Hero, DyingTwiceEndsTheRunOnce) {
    // This test needs the real play scene: the burst, the shake and the game over involve the
    // level and its container, which the bare world of the fixture does not have.
    runScene(zelvor::PlayInterfaceLayer::createScene(false));
    auto* level = find<zelvor::PlayLevelLayer>();
    ASSERT_NE(level, nullptr);
    HeroNode* hero = level->getHero();
    ASSERT_NE(hero, nullptr);
    engine::Node* container = level->getParent();
    ASSERT_NE(container, nullptr);
    // The burst is made of colour layers under the hero, counted anew at each call. A second burst
    // would bring them to 40.
    auto squares = [&] { return findAllOf<engine::ColorLayer>(hero).size(); };

    hero->dead();
    EXPECT_TRUE(hero->getIsDead());
    EXPECT_FALSE(hero->getSprite()->isVisible());
    // With its update taken off the schedule the dead hero no longer moves, while the shake and
    // the burst go on in the steps below.
    EXPECT_FALSE(hero->isUpdateScheduled());
    EXPECT_FALSE(level->isUpdateScheduled()) << "the level stops with the game over";
    EXPECT_EQ(squares(), 20u);
    step(3);  // the shake is at its lowest point now
    // The container must be away from its resting place when dead is called again; at (0, 0) a
    // restarted shake could not be told from an unbroken one.
    const Vec2 shaken = container->getPosition();
    ASSERT_FALSE(shaken.isZero());

    hero->dead();
    EXPECT_EQ(squares(), 20u);
    EXPECT_TRUE(container->getPosition() == shaken) << "a second shake would restart at (0, 0)";
    // A full second, long enough for the burst to end and for a second game over to show up in the
    // trace if there were one.
    step(60);
    EXPECT_EQ(trace.deaths, 1);
    EXPECT_EQ(trace.gameOvers, 1);
    EXPECT_EQ(squares(), 0u) << "the squares are gone after their flight";
}

// The pass keeps what it worked out about the elements from pass to pass;
// whatever changes in between must count at once.
TEST_F(Hero, EveryPassSeesTheElementsAsTheyAreThen) {
    // One hero is used throughout, since what it remembers from the pass before is the very thing
    // under test.
    HeroNode* hero = looseHero();
    auto standsAfterPass = [&] {
        // Without this a hero that stood once would still count as standing, because a pass called
        // by hand does not clear the flags of the last one.
        hero->setMotion(HeroNode::Motion());  // the flags a step clears first
        hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
        return hero->getOnGround();
    };
    EXPECT_FALSE(standsAfterPass());
    BaseElementNode* floor = addProbe({Line({250, 290}, {350, 290}, zelvor::kLineSolid)});
    EXPECT_TRUE(standsAfterPass()) << "added";
    floor->setIsActive(false);
    EXPECT_FALSE(standsAfterPass()) << "made inactive";
    floor->setIsActive(true);
    EXPECT_TRUE(standsAfterPass()) << "active again";
    gm->getElements()->removeObject(floor);
    EXPECT_FALSE(standsAfterPass()) << "removed";

    // Lines that come after the element joined the array.
    auto* late = ProbeElement::create({Line({250, 292}, {350, 292}, zelvor::kLineSolid)});
    // Done by hand because addProbe makes the lines before it adds the element, and here the order
    // has to be the other way round.
    late->initWithPoints({0, 0}, {1, 1});
    gm->getElements()->addObject(late);
    EXPECT_FALSE(standsAfterPass()) << "no lines yet";
    late->initLines();
    EXPECT_TRUE(standsAfterPass()) << "its lines count once it has them";
    // The first floor lay at 290, so 292 can only have come from the late element.
    EXPECT_FLOAT_EQ(hero->getDownHit().y, 292);
}

// A reaction may reach code that changes the element array in the middle of
// a pass; the pass goes on over the array as it has become.
TEST_F(Hero, APassGoesOnOverTheElementsAReactionLeaves) {
    // Changes the array from within the report of the death, which comes while the pass is still
    // going through it. One element goes and one is added at the end, so the count stays two while
    // another element stands in second place.
    struct Remover : zelvor::GameObserver {
        engine::Array* elements = nullptr;
        engine::Ref* doomed = nullptr;
        engine::Ref* added = nullptr;
        void onDead() override {
            elements->removeObject(doomed);
            elements->addObject(added);
        }
    };
    addProbe({Line({250, 290}, {350, 290}, zelvor::kLineDeadly)});
    BaseElementNode* doomed = addProbe({Line({250, 285}, {350, 285}, zelvor::kLineSolid)});
    // A probe has no parent, so the array may hold the last reference to it. This one keeps the
    // element alive after its removal in the middle of the pass.
    engine::RefPtr<BaseElementNode> keep(doomed);
    auto* added = ProbeElement::create({Line({250, 288}, {350, 288}, zelvor::kLineSolid)});
    added->initWithPoints({0, 0}, {1, 1});
    added->initLines();
    Remover remover;
    remover.elements = gm->getElements();
    remover.doomed = doomed;
    remover.added = added;
    gm->setObserver(&remover);
    HeroNode* hero = looseHero();
    hero->checkContactForArray(gm->getElements(), {300, 300}, {303, 300});
    // The remover is a local of this test, so the observer goes back to the fixture's trace before
    // the remover is gone.
    gm->setObserver(&trace);
    EXPECT_TRUE(hero->getIsDead());
    EXPECT_TRUE(hero->getOnGround());
    EXPECT_FLOAT_EQ(hero->getDownHit().y, 288)
        << "the floor put in its place counts, not the old one";
}

TEST_F(Hero, ALookAheadOverFixedLinesMeetsWhatTheFullPassMeets) {
    // Many elements (their lines run past 64, the width of one word of
    // marks), of every solid kind and sloped ones, and heroes moving anywhere
    // among them: the pass that visits only the elements in reach must find
    // the same hits, flags and teleport target as the one that visits all.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> x(0, 900), y(0, 600);
    addScatteredElements(rng);
    // Both heroes meet the same array with the same movements; they differ only in the setting on
    // the next lines. The second needs its own RefPtr, because looseHero keeps one hero.
    HeroNode* full = looseHero();
    engine::RefPtr<HeroNode> fixed(HeroNode::create());
    // The array is left alone from here to the end of the loop, so the lines really are fixed, as
    // this setting says.
    fixed->setElementLinesFixed(true);
    std::uniform_real_distribution<float> speed(-20.0f, 12.0f);
    int hits = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec2 from(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
        // Odd passes move right and even ones left, with vertical speeds from a fall of 20 to a
        // rise of 12.
        const Vec2 to = from + Vec2(i % 2 ? 3.0f : -3.0f, speed(rng));
        const Vec2 a = full->checkContactForArray(gm->getElements(), from, to);
        const Vec2 b = fixed->checkContactForArray(gm->getElements(), from, to);
        SCOPED_TRACE(i);
        // Compared exactly and not within a tolerance: the shorter pass must give the very same
        // numbers, since a difference in the last digit would grow from frame to frame.
        ASSERT_EQ(a, b);
        ASSERT_EQ(full->getOnGround(), fixed->getOnGround());
        ASSERT_EQ(full->getTouchLeft(), fixed->getTouchLeft());
        ASSERT_EQ(full->getTouchRight(), fixed->getTouchRight());
        ASSERT_EQ(full->getTouchUp(), fixed->getTouchUp());
        ASSERT_EQ(full->getDownHit(), fixed->getDownHit());
        ASSERT_EQ(full->getLeftHit(), fixed->getLeftHit());
        ASSERT_EQ(full->getRightHit(), fixed->getRightHit());
        ASSERT_EQ(full->getUpHit(), fixed->getUpHit());
        ASSERT_EQ(full->getSpeedY(), fixed->getSpeedY());
        ASSERT_EQ(full->getSpeedX(), fixed->getSpeedX());
        hits += full->getOnGround() || full->getTouchLeft() || full->getTouchRight() ||
                full->getTouchUp() || !a.isZero();
    }
    EXPECT_GT(hits, 400) << "the movements should meet lines often";
    fixed->cleanup();
}

TEST_F(Hero, ALookAheadHeroGoesWhereTheGamesHeroGoes) {
    // Thorns and pads among the solid kinds: the pass of a look-ahead hero
    // goes on over its marks after a death or a launch, where the game's
    // hero reads the elements afresh, and it leaves out the dust, the sound
    // and the spin. Frame by frame, with taps, both must move alike; a dead
    // look-ahead hero comes back to life as it was put.
    std::mt19937 rng(7);
    addScatteredElements(rng, 60,
                         {zelvor::kKindRect, zelvor::kKindLine, zelvor::kKindTriangle,
                          zelvor::kKindJump, zelvor::kKindLineWall});
    std::uniform_int_distribution<int> x(40, 900), y(40, 600);
    // All of the hero's state but the sprite's turn.
    auto whereItGoes = [](const HeroNode& h) {
        const HeroNode::Motion m = h.getMotion();
        return std::make_tuple(m.position, m.speedX, m.speedY, m.onGround, m.touchLeft,
                               m.touchRight, m.touchUp, m.downHit, m.leftHit, m.rightHit, m.upHit,
                               m.teleportTarget, m.platformDelta, h.getIsDead());
    };
    engine::RefPtr<HeroNode> ahead(HeroNode::create());
    ahead->setLookahead(true);
    HeroNode* game = nullptr;
    std::uniform_int_distribution<int> tap(0, 9);
    int deaths = 0, launches = 0, frames = 0;
    for (int run = 0; run < 60; ++run) {
        // A new game hero each run is alive to begin with, while the look-ahead hero is used again
        // and may have died in the run before.
        game = looseHero();
        const Vec2 from(static_cast<float>(x(rng)), static_cast<float>(y(rng)));
        for (HeroNode* h : {game, ahead.get()}) {
            h->setPosition(from);
            if (run % 2)
                h->left();
            else
                h->right();
        }
        // Brings the reused hero back to life and gives it the game hero's whole state, so nothing
        // of the last run, such as its flags or speed, carries over.
        ahead->revive();
        ahead->setMotion(game->getMotion());
        ASSERT_FALSE(ahead->getIsDead());
        // A run ends at the death or after 200 frames. The frames are counted over all the runs,
        // for the check at the end that enough was compared.
        for (int f = 0; f < 200 && !game->getIsDead(); ++f, ++frames) {
            // One draw in ten is a tap. It is drawn once and given to both heroes, so they jump in
            // the same frame or not at all.
            if (tap(rng) == 0) {
                game->jump(zelvor::tapJumpSpeed());
                ahead->jump(zelvor::tapJumpSpeed());
            }
            // Read after the tap, so that the speed a tap gives is not taken for a launch by a
            // pad.
            const float before = game->getSpeedY();
            // Neither hero is in a running scene, so the test calls their updates itself, one
            // after the other with the same length of frame.
            game->update(1.0f / 60);
            ahead->update(1.0f / 60);
            SCOPED_TRACE(::testing::Message() << "run " << run << " frame " << f);
            ASSERT_TRUE(whereItGoes(*game) == whereItGoes(*ahead));
            launches += game->getSpeedY() > before + 11;
        }
        deaths += game->getIsDead();
    }
    EXPECT_GT(deaths, 5) << "the heroes should die on thorns now and then";
    EXPECT_GT(launches, 5) << "and be launched by pads";
    EXPECT_GT(frames, 3000);
    ahead->cleanup();
}

TEST_F(Hero, LinesLeftOutOfAPassAreOnesNoProbeCrosses) {
    // Lines told apart from the fan by their boxes, and lines left out of
    // the stretch gathered around a moving fan, must be ones no probe
    // crosses: at whole points, at a scale that rounds (k = 1.1833), far up
    // the level, and with lines along the probes themselves, ahead of the
    // hero and behind it, where the crossing's parameters are only rounding.
    for (const float scale : {1.0f, 1.1833f}) {
        for (const float height : {0.0f, 45000.0f}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << " height " << height);
            gm->getElements()->removeAllObjects();
            // Seeded anew for each scale and height, so that all four rounds start from the same
            // draws and differ in how rounding treats them.
            std::mt19937 rng(9);
            std::uniform_real_distribution<float> x(0, 960), y(0, 640), size(4, 200);
            std::vector<Line> lines;
            // Scales first and then lifts. At 45000 neighbouring floats lie 1/256 of a point
            // apart, so a scaled coordinate loses digits there that it keeps near zero.
            auto at = [&](float px, float py) { return Vec2(px * scale, py * scale + height); };
            for (int i = 0; i < 120; ++i) {
                const Vec2 a = at(x(rng), y(rng));
                const float d = size(rng) * scale;
                const int type = i % 7 == 0 ? zelvor::kLineDeadly : zelvor::kLineSolid;
                // The lines are level, upright and sloped by turns, the sloped ones rising two
                // points for each point across.
                if (i % 3 == 0)
                    lines.emplace_back(a, a + Vec2(d, 0), type);
                else if (i % 3 == 1)
                    lines.emplace_back(a, a + Vec2(0, d), type);
                else
                    lines.emplace_back(a, a + Vec2(d * 0.5f, d), type);
            }
            addProbe(lines);
            const float reach = 25 * scale;
            Vec2 a = at(480, 320);
            Vec2 v(3 * scale, 0);
            std::vector<Line> along;
            std::uniform_real_distribution<float> turn(0, 1), speed(-25, 17);
            zelvor::ElementLines prepared;
            // One set takes the lines that may be near the fan, the other the narrower choice, so
            // that the two can be held against each other line by line.
            zelvor::ElementLines::Marks marks, all;
            std::vector<uint32_t> listed;
            int crossings = 0, apart = 0;
            for (int pass = 0; pass < 3000; ++pass) {
                // Every hundred passes the fan starts from a new place, and the lines made to lie
                // along it are made anew for that place.
                if (pass % 100 == 0) {
                    a = at(x(rng), y(rng));
                    // Lines along the probes, a little and far beyond their ends.
                    along.clear();
                    // Each factor is where a line starts, in lengths of the probe's vector: 1.05
                    // is just past its end, 2.5 far beyond, and -1.5 behind the hero, where the
                    // line runs on to -0.8 or -1.1.
                    for (const float k : {1.05f, 2.5f, -1.5f}) {
                        const Vec2 ab(v.x - reach, v.y);
                        along.emplace_back(a + ab * k, a + ab * (k + 0.7f), zelvor::kLineSolid);
                        const Vec2 down(v.x, v.y - reach);
                        along.emplace_back(a + down * k, a + down * (k + 0.4f), zelvor::kLineSolid);
                    }
                    // Takes out the last round's lines along the probes, which come second in the
                    // array. On the very first pass there are none yet.
                    if (gm->getElements()->count() > 1)
                        gm->getElements()->removeObjectAtIndex(1);
                    addProbe(along);
                }
                // About one pass in twenty changes the speed, as a jump or a turn would. The
                // vertical part is rounded to half points before scaling, the steps in which the
                // hero's speed moves.
                if (turn(rng) < 0.05f)
                    v = Vec2(turn(rng) < 0.5f ? -v.x : v.x, std::round(speed(rng) * 2) / 2 * scale);
                v.y -= 0.5f * scale;
                const Vec2 to = a + v;
                // The ends lie left, right, up and down of the place moved to, while all four
                // probes start from the place left. The last, index 3, is the downward one that is
                // passed to the calls below.
                const Vec2 ends[4] = {to + Vec2(-reach, 0), to + Vec2(reach, 0),
                                      to + Vec2(0, reach), to + Vec2(0, -reach)};
                const engine::SegmentFan fan(a, ends, 4);
                prepared.prepare(gm->getElements(), 0);
                prepared.mark(fan, engine::SegmentFan::kAll, 3, all);
                prepared.markCrossable(fan, engine::SegmentFan::kAll, 3, marks);
                prepared.crossable(fan, engine::SegmentFan::kAll, 3, 0.5f * scale, listed);
                std::vector<uint32_t> marked;
                // Goes through every bit of the words and not just those that stand for lines, so
                // a mark set beyond the last line would be noticed too.
                const size_t count = all.size() * 64;
                for (size_t line = 0; line < count; ++line) {
                    const bool got = (marks[line / 64] >> (line % 64)) & 1;
                    const bool near = (all[line / 64] >> (line % 64)) & 1;
                    // The narrower choice may only leave lines out; it must not mark one that the
                    // wide marking did not.
                    ASSERT_FALSE(got && !near) << "line " << line;
                    apart += near && !got;
                    if (got)
                        marked.push_back(static_cast<uint32_t>(line));
                    // Bits past the last line have no line to ask about: the last entry's first
                    // line plus its count is the number of lines.
                    if (line >= prepared.entries().back().first + prepared.entries().back().count)
                        continue;
                    const engine::FanLine& l = prepared.line(line);
                    for (int probe = 0; probe < 4; ++probe) {
                        Vec2 hit;
                        // The real crossing is worked out here for each probe. It is checked one
                        // way only: a crossed line must be marked, while a marked one need not be
                        // crossed.
                        if (engine::segmentIntersect(a, ends[probe], l.c, l.d, &hit)) {
                            ++crossings;
                            ASSERT_TRUE(got) << "pass " << pass << ", line " << line
                                             << " crossed by probe " << probe;
                        }
                    }
                }
                // The marked lines were gathered in rising order, so the list must hold the same
                // lines in the same order and none twice.
                ASSERT_EQ(listed, marked) << "pass " << pass;
                // The marks are handed in empty on each pass, or lines from the last one would
                // still stand in them.
                std::fill(marks.begin(), marks.end(), 0);
                std::fill(all.begin(), all.end(), 0);
                // The next pass starts where this one ended, so the fan moves as a hero does, and
                // is put back once it has fallen or risen too far from the lines.
                a = to;
                if (a.y < height - 200 || a.y > height + 900 * scale)
                    a = at(x(rng), y(rng));
            }
            // Makes sure that the check above had crossings to work on in each of the four rounds.
            EXPECT_GT(crossings, 200);
            EXPECT_GT(apart, 1000) << "lines should be told apart often";
        }
    }
}

TEST_F(Hero, MarkingFindsExactlyTheLinesTheFanMayCross) {
    // The near level and upright lines are looked for from where the last
    // pass found them: wandering a few points a pass, jumping across the
    // screen and changing reach must all mark what asking every line marks.
    std::mt19937 rng(5);
    addScatteredElements(rng);
    zelvor::ElementLines prepared;
    // Done once, since the elements do not change in this test; just the fan moves between the
    // passes.
    prepared.prepare(gm->getElements(), gm->getLinesRevision());
    ASSERT_FALSE(prepared.entries().empty());
    // The entries lie one after another, so the last one's first line plus its count is the number
    // of all lines.
    const size_t count = prepared.entries().back().first + prepared.entries().back().count;
    ASSERT_GT(count, 64u);
    std::uniform_real_distribution<float> step(-6, 6), across(0, 960), reach(0, 60);
    constexpr int kDown = 3;
    Vec2 a(480, 300);
    zelvor::ElementLines::Marks marks;
    int marked = 0;
    for (int i = 0; i < 3000; ++i) {
        // Every fiftieth pass jumps anywhere on the screen; the others move at most 6 points each
        // way, so the lines near the last place are mostly near this one too.
        a = i % 50 == 0 ? Vec2(across(rng), across(rng) * 0.7f) : a + Vec2(step(rng), step(rng));
        const float r = reach(rng);
        // The ends are set a point or two off the axes, so the probes are slightly tilted and not
        // exactly level or upright. The downward one comes last, at index kDown.
        const Vec2 ends[4] = {a + Vec2(-r, 1), a + Vec2(r, -1), a + Vec2(2, r), a + Vec2(-2, -r)};
        const engine::SegmentFan fan(a, ends, 4);
        prepared.mark(fan, engine::SegmentFan::kAll, kDown, marks);
        // There is one word more than the full ones, so 130 lines take three words, and 128 take
        // three as well.
        ASSERT_EQ(marks.size(), count / 64 + 1);
        for (size_t line = 0; line < count; ++line) {
            // Ground lines stop a hero from above only, so they are asked of the downward probe
            // alone and other lines of all four.
            const bool ground = prepared.entries()[prepared.entryOf(line)].ground;
            engine::SegmentFan::LineQuery q;
            // Asks the fan about each line by itself, with nothing remembered from earlier passes,
            // and so gives the answer that the marking has to match in both directions.
            const bool expected =
                fan.mayCross(prepared.line(line), ground ? kDown : engine::SegmentFan::kAll, q);
            const bool got = (marks[line / 64] >> (line % 64)) & 1;
            ASSERT_EQ(got, expected) << "pass " << i << ", line " << line << ", fan at (" << a.x
                                     << ", " << a.y << ") reaching " << r;
            marked += got;
        }
        std::fill(marks.begin(), marks.end(), 0);  // as a pass leaves them
    }
    EXPECT_GT(marked, 3000) << "the fans should reach lines often";
}
