// The text box: focus, selection, caret keys, scrolling and the length limit;
// the mouse wheel and notices as the director delivers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Notice.h"
#include "engine/scene/Scene.h"

using namespace engine;
using testing_support::EngineFixture;

// Drives a text box through the director's input queue and checks the text, caret, selection,
// focus and scroll that result. The fixture puts one box into a running scene and counts its
// change callbacks; type and press queue input and then step, so its effect can be checked as soon
// as they return. Typing reaches the box only while it has focus, so the tests tap it or set the
// focus first. The wheel and notice tests leave the box alone and use just the running scene and
// the director.
class TextBox : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        // Comes before the box is created, so that the path is in place when its image is looked
        // up.
        director()->getFileUtils()->addSearchPath("ipad");
        runScene(Scene::create());
        box = EditBox::create(Size(200, 30), "editor/whiteRect.png");
        ASSERT_NE(box, nullptr);
        // Anchored at the middle of its left edge, the box covers x 100 to 300 and y 285 to 315. A
        // tap at (150, 300) therefore hits it and one at (600, 100) misses.
        box->setAnchorPoint(Vec2(0, 0.5f));
        box->setPosition(100, 300);
        director()->getRunningScene()->addChild(box);
        box->setOnTextChanged([this](EditBox*) { ++changes; });
    }
    void type(const std::string& text) {
        // The whole string is queued as one piece, so it counts as one change and is accepted or
        // refused as a unit.
        director()->queueText(text);
        step();
    }
    void press(KeyCode key) {
        // Down and up get a step each, so a key pressed twice in a row arrives as two separate
        // presses.
        keyDown(key);
        step();
        keyUp(key);
        step();
    }
    EditBox* box = nullptr;
    int changes = 0;
};

TEST_F(TextBox, AClickSelectsTheWholeTextSoTypingReplacesIt) {
    box->setText("old name");
    tap(Vec2(150, 300));
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->getSelectionStart(), 0);
    EXPECT_EQ(box->getSelectionEnd(), 8);
    type("n");
    type("ew");
    EXPECT_EQ(box->getText(), "new");
    // One change for each type call; the setText at the start is not counted.
    EXPECT_EQ(changes, 2);
    // A tap elsewhere gives the focus up; typing then goes nowhere.
    tap(Vec2(600, 100));
    EXPECT_FALSE(box->hasFocus());
    type("x");
    EXPECT_EQ(box->getText(), "new");
}

TEST_F(TextBox, CaretKeysAndErasing) {
    box->setText("h\xc3\xa9llo");  // a two-byte character in second place
    box->setFocus(true);
    struct Step {
        std::vector<KeyCode> keys;
        std::string typed;
        std::string want;
        // Counted in characters, not bytes: two steps right from the start give 2, although the
        // caret is then past three bytes.
        int caret;
    };
    // The rows build on each other: each starts from the text and caret the row before left. The
    // last two press keys against the start and the end, where they must change nothing.
    const Step steps[] = {
        {{KeyCode::Home}, "", "h\xc3\xa9llo", 0},
        {{KeyCode::RightArrow, KeyCode::RightArrow}, "", "h\xc3\xa9llo", 2},
        {{KeyCode::Backspace}, "", "hllo", 1},
        {{}, "e", "hello", 2},
        {{KeyCode::Delete}, "", "helo", 2},
        {{KeyCode::End, KeyCode::LeftArrow}, "", "helo", 3},
        {{}, "l", "hello", 4},
        {{KeyCode::Home, KeyCode::Delete}, "", "ello", 0},
        {{KeyCode::Home, KeyCode::Backspace, KeyCode::LeftArrow}, "", "ello", 0},
        {{KeyCode::End, KeyCode::RightArrow, KeyCode::Delete}, "", "ello", 4},
    };
    for (const Step& s : steps) {
        for (KeyCode k : s.keys)
            press(k);
        if (!s.typed.empty())
            type(s.typed);
        EXPECT_EQ(box->getText(), s.want);
        EXPECT_EQ(box->getCaret(), s.caret) << s.want;
    }
    press(KeyCode::Enter);
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(TextBox, KeysWhileTypingStayInTheBoxButCtrlShortcutsPass) {
    std::vector<KeyCode> heard;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](KeyCode k) { heard.push_back(k); };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, -1);
    box->setFocus(true);
    press(KeyCode::G);
    press(KeyCode::Space);
    EXPECT_TRUE(heard.empty());
    keyDown(KeyCode::Ctrl);
    step();
    press(KeyCode::S);
    keyUp(KeyCode::Ctrl);
    step();
    // Ctrl itself is passed on too, ahead of the S pressed while it is held.
    EXPECT_EQ(heard, (std::vector<KeyCode>{KeyCode::Ctrl, KeyCode::S}));
    // The handler refers to the local list, so the listener must go before the test returns.
    director()->getEventDispatcher()->removeEventListener(keys);
}

