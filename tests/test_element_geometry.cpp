// Level elements, geometry: the box and point rules, the two points in level
// coordinates, every kind's collision lines inside a block (k = 1 and k = 2)
// and the per-frame movement record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/Line.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::BaseElementNode;
using zelvor::Line;

namespace {

// Kinds that treat their two points as opposite corners given in either order: the position
// becomes the lower-left corner and the extent is never negative.
constexpr int kBoxKinds[] = {zelvor::kKindLine, zelvor::kKindRect, zelvor::kKindRect2,
                             zelvor::kKindLineWall, zelvor::kKindRectWall};
// Kinds that keep their points as given: the first is the position, and the second gives a
// direction or a target, so swapping them changes the element.
constexpr int kPointKinds[] = {zelvor::kKindTriangle, zelvor::kKindJump, zelvor::kKindTeleport,
                               zelvor::kKindDiamond};

// An unknown code still gives a readable label instead of reading through a null pointer.
std::string kindName(int code) {
    const zelvor::ElementKindInfo* kind = zelvor::elementKindForCode(code);
    return kind ? kind->name : "code " + std::to_string(code);
}

std::string show(const Vec2& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

// Compares by index, so the order of the lines and the order of each line's two ends both count.
// The ASSERT on the size protects the indexing below, but it only leaves this helper: the calling
// test carries on.
void expectLines(const std::vector<Line>& actual, const std::vector<Line>& expected,
                 const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].type, expected[i].type) << what << ", line " << i;
        EXPECT_TRUE(actual[i].p1 == expected[i].p1 && actual[i].p2 == expected[i].p2)
            << what << ", line " << i << ": got " << show(actual[i].p1) << "-" << show(actual[i].p2)
            << ", want " << show(expected[i].p1) << "-" << show(expected[i].p2);
    }
}

}  // namespace

// Boots the engine at a chosen scale and builds elements by hand. A test calls bootAt before
// blockAt or anything that uses the scene, because the scene is null until then.
class ElementGeometry : public EngineFixture {
  protected:
    // The scale follows from the window: 2048x1536 must give 2 and 960x640 must give 1. Any other
    // kk boots the small window and then fails the check below, leaving the scene null.
    void bootAt(float kk) {
        if (kk == 2)
            boot(2048, 1536);
        else
            boot(960, 640);
        ASSERT_EQ(zelvor::k(), kk);
        // The image folder the launch picks for these widths.
        director()->getFileUtils()->addSearchPath(kk == 2 ? "ipadhd" : "ipad");
        // A fixed seed makes anything drawn from the random numbers the same on each run.
        zelvor::seedRandom(11);
        zelvor::GameManager::shared();
        scene = engine::Scene::create();
        runScene(scene);
    }

    // The creators' order: create, flag, points, parent, lines.
    BaseElementNode* build(int code, Vec2 a, Vec2 b, engine::Node* parent, bool flip = false) {
        // Codes without a kind give null, which callers check before use.
        BaseElementNode* e = zelvor::createElementOfKind(code);
        if (!e)
            return nullptr;
        e->setNeedFlip(flip);
        e->initWithPoints(a, b);
        parent->addChild(e, 10);
        // Lines are built in level coordinates from where the parent stands at this moment, so the
        // element has to be attached first. Built earlier, they would lack the block's offset.
        e->initLines();
        return e;
    }

    // The position is set before any element is added, because lines built inside the block keep
    // the offset it has then.
    zelvor::BlockNode* blockAt(Vec2 position) {
        zelvor::BlockNode* block = zelvor::BlockNode::create();
        block->setPosition(position);
        scene->addChild(block);
        return block;
    }

    // Set by bootAt, null before it.
    engine::Scene* scene = nullptr;
};

