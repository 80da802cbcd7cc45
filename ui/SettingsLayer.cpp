/*
 * Builds a card of settings in which a change takes effect at once, with no confirming step. init
 * describes the switches as data, a getter and a setter for each, and addRows turns them into
 * toggles, then adds the name box, the game speed button and a note. Setters write to
 * PlayerSettings or the user defaults, and some then tell GameManager to apply the result. The
 * card, name box and speed label are held weakly, so they are checked before use. A tap outside
 * and Escape both end in close.
 */
#include "ui/SettingsLayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "online/OnlineClient.h"
#include "ui/CustomChoiseMenuItemImage.h"
#include "ui/CustomMenuItemImage.h"

namespace zelvor {

namespace {

const engine::Color4B kInk(2, 59, 88, 255);

engine::Label* ttfLabel(const std::string& text, float size) {
    return engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                        engine::TextHAlignment::Left, engine::TextVAlignment::Top);
}

}  // namespace

SettingsLayer* SettingsLayer::create() {
    return engine::createAutoreleased<SettingsLayer>();
}

bool SettingsLayer::init() {
    if (!ModalLayer::init())
        return false;
    addDimmer(120, 0.2f);
    engine::Sprite* panel = addCard("menus/settingsBkg.png");
    // Without the card there are no rows and no Escape listener, but the layer still counts as
    // built.
    if (!panel)
        return true;
    // addRows takes its parent from this member, so it has to be set before the call below.
    card = panel;

    const float cw = panel->getContentSize().width, ch = panel->getContentSize().height;
    if (auto* title = ttfLabel("Settings", 40 * k())) {
        title->setTextColor(kInk);
        title->setPosition(0.5f * cw, ch - 36 * k());
        panel->addChild(title);
    }

    GameManager* gm = GameManager::shared();
    // The list order is the order on the card. In the two sound rows the new flag is set before
    // applyVolumes runs. Vibration passes canVibrate as its shown value, so a device without it
    // gets no such row.
    addRows({
        {kEffectsRow, "Sound effects", [] { return PlayerSettings::current().effectsOn(); },
         [gm](bool on) {
             PlayerSettings::current().setEffectsOn(on);
             gm->applyVolumes();
         }},
        {kMusicRow, "Music", [] { return PlayerSettings::current().musicOn(); },
         [gm](bool on) {
             PlayerSettings::current().setMusicOn(on);
             gm->applyVolumes();
         }},
        {kReducedMotionRow, "Reduced motion",
         [] { return PlayerSettings::current().reducedMotion(); },
         [](bool on) { PlayerSettings::current().setReducedMotion(on); }},
        {kVibrationRow, "Vibration", [] { return PlayerSettings::current().vibrationOn(); },
         [](bool on) { PlayerSettings::current().setVibrationOn(on); },
         engine::Director::getInstance()->canVibrate()},
        {kGhostRow, "Ghost of a listed run",
         [] {
             // With nothing stored yet the ghost counts as on.
             return engine::Director::getInstance()->getUserDefault()->getBoolForKey(kGhostKey,
                                                                                     true);
         },
         [](bool on) {
             engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
             store->setBoolForKey(kGhostKey, on);
             store->flush();
         },
         true},
    });

    if (auto* keys = engine::EventListenerKeyboard::create()) {
        keys->onKeyPressed = [this](engine::KeyCode key) {
            // Escape in the name box leaves the box first.
            if (key == engine::KeyCode::Escape && !engine::EditBox::getFocused())
                close();
        };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(keys, this);
    }
    return true;
}

