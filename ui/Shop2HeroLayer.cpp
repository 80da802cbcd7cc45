/*
 * Shows the hero skins as a scrolling grid of cards beside a diamond counter, and handles choosing
 * and buying them. The skin dictionary held by GameManager says what is open and what it costs;
 * the user defaults hold the diamonds and the current skin. Touches either drag the grid or, if
 * the finger stayed close, reach selectSkin, which buys if needed, stores the choice, rebuilds the
 * grid and colours the chosen card. init ends with the same call, so it needs the grid and counter
 * built first. Nodes are held weakly because rebuilding replaces them.
 */
#include "ui/Shop2HeroLayer.h"

#include <algorithm>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/SceneChange.h"

namespace zelvor {

namespace {

constexpr int kColumns = 5;
// A finger that travels further than this from where it went down is
// dragging the grid, not choosing a card.
constexpr float kDragDistance = 10;

// Limits the drawn text alone; selectSkin charges the full number from the entry.
constexpr size_t kPriceDigits = 9;

engine::Label* ttfLabel(const std::string& text, float size) {
    return engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                        engine::TextHAlignment::Left, engine::TextVAlignment::Top);
}

}  // namespace

// The scene comes back empty if the layer cannot be made, and null if the scene itself cannot.
engine::Scene* Shop2HeroLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (scene) {
        if (Shop2HeroLayer* layer = create())
            scene->addChild(layer);
    }
    return scene;
}

Shop2HeroLayer* Shop2HeroLayer::create() {
    return engine::createAutoreleased<Shop2HeroLayer>();
}

Shop2HeroLayer::~Shop2HeroLayer() {
    // The listener's callbacks hold a bare pointer to this layer, so it is taken off the
    // dispatcher before the layer goes. The director is checked because it may already be gone at
    // shutdown.
    if (touchListener) {
        if (engine::Director* director = engine::Director::getInstance())
            director->getEventDispatcher()->removeEventListener(touchListener.get());
    }
}

bool Shop2HeroLayer::init() {
    if (!engine::Layer::init())
        return false;
    // Both builders below place their nodes by winSize, so it is read first.
    winSize = engine::Director::getInstance()->getWinSize();
    skinGrid = nullptr;

    addMenu();
    addHeroSkins();

    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    if (listener) {
        listener->onTouchesBegan = [this](const auto& touches) { onTouchesBegan(touches); };
        listener->onTouchesMoved = [this](const auto& touches) { onTouchesMoved(touches); };
        listener->onTouchesEnded = [this](const auto& touches) { onTouchesEnded(touches); };
        listener->onTouchesCancelled = [this](const auto& touches) { onTouchesCancelled(touches); };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(listener, this);
        touchListener = listener;
    }
    // Escape goes back, as the back button does.
    if (auto* keys = engine::EventListenerKeyboard::create()) {
        keys->onKeyPressed = [this](engine::KeyCode key) {
            if (key == engine::KeyCode::Escape)
                clickBack(nullptr);
        };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(keys, this);
    }

    // Highlights the current card and refreshes the counter, as a tap on it would.
    selectSkin(
        engine::Director::getInstance()->getUserDefault()->getStringForKey("currentSkin", "hero1"));
    return true;
}

void Shop2HeroLayer::addMenu() {
    const float W = winSize.width, H = winSize.height;

    if (auto* background = engine::GradientLayer::create(engine::Color4B(172, 213, 207, 255),
                                                         engine::Color4B(6, 156, 173, 255)))
        addChild(background);

    auto* back = CustomMenuItemImage::create("menus/buttonBack.png",
                                             [this](engine::Ref* sender) { clickBack(sender); });
    if (back) {
        // Drawn smaller at rest; its resting (koef) scale stays 1.0, so a press
        // leaves it at full size.
        back->setScale(0.8f);
        const engine::Size size = back->getContentSize();
        back->setPosition(0.7f * size.width, H - 0.7f * size.height);
        if (auto* menu = engine::Menu::create(back)) {
            menu->setPosition(0, 0);
            addChild(menu);
        }
    }

    if (auto* icon = engine::Sprite::createWithSpriteFrameName("diamond2.png")) {
        icon->setPosition(W - 50 * k(), H - 50 * k());
        icon->setScale(1.3f);
        addChild(icon);
    }

    const int owned =
        engine::Director::getInstance()->getUserDefault()->getIntegerForKey("countDiamonds", 0);
    auto* label = ttfLabel(std::to_string(owned), 50 * k());
    // selectSkin rewrites the number through this pointer after a purchase.
    diamondLabel = label;
    if (label) {
        // Anchored at its right edge, the number grows to the left as it gains digits and keeps
        // clear of the icon.
        label->setAnchorPoint(engine::Vec2(1, 0.5f));
        label->setTextColor(engine::Color4B(149, 0, 92, 255));
        label->setPosition(W - 85 * k(), H - 50 * k());
        addChild(label);
    }
}