TEST_F(ElementGeometry, BoxAndPointRulesPlaceTheElementAndItsSecondPoint) {
    bootAt(1);
    struct Case {
        const char* what;
        Vec2 a, b;
        Vec2 boxPosition, boxExtent;
    };
    // Each row is run through both groups of kinds, but the two box columns apply to the box kinds
    // alone. In the first row the smaller x and y, 20 and 10, become the position, and 100 - 20
    // and 50 - 10 the extent. In the negative row, rounding down would give -11 and -4 where the
    // cut gives -10 and -3. The flat row shows that a height of zero is accepted.
    const Case cases[] = {
        {"given upper-right first", {100, 50}, {20, 10}, {20, 10}, {80, 40}},
        {"given lower-left first", {20, 10}, {100, 50}, {20, 10}, {80, 40}},
        {"given upper-left / lower-right", {20, 50}, {100, 10}, {20, 10}, {80, 40}},
        {"fractions cut towards zero", {10.7f, 3.2f}, {50.9f, 8.9f}, {10, 3}, {40, 5}},
        // min of the raw values first, then cut: -10.5 → -10, -3.7 → -3
        {"negative fractions", {-10.5f, 5}, {30.2f, -3.7f}, {-10, -3}, {40, 8}},
        {"flat", {0, 100}, {960, 100}, {0, 100}, {960, 0}},
    };
    // The parent stands away from the origin on purpose. If its offset were wrongly added, the
    // first row's P1 would read (520, 410) instead of (20, 10).
    engine::Node* plainParent = engine::Node::create();
    plainParent->setPosition(500, 400);
    scene->addChild(plainParent);

    for (const Case& c : cases) {
        for (int code : kBoxKinds) {
            SCOPED_TRACE(kindName(code) + ": " + c.what);
            BaseElementNode* e = build(code, c.a, c.b, plainParent);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getPosition(), c.boxPosition);
            EXPECT_EQ(e->getExtent(), c.boxExtent);
            // Not inside a block: the node position alone.
            EXPECT_EQ(e->getP1(), c.boxPosition);
            // For the first row this is (20, 10) + (80, 40) = (100, 50), the upper-right corner
            // whichever point came first.
            EXPECT_EQ(e->getP2(), c.boxPosition + c.boxExtent);
        }
        for (int code : kPointKinds) {
            SCOPED_TRACE(kindName(code) + ": " + c.what);
            BaseElementNode* e = build(code, c.a, c.b, plainParent);
            ASSERT_NE(e, nullptr);
            // Exactly the points, in the order given.
            EXPECT_EQ(e->getPosition(), c.a);
            // The extent keeps its sign here: the first row gives (-80, -40), where a box kind
            // gives (80, 40).
            EXPECT_EQ(e->getExtent(), c.b - c.a);
            EXPECT_EQ(e->getP1(), c.a);
            // a + (b − a) in floats: equal up to rounding.
            EXPECT_NEAR(e->getP2().x, c.b.x, 1e-4);
            EXPECT_NEAR(e->getP2().y, c.b.y, 1e-4);
        }
    }
}

TEST_F(ElementGeometry, InsideABlockThePointsAreInLevelCoordinates) {
    bootAt(1);
    // Both coordinates are non-zero and differ, so a missing or swapped offset shows up in the
    // sums below.
    zelvor::BlockNode* block = blockAt({30, 500});
    BaseElementNode* box = build(zelvor::kKindRect, {100, 50}, {20, 10}, block);
    BaseElementNode* point = build(zelvor::kKindTeleport, {100, 50}, {300, 400}, block);
    // The node's own position stays relative to the block; only P1 and P2 add the offset. So (20,
    // 10) becomes (50, 510), and the far corner (100, 50) becomes (130, 550).
    EXPECT_EQ(box->getPosition(), Vec2(20, 10));
    EXPECT_EQ(box->getP1(), Vec2(50, 510));
    EXPECT_EQ(box->getP2(), Vec2(130, 550));
    EXPECT_EQ(point->getP1(), Vec2(130, 550));
    // The second point is shifted as well: (300, 400) + (30, 500).
    EXPECT_EQ(point->getP2(), Vec2(330, 900));

    // The block moving later moves the points but never the lines.
    const std::vector<Line> before = box->getLines();
    // The lines were copied before this move, so the comparison below is with the old values and
    // not with the same vector.
    block->setPosition(30, 100);
    // P1 is worked out from the block's present position: 10 + 100 = 110. The lines still lie
    // around y = 510, so after moving a block its elements' lines no longer agree with P1 and P2.
    EXPECT_EQ(box->getP1(), Vec2(50, 110));
    expectLines(box->getLines(), before, "rect after its block moved");
}

TEST_F(ElementGeometry, RebuildingAnElementReplacesItsLook) {
    bootAt(1);
    zelvor::BlockNode* block = blockAt({0, 0});
    for (int code : {zelvor::kKindLine, zelvor::kKindRect, zelvor::kKindRect2,
                     zelvor::kKindLineWall, zelvor::kKindRectWall, zelvor::kKindTriangle,
                     zelvor::kKindJump, zelvor::kKindTeleport, zelvor::kKindDiamond}) {
        SCOPED_TRACE(kindName(code));
        BaseElementNode* e = build(code, {100, 100}, {200, 160}, block);
        const size_t children = e->getChildrenCount();
        // Without this check, a kind that built no children at all would pass the comparison
        // below.
        EXPECT_GT(children, 0u);
        // A second call on the same element, with another place and size. Children left over from
        // the first look would raise the count. Lines are not looked at here, since initLines is
        // not called again.
        e->initWithPoints({300, 300}, {340, 380});
        EXPECT_EQ(e->getChildrenCount(), children);
    }
}

