/*
 * Scenes that stand in for a change from one scene to another. Initialising one takes the
 * director's running scene as the outgoing one; entering starts the incoming scene and stops the
 * outgoing one, which stays held so it can still be drawn. Updates add to the elapsed time, from
 * which the visit methods work out how far the effect has got. Cleaning up releases the outgoing
 * scene.
 */
#include "engine/director/Transition.h"

#include <algorithm>

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

// The outgoing scene is read from the director here, so this must run before the director switches
// away from it. A null scene fails.
bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init())
        return false;
    duration_ = duration;
    in_ = scene;
    out_ = Director::getInstance()->getRunningScene();
    // When the incoming scene is the one already running, nothing is outgoing; otherwise onEnter
    // and cleanup would shut down the scene being shown.
    if (out_.get() == scene)
        out_.reset();
    return true;
}

float TransitionScene::getProgress() const {
    // No duration counts as already complete, which also avoids dividing by zero.
    if (duration_ <= 0)
        return 1.0f;
    return static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
}

void TransitionScene::onEnter() {
    Node::onEnter();
    // The running checks keep either scene from being entered or exited a second time.
    if (in_ && !in_->isRunning())
        in_->onEnter();
    if (out_ && out_->isRunning())
        out_->onExit();
    scheduleUpdate();
}

void TransitionScene::onExit() {
    // The incoming scene is left running, not exited along with the transition.
    Node::onExit();
}

void TransitionScene::cleanup() {
    Node::cleanup();
    if (out_) {
        out_->cleanup();
        out_.reset();
    }
}

void TransitionScene::update(float dt) {
    elapsed_ += dt;
    // The tolerance lets steps whose rounded sum falls just short of the duration finish now
    // instead of a frame later.
    if (elapsed_ >= duration_ - 1e-6)
        finished_ = true;
}

// --- tiled fade ------------------------------------------------------------------

TransitionFadeTR* TransitionFadeTR::create(float duration, Scene* scene) {
    auto* t = new TransitionFadeTR();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

// Draws the incoming scene directly and the outgoing one into the target. Null means that at most
// the incoming scene was drawn, and the caller has nothing to lay over it.
Texture2D* TransitionScene::drawBothScenes(Renderer& renderer,
                                           const AffineTransform& parentTransform,
                                           RefPtr<Texture2D>& target) {
    if (in_)
        in_->visit(renderer, parentTransform);
    RenderDevice* device = renderer.getDevice();
    if (!out_ || !device)
        return nullptr;
    // Made on first use and kept by the caller, so later frames reuse it.
    if (!target)
        target = Texture2D::createRenderTarget(device, device->pixelWidth(), device->pixelHeight());
    if (!target)
        return nullptr;
    renderer.addSetRenderTarget(target->deviceId(device), true);
    out_->visit(renderer, parentTransform);
    // Switch back before the caller adds its quads, or they would go into the texture they read
    // from.
    renderer.addSetRenderTarget(0, false);
    return target.get();
}

void TransitionFadeTR::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!drawBothScenes(renderer, parentTransform, target_))
        return;

    const Size win = renderer.getDesignSize();
    const float tw = win.width / kColumns, th = win.height / kRows;
    const float p = getProgress();
    // Each tile starts shrinking a little later than its lower-left neighbour.
    constexpr float kSpread = 0.5f;
    constexpr float kOverlap = 1.0f;  // points
    const Color4B white(255, 255, 255, 255);
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kColumns; ++i) {
            // Delays run from 0 at the lower left to 0.5 at the upper right, and a tile takes half
            // the transition to vanish. At progress 0.75 the last tile has local 0.5, so it is
            // drawn at half size.
            const float delay =
                kSpread * static_cast<float>(i + j) / static_cast<float>(kColumns + kRows - 2);
            const float local = std::clamp((p - delay) / (1.0f - kSpread), 0.0f, 1.0f);
            const float s = 1.0f - local;
            if (s <= 0)
                continue;
            const float cx = (i + 0.5f) * tw, cy = (j + 0.5f) * th;
            // The tile shrinks about its centre while its texture range stays the same, so its
            // picture shrinks with it.
            const float hw = tw * s / 2, hh = th * s / 2;
            float x1 = cx + hw, y1 = cy + hh;
            const float u0 = static_cast<float>(i) / kColumns;
            float u1 = static_cast<float>(i + 1) / kColumns;
            const float v0 = 1.0f - static_cast<float>(j) / kRows;
            float v1 = 1.0f - static_cast<float>(j + 1) / kRows;
            if (local == 0) {
                // A whole tile runs on by a point of its own texels over its
                // right and upper neighbours (whole too: they start later), and
                // past the screen's edge (its last texels stretched by that
                // point). Edges cut to whole pixels would otherwise leave a
                // seam of the next scene between whole tiles and along the
                // last column.
                x1 += kOverlap;
                u1 = std::min(1.0f, u1 + kOverlap / win.width);
                y1 += kOverlap;
                v1 = std::max(0.0f, v1 - kOverlap / win.height);
            }
            WorldVertex q[4] = {{parentTransform.apply({cx - hw, cy - hh}), u0, v0, white},
                                {parentTransform.apply({x1, cy - hh}), u1, v0, white},
                                {parentTransform.apply({cx - hw, y1}), u0, v1, white},
                                {parentTransform.apply({x1, y1}), u1, v1, white}};
            renderer.addQuad(target_.get(), BlendMode::Alpha, q);
        }
    }
}

// --- cross-fade ------------------------------------------------------------------

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* scene) {
    auto* t = new TransitionCrossFade();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

void TransitionCrossFade::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!drawBothScenes(renderer, parentTransform, target_))
        return;

    const Size win = renderer.getDesignSize();
    // At progress 0.25 the outgoing picture keeps 0.75 of its opacity, alpha 191.
    const float left = std::clamp(1.0f - getProgress(), 0.0f, 1.0f);
    const Color4B c(255, 255, 255, static_cast<uint8_t>(left * 255.0f));
    WorldVertex q[4] = {{parentTransform.apply({0, 0}), 0, 1, c},
                        {parentTransform.apply({win.width, 0}), 1, 1, c},
                        {parentTransform.apply({0, win.height}), 0, 0, c},
                        {parentTransform.apply({win.width, win.height}), 1, 0, c}};
    renderer.addQuad(target_.get(), BlendMode::Alpha, q);
}

// --- fade through a colour ---------------------------------------------------------

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* t = new TransitionFade();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->color_ = color;
    t->autorelease();
    return t;
}

void TransitionFade::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    const float p = getProgress();
    // The scenes swap at half time, when the colour covers fully: progress 0.25 and 0.75 both give
    // cover 0.5, alpha 127, and 0.5 gives 255.
    Scene* shown = p < 0.5f ? out_.get() : in_.get();
    if (shown)
        shown->visit(renderer, parentTransform);
    const float cover = p < 0.5f ? p * 2.0f : (1.0f - p) * 2.0f;
    const Color4B c(color_, static_cast<uint8_t>(std::clamp(cover, 0.0f, 1.0f) * 255.0f));
    const Size win = renderer.getDesignSize();
    WorldVertex q[4] = {{parentTransform.apply({0, 0}), 0, 0, c},
                        {parentTransform.apply({win.width, 0}), 0, 0, c},
                        {parentTransform.apply({0, win.height}), 0, 0, c},
                        {parentTransform.apply({win.width, win.height}), 0, 0, c}};
    renderer.addQuad(nullptr, BlendMode::Alpha, q);
}

}  // namespace engine
