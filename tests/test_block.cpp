// Block assembly: height from the rects, side walls and the first block's
// ground line, one element per frame, mirroring, the kind names, and the
// clean removal that takes the block's elements out of play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/data/Value.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "tests/fixtures/LibraryRecords.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::BaseElementNode;
using zelvor::BlockNode;
using zelvor::GameManager;

namespace {

// entry(kind, x1, y1, x2, y2) makes one library record; tests below remove or overwrite single
// keys of it to get damaged ones.
constexpr auto entry = fixtures::elementRecord;
constexpr auto list = fixtures::arrayOf;

// Twelve rects of different heights, the tallest reaching 240, the last ending at x 870.
engine::Array* twelveRects() {
    // For the last one, i = 11, x runs from 60 + 770 = 830 to 100 + 770 = 870 and the height is 20
    // * 12 = 240. Twelve entries are enough to tell a block built at once from one built frame by
    // frame.
    std::vector<engine::Dictionary*> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(entry("rect", 60 + 70 * i, 0, 100 + 70 * i, 20 * (i + 1)));
    return list(entries);
}

std::vector<int> tags(const std::vector<BaseElementNode*>& elements) {
    std::vector<int> out;
    for (BaseElementNode* e : elements)
        out.push_back(e->getTag());
    return out;
}

}  // namespace

// Puts an empty level on screen and stacks blocks into it as the game does. Tests look at a block
// from two sides: its child nodes, and the game manager's list of elements in play, which must
// agree with them.
class Block : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        start(960, 640);
    }
    // May be called again within a test to start over with another window, as the scaling test
    // does.
    void start(int w, int h) {
        boot(w, h);
        gm = GameManager::shared();
        // Empties the list of elements in play so that the counts in the tests start from zero.
        gm->getElements()->removeAllObjects();
        scene = engine::Scene::create();
        level = engine::Layer::create();
        scene->addChild(level.get());
        runScene(scene.get());
    }
    // As the play level does it: position, then the elements, then into the level.
    // The list stays owned by the test, as the library owns it in play.
    BlockNode* stack(engine::Array* elements, float y, bool mirrored = false) {
        // Holds the list for the rest of the test, because a later block reads it frame by frame
        // and stops when it is gone. A null list is allowed and gives a block without library
        // elements.
        libraryLists.emplace_back(elements);
        BlockNode* block = BlockNode::create();
        // The position has to be set before the elements: y decides whether the block is built at
        // once with a ground line, and it is added to every element's y.
        block->setPosition(0, y);
        block->initWithArray(elements, mirrored);
        level->addChild(block, 10);
        return block;
    }
    // The block's elements in the order they were added.
    std::vector<BaseElementNode*> elementsOf(BlockNode* block) {
        std::vector<BaseElementNode*> out;
        for (engine::Node* n : block->getChildren())
            if (auto* e = dynamic_cast<BaseElementNode*>(n))
                out.push_back(e);
        return out;
    }
    // Library elements only: the walls and the ground line left out.
    std::vector<BaseElementNode*> builtOf(BlockNode* block) {
        std::vector<BaseElementNode*> out;
        // The ground line is known by its ends, x 0 and 960 * k. A library line across the full
        // width would be left out too, so tests that count lines must use shorter ones. No library
        // entry is lost as a wall, since the name "rectWall" builds a plain rect.
        for (BaseElementNode* e : elementsOf(block))
            if (e->getTag() != zelvor::kTagRectWall &&
                !(e->getTag() == zelvor::kTagLine && e->getP1().x == 0 &&
                  e->getP2().x == 960 * zelvor::k()))
                out.push_back(e);
        return out;
    }

    GameManager* gm = nullptr;
    engine::RefPtr<engine::Scene> scene;
    engine::RefPtr<engine::Layer> level;
    std::vector<engine::RefPtr<engine::Array>> libraryLists;
};

