#pragma once
// A light pause overlay: dims the scene, blinks "TAP TO RESUME", offers a
// button back to a fresh play scene and resumes the run on any other tap.

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class PauseLayer : public ModalLayer {
  public:
    static PauseLayer* create();
    bool init() override;

    void addLabels();
    void addMenu();
    void clickMenu(engine::Ref* sender);
    void anyClick(engine::Ref* sender) override;

  private:
    engine::Size winSize;
    engine::WeakPtr<engine::ColorLayer> dimmer;
    engine::WeakPtr<engine::Label> resumeLabel;
};

}  // namespace zelvor
