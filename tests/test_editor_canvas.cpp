// The editor canvas: creating, deleting, moving and resizing elements with
// drags, margin gap drags and Alt pans, opening and flipping blocks, and run
// mode with its hero, camera and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "elements/Line.h"
#include "engine/data/Value.h"
#include "play/HeroNode.h"

using editor_fixture::BlockRecord;
using editor_fixture::element;
using editor_fixture::makeLibrary;
using engine::KeyCode;
using engine::Vec2;
using zelvor::BaseElementNode;
using zelvor::HeroNode;
using zelvor::Line;

namespace {

std::string show(const Vec2& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

bool sameLines(const std::vector<Line>& a, const std::vector<Line>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].p1 != b[i].p1 || a[i].p2 != b[i].p2 || a[i].type != b[i].type)
            return false;
    return true;
}

class Recorder : public zelvor::GameObserver {
  public:
    void onJump(int speed) override { jumps.push_back(speed); }
    std::vector<int> jumps;
};

}  // namespace

class EditorCanvas : public editor_fixture::EditorFixture {
  protected:
    void TearDown() override {
        if (director())
            gm()->setObserver(nullptr);
        EditorFixture::TearDown();
    }
    BaseElementNode* add(int kind, int x1, int y1, int x2, int y2) {
        setMode(kind);
        BaseElementNode* e = canvas->addElement(x1, y1, x2, y2);
        EXPECT_NE(e, nullptr);
        return e;
    }
};

TEST_F(EditorCanvas, CreatedWithGuidesInEditModeScaledToTheWindow) {
    startEditor(480, 320);
    EXPECT_TRUE(canvas->getEditMode());
    EXPECT_EQ(canvas->getHero(), nullptr);
    EXPECT_EQ(canvas->getContentSize(), engine::Size(960, 320));
    EXPECT_FLOAT_EQ(canvas->getScale(), 0.5f);
    EXPECT_EQ(gm()->getLevelLayer(), canvas);
    ASSERT_EQ(guides().size(), 3u);
    for (BaseElementNode* g : guides())
        EXPECT_EQ(g->getParent(), canvas);
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(mode(), zelvor::kKindDiamond);
}

