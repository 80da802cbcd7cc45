#pragma once
// The change of scene the menus make: the tiled fade towards the top right,
// or, for a player who asked for reduced motion, a cross-fade of the same
// length.

#include "engine/scene/Scene.h"

namespace zelvor {

engine::Scene* menuTransition(float seconds, engine::Scene* next);

}  // namespace zelvor
