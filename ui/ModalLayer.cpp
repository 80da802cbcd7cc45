#include "ui/ModalLayer.h"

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
    tapItem->setContentSize(winSize);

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
