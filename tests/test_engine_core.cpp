// Engine core: ownership, math, actions and scheduling.
#include <algorithm>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/actions/Action.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Swarm.h"

using namespace engine;
using testing_support::EngineFixture;

// Objects from create() belong to the pool alone until something else takes a reference, so the
// drain decides who lives. The weak pointer takes none and a dies; kept takes one and b survives.
TEST(RefCounting, PoolReleasesUnownedObjectsAndWeakPointersClear) {
    AutoreleasePool pool;
    WeakPtr<Node> weak;
    RefPtr<Node> kept;
    {
        Node* a = Node::create();
        Node* b = Node::create();
        weak = a;
        kept = b;
        // Checked before the drain, because a may not be used after it; from then on only weak is
        // asked.
        EXPECT_EQ(weak.get(), a);
    }
    pool.drain();
    EXPECT_EQ(weak.get(), nullptr);  // nobody took it: gone, and the weak reference says so
    ASSERT_TRUE(kept);
    // The pool and kept were both owners. A count of 2 here would mean that the pool had not let
    // go.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
}

// Segment a-b against segment c-d. point is read only where hits is true, so the misses leave it
// empty.
struct SegmentCase {
    Vec2 a, b, c, d;
    bool hits;
    Vec2 point;
};

// A hit has to yield one point. That is why coinciding segments count as a miss although they
// overlap from x = 2 to x = 8.
TEST(SegmentIntersect, EndsIncludedParallelAndZeroLengthNever) {
    const SegmentCase cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true, {5, 0}},       // plain cross
        {{0, 0}, {10, 0}, {10, -5}, {10, 5}, true, {10, 0}},    // touching an end counts
        {{0, 0}, {10, 0}, {10.5f, -5}, {10.5f, 5}, false, {}},  // just past the end
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}},          // parallel
        {{0, 0}, {10, 0}, {2, 0}, {8, 0}, false, {}},           // coinciding
        {{5, 0}, {5, 0}, {0, 0}, {10, 0}, false, {}},           // zero length
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},
    };
    for (const auto& c : cases) {
        Vec2 p;
        EXPECT_EQ(segmentIntersect(c.a, c.b, c.c, c.d, &p), c.hits) << c.a.x << "," << c.c.x;
        if (c.hits) {
            EXPECT_FLOAT_EQ(p.x, c.point.x);
            EXPECT_FLOAT_EQ(p.y, c.point.y);
        }
    }
}

TEST(RectContainment, EdgesCountAsInside) {
    // Origin and size, not two corners: the rectangle spans x from 10 to 10 + 30 = 40 and y from
    // 20 to 20 + 40 = 60.
    const Rect r(10, 20, 30, 40);
    EXPECT_TRUE(r.containsPoint({10, 20}));
    EXPECT_TRUE(r.containsPoint({40, 60}));
    EXPECT_FALSE(r.containsPoint({40.01f, 60}));
    EXPECT_FALSE(r.containsPoint({9.99f, 30}));
}

// Base for tests that count frames: a running scene with one node at the origin. A step is 1/60 s,
// so 0.5 s takes 30 of them.
class ActionTiming : public EngineFixture {
  protected:
    void SetUp() override {
        // The order matters: the base fixture, then boot, then a running scene, because the last
        // line adds node to whatever getRunningScene() returns.
        EngineFixture::SetUp();
        boot();
        runScene(Scene::create());
        node = Node::create();
        director()->getRunningScene()->addChild(node);
    }
    // Not an owner: the scene keeps the node alive as its child. A test that takes it out of the
    // scene needs a RefPtr of its own to look at it afterwards.
    Node* node = nullptr;
};

