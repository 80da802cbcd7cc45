// The editor's readout panel: the pointer in block coordinates, the block's
// height and border types as saving writes them, and the selection's corners
// typed to move and reshape elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "elements/ElementKinds.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"

using editor_fixture::element;
using engine::KeyCode;
using engine::Vec2;
using zelvor::BlockSnapshot;

namespace {

// Records hold their numbers as strings, so expected values are turned into strings too:
// rec("rect", 100, 40, 260, 100) is {"rect", "100", "40", "260", "100"}.
BlockSnapshot::Element rec(const std::string& kind, int x1, int y1, int x2, int y2) {
    return {kind, std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2)};
}

}  // namespace

// Works on a library with a single block, opened by start(), and compares what the panel shows
// with the records that saving would write.
class EditorReadout : public editor_fixture::EditorFixture {
  protected:
    void start(std::vector<editor_fixture::Fields> fields) {
        startEditor(960, 640, editor_fixture::blocksOf({{"block", fields}}));
        gm()->openBlock(engine::String::create("block"));
        step();
    }
    std::string blockLine() const { return toolbar->getBlockReadout()->getString(); }
    std::vector<BlockSnapshot::Element> now() const { return toolbar->snapshot().elements; }
    // Types a value into a corner field and leaves it with Enter.
    void typeCorner(size_t i, const std::string& text) {
        engine::EditBox* box = toolbar->getCornerField(i);
        ASSERT_NE(box, nullptr);
        // The parent is hidden while nothing is selected, so both are checked; a tap at the place
        // of a hidden field would land on something else.
        ASSERT_TRUE(box->isVisible() && box->getParent()->isVisible());
        tap(box->convertToWorldSpace(Vec2(10, 10)));
        director()->queueText(text);
        press(KeyCode::Enter);
    }
};

TEST_F(EditorReadout, ThePointerInBlockCoordinatesAtAnyZoomAndScroll) {
    start({element("rect", 40, 0, 400, 40)});
    director()->queueMouseMove(Vec2(300, 200));
    step();
    EXPECT_EQ(toolbar->getPointerReadout()->getString(), "x 300   y 200   grid 20");
    canvas->setZoom(2, Vec2(0, 0));
    canvas->scrollBy(Vec2(0, -100));
    director()->queueMouseMove(Vec2(300, 200));
    step();
    const Vec2 at = canvas->convertToNodeSpace(Vec2(300, 200));
    // The expected text comes from the canvas's own conversion, rounded to whole points, so no
    // numbers need changing with the zoom or scroll above. The last check makes sure the view
    // really moved; otherwise a readout of plain window points would pass.
    EXPECT_EQ(toolbar->getPointerReadout()->getString(),
              "x " + std::to_string(static_cast<int>(std::lround(at.x))) + "   y " +
                  std::to_string(static_cast<int>(std::lround(at.y))) + "   grid 20");
    EXPECT_NE(at, Vec2(300, 200));
}

TEST_F(EditorReadout, HeightAndBorderTypesAreWhatSavingWritesWithAWarningWhenNoWall) {
    struct Case {
        std::vector<editor_fixture::Fields> elements;
        int height;
        bool warn;
    };
    // Only boxes count for the height, which is the top edge of the highest one: 320 in the first
    // case, although the diamond reaches 540, and 0 when there is no box.
    const std::vector<Case> cases = {
        // Lowest box on the left wall, the top one on the right.
        {{element("rect", 40, 80, 445, 100), element("rect", 515, 300, 920, 320),
          element("diamond", 600, 500, 640, 540)},
         320,
         false},
        // The top box touches no wall.
        {{element("rect", 40, 80, 445, 100), element("rect", 300, 400, 500, 420)}, 420, true},
        // Nothing to lean with at all.
        {{element("diamond", 600, 500, 640, 540)}, 0, true},
    };
    for (const Case& c : cases) {
        start(c.elements);
        step();
        // The types are read back from the saved record instead of standing in the table, so the
        // test shows that panel and saving agree, whatever the types are.
        engine::RefPtr<engine::Dictionary> saved(gm()->blockRecord("block"));
        const std::string down = saved->stringForKey("downType")->getString();
        const std::string up = saved->stringForKey("upType")->getString();
        SCOPED_TRACE(down + " " + up);
        EXPECT_EQ(blockLine(), "height " + std::to_string(c.height) + "   down " + down + "   up " +
                                   up + (c.warn ? "   ! no wall" : ""));
        // Checked both ways: the usual colour without a warning, another one with it.
        EXPECT_EQ(toolbar->getBlockReadout()->getColor() != engine::Color3B(220, 220, 230), c.warn);
    }
}

TEST_F(EditorReadout, TypedCornersSetOnePointOrMoveASelectionAndUndo) {
    start({element("rect", 100, 100, 200, 160), element("rect", 300, 100, 400, 160)});
    EXPECT_FALSE(toolbar->getCornerField(0)->getParent()->isVisible()) << "nothing selected";
    press(KeyCode::S);
    tap(win({150, 130}));
    EXPECT_EQ(toolbar->getCornerField(2)->getText(), "200");
    // The fields run x1, y1, x2, y2. With one element selected a value moves just that side, so
    // the first box widens from 200 to 260 and the second stays.
    typeCorner(2, "260");
    EXPECT_EQ(now()[0], rec("rect", 100, 100, 260, 160));
    EXPECT_EQ(now()[1], rec("rect", 300, 100, 400, 160));
    EXPECT_TRUE(canvas->isSelected(elements()[0])) << "still selected after the rebuild";

    // Both: their box's y1 goes to 40, so both move down by 60.
    chord({KeyCode::Ctrl, KeyCode::A});
    step();
    // The fields now show the box around the whole selection, (100, 100) to (400, 160).
    EXPECT_EQ(toolbar->getCornerField(0)->getText(), "100");
    EXPECT_EQ(toolbar->getCornerField(3)->getText(), "160");
    typeCorner(1, "40");
    EXPECT_EQ(now()[0], rec("rect", 100, 40, 260, 100));
    EXPECT_EQ(now()[1], rec("rect", 300, 40, 400, 100));

    // Not a number: nothing happens.
    typeCorner(0, "abc");
    EXPECT_EQ(now()[0], rec("rect", 100, 40, 260, 100));

    // Two undos lead back to the start, so "abc" left no step in between.
    chord({KeyCode::Ctrl, KeyCode::Z});
    EXPECT_EQ(now()[0], rec("rect", 100, 100, 260, 160));
    chord({KeyCode::Ctrl, KeyCode::Z});
    EXPECT_EQ(now()[0], rec("rect", 100, 100, 200, 160));
}
