// Trying a block from anywhere: Shift+Space puts the hero at the pointer,
// the "Try here" button at the next touch, and "Try the route" plays the
// taps of a route where the route taps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "play/HeroNode.h"

using editor_fixture::element;
using engine::KeyCode;
using engine::Vec2;
using zelvor::HeroNode;

namespace {

class Jumps : public zelvor::GameObserver {
  public:
    void onJump(int) override { ++count; }
    int count = 0;
};

}  // namespace

class EditorTry : public editor_fixture::EditorFixture {
  protected:
    void start() {
        startEditor(960, 640,
                    editor_fixture::blocksOf({{"tall",
                                               {element("rect", 40, 80, 445, 100),
                                                element("rect", 515, 600, 920, 620)}}}));
        gm()->openBlock(engine::String::create("tall"));
        step();
        director()->setNoticeObserver([this](const std::string& t) { notices.push_back(t); });
    }
    void TearDown() override {
        if (director()) {
            director()->setNoticeObserver(nullptr);
            gm()->setObserver(nullptr);
        }
        EditorFixture::TearDown();
    }
    void pointAt(Vec2 canvasPoint) {
        director()->queueMouseMove(win(canvasPoint));
        step();
    }
    std::vector<std::string> notices;
};

TEST_F(EditorTry, ShiftSpaceStartsTheHeroAtThePointerInItsFirstFrame) {
    start();
    // High up the block, where climbing would take a while.
    pointAt({700, 560});
    chord({KeyCode::Shift, KeyCode::Space});
    ASSERT_FALSE(canvas->getEditMode());
    HeroNode* h = canvas->getHero();
    ASSERT_NE(h, nullptr);
    // One frame of running and falling from the pointer, at most.
    const Vec2 p = h->getPosition();
    EXPECT_NEAR(p.x, 700, 2 * 3 * zelvor::k());
    EXPECT_LE(p.y, 560);
    EXPECT_GT(p.y, 520);
    EXPECT_FALSE(h->goToLeft());

    // A hero running left hands its direction on.
    h->left();
    pointAt({300, 300});
    chord({KeyCode::Shift, KeyCode::Space});
    EXPECT_TRUE(canvas->getHero()->goToLeft());
    EXPECT_NEAR(canvas->getHero()->getPositionX(), 300, 2 * 3 * zelvor::k());
}

TEST_F(EditorTry, WithThePointerOffTheCanvasItSaysWhereToPoint) {
    start();
    pointAt({700, 700});  // over the bar
    chord({KeyCode::Shift, KeyCode::Space});
    EXPECT_TRUE(canvas->getEditMode());
    EXPECT_EQ(notices.back(), "Point at where the hero is to start");
}

TEST_F(EditorTry, TryHereTakesTheNextTouchAsTheStart) {
    start();
    engine::Node* button = toolbar->getTryButtons()->getChildByName("Try here");
    ASSERT_NE(button, nullptr);
    tap(button->convertToWorldSpace(Vec2(10, 8)));
    EXPECT_TRUE(canvas->isTryArmed());
    EXPECT_TRUE(canvas->getEditMode());
    tap(win({250, 400}));
    EXPECT_FALSE(canvas->getEditMode());
    ASSERT_NE(canvas->getHero(), nullptr);
    EXPECT_NEAR(canvas->getHero()->getPositionX(), 250, 2 * 3 * zelvor::k());
    EXPECT_TRUE(toolbar->snapshot().sameBlock(toolbar->getHistory().current()))
        << "the touch edited nothing";
    EXPECT_EQ(toolbar->snapshot().elements.size(), 2u);
}

TEST_F(EditorTry, ARouteIsPlayedWithItsTapsWhereTheRouteTaps) {
    start();
    Jumps jumps;
    gm()->setObserver(&jumps);
    // A point a frame on the floor: right for 40 frames, back left, and off
    // the ground at x 260 on the way back. The hero passes x 260 twice; the
    // tap is the time it leaves the ground there.
    std::vector<Vec2> route;
    for (int i = 0; i < 40; ++i)
        route.push_back({200.0f + 3 * i, 20});
    for (int j = 1; j <= 19; ++j)
        route.push_back({317.0f - 3 * j, 20});
    route.push_back({257, 30.5f});
    ASSERT_EQ(route[58], Vec2(260, 20));
    canvas->tryRoute(route, {route[58]});
    ASSERT_FALSE(canvas->getEditMode());
    EXPECT_EQ(canvas->pendingRouteTaps(), 1u);
    int frames = 0;
    while (frames < 200 && jumps.count == 0) {
        step();
        ++frames;
    }
    EXPECT_EQ(jumps.count, 1);
    EXPECT_EQ(frames, 59);
    EXPECT_EQ(canvas->pendingRouteTaps(), 0u);
    // Without a Verify answer the button says what to do.
    engine::Node* button = toolbar->getTryButtons()->getChildByName("Try the route");
    ASSERT_NE(button, nullptr);
    press(KeyCode::Space);  // back to editing
    tap(button->convertToWorldSpace(Vec2(10, 8)));
    EXPECT_EQ(notices.back(), "Verify the block first (V): its route is what the hero plays");
}