TEST_F(Block, FirstBlockIsBuiltAtOnceWithItsGroundLine) {
    BlockNode* block = stack(twelveRects(), 0);
    const std::vector<BaseElementNode*> elements = elementsOf(block);
    ASSERT_EQ(elements.size(), 15u) << "12 elements, the ground line, two walls";
    EXPECT_EQ(builtOf(block).size(), 12u);
    EXPECT_EQ(gm->getElements()->count(), 15u);
    for (BaseElementNode* e : elements)
        EXPECT_TRUE(gm->getElements()->containsObject(e));
    // The index is one past the last entry, so nothing is left to build.
    EXPECT_EQ(block->getNextElementIndex(), 12);
    // The size is the farthest right and highest point of the rects, measured from zero: 870 and
    // 240.
    EXPECT_TRUE(block->getContentSize() == engine::Size(870, 240));
}

TEST_F(Block, LaterBlockBuildsOneElementPerFrame) {
    BlockNode* block = stack(twelveRects(), 800);
    EXPECT_EQ(builtOf(block).size(), 1u) << "the first element comes with the walls";
    EXPECT_EQ(elementsOf(block).size(), 3u) << "no ground line above height 0";
    EXPECT_TRUE(block->getContentSize() == engine::Size(870, 240)) << "measured before building";
    // One element came with the block, so after frame n there are 1 + n, and after the eleventh
    // all twelve.
    for (int frame = 1; frame <= 11; ++frame) {
        step();
        EXPECT_EQ(builtOf(block).size(), static_cast<size_t>(1 + frame)) << "frame " << frame;
    }
    step(5);
    EXPECT_EQ(builtOf(block).size(), 12u) << "complete: nothing more";
    // 12 elements and two walls; the ground line is missing because the block starts above height
    // 0.
    EXPECT_EQ(gm->getElements()->count(), 14u);
}

TEST_F(Block, ElementsAreInBlockCoordinatesAndWallsSpanItsHeight) {
    BlockNode* block = stack(list({entry("rect", 100, 20, 300, 60)}), 500);
    const std::vector<BaseElementNode*> built = builtOf(block);
    ASSERT_EQ(built.size(), 1u);
    // The block's own y is part of an element's points: 500 + 20 = 520 and 500 + 60 = 560. The x
    // values stay as stored.
    EXPECT_TRUE(built[0]->getP1() == Vec2(100, 520));
    EXPECT_TRUE(built[0]->getP2() == Vec2(300, 560));

    std::vector<BaseElementNode*> walls;
    for (BaseElementNode* e : elementsOf(block))
        if (e->getTag() == zelvor::kTagRectWall)
            walls.push_back(e);
    // Each wall is 40 wide, at x 0 to 40 and 920 to 960, and rises from the block's y of 500 by
    // its height of 60.
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_TRUE(walls[0]->getP1() == Vec2(0, 500) && walls[0]->getP2() == Vec2(40, 560));
    EXPECT_TRUE(walls[0]->getNeedFlip()) << "the left wall is mirrored";
    EXPECT_TRUE(walls[1]->getP1() == Vec2(920, 500) && walls[1]->getP2() == Vec2(960, 560));
    EXPECT_FALSE(walls[1]->getNeedFlip());
}

TEST_F(Block, MirroringFlipsXBeforeScalingAndKeepsY) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as stored");
        // Clears the elements in play between the two rounds; the removal at the end of the loop
        // does the same for the block itself.
        gm->getElements()->removeAllObjects();
        BlockNode* block = stack(list({entry("rect", 100, 20, 300, 60)}), 0, mirrored);
        EXPECT_EQ(block->getMirrored(), mirrored);
        const std::vector<BaseElementNode*> built = builtOf(block);
        ASSERT_EQ(built.size(), 1u);
        // 960 − 100 = 860 and 960 − 300 = 660: the box runs from 660 to 860.
        EXPECT_TRUE(built[0]->getP1() == (mirrored ? Vec2(660, 20) : Vec2(100, 20)));
        // Flipping swaps which end is left, 860 before 660, so the corners are put in order again:
        // the first point keeps the smaller x. The y values are the same in both rounds.
        EXPECT_TRUE(built[0]->getP2() == (mirrored ? Vec2(860, 60) : Vec2(300, 60)));
        block->removeFromParent();
    }
}

