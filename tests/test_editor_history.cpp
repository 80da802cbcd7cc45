// The editor's undo and redo, saving with its notices and mark, the guard on
// closing with unsaved changes and the recovery copy.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorPrompt.h"
#include "elements/ElementKinds.h"
#include "engine/data/Plist.h"
#include "engine/scene/Notice.h"
#include "ui/CustomMenuItemImage.h"

using editor_fixture::element;
using engine::KeyCode;
using engine::Vec2;
using zelvor::BlockSnapshot;

// Holds a library of two blocks and a log of the notices shown. Each test calls start() itself,
// since some need a second editor, then works through keys, taps and drags and compares snapshots
// taken with now().
class EditorHistory : public editor_fixture::EditorFixture {
  protected:
    // No block is opened here, so the canvas stays empty and nameless until open() or a first
    // edit. A second call builds a new editor but leaves the collected notices as they were.
    void start() {
        startEditor(960, 640,
                    editor_fixture::blocksOf(
                        {{"stairs",
                          {element("rect", 40, 0, 400, 40), element("rect", 520, 120, 920, 160),
                           element("triangle", 600, 160, 640, 200),
                           element("teleport", 200, 60, 700, 300)}},
                         {"other", {element("rect", 40, 200, 300, 240)}}}));
        director()->setNoticeObserver([this](const std::string& t) { notices.push_back(t); });
    }
    void TearDown() override {
        // The observer holds this fixture, so it comes off before the base class tears down.
        // director() can be null, hence the check.
        if (director())
            director()->setNoticeObserver(nullptr);
        EditorFixture::TearDown();
    }
    void open(const std::string& name) {
        gm()->openBlock(engine::String::create(name));
        step();
    }
    void undo() { chord({KeyCode::Ctrl, KeyCode::Z}); }
    void redo() { chord({KeyCode::Ctrl, KeyCode::Shift, KeyCode::Z}); }
    // The tap selects what the box holds, so the text replaces the old name instead of adding to
    // it. Text and Enter are queued before the same step; the release gets a step of its own, so
    // the next key press starts fresh.
    void typeName(const std::string& text) {
        tapNameBox();
        director()->queueText(text);
        keyDown(KeyCode::Enter);
        step();
        keyUp(KeyCode::Enter);
        step();
    }
    // The block as saving would write it, with its name.
    BlockSnapshot now() const { return toolbar->snapshot(); }
    bool markShown() const { return toolbar->getUnsavedMark()->isVisible(); }

    // One random edit of the kinds a designer makes.
    void randomEdit(std::mt19937& rng) {
        // Both ends are included. The result is a float for Vec2, so a name built from it below
        // reads like "name 42.000000". How a distribution turns generator output into values is
        // left to the standard library, so a seed repeats its edits on one toolchain but not
        // necessarily on another.
        auto in = [&rng](int lo, int hi) {
            return static_cast<float>(std::uniform_int_distribution<int>(lo, hi)(rng));
        };
        const int modes[] = {zelvor::kKindDiamond,  zelvor::kKindRect,  zelvor::kKindRect2,
                             zelvor::kKindTriangle, zelvor::kKindJump,  zelvor::kKindTeleport,
                             zelvor::kModeMove,     zelvor::kModeScale, zelvor::kModeDelete};
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0:
                press(KeyCode::F);
                break;
            case 1:  // a gap drag from the left band
                drag(Vec2(20, in(20, 300)), Vec2(20, in(20, 400)));
                break;
            case 2:
                tapOn(toolbar->getNewButton());
                break;
            case 3:
                open(std::uniform_int_distribution<int>(0, 1)(rng) ? "stairs" : "other");
                break;
            case 4:
                typeName("name " + std::to_string(in(0, 99)));
                break;
            default: {
                setMode(modes[std::uniform_int_distribution<int>(0, 8)(rng)]);
                drag(Vec2(in(60, 900), in(0, 500)), Vec2(in(60, 900), in(0, 500)));
                break;
            }
        }
    }

    std::vector<std::string> notices;
};

