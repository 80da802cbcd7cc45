/*
 * Builds a card over a dimmed background that thanks the player and ends in one of two ways. If a
 * rating page is named and the host can open links, init adds a button that leads to it through
 * clickOpenPage. Otherwise a fainter hint takes the button's place. A tap on the card, or a click
 * on the button, removes the layer from its parent.
 */
#include "ui/RateCardLayer.h"

#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "ui/CustomMenuItemImage.h"

namespace zelvor {

RateCardLayer* RateCardLayer::create() {
    return engine::createAutoreleased<RateCardLayer>();
}

bool RateCardLayer::init() {
    if (!ModalLayer::init())
        return false;
    addDimmer(120, 0.2f);
    // A tap on the card goes on too ("Tap anywhere").
    engine::Sprite* card = addCard("menus/scoreBkg.png", [this] { removeFromParent(); });
    // Without its card the layer still counts as built, so create hands back a layer with the
    // dimmer alone.
    if (!card)
        return true;
    const engine::Size size = card->getContentSize();
    const std::string page = GameManager::shared()->getRatePageUrl();
    // The empty page is tested first, so the host is not asked about links when there is nothing
    // to open.
    const bool canOpen =
        !page.empty() && engine::Director::getInstance()->getHostBridge()->canOpenUrl();

    auto* thanks =
        engine::Label::createWithTTF(kThanks, kFontFile, 28 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (thanks) {
        thanks->setTextColor(engine::Color4B(2, 59, 88, 255));
        // Above the card's dotted rule.
        thanks->setPosition(0.5f * size.width, 0.58f * size.height);
        card->addChild(thanks);
    }
    if (!canOpen) {
        if (auto* more = engine::Label::createWithTTF("Tap anywhere to go on", kFontFile, 20 * k(),
                                                      engine::Size(), engine::TextHAlignment::Left,
                                                      engine::TextVAlignment::Top)) {
            more->setTextColor(engine::Color4B(2, 59, 88, 170));
            more->setPosition(0.5f * size.width, 0.25f * size.height);
            card->addChild(more);
        }
        return true;
    }
    auto* open = CustomMenuItemImage::create(
        "menus/buttonOpenPage.png", [this](engine::Ref* sender) { clickOpenPage(sender); });
    if (auto* menu = engine::Menu::create(); menu && open) {
        open->setName(kOpenPageName);
        open->setPosition(0.5f * size.width, 0.22f * size.height);
        menu->setPosition(0, 0);
        menu->addChild(open);
        card->addChild(menu);
    }
    return true;
}

void RateCardLayer::clickOpenPage(engine::Ref* sender) {
    // Removal comes last because it may release the last reference to this layer.
    engine::Director::getInstance()->getHostBridge()->openUrl(
        GameManager::shared()->getRatePageUrl());
    removeFromParent();
}

}  // namespace zelvor
