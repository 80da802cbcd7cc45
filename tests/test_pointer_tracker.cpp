// The touches that mouse and fingers make, whatever the platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/PointerTracker.h"

namespace {

using engine::PointerTracker;
using engine::TouchPhase;
using engine::Vec2;

// What the sink heard, as "down 0 (1,2)".
struct Heard : engine::InputSink {
    // Touches stay in the order they arrive, so a test compares the whole sequence at once and an
    // extra or missing touch fails as surely as a wrong one.
    std::vector<std::string> touches;
    void touch(TouchPhase phase, int id, Vec2 p) override {
        // Indexed by the phase's numeric value, so the words must keep the order Began, Moved,
        // Ended, Cancelled.
        static const char* const kNames[] = {"down", "move", "up", "cancel"};
        // The casts drop any fraction, so the tests use whole coordinates.
        touches.push_back(std::string(kNames[static_cast<int>(phase)]) + " " + std::to_string(id) +
                          " (" + std::to_string(static_cast<int>(p.x)) + "," +
                          std::to_string(static_cast<int>(p.y)) + ")");
    }
    void key(engine::KeyCode, bool) override {}
    void text(const std::string&) override {}
};

TEST(PointerTracker, TheMouseIsTouchZeroAndOnlyWhileItsButtonIsDown) {
    Heard heard;
    PointerTracker pointers(heard);
    pointers.mouse(TouchPhase::Moved, {1, 1});  // hovering touches nothing
    pointers.mouse(TouchPhase::Ended, {1, 1});
    pointers.mouse(TouchPhase::Began, {10, 20});
    pointers.mouse(TouchPhase::Began, {11, 21});  // a second press of a held button
    EXPECT_TRUE(pointers.mouseDown());
    pointers.mouse(TouchPhase::Moved, {30, 40});
    pointers.mouse(TouchPhase::Ended, {50, 60});
    // The button is already up, so this cancel must not be heard.
    pointers.mouse(TouchPhase::Cancelled, {50, 60});
    EXPECT_FALSE(pointers.mouseDown());
    // Seven calls leave three touches. The second press neither reports nor restarts anything.
    const std::vector<std::string> want = {"down 0 (10,20)", "move 0 (30,40)", "up 0 (50,60)"};
    EXPECT_EQ(heard.touches, want);
}

TEST(PointerTracker, FingersTakeTheSmallestFreeIdFromOneWhateverThePlatformCallsThem) {
    Heard heard;
    PointerTracker pointers(heard);
    // Platform ids may be negative or too large for the int id that the sink receives, so they
    // have to be mapped, not cast.
    const int64_t a = 0x7fff'ffff'ffff'0001, b = -5, c = 3;
    pointers.finger(TouchPhase::Began, a, {1, 1});
    pointers.finger(TouchPhase::Began, b, {2, 2});
    pointers.finger(TouchPhase::Began, a, {9, 9});  // a second down: the first stands
    // Bit n stands for touch id n: ids 1 and 2 give 0b110, and bit 0 stays clear because id 0
    // belongs to the mouse.
    EXPECT_EQ(pointers.fingerIdBits(), 0b110u);
    pointers.finger(TouchPhase::Ended, a, {3, 3});
    pointers.finger(TouchPhase::Began, c, {4, 4});  // takes the id the first gave back
    pointers.finger(TouchPhase::Moved, b, {5, 5});
    pointers.finger(TouchPhase::Cancelled, b, {6, 6});
    // A finger that came down before the game could see it.
    pointers.finger(TouchPhase::Moved, 77, {7, 7});
    pointers.finger(TouchPhase::Ended, 77, {7, 7});
    // Only c is left, on id 1: b was cancelled, and 77 never began, so its move and release are
    // dropped.
    EXPECT_EQ(pointers.fingersDown(), 1u);
    EXPECT_EQ(pointers.fingerIdBits(), 0b10u);
    const std::vector<std::string> want = {"down 1 (1,1)", "down 2 (2,2)", "up 1 (3,3)",
                                           "down 1 (4,4)", "move 2 (5,5)", "cancel 2 (6,6)"};
    EXPECT_EQ(heard.touches, want);
}

TEST(PointerTracker, CancellingEndsEveryTouchWhereItWasLastSeenAndForgetsIt) {
    Heard heard;
    PointerTracker pointers(heard);
    pointers.mouse(TouchPhase::Began, {1, 1});
    pointers.mouse(TouchPhase::Moved, {2, 2});
    pointers.finger(TouchPhase::Began, 40, {3, 3});
    pointers.finger(TouchPhase::Moved, 40, {4, 4});
    // Drops the presses and moves, leaving just what cancelAll sends.
    heard.touches.clear();
    pointers.cancelAll();
    // Each position is that of the last move, not of the press.
    const std::vector<std::string> want = {"cancel 0 (2,2)", "cancel 1 (4,4)"};
    EXPECT_EQ(heard.touches, want);
    EXPECT_FALSE(pointers.mouseDown());
    EXPECT_EQ(pointers.fingersDown(), 0u);
    // The releases that come after the focus is back end nothing twice.
    heard.touches.clear();
    pointers.mouse(TouchPhase::Ended, {5, 5});
    pointers.finger(TouchPhase::Ended, 40, {5, 5});
    pointers.cancelAll();
    EXPECT_TRUE(heard.touches.empty());
}

}  // namespace
