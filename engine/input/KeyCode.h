#pragma once
// The engine's key codes. Only the keys the game reacts to are named; every
// other key arrives as Unknown. W keeps the number 146, the value the game's
// jump key has always had on the platform's list.

#include <string>

namespace engine {

enum class KeyCode : int {
    Unknown = 0,
    LeftAlt = 20,
    Space = 59,
    Backspace = 7,
    Enter = 35,
    Escape = 6,
    Digit0 = 76,
    Digit1 = 77,
    Digit2 = 78,
    Digit3 = 79,
    Digit4 = 80,
    Digit5 = 81,
    Digit6 = 82,
    Digit7 = 83,
    Digit8 = 84,
    Digit9 = 85,
    F = 129,
    R = 141,
    W = 146,
    D = 127,  // the desktop's draw-call overlay toggle
};

// "W", "F", "R", "SPACE", "ALT", "0".."9" (the runner's names); Unknown otherwise.
KeyCode keyCodeFromName(const std::string& name);

}  // namespace engine
