#pragma once
// The world of a run: holds the hero, stacks library blocks on top of each
// other without end, tiles the background, keeps the hero at mid-height,
// discards what has fallen far below the view, and turns taps (and the W
// key) into jumps.
//
// Level coordinates are the layer's own: 960·k wide, y up from the bottom of
// the first block. The layer is scaled so the level's width fills the window.

#include <vector>

#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/input/EventListener.h"
#include "engine/scene/MotionStreak.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "play/HeroNode.h"

namespace zelvor {

class PlayLevelLayer : public engine::Layer, public JumpObserver {
  public:
    // Autoreleased; null when the creation step fails.
    static PlayLevelLayer* create();
    bool init() override;
    ~PlayLevelLayer() override;

    // The hero freezes; the level itself keeps building.
    void pauseGame();
    void resumeGame();
    // A jump trail added to the level; the position is not used.
    engine::MotionStreak* addTale(const engine::Vec2& position);
    // The hero's spring jumps leave a trail in the level.
    engine::Node* trailForSpringJump() override;
    // The container of the level shakes (the run has ended).
    void shake();
    // The next block from the shuffle bag; null when the library has none.
    engine::Dictionary* getDictBlock();
    // Refills the shuffle bag with 0 … count − 1.
    void refreshIndexes(int count);
    // Maintenance, every second frame.
    void tryAddTexture();
    void tryRemoveOldTextures();
    void tryRemoveOldElements();

    virtual engine::Array* getBlocskDownAr() const { return blocksArray.get(); }
    virtual void setBlocskDownAr(engine::Array* array) { blocksArray = array; }
    virtual engine::String* getLastBlockUpType() const { return lastBlockUpType.get(); }
    virtual void setLastBlockUpType(engine::String* type) { lastBlockUpType = type; }

    HeroNode* getHero() const { return hero.get(); }
    int getBottomLimit() const { return bottomLimit; }
    int getNextBlockY() const { return nextBlockY; }
    int getNextBackgroundY() const { return nextBackgroundY; }
    bool getJumpHeld() const { return jumpHeld; }
    engine::SpriteBatchNode* getBackgroundBatch() const { return backgroundBatch.get(); }
    // The maintenance frame count shared by every play level of the process.
    static int getMaintenanceCounter();
    // Back to the count a process starts with: for a host that replays one
    // recorded session after another in one process, each as it was played.
    static void resetMaintenanceCounter();

    void update(float dt) override;

    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches);
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches);
    void onKeyPressed(engine::KeyCode key);
    void onKeyReleased(engine::KeyCode key);

  private:
    // The level height at the top edge of the screen for the current camera.
    double topEdgeHeight() const;
    void stackBlock(engine::Dictionary* block);

    engine::Size windowSize;
    bool blocksEnabled = true;
    int nextBlockY = 0;
    int nextBackgroundY = 0;
    int bottomLimit = 0;
    std::vector<int> indexBag;
    engine::RefPtr<engine::Array> blocksArray;
    engine::RefPtr<engine::String> lastBlockUpType;
    engine::RefPtr<HeroNode> hero;
    bool jumpHeld = false;
    engine::RefPtr<engine::EventListenerTouchAllAtOnce> touchListener;
    engine::RefPtr<engine::EventListenerKeyboard> keyboardListener;
    engine::RefPtr<engine::SpriteBatchNode> backgroundBatch;
};

}  // namespace zelvor
