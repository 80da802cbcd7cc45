#pragma once
// The settings card, opened from the start screen's gear: sound effects,
// music, reduced motion, the online ghost, the player's name and the
// assist's game speed, each stored at once. A tap outside the card (or
// Escape) closes it.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/scene/EditBox.h"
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
    static constexpr const char* kGhostRow = "ghost";
    static constexpr const char* kVibrationRow = "vibration";
    static constexpr const char* kNameRow = "name";
    // The online game's stored choices: racing a listed run's ghost, and the
    // name shown on the boards (1 to 20 letters, digits, spaces, '-', '_').
    static constexpr const char* kGhostKey = "ghostEnabled";
    static constexpr const char* kPlayerNameKey = "playerName";
    static constexpr int kMaxPlayerName = 20;
    // What of a typed name is kept.
    static std::string playerNameFrom(const std::string& typed);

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
        bool shown = true;  // a choice this device has
    };
    void addRows(const std::vector<SwitchRow>& switches);
    void showGameSpeed();
    static void storePlayerName(const std::string& typed);

    engine::WeakPtr<engine::Sprite> card;
    engine::WeakPtr<engine::Label> speedLabel;
    engine::WeakPtr<engine::EditBox> nameBox;
    std::function<void()> onClose;
};

}  // namespace zelvor