TEST_F(ActionTiming, MoveLandsExactlyOnItsEndAfterItsFrames) {
    node->runAction(MoveTo::create(0.5f, Vec2(300, 90)));
    // 300 in 30 frames is 10 a frame, so 29 frames bring x to about 290, between the two bounds.
    step(29);
    EXPECT_LT(node->getPositionX(), 300);
    EXPECT_GT(node->getPositionX(), 280);
    step(1);  // frame 30 = 0.5 s
    // Compared without tolerance: the last step has to land on the end value itself, free of
    // rounding from the steps before, and the action has to be gone within that same step.
    EXPECT_EQ(node->getPosition(), Vec2(300, 90));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The first step uses up the delay, and the callback, which takes no time, runs within that step
// instead of waiting for another: 1, not 2.
TEST_F(ActionTiming, OneFrameDelayThenCallbackFiresOnTheNextFrame) {
    int firedAt = -1;
    int frame = 0;
    node->runAction(
        Sequence::create(DelayTime::create(1.0f / 60), CallFunc::create([&] { firedAt = frame; })));
    // The callback holds a reference to frame, so it records the loop's count at the moment it
    // fires. A late call would show as 2 or 3, a missing one as -1.
    for (frame = 1; frame <= 3; ++frame)
        step();
    EXPECT_EQ(firedAt, 1);
}

TEST_F(ActionTiming, SequenceCarriesLeftoverTimeAndSpawnEndsWithItsLongest) {
    std::vector<int> order;
    int frame = 0;
    // The move takes 15 frames and the fade 30, and the spawn is over when the slower one is. The
    // callback and the removal take no time and follow in turn.
    node->runAction(
        Sequence::create(Spawn::create(MoveBy::create(0.25f, Vec2(30, 0)), FadeTo::create(0.5f, 0)),
                         CallFunc::create([&] { order.push_back(frame); }), RemoveSelf::create()));
    // RemoveSelf takes the node from the scene that owns it; without this reference the checks
    // below could read a destroyed node.
    RefPtr<Node> hold(node);
    for (frame = 1; frame <= 40; ++frame)
        step();
    // The loop runs ten frames longer than the sequence, so a single entry also shows that the
    // callback did not run again.
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], 30);  // after the 0.5 s fade
    EXPECT_EQ(node->getPosition(), Vec2(30, 0));
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getParent(), nullptr);  // removed itself
}

// FlyOff against the sequence it stands for, side by side, frame by frame:
// the same positions, fades and scales to the bit, removed on the same frame.
TEST_F(ActionTiming, FlyOffStepsAsTheSequenceOfItsSpawnAndRemoval) {
    // One flight, given to both nodes. A duration of 0.02 s is 1.2 frames, so such a flight ends
    // part of the way through its second step.
    struct Case {
        float duration;
        Vec2 start, delta;
        uint8_t startOpacity, opacity;
        float startScale, scale;
        bool toPlace;  // MoveTo the place in delta, not MoveBy
    };
    const Case cases[] = {
        {0.2f, {470, 120}, {-7, 15}, 231, 0, 1, 0, false},        // dust behind the hero
        {0.5f, {480.5f, 99.75f}, {13, 40}, 200, 0, 1, 0, false},  // the longest puff
        {0.35f, {-20, -20}, {-93.3f, 51.7f}, 249, 70, 1, 0, false},
        {0.45f, {3, 0.1f}, {0, 33}, 100, 0, 0.7f, 0, false},
        {0.3f, {10, 10}, {0.1f, -0.3f}, 0, 255, 0, 0.5f, false},
        {1.0f / 60, {0, 0}, {5, 5}, 255, 0, 1, 0, false},  // one frame
        {0.02f, {0, 0}, {5, 5}, 255, 0, 1, 0, false},      // ends with a sliver of a frame
        {0.0f, {1, 2}, {5, 5}, 128, 0, 1, 0, false},       // nothing to fly: removed at once
        {0.5f, {130.25f, 75.5f}, {100, 150}, 50, 255, 0, 0.5f, true},  // into a teleport
        {0.5f, {100, 150}, {61.7f, 199.3f}, 255, 50, 0.5f, 0, true},   // out of one
        {0.02f, {3, 4}, {-8, 9}, 10, 20, 2, 1, true},
    };
    Scene* scene = director()->getRunningScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration);
        // Held here because both nodes leave the scene in mid loop, while their values are still
        // read up to frame 40.
        RefPtr<Node> composed(Node::create()), fused(Node::create());
        for (Node* n : {composed.get(), fused.get()}) {
            n->setPosition(c.start);
            n->setOpacity(c.startOpacity);
            n->setScale(c.startScale);
            scene->addChild(n);
        }
        // The cast gives the two arms of the conditional a common type.
        FiniteTimeAction* move =
            c.toPlace ? static_cast<FiniteTimeAction*>(MoveTo::create(c.duration, c.delta))
                      : MoveBy::create(c.duration, c.delta);
        composed->runAction(
            Sequence::create(Spawn::create(move, FadeTo::create(c.duration, c.opacity),
                                           ScaleTo::create(c.duration, c.scale)),
                             RemoveSelf::create()));
        fused->runAction(c.toPlace ? FlyOff::createTo(c.duration, c.delta, c.opacity, c.scale)
                                   : FlyOff::create(c.duration, c.delta, c.opacity, c.scale));
        // The longest flight is 0.5 s, or 30 frames, so the loop also covers frames after the
        // removal.
        for (int frame = 1; frame <= 40; ++frame) {
            step();
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            // ASSERT_EQ allows floats no tolerance, so FlyOff has to round just as the separate
            // actions do. A change to the order of its arithmetic can fail here.
            ASSERT_EQ(fused->getPosition().x, composed->getPosition().x);
            ASSERT_EQ(fused->getPosition().y, composed->getPosition().y);
            ASSERT_EQ(fused->getOpacity(), composed->getOpacity());
            ASSERT_EQ(fused->getScaleX(), composed->getScaleX());
            ASSERT_EQ(fused->getScaleY(), composed->getScaleY());
            // Both parents are the scene until the removal and null after it, so leaving one frame
            // early or late fails here.
            ASSERT_EQ(fused->getParent(), composed->getParent());
            ASSERT_EQ(fused->getNumberOfRunningActions(), composed->getNumberOfRunningActions());
        }
        // Equal parents could also mean that both nodes are still in the scene; this shows that
        // they did leave.
        EXPECT_EQ(fused->getParent(), nullptr);
    }
}

