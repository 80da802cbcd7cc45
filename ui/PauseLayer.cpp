/*
 * Builds a pause overlay and ends the pause in one of two ways. init() sets up the base's tap
 * catcher first, then the dimmer, the blinking label and the menu button above it. A tap on the
 * button replaces the whole scene; a tap elsewhere reaches anyClick(), which brings back the
 * score, resumes the level and removes the overlay.
 */
#include "ui/PauseLayer.h"

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/SceneChange.h"

namespace zelvor {

PauseLayer* PauseLayer::create() {
    return engine::createAutoreleased<PauseLayer>();
}

bool PauseLayer::init() {
    if (!ModalLayer::init())
        return false;
    // The base keeps its own winSize private, so this copy must be filled before addMenu() reads
    // it.
    winSize = engine::Director::getInstance()->getWinSize();

    auto* dim = engine::ColorLayer::create(engine::Color4B(0, 0, 0, 0));
    if (dim) {
        addChild(dim);
        dim->runAction(engine::FadeTo::create(0.2f, 50));
    }
    dimmer = dim;

    addLabels();
    addMenu();
    return true;
}

void PauseLayer::addLabels() {
    resumeLabel = addCallToTap("TAP TO RESUME");
}

void PauseLayer::addMenu() {
    const float W = winSize.width;
    auto* button = CustomMenuItemImage::create("menus/buttonMenu.png",
                                               [this](engine::Ref* sender) { clickMenu(sender); });
    if (!button)
        return;
    const engine::Size size = button->getContentSize();
    // Starts below the window and slides up: for a button 100 high the centre goes from -70 to 70,
    // which leaves 20 under it at rest.
    button->setPosition(W - 0.7f * size.width, -0.7f * size.height);
    auto* menu = engine::Menu::create(button);
    if (!menu)
        return;
    menu->setPosition(0, 0);
    addChild(menu);
    button->runAction(
        engine::MoveTo::create(0.3f, engine::Vec2(W - 0.7f * size.width, 0.7f * size.height)));
}

void PauseLayer::clickMenu(engine::Ref* sender) {
    engine::Director::getInstance()->replaceScene(
        menuTransition(1.0f, PlayInterfaceLayer::createScene(true)));
}

void PauseLayer::anyClick(engine::Ref* sender) {
    if (engine::Label* label = resumeLabel.get())
        label->stopAllActions();
    GameManager* gm = GameManager::shared();
    if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer())
        hud->showScore();
    if (PlayLevelLayer* level = gm->getPlayLevelLayer())
        level->resumeGame();
    // Comes last, since leaving the parent may destroy this overlay.
    removeFromParent();
}

}  // namespace zelvor
