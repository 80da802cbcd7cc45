/*
 * Shows a modal box for typing the player's name and passes the text to the online client.
 * askOver() puts it up; init() builds the title, edit box, OK button and error line, then starts
 * the per-frame update. Both Enter and OK end in confirm(), which hands over the name but leaves
 * the overlay standing. update() watches the client: it closes the overlay once a player exists
 * and until then shows the client's error, so another name can be tried.
 */
#include "ui/NameLayer.h"

#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "online/OnlineClient.h"

namespace zelvor {

namespace {
// Higher than the 180 at which openBoards() adds the boards to the same parent, so the question
// lies over them.
constexpr int kNameLayerZOrder = 190;
constexpr const char* kPlayerNameKey = "playerName";
}  // namespace

NameLayer* NameLayer::create() {
    return engine::createAutoreleased<NameLayer>();
}

// The cast over the direct children finds a question that is already up, so repeated calls do not
// stack boxes. A null parent does nothing.
void NameLayer::askOver(engine::Node* parent) {
    if (!parent)
        return;
    for (engine::Node* child : parent->getChildren()) {
        if (dynamic_cast<NameLayer*>(child))
            return;
    }
    if (NameLayer* layer = create())
        parent->addChild(layer, kNameLayerZOrder);
}

bool NameLayer::init() {
    if (!ModalLayer::init())
        return false;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width, H = win.height;
    if (auto* dim = engine::ColorLayer::create(engine::Color4B(2, 30, 45, 200)))
        addChild(dim);
    if (auto* title = engine::Label::createWithTTF("Your name on the boards", kFontFile, 40 * k(),
                                                   engine::Size(), engine::TextHAlignment::Left,
                                                   engine::TextVAlignment::Top)) {
        title->setPosition(0.5f * W, 0.5f * H + 90 * k());
        addChild(title);
    }
    auto* edit = engine::EditBox::create(engine::Size(420 * k(), 60 * k()), "editor/whiteRect.png");
    if (!edit)
        return false;
    edit->setPosition(0.5f * W - 210 * k(), 0.5f * H);
    // Anchored at its left edge, the box runs from 210 k() left of the window's middle to 210 k()
    // right of it. The OK button, 120 k() wide and centred at 290 k(), starts at 230 k(), which
    // leaves a gap of 20 k().
    edit->setAnchorPoint(engine::Vec2(0, 0.5f));
    edit->setPlaceHolder("enter name");
    edit->setFontColor(engine::Color3B(70, 70, 70));
    edit->setMaxLength(20);
    addChild(edit);
    box = edit;
    // Enter (the box lets go of the focus) takes the name.
    edit->setOnFocusChanged([this](engine::EditBox* b) {
        if (!b->hasFocus() && !b->getText().empty())
            confirm();
    });

    auto* ok = engine::MenuItem::create([this](engine::Ref*) { confirm(); });
    auto* okText =
        engine::Label::createWithTTF("OK", kFontFile, 40 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (ok && okText) {
        ok->setContentSize(engine::Size(120 * k(), 70 * k()));
        okText->setPosition(60 * k(), 35 * k());
        ok->addChild(okText);
        ok->setPosition(0.5f * W + 290 * k(), 0.5f * H);
        if (auto* menu = engine::Menu::create(ok)) {
            menu->setPosition(0, 0);
            addChild(menu);
        }
    }
    if (auto* line = engine::Label::createWithTTF(" ", kFontFile, 24 * k(), engine::Size(),
                                                  engine::TextHAlignment::Left,
                                                  engine::TextVAlignment::Top)) {
        line->setPosition(0.5f * W, 0.5f * H - 70 * k());
        line->setTextColor(engine::Color4B(255, 160, 200, 255));
        addChild(line);
        error = line;
    }
    edit->setFocus(true);
    scheduleUpdate();
    return true;
}

void NameLayer::update(float) {
    OnlineClient* online = GameManager::shared()->getOnline();
    if (!online) {
        close();
        return;
    }
    if (online->hasPlayer()) {
        close();
        return;
    }
    const std::string why = online->nameError().empty() ? " " : online->nameError();
    // Runs each frame, so the label is touched only when the message changes; a single space
    // stands for no error.
    if (engine::Label* l = error.get(); l && l->getString() != why)
        l->setString(why);
}

// Does nothing without a box, a client or any text, nor once a player exists, so a late focus
// change cannot choose a second name. The name is stored only when no error stands right after
// chooseName().
void NameLayer::confirm() {
    engine::EditBox* b = box.get();
    OnlineClient* online = GameManager::shared()->getOnline();
    if (!b || !online || online->hasPlayer() || b->getText().empty())
        return;
    const std::string name = b->getText();
    online->chooseName(name);
    if (online->nameError().empty()) {
        engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
        store->setStringForKey(kPlayerNameKey, name);
        store->flush();
    }
}

void NameLayer::close() {
    if (engine::EditBox* b = box.get())
        b->setFocus(false);
    removeFromParent();
}

}  // namespace zelvor
