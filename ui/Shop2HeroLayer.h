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

  private:
    engine::Size winSize;
    engine::WeakPtr<engine::Node> skinGrid;
    bool isDrag = false;
    engine::WeakPtr<engine::Label> diamondLabel;
    engine::RefPtr<engine::EventListenerTouchAllAtOnce> touchListener;
};

}  // namespace zelvor
