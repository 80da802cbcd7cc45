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
    engine::Sprite* card = addCard("menus/scoreBkg.png");
    if (!card)
        return true;
    const engine::Size size = card->getContentSize();
    const std::string page = GameManager::shared()->getRatePageUrl();
    const bool canOpen =
        !page.empty() && engine::Director::getInstance()->getHostBridge()->canOpenUrl();

    auto* thanks =
        engine::Label::createWithTTF(kThanks, kFontFile, 34 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (thanks) {
        thanks->setTextColor(engine::Color4B(2, 59, 88, 255));
        thanks->setPosition(0.5f * size.width, (canOpen ? 0.55f : 0.45f) * size.height);
        card->addChild(thanks);
    }
    if (!canOpen)
        return true;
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
    engine::Director::getInstance()->getHostBridge()->openUrl(
        GameManager::shared()->getRatePageUrl());
    removeFromParent();
}

}  // namespace zelvor