TEST_F(EditorHistory, RandomEditsUndoneGiveBackTheStartAndRedoneTheEnd) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        start();
        open("stairs");
        // Taken after open(), so undoing exactly the counted changes has to stop at the opened
        // block and not at the empty canvas before it.
        const BlockSnapshot first = now();
        ASSERT_EQ(first.elements.size(), 4u);
        std::mt19937 rng(seed);
        int changes = 0;
        for (int i = 0; i < 30; ++i) {
            // An edit may leave no step, such as a delete over empty canvas, so the steps are
            // counted instead of assuming 30. The difference is right only while the history drops
            // no old steps; 30 edits stay far below the 200 it has to keep.
            const size_t before = toolbar->getHistory().undoSteps();
            randomEdit(rng);
            changes += static_cast<int>(toolbar->getHistory().undoSteps() - before);
            // Every change leaves a step; the canvas is what the history says.
            ASSERT_TRUE(now().sameBlock(toolbar->getHistory().current())) << "edit " << i;
        }
        const BlockSnapshot last = now();
        for (int i = 0; i < changes; ++i)
            undo();
        EXPECT_TRUE(now().sameBlock(first));
        EXPECT_EQ(toolbar->getNameBlock(), "stairs");
        for (int i = 0; i < changes; ++i)
            redo();
        EXPECT_TRUE(now().sameBlock(last));
    }
}

TEST_F(EditorHistory, UndoesEveryKindOfChangeOneStepEach) {
    start();
    open("stairs");
    const BlockSnapshot opened = now();
    setMode(zelvor::kKindRect);
    drag(Vec2(100, 300), Vec2(300, 340));
    ASSERT_EQ(elements().size(), 5u);
    const BlockSnapshot drawn = now();
    // The flip gets no snapshot of its own, so once New is undone the test can only check that the
    // block differs from drawn while its name and five elements are back.
    press(KeyCode::F);
    tapOn(toolbar->getNewButton());
    EXPECT_TRUE(elements().empty());
    EXPECT_EQ(toolbar->getNameBlock(), "");

    undo();  // New
    EXPECT_TRUE(now().sameBlock(drawn) == false);
    EXPECT_EQ(toolbar->getNameBlock(), "stairs");
    EXPECT_EQ(elements().size(), 5u);
    undo();  // the flip
    EXPECT_TRUE(now().sameBlock(drawn));
    undo();  // the rect
    EXPECT_TRUE(now().sameBlock(opened));
    EXPECT_TRUE(toolbar->getHistory().canRedo());

    // A run of the hero is not a change.
    const size_t steps = toolbar->getHistory().undoSteps();
    press(KeyCode::Space);
    step(30);
    press(KeyCode::Space);
    EXPECT_EQ(toolbar->getHistory().undoSteps(), steps);
    EXPECT_TRUE(toolbar->getHistory().canRedo());

    // Ctrl+Y redoes too; a new change drops what could be redone.
    chord({KeyCode::Ctrl, KeyCode::Y});
    EXPECT_TRUE(now().sameBlock(drawn));
    setMode(zelvor::kModeDelete);
    // The line starts inside the floor rect at y 20, leaves over its top at y 40 and ends far
    // below the drawn rect at y 300, so one of the five goes.
    drag(Vec2(100, 20), Vec2(100, 60));  // across the floor rect
    EXPECT_EQ(elements().size(), 4u);
    EXPECT_FALSE(toolbar->getHistory().canRedo());
}

TEST_F(EditorHistory, TypingTheNameIsOneStepPerVisitToTheBox) {
    start();
    typeName("abc");
    tapNameBox();
    // The letters arrive in different frames but in one visit, so the first undo has to go from
    // "de" straight to "abc", without a stop at "d".
    director()->queueText("d");
    step();
    director()->queueText("e");
    step();
    EXPECT_EQ(toolbar->getNameBlock(), "de");  // the click selected "abc"
    keyDown(KeyCode::Escape);
    step();
    keyUp(KeyCode::Escape);
    step();
    undo();
    EXPECT_EQ(toolbar->getNameBlock(), "abc");
    undo();
    EXPECT_EQ(toolbar->getNameBlock(), "");
}

