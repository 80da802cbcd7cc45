/*
 * Asks whether to quit, on a card over a dimmed scene. init() puts the base's tap catcher at the
 * bottom, then the dimmer, the card and, on the card, the question and two buttons. Each way of
 * answering here ends in answer(): the buttons pass their own choice, and a tap beside the card
 * counts as no.
 */
#include "ui/QuitPromptLayer.h"

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "ui/CustomMenuItemImage.h"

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
    addDimmer(120, 0.2f);
    engine::Sprite* panel = addCard("menus/scoreBkg.png");
    auto* label =
        engine::Label::createWithTTF("Quit? (Y/N)", kFontFile, 45 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (label) {
        label->setColor(kPanelText);
        // On the card the label uses card coordinates and scales with its pop-in. If the image is
        // missing, the question stands in the window's middle without buttons, and a tap still
        // answers no.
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
    // The keys stay; a mouse or a finger answers here.
    if (panel) {
        const engine::Size size = panel->getContentSize();
        auto* no = CustomMenuItemImage::create("menus/buttonNo.png",
                                               [this](engine::Ref*) { answer(false); });
        auto* yes = CustomMenuItemImage::create("menus/buttonYes.png",
                                                [this](engine::Ref*) { answer(true); });
        // Added after the tap item that addCard() puts on the card, so the buttons lie above it
        // and are asked first. A tap on the rest of the card does nothing, as no onCardTap was
        // given.
        if (auto* buttons = engine::Menu::create()) {
            buttons->setPosition(0, 0);
            panel->addChild(buttons);
            if (no) {
                no->setName(kNoName);
                no->setPosition(0.27f * size.width, 0.22f * size.height);
                buttons->addChild(no);
            }
            if (yes) {
                yes->setName(kYesName);
                yes->setPosition(0.73f * size.width, 0.22f * size.height);
                buttons->addChild(yes);
            }
        }
    }
    return true;
}

// A yes only requests the quit and leaves the overlay up. A no removes the overlay, which may
// destroy it, so nothing may use its members after that call.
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