// Replaces the grid with a new one built from the skin dictionary, so a skin just bought appears
// open. The scroll position is lost and no card is highlighted; selectSkin colours the cards
// afterwards.
void Shop2HeroLayer::addHeroSkins() {
    const float W = winSize.width, H = winSize.height;

    if (engine::Node* old = skinGrid.get())
        old->removeFromParent();
    auto* grid = engine::Node::create();
    skinGrid = grid;
    if (!grid)
        return;
    addChild(grid);

    const int cell = trunc(120 * k());
    engine::Array* skins =
        GameManager::getObjectForType(GameManager::shared()->getSkinsDict(), "skins");
    // A missing skin list gives an empty grid.
    const size_t count = skins ? skins->count() : 0;
    for (size_t index = 0; index < count; ++index) {
        const int i = static_cast<int>(index);
        // Cards fill a row from the left, then go down a row. With k() at 1, index 7 is column 2
        // of row 1: x is 2 * 140 = 280 and y is H - 2 * 120 - 10, or H - 250.
        const int x = trunc((i % kColumns) * (cell + 20 * k()));
        const int y = trunc(H - ((i / kColumns) + 1) * 120 * k() - 10 * k());

        auto* card = engine::Sprite::create("menus/buttonSkinShopBkg.png");
        if (!card)
            continue;
        // The position is the card's lower left corner. onTouchesEnded builds its hit rectangle
        // from position and size, so another anchor would shift the area that answers taps.
        card->setAnchorPoint(engine::Vec2(0, 0));
        card->setPosition(x, y);
        grid->addChild(card);
        const float cw = card->getContentSize().width, ch = card->getContentSize().height;

        // An item that is not a dictionary gives null here and in the four fields below, and ends
        // up as an empty card.
        auto* entry = dynamic_cast<engine::Dictionary*>(skins->getObjectAtIndex(index));
        engine::String* name = entry ? entry->stringForKey("name") : nullptr;
        engine::String* filename = entry ? entry->stringForKey("filename") : nullptr;
        engine::String* price = entry ? entry->stringForKey("price") : nullptr;
        engine::String* isOpen = entry ? entry->stringForKey("isOpen") : nullptr;
        // An entry missing any of these stays an empty card without a name.
        if (name && filename && price && isOpen) {
            // Any text other than exactly "true" leaves the card locked.
            if (isOpen->isEqual("true")) {
                if (auto* picture = engine::Sprite::create(filename->getString())) {
                    picture->setPosition(cw / 2, ch / 2);
                    picture->setScale(1.5f);
                    card->addChild(picture);
                }
            } else {
                // Locked: the hero it would buy, dimmed, over its price.
                if (auto* picture = engine::Sprite::create(filename->getString())) {
                    picture->setPosition(0.5f * cw, 0.58f * ch);
                    picture->setScale(1.1f);
                    picture->setColor(kLockedHeroTint);
                    picture->setOpacity(kLockedHeroOpacity);
                    card->addChild(picture);
                }
                addPriceRow(card, price->getString());
            }
            // The name links the card to its entry: a tap passes it to selectSkin, and showShortBy
            // and the highlight find the card by it.
            card->setName(name->getString());
        }
        // The last card decides: width to its right edge, height from the
        // window's bottom down to its top (negative while it lies above).
        grid->setContentSize(engine::Size(x + cw, -(y + ch)));
    }

    grid->setPosition((W - grid->getContentSize().width) * 0.5f, 0);
}