// The drag's two ends snap to the 20·k grid, start first; touches are in
// window points and become canvas units (×960/W).
TEST_F(EditorCanvas, CreatingDragSnapsBothEndsStartFirst) {
    struct Case {
        int w, h;
        Vec2 from, to;        // canvas units
        Vec2 wantP1, wantP2;  // the thorn keeps its points in order
    };
    const std::vector<Case> cases = {
        // The fractions of (13, 7) → (88, 52), away from the side margins.
        {960, 640, {513, 207}, {588, 252}, {520, 200}, {580, 260}},
        {480, 320, {513, 207}, {588, 252}, {520, 200}, {580, 260}},
        // Dragged right to left and downwards: the start stays first.
        {960, 640, {588, 252}, {513, 207}, {580, 260}, {520, 200}},
        // k = 2: a grid of 40.
        {2048, 1536, {513, 207}, {588, 252}, {520, 200}, {600, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " from " + show(c.from));
        startEditor(c.w, c.h);
        setMode(zelvor::kKindTriangle);
        drag(c.from, c.to);
        ASSERT_EQ(elements().size(), 1u);
        BaseElementNode* e = elements()[0];
        EXPECT_EQ(e->getName(), "triangle");
        EXPECT_EQ(e->getParent(), canvas);
        EXPECT_EQ(e->getP1(), c.wantP1) << show(e->getP1());
        EXPECT_EQ(e->getP2(), c.wantP2) << show(e->getP2());
        EXPECT_FALSE(e->getLines().empty());
    }
}

TEST_F(EditorCanvas, BoxElementFromADragSpansTheSnappedCorners) {
    startEditor();
    press(KeyCode::Digit2);  // rect
    drag({588, 252}, {513, 207});
    ASSERT_EQ(elementNames(), std::vector<std::string>{"rect"});
    EXPECT_EQ(elements()[0]->getP1(), Vec2(520, 200));
    EXPECT_EQ(elements()[0]->getP2(), Vec2(580, 260));
    EXPECT_EQ(elements()[0]->getLines().size(), 4u);
}

TEST_F(EditorCanvas, TapOrDragWithinOneGridPointCreatesNothing) {
    const int modes[] = {zelvor::kKindRect, zelvor::kKindTriangle, zelvor::kKindDiamond,
                         zelvor::kModeDelete};
    for (int m : modes) {
        SCOPED_TRACE("mode " + std::to_string(m));
        startEditor();
        setMode(m);
        const size_t children = canvas->getChildrenCount();
        tap(win({300, 300}));
        drag({301, 301}, {309, 305});  // both ends snap to (300, 300)
        EXPECT_TRUE(elements().empty());
        EXPECT_EQ(canvas->getChildrenCount(), children);
    }
}

TEST_F(EditorCanvas, AddElementOnlyInModesThatMakeAKind) {
    startEditor();
    const int none[] = {
        zelvor::kModeDelete, zelvor::kModeMove, zelvor::kModeScale, zelvor::kKindRectWall, 0, 99};
    for (int m : none) {
        setMode(m);
        EXPECT_EQ(canvas->addElement(100, 100, 200, 200), nullptr) << "mode " << m;
    }
    setMode(zelvor::kKindRect);
    EXPECT_EQ(canvas->addElement(100, 100, 100, 100), nullptr);
    EXPECT_TRUE(elements().empty());

    const struct {
        int mode;
        const char* name;
    } kinds[] = {{11, "line"},     {12, "rect"},  {13, "triangle"}, {14, "jump"},
                 {18, "teleport"}, {19, "rect2"}, {20, "lineWall"}, {22, "diamond"}};
    for (const auto& kind : kinds) {
        setMode(kind.mode);
        BaseElementNode* e = canvas->addElement(100, 100, 200, 160);
        ASSERT_NE(e, nullptr) << kind.name;
        EXPECT_EQ(e->getName(), kind.name);
        EXPECT_EQ(elements().back(), e);
    }
}

TEST_F(EditorCanvas, DeleteTapTakesTheElementUnderItAndADragEveryCrossedOneButNoGuide) {
    startEditor();
    add(zelvor::kKindRect, 100, 100, 200, 160);
    BaseElementNode* b = add(zelvor::kKindRect, 300, 100, 400, 160);
    BaseElementNode* c = add(zelvor::kKindRect, 100, 300, 200, 360);
    press(KeyCode::Digit9);
    ASSERT_EQ(mode(), zelvor::kModeDelete);

    // A tap on empty canvas takes nothing; a tap on a's edge takes a alone.
    tap(win({250, 230}));
    EXPECT_EQ(elements().size(), 3u);
    tap(win({200, 130}));
    ASSERT_EQ(elements().size(), 2u);
    EXPECT_EQ(elements()[0], b);

    // From the right of b to beyond the left wall guide's inner edge (x 40).
    drag({450, 130}, {30, 130});
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(elements()[0], c);
    EXPECT_EQ(c->getParent(), canvas);
    for (BaseElementNode* gone : {b})
        EXPECT_EQ(canvas->getChildren().end(),
                  std::find(canvas->getChildren().begin(), canvas->getChildren().end(), gone));
    ASSERT_EQ(guides().size(), 3u);
    for (BaseElementNode* g : guides())
        EXPECT_EQ(g->getParent(), canvas);
}

TEST_F(EditorCanvas, DeleteWorksOnTheUnsnappedDrag) {
    startEditor();
    add(zelvor::kKindRect, 105, 105, 209, 165);  // off the grid
    setMode(zelvor::kModeDelete);
    // Up across the top edge (y 165). Snapped, the end would be (160, 160):
    // a line under the edge that crosses nothing.
    drag({150, 160}, {150, 169});
    EXPECT_TRUE(elements().empty());
}

TEST_F(EditorCanvas, OpenBlockBuildsEachKindAndCarriesUnknownKindsOver) {
    const auto library = [] {
        editor_fixture::Fields noName = element("x", 100, 400, 300, 440);
        noName.erase(noName.begin());
        editor_fixture::Fields noY2 = element("rect", 100, 500, 300, 540);
        noY2.pop_back();
        return makeLibrary({
            {"mixed",
             {element("line", 40, 100, 500, 100), element("rectWall", 100, 200, 300, 240),
              element("rect", 400, 260, 920, 300)}},
            {"odd",
             {element("spiral", 100, 100, 200, 200),
              element("rect", 400, 100, 500, 160),
              noName,
              noY2,
              {{"name", "rect"}, {"x1", "abc"}, {"y1", "60"}, {"x2", "80"}, {"y2", "100"}}}},
            {"empty", {}},
        });
    };

    startEditor(960, 640, library);
    setMode(zelvor::kModeMove);
    canvas->openBlock(engine::String::create("mixed"));
    EXPECT_EQ(elementNames(), (std::vector<std::string>{"line", "line", "rect"}));
    EXPECT_EQ(elements()[1]->getP1(), Vec2(100, 200));
    EXPECT_EQ(mode(), zelvor::kModeMove);
    EXPECT_TRUE(canvas->getEditMode());
    ASSERT_NE(canvas->getHero(), nullptr);
    EXPECT_EQ(canvas->getHero()->getPosition(), Vec2(450, 30));
    EXPECT_EQ(canvas->getHero()->getParent(), canvas);
    EXPECT_FALSE(canvas->getHero()->isUpdateScheduled());
    EXPECT_EQ(guides().size(), 3u);

    // First element of an unknown kind while the move tool is current: skipped.
    // No name: a line. A missing coordinate: skipped. Text without digits: 0.
    canvas->openBlock(engine::String::create("odd"));
    EXPECT_EQ(elementNames(), (std::vector<std::string>{"rect", "line", "rect"}));
    EXPECT_EQ(elements()[2]->getP1(), Vec2(0, 60));
    EXPECT_EQ(mode(), zelvor::kModeMove);

    // Opening replaces everything, hero included.
    engine::RefPtr<HeroNode> before(canvas->getHero());
    canvas->openBlock(engine::String::create("empty"));
    EXPECT_TRUE(elements().empty());
    ASSERT_NE(canvas->getHero(), nullptr);
    EXPECT_NE(canvas->getHero(), before.get());
    EXPECT_EQ(before->getParent(), nullptr);
    canvas->openBlock(engine::String::create("no such block"));
    EXPECT_TRUE(elements().empty());
    EXPECT_NE(canvas->getHero(), nullptr);

    canvas->openBlock(nullptr);
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(canvas->getHero(), nullptr);
    EXPECT_EQ(guides().size(), 3u);
    EXPECT_EQ(canvas->getChildrenCount(), 3u);
}

TEST_F(EditorCanvas, FlipTwiceRestoresEveryPointWhileTheLinesStayPut) {
    startEditor(960, 640,
                editor_fixture::blocksOf(
                    {{"b",
                      {element("rect", 100, 100, 260, 160), element("triangle", 300, 200, 340, 200),
                       element("line", 40, 400, 600, 400)}}}));
    canvas->openBlock(engine::String::create("b"));
    struct Seen {
        Vec2 p1, p2;
        std::vector<Line> lines;
    };
    std::vector<Seen> before;
    for (BaseElementNode* e : elements())
        before.push_back({e->getP1(), e->getP2(), e->getLines()});
    std::vector<Vec2> guidesAt;
    for (BaseElementNode* g : guides())
        guidesAt.push_back(g->getPosition());

    press(KeyCode::F);
    const auto flipped = elements();
    ASSERT_EQ(flipped.size(), 3u);
    // The box's corners swap sides; the thorn keeps its own first point.
    EXPECT_EQ(flipped[0]->getP1(), Vec2(700, 100));
    EXPECT_EQ(flipped[0]->getP2(), Vec2(860, 160));
    EXPECT_EQ(flipped[1]->getP1(), Vec2(660, 200));
    EXPECT_EQ(flipped[1]->getP2(), Vec2(620, 200));
    for (size_t i = 0; i < flipped.size(); ++i)
        EXPECT_TRUE(sameLines(flipped[i]->getLines(), before[i].lines)) << i;

    press(KeyCode::F);
    for (size_t i = 0; i < flipped.size(); ++i) {
        EXPECT_EQ(flipped[i]->getP1(), before[i].p1) << i;
        EXPECT_EQ(flipped[i]->getP2(), before[i].p2) << i;
        EXPECT_TRUE(sameLines(flipped[i]->getLines(), before[i].lines)) << i;
    }
    for (size_t i = 0; i < guides().size(); ++i)
        EXPECT_EQ(guides()[i]->getPosition(), guidesAt[i]);
}

TEST_F(EditorCanvas, AfterAFlipDeleteStillFindsTheOldLines) {
    startEditor();
    BaseElementNode* rect = add(zelvor::kKindRect, 100, 100, 200, 160);
    canvas->flipBlock();
    EXPECT_EQ(rect->getP1(), Vec2(760, 100));
    setMode(zelvor::kModeDelete);
    drag({150, 80}, {150, 180});  // where it was, not where it shows
    EXPECT_TRUE(elements().empty());
}

TEST_F(EditorCanvas, MarginDragMovesOnlyTheElementsAboveTheLineAndSnapsOnRelease) {
    startEditor();
    BaseElementNode* low = add(zelvor::kKindRect, 100, 60, 200, 100);
    BaseElementNode* high = add(zelvor::kKindRect, 100, 300, 200, 340);
    BaseElementNode* thorn = add(zelvor::kKindTriangle, 500, 400, 500, 440);
    setMode(zelvor::kKindRect);

    // From the left margin at height 200; the first movement (+10) puts the
    // gap line at 210. The set is chosen then and moves with the finger.
    drag({30, 200}, std::vector<Vec2>{{31, 210}, {29, 220}, {30, 237}});
    EXPECT_EQ(low->getPositionY(), 60);
    EXPECT_EQ(high->getPositionY(), 340);   // 337 snapped
    EXPECT_EQ(thorn->getPositionY(), 440);  // 437 snapped
    EXPECT_EQ(elements().size(), 3u);       // a gap drag creates nothing
    EXPECT_TRUE(gm()->getMoveElementsAr()->empty());

    // From the right margin, down and back up to where it started.
    drag({930, 350}, std::vector<Vec2>{{930, 330}, {930, 350}});
    EXPECT_EQ(high->getPositionY(), 340);
    EXPECT_EQ(thorn->getPositionY(), 440);

    // (13, 7) → (88, 52) starts in the left margin: a gap drag, not a new
    // element. Its line is at 29.5 after the first movement, so all three
    // rise by 45 and snap.
    drag({13, 7}, {88, 52});
    EXPECT_EQ(elements().size(), 3u);
    EXPECT_EQ(low->getPositionY(), 100);    // 105
    EXPECT_EQ(high->getPositionY(), 380);   // 385
    EXPECT_EQ(thorn->getPositionY(), 480);  // 485
}

// What a gesture is gets fixed when it begins: a gap drag stays one even when
// its line passes through (0, 0), and a touch that began in run mode edits
// nothing when it ends in edit mode.
TEST_F(EditorCanvas, AGestureKeepsWhatItWasWhenItBegan) {
    startEditor();
    BaseElementNode* rect = add(zelvor::kKindRect, 100, 300, 200, 340);
    setMode(zelvor::kKindRect);
    drag({30, 10}, std::vector<Vec2>{{0, 0}, {0, 20}});
    EXPECT_EQ(elements().size(), 1u);
    EXPECT_EQ(rect->getPositionY(), 320);  // 300 − 10 + 20 = 310, snapped
    EXPECT_TRUE(gm()->getMoveElementsAr()->empty());

    press(KeyCode::Space);
    touchDown(win({300, 300}));
    step();
    press(KeyCode::Space);
    ASSERT_TRUE(canvas->getEditMode());
    touchUp(win({500, 500}));
    step();
    EXPECT_EQ(elements().size(), 1u);
}

TEST_F(EditorCanvas, AltDragPansVerticallyAndEditsNothing) {
    startEditor();
    setMode(zelvor::kKindRect);
    keyDown(KeyCode::LeftAlt);
    step();
    touchDown({300, 300});
    step();
    touchMove({340, 330});
    step();
    touchMove({360, 380});
    step();
    EXPECT_EQ(canvas->getPosition(), Vec2(0, 80));
    touchUp({360, 380});
    step();
    keyUp(KeyCode::LeftAlt);
    step();
    EXPECT_TRUE(elements().empty());

    // Letting go of Alt before the button still ends a pan, not a drag.
    keyDown(KeyCode::LeftAlt);
    step();
    touchDown({300, 300});
    step();
    touchMove({300, 280});
    step();
    keyUp(KeyCode::LeftAlt);
    step();
    touchUp({400, 400});
    step();
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(canvas->getPosition(), Vec2(0, 60));

    // A drag on the panned canvas works in canvas units.
    drag({513, 207}, {588, 252});
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(elements()[0]->getP1(), Vec2(520, 200));
}

TEST_F(EditorCanvas, MoveToolPicksByHitBoxAndSnapsOnRelease) {
    startEditor();
    BaseElementNode* rect = add(zelvor::kKindRect, 100, 100, 200, 160);
    BaseElementNode* pad = add(zelvor::kKindJump, 500, 100, 540, 100);
    press(KeyCode::Digit7);
    ASSERT_EQ(mode(), zelvor::kModeMove);

    // Left of a rect's position picks nothing, and the drag moves nothing.
    drag({98, 130}, {140, 170});
    EXPECT_EQ(rect->getPosition(), Vec2(100, 100));
    EXPECT_EQ(pad->getPosition(), Vec2(500, 100));
    EXPECT_EQ(elements().size(), 2u);

    // Inside: the rect follows the finger (+33, −12) and snaps on release.
    drag({150, 130}, std::vector<Vec2>{{170, 125}, {183, 118}});
    EXPECT_EQ(rect->getPosition(), Vec2(140, 80));

    // A jump pad is picked up to half its width to its left.
    const float half = pad->getContentSize().width / 2;
    ASSERT_GT(half, 2);
    drag({500 - half + 1, 101}, {500 - half + 1 + 40, 101 + 40});
    EXPECT_EQ(pad->getPosition(), Vec2(540, 140));
}

TEST_F(EditorCanvas, ScaleToolResizesToWholeGridSteps) {
    startEditor();
    BaseElementNode* rect = add(zelvor::kKindRect, 100, 100, 200, 160);
    press(KeyCode::Digit8);
    ASSERT_EQ(mode(), zelvor::kModeScale);
    touchDown(win({150, 130}));
    step();
    touchMove(win({183, 118}));
    step();
    EXPECT_EQ(rect->getContentSize(), engine::Size(133, 48));
    touchUp(win({183, 118}));
    step();
    EXPECT_EQ(rect->getContentSize(), engine::Size(140, 40));
    EXPECT_EQ(rect->getP2(), Vec2(240, 140));  // the second point follows the size
    EXPECT_EQ(elements().size(), 1u);
}

TEST_F(EditorCanvas, SpaceEntersRunModeWithANewHeroAndBackFreezesIt) {
    startEditor(480, 320);
    // Straight to the handler, to see the hero before its first step.
    canvas->onKeyPressed(KeyCode::Space);
    EXPECT_FALSE(canvas->getEditMode());
    HeroNode* hero = canvas->getHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getParent(), canvas);
    EXPECT_EQ(hero->getPosition(), Vec2(450, 30));
    EXPECT_TRUE(hero->isUpdateScheduled());

    // Run mode: the hero runs and the canvas follows it, 300 points up
    // (the canvas steps before the hero, so it sees last frame's height).
    step(30);
    EXPECT_NE(hero->getPosition(), Vec2(450, 30));
    for (int i = 0; i < 5; ++i) {
        const float heroY = hero->getPositionY();
        step();
        EXPECT_FLOAT_EQ(canvas->getPositionY(), 300 - heroY * 0.5f);
    }

    press(KeyCode::Space);
    EXPECT_TRUE(canvas->getEditMode());
    EXPECT_EQ(canvas->getHero(), hero);
    const Vec2 frozenAt = hero->getPosition();
    const Vec2 canvasAt = canvas->getPosition();
    step(20);
    EXPECT_EQ(hero->getPosition(), frozenAt);
    EXPECT_EQ(canvas->getPosition(), canvasAt);

    // Back to run mode: the same hero goes on.
    press(KeyCode::Space);
    EXPECT_EQ(canvas->getHero(), hero);
    step(5);
    EXPECT_NE(hero->getPosition(), frozenAt);
}

