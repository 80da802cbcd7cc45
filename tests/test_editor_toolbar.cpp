// The editor toolbar: its layout and colours, the mode buttons and keys, the
// edit, save, open, new and play buttons and the block name box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/LevelOpenLayer.h"
#include "elements/ElementKinds.h"
#include "engine/data/Plist.h"
#include "engine/director/Transition.h"
#include "engine/scene/Sprite.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"

using editor_fixture::element;
using editor_fixture::makeLibrary;
using engine::Color3B;
using engine::KeyCode;
using engine::Vec2;
using zelvor::CustomMenuItemImage;

namespace {

// The name is appended with no separator between, so `writable` has to end in one.
std::string libraryCopy(const std::string& writable) {
    return writable + "zelvor_levelDict.plist";
}

}  // namespace

// Drives a real editor over a small two-block library. Each test calls start() before it touches
// `toolbar`, `canvas` or gm(), and then works through taps, keys and direct calls.
class EditorToolbar : public editor_fixture::EditorFixture {
  protected:
    // The library begins with "first" (one rect) at index 0 and "second" (one line) at index 1.
    // The save test counts on this: a new block makes three and lands at index 2.
    void start() {
        startEditor(960, 640,
                    editor_fixture::blocksOf({{"first", {element("rect", 40, 0, 600, 40)}},
                                              {"second", {element("line", 40, 100, 500, 100)}}}));
    }
    // A mode's number is also the tag of its button, so the numbers the tests compare with mode()
    // find the button too.
    engine::Node* button(int modeTag) const {
        return toolbar->getModeMenu()->getChildByTag(modeTag);
    }
    // Tags of the lit buttons in menu order. A button that is neither green nor white fails the
    // test here, so a result of one tag means that mode is lit and the rest are plain white.
    std::vector<int> greenModes() const {
        std::vector<int> out;
        for (engine::Node* b : toolbar->getModeMenu()->getChildren())
            if (b->getColor() == Color3B::GREEN)
                out.push_back(b->getTag());
            else
                EXPECT_EQ(b->getColor(), Color3B::WHITE) << "mode " << b->getTag();
        return out;
    }
    // The library in memory; what was written to disk is read separately through libraryCopy().
    engine::Array* blocks() const { return gm()->getObjectForType(gm()->getDataDict(), "blocks"); }
    // Enter goes down and up in separate frames, with the text queued before it, so the name is in
    // the box when Enter ends the typing.
    void typeName(const std::string& text) {
        tapNameBox();
        director()->queueText(text);
        keyDown(KeyCode::Enter);
        step();
        keyUp(KeyCode::Enter);
        step();
    }
};