// Lays out number and icon from x = 0 while adding up their width, then centres the whole row. On
// a card 120 wide with k() at 1, a number 40 wide and an icon 30 wide give 40 + 4 + 18 = 62, so
// the row starts at 60 - 31 = 29.
void Shop2HeroLayer::addPriceRow(engine::Node* card, const std::string& price) {
    const float cw = card->getContentSize().width, ch = card->getContentSize().height;
    auto* row = engine::Node::create();
    if (!row)
        return;
    row->setName(kPriceRowName);
    card->addChild(row);
    // A price from the file is drawn at most kPriceDigits long.
    float width = 0;
    // The cut is made with utf8Prefix instead of by plain bytes, as the price is text from a file.
    auto* cost = ttfLabel(engine::utf8Prefix(price, kPriceDigits), 30 * k());
    if (cost) {
        cost->setTextColor(engine::Color4B(148, 1, 90, 255));
        cost->setAnchorPoint(engine::Vec2(0, 0.5f));
        row->addChild(cost);
        width = cost->getContentSize().width + 4 * k();
    }
    if (auto* diamond = engine::Sprite::createWithSpriteFrameName("diamond2.png")) {
        diamond->setScale(0.6f);
        const float iconWidth = diamond->getContentSize().width * 0.6f;
        diamond->setPosition(width + iconWidth / 2, 0);
        row->addChild(diamond);
        width += iconWidth;
    }
    // Number and icon centred together under the hero.
    row->setPosition(trunc(0.5f * cw - width / 2), trunc(0.2f * ch));
    // showShortBy works out the row's resting place from this width, so it must match the width
    // used for centring.
    row->setContentSize(engine::Size(width, 0));
}

// Expects a positive number of missing diamonds, as selectSkin passes. If no card has the name,
// nothing changes and an earlier message stays.
void Shop2HeroLayer::showShortBy(const std::string& name, long long missing) {
    engine::Node* grid = skinGrid.get();
    engine::Node* card = grid ? grid->getChildByName(name) : nullptr;
    if (!card)
        return;
    // One message at a time, on the card last tapped.
    for (engine::Node* other : grid->getChildren())
        if (engine::Node* old = other->getChildByName(kShortByName))
            old->removeFromParent();

    // Reduced motion leaves out the shake but not the message.
    if (engine::Node* row = card->getChildByName(kPriceRowName);
        row && !PlayerSettings::current().reducedMotion()) {
        // The shake ends where it began, however often the card is tapped.
        const float x =
            trunc(0.5f * card->getContentSize().width - row->getContentSize().width / 2);
        // A shake still running is stopped and the row put back before a new one starts; otherwise
        // the new moves would begin from wherever the old one had got to.
        row->stopActionByTag(kShakeActionTag);
        row->setPositionX(x);
        const float d = 5 * k();
        // The moves cancel out: with d at 5 the row goes to -5, +5, -5 and back to 0 in 0.24
        // seconds. The last step sets x outright, so rounding in the moves cannot add up.
        auto* shake =
            engine::Sequence::create(engine::MoveBy::create(0.04f, engine::Vec2(-d, 0)),
                                     engine::MoveBy::create(0.08f, engine::Vec2(2 * d, 0)),
                                     engine::MoveBy::create(0.08f, engine::Vec2(-2 * d, 0)),
                                     engine::MoveBy::create(0.04f, engine::Vec2(d, 0)),
                                     engine::CallFunc::create([row, x] { row->setPositionX(x); }));
        // The tag is what lets the next tap find and stop this shake.
        shake->setTag(kShakeActionTag);
        row->runAction(shake);
    }

    const std::string text =
        std::to_string(missing) + (missing == 1 ? " more diamond" : " more diamonds");
    if (auto* label = ttfLabel(text, 17 * k())) {
        label->setName(kShortByName);
        label->setTextColor(engine::Color4B(255, 255, 255, 255));
        label->enableShadow(engine::Color4B(120, 0, 70, 255), engine::Size(1, -1), 0);
        label->setPosition(0.5f * card->getContentSize().width,
                           0.88f * card->getContentSize().height);
        card->addChild(label);
        // The message stays for 1.2 seconds, fades for 0.3 and then removes itself, unless another
        // tap clears it sooner.
        label->runAction(engine::Sequence::create(engine::DelayTime::create(1.2f),
                                                  engine::FadeTo::create(0.3f, 0),
                                                  engine::RemoveSelf::create()));
    }
}

void Shop2HeroLayer::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    // Starts a new gesture. The flag is not cleared anywhere else, so a finger that wanders off
    // and returns to its start still counts as a drag.
    isDrag = false;
}

