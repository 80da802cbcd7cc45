/*
 * Converts key codes to text names and back. Letters and digits are computed as offsets from
 * KeyCode::A and KeyCode::Digit0, so both ranges must stay contiguous in the enum; the other keys
 * go through one table that is searched in both directions.
 */
#include "engine/input/KeyCode.h"

namespace engine {

KeyCode letterKey(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return KeyCode::Unknown;
    // 'w' has become 'W', 22 places after 'A', so the result is 124 + 22 = 146, KeyCode::W.
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (letter - 'A'));
}

namespace {

// A named key outside the letters and digits needs a row here, or it has no name in either
// direction.
const struct {
    const char* name;
    KeyCode key;
} kNamed[] = {
    {"SPACE", KeyCode::Space},   {"ALT", KeyCode::LeftAlt},         {"CTRL", KeyCode::Ctrl},
    {"SHIFT", KeyCode::Shift},   {"ESC", KeyCode::Escape},          {"ENTER", KeyCode::Enter},
    {"DEL", KeyCode::Delete},    {"BACKSPACE", KeyCode::Backspace}, {"HOME", KeyCode::Home},
    {"END", KeyCode::End},       {"LEFT", KeyCode::LeftArrow},      {"RIGHT", KeyCode::RightArrow},
    {"PAGEUP", KeyCode::PageUp}, {"PAGEDOWN", KeyCode::PageDown},   {"F1", KeyCode::F1},
    {"F11", KeyCode::F11},       {"PLUS", KeyCode::Plus},           {"MINUS", KeyCode::Minus},
    {"SLASH", KeyCode::Slash},   {"UP", KeyCode::UpArrow},          {"DOWN", KeyCode::DownArrow},
};

}  // namespace

KeyCode keyCodeFromName(const std::string& name) {
    // Only capitals match: "w" misses both ranges and the table and gives Unknown, although
    // letterKey would accept it.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return letterKey(name[0]);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (name[0] - '0'));
    for (const auto& n : kNamed)
        if (name == n.name)
            return n.key;
    return KeyCode::Unknown;
}

std::string keyCodeName(KeyCode key) {
    const int code = static_cast<int>(key);
    if (code >= static_cast<int>(KeyCode::A) && code <= static_cast<int>(KeyCode::Z))
        return std::string(1, static_cast<char>('A' + code - static_cast<int>(KeyCode::A)));
    // Code 83 is 7 past Digit0 (76) and gives "7".
    if (code >= static_cast<int>(KeyCode::Digit0) && code <= static_cast<int>(KeyCode::Digit9))
        return std::string(1, static_cast<char>('0' + code - static_cast<int>(KeyCode::Digit0)));
    for (const auto& n : kNamed)
        if (n.key == key)
            return n.name;
    return {};
}

}  // namespace engine