TEST_F(EditorToolbar, CreationLaysOutBarButtonsAndNameBox) {
    start();
    EXPECT_EQ(gm()->getInterfaceLayer(), toolbar);
    // The positions below are worked out from 40-point icons, so another icon size stops the test
    // here instead of failing at each button.
    ASSERT_EQ(toolbar->getEditButton()->getContentSize(), engine::Size(40, 40));

    // Children in order: canvas, bar, main menu, mode menu, name box (the
    // editor's aids lie between and over them: the grid under the canvas,
    // marks, notices and tooltips over it).
    std::vector<engine::Node*> kids;
    // Keeps the five parts in the order the toolbar holds them and passes over the aids, so a new
    // aid does not upset the indices below.
    for (engine::Node* n : toolbar->getChildren())
        if (n == toolbar->getCanvas() || dynamic_cast<engine::ColorLayer*>(n) ||
            n == toolbar->getModeMenu() || n == toolbar->getNameBox() ||
            n == toolbar->getEditButton()->getParent())
            kids.push_back(n);
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_EQ(kids[0], toolbar->getCanvas());
    auto* bar = dynamic_cast<engine::ColorLayer*>(kids[1]);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getColor(), Color3B(30, 30, 30));
    // 598 is 640 - 42: the bar ends flush with the top of the window.
    EXPECT_EQ(bar->getPosition(), Vec2(0, 598));
    EXPECT_EQ(bar->getContentSize(), engine::Size(960, 42));
    EXPECT_EQ(kids[2], toolbar->getEditButton()->getParent());
    EXPECT_EQ(kids[3], toolbar->getModeMenu());
    EXPECT_EQ(kids[4], toolbar->getNameBox());

    // Edit, save, open, new and play at 960 × 640 with 40-point icons.
    const std::vector<Vec2> mainAt = {{940, 620}, {900, 620}, {860, 620}, {820, 620}, {480, 620}};
    // Edit is half an icon in from the right edge (960 - 20 = 940) and the next three follow at
    // steps of 40; play sits apart at the middle, 960 / 2 = 480.
    const auto& mainButtons = kids[2]->getChildren();
    ASSERT_EQ(mainButtons.size(), mainAt.size());
    for (size_t i = 0; i < mainAt.size(); ++i)
        EXPECT_EQ(mainButtons[i]->getPosition(), mainAt[i]) << "main button " << i;
    EXPECT_EQ(toolbar->getEditButton()->getColor(), Color3B::WHITE);
    EXPECT_EQ(toolbar->getPlayButton()->getColor(), Color3B::GREEN);

    // Mode buttons in menu order, with the empty slot at 6.5 widths.
    const struct {
        // Entries follow the menu's child order, which is not left to right: 15 is the third child
        // but stands furthest right.
        int tag;
        // Slot n is centred at 40n + 20: mode 12 in slot 1 is at 60, mode 15 in slot 9 at 380.
        // Slot 6, at 260, is the empty one.
        float x;
    } modes[] = {{22, 20},  {12, 60},  {15, 380}, {13, 140}, {14, 180},
                 {16, 300}, {17, 340}, {18, 220}, {19, 100}};
    const auto& modeButtons = toolbar->getModeMenu()->getChildren();
    ASSERT_EQ(modeButtons.size(), std::size(modes));
    for (size_t i = 0; i < std::size(modes); ++i) {
        EXPECT_EQ(modeButtons[i]->getTag(), modes[i].tag) << i;
        EXPECT_EQ(modeButtons[i]->getPosition(), Vec2(modes[i].x, 620)) << i;
    }
    EXPECT_EQ(greenModes(), std::vector<int>{22});
    EXPECT_EQ(mode(), 22);

    engine::EditBox* box = toolbar->getNameBox();
    EXPECT_EQ(box->getContentSize(), engine::Size(200, 30));
    EXPECT_EQ(box->getAnchorPoint(), Vec2(0, 0.5f));
    // Anchored at its left middle, the box spans x 560 to 760, clear of the New button, whose left
    // edge is at 800. Its y is the middle of the bar, 598 + 21.
    EXPECT_EQ(box->getPosition(), Vec2(560, 619));
    EXPECT_EQ(box->getPlaceHolder(), "enter name");
    EXPECT_EQ(box->getFontColor(), Color3B(70, 70, 70));
    EXPECT_EQ(toolbar->getNameBlock(), "");
}

TEST_F(EditorToolbar, DigitKeysSelectModesSilentlyButtonsWithTheirSound) {
    start();
    // Later counts are compared with this one, so sounds played while the editor started do not
    // matter.
    const size_t sounds = audio().effects.size();
    press(KeyCode::Digit7);
    EXPECT_EQ(mode(), zelvor::kModeMove);
    EXPECT_EQ(greenModes(), std::vector<int>{16});
    EXPECT_EQ(audio().effects.size(), sounds);

    const struct {
        KeyCode key;
        // Digits run along the buttons from left to right and skip the empty slot: 6 is mode 18 at
        // x 220, 7 is mode 16 at x 300.
        int mode;
    } keys[] = {{KeyCode::Digit1, 22}, {KeyCode::Digit2, 12}, {KeyCode::Digit3, 19},
                {KeyCode::Digit4, 13}, {KeyCode::Digit5, 14}, {KeyCode::Digit6, 18},
                {KeyCode::Digit8, 17}, {KeyCode::Digit9, 15}};
    for (const auto& k : keys) {
        press(k.key);
        EXPECT_EQ(mode(), k.mode);
        EXPECT_EQ(greenModes(), std::vector<int>{k.mode});
    }
    EXPECT_EQ(audio().effects.size(), sounds);

    // Modes without a button change nothing.
    for (int none : {11, 20, 21, 0, -1}) {
        toolbar->selectMode(none);
        // 15 is what Digit9, the last key of the loop above, left selected.
        EXPECT_EQ(mode(), 15);
        EXPECT_EQ(greenModes(), std::vector<int>{15});
    }

    // A tap on a mode button does the same, with the button's sound.
    tapOn(button(12));
    step(5);
    EXPECT_EQ(mode(), 12);
    EXPECT_EQ(greenModes(), std::vector<int>{12});
    EXPECT_EQ(audio().effects.size(), sounds + 1);
}