TEST_F(EditorCanvas, RestartKeyReplacesTheHeroAndRevivesElementsInRunModeOnly) {
    startEditor();
    BaseElementNode* rect = add(zelvor::kKindRect, 600, 100, 700, 160);
    rect->setIsActive(false);
    press(KeyCode::R);  // edit mode: nothing
    EXPECT_EQ(canvas->getHero(), nullptr);
    EXPECT_FALSE(rect->getIsActive());

    press(KeyCode::Space);
    engine::RefPtr<HeroNode> first(canvas->getHero());
    ASSERT_NE(first.get(), nullptr);
    step(20);
    canvas->onKeyPressed(KeyCode::R);
    HeroNode* second = canvas->getHero();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getPosition(), Vec2(450, 30));
    EXPECT_TRUE(second->isUpdateScheduled());  // runs at once
    EXPECT_TRUE(rect->getIsActive());
    EXPECT_TRUE(rect->isVisible());
    step();
    int heroes = 0;
    for (engine::Node* n : canvas->getChildren())
        heroes += dynamic_cast<HeroNode*>(n) != nullptr;
    EXPECT_EQ(heroes, 1);

    // Digits and F do nothing in run mode.
    const Vec2 p1 = rect->getP1();
    press(KeyCode::Digit7);
    press(KeyCode::F);
    EXPECT_EQ(mode(), zelvor::kKindRect);
    EXPECT_EQ(rect->getP1(), p1);
}