// A swarm against colour layers and sprites running FlyOff, each in a layer
// of its own: pieces added on the same frames (some while the frame's input
// is handled, some from updates, some in the air already) fly, go and are
// drawn the same, vertex for vertex, every frame.
namespace {
// Calls fn without a check, so fn must be set before the first update: calling an empty
// std::function throws.
struct Updater : Node {
    std::function<void()> fn;
    void update(float) override { fn(); }
};
}  // namespace

TEST_F(ActionTiming, SwarmPiecesFlyGoAndDrawAsNodesRunningFlyOff) {
    // One piece: when it joins, how it looks at the start and the flight it makes. As in the test
    // above, delta is a destination when toPlace is set and an offset otherwise.
    struct Start {
        int frame;
        bool fromUpdate;  // added by an update, not before the frame
        Vec2 position;
        float side;
        uint8_t opacity;
        float scale;
        Color3B color;
        float duration;
        Vec2 delta;
        bool toPlace;
        uint8_t endOpacity;
        float endScale;
    };
    // Starts are spread over frames 1 to 12 and flights last up to 30 frames, so pieces join while
    // others are in the air. The last to end are the 0.5 s flights begun in frame 3, well before
    // frame 40.
    const Start starts[] = {
        {1, false, {470, 120}, 7, 231, 1, Color3B::WHITE, 0.2f, {-7, 15}, false, 0, 0},
        {1, true, {480.5f, 99.75f}, 14, 200, 1, Color3B::WHITE, 0.5f, {13, 40}, false, 0, 0},
        {3, true, {100, 150}, 5, 50, 0, {62, 24, 95}, 0.5f, {130.25f, 75.5f}, true, 255, 0.5f},
        {3, false, {130.25f, 75.5f}, 9, 255, 0.5f, {62, 24, 95}, 0.5f, {100, 150}, true, 50, 0},
        {4, true, {3, 4}, 3, 10, 2, Color3B::WHITE, 0.02f, {-8, 9}, true, 20, 1},
        {9, false, {1, 2}, 6, 128, 1, Color3B::WHITE, 0.0f, {5, 5}, false, 0, 0},
        {9, true, {0, 0}, 4, 255, 1, Color3B::WHITE, 1.0f / 60, {5, 5}, false, 0, 0},
        {12, true, {200, 300}, 11, 180, 1, Color3B::WHITE, 0.3f, {0, 33}, false, 0, 0},
    };
    // Plays the whole table in a fresh scene, through one swarm or through a node for each piece,
    // and returns what was drawn as frame, then draw call, then vertex. Both ways share parent,
    // starts and steps, so the results can be compared index by index.
    auto run = [&](bool swarmed, bool sprites) {
        runScene(Scene::create());
        Scene* scene = director()->getRunningScene();
        Layer* parent = Layer::create();
        // Moved and scaled, so that the vertices match only if the swarm applies its parent's
        // transform as the nodes do.
        parent->setPosition(17, -33);
        parent->setScale(1.5f);
        scene->addChild(parent);
        // A sprite from a 2 × 2 picture, so that its quads carry texels.
        Image image;
        image.width = image.height = 2;
        // 2 × 2 pixels of four bytes each, all opaque white.
        image.rgba.assign(16, 255);
        RefPtr<Texture2D> texture(Texture2D::createWithImage(image));
        // Makes the flying node itself in one run and the node a swarm is created with in the
        // other. Sprites ignore side and take their size from the texture.
        auto makeNode = [&](const Start& s) -> Node* {
            if (sprites)
                return Sprite::createWithTexture(texture.get());
            return ColorLayer::create(Color4B(s.color, 255), s.side, s.side);
        };
        Swarm* swarm = nullptr;
        auto add = [&](const Start& s) {
            if (swarmed) {
                // Made with the first piece and reused for the rest; parent owns it.
                if (!swarm) {
                    swarm = Swarm::create(makeNode(s), !sprites);
                    parent->addChild(swarm);
                }
                // The scale goes in twice, for x and y, as setScale() sets both on a node. These
                // values and those of the node branch below must stay in step, or the comparison
                // would measure the set-up and not the flight.
                swarm->add({s.position, s.opacity, s.scale, s.scale}, Size(s.side, s.side), s.color,
                           Flight(s.duration, s.delta, s.toPlace, s.endOpacity, s.endScale));
                return;
            }
            Node* n = makeNode(s);
            n->setPosition(s.position);
            n->setOpacity(s.opacity);
            n->setScale(s.scale);
            n->setColor(s.color);
            parent->addChild(n);
            n->runAction(s.toPlace ? FlyOff::createTo(s.duration, s.delta, s.endOpacity, s.endScale)
                                   : FlyOff::create(s.duration, s.delta, s.endOpacity, s.endScale));
        };
        // Adds a frame's pieces from inside its update, which runs before
        // the swarm's (it was scheduled first).
        int frame = 0;
        RefPtr<Updater> updater(createAutoreleased<Updater>());
        // This lambda refers to locals of run, so it may be called only while run is on the stack.
        // It reads frame at the time of the call, not when it is made.
        updater->fn = [&] {
            for (const Start& s : starts)
                if (s.fromUpdate && s.frame == frame)
                    add(s);
        };
        updater->scheduleUpdate();
        scene->addChild(updater.get());
        std::vector<std::vector<std::vector<engine::Vertex>>> frames;
        // Pieces due before the frame go in first; then step() lets the updater add the others.
        for (frame = 1; frame <= 40; ++frame) {
            for (const Start& s : starts)
                if (!s.fromUpdate && s.frame == frame)
                    add(s);
            step();
            // Copied after each step, since the device's list holds only the latest frame's calls.
            std::vector<std::vector<engine::Vertex>> calls;
            for (const auto& call : device().calls)
                calls.push_back(call.vertices);
            frames.push_back(calls);
        }
        return frames;
    };
    // Field by field and without tolerance, so a difference in rounding, texel or colour counts,
    // while padding inside Vertex would not.
    auto same = [](const engine::Vertex& a, const engine::Vertex& b) {
        return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.color.r == b.color.r &&
               a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a;
    };
    for (bool sprites : {false, true}) {
        SCOPED_TRACE(sprites ? "sprites" : "colour layers");
        const auto nodes = run(false, sprites);
        const auto swarmed = run(true, sprites);
        size_t drawn = 0;
        for (size_t f = 0; f < nodes.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f + 1);
            // The loops index swarmed by the counts of nodes, so a difference in size has to end
            // the test first. It also holds the swarm to the same number of draw calls.
            ASSERT_EQ(swarmed[f].size(), nodes[f].size());
            for (size_t c = 0; c < nodes[f].size(); ++c) {
                ASSERT_EQ(swarmed[f][c].size(), nodes[f][c].size());
                for (size_t v = 0; v < nodes[f][c].size(); ++v)
                    ASSERT_TRUE(same(swarmed[f][c][v], nodes[f][c][v])) << "vertex " << v;
                drawn += nodes[f][c].size();
            }
        }
        // Without this, two runs that drew nothing would pass as equal.
        EXPECT_GT(drawn, 100u) << "the pieces were drawn";
        EXPECT_TRUE(nodes.back().empty()) << "all gone by the end";
    }
}