TEST_F(EditorToolbar, EditButtonTogglesRunModeAndNeverCreatesAHero) {
    start();
    // The editor starts in edit mode, so the first tap leaves it and the second returns. The
    // button is green while editing and white while running.
    tapOn(toolbar->getEditButton());
    EXPECT_FALSE(toolbar->getCanvas()->getEditMode());
    EXPECT_EQ(toolbar->getEditButton()->getColor(), Color3B::WHITE);
    step(30);
    // The canvas's own pointer and a search of the scene are checked apart: a hero left in the
    // scene but forgotten by the canvas would show up in the search alone.
    EXPECT_EQ(toolbar->getCanvas()->getHero(), nullptr);
    EXPECT_EQ(find<zelvor::HeroNode>(), nullptr);

    tapOn(toolbar->getEditButton());
    EXPECT_TRUE(toolbar->getCanvas()->getEditMode());
    EXPECT_EQ(toolbar->getEditButton()->getColor(), Color3B::GREEN);

    // After New as well; the R key is what brings a hero then.
    gm()->openBlock(engine::String::create("first"));
    // Opening a block does bring a hero. Without this check, finding none further down would not
    // show that New took it away.
    ASSERT_NE(toolbar->getCanvas()->getHero(), nullptr);
    tapOn(toolbar->getNewButton());
    tapOn(toolbar->getEditButton());
    EXPECT_FALSE(toolbar->getCanvas()->getEditMode());
    EXPECT_EQ(toolbar->getEditButton()->getColor(), Color3B::WHITE);
    step(10);
    EXPECT_EQ(find<zelvor::HeroNode>(), nullptr);
    press(KeyCode::R);
    EXPECT_NE(toolbar->getCanvas()->getHero(), nullptr);
}

TEST_F(EditorToolbar, SaveAppendsANewNameAndReplacesAnExistingOneInPlace) {
    start();
    setMode(zelvor::kKindRect);
    toolbar->getCanvas()->addElement(100, 100, 200, 160);

    // Any text is a name, spaces only included; the XML library escapes it.
    const std::string name = "tower <&> \"3\" é";
    typeName(name);
    ASSERT_EQ(toolbar->getNameBlock(), name);
    tapOn(toolbar->getSaveButton());
    ASSERT_EQ(blocks()->count(), 3u);
    auto* saved = dynamic_cast<engine::Dictionary*>(blocks()->getObjectAtIndex(2));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->stringForKey("name")->getString(), name);
    ASSERT_EQ(saved->arrayForKey("elements")->count(), 1u);

    // Reads the file afresh at each call. The RefPtr keeps the whole tree alive while the raw
    // pointers taken from it below are in use.
    const auto copy = [&] {
        engine::Dictionary* d = engine::readPlistFile(libraryCopy(writable()));
        return engine::RefPtr<engine::Dictionary>(d);
    };
    engine::RefPtr<engine::Dictionary> written = copy();
    engine::Array* writtenBlocks = written->arrayForKey("blocks");
    ASSERT_NE(writtenBlocks, nullptr);
    ASSERT_EQ(writtenBlocks->count(), 3u);
    auto* last = dynamic_cast<engine::Dictionary*>(writtenBlocks->getObjectAtIndex(2));
    EXPECT_EQ(last->stringForKey("name")->getString(), name);
    auto* rect =
        dynamic_cast<engine::Dictionary*>(last->arrayForKey("elements")->getObjectAtIndex(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->stringForKey("name")->getString(), "rect");
    // Coordinates are kept in the library as text, whole numbers without a decimal point.
    EXPECT_EQ(rect->stringForKey("x1")->getString(), "100");
    EXPECT_EQ(rect->stringForKey("y2")->getString(), "160");

    // Saved again under "first", with two elements: same place, same count.
    setMode(zelvor::kKindTriangle);
    // Saving did not clear the canvas, so the rect is still there and the triangle makes two.
    toolbar->getCanvas()->addElement(300, 200, 300, 240);
    toolbar->setNameBlock("first");
    tapOn(toolbar->getSaveButton());
    ASSERT_EQ(blocks()->count(), 3u);
    auto* first = dynamic_cast<engine::Dictionary*>(blocks()->getObjectAtIndex(0));
    EXPECT_EQ(first->stringForKey("name")->getString(), "first");
    // Two, not three: the canvas replaces the rect "first" had before instead of being added to
    // it.
    EXPECT_EQ(first->arrayForKey("elements")->count(), 2u);
    written = copy();
    // The old array belonged to the tree that `written` has just let go, so it has to be fetched
    // again.
    writtenBlocks = written->arrayForKey("blocks");
    ASSERT_EQ(writtenBlocks->count(), 3u);
    auto* firstCopy = dynamic_cast<engine::Dictionary*>(writtenBlocks->getObjectAtIndex(0));
    EXPECT_EQ(firstCopy->stringForKey("name")->getString(), "first");
    EXPECT_EQ(firstCopy->arrayForKey("elements")->count(), 2u);
    // Saving under another name neither renames nor removes the block saved before.
    EXPECT_EQ(dynamic_cast<engine::Dictionary*>(writtenBlocks->getObjectAtIndex(2))
                  ->stringForKey("name")
                  ->getString(),
              name);

    // A name of spaces is a name; an empty box saves nothing.
    toolbar->setNameBlock("   ");
    tapOn(toolbar->getSaveButton());
    EXPECT_EQ(blocks()->count(), 4u);
    toolbar->setNameBlock("");
    tapOn(toolbar->getSaveButton());
    EXPECT_EQ(blocks()->count(), 4u);
    EXPECT_EQ(copy()->arrayForKey("blocks")->count(), 4u);
}

