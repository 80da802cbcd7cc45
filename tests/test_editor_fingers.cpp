// Two fingers on the editor's canvas: they move and zoom the view, take back
// whatever the first finger had begun, and leave one-finger drawing as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "elements/ElementKinds.h"

using editor_fixture::element;
using engine::Vec2;
using zelvor::BlockSnapshot;
using zelvor::LevelLayer;

namespace {

class EditorFingers : public editor_fixture::EditorFixture {
  protected:
    void start() {
        startEditor(960, 640,
                    editor_fixture::blocksOf(
                        {{"start",
                          {element("rect", 100, 100, 200, 160), element("rect", 300, 300, 400, 360),
                           element("triangle", 150, 160, 150, 200)}}}));
        gm()->openBlock(engine::String::create("start"));
        step();
        before = toolbar->snapshot();
        undoSteps = toolbar->getHistory().undoSteps();
    }
    // Window points of the canvas's origin, for how far the view moved.
    Vec2 origin() const { return win(Vec2(0, 0)); }

    BlockSnapshot before;
    size_t undoSteps = 0;
};

TEST_F(EditorFingers, ASecondFingerTakesBackWhatTheFirstHadBegun) {
    struct Case {
        const char* name;
        int mode;
        Vec2 from;  // canvas units
    };
    const Case cases[] = {
        {"move a box", zelvor::kModeMove, {150, 130}},
        {"resize a box", zelvor::kModeScale, {150, 130}},
        {"drag the selection", zelvor::kModeSelect, {150, 130}},
        {"open a gap", zelvor::kKindRect, {20, 200}},
        {"draw a box", zelvor::kKindRect, {500, 100}},
        {"delete across", zelvor::kModeDelete, {120, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        setMode(c.mode);
        touchDown(win(c.from), 1);
        step();
        touchMove(win(c.from + Vec2(30, 70)), 1);
        step();
        touchMove(win(c.from + Vec2(60, 140)), 1);
        step();
        touchDown(win(Vec2(700, 500)), 2);
        step();
        EXPECT_TRUE(canvas->isPinching());
        EXPECT_TRUE(toolbar->snapshot().sameBlock(before));
        // Both lift where they are: still nothing edited, nothing to undo.
        touchUp(win(c.from + Vec2(60, 140)), 1);
        touchUp(win(Vec2(700, 500)), 2);
        step();
        EXPECT_FALSE(canvas->isPinching());
        EXPECT_TRUE(toolbar->snapshot().sameBlock(before));
        EXPECT_EQ(toolbar->getHistory().undoSteps(), undoSteps);
        EXPECT_TRUE(gm()->getMoveElementsAr()->empty());
    }
}

TEST_F(EditorFingers, SpreadingZoomsAboutTheFingersAndMovingBothPans) {
    struct Case {
        float spread;  // the fingers' distance at the end over at the start
        float zoom;
    };
    const Case cases[] = {{2.0f, 2.0f},
                          {1.5f, 1.5f},
                          {0.7f, 0.7f},
                          // The width of the window catches a zoom close to it;
                          {1.03f, 1.0f},
                          // past the limits the zoom stops at them.
                          {4.0f, LevelLayer::kMaxZoom},
                          {0.2f, LevelLayer::kMinZoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread);
        start();
        const Vec2 middle(480, 300);
        const Vec2 underMiddle = canvas->convertToNodeSpace(middle);
        const Vec2 half(100, 0);
        touchDown(middle - half, 1);
        touchDown(middle + half, 2);
        step();
        // In a few moves, as a finger goes, the last one there at the end.
        const Vec2 pan(40, -60);
        for (int i = 1; i <= 4; ++i) {
            const float t = static_cast<float>(i) / 4;
            const float s = 1 + (c.spread - 1) * t;
            touchMove(middle + pan * t - half * s, 1);
            touchMove(middle + pan * t + half * s, 2);
            step();
        }
        EXPECT_NEAR(canvas->getZoom(), c.zoom, 1e-4);
        // The block point under the fingers' middle stays under it; at the
        // window's width the view moves up and down only.
        const Vec2 now = canvas->convertToWorldSpace(underMiddle);
        if (c.zoom == 1.0f) {
            EXPECT_FLOAT_EQ(origin().x, 0);
            EXPECT_NEAR(now.y, middle.y + pan.y, 0.01);
        } else {
            EXPECT_NEAR(now.x, middle.x + pan.x, 0.01);
            EXPECT_NEAR(now.y, middle.y + pan.y, 0.01);
        }
        touchUp(middle + pan - half * c.spread, 1);
        touchUp(middle + pan + half * c.spread, 2);
        step();
        EXPECT_TRUE(toolbar->snapshot().sameBlock(before));
    }
}

TEST_F(EditorFingers, AfterAPinchOneFingerDrawsOnlyOnceAllHaveLifted) {
    start();
    setMode(zelvor::kKindRect);
    const Vec2 a = win(Vec2(500, 100)), b = win(Vec2(700, 300));
    touchDown(a, 1);
    touchDown(b, 2);
    step();
    touchUp(b, 2);
    step();
    // The finger left behind drags over empty canvas: no box, no pan.
    const Vec2 at = origin();
    touchMove(a + Vec2(80, 80), 1);
    step();
    touchUp(a + Vec2(80, 80), 1);
    step();
    EXPECT_EQ(origin(), at);
    EXPECT_TRUE(toolbar->snapshot().sameBlock(before));

    // A new finger draws as ever, and is one step to undo.
    drag(Vec2(500, 100), Vec2(600, 160));
    EXPECT_EQ(elements().size(), before.elements.size() + 1);
    EXPECT_EQ(toolbar->getHistory().undoSteps(), undoSteps + 1);
}

TEST_F(EditorFingers, InRunModeTwoFingersZoomNothing) {
    start();
    press(engine::KeyCode::Space);  // run mode, with a hero
    ASSERT_FALSE(canvas->getEditMode());
    touchDown(Vec2(300, 300), 1);
    touchDown(Vec2(600, 300), 2);
    step();
    EXPECT_FALSE(canvas->isPinching());
    touchMove(Vec2(100, 300), 1);
    touchMove(Vec2(800, 300), 2);
    step();
    EXPECT_FLOAT_EQ(canvas->getZoom(), 1);
    touchUp(Vec2(100, 300), 1);
    touchUp(Vec2(800, 300), 2);
    step();
}

}  // namespace
