// The block picker: its panel under the pointer, the clipped list of block
// names, dragging, flicking and the glide, opening a block with a tap, and
// the scroll position kept across openings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "OnlineTestServer.h"
#include "editor/CommunityList.h"
#include "editor/EditorPrompt.h"
#include "editor/LevelOpenLayer.h"
#include "editor/LevelOpenScrollNode.h"
#include "editor/LevelScrollContainer.h"
#include "editor/SketchNode.h"
#include "engine/backend/curl/CurlHttpClient.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "online/OnlineClient.h"

using editor_fixture::BlockRecord;
using editor_fixture::element;
using editor_fixture::makeLibrary;
using engine::Vec2;
using zelvor::LevelOpenLayer;
using zelvor::LevelOpenScrollNode;

namespace {

// Two digits with a leading zero, so "block 1" is part of block 10 to block 19 but not of "block
// 01". The search test counts on that.
std::string blockName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "block %02d", i);
    return buf;
}

// Block i holds a single rect whose right end lies at 100 + 10 * i. Tests read that x back through
// getP2() to tell which block was really opened: 120 means block 2.
editor_fixture::LibraryFn libraryOf(int count) {
    std::vector<BlockRecord> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back({blockName(i), {element("rect", 40, 0, 100 + 10 * i, 40)}});
    return editor_fixture::blocksOf(blocks);
}

}  // namespace

// Shared helpers for the picker tests. They work in window points and go through real touches and
// frames, so call start() first, then open(), and only then the helpers that use `list`.
class BlockPicker : public editor_fixture::EditorFixture {
  protected:
    void start(int blocks = 30) { startEditor(960, 640, libraryOf(blocks)); }

    // Opens the picker through the toolbar button and looks the layer and its list up in the
    // scene. `list` is set anew on each call and is null when the picker has no list. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value.
    LevelOpenLayer* open() {
        tapOn(toolbar->getOpenButton());
        auto* picker = find<LevelOpenLayer>();
        EXPECT_NE(picker, nullptr);
        list = picker ? find<LevelOpenScrollNode>(picker) : nullptr;
        return picker;
    }
    // A copy of the list's children as they are now. Only rows in view are built, so take a new
    // copy after scrolling instead of keeping an old one. `list` must not be null.
    std::vector<engine::Node*> rows() const {
        return std::vector<engine::Node*>(list->getChildren().begin(), list->getChildren().end());
    }
    // A window point on the canvas, halfway between the window's left edge
    // and the open panel: a tap there closes the picker.
    Vec2 besideThePanel() {
        // The picker must be open here. Inner coordinates start inside the border, so -kBorder
        // gives the panel's outer left edge, and half of that x lies on the canvas. The EXPECT
        // guards against a panel so far left that the point would be too close to it.
        const engine::Node* inner = find<LevelOpenLayer>()->getInnerArea();
        const Vec2 lowerLeft = inner->convertToWorldSpace(Vec2(-LevelOpenLayer::kBorder, 0));
        EXPECT_GT(lowerLeft.x, 100) << "no canvas left of the panel";
        return Vec2(lowerLeft.x / 2, lowerLeft.y + inner->getContentSize().height / 2);
    }
    // A point of the visible list, in window points: `fromTop` below its top edge.
    Vec2 inList(float fromTop) const {
        // Measured on the list's parent, which stands still while the list scrolls, so the same
        // `fromTop` meets other rows after a drag. Node y grows upwards, hence height minus
        // `fromTop`.
        const engine::Node* container = list->getParent();
        return container->convertToWorldSpace(
            Vec2(90, container->getContentSize().height - fromTop));
    }
    // The row under a window point, as the list stands now.
    std::string rowAt(Vec2 windowPoint) const {
        // Turns the point into each row's own space and tests it against a rectangle from the
        // row's origin, so scrolling and scaling are already accounted for. Relies on the label
        // being a row's first child. Gives "" when no row is hit.
        for (engine::Node* row : list->getChildren()) {
            const Vec2 p = row->convertToNodeSpace(windowPoint);
            if (engine::Rect(Vec2(), row->getContentSize()).containsPoint(p))
                return static_cast<engine::Label*>(row->getChildren().front())->getString();
        }
        return "";
    }
    // The odd default tells "never written" apart from a stored 0, which the short list test
    // expects.
    int stored() const {
        return director()->getUserDefault()->getIntegerForKey("openScrollY", -12345);
    }
    // Down, the given vertical moves (one frame each), up.
    void dragList(Vec2 at, const std::vector<float>& moves) {
        // Each move gets its own frame, as the list measures its speed per tick. A positive dy
        // moves the finger up and raises the list's position, showing later rows.
        touchDown(at);
        step();
        for (float dy : moves) {
            at.y += dy;
            touchMove(at);
            step();
        }
        // The frame after the release already belongs to the glide. On return the list may
        // therefore stand further on than the position stored when the finger was lifted.
        touchUp(at);
        step();
    }
    // "(none)" stands for no level name at all, so a test can check that nothing was opened.
    std::string levelName() const {
        engine::String* s = gm()->getCurrentLevelName();
        return s ? s->getString() : "(none)";
    }

    // Borrowed from the scene and only good while the picker is open. Call open() again after the
    // picker has closed.
    LevelOpenScrollNode* list = nullptr;
};

// Tries the clamp on a node outside any picker. With a view 400 high the highest position is
// maxHeight - 400, and never below 0: 1200 gives 800, so 801 becomes 800, while 400 and 300 leave
// no room and give 0.
TEST_F(BlockPicker, ClampKeepsTheListWithinItsRows) {
    start();
    LevelOpenScrollNode* node = LevelOpenScrollNode::create();
    node->setContentSize(engine::Size(180, 400));
    const struct {
        int maxHeight;
        float y, want;
    } cases[] = {
        {1200, -50, 0},    {1200, 0, 0},  {1200, 500, 500}, {1200, 800, 800}, {1200, 801, 800},
        {1200, 5000, 800}, {400, 100, 0}, {400, -1, 0},     {300, 50, 0},
    };
    for (const auto& c : cases) {
        // The height goes first, because setPosition clamps against the height known at that
        // moment. The x of 7 must come through untouched.
        node->setMaxHeight(c.maxHeight);
        node->setPosition(7, c.y);
        EXPECT_EQ(node->getPosition(), Vec2(7, c.want)) << c.maxHeight << " " << c.y;
    }
}

