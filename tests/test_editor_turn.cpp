// The editor when the phone turns: built again for the new shape with the
// block, its history and the view, or left as it is while something is half
// done there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorPrompt.h"
#include "elements/ElementKinds.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "host/Reframe.h"

using editor_fixture::element;
using engine::KeyCode;
using engine::Size;
using engine::Vec2;
using zelvor::host::Reframed;

namespace {

class EditorTurn : public editor_fixture::EditorFixture {
  protected:
    void start() {
        startEditor(1136, 640,
                    editor_fixture::blocksOf(
                        {{"start",
                          {element("rect", 100, 100, 200, 160), element("rect", 300, 300, 400, 360),
                           element("diamond", 600, 400, 640, 440)}}}));
        gm()->openBlock(engine::String::create("start"));
        step();
    }
    Reframed turn(Size frame = Size(1024, 768)) {
        const Reframed r = zelvor::host::reframe(*director(), frame);
        step();
        toolbar = find<zelvor::InterfaceLayer>();
        canvas = toolbar ? toolbar->getCanvas() : nullptr;
        return r;
    }
};

TEST_F(EditorTurn, TheBlockItsHistoryAndTheViewComeThroughATurn) {
    start();
    drag(Vec2(500, 100), Vec2(600, 160));  // a new box: one step to undo
    setMode(zelvor::kModeSelect);
    tap(win(Vec2(350, 330)));  // the second box selected
    toolbar->selectMode(zelvor::kModeScale);
    canvas->setZoom(1.5f, Vec2(300, 200));
    const Vec2 middle(1136.0f / 2, (640 - zelvor::InterfaceLayer::kBarHeight) / 2);
    const Vec2 inTheMiddle = canvas->convertToNodeSpace(middle);
    const zelvor::BlockSnapshot block = toolbar->snapshot();
    const size_t undoSteps = toolbar->getHistory().undoSteps();
    const zelvor::InterfaceLayer* before = toolbar;

    ASSERT_EQ(turn(), Reframed::Now);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_NE(toolbar, before);
    EXPECT_EQ(director()->getWinSize(), Size(1024, 768));
    EXPECT_TRUE(toolbar->snapshot().sameBlock(block));
    EXPECT_EQ(toolbar->getNameBlock(), "start");
    EXPECT_EQ(toolbar->getHistory().undoSteps(), undoSteps);
    EXPECT_TRUE(toolbar->getUnsavedMark()->isVisible());
    EXPECT_EQ(mode(), zelvor::kModeScale);
    EXPECT_FLOAT_EQ(canvas->getZoom(), 1.5f);
    // The same part of the block in the middle of the new view.
    const Vec2 now = canvas->convertToNodeSpace(
        Vec2(1024.0f / 2, (768 - zelvor::InterfaceLayer::kBarHeight) / 2));
    EXPECT_NEAR(now.x, inTheMiddle.x, 0.5);
    EXPECT_NEAR(now.y, inTheMiddle.y, 0.5);
    ASSERT_EQ(canvas->getSelection().size(), 1u);
    EXPECT_EQ(canvas->getSelection()[0]->getP1(), Vec2(300, 300));
    EXPECT_EQ(gm()->getEditorSession(), nullptr);

    // Undo goes on where it was: the new box goes, then the block is as opened.
    chord({KeyCode::Ctrl, KeyCode::Z});
    EXPECT_EQ(elements().size(), 3u);
    EXPECT_FALSE(toolbar->getUnsavedMark()->isVisible());
}

TEST_F(EditorTurn, SomethingHalfDoneKeepsTheOldFrameUntilItIsOver) {
    struct Case {
        const char* name;
        std::function<void()> begin, end;
    };
    const std::vector<Case> cases = {
        {"a try on the canvas", [this] { press(KeyCode::Space); },
         [this] { press(KeyCode::Space); }},
        {"a finger down",
         [this] {
             touchDown(win(Vec2(500, 200)), 1);
             step();
         },
         [this] {
             touchUp(win(Vec2(500, 200)), 1);
             step();
         }},
        {"the picker open", [this] { toolbar->clickOpen(nullptr); },
         [this] { press(KeyCode::Escape); }},
        {"a name being typed", [this] { toolbar->getNameBox()->setFocus(true); },
         [this] { toolbar->getNameBox()->setFocus(false); }},
        {"a question asked",
         [this] {
             drag(Vec2(500, 100), Vec2(600, 160));
             toolbar->mayClose();
         },
         [this] { press(KeyCode::N); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.begin();
        step();
        const zelvor::InterfaceLayer* before = toolbar;
        EXPECT_EQ(turn(), Reframed::Later);
        EXPECT_EQ(toolbar, before);
        EXPECT_EQ(director()->getWinSize(), Size(1136, 640));
        EXPECT_EQ(gm()->getEditorSession(), nullptr);
        c.end();
        step();
        EXPECT_EQ(turn(), Reframed::Now);
        EXPECT_NE(toolbar, before);
        EXPECT_EQ(director()->getWinSize(), Size(1024, 768));
    }
}

}  // namespace

namespace {

// The editor on a phone: the host says text must be drawn larger than the
// editor's own sizes.
class EditorPhone : public editor_fixture::EditorFixture {};

// Every label shown, with its size as drawn (design points).
// Not the name box's: its size is the bar's, and on a phone the page shows
// what is typed there in a field of its own.
void shownLabels(const engine::Node& node, std::vector<std::pair<float, std::string>>& out) {
    if (!node.isVisible() || dynamic_cast<const engine::EditBox*>(&node))
        return;
    if (const auto* label = dynamic_cast<const engine::Label*>(&node);
        label && !label->getString().empty()) {
        const engine::AffineTransform t = label->getNodeToWorldTransform();
        out.emplace_back(label->getFont().size * std::hypot(t.c, t.d), label->getString());
    }
    for (const engine::Node* child : node.getChildren())
        shownLabels(*child, out);
}

TEST_F(EditorPhone, TextReadsAtTheHostsSmallestSizeAndTheSmallButtonsMakeRoom) {
    for (const float least : {0.0f, 18.0f, 29.0f}) {
        SCOPED_TRACE(least);
        minTextSize = least;
        startEditor(1024, 768);
        const bool phone = least > 13;
        EXPECT_EQ(toolbar->isPhoneLayout(), phone);
        // The bar's text buttons and the readout give way to the page's tools.
        EXPECT_EQ(toolbar->getSelectButton()->isVisible(), !phone);
        EXPECT_EQ(toolbar->getReadout()->isVisible(), !phone);

        // A notice, a question, and the words over a side band.
        toolbar->save();  // no name: "Type a name first"
        step();
        touchDown(win(Vec2(20, 200)), 1);
        step();
        std::vector<std::pair<float, std::string>> labels;
        shownLabels(*director()->getRunningScene(), labels);
        touchUp(win(Vec2(20, 200)), 1);
        step();
        drag(Vec2(500, 100), Vec2(600, 160));
        toolbar->mayClose();
        step();
        ASSERT_NE(toolbar->getPrompt(), nullptr);
        shownLabels(*toolbar->getPrompt(), labels);
        std::vector<std::string> seen;
        for (const auto& [size, text] : labels) {
            seen.push_back(text);
            if (phone) {
                EXPECT_GE(size, least - 0.01f) << text;
            }
        }
        for (const char* text : {"Type a name first", "gap drag", "No (N)"})
            EXPECT_NE(std::find(seen.begin(), seen.end(), text), seen.end()) << text;
        // The grown question still answers a tap on its words.
        const engine::Label* no = toolbar->getPrompt()->getNoLabel();
        tap(no->getParent()->convertToWorldSpace(no->getPosition()));
        EXPECT_EQ(toolbar->getPrompt(), nullptr);
    }
}

}  // namespace
