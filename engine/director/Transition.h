#pragma once
// Scene transitions. While one runs, input is off; the incoming scene has
// entered and runs, the outgoing one has exited. At the end the director
// makes the incoming scene the running one and the old one is released.

#include "engine/core/RefPtr.h"
#include "engine/scene/Scene.h"

namespace engine {

class Texture2D;

class TransitionScene : public Scene {
  public:
    bool initWithDuration(float duration, Scene* scene);
    Scene* getInScene() const { return in_.get(); }
    Scene* getOutScene() const { return out_.get(); }
    float getDuration() const { return duration_; }
    // 0..1
    float getProgress() const;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    bool isFinished() const { return finished_; }

  protected:
    // Draws the incoming scene to the screen and the outgoing one into
    // `target` (made at the device's size on first use), for a transition
    // that lays the old picture over the new. Null when there is no old
    // scene or no render target.
    Texture2D* drawBothScenes(Renderer& renderer, const AffineTransform& parentTransform,
                              RefPtr<Texture2D>& target);

    RefPtr<Scene> in_;
    RefPtr<Scene> out_;
    float duration_ = 0;
    double elapsed_ = 0;
    bool finished_ = false;
};

// The old scene breaks into tiles that shrink away, the wave running from
// the bottom left towards the top right, uncovering the new scene.
class TransitionFadeTR : public TransitionScene {
  public:
    static TransitionFadeTR* create(float duration, Scene* scene);
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
    static constexpr int kColumns = 12;
    static constexpr int kRows = 8;

  private:
    RefPtr<Texture2D> target_;
};

// The old scene fades out over the new one, which runs beneath it: no
// movement at all, for players who ask for less motion.
class TransitionCrossFade : public TransitionScene {
  public:
    static TransitionCrossFade* create(float duration, Scene* scene);
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

  private:
    RefPtr<Texture2D> target_;
};

// Fades the old scene out to a colour, then the new scene in from it.
class TransitionFade : public TransitionScene {
  public:
    static TransitionFade* create(float duration, Scene* scene,
                                  const Color3B& color = Color3B::BLACK);
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

  private:
    Color3B color_;
};

}  // namespace engine