// Checks the rows at the top of the list one by one, then scrolls to the end and checks which rows
// are there.
TEST_F(BlockPicker, ListsTheBlocksInViewInOrderInAlternatingGreyRows) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    // What the panel leaves for the list: its height without the two borders, the search row above
    // and the button and name rows below.
    const float viewH = LevelOpenLayer::kPanelHeight - 2 * LevelOpenLayer::kBorder -
                        LevelOpenLayer::kSearchRow - LevelOpenLayer::kBottomRows;
    EXPECT_EQ(list->getContentSize(), engine::Size(420, viewH));
    EXPECT_EQ(list->getPosition(), Vec2(0, 0));
    const float rowH = list->getRowHeight();
    ASSERT_GT(rowH, 20);
    EXPECT_EQ(list->getMaxHeight(), static_cast<int>(30 * rowH));
    // Only the rows in view are built.
    const auto all = rows();
    // Rounded up, because a row cut off by the lower edge is built too: a view 9.1 rows high needs
    // 10.
    ASSERT_EQ(all.size(), static_cast<size_t>(std::ceil(viewH / rowH)));
    for (size_t i = 0; i < all.size(); ++i) {
        auto* row = dynamic_cast<engine::ColorLayer*>(all[i]);
        ASSERT_NE(row, nullptr);
        // Even rows are 40 and odd ones 30, counted from the first block.
        const uint8_t grey = i % 2 ? 30 : 40;
        EXPECT_EQ(row->getColor(), engine::Color3B(grey, grey, grey)) << i;
        EXPECT_EQ(row->getLocalZOrder(), 5);
        auto* label = dynamic_cast<engine::Label*>(row->getChildren().front());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), blockName(static_cast<int>(i)));
        EXPECT_EQ(label->getFont().font, "Helvetica");
        EXPECT_TRUE(label->getFont().isSystemFont);
        EXPECT_EQ(label->getFont().size, 30);
        // Font size 30 at this scale is drawn 27 high.
        EXPECT_FLOAT_EQ(label->getScale(), 0.9f);
        EXPECT_EQ(row->getContentSize(), engine::Size(420, rowH));
        // After the block's picture, left-aligned.
        EXPECT_EQ(label->getPosition().y, rowH / 2);
        EXPECT_GE(label->getPosition().x, LevelOpenScrollNode::kPictureWidth);
        EXPECT_NE(find<zelvor::SketchNode>(row), nullptr) << "a picture";
        // Rows are placed from the top down while y counts from the bottom. Row 0 therefore has
        // its lower edge one row height below the view's top, and row i lies i rows lower.
        EXPECT_FLOAT_EQ(row->getPositionY(), viewH - (i + 1) * rowH) << i;
    }

    // At the end of the list, the last rows and no more than fill the view.
    list->setPosition(0, 100000);
    std::vector<std::string> shown;
    for (engine::Node* row : rows())
        shown.push_back(static_cast<engine::Label*>(row->getChildren().front())->getString());
    // One row more than at the top is allowed, since at another scroll position both the first and
    // the last row may be cut.
    ASSERT_LE(shown.size(), all.size() + 1);
    EXPECT_EQ(shown.back(), blockName(29));
    // One point above the view's lower edge. The last block must reach down to there, so the end
    // of the list leaves no gap.
    EXPECT_EQ(rowAt(inList(viewH - 1)), blockName(29));
}

// Moves the finger up by 40 + 60 points and compares three things: the stored position, the list's
// own position and where a row is seen on screen.
TEST_F(BlockPicker, DragUpwardsMovesTheRowsAndStoresThePositionUnflushed) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->getMaxHeight(), 500);
    // A row's tag is its index in the list, so 5 is the sixth row. Its place is noted before the
    // drag. It is still in view after 100 points of scrolling, which the later lookup needs.
    const float sixthRowY = list->getChildByTag(5)->convertToWorldSpace(Vec2()).y;
    dragList(inList(100), {40, 60});
    // Exactly the finger's path: the position is stored as it was on release, without what the
    // glide adds.
    EXPECT_EQ(stored(), 100);
    // The glide goes on from there; the rows moved with the list.
    EXPECT_GE(list->getPositionY(), 100);
    ASSERT_NE(list->getChildByTag(5), nullptr);
    // Looked up again by tag instead of through a kept pointer. The row's shift must equal the
    // list's position, however far the glide has come by now.
    EXPECT_FLOAT_EQ(list->getChildByTag(5)->convertToWorldSpace(Vec2()).y - sixthRowY,
                    list->getPositionY());
    EXPECT_NE(find<LevelOpenLayer>(), nullptr);  // a drag never closes it
    EXPECT_EQ(levelName(), "(none)");

    // Written without a flush: the settings file does not have it yet.
    engine::RefPtr<engine::Dictionary> onDisk(
        engine::readPlistFile(writable() + engine::UserDefault::kFileName));
    EXPECT_FALSE(onDisk->hasKey("openScrollY"));
}

// Ten rows fit into the view, so the clamp holds the list at 0 through the whole drag. The stored
// value is 0 and not the default of stored(), so the release did write it.
TEST_F(BlockPicker, ShortListDoesNotScroll) {
    start(10);
    open();
    ASSERT_NE(list, nullptr);
    // The test only means something if the whole list fits, so rows that have grown too tall stop
    // it here.
    ASSERT_LE(list->getMaxHeight(), 400) << "rows taller than 40 points";
    dragList(inList(100), {50, 50});
    EXPECT_EQ(list->getPositionY(), 0);
    EXPECT_EQ(stored(), 0);
}

// There is no tolerance for a shaky finger: moving by a single point makes the touch a drag, which
// opens nothing and keeps the picker up. The 30 frames afterwards would show an opening or closing
// that came late.
TEST_F(BlockPicker, AOnePointMoveIsADrag) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    dragList(inList(20), {1});
    step(30);
    EXPECT_NE(find<LevelOpenLayer>(), nullptr);
    EXPECT_EQ(levelName(), "(none)");
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(stored(), 1);
}