// Pieces join the swarm that came last at their depth; once something else
// has come there after it (an element placed in the editor), later pieces go
// to a new swarm over it, as nodes added then would have been drawn.
TEST_F(ActionTiming, PiecesJoinTheLastSwarmAtTheirDepthOnly) {
    Scene* scene = director()->getRunningScene();
    int stamps = 0;
    // The factory counts its calls, so stamps tells how often join() had to make a new swarm
    // instead of reusing one.
    auto join = [&](int z) {
        return Swarm::join(scene, z, "dust", true, [&]() -> Node* {
            ++stamps;
            return ColorLayer::create(Color4B(255, 255, 255, 255), 0, 0);
        });
    };
    Swarm* first = join(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(join(0), first);
    EXPECT_NE(join(1), first) << "another depth, another swarm";
    Node* placed = ColorLayer::create(Color4B(0, 0, 0, 255), 10, 10);
    scene->addChild(placed, 0);
    Swarm* second = join(0);
    EXPECT_NE(second, first);
    EXPECT_EQ(join(0), second);
    // Five joins, three new swarms: the first at depth 0, the one at depth 1 and the one after
    // placed.
    EXPECT_EQ(stamps, 3);
    const auto& kids = scene->getChildren();
    // Place in the child list; a node that is not in it gives the list's size.
    const auto at = [&](Node* n) { return std::find(kids.begin(), kids.end(), n) - kids.begin(); };
    EXPECT_LT(at(first), at(placed));
    EXPECT_LT(at(placed), at(second));
    // No stamp, no swarm.
    Node* none = Node::create();
    // A factory that returns null makes join() return null and leave the parent as it was, so a
    // caller whose factory can fail has to check the result.
    EXPECT_EQ(Swarm::join(none, 0, "dust", true, []() -> Node* { return nullptr; }), nullptr);
    EXPECT_EQ(none->getChildrenCount(), 0u);
}

// ScaleLoop against the repeated sequence of two ScaleTo it stands for, side
// by side for a minute of frames: the same scales to the bit, every frame.
TEST_F(ActionTiming, ScaleLoopStepsAsARepeatedSequenceOfTwoScales) {
    // The start scales matter for the first round only; later rounds begin where the second leg
    // ended. The row starting at 0.5 and 2 therefore opens with a path it does not repeat.
    struct Case {
        ScaleLoop::Leg first, second;
        float startX, startY;
    };
    // A round of 0.5 + 0.016 = 0.516 s is 30.96 frames, so legs end at a different point within a
    // frame each time and the time left over has to pass into the next leg.
    const Case cases[] = {
        {{0.5f, 0.8f, 0.8f}, {0.016f, 1.5f, 1.5f}, 1, 1},  // a teleport's entrance
        {{0.5f, 1.5f, 1.5f}, {0.016f, 0.8f, 0.8f}, 1, 1},  // its exit
        {{0.15f, 1, 0.5f}, {0.05f, 1, 1}, 1, 1},           // a pad's backing
        {{0.07f, 2, 0.3f}, {0.011f, 0.1f, 3}, 0.5f, 2},    // legs ending inside frames
        {{1.0f / 60, 1.2f, 1.2f}, {1.0f / 60, 1, 1}, 1, 1},
        {{0.0f, 3, 3}, {0.1f, 1, 1}, 1, 1},  // an instant leg
    };
    Scene* scene = director()->getRunningScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "legs " << c.first.duration << ", " << c.second.duration);
        RefPtr<Node> composed(Node::create()), fused(Node::create());
        for (Node* n : {composed.get(), fused.get()}) {
            n->setScaleX(c.startX);
            n->setScaleY(c.startY);
            scene->addChild(n);
        }
        composed->runAction(RepeatForever::create(Sequence::create(
            ScaleTo::create(c.first.duration, c.first.scaleX, c.first.scaleY),
            ScaleTo::create(c.second.duration, c.second.scaleX, c.second.scaleY))));
        fused->runAction(ScaleLoop::create(c.first, c.second));
        // 60 s is about 116 rounds of 0.516 s, enough for an error that grows from round to round
        // to show.
        for (int frame = 1; frame <= 3600; ++frame) {
            step();
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            ASSERT_EQ(fused->getScaleX(), composed->getScaleX());
            ASSERT_EQ(fused->getScaleY(), composed->getScaleY());
        }
        EXPECT_EQ(fused->getNumberOfRunningActions(), 1u);
        // The loop has no end of its own, so the pair is removed with clean-up; otherwise it would
        // be stepped along with the later cases.
        composed->removeFromParentAndCleanup(true);
        fused->removeFromParentAndCleanup(true);
    }
}