void SettingsLayer::addRows(const std::vector<SwitchRow>& switches) {
    engine::Sprite* panel = card.get();
    if (!panel)
        return;
    const float cw = panel->getContentSize().width, ch = panel->getContentSize().height;
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    menu->setPosition(0, 0);
    panel->addChild(menu);

    // Rows from under the title band down: the switches, the player's name,
    // then the game speed and its note; closer together when there are many.
    int rows = 2;
    // The count starts at 2 for the name and speed rows. A hidden switch adds nothing, so the
    // others share its space.
    for (const SwitchRow& row : switches)
        rows += row.shown ? 1 : 0;
    const float top = ch - 64 * k();
    // A row is at most 64 * k() high and shrinks when the card is too short. With k() at 1, a card
    // 500 high and five switches shown, top is 436 and rows is 7, so the height is (436 - 40) /
    // 7.5 = 52.8. The extra half row leaves room for the note.
    const float rowHeight =
        std::min(64 * k(), (top - 40 * k()) / (static_cast<float>(rows) + 0.5f));
    // Gives the middle of row i, counted from the top. In the same example row 0 lies at 436 -
    // 0.75 * 52.8, cut to 396, and the speed row, number 6, at 79.
    auto rowY = [&](int i) { return trunc(top - (static_cast<float>(i) + 0.75f) * rowHeight); };
    auto addTitle = [&](const std::string& text, float y) {
        if (auto* label = ttfLabel(text, 30 * k())) {
            label->setTextColor(kInk);
            label->setAnchorPoint(engine::Vec2(0, 0.5f));
            label->setPosition(0.08f * cw, y);
            panel->addChild(label);
        }
    };
    int i = 0;
    for (const SwitchRow& row : switches) {
        if (!row.shown)
            continue;
        // The index moves on for shown rows alone, so a hidden switch leaves no gap.
        const float y = rowY(i++);
        addTitle(row.title, y);
        // The setter is copied into the callback because the list of rows is a temporary of init
        // and is gone by the time the switch is tapped.
        auto set = row.set;
        auto* toggle = CustomChoiseMenuItemImage::create(
            "menus/switchOn.png", "menus/switchOff.png", [set](engine::Ref* sender) {
                // The switch has flipped already: its state is the new choice.
                if (auto* s = dynamic_cast<CustomChoiseMenuItemImage*>(sender))
                    set(s->getIsActive());
            });
        if (!toggle)
            continue;
        toggle->setName(row.name);
        // The stored value goes in before changeImage is called, so the picture can follow it.
        toggle->setIsActive(row.get());
        toggle->changeImage();
        toggle->setPosition(0.84f * cw, y);
        menu->addChild(toggle);
    }

    {
        // The name others see on the boards.
        const float nameY = rowY(i++);
        addTitle("Your name", nameY);
        auto* box =
            engine::EditBox::create(engine::Size(0.4f * cw, 40 * k()), "editor/whiteRect.png");
        if (box) {
            box->setName(kNameRow);
            box->setAnchorPoint(engine::Vec2(1, 0.5f));
            box->setPosition(0.93f * cw, nameY);
            box->setFontColor(engine::Color3B(2, 59, 88));
            box->setMaxLength(kMaxPlayerName);
            box->setPlaceHolder("type a name");
            // The stored name is filled in before the change handler is attached, so this step
            // cannot write back to the store.
            box->setText(engine::Director::getInstance()->getUserDefault()->getStringForKey(
                kPlayerNameKey, ""));
            // Each edit is stored in its filtered form while the box keeps what was typed: "a?b"
            // stays in the box and "ab" is stored.
            box->setOnTextChanged([](engine::EditBox* b) { storePlayerName(b->getText()); });
            // Online, a name is the player's listing: it is taken when typed
            // and then stays (the boards know the player by it).
            OnlineClient* online = GameManager::shared()->getOnline();
            // With a player already known online, the client's name replaces the stored one and no
            // handler for choosing a name is attached. Without an online client the name is just
            // stored locally.
            if (online && online->hasPlayer()) {
                box->setText(online->playerName());
                box->setFocus(false);
            } else if (online) {
                // The name is sent when the box loses focus, not at each key. The client is
                // fetched again and hasPlayer asked again, since both may have changed since the
                // card was built. A name that filters to nothing is not sent.
                box->setOnFocusChanged([](engine::EditBox* b) {
                    OnlineClient* client = GameManager::shared()->getOnline();
                    const std::string name = playerNameFrom(b->getText());
                    if (!b->hasFocus() && client && !client->hasPlayer() && !name.empty())
                        client->chooseName(name);
                });
            }
            panel->addChild(box);
            nameBox = box;
        }
    }

    const float y = rowY(i++);
    addTitle("Game speed (assist)", y);
    auto* speed = CustomMenuItemImage::create(
        "menus/buttonValue.png", [this](engine::Ref* sender) { clickGameSpeed(sender); });
    if (speed) {
        speed->setName(kGameSpeedRow);
        speed->setPosition(0.84f * cw, y);
        menu->addChild(speed);
        // The label starts empty; showGameSpeed fills it through speedLabel, which must be set by
        // then.
        if (auto* value = ttfLabel("", 26 * k())) {
            value->setPosition(0.5f * speed->getContentSize().width,
                               0.55f * speed->getContentSize().height);
            speed->addChild(value);
            speedLabel = value;
        }
        showGameSpeed();
    }
    // The index is not moved on here. The quarter row added puts the note three quarters of a row
    // under the speed row, at about 39 in the example above.
    const float noteY = rowY(i) + 0.25f * rowHeight;
    if (auto* note = ttfLabel("Slower runs keep a best of their own", 20 * k())) {
        note->setTextColor(engine::Color4B(2, 59, 88, 170));
        note->setPosition(0.5f * cw, noteY);
        panel->addChild(note);
    }
}

// Filters first, trims second and cuts to length last. "  Ann?e  " becomes "  Anne  ", whose first
// and last letters sit at 2 and 5, so substr(2, 4) gives "Anne". Spaces inside the name stay.
std::string SettingsLayer::playerNameFrom(const std::string& typed) {
    // Letters, digits, spaces, '-' and '_' (the boards' names), trimmed.
    std::string name;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    for (unsigned char c : typed)
        if (std::isalnum(c) || c == ' ' || c == '-' || c == '_')
            name += static_cast<char>(c);
    const size_t first = name.find_first_not_of(' ');
    // Nothing but spaces, or nothing at all, is left.
    if (first == std::string::npos)
        return "";
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    return name.substr(0, kMaxPlayerName);
}

void SettingsLayer::storePlayerName(const std::string& typed) {
    engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
    store->setStringForKey(kPlayerNameKey, playerNameFrom(typed));
    store->flush();
}

void SettingsLayer::clickGameSpeed(engine::Ref* sender) {
    PlayerSettings chosen = PlayerSettings::current();
    // The change is made through a local object, while showGameSpeed asks
    // PlayerSettings::current() again. The label therefore depends on the setter having stored the
    // value.
    chosen.setGameSpeed(PlayerSettings::nextGameSpeed(chosen.gameSpeed()));
    GameManager::shared()->applyGameSpeed();
    showGameSpeed();
}

void SettingsLayer::showGameSpeed() {
    if (engine::Label* value = speedLabel.get()) {
        // Sixteen bytes hold any 32-bit int with its sign, the percent sign and the closing zero.
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", PlayerSettings::current().gameSpeed());
        value->setString(text);
    }
}

void SettingsLayer::close() {
    // The card may be the last owner of what the callback reaches.
    engine::RefPtr<SettingsLayer> keep(this);
    // Focus is taken from the name box first, while the box and its handlers are still in place.
    // onClose follows, so it sees the name as last stored, and removal comes at the end.
    if (engine::EditBox* box = nameBox.get(); box && box->hasFocus())
        box->setFocus(false);
    if (onClose)
        onClose();
    removeFromParent();
}

}  // namespace zelvor
