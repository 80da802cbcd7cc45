#pragma once

#include "host/Options.h"

namespace engine {
class Scene;
}

namespace zelvor::host {

// The scene a `--scene` (or the page's `?scene=`) starts with; null for the
// splash, which the launch runs itself.
engine::Scene* createStartScene(StartScene scene);

}  // namespace zelvor::host
