#pragma once
// The engine's key codes. Only the keys the game reacts to are named; every
// other key arrives as Unknown. W keeps the number 146, the value the game's
// jump key has always had on the platform's list; the other letters follow
// it in alphabetical order.

#include <string>

namespace engine {

enum class KeyCode : int {
    Unknown = 0,
    Escape = 6,
    Backspace = 7,
    Shift = 12,  // either Shift key
    Ctrl = 14,   // either Ctrl key (and the Command key on a Mac)
    LeftAlt = 20,
    Delete = 23,
    Home = 24,
    End = 25,
    PageUp = 26,
    PageDown = 27,
    LeftArrow = 28,
    RightArrow = 29,
    UpArrow = 30,
    DownArrow = 31,
    Enter = 35,
    F1 = 47,
    F11 = 57,  // the desktop window's fullscreen switch
    Space = 59,
    Plus = 70,  // also the unshifted = key it sits on
    Minus = 72,
    Slash = 75,  // with Shift: the question mark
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
    A = 124,
    B = 125,
    C = 126,
    D = 127,  // also the desktop's draw-call overlay toggle
    E = 128,
    F = 129,
    G = 130,
    H = 131,
    I = 132,
    J = 133,
    K = 134,
    L = 135,
    M = 136,
    N = 137,
    O = 138,
    P = 139,
    Q = 140,
    R = 141,
    S = 142,
    T = 143,
    U = 144,
    V = 145,
    W = 146,
    X = 147,
    Y = 148,
    Z = 149,
};

// The runner's names: "A".."Z", "0".."9", "SPACE", "ALT", "CTRL", "SHIFT",
// "ESC", "ENTER", "DEL", "BACKSPACE", "HOME", "END", "LEFT", "RIGHT", "UP", "DOWN",
// "PAGEUP", "PAGEDOWN", "F1", "F11", "PLUS", "MINUS", "SLASH"; Unknown otherwise.
KeyCode keyCodeFromName(const std::string& name);
// The runner's name of a key ("W", "ESC"); empty for Unknown.
std::string keyCodeName(KeyCode key);

// The letter key for 'A'..'Z' (either case); Unknown for anything else.
KeyCode letterKey(char letter);

}  // namespace engine
