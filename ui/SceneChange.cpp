/*
 * Picks the transition that wraps the next scene, reading the reduced motion setting afresh at
 * each call.
 */
#include "ui/SceneChange.h"

#include "engine/director/Transition.h"
#include "game/PlayerSettings.h"

namespace zelvor {

engine::Scene* menuTransition(float seconds, engine::Scene* next) {
    if (PlayerSettings::current().reducedMotion())
        return engine::TransitionCrossFade::create(seconds, next);
    return engine::TransitionFadeTR::create(seconds, next);
}

}  // namespace zelvor