// --- every kind's lines, in level coordinates, for both scale factors -------

class ElementLines : public ElementGeometry, public ::testing::WithParamInterface<float> {};

// Builds each kind inside a shifted block and compares its lines with lists worked out from the
// scale factor. The whole list has to match, in order, with the types.
TEST_P(ElementLines, EveryKindCarriesItsLinesInLevelCoordinates) {
    const float K = GetParam();
    bootAt(K);
    const Vec2 B(30, 500);  // the block's position in the level
    zelvor::BlockNode* block = blockAt(B);

    // Half the base and the height of a thorn: 16 and 25 at k = 1, 32 and 50 at k = 2.
    const int hb = zelvor::trunc(16 * K), ht = zelvor::trunc(25 * K);
    const float d = 2 * K;  // how far box edges reach past the corners
    using zelvor::kLineDeadly, zelvor::kLinePickup, zelvor::kLineSolid, zelvor::kLineSpring,
        zelvor::kLineTeleportIn, zelvor::kLineTeleportOut;
    // Lets the table be written in block coordinates: both ends are moved by the block's position
    // here.
    auto L = [&B](Vec2 p1, Vec2 p2, int type) { return Line(p1 + B, p2 + B, type); };
    // Takes the lower-left and upper-right corners. At k = 1 the bottom of box(20, 20, 100, 60)
    // runs from (18, 20) to (102, 20) before the block's offset, so neighbouring edges cross at
    // the corners instead of just touching. The order of bottom, left, right, top is part of what
    // is checked.
    auto box = [&](float x1, float y1, float x2, float y2) {
        return std::vector<Line>{
            L({x1 - d, y1}, {x2 + d, y1}, kLineSolid),  // bottom
            L({x1, y1 - d}, {x1, y2 + d}, kLineSolid),  // left
            L({x2, y1 - d}, {x2, y2 + d}, kLineSolid),  // right
            L({x1 - d, y2}, {x2 + d, y2}, kLineSolid),  // top
        };
    };
    // Half the length of a teleport cross's arms: 15 at k = 1, 30 at k = 2.
    const float r = static_cast<float>(zelvor::trunc(15 * K));
    // Half the side of the pickup square around a diamond: 20 at k = 1, 40 at k = 2.
    const float dd = 20 * K;

    // The points and the flip go straight into build; the lines are what must come out, already
    // shifted by the block.
    struct Case {
        const char* what;
        int code;
        Vec2 a, b;
        bool flip;
        std::vector<Line> lines;
    };
    // A thorn points along the axis on which its second point lies further away. From (200, 40) to
    // (100, 60) is 100 left and 20 up, so it points left; to (300, 20) it points right. The
    // distance does not stretch it: a second point 860 above gives the same tip as one 50 above.
    // For the jump pad and the diamond the expected lines use the first point only. The mirrored
    // wall has the same four edges as a plain box, so the flip leaves collisions alone.
    const std::vector<Case> cases = {
        {"ground line",
         zelvor::kKindLine,
         {0, 100},
         {960, 100},
         false,
         {L({0, 100}, {960, 100}, kLineSolid)}},
        {"diagonal ground line: its box's corners",
         zelvor::kKindLine,
         {0, 100},
         {100, 0},
         false,
         {L({0, 0}, {100, 100}, kLineSolid)}},
        {"line wall given top first",
         zelvor::kKindLineWall,
         {200, 300},
         {200, 0},
         false,
         {L({200, 0}, {200, 300}, kLineSolid)}},
        {"rect", zelvor::kKindRect, {100, 60}, {20, 20}, false, box(20, 20, 100, 60)},
        {"rect2", zelvor::kKindRect2, {20, 20}, {100, 60}, false, box(20, 20, 100, 60)},
        {"rect wall, mirrored", zelvor::kKindRectWall, {0, 0}, {40, 300}, true, box(0, 0, 40, 300)},
        {"rect wall", zelvor::kKindRectWall, {920, 0}, {960, 300}, false, box(920, 0, 960, 300)},
        {"thorn up",
         zelvor::kKindTriangle,
         {200, 40},
         {200, 90},
         false,
         {L({200.0f - hb, 40}, {200, 40.0f + ht}, kLineDeadly),
          L({200.0f + hb, 40}, {200, 40.0f + ht}, kLineDeadly)}},
        {"thorn down",
         zelvor::kKindTriangle,
         {200, 40},
         {200, 10},
         false,
         {L({200.0f - hb, 40}, {200, 40.0f - ht}, kLineDeadly),
          L({200.0f + hb, 40}, {200, 40.0f - ht}, kLineDeadly)}},
        {"thorn left",
         zelvor::kKindTriangle,
         {200, 40},
         {100, 60},
         false,
         {L({200, 40.0f + hb}, {200.0f - ht, 40}, kLineDeadly),
          L({200, 40.0f - hb}, {200.0f - ht, 40}, kLineDeadly)}},
        {"thorn right",
         zelvor::kKindTriangle,
         {200, 40},
         {300, 20},
         false,
         {L({200, 40.0f + hb}, {200.0f + ht, 40}, kLineDeadly),
          L({200, 40.0f - hb}, {200.0f + ht, 40}, kLineDeadly)}},
        {"thorn far away: same size",
         zelvor::kKindTriangle,
         {200, 40},
         {200, 900},
         false,
         {L({200.0f - hb, 40}, {200, 40.0f + ht}, kLineDeadly),
          L({200.0f + hb, 40}, {200, 40.0f + ht}, kLineDeadly)}},
        {"jump pad",
         zelvor::kKindJump,
         {300, 0},
         {300, 5},
         false,
         {L({300 - 20 * K, 0}, {300, 30 * K}, kLineSpring),
          L({300 + 20 * K, 0}, {300, 30 * K}, kLineSpring)}},
        {"teleport",
         zelvor::kKindTeleport,
         {100, 50},
         {300, 400},
         false,
         {L({100 - r, 50}, {100 + r, 50}, kLineTeleportIn),
          L({100, 50 - r}, {100, 50 + r}, kLineTeleportIn),
          L({300 - r, 400}, {300 + r, 400}, kLineTeleportOut),
          L({300, 400 - r}, {300, 400 + r}, kLineTeleportOut)}},
        {"diamond",
         zelvor::kKindDiamond,
         {400, 200},
         {410, 200},
         false,
         {L({400 - dd, 200 - dd}, {400 - dd, 200 + dd}, kLinePickup),
          L({400 - dd, 200 + dd}, {400 + dd, 200 + dd}, kLinePickup),
          L({400 + dd, 200 + dd}, {400 + dd, 200 - dd}, kLinePickup),
          L({400 + dd, 200 - dd}, {400 - dd, 200 - dd}, kLinePickup)}},
    };
    for (const Case& c : cases) {
        // Earlier elements stay in the block, which does not matter here because each one is
        // compared by its own lines.
        BaseElementNode* e = build(c.code, c.a, c.b, block, c.flip);
        ASSERT_NE(e, nullptr) << c.what;
        expectLines(e->getLines(), c.lines, std::string(c.what) + " at k=" + std::to_string(K));
    }
}