void Shop2HeroLayer::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    engine::Node* grid = skinGrid.get();
    if (touches.empty() || !grid)
        return;
    // Just the first touch counts; further fingers neither move the grid nor choose.
    engine::Touch* touch = touches.front();
    if (touch->getLocation().distance(touch->getStartLocation()) > kDragDistance * k())
        isDrag = true;

    // The grid follows the step since the last event, even before the distance is enough to make
    // it a drag.
    const float newY =
        grid->getPositionY() + (touch->getLocation().y - touch->getPreviousLocation().y);
    // The content height is minus the top of the last card, so it grows as the list runs below the
    // window. With k() at 1, a last card at y = -130 and 120 high gives 10, so upper is 160 and
    // that card can rise to y = 30.
    const float upper = grid->getContentSize().height + 150 * k();
    // A negative limit means the cards fit, and the grid stays at 0. The branch is also needed
    // because std::clamp is undefined when its upper bound is below its lower one.
    if (upper < 0)
        grid->setPositionY(0);
    else
        grid->setPositionY(trunc(std::clamp(newY, 0.0f, upper)));
}

void Shop2HeroLayer::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    engine::Node* grid = skinGrid.get();
    if (touches.empty() || !grid)
        return;
    engine::Touch* touch = touches.front();
    // Measured again here, since the finger may have travelled further after the last move event.
    if (touch->getLocation().distance(touch->getStartLocation()) > kDragDistance * k())
        isDrag = true;
    if (isDrag)
        return;

    // In the grid's own space the cards keep their positions however far the grid is scrolled.
    const engine::Vec2 p = grid->convertToNodeSpace(touch->getLocation());
    // selectSkin rebuilds the grid: walk a copy and stop at the first hit.
    const std::vector<engine::Node*> cards = grid->getChildren();
    for (engine::Node* card : cards) {
        if (engine::Rect(card->getPosition(), card->getContentSize()).containsPoint(p)) {
            selectSkin(card->getName());
            return;
        }
    }
}

// The name is taken by value: addHeroSkins drops the tapped card, and a reference to its name
// could dangle before the highlight loop compares it.
void Shop2HeroLayer::selectSkin(std::string name) {
    GameManager* gm = GameManager::shared();
    engine::UserDefault* settings = engine::Director::getInstance()->getUserDefault();
    int owned = settings->getIntegerForKey("countDiamonds", 0);

    bool selectable = false;
    engine::Dictionary* entry =
        GameManager::getObjectForTypeAndName(gm->getSkinsDict(), "skins", name);
    engine::String* price = entry ? entry->stringForKey("price") : nullptr;
    engine::String* isOpen = entry ? entry->stringForKey("isOpen") : nullptr;
    // For an unknown name, or an entry without price or state, nothing is chosen and the counter
    // is merely written again.
    if (price && isOpen) {
        if (isOpen->isEqual("true")) {
            selectable = true;
        } else {
            // A negative price costs nothing; one beyond int is never affordable.
            const long long cost = std::max(0LL, price->longValue());
            // Too expensive: nothing changes and no sound, but the card says
            // how many diamonds are missing.
            if (cost > owned) {
                // With 30 diamonds and a price of 50 this reports 20. A price equal to what is
                // owned passes and leaves 0.
                showShortBy(name, cost - owned);
                return;
            }
            // The entry is opened in the shared dictionary before addHeroSkins reads it below, so
            // the new card is drawn unlocked.
            entry->setString("true", "isOpen");
            // The cast cannot overflow, because the cost is no greater than owned, which is an
            // int.
            owned -= static_cast<int>(cost);
            settings->setIntegerForKey("countDiamonds", owned);
            // The purchase lives in two places: the diamond count is written here and the opened
            // skin by saveSkinsDict.
            settings->flush();
            gm->saveSkinsDict();
            selectable = true;
        }
    }

    if (selectable) {
        settings->setStringForKey("currentSkin", name);
        settings->flush();
        // Rebuilding has to come before the colouring, which would otherwise go to cards about to
        // be dropped.
        addHeroSkins();
        if (engine::Node* grid = skinGrid.get()) {
            for (engine::Node* card : grid->getChildren()) {
                const bool chosen = card->getName() == name;
                card->setColor(chosen ? kChosenCardColor : engine::Color3B::WHITE);
                card->setOpacity(chosen ? kChosenCardOpacity : kOtherCardOpacity);
            }
        }
        // Opening the shop also gets here, through init, when the stored skin is selectable.
        gm->playSoundButton();
    }

    if (engine::Label* label = diamondLabel.get())
        label->setString(std::to_string(owned));
}

// The sender is not used, which lets the Escape handler pass null.
void Shop2HeroLayer::clickBack(engine::Ref* sender) {
    engine::Director::getInstance()->replaceScene(
        menuTransition(1.0f, PlayInterfaceLayer::createScene(true)));
}

}  // namespace zelvor