TEST_F(Block, KindNamesBuildTheirKindsAndEverythingElseARect) {
    // The last four are not names the library knows. "rectWall" is among them although a wall tag
    // exists: walls are made by the block itself, and an entry of that name becomes a plain rect.
    const std::vector<std::pair<std::string, int>> cases = {
        {"line", zelvor::kTagLine},         {"rect", zelvor::kTagRect},
        {"triangle", zelvor::kTagTriangle}, {"jump", zelvor::kTagJump},
        {"teleport", zelvor::kTagTeleport}, {"rect2", zelvor::kTagRect2},
        {"lineWall", zelvor::kTagLineWall}, {"diamond", zelvor::kTagDiamond},
        {"rectWall", zelvor::kTagRect},     {"Rect", zelvor::kTagRect},
        {"cloud", zelvor::kTagRect},        {"", zelvor::kTagRect},
    };
    std::vector<engine::Dictionary*> entries;
    std::vector<int> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Every entry is 40 by 40, since one of zero size would build nothing and shift the
        // comparison.
        const int x = 60 + 60 * static_cast<int>(i);
        entries.push_back(entry(cases[i].first, x, 100, x + 40, 140));
        expected.push_back(cases[i].second);
    }
    BlockNode* block = stack(list(entries), 800);
    // The first element comes with the stacking, so eleven frames would do and the twelfth adds
    // nothing.
    step(static_cast<int>(cases.size()));
    EXPECT_EQ(tags(builtOf(block)), expected);
}

// Entries that build nothing still use up their turn. The index moves on by one each frame, so a
// bad entry neither stops the block nor makes the next one come early.
TEST_F(Block, IncompleteAndZeroSizeEntriesBuildNothingButTakeTheirFrame) {
    engine::Dictionary* noY2 = entry("rect", 100, 100, 200, 200);
    noY2->removeObjectForKey("y2");
    engine::Dictionary* noName = entry("rect", 100, 100, 200, 200);
    noName->removeObjectForKey("name");
    BlockNode* block = stack(
        list({entry("rect", 100, 100, 100, 100), noY2, noName, entry("rect", 300, 0, 400, 50)}),
        800);
    // The zero-size rect had its turn during the stacking: nothing was built, and the index is
    // already 1.
    EXPECT_EQ(builtOf(block).size(), 0u);
    EXPECT_EQ(block->getNextElementIndex(), 1);
    // Two frames pass over the entry without y2 and the one without a name, which brings the index
    // to 3.
    step(2);
    EXPECT_EQ(builtOf(block).size(), 0u);
    EXPECT_EQ(block->getNextElementIndex(), 3);
    step();
    ASSERT_EQ(builtOf(block).size(), 1u) << "the fourth entry, in the fourth frame";
    // The height expected below is 100, from the point at (100, 100). Had the unnamed entry
    // counted, its y2 of 200 would have made it 200.
    EXPECT_EQ(builtOf(block)[0]->getTag(), zelvor::kTagRect);
    // The zero-size rect still counts for the height; the unnamed one does not.
    EXPECT_TRUE(block->getContentSize() == engine::Size(400, 100));
}