// Aims 2.5 row heights below the top, which is the middle of the third row, index 2.
TEST_F(BlockPicker, TapOpensTheRowsBlockAndClosesThePicker) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    const Vec2 at = inList(rows()[0]->getContentSize().height * 2.5f);
    ASSERT_EQ(rowAt(at), blockName(2));
    tap(at);
    EXPECT_EQ(levelName(), blockName(2));
    EXPECT_EQ(toolbar->getNameBlock(), blockName(2));
    ASSERT_EQ(elements().size(), 1u);
    // 100 + 10 * 2, so the block's contents were loaded and not just its name.
    EXPECT_EQ(elements()[0]->getP2().x, 120);
    step();
    EXPECT_EQ(find<LevelOpenLayer>(), nullptr);
    EXPECT_EQ(find<LevelOpenScrollNode>(), nullptr);
}

// Touching a moving list has to do two things: stop it at once, and still count as a tap on the
// row that has come to rest under the finger.
TEST_F(BlockPicker, ATapOnAGlidingListStopsItAndOpensTheRow) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    // Starts near the lower end of the view, so the finger has room for 90 points upwards.
    dragList(inList(380), {30, 30, 30});
    step(3);
    const float y1 = list->getPositionY();
    step();
    // Two readings a frame apart prove that the list is still moving. Without that the test would
    // only repeat the plain tap.
    ASSERT_GT(list->getPositionY(), y1) << "gliding";
    ASSERT_NE(list->getSpeed(), 0);

    const Vec2 at = inList(200);
    touchDown(at);
    step();
    const float held = list->getPositionY();
    // Read after the touch has stopped the list. Read any earlier, the glide could have brought
    // another row under the point.
    const std::string under = rowAt(at);
    ASSERT_FALSE(under.empty());
    // Short on purpose: a finger held for 40 frames marks its row instead, and lifting it then
    // opens nothing.
    step(5);
    EXPECT_EQ(list->getPositionY(), held);
    touchUp(at);
    step();
    EXPECT_EQ(levelName(), under);
    step();
    EXPECT_EQ(find<LevelOpenLayer>(), nullptr);
}

// Two even moves of 20 give a known speed at release, from which each later frame can be worked
// out.
TEST_F(BlockPicker, FlickGlidesOnAndSlowsDown) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    dragList(inList(390), {20, 20});
    const float released = static_cast<float>(stored());
    EXPECT_EQ(released, 40);
    // Last measured 20 per tick; 0.95 of it per step after release.
    float y = list->getPositionY();
    for (int i = 0; i < 5; ++i) {
        step();
        // The list moves by the current speed first and then slows down, so the step just made is
        // the present speed divided by 0.95. At a speed of 19 it moves 19 and is left with 18.05,
        // and 18.05 / 0.95 is 19 again.
        EXPECT_NEAR(list->getPositionY() - y, list->getSpeed() / 0.95f, 1e-3f);
        y = list->getPositionY();
    }
    step(200);
    // Slowing alone would not get there: 20 * 0.95^200 still leaves about 0.0007. An exact 0 means
    // that the speed is set to zero at some point.
    EXPECT_EQ(list->getSpeed(), 0);
    const float rest = list->getPositionY();
    step(10);
    EXPECT_EQ(list->getPositionY(), rest);
}

// Three openings: after a drag with a glide, after a mere tap, and with a stored value far too
// large.
TEST_F(BlockPicker, ReopeningShowsTheStoredPosition) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    dragList(inList(380), {50, 50, 50});
    step(200);  // the glide ends further on
    // The finger moved 150, so anything above that was added by the glide. This makes sure the two
    // positions differ before the picker is reopened.
    EXPECT_GT(list->getPositionY(), 150);
    tap(besideThePanel());
    step();
    ASSERT_EQ(find<LevelOpenLayer>(), nullptr);
    EXPECT_EQ(levelName(), "(none)");

    open();
    ASSERT_NE(list, nullptr);
    // The place where the finger let go comes back, not the one where the glide ended.
    EXPECT_EQ(list->getPositionY(), 150);
    tap(besideThePanel());  // taps only: the stored position stays
    step();
    open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getPositionY(), 150);

    // A stored position beyond the list is clamped.
    director()->getUserDefault()->setIntegerForKey("openScrollY", 100000);
    // The closing tap must not write the list's own position over the value just set, or the next
    // opening would have nothing to clamp.
    tap(besideThePanel());
    step();
    open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getPositionY(), list->getMaxHeight() - list->getContentSize().height);
}

// Places layers by hand for several points, without tapping the toolbar. Half the panel's width is
// 214, so a point at x 300 gives 86, 234 gives exactly 20, 233 would give 19 and is held at 20,
// and 860 would give 646 and is held at 526.
TEST_F(BlockPicker, PanelHangsUnderThePointerAndKeepsInTheWindow) {
    start();
    // Centred under the pointer, but never past the right edge (960 − 428 − 6)
    // nor nearer than 20 to the left one.
    const struct {
        Vec2 point;
        float panelX;
    } cases[] = {{{300, 608}, 86}, {{234, 608}, 20},  {{233, 608}, 20},
                 {{20, 608}, 20},  {{950, 608}, 526}, {{860, 608}, 526}};
    for (const auto& c : cases) {
        LevelOpenLayer* picker = LevelOpenLayer::create();
        ASSERT_NE(picker, nullptr);
        picker->initForPoint(c.point);
        engine::Sprite* pointer = find<engine::Sprite>(picker);
        ASSERT_NE(pointer, nullptr);
        const float th = pointer->getContentSize().height;
        // The pointer's tip is at the given point. Its position is its centre, half its height
        // lower.
        EXPECT_EQ(pointer->getPosition(), Vec2(c.point.x, c.point.y - th / 2));
        engine::ColorLayer* inner = picker->getInnerArea();
        ASSERT_NE(inner, nullptr);
        engine::Node* panel = inner->getParent();
        // The panel's top touches the pointer's lower end, so its origin is the pointer's height
        // and its own 528 below the point.
        EXPECT_EQ(panel->getPosition(), Vec2(c.panelX, c.point.y - th - 528)) << c.point.x;
        EXPECT_EQ(panel->getContentSize(), engine::Size(428, 528));
        EXPECT_EQ(panel->getColor(), engine::Color3B::WHITE);
        EXPECT_EQ(inner->getPosition(), Vec2(4, 4));
        // The panel's 428 x 528 less a border of 4 on every side.
        EXPECT_EQ(inner->getContentSize(), engine::Size(420, 520));
        EXPECT_EQ(inner->getColor(), engine::Color3B(150, 150, 150));
    }
    // Hung low, the panel keeps clear of the window's bottom.
    LevelOpenLayer* picker = LevelOpenLayer::create();
    // From y 300 a panel 528 high would end below the window, so it has to be moved up.
    picker->initForPoint(Vec2(300, 300));
    EXPECT_GE(picker->getInnerArea()->getParent()->getPositionY(), 0);
}