// Fixed numbers back up the test above, whose expected values come from formulas: a wrong formula
// copied into both the elements and that test would still be caught here.
TEST_P(ElementLines, ASpecialCaseTableAtTheScaleFactor) {
    // The numbers the design gives, spelled out.
    const float K = GetParam();
    bootAt(K);
    zelvor::BlockNode* origin = blockAt({0, 0});
    zelvor::BlockNode* raised = blockAt({0, 500});
    // Each scale has its own literals, so the elements checked differ. At k = 1 the thorn's base
    // is 200 - 16 and 200 + 16, and its tip 40 + 25 = 65.
    if (K == 1) {
        BaseElementNode* thorn = build(zelvor::kKindTriangle, {200, 40}, {200, 80}, origin);
        expectLines(thorn->getLines(),
                    {Line({184, 40}, {200, 65}, zelvor::kLineDeadly),
                     Line({216, 40}, {200, 65}, zelvor::kLineDeadly)},
                    "upward thorn at (200, 40)");
    } else {
        // At k = 2 the pad reaches 40 to each side of 300 and 60 up. The second point, (320, 0),
        // leaves no trace in the lines.
        BaseElementNode* pad = build(zelvor::kKindJump, {300, 0}, {320, 0}, origin);
        expectLines(pad->getLines(),
                    {Line({260, 0}, {300, 60}, zelvor::kLineSpring),
                     Line({340, 0}, {300, 60}, zelvor::kLineSpring)},
                    "jump pad at (300, 0)");
        BaseElementNode* diamond = build(zelvor::kKindDiamond, {100, 100}, {101, 100}, origin);
        // The square runs 40 each way from (100, 100). The first line starts at its lower-left
        // corner and the second ends at its upper-right.
        EXPECT_EQ(diamond->getLines()[0].p1, Vec2(60, 60));
        EXPECT_EQ(diamond->getLines()[1].p2, Vec2(140, 140));
    }
    // The entrance cross meets at the first point and the exit cross at the
    // second, both shifted by the block.
    BaseElementNode* teleport = build(zelvor::kKindTeleport, {100, 50}, {300, 400}, raised);
    const auto& lines = teleport->getLines();
    // The four lines must exist before they are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    // The arms grow with the scale but their midpoint does not, so these checks hold for both: x
    // stays 100, and y is 50 + 500 = 550.
    EXPECT_EQ((lines[0].p1 + lines[0].p2) / 2, Vec2(100, 550));
    EXPECT_EQ((lines[1].p1 + lines[1].p2) / 2, Vec2(100, 550));
    EXPECT_EQ((lines[2].p1 + lines[2].p2) / 2, Vec2(300, 900));
    EXPECT_EQ((lines[3].p1 + lines[3].p2) / 2, Vec2(300, 900));
    EXPECT_EQ(teleport->getP2(), Vec2(300, 900));
}