TEST_F(EditorHistory, KeepsAtLeastTwoHundredSteps) {
    start();
    setMode(zelvor::kKindDiamond);
    // All 220 steps have to come back, since the canvas must be empty at the end; a history of
    // only 200 would leave 20 diamonds.
    const int n = 220;
    // The comma makes both calls the loop body, so each diamond is reported by its own
    // blockChanged() and becomes its own step. They stand 40 to a row: i = 219 is column 19 of row
    // 5, from (440, 220) to (460, 240).
    for (int i = 0; i < n; ++i)
        canvas->addElement(60 + (i % 40) * 20, 20 + (i / 40) * 40, 80 + (i % 40) * 20,
                           40 + (i / 40) * 40),
            toolbar->blockChanged();
    ASSERT_EQ(elements().size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        undo();
    EXPECT_TRUE(elements().empty());
    EXPECT_FALSE(toolbar->getHistory().canUndo());
    undo();
    EXPECT_EQ(notices.back(), "Nothing to undo");
}

TEST_F(EditorHistory, SavingShowsANoticeAndTheMarkFollowsUnsavedChanges) {
    start();
    EXPECT_FALSE(markShown());
    setMode(zelvor::kKindRect);
    drag(Vec2(100, 100), Vec2(300, 140));
    EXPECT_TRUE(markShown());

    // No name: nothing saved, the box is focused for typing.
    chord({KeyCode::Ctrl, KeyCode::S});
    EXPECT_EQ(notices.back(), "Type a name first");
    EXPECT_TRUE(toolbar->getNameBox()->hasFocus());
    EXPECT_EQ(gm()->getObjectForType(gm()->getDataDict(), "blocks")->count(), 2u);
    // Typed without a tap on the box, which works only because the refused save gave it the focus.
    director()->queueText("mine");
    keyDown(KeyCode::Enter);
    step();
    keyUp(KeyCode::Enter);
    step();

    chord({KeyCode::Ctrl, KeyCode::S});
    // The three escaped bytes are a dash in UTF-8. The 3 counts the whole library, the two blocks
    // from start() and "mine", so saving again under the same name leaves it at 3.
    EXPECT_EQ(notices.back(), "Saved \"mine\" \xe2\x80\x94 3 blocks");
    EXPECT_FALSE(markShown());
    tapOn(toolbar->getSaveButton());  // the button says the same
    EXPECT_EQ(notices.back(), "Saved \"mine\" \xe2\x80\x94 3 blocks");
    ASSERT_NE(find<engine::Notice>(), nullptr);

    // Undo after a save: changed again.
    undo();
    // The last change was typing the name, so the undo takes the name away and the block no longer
    // matches the saved one. Redo returns to the saved state, and the mark goes without another
    // save.
    EXPECT_TRUE(markShown());
    redo();
    EXPECT_FALSE(markShown());
}

TEST_F(EditorHistory, ClosingWithUnsavedChangesAsksFirst) {
    start();
    EXPECT_TRUE(director()->mayClose());  // nothing to lose
    open("other");
    EXPECT_TRUE(director()->mayClose());
    press(KeyCode::F);
    // mayClose() does more than answer: when it refuses, it also brings up the question, which is
    // there after the next step.
    EXPECT_FALSE(director()->mayClose());
    step();
    zelvor::EditorPrompt* prompt = toolbar->getPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getQuestion(), "Discard changes to \"other\"? Y/N");
    EXPECT_EQ(notices.back(), "Discard changes to \"other\"? Y/N");
    // The question takes the keys: F does not flip back.
    press(KeyCode::F);
    EXPECT_TRUE(toolbar->getHistory().isDirty());
    press(KeyCode::N);
    EXPECT_EQ(toolbar->getPrompt(), nullptr);
    EXPECT_FALSE(director()->isQuitRequested());

    EXPECT_FALSE(director()->mayClose());
    step();
    press(KeyCode::Y);
    EXPECT_TRUE(director()->isQuitRequested());
}

TEST_F(EditorHistory, CtrlSInTheQuestionSavesAndCloses) {
    start();
    open("other");
    press(KeyCode::F);
    EXPECT_FALSE(director()->mayClose());
    step();
    chord({KeyCode::Ctrl, KeyCode::S});
    EXPECT_TRUE(director()->isQuitRequested());
    EXPECT_FALSE(toolbar->getHistory().isDirty());
    EXPECT_EQ(notices.back(), "Saved \"other\" \xe2\x80\x94 2 blocks");
}

TEST_F(EditorHistory, ARecoveryCopyIsOfferedAtTheNextStartWhenNotSaved) {
    start();
    open("other");
    setMode(zelvor::kKindRect);
    drag(Vec2(100, 300), Vec2(300, 340));
    const BlockSnapshot unsaved = now();

    // As after a crash: the next editor finds the copy and asks.
    keepRecovery = true;
    // This editor gets a fresh library in which "other" lacks the added rect, so the copy differs
    // from it and is offered.
    start();
    step();
    zelvor::EditorPrompt* prompt = toolbar->getPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getQuestion(), "Recover unsaved \"other\"? Y/N");
    EXPECT_TRUE(elements().empty());
    press(KeyCode::Y);
    EXPECT_TRUE(now().sameBlock(unsaved));
    EXPECT_TRUE(markShown());
    undo();  // recovering is a change like any other
    EXPECT_TRUE(elements().empty());

    // Saved: the copy equals the library, nothing to offer.
    redo();
    chord({KeyCode::Ctrl, KeyCode::S});
    gm()->getObjectForType(gm()->getDataDict(), "blocks");
    // The RefPtr keeps the saved library alive while the old editor is replaced. start() would
    // build the two blocks afresh, without the saved rect, and the copy would be offered again.
    engine::RefPtr<engine::Dictionary> library(gm()->getDataDict());
    startEditor(960, 640, [library] { return library.get(); });
    step();
    EXPECT_EQ(toolbar->getPrompt(), nullptr);
}

