#include "ui/ModalLayer.h"

#include <algorithm>

#include "common/Helpers.h"
#include "engine/actions/Action.h"

#include "engine/director/Director.h"
#include "engine/scene/Menu.h"

namespace zelvor {

bool ModalLayer::init() {
    if (!engine::Layer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();

    auto* tapItem = engine::MenuItem::create([this](engine::Ref* sender) { anyClick(sender); });
    if (!tapItem)
        return false;
    tapItem->setPosition(winSize.width / 2, winSize.height / 2);
    // Beyond the screen too: a tap on the bars around the picture (a window
    // or a phone of another shape) is a tap outside the buttons as well.
    tapItem->setContentSize(engine::Size(3 * winSize.width, 3 * winSize.height));

    auto* tapMenu = engine::Menu::create(tapItem);
    if (!tapMenu)
        return false;
    tapMenu->setPosition(0, 0);
    // First child: every button added later lies above it and is asked first.
    addChild(tapMenu, 0, kTapMenuTag);
    return true;
}

engine::Label* ModalLayer::addCallToTap(const std::string& text, bool atOnce) {
    const float W = winSize.width, H = winSize.height;
    auto* label =
        engine::Label::createWithTTF(text, kFontFile, 60 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (!label)
        return nullptr;
    label->setPosition(0.5f * W, atOnce ? 170 * k() : -0.1f * H);
    label->setOpacity(200);
    addChild(label);
    if (!atOnce)
        label->runAction(engine::EaseBackOut::create(
            engine::MoveTo::create(1.0f, engine::Vec2(0.5f * W, 170 * k()))));
    label->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::FadeTo::create(0.5f, 50), engine::FadeTo::create(0.5f, 200))));
    return label;
}

}  // namespace zelvor

namespace zelvor {

void ModalLayer::addDimmer(uint8_t opacity, float seconds) {
    if (auto* dim = engine::ColorLayer::create(engine::Color4B(0, 0, 0, 0))) {
        addChild(dim);
        dim->runAction(engine::FadeTo::create(seconds, opacity));
    }
}

engine::Sprite* ModalLayer::addCard(const std::string& image, std::function<void()> onCardTap) {
    engine::Sprite* card = engine::Sprite::create(image);
    if (!card)
        return nullptr;
    card->setPosition(0.5f * winSize.width, 0.5f * winSize.height);
    // A short window still shows the whole card.
    const float fit = std::min(1.0f, 0.96f * winSize.height / card->getContentSize().height);
    card->setScale(0.8f * fit);
    addChild(card);
    card->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, fit)));
    // A tap on the card is no tap beside it.
    if (auto* cardTaps = engine::MenuItem::create([tapped = std::move(onCardTap)](engine::Ref*) {
            if (tapped)
                tapped();
        })) {
        cardTaps->setContentSize(card->getContentSize());
        cardTaps->setPosition(0.5f * card->getContentSize().width,
                              0.5f * card->getContentSize().height);
        if (auto* menu = engine::Menu::create(cardTaps)) {
            menu->setPosition(0, 0);
            card->addChild(menu);
        }
    }
    return card;
}

}  // namespace zelvor
