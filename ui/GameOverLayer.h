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

    // True when this run beat an earlier best (a first score ever only sets
    // one); the card then says so and celebrates.
    bool getIsNewBest() const { return newBest; }
    int getPreviousBest() const { return previousBest; }

    void clickRate(engine::Ref* sender);
    void clickRetry(engine::Ref* sender);

    // Text colours of the score panel.
    static constexpr engine::Color3B kPanelTextColor{2, 59, 88};
    static constexpr engine::Color3B kHighlightColor{148, 0, 89};

    // Names of what the card adds for a new best and an assisted run.
    static constexpr const char* kNewBestName = "newBest";
    static constexpr const char* kWasBestName = "wasBest";
    static constexpr const char* kAssistMarkName = "assistMark";
    static constexpr const char* kSparkName = "spark";
    static constexpr int kSparkCount = 14;

  private:
    // "New best!" beside the panel, with a burst of diamonds from it.
    void celebrate(engine::Vec2 at);

    engine::Size winSize;
    int score = 0;
    bool newBest = false;
    int previousBest = 0;
};

}  // namespace zelvor