// Works out the clip rectangle from the container's place in the scene and compares it with what
// the device was told.
TEST_F(BlockPicker, ScissorClipsTheListToTheInnerAreaInViewPixels) {
    // A 480 × 320 window showing the 960 × 640 design: scale 0.5.
    startEditor(480, 320, libraryOf(30), engine::Size(960, 640));
    LevelOpenLayer* picker = open();
    ASSERT_NE(picker, nullptr);
    step();
    ASSERT_NE(list, nullptr);
    const engine::Node* container = list->getParent();
    const Vec2 origin = container->convertToWorldSpace(Vec2());
    const engine::Size size = container->getContentSize();
    const auto& changes = device().scissorChanges;
    // One change turns the clip on for the list, the other turns it off. A third would mean
    // something else was clipped as well.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].x, static_cast<int>(origin.x * 0.5f));
    EXPECT_EQ(changes[0].w, static_cast<int>(size.width * 0.5f));
    EXPECT_EQ(changes[0].h, static_cast<int>(size.height * 0.5f));
    // The scissor's y counts from the window's top, while node coordinates count from the bottom.
    // The upper edge, origin plus height in pixels, is therefore taken from 320.
    EXPECT_EQ(changes[0].y, static_cast<int>(320 - (origin.y * 0.5f + size.height * 0.5f)));
    EXPECT_EQ(changes[1].w, -1);  // off again

    // The list's draws are clipped, the toolbar's are not.
    int clipped = 0, unclipped = 0;
    // The conditional picks one of the two counters, and the ++ after the brackets raises the one
    // picked.
    for (const auto& call : device().calls)
        (call.scissored ? clipped : unclipped)++;
    EXPECT_GT(clipped, 0);
    EXPECT_GT(unclipped, 0);
}

// The library is a dictionary without a "blocks" entry. The picker still opens but makes no list,
// so `list` stays null and the helpers that use it must not be called here.
TEST_F(BlockPicker, WithoutBlocksAnEmptyPanelThatAnyTapCloses) {
    startEditor(960, 640, [] { return engine::Dictionary::create(); });
    LevelOpenLayer* picker = open();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(list, nullptr);
    // A point where rows would be in a filled picker. With no list to take the touch, it closes
    // the panel.
    const Vec2 middle = picker->getInnerArea()->convertToWorldSpace(Vec2(90, 200));
    tap(middle);
    step();
    EXPECT_EQ(find<LevelOpenLayer>(), nullptr);
}

TEST_F(BlockPicker, TouchesOutsideTheListCloseWithoutOpening) {
    start();
    LevelOpenLayer* picker = open();
    ASSERT_NE(picker, nullptr);
    // The panel's white border, just left of the list.
    const Vec2 border = picker->getInnerArea()->convertToWorldSpace(Vec2(-2, 200));
    tap(border);
    step();
    EXPECT_EQ(find<LevelOpenLayer>(), nullptr);
    EXPECT_EQ(levelName(), "(none)");
    EXPECT_TRUE(elements().empty());
}

// Calls openLevel directly with a point in the list's own coordinates, to meet the shared edge
// exactly. Both rows count the edge as theirs and are opened in turn, so the lower one, block 01,
// is what remains.
TEST_F(BlockPicker, APointOnTheBorderOfTwoRowsOpensBothTheLowerLast) {
    start();
    open();
    ASSERT_NE(list, nullptr);
    const auto all = rows();
    const Vec2 border(50, all[1]->getPositionY() + all[1]->getContentSize().height);
    // The two edges must be the same float, otherwise the point would lie in one row only.
    ASSERT_EQ(border.y, all[0]->getPositionY());
    list->openLevel(border);
    EXPECT_EQ(levelName(), blockName(1));
    // 100 + 10 * 1: the contents are those of the second block too.
    EXPECT_EQ(elements()[0]->getP2().x, 110);
}

// The label gets a shortened text, while opening goes by the block's full name. The short first
// block shows that the long one does not disturb its neighbour.
TEST_F(BlockPicker, ALongNameIsShownCutAndOpensWhole) {
    // A 400 KB name once took gigabytes to rasterise.
    const std::string longName = "tower " + std::string(400000, 'x');
    startEditor(960, 640,
                editor_fixture::blocksOf({{"short", {element("rect", 40, 0, 100, 40)}},
                                          {longName, {element("rect", 40, 0, 300, 80)}}}));
    open();
    ASSERT_NE(list, nullptr);
    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    const std::string shown =
        static_cast<engine::Label*>(all[1]->getChildren().front())->getString();
    // Both ends, shortened in the middle.
    EXPECT_EQ(shown.rfind("tower", 0), 0u) << shown.substr(0, 80);
    EXPECT_NE(shown.find("\xe2\x80\xa6"), std::string::npos);
    // Counted in bytes, and far below the 400006 of the name, so the label never has to lay out
    // the whole of it.
    EXPECT_LE(shown.size(), 64u);
    tap(all[1]->convertToWorldSpace(Vec2(90, all[1]->getContentSize().height / 2)));
    EXPECT_EQ(levelName(), longName) << "the whole name is opened";
}

// Here the name is cut to fit the row's width, so both ends have to be readable and the drawn text
// has to stay inside the row.
TEST_F(BlockPicker, LongNamesKeepBothEndsAndStillOpenTheirBlock) {
    const std::string longName = "a-very-long-block-name-for-the-tower-of-stepping-stones";
    startEditor(960, 640,
                editor_fixture::blocksOf({{longName, {element("rect", 40, 0, 300, 40)}},
                                          {"short", {element("rect", 40, 0, 200, 40)}}}));
    open();
    auto* label = static_cast<engine::Label*>(rows()[0]->getChildren().front());
    const std::string shown = label->getString();
    EXPECT_NE(shown, longName);
    EXPECT_EQ(shown.rfind("a-very", 0), 0u) << shown;
    EXPECT_NE(shown.find("\xe2\x80\xa6"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 5), "tones") << shown;
    // The label's size is measured before scaling. The product is the width as drawn, which has to
    // fit beside the picture in a row of 420.
    EXPECT_LE(label->getContentSize().width * label->getScale(),
              420 - LevelOpenScrollNode::kPictureWidth);
    EXPECT_EQ(static_cast<engine::Label*>(rows()[1]->getChildren().front())->getString(), "short");
    tap(inList(10));
    EXPECT_EQ(toolbar->getNameBlock(), longName);
    EXPECT_EQ(elements().size(), 1u);
}

