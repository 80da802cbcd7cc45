#pragma once
// The settings card, opened from the start screen's gear: sound effects,
// music, reduced motion and the assist's game speed, each stored at once. A
// tap outside the card (or Escape) closes it.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class CustomChoiseMenuItemImage;

class SettingsLayer : public ModalLayer {
  public:
    static SettingsLayer* create();
    bool init() override;
    void anyClick(engine::Ref* sender) override { close(); }
    void close();
    // Told when the card closes (the start screen shows the best again).
    void setOnClose(std::function<void()> fn) { onClose = std::move(fn); }

    // Row names (node names of each row's switch or value button).
    static constexpr const char* kEffectsRow = "effects";
    static constexpr const char* kMusicRow = "music";
    static constexpr const char* kReducedMotionRow = "reducedMotion";
    static constexpr const char* kGameSpeedRow = "gameSpeed";

    engine::Sprite* getCard() const { return card.get(); }
    // The game speed's shown value ("100%").
    engine::Label* getGameSpeedLabel() const { return speedLabel.get(); }
    void clickGameSpeed(engine::Ref* sender);

  private:
    struct SwitchRow {
        const char* name;
        const char* title;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    void addRows(const std::vector<SwitchRow>& switches);
    void showGameSpeed();

    engine::WeakPtr<engine::Sprite> card;
    engine::WeakPtr<engine::Label> speedLabel;
    std::function<void()> onClose;
};

}  // namespace zelvor