TEST_F(EditorCanvas, AHeldFingerOrWKeepsTheHeroJumpingUntilReleased) {
    startEditor();
    Recorder recorder;
    gm()->setObserver(&recorder);
    press(KeyCode::Space);
    step(60);  // lands on the floor guide
    ASSERT_TRUE(canvas->getHero()->getOnGround());

    touchDown({480, 300});
    step(150);
    touchUp({480, 300});
    step();
    EXPECT_GE(recorder.jumps.size(), 2u);
    for (int speed : recorder.jumps)
        EXPECT_EQ(speed, zelvor::trunc(zelvor::k() * 11));
    recorder.jumps.clear();
    step(150);
    EXPECT_TRUE(recorder.jumps.empty());

    keyDown(KeyCode::W);
    step(150);
    EXPECT_GE(recorder.jumps.size(), 2u);
    keyUp(KeyCode::W);
    step(60);
    recorder.jumps.clear();
    step(150);
    EXPECT_TRUE(recorder.jumps.empty());
}

TEST_F(EditorCanvas, NewBlockInRunModeRemovesTheHeroAndStaysInRunMode) {
    startEditor();
    add(zelvor::kKindRect, 100, 100, 200, 160);
    press(KeyCode::Space);
    step(30);
    const Vec2 canvasAt = canvas->getPosition();
    canvas->newBlock();
    EXPECT_EQ(canvas->getHero(), nullptr);
    EXPECT_FALSE(canvas->getEditMode());
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(guides().size(), 3u);
    EXPECT_EQ(canvas->getChildrenCount(), 3u);
    step(10);
    EXPECT_EQ(canvas->getPosition(), canvasAt);
}