// Two wheel notches move the list by 60 points, 30 for each. A negative y scrolls towards later
// rows.
TEST_F(BlockPicker, TheWheelScrollsTheListUnderThePointer) {
    start(30);
    open();
    const float before = list->getPositionY();
    director()->queueWheel(Vec2(0, -2), inList(100));  // towards the user: later rows
    step();
    EXPECT_EQ(list->getPositionY(), before + 60);
    // Over the canvas, not the list: the list stays.
    director()->queueWheel(Vec2(0, -2), Vec2(300, 300));
    step();
    // Still the first 60: the second turn of the wheel added nothing.
    EXPECT_EQ(list->getPositionY(), before + 60);
}

// --- search, marking, renaming and deleting ----------------------------------------

class BlockPickerStudio : public BlockPicker {
  protected:
    // The observer is set before the picker opens, so no notice is missed. A failed ASSERT in
    // SetUp makes the framework skip the test's body, so tests may use `picker` without checking
    // it.
    void SetUp() override {
        BlockPicker::SetUp();
        start();
        director()->setNoticeObserver([this](const std::string& t) { notices.push_back(t); });
        picker = open();
        ASSERT_NE(picker, nullptr);
    }
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it is taken off while the director
        // still exists. There may be no director if the start failed.
        if (director())
            director()->setNoticeObserver(nullptr);
        BlockPicker::TearDown();
    }
    // The tap gives the box the focus, and the queued text reaches it in the next frame.
    void type(Vec2 at, const std::string& text) {
        tap(at);
        director()->queueText(text);
        step();
    }
    // Presses a button by its node name. A failed ASSERT only leaves this helper, so the calling
    // test carries on.
    void clickButton(const std::string& name) {
        engine::Node* button = picker->getButtons()->getChildByName(name);
        ASSERT_NE(button, nullptr) << name;
        tapOn(button);
    }
    void hover(Vec2 at) {
        director()->queueMouseMove(at);
        step();
    }
    // Takes the list from the picker again and stores it in `list`, so inList() and `list` are up
    // to date after a search. The names come from the entries, which cover all blocks that match
    // and not just the rows built.
    std::vector<std::string> shownNames() {
        list = picker->getList();
        std::vector<std::string> out;
        for (const auto& e : list->getEntries())
            out.push_back(e.name);
        return out;
    }
    // The names in the library as written to the writable copy.
    std::vector<std::string> writtenNames() const {
        // Reads the file anew on every call, so it shows what has been saved and not what is in
        // memory. Without a file or a "blocks" array the result is empty.
        engine::RefPtr<engine::Dictionary> onDisk(
            engine::readPlistFile(writable() + "zelvor_levelDict.plist"));
        std::vector<std::string> out;
        if (!onDisk || !onDisk->arrayForKey("blocks"))
            return out;
        for (const auto& item : *onDisk->arrayForKey("blocks"))
            if (auto* b = dynamic_cast<engine::Dictionary*>(item.get()))
                out.push_back(b->stringForKey("name")->getString());
        return out;
    }
    // Binary mode, and the string carries its own length, so zero bytes and odd characters reach
    // the file unchanged.
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    Vec2 searchBox() const { return picker->getSearchBox()->convertToWorldSpace(Vec2(20, 10)); }

    // The picker opened last. A test whose tap closes it has to assign the result of open() here
    // before going on.
    LevelOpenLayer* picker = nullptr;
    std::vector<std::string> notices;
};

// Filters in steps, as a user types, and reads the matches after every step.
TEST_F(BlockPickerStudio, SearchFiltersAsYouTypeInAnyCase) {
    type(searchBox(), "BLOCK 1");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{
                                "block 10", "block 11", "block 12", "block 13", "block 14",
                                "block 15", "block 16", "block 17", "block 18", "block 19"}));
    EXPECT_EQ(list->getPositionY(), 0);
    // No second tap is needed: the box keeps the focus and the 7 is added to what is there, giving
    // "BLOCK 17".
    director()->queueText("7");
    step();
    EXPECT_EQ(shownNames(), std::vector<std::string>{"block 17"});
    // A tap on what is left opens it.
    tap(inList(10));
    EXPECT_EQ(levelName(), "block 17");
    picker = open();
    type(searchBox(), "nothing like it");
    EXPECT_TRUE(shownNames().empty());
}

TEST_F(BlockPickerStudio, HoverOrAHeldFingerMarksARowAndShowsItsWholeName) {
    hover(inList(list->getRowHeight() * 2.5f));
    EXPECT_EQ(list->getMarked(), 2);
    // rfind with position 0 compares only the start, so the line may go on with more about the
    // block.
    EXPECT_EQ(picker->getNameLine()->getString().rfind("block 02", 0), 0u);
    // Held half a second: marked, and lifting it neither opens nor closes.
    const Vec2 at = inList(list->getRowHeight() * 4.5f);
    touchDown(at);
    // Long enough to pass the half second, after which the touch is no longer a tap.
    step(40);
    EXPECT_EQ(list->getMarked(), 4);
    touchUp(at);
    step();
    EXPECT_EQ(levelName(), "(none)");
    EXPECT_NE(find<LevelOpenLayer>(), nullptr);
}

// The buttons act on the marked row, so each part first hovers over one. 3.5 row heights down is
// block 03.
TEST_F(BlockPickerStudio, RenameWritesTheLibraryAndUndoNamesItBack) {
    hover(inList(list->getRowHeight() * 3.5f));
    clickButton("Rename");
    ASSERT_NE(picker->getRenameBox(), nullptr);
    // The box has the focus at once and the typed text replaces the old name, so the test needs
    // neither a tap nor any deleting.
    EXPECT_TRUE(picker->getRenameBox()->hasFocus());
    director()->queueText("tower of three");
    press(engine::KeyCode::Enter);
    // The renamed block keeps its index, in the list and in the file.
    EXPECT_EQ(shownNames()[3], "tower of three");
    EXPECT_EQ(writtenNames()[3], "tower of three");
    EXPECT_EQ(notices.back(), "Renamed \"block 03\" to \"tower of three\"");

    // A name that is taken is refused.
    hover(inList(list->getRowHeight() * 0.5f));
    clickButton("Rename");
    director()->queueText("block 05");
    press(engine::KeyCode::Enter);
    EXPECT_EQ(shownNames()[0], "block 00");
    EXPECT_EQ(notices.back(), "There is a block called \"block 05\" already");

    // A single undo brings back the first rename, so the refused one left no step behind.
    chord({engine::KeyCode::Ctrl, engine::KeyCode::Z});
    EXPECT_EQ(shownNames()[3], "block 03");
    EXPECT_EQ(writtenNames()[3], "block 03");
}

