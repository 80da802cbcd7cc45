#include "ui/QuitPromptLayer.h"

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

namespace {

// The game over panel's ink, so the question reads as one of the game's panels.
const engine::Color3B kPanelText(2, 59, 88);

}  // namespace

QuitPromptLayer* QuitPromptLayer::create() {
    return engine::createAutoreleased<QuitPromptLayer>();
}

bool QuitPromptLayer::init() {
    if (!ModalLayer::init())
        return false;
    const engine::Size win = engine::Director::getInstance()->getWinSize();

    if (auto* dim = engine::ColorLayer::create(engine::Color4B(0, 0, 0, 0))) {
        addChild(dim);
        dim->runAction(engine::FadeTo::create(0.2f, 120));
    }
    engine::Sprite* panel = engine::Sprite::create("menus/scoreBkg.png");
    if (panel) {
        panel->setPosition(0.5f * win.width, 0.5f * win.height);
        panel->setScale(0.8f);
        addChild(panel);
        panel->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.0f)));
    }
    auto* label =
        engine::Label::createWithTTF("Quit? (Y/N)", kFontFile, 45 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (label) {
        label->setColor(kPanelText);
        if (panel) {
            const engine::Size size = panel->getContentSize();
            label->setPosition(0.5f * size.width, 0.5f * size.height);
            panel->addChild(label);
        } else {
            label->setPosition(0.5f * win.width, 0.5f * win.height);
            addChild(label);
        }
        question = label;
    }
    return true;
}

void QuitPromptLayer::answer(bool quit) {
    if (quit) {
        engine::Director::getInstance()->requestQuit();
        return;
    }
    removeFromParent();
}

void QuitPromptLayer::anyClick(engine::Ref*) {
    answer(false);
}

}  // namespace zelvor