TEST_F(Block, HeightComesFromRectsOnly) {
    struct Case {
        const char* what;
        std::vector<engine::Dictionary*> entries;
        engine::Size size;
    };
    // The first two cases give the largest x and y found in the rects, 30 and 40. The line at 500,
    // the triangle up to 900 and the rect2 up to 800 reach higher and must not change that. With
    // no rect at all the size is zero.
    const std::vector<Case> cases = {
        {"rects", {entry("rect", 10, 20, 30, 40), entry("rect", 5, 35, 25, 15)}, {30, 40}},
        {"rects among taller kinds",
         {entry("line", 0, 500, 960, 500), entry("rect", 10, 20, 30, 40),
          entry("triangle", 100, 100, 100, 900), entry("rect2", 0, 0, 900, 800)},
         {30, 40}},
        {"lines and thorns only",
         {entry("line", 0, 100, 960, 100), entry("triangle", 100, 100, 100, 150)},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gm->getElements()->removeAllObjects();
        BlockNode* block = stack(list(c.entries), 800);
        EXPECT_TRUE(block->getContentSize() == c.size)
            << block->getContentSize().width << " x " << block->getContentSize().height;
        int walls = 0;
        for (BaseElementNode* e : elementsOf(block)) {
            // Only the walls are measured here; library elements and their heights are passed
            // over.
            if (e->getTag() != zelvor::kTagRectWall)
                continue;
            ++walls;
            EXPECT_FLOAT_EQ(e->getP2().y - e->getP1().y, c.size.height)
                << "walls are as tall as the block";
        }
        // Both walls are there even when the block's height is zero: they are then flat, but still
        // 40 wide.
        EXPECT_EQ(walls, 2);
        block->removeFromParent();
    }
}

TEST_F(Block, NoElementListGivesWallsAndTheGroundLineOnly) {
    BlockNode* first = stack(nullptr, 0);
    EXPECT_TRUE(first->getContentSize() == engine::Size(0, 0));
    // The order is part of the check: the ground line is added before the walls.
    EXPECT_EQ(tags(elementsOf(first)),
              (std::vector<int>{zelvor::kTagLine, zelvor::kTagRectWall, zelvor::kTagRectWall}));
    BlockNode* later = stack(nullptr, 300);
    EXPECT_EQ(tags(elementsOf(later)),
              (std::vector<int>{zelvor::kTagRectWall, zelvor::kTagRectWall}));
}

TEST_F(Block, ScalesLibraryPointsWithK) {
    // Starts again with the window that gives a scale of 2; the 960 x 640 scene from SetUp() is
    // replaced.
    start(2048, 1536);
    ASSERT_FLOAT_EQ(zelvor::k(), 2);
    BlockNode* block = stack(list({entry("rect", 10, 20, 30, 40)}), 0);
    const std::vector<BaseElementNode*> built = builtOf(block);
    ASSERT_EQ(built.size(), 1u);
    // Both corners are doubled: (10, 20) becomes (20, 40) and (30, 40) becomes (60, 80).
    EXPECT_TRUE(built[0]->getP1() == Vec2(20, 40));
    EXPECT_TRUE(built[0]->getP2() == Vec2(60, 80));
    std::vector<std::pair<Vec2, Vec2>> walls;
    for (BaseElementNode* e : elementsOf(block))
        if (e->getTag() == zelvor::kTagRectWall)
            walls.emplace_back(e->getP1(), e->getP2());
    // The walls scale as well: 40 * 2 = 80 wide, the right one from 920 * 2 = 1840 to 960 * 2 =
    // 1920. That is the edge of the scaled 960 field, not of the 2048 window.
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_TRUE(walls[0].first == Vec2(0, 0) && walls[0].second == Vec2(80, 80));
    EXPECT_TRUE(walls[1].first == Vec2(1840, 0) && walls[1].second == Vec2(1920, 80));
}

TEST_F(Block, RemovingABlockTakesItsElementsOutOfPlay) {
    BlockNode* keep = stack(list({entry("rect", 100, 0, 200, 100)}), 0);
    BlockNode* building = stack(twelveRects(), 800);
    step(3);
    // One element from the stacking and one for each of the three frames.
    ASSERT_EQ(builtOf(building).size(), 4u);
    const size_t kept = elementsOf(keep).size();
    // The unfinished block has four elements and two walls in play, which makes the 6.
    ASSERT_EQ(gm->getElements()->count(), kept + 6);

    // Keeps the block alive after its parent lets go of it, as the checks below still read it.
    const engine::RefPtr<BlockNode> hold(building);
    building->removeFromParent();
    EXPECT_EQ(building->getParent(), nullptr);
    EXPECT_EQ(gm->getElements()->count(), kept);
    for (BaseElementNode* e : elementsOf(keep))
        EXPECT_TRUE(gm->getElements()->containsObject(e));
    // Eight elements were still to come, so twenty frames would show any build that went on after
    // the removal.
    step(20);
    EXPECT_EQ(gm->getElements()->count(), kept) << "the pending builds were cancelled";
    // The removed block keeps its own children; they are only taken off the list of elements in
    // play.
    EXPECT_EQ(builtOf(building).size(), 4u);
}

// Builds the block by hand, because stack() would hold the list and hide the case tested here. The
// block does not keep its list alive, so it has to notice that the list is gone.
TEST_F(Block, StopsBuildingWhenItsListIsGone) {
    engine::Array* elements = twelveRects();
    BlockNode* block = BlockNode::create();
    block->setPosition(0, 800);
    block->initWithArray(elements, false);  // not held by anyone: gone after this frame
    level->addChild(block, 10);
    // One element was built in initWithArray() and a second in the first of these frames, before
    // the list went away.
    step(20);
    EXPECT_EQ(builtOf(block).size(), 2u) << "the first two, then nothing from a dead list";
}

TEST_F(Block, AddElementRefusesNonKindsAndZeroSize) {
    BlockNode* block = stack(nullptr, 300);
    // Counted after the stacking, so the two walls are included and only what addElement() adds
    // can change it.
    const size_t before = gm->getElements()->count();
    // The editing modes and the numbers outside the kinds must give null and leave nothing in
    // play.
    for (int code :
         std::vector<int>{zelvor::kModeDelete, zelvor::kModeMove, zelvor::kModeScale, 10, 23, -1})
        EXPECT_EQ(block->addElement(code, 0, 0, 100, 100, false), nullptr) << code;
    // Both corners are the same point, so there is nothing to build. The next call differs in x
    // alone, and that is enough for an element.
    EXPECT_EQ(block->addElement(zelvor::kKindRect, 50, 50, 50, 50, false), nullptr);
    EXPECT_EQ(gm->getElements()->count(), before);
    BaseElementNode* rect = block->addElement(zelvor::kKindRect, 50, 50, 80, 50, false);
    ASSERT_NE(rect, nullptr) << "a flat box is not a point";
    // The new element belongs to the block and is in play at once, without waiting for a frame.
    EXPECT_EQ(rect->getParent(), block);
    EXPECT_EQ(gm->getElements()->count(), before + 1);
}

TEST_F(Block, CoordinatesFromAFileAreClampedBeforeAnyArithmetic) {
    // 960 - x overflowed for x = -2147483648 when mirrored; atoi wrapped 99999999999.
    engine::Dictionary* wild = entry("rect", 0, 0, 0, 0);
    // setString() takes the value first and the key second. The numbers are given as text, and two
    // of them do not fit in 32 bits.
    wild->setString("-2147483648", "x1");
    wild->setString("99999999999", "x2");
    wild->setString("-99999999999", "y1");
    wild->setString("2147483647", "y2");
    const float M = static_cast<float>(zelvor::kMaxLibraryCoordinate);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as stored");
        gm->getElements()->removeAllObjects();
        // The ordinary rect after the wild one checks that building goes on; at height 0 both are
        // there at once.
        BlockNode* block = stack(list({wild, entry("rect", 100, 20, 300, 60)}), 0, mirrored);
        const std::vector<BaseElementNode*> built = builtOf(block);
        ASSERT_EQ(built.size(), 2u);
        // Mirroring comes after the clamping: x1 = -M becomes 960 + M and x2 = M becomes 960 - M,
        // so the left end comes from x2. The y values stay at -M and M.
        const float low = mirrored ? 960 - M : -M, high = mirrored ? 960 + M : M;
        EXPECT_TRUE(built[0]->getP1() == Vec2(std::min(low, high), -M));
        EXPECT_TRUE(built[0]->getP2() == Vec2(std::max(low, high), M));
        EXPECT_EQ(block->getContentSize().height, M) << "the height is that of the clamped rect";
        block->removeFromParent();
    }
}