// Swing against the two sequences it stands for (three turns; a pause and a
// call back), both started again from the call, as a diamond does: the same
// angles to the bit and the calls on the same frames.
TEST_F(ActionTiming, SwingStepsAsItsTurnsAndItsPauseWithACallBack) {
    // Each turn is a duration and the angle to reach, not an amount to add. Together they take 0.3
    // + 0.3 + 0.15 = 0.75 s.
    const Swing::Turn turns[3] = {{0.3f, 20}, {0.3f, -20}, {0.15f, 0}};
    struct Case {
        Swing::Turn turns[3];
        std::vector<float> pauses;  // one a round, the last again and again
    };
    // The pause runs alongside the turns, not after them. A pause of 1.0 s leaves 0.25 s of rest,
    // while one of 0.5 s starts the next round in the middle of the second turn, which lasts from
    // 0.3 to 0.6 s.
    const Case cases[] = {
        {{turns[0], turns[1], turns[2]}, {1.0f, 1.3f, 2.0f, 1.7f, 1.1f}},  // a diamond
        {{turns[0], turns[1], turns[2]}, {0.5f, 0.3f}},  // rounds cut off mid turn
        {{{0.07f, 13}, {0.0f, -3}, {0.011f, 7.5f}}, {0.1f, 0.0f, 0.09f}},
    };
    Scene* scene = director()->getRunningScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first pause " << c.pauses[0]);
        RefPtr<Node> composed(Node::create()), fused(Node::create());
        scene->addChild(composed.get());
        scene->addChild(fused.get());
        int frame = 0;
        std::vector<int> composedCalls, fusedCalls;
        // Declared before they are filled, so that each round can start the next from its own
        // callback. The callbacks refer to these and to the lists above, so the actions have to be
        // stopped before the case's scope ends.
        std::function<void()> composedRound, fusedRound;
        // The number of calls so far is the number of the round: with five pauses, round 0 takes
        // 1.0, round 4 takes 1.1 and later rounds stay there. An empty list would make size() - 1
        // wrap around.
        auto pauseOf = [&c](const std::vector<int>& calls) {
            return c.pauses[std::min(calls.size(), c.pauses.size() - 1)];
        };
        composedRound = [&] {
            composed->runAction(
                Sequence::create(RotateTo::create(c.turns[0].duration, c.turns[0].degrees),
                                 RotateTo::create(c.turns[1].duration, c.turns[1].degrees),
                                 RotateTo::create(c.turns[2].duration, c.turns[2].degrees)));
            composed->runAction(
                Sequence::create(DelayTime::create(pauseOf(composedCalls)), CallFunc::create([&] {
                                     // Recorded before the new round starts, because pauseOf()
                                     // picks the next pause by the length of this list. The fused
                                     // callback keeps the same order.
                                     composedCalls.push_back(frame);
                                     composedRound();
                                 })));
        };
        fusedRound = [&] {
            fused->runAction(
                Swing::create(c.turns[0], c.turns[1], c.turns[2], pauseOf(fusedCalls), [&] {
                    fusedCalls.push_back(frame);
                    fusedRound();
                }));
        };
        composedRound();
        fusedRound();
        // 1200 frames are 20 s. In the first case four pauses use up 6.0 s and the rest holds
        // about twelve of 1.1 s, so some 16 calls are compared.
        for (frame = 1; frame <= 1200; ++frame) {
            step();
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            ASSERT_EQ(fused->getRotation(), composed->getRotation());
            ASSERT_EQ(fusedCalls, composedCalls);
        }
        EXPECT_GT(fusedCalls.size(), 5u);
        composed->removeFromParentAndCleanup(true);
        fused->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionTiming, RepeatAndRepeatForeverAndTags) {
    // One pass is 0.05 + 0.05 = 0.1 s, or 6 frames, so three passes are still running after 17
    // frames and over after 18.
    auto* back =
        Sequence::create(MoveTo::create(0.05f, Vec2(0, -10)), MoveTo::create(0.05f, Vec2(0, 0)));
    node->runAction(Repeat::create(back, 3));
    step(17);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(1);  // 18 frames = 0.3 s
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));

    Action* blink = node->runAction(RepeatForever::create(
        Sequence::create(FadeTo::create(0.5f, 50), FadeTo::create(0.5f, 200))));
    blink->setTag(7);
    // Ten passes of one second each; the tag must still find the very object that runAction()
    // returned.
    step(600);
    EXPECT_EQ(node->getActionByTag(7), blink);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTiming, EasesStartAtZeroAndEndOnTheEndValue) {
    auto* back = EaseBackOut::create(MoveTo::create(1.0f, Vec2(100, 0)));
    auto* elastic = EaseElasticOut::create(ScaleTo::create(1.0f, 2.0f), 0.3f);
    // The curves are asked directly before the actions run. Only the ends are fixed at 0 and 1;
    // between them the back ease may pass 1.
    EXPECT_FLOAT_EQ(back->ease(0), 0);
    EXPECT_FLOAT_EQ(back->ease(1), 1);
    EXPECT_FLOAT_EQ(elastic->ease(0), 0);
    EXPECT_FLOAT_EQ(elastic->ease(1), 1);
    float maxX = 0;
    node->runAction(back);
    Node* other = Node::create();
    director()->getRunningScene()->addChild(other);
    other->runAction(elastic);
    for (int i = 0; i < 60; ++i) {
        step();
        // The peak has to be caught on the way, since the final position no longer shows it.
        maxX = std::max(maxX, node->getPositionX());
    }
    EXPECT_GT(maxX, 100);                  // the back ease overshoots...
    EXPECT_EQ(node->getPositionX(), 100);  // ...and settles exactly
    EXPECT_EQ(other->getScale(), 2.0f);
}

