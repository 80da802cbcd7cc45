#pragma once
// The splash: the studio logo on white for 1.0 s, then the play scene through
// the tiled fade. It takes no input.

#include "engine/core/Math.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class IntroLayer : public engine::Layer {
  public:
    // A new scene holding a new splash layer.
    static engine::Scene* createScene();
    // Autoreleased; null when the creation step fails.
    static IntroLayer* create();

    bool init() override;
    // Replaces the running scene by a fresh play scene (1.0 s tiled fade).
    void showPlay();

    static constexpr float kShowSeconds = 1.0f;
    static constexpr float kFadeSeconds = 1.0f;

  private:
    engine::Size winSize;
};

}  // namespace zelvor