TEST_F(BlockPickerStudio, DeleteAsksFirstAndUndoPutsTheBlockBackInItsPlace) {
    hover(inList(list->getRowHeight() * 1.5f));
    clickButton("Delete");
    ASSERT_NE(toolbar->getPrompt(), nullptr);
    EXPECT_EQ(toolbar->getPrompt()->getQuestion(), "Delete \"block 01\" from the library? Y/N");
    press(engine::KeyCode::N);
    EXPECT_EQ(shownNames().size(), 30u);

    // No new hover: the mark on block 01 has outlasted the question and the N.
    clickButton("Delete");
    press(engine::KeyCode::Y);
    EXPECT_EQ(shownNames().size(), 29u);
    // The next block has moved up into the gap, so finding block 01 at index 1 again after the
    // undo shows that it returned to its place and not to the end.
    EXPECT_EQ(shownNames()[1], "block 02");
    EXPECT_EQ(writtenNames().size(), 29u);

    clickButton("Undo");
    EXPECT_EQ(shownNames()[1], "block 01");
    EXPECT_EQ(writtenNames()[1], "block 01");
    clickButton("Undo");
    // The delete answered with N left nothing to undo either: one undo was all there was.
    EXPECT_EQ(notices.back(), "No change of the library to undo");
}

// Sends one block out to a file and back in, then compares the two copies in the library.
TEST_F(BlockPickerStudio, ExportThenImportGivesTheSameBlockUnderAFreeName) {
    const std::string file = writable() + "tower.zelvor-block";
    hover(inList(list->getRowHeight() * 2.5f));
    clickButton("Export");
    ASSERT_NE(picker->getRenameBox(), nullptr);
    EXPECT_NE(picker->getRenameBox()->getText().find("block 02.zelvor-block"), std::string::npos);
    // The path typed over what the box offers.
    picker->getRenameBox()->setText(file);
    press(engine::KeyCode::Enter);
    EXPECT_EQ(notices.back(), "Exported \"block 02\"");
    engine::RefPtr<engine::Dictionary> written(engine::readPlistFile(file));
    // An exported file is built like the library, with a "blocks" array, but holds one block only.
    ASSERT_EQ(written->arrayForKey("blocks")->count(), 1u);

    clickButton("Import");
    picker->getRenameBox()->setText(file);
    press(engine::KeyCode::Enter);
    ASSERT_EQ(shownNames().size(), 31u);
    // The name is taken by the block that was exported, so the copy gets a number and goes to the
    // end of the list.
    EXPECT_EQ(shownNames().back(), "block 02 (2)");
    // Builds a snapshot with an empty name, so just the elements are compared and the differing
    // names do not matter. The EXPECT is needed because two missing blocks would both give an
    // empty list and count as equal.
    auto record = [this](const std::string& name) {
        engine::Dictionary* b = gm()->getObjectForTypeAndName(gm()->getDataDict(), "blocks", name);
        EXPECT_NE(b, nullptr) << name;
        return b ? zelvor::BlockSnapshot::fromRecords("", b->arrayForKey("elements")).elements
                 : std::vector<zelvor::BlockSnapshot::Element>{};
    };
    EXPECT_EQ(record("block 02 (2)"), record("block 02"));
    engine::Dictionary* imported =
        gm()->getObjectForTypeAndName(gm()->getDataDict(), "blocks", "block 02 (2)");
    EXPECT_EQ(imported->stringForKey("downType")->getString(), "left");
    EXPECT_EQ(imported->stringForKey("upType")->getString(), "left");
    EXPECT_EQ(writtenNames().size(), 31u);
    // Undone like any change of the library.
    clickButton("Undo");
    EXPECT_EQ(shownNames().size(), 30u);
}

// Imports one bad file after another. Each must give a notice that starts with the file's name and
// says what is wrong, and must leave the list and the saved library as they were.
TEST_F(BlockPickerStudio, AHostileBlockFileGetsOneLineAndChangesNothing) {
    // Ends inside the open array, so that the case with two blocks can add a second one and close
    // everything itself.
    const std::string one =
        "<plist><dict><key>blocks</key><array><dict><key>name</key><string>a</string>"
        "<key>elements</key><array/><key>downType</key><string>left</string>"
        "<key>upType</key><string>left</string></dict>";
    // The file's name, its contents and a part of the expected notice. The junk text is given its
    // length of 18 because it begins with a zero byte, where a plain C string would end.
    const struct {
        const char* name;
        std::string text;
        std::string says;
    } cases[] = {
        {"junk", std::string("\x00\xff\x13 not xml at all", 18), "not a readable block file"},
        {"no blocks", "<plist><dict><key>x</key><string>1</string></dict></plist>",
         "no \"blocks\" array in it"},
        {"two", one + "<dict><key>name</key><string>b</string></dict></array></dict></plist>",
         "it holds 2 blocks, not one"},
        {"no types",
         "<plist><dict><key>blocks</key><array><dict><key>name</key><string>a</string>"
         "<key>elements</key><array/></dict></array></dict></plist>",
         "its block has no border types"},
        {"huge", std::string(300 * 1024, ' '), "larger than"},
    };
    const std::vector<std::string> before = writtenNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writable() + c.name + std::string(".zelvor-block");
        writeFile(file, c.text);
        clickButton("Import");
        picker->getRenameBox()->setText(file);
        press(engine::KeyCode::Enter);
        // The notice begins with the bare file name, without the folder it was read from.
        EXPECT_EQ(notices.back().rfind(std::string(c.name) + ".zelvor-block: ", 0), 0u)
            << notices.back();
        EXPECT_NE(notices.back().find(c.says), std::string::npos) << notices.back();
        EXPECT_EQ(notices.back().find('\n'), std::string::npos);
        EXPECT_EQ(shownNames().size(), 30u);
    }
    // Compared once after all cases, so a write by any of them would show up.
    EXPECT_EQ(writtenNames(), before);
}