TEST_F(EditorHistory, ARecoveryCopyWithAHugeNameIsOfferedUnderWhatTheNameBoxTakes) {
    start();
    // A 1.2 MB name, as a damaged or planted copy may hold.
    const std::string huge = "tower " + std::string(1200000, 'x');
    engine::Dictionary* copy = engine::Dictionary::create();
    copy->setString(huge, "name");
    copy->setObject(BlockSnapshot{"", {{"rect", "40", "0", "400", "40"}}}.toRecords(), "elements");
    ASSERT_TRUE(engine::writePlistFile(copy, zelvor::InterfaceLayer::recoveryPath()));
    keepRecovery = true;
    start();
    step();
    zelvor::EditorPrompt* prompt = toolbar->getPrompt();
    ASSERT_NE(prompt, nullptr);
    // Sixty characters: "tower " and 54 of the x. The question and the name box must show the same
    // cut.
    const std::string cut = huge.substr(0, 60);
    EXPECT_EQ(prompt->getQuestion(), "Recover unsaved \"" + cut + "\"? Y/N");
    press(KeyCode::Y);
    EXPECT_EQ(toolbar->getNameBlock(), cut);
    EXPECT_EQ(now().elements.size(), 1u);
}

TEST_F(EditorHistory, EscapeInARunStartedHereComesBackToTheBlockAndItsHistory) {
    start();
    open("other");
    press(KeyCode::F);
    const BlockSnapshot flipped = now();
    tap(centreOf(toolbar->getPlayButton()));
    step(40);
    // The editor layer is gone during the run, so toolbar and canvas must not be used until they
    // are looked up again below; now() and markShown() read through toolbar.
    ASSERT_EQ(find<zelvor::InterfaceLayer>(), nullptr);
    press(KeyCode::Escape);
    step(40);
    toolbar = find<zelvor::InterfaceLayer>();
    ASSERT_NE(toolbar, nullptr);
    canvas = toolbar->getCanvas();
    EXPECT_TRUE(now().sameBlock(flipped));
    EXPECT_EQ(toolbar->getNameBlock(), "other");
    EXPECT_TRUE(markShown());
    undo();  // the flip, from before the run
    // The history came back with its saved point and not just its steps: without the flip the
    // block is the library's again.
    EXPECT_FALSE(markShown());
    EXPECT_EQ(gm()->getEditorSession(), nullptr);
}

TEST_F(EditorHistory, ZoomAndScrollMoveTheViewNotTheBlock) {
    start();
    open("stairs");
    const BlockSnapshot opened = now();
    press(KeyCode::Plus);
    EXPECT_FLOAT_EQ(canvas->getZoom(), 1.25f);
    EXPECT_FLOAT_EQ(canvas->getScale(), 1.25f);
    // Ctrl held down makes the wheel zoom instead of scroll. Twenty notches go past the limit, so
    // the zoom has to stop at kMaxZoom.
    keyDown(KeyCode::Ctrl);
    step();
    for (int i = 0; i < 20; ++i)
        director()->queueWheel(Vec2(0, 1), Vec2(400, 300));
    step();
    keyUp(KeyCode::Ctrl);
    step();
    EXPECT_FLOAT_EQ(canvas->getZoom(), zelvor::LevelLayer::kMaxZoom);
    for (int i = 0; i < 10; ++i)
        press(KeyCode::Minus);
    EXPECT_FLOAT_EQ(canvas->getZoom(), zelvor::LevelLayer::kMinZoom);
    EXPECT_TRUE(now().sameBlock(opened));

    // Zoomed out, a drag still lands on the grid points under the finger.
    setMode(zelvor::kKindRect);
    drag(Vec2(100, 300), Vec2(300, 340));
    ASSERT_EQ(elements().size(), 5u);
    EXPECT_EQ(elements().back()->getP1(), Vec2(100, 300));
    EXPECT_EQ(elements().back()->getP2(), Vec2(300, 340));

    // The wheel scrolls: away from the user shows what is higher up.
    const float y = canvas->getPositionY();
    director()->queueWheel(Vec2(0, 2), Vec2(400, 300));
    step();
    // Two notches of 40 points each: the canvas moves down, which brings higher parts into view.
    EXPECT_FLOAT_EQ(canvas->getPositionY(), y - 80);
    press(KeyCode::Home);
    EXPECT_FLOAT_EQ(canvas->getPositionY(), 0);
}
