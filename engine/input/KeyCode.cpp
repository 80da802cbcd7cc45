#include "engine/input/KeyCode.h"

namespace engine {

KeyCode keyCodeFromName(const std::string& name) {
    if (name == "W")
        return KeyCode::W;
    if (name == "F")
        return KeyCode::F;
    if (name == "R")
        return KeyCode::R;
    if (name == "SPACE")
        return KeyCode::Space;
    if (name == "ALT")
        return KeyCode::LeftAlt;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (name[0] - '0'));
    return KeyCode::Unknown;
}

}  // namespace engine