// --- on a phone ---------------------------------------------------------------------

namespace {

// Every text shown under node with its size as drawn, in window points.
void drawnTexts(const engine::Node& node, std::vector<std::pair<float, std::string>>& out) {
    // A hidden node hides its children too, so the whole branch is left out.
    if (!node.isVisible())
        return;
    if (const auto* label = dynamic_cast<const engine::Label*>(&node);
        label && !label->getString().empty()) {
        const engine::AffineTransform t = label->getNodeToWorldTransform();
        // The length of the transform's second column is the vertical scale, with all parents
        // included. A font of 30 under a scale of 0.9 counts as 27.
        out.emplace_back(static_cast<float>(label->getFont().size * std::hypot(t.c, t.d)),
                         label->getString());
    }
    for (const engine::Node* child : node.getChildren())
        drawnTexts(*child, out);
}

// A node's rectangle in window points.
engine::Rect onScreen(const engine::Node* node) {
    // Takes two opposite corners to the window and sorts them, so the size stays positive even if
    // a parent flips an axis. It fits nodes that are not rotated.
    const Vec2 a = node->convertToWorldSpace(Vec2());
    const Vec2 b = node->convertToWorldSpace(
        Vec2(node->getContentSize().width, node->getContentSize().height));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                        std::fabs(b.y - a.y));
}

}  // namespace

class PhonePicker : public BlockPicker {
  protected:
    // Puts the finger size back to 0, so the phone layout does not carry over into later tests.
    void TearDown() override {
        if (director())
            director()->setMinTouchTarget(0);
        BlockPicker::TearDown();
    }
};

// The page's finger and smallest text at 390 x 844 and 844 x 390 (44 and 11
// CSS pixels in the game's points), and a host with small enough text.
TEST_F(PhonePicker, RowsBoxesAndButtonsAreFingerSizedWithTextThatReads) {
    struct Shape {
        int w, h;
        float finger, text;
        bool phone;
    };
    // The first two sizes come from a 390 pixel side: 1024 / 390 * 44 is about 115.5 and 640 / 390
    // * 44 about 72.2, with 11 in place of 44 for the text. The last shape is as large as the
    // first but has a small finger, so size alone must not bring up the phone layout.
    for (const Shape& s :
         {Shape{1024, 768, 115.5f, 28.9f, true}, Shape{1136, 640, 72.2f, 18.05f, true},
          Shape{1024, 768, 40, 10, false}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        minTextSize = s.text;
        startEditor(s.w, s.h, libraryOf(30));
        // Set before the picker opens, so that the panel is laid out for this finger.
        director()->setMinTouchTarget(s.finger);
        LevelOpenLayer* picker = open();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->isPhoneLayout(), s.phone);
        const engine::Rect inner = onScreen(picker->getInnerArea());
        // This host must get the ordinary panel. It is closed again and the finger checks below
        // are skipped.
        if (!s.phone) {
            EXPECT_FLOAT_EQ(inner.size.width,
                            LevelOpenLayer::kPanelWidth - 2 * LevelOpenLayer::kBorder);
            EXPECT_FLOAT_EQ(list->getRowHeight(), rows()[1]->getContentSize().height);
            tap(besideThePanel());
            continue;
        }
        // The panel takes the window's width, under the pointer.
        EXPECT_GE(inner.size.width,
                  s.w - LevelOpenLayer::kPanelMinX - 6 - 2 * LevelOpenLayer::kBorder - 0.5f);
        EXPECT_LE(inner.getMaxX(), s.w);
        EXPECT_GE(inner.getMinY(), 0);

        // Rows a finger high, several in view.
        EXPECT_GE(list->getRowHeight(), s.finger);
        ASSERT_GE(rows().size(), 3u);
        // The 0.01 makes up for rounding in the conversion to window points.
        for (engine::Node* row : rows())
            EXPECT_GE(onScreen(row).size.height, s.finger - 0.01f);
        // Buttons a finger's size, side by side, inside the panel.
        std::vector<engine::Rect> buttons;
        for (engine::Node* b : picker->getButtons()->getChildren())
            buttons.push_back(onScreen(b));
        ASSERT_EQ(buttons.size(), 5u);
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_GE(buttons[i].size.width, s.finger - 0.01f) << i;
            EXPECT_GE(buttons[i].size.height, s.finger - 0.01f) << i;
            EXPECT_GE(buttons[i].getMinX(), inner.getMinX());
            EXPECT_LE(buttons[i].getMaxX(), inner.getMaxX() + 0.01f);
            // Relies on the buttons being children in order from left to right, each starting
            // where the one before has ended or later.
            if (i > 0) {
                EXPECT_GE(buttons[i].getMinX(), buttons[i - 1].getMaxX());
            }
        }
        // The search box may be up to 8 points lower than a finger, with 0.01 more for rounding.
        EXPECT_GE(onScreen(picker->getSearchBox()).size.height, s.finger - 8.01f);

        // A finger held on a row marks it; the name line and the rename box read too.
        const Vec2 held = inList(list->getRowHeight() * 1.5f);
        touchDown(held);
        step(40);
        touchUp(held);
        step();
        EXPECT_EQ(list->getMarked(), 1);
        EXPECT_EQ(picker->getNameLine()->getString().rfind("block 01", 0), 0u);
        std::vector<std::pair<float, std::string>> texts;
        // Collected in two goes, as the name line is filled while a row is marked and the rename
        // box exists only after its button was tapped.
        drawnTexts(*picker, texts);
        tapOn(picker->getButtons()->getChildByName("Rename"));
        ASSERT_NE(picker->getRenameBox(), nullptr);
        drawnTexts(*picker->getRenameBox(), texts);
        // Makes sure texts were found at all, since the loop below would pass on an empty list.
        EXPECT_GE(texts.size(), 8u);
        for (const auto& [size, text] : texts)
            EXPECT_GE(size, s.text - 0.01f) << text;
        // Ends the typing before the list is used again.
        picker->getRenameBox()->setFocus(false);
        step();

        // Dragged by a finger, the list follows it and glides on.
        dragList(inList(list->getRowHeight() * 2), {-10, 40, 40, 40});
        EXPECT_GT(list->getPositionY(), 110);
        // Lets the glide run out, so that the row worked out next is still there when the tap
        // comes.
        step(300);
        // A tap near a row's lower edge opens that row.
        const float y = list->getPositionY(), h = list->getRowHeight();
        // y / h is the row cut by the view's top, so r is the first one wholly below it. Its lower
        // edge lies (r + 1) * h - y below the top. With y 250 and h 116, r is 3, the edge is at
        // 214 and the tap at 210, still inside row 3.
        const int r = static_cast<int>(y / h) + 1;
        tap(inList(static_cast<float>(r + 1) * h - y - 4));
        EXPECT_EQ(levelName(), blockName(r));
        EXPECT_EQ(find<LevelOpenLayer>(), nullptr);
    }
}

