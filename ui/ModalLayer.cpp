#include "ui/ModalLayer.h"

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

}  // namespace zelvor