TEST_F(EditorToolbar, NewEmptiesTheCanvasAndTheName) {
    start();
    gm()->openBlock(engine::String::create("second"));
    EXPECT_EQ(toolbar->getNameBlock(), "second");
    EXPECT_EQ(gm()->getCurrentLevelName()->getString(), "second");
    EXPECT_EQ(elementNames(), std::vector<std::string>{"line"});

    tapOn(toolbar->getNewButton());
    EXPECT_EQ(toolbar->getNameBlock(), "");
    // New leaves an empty name, not a null one, so code that reads the current name needs no
    // special case after it.
    ASSERT_NE(gm()->getCurrentLevelName(), nullptr);
    EXPECT_EQ(gm()->getCurrentLevelName()->getString(), "");
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(toolbar->getCanvas()->getHero(), nullptr);
    // The guides are counted apart from the elements and outlast the emptying.
    EXPECT_EQ(guides().size(), 3u);
}

TEST_F(EditorToolbar, OpenHangsThePickerJustBelowTheOpenButton) {
    start();
    tapOn(toolbar->getOpenButton());
    auto* picker = find<zelvor::LevelOpenLayer>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getParent(), toolbar);
    // Over everything of the toolbar's own (only notices and tips go higher).
    for (engine::Node* n : toolbar->getChildren()) {
        if (n == picker)
            continue;
        // A sibling passes if its z order is above 0 or if it comes before the picker in the child
        // list.
        EXPECT_TRUE(
            n->getLocalZOrder() > 0 ||
            std::find(toolbar->getChildren().begin(), toolbar->getChildren().end(), n) <
                std::find(toolbar->getChildren().begin(), toolbar->getChildren().end(), picker));
    }
    engine::Sprite* pointer = find<engine::Sprite>(picker);
    ASSERT_NE(pointer, nullptr);
    const float th = pointer->getContentSize().height;
    // 860 is the x of the open button.
    EXPECT_FLOAT_EQ(pointer->getPositionX(), 860);
    // Its tip 0.3 of the button's height below the button's centre.
    EXPECT_FLOAT_EQ(pointer->getPositionY() + th / 2, 608);

    // While it is open, the canvas gets no touch.
    setMode(zelvor::kKindRect);
    // In rect mode this drag would draw a rect if it reached the canvas.
    drag({513, 207}, {588, 252});
    EXPECT_TRUE(elements().empty());
}

TEST_F(EditorToolbar, PlayLeavesForThePlaySceneWithoutTheEditorsElements) {
    start();
    setMode(zelvor::kKindRect);
    // The reference keeps the element alive after its scene is gone, so the pointer can still be
    // looked up at the end.
    engine::RefPtr<zelvor::BaseElementNode> rect =
        toolbar->getCanvas()->addElement(100, 100, 200, 160);
    tapOn(toolbar->getPlayButton());
    // The element is off the list as soon as the tap is handled, before the fade begins.
    EXPECT_FALSE(gm()->getElements()->containsObject(rect.get()));
    step();  // the fade starts with the next frame
    EXPECT_NE(dynamic_cast<engine::TransitionScene*>(director()->getRunningScene()), nullptr);
    // Forty frames outlast the fade, after which the play scene itself is running.
    step(40);
    EXPECT_EQ(dynamic_cast<engine::TransitionScene*>(director()->getRunningScene()), nullptr);
    EXPECT_NE(find<zelvor::PlayInterfaceLayer>(), nullptr);
    EXPECT_EQ(find<zelvor::InterfaceLayer>(), nullptr);
    EXPECT_FALSE(gm()->getElements()->containsObject(rect.get()));
    // Both pointed into the editor's scene, which has been replaced; cleared so that nothing later
    // in the test reaches through them.
    toolbar = nullptr;
    canvas = nullptr;
    step(10);
}
