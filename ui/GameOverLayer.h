#pragma once
// The overlay that ends a run: dims the scene, shows the run's score, the best
// score and the diamonds owned, stores a new best score, asks the host for an
// interstitial on every fifth run, and offers rating and retry. Taps outside
// its two buttons are swallowed and ignored.

#include "engine/core/RefPtr.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class GameOverLayer : public ModalLayer {
  public:
    static GameOverLayer* create();
    bool init() override;
    void anyClick(engine::Ref* sender) override {}

    virtual int getScore() const { return score; }
    virtual void setScore(int s) { score = s; }

    // Builds the content and updates the stored best score. Call once, after
    // setScore() and before adding the overlay.
    void addAll();
    // The interstitial check, 1.0 s after the overlay is on stage.
    void showBanner();

    void clickRate(engine::Ref* sender);
    void clickRetry(engine::Ref* sender);

    // Text colours of the score panel.
    static constexpr engine::Color3B kPanelTextColor{2, 59, 88};
    static constexpr engine::Color3B kHighlightColor{148, 0, 89};

  private:
    engine::Size winSize;
    int score = 0;
};

}  // namespace zelvor