TEST_F(ActionTiming, ActionsAndSchedulesWaitUntilTheNodeEntersTheScene) {
    Node* loose = Node::create();
    // No parent owns loose yet, so this reference keeps it alive through the steps before it is
    // added.
    RefPtr<Node> hold(loose);
    int ticks = 0;
    loose->schedule([&](float) { ++ticks; }, 0.1f, "tick");
    loose->runAction(MoveTo::create(0.1f, Vec2(10, 10)));
    // Half a second would be enough for several ticks and the whole move.
    step(30);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    director()->getRunningScene()->addChild(loose);
    // Time spent outside the scene is not made up: six frames give one tick, and the move runs its
    // full 0.1 s from the start.
    step(6);  // 0.1 s
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(loose->getPosition(), Vec2(10, 10));
}

TEST_F(ActionTiming, PerFrameUpdatesRunInRegistrationOrderAndStopWithCleanup) {
    // update() writes through log without a check, so log must be set before the first step.
    struct Counter : Node {
        std::vector<int>* log = nullptr;
        int id = 0;
        void update(float) override { log->push_back(id); }
    };
    std::vector<int> log;
    Counter* a = createAutoreleased<Counter>();
    Counter* b = createAutoreleased<Counter>();
    a->log = b->log = &log;
    a->id = 1;
    b->id = 2;
    // b enters the scene first but a is scheduled first. The log reads 1, 2, so the order of the
    // scheduleUpdate() calls decides, not that of the children.
    director()->getRunningScene()->addChild(b);
    director()->getRunningScene()->addChild(a);
    a->scheduleUpdate();
    b->scheduleUpdate();
    step(2);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2}));
    log.clear();
    a->removeFromParent();  // clean-up unschedules it
    step(1);
    EXPECT_EQ(log, (std::vector<int>{2}));
}
