#pragma once
// The skin shop: every hero skin of the skin list as a card in a grid of five
// columns. A tap on a card chooses that skin, buying it first with diamonds
// when it is locked and affordable. Dragging moves the grid up and down.

#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class Shop2HeroLayer : public engine::Layer {
  public:
    static engine::Scene* createScene();
    static Shop2HeroLayer* create();
    bool init() override;
    ~Shop2HeroLayer() override;

    // Background, back button and diamond counter.
    void addMenu();
    // (Re)builds the skin grid in its starting place.
    void addHeroSkins();
    // Chooses the skin of that name, buying it first if it is locked.
    void selectSkin(std::string name);
    void clickBack(engine::Ref* sender);

    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches);
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches) {}

    engine::Node* getSkinGrid() const { return skinGrid.get(); }
    bool getIsDrag() const { return isDrag; }

    // Card highlight of the chosen skin, and of every other card.
    static constexpr engine::Color3B kChosenCardColor{254, 14, 161};
    static constexpr uint8_t kChosenCardOpacity = 120;
    static constexpr uint8_t kOtherCardOpacity = 70;
    // A locked card's hero is drawn in this tint and opacity.
    static constexpr engine::Color3B kLockedHeroTint{110, 130, 140};
    static constexpr uint8_t kLockedHeroOpacity = 150;
    // Names on a locked card: its price (number and diamond) and the
    // message a tap shows when the diamonds do not reach.
    static constexpr const char* kPriceRowName = "price";
    static constexpr const char* kShortByName = "shortBy";
    static constexpr int kShakeActionTag = 41;

  private:
    void addPriceRow(engine::Node* card, const std::string& price);
    // Shakes the card's price and says how many diamonds are missing.
    void showShortBy(const std::string& name, long long missing);

    engine::Size winSize;
    engine::WeakPtr<engine::Node> skinGrid;
    bool isDrag = false;
    engine::WeakPtr<engine::Label> diamondLabel;
    engine::RefPtr<engine::EventListenerTouchAllAtOnce> touchListener;
};

}  // namespace zelvor