// Online on a phone: the tabs, the code box and the Community list's rows,
// votes and page buttons are finger-sized too, and their text reads.
class PhoneCommunity : public PhonePicker {
  protected:
    // Order matters: the game manager and the director let go of the clients first, then the
    // online client goes, and last the HTTP client it works through. Only then is the editor
    // itself taken down.
    void TearDown() override {
        if (zelvor::GameManager* g = zelvor::GameManager::existing())
            g->setOnline(nullptr);
        if (director())
            director()->setHttpClient(nullptr);
        client.reset();
        http.reset();
        PhonePicker::TearDown();
    }
    // Needs a started editor. The HTTP client comes first because the online client is built on
    // it, and start() comes last, once both are registered.
    void goOnline(const std::string& url) {
        http = std::make_unique<engine::CurlHttpClient>(true);
        director()->setHttpClient(http.get());
        client = std::make_unique<zelvor::OnlineClient>(
            *http,
            zelvor::OnlineClient::Setup{url, director()->getFileUtils(), "Ada", "2027-01-04"});
        gm()->setOnline(client.get());
        client->start();
    }
    // step() is followed by a tick of the online client, which this fixture drives by hand. Use
    // this instead of step() while waiting for an answer.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            step();
            client->tick();
        }
    }
    std::unique_ptr<engine::CurlHttpClient> http;
    // Declared after `http`, so it is also destroyed before it if TearDown did not get that far.
    std::unique_ptr<zelvor::OnlineClient> client;
};

TEST_F(PhoneCommunity, TabsRowsVotesAndPagesAreFingerSized) {
    zelvor::testing::OnlineTestServer server;
    // Two blocks out of a total of 12. The second one has no player name, so a row has to cope
    // without it.
    server.blockList =
        "{\"total\":12,\"blocks\":["
        "{\"code\":\"K3Q7-X9PA\",\"name\":\"stairs\",\"playerName\":\"Ada\","
        "\"height\":1200,\"fewestTaps\":12,\"up\":3,\"down\":1},"
        "{\"code\":\"M4R8-Y2QB\",\"name\":\"shutters\",\"height\":900,"
        "\"fewestTaps\":7,\"up\":0,\"down\":0}]}";
    const float finger = 115.5f, text = 28.9f;
    minTextSize = text;
    startEditor(1024, 768, libraryOf(3));
    director()->setMinTouchTarget(finger);
    // Goes online before the picker is opened, which then has the tabs.
    goOnline(server.url());
    frames(3);
    LevelOpenLayer* picker = open();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isPhoneLayout());
    ASSERT_NE(picker->getTabs(), nullptr);
    const engine::Rect inner = onScreen(picker->getInnerArea());
    // The search row: the search box, three tabs and the code box side by
    // side, each a finger's size, inside the panel.
    std::vector<engine::Rect> row = {onScreen(picker->getSearchBox())};
    for (engine::Node* tab : picker->getTabs()->getChildren())
        row.push_back(onScreen(tab));
    row.push_back(onScreen(picker->getCodeBox()));
    // The search box, three tabs and the code box, put together in the order they should have from
    // left to right.
    ASSERT_EQ(row.size(), 5u);
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(row[i].size.width, finger);
        EXPECT_GE(row[i].size.height, finger);
        EXPECT_LE(row[i].getMaxX(), inner.getMaxX() + 0.01f);
        if (i > 0) {
            EXPECT_GE(row[i].getMinX(), row[i - 1].getMaxX());
        }
    }

    tapOn(picker->getTabs()->getChildren()[1]);  // Newest
    // The answer comes over a real connection, so wait up to 60 frames and stop as soon as there
    // are rows. If none arrive, the count below fails.
    for (int i = 0; i < 60 && picker->getCommunity()->getRows()->getChildrenCount() == 0; ++i)
        frames(1);
    zelvor::CommunityList* community = picker->getCommunity();
    ASSERT_TRUE(community->isVisible());
    ASSERT_EQ(community->getRows()->getChildrenCount(), 6u);  // two rows, each with two votes
    for (engine::Node* item : community->getRows()->getChildren()) {
        SCOPED_TRACE(item->getName());
        const engine::Rect r = onScreen(item);
        EXPECT_GE(r.size.width, finger);
        EXPECT_GE(r.size.height, finger);
        EXPECT_LE(r.getMaxX(), inner.getMaxX() + 0.01f);
        // Each text of a row inside it.
        for (engine::Node* child : item->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child)) {
                const engine::Rect l = onScreen(label);
                EXPECT_LE(l.getMaxX(), r.getMaxX() + 0.01f) << label->getString();
                EXPECT_GE(l.getMinY(), r.getMinY() - 0.01f) << label->getString();
                EXPECT_LE(l.getMaxY(), r.getMaxY() + 0.01f) << label->getString();
            }
    }
    std::vector<std::pair<float, std::string>> texts;
    drawnTexts(*picker, texts);
    EXPECT_GE(texts.size(), 10u);
    for (const auto& [size, t] : texts)
        EXPECT_GE(size, text - 0.01f) << t;
    // Prev and Next under the rows, clear of them.
    const engine::Node* next = nullptr;
    // The button sits one level down, in a child of the community list, and is found by its name.
    for (engine::Node* child : community->getChildren())
        if (engine::Node* n = child->getChildByName("Next"))
            next = n;
    ASSERT_NE(next, nullptr);
    EXPECT_GE(onScreen(next).size.height, finger);
    // A tap on a row opens its block: the server is asked for it.
    const int asked = server.requests;
    // A row is named after its block's code, so the test does not depend on the order of the rows.
    tapOn(community->getRows()->getChildByName("row K3Q7-X9PA"));
    frames(5);
    EXPECT_GT(server.requests.load(), asked);
}
