#pragma once
// The overlay over the play scene before a run starts (start mode, "TAP TO
// PLAY") and while a run is paused (resume mode, "TAP TO RESUME"): best
// score, diamonds owned, the sound switch and the way to the skin shop.

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class MainMenuLayer : public ModalLayer {
  public:
    static MainMenuLayer* create();
    bool init() override;

    // Builds the content; call right after create(), before adding the overlay.
    void postInit(bool resume);
    void addLabels(bool resume);
    void addMenu();
    void addDiamondsLabel();

    void clickSound(engine::Ref* sender);
    void clickSkinsHero(engine::Ref* sender);
    void anyClick(engine::Ref* sender) override;

    bool getResumeMode() const { return resumeMode; }

  private:
    void startRun();
    void resumeRun();

    engine::Size winSize;
    engine::WeakPtr<engine::Label> tapLabel;
    engine::WeakPtr<engine::Label> highScoreLabel;
    engine::WeakPtr<engine::Menu> menu;
    engine::WeakPtr<engine::Node> diamondCounter;
    bool resumeMode = false;
};

}  // namespace zelvor