TEST_F(TextBox, LongTextsScrollToKeepTheCaretInsideAndStopAtTheLimit) {
    box->setMaxLength(60);
    box->setFocus(true);
    type(std::string(50, 'W'));
    EXPECT_EQ(box->getText().size(), 50u);
    EXPECT_GT(box->getScroll(), 0);  // the end is in view
    type(std::string(11, 'x'));      // would pass 60: dropped whole
    EXPECT_EQ(box->getText().size(), 50u);
    // 50 + 10 is exactly 60, so the limit itself is still allowed.
    type(std::string(10, 'x'));
    EXPECT_EQ(box->getText().size(), 60u);
    press(KeyCode::Home);
    EXPECT_EQ(box->getScroll(), 0);
    // Replacing a selection counts what it frees.
    box->selectAll();
    // All 60 characters are selected, so the sum is 60 - 60 + 5 and the text fits.
    type("short");
    EXPECT_EQ(box->getText(), "short");
    EXPECT_EQ(box->getScroll(), 0);
    // setText cuts to the limit.
    box->setText(std::string(70, 'a'));
    EXPECT_EQ(box->getText().size(), 60u);
}

TEST_F(TextBox, OverflowingTextIsClippedToTheBox) {
    box->setFocus(true);
    step();
    // Taken after a step with focus and no text, so the difference comes from the frame that draws
    // the forty letters.
    const size_t before = device().scissorChanges.size();
    type(std::string(40, 'M'));
    const size_t after = device().scissorChanges.size();
    EXPECT_GT(after, before);  // on and off again
}

TEST_F(TextBox, WheelGoesToTheFrontMostListenerThatTakesIt) {
    std::vector<std::string> heard;
    auto* back = EventListenerMouse::create();
    back->onMouseScroll = [&](const MouseEvent& m) {
        heard.push_back("back " + std::to_string(static_cast<int>(m.scroll.y)));
        return true;
    };
    auto* front = EventListenerMouse::create();
    front->onMouseScroll = [&](const MouseEvent& m) {
        heard.push_back("front");
        // The return value decides who hears the wheel next: at x 600 it is true and the event
        // stops here, at x 100 it is false and the back listener gets it.
        return m.location.x > 500;  // only over its half
    };
    front->onMouseMove = [&](const MouseEvent&) { heard.push_back("move"); };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(back, 2);
    // Added second but asked first, because the lower priority number goes first.
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(front, 1);
    director()->queueWheel(Vec2(0, 3), Vec2(600, 10));
    director()->queueWheel(Vec2(0, -1), Vec2(100, 10));
    director()->queueMouseMove(Vec2(40, 50));
    // One step delivers all three queued events in the order they were queued.
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"front", "front", "back -1", "move"}));
    EXPECT_EQ(director()->getPointerLocation(), Vec2(40, 50));
    director()->getEventDispatcher()->removeEventListener(back);
    director()->getEventDispatcher()->removeEventListener(front);
}

TEST_F(TextBox, ANoticeReplacesTheOneBeforeAndIsReported) {
    std::vector<std::string> reported;
    director()->setNoticeObserver([&](const std::string& t) { reported.push_back(t); });
    Scene* scene = director()->getRunningScene();
    Notice::show(scene, "first", Vec2(480, 40));
    Notice* second = Notice::show(scene, "second", Vec2(480, 40));
    ASSERT_NE(second, nullptr);
    // Checked without a step in between: the first notice is already gone when the second show
    // returns.
    EXPECT_EQ(findAllOf<Notice>().size(), 1u);
    EXPECT_EQ(reported, (std::vector<std::string>{"first", "second"}));
    // One second more than a notice lasts, turned into frames at 60 a second.
    step(static_cast<int>((Notice::kSeconds + 1) * 60));
    EXPECT_TRUE(findAllOf<Notice>().empty());  // gone by itself
    // The observer refers to the local list, so it is cleared before that goes out of scope.
    director()->setNoticeObserver(nullptr);
}