// The suffix names the scale in the test's name, so a failure shows at once which of the two runs
// it came from.
INSTANTIATE_TEST_SUITE_P(BothScales, ElementLines, ::testing::Values(1.0f, 2.0f),
                         [](const auto& info) { return info.param == 2 ? "k2" : "k1"; });

// --- movement record ---------------------------------------------------------

TEST_F(ElementGeometry, MovementIsRecordedFrameByFrame) {
    bootAt(1);
    engine::Node* canvas = engine::Node::create();
    scene->addChild(canvas);
    BaseElementNode* e = build(zelvor::kKindRect, {50, 20}, {90, 60}, canvas);
    // Before the first frame nothing has been recorded, and the movement reads as zero.
    EXPECT_EQ(e->getDelta(), Vec2(0, 0));
    step();
    EXPECT_EQ(e->getDelta(), Vec2(0, 0));  // first sight is no movement
    e->setPosition(e->getPosition() + Vec2(5, -3));
    step();
    // The record is the position now less the one remembered from the frame before: (55, 17) -
    // (50, 20).
    EXPECT_EQ(e->getDelta(), Vec2(5, -3));
    step();
    // A frame without a move clears the record, so a move is reported for one frame only.
    EXPECT_EQ(e->getDelta(), Vec2(0, 0));
}

// A block records its elements' movements from its own update, as they
// would their own: still ones stay still, moved ones report the move once.
TEST_F(ElementGeometry, ABlockRecordsItsElementsMovementsFrameByFrame) {
    bootAt(1);
    zelvor::BlockNode* block = zelvor::BlockNode::create();
    scene->addChild(block);
    BaseElementNode* moved = block->addElement(zelvor::kKindRect, 50, 20, 90, 60, false);
    BaseElementNode* still = block->addElement(zelvor::kKindDiamond, 200, 20, 210, 30, false);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(still, nullptr);
    // The element must not be scheduled on its own as well: a second recording in the same frame
    // would find no change and wipe out the move.
    EXPECT_FALSE(moved->isUpdateScheduled()) << "the block updates it";
    // Lets the first sight pass, so that the first move below already has a remembered position to
    // be measured from.
    step(3);
    // Still frames between the moves show that an old movement is not carried over, and the half
    // step shows that fractions are not cut off.
    const Vec2 cases[] = {{5, -3}, {0, 0}, {-0.5f, 7}, {0, 0}};
    for (const Vec2& move : cases) {
        moved->setPosition(moved->getPosition() + move);
        step();
        EXPECT_EQ(moved->getDelta(), move);
        // A neighbour in the same block must not pick up the move.
        EXPECT_EQ(still->getDelta(), Vec2(0, 0));
    }
    step();
    EXPECT_EQ(moved->getDelta(), Vec2(0, 0));
}

TEST_F(ElementGeometry, AnElementAtTheOriginNeverRecordsAMoveAwayFromIt) {
    bootAt(1);
    engine::Node* canvas = engine::Node::create();
    scene->addChild(canvas);
    // A diamond keeps its first point as its position, so it stands at exactly (0, 0).
    BaseElementNode* e = build(zelvor::kKindDiamond, {0, 0}, {10, 10}, canvas);
    step();
    e->setPosition(10, 0);
    step();
    // The remembered (0, 0) reads as unset, so the move counts as first sight.
    EXPECT_EQ(e->getDelta(), Vec2(0, 0));
    e->setPosition(12, 0);
    step();
    // The frame before did remember (10, 0), so movement counts normally from here on: 12 - 10 =
    // 2.
    EXPECT_EQ(e->getDelta(), Vec2(2, 0));
}
