// The skin shop: the card grid, buying and choosing, the drag, and the chosen
// skin reaching the next play scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/data/Plist.h"
#include "engine/director/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/MainMenuLayer.h"
#include "ui/Shop2HeroLayer.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::GameManager;
using zelvor::Shop2HeroLayer;

namespace {

constexpr int kTransitionFrames = 64;  // 1.0 s and some slack

// One skin list entry; a null field is left out of the entry.
struct Skin {
    // The entries only borrow their text, so every string must outlive the call to skinList. The
    // name is also the one the card is looked up by in the grid.
    const char* name;
    const char* filename;
    // Kept as text, as in the property list, so that a test can give prices no int can hold or
    // that are no number at all.
    const char* price;
    const char* isOpen;
};

// Builds the tree the shop reads: a root dictionary whose "skins" array holds one dictionary per
// skin, in the order given, which is also the order of the cards. The setters take the value first
// and the key second.
engine::Dictionary* skinList(const std::vector<Skin>& skins) {
    auto* array = engine::Array::create();
    for (const Skin& s : skins) {
        auto* entry = engine::Dictionary::create();
        // A null field leaves the key out altogether, while an empty string is stored as a present
        // but empty value; tests use both, and the shop treats them differently.
        if (s.name)
            entry->setString(s.name, "name");
        if (s.filename)
            entry->setString(s.filename, "filename");
        if (s.price)
            entry->setString(s.price, "price");
        if (s.isOpen)
            entry->setString(s.isOpen, "isOpen");
        entry->setString("square", "type");
        array->addObject(entry);
    }
    auto* root = engine::Dictionary::create();
    root->setObject(array, "skins");
    return root;
}

// Makes n owned, free skins named hero1 to hero<n>, all with the same picture, for tests that care
// about the layout only. The result is good until the next call, which clears the names its
// entries point to.
std::vector<Skin> manySkins(int n) {
    // Static, so that the c_str() pointers in the returned entries still point to living strings
    // after the return.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < n; ++i)
        names.push_back("hero" + std::to_string(i + 1));
    std::vector<Skin> out;
    // A second loop on purpose: the pointers are taken once the list of names has stopped growing,
    // since a push_back that reallocates would move the strings and leave earlier pointers
    // dangling.
    for (int i = 0; i < n; ++i)
        out.push_back({names[i].c_str(), "hero1.png", "0", "true"});
    return out;
}

}  // namespace

class Shop : public EngineFixture {
  protected:
    // The base set-up and boot() come first, because the lines after them already use the
    // director.
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        director()->getFileUtils()->addSearchPath("ipad");
        GameManager::shared();
    }

    // Puts the skin list, the diamonds and the chosen skin in place before the scene is created,
    // so that the shop opens on them. Calling it again within a test starts over with a fresh
    // shop, which the table-driven tests do for each case.
    Shop2HeroLayer* openShop(const std::vector<Skin>& skins, int diamonds,
                             const std::string& current = "hero1") {
        GameManager::shared()->setSkinsDict(skinList(skins));
        settings()->setIntegerForKey("countDiamonds", diamonds);
        settings()->setStringForKey("currentSkin", current);
        settings()->flush();
        runScene(Shop2HeroLayer::createScene());
        // Opening the shop chooses the current skin and plays its sound; clearing here makes
        // buttonSounds() count only what the test does afterwards.
        audio().effects.clear();
        return find<Shop2HeroLayer>();
    }

    engine::UserDefault* settings() { return director()->getUserDefault(); }
    // Looks the card up in the grid of the moment on each call, so a test need not hold a pointer
    // across a tap that may replace the grid. A shop must be on screen; a name with no card gives
    // null.
    engine::Node* card(const std::string& name) {
        return find<Shop2HeroLayer>()->getSkinGrid()->getChildByName(name);
    }
    // Reads the first label that is a direct child of the shop, so the price labels deeper down in
    // the cards are not considered. Without one, the text "(none)" makes the comparison fail
    // readably.
    std::string diamondLabel() {
        auto* shop = find<Shop2HeroLayer>();
        for (engine::Node* n : shop->getChildren())
            if (auto* l = dynamic_cast<engine::Label*>(n))
                return l->getString();
        return "(none)";
    }
    // Counts the button sounds since the effects were last cleared; each comparison adds 0 or 1.
    int buttonSounds() {
        int n = 0;
        for (const auto& e : audio().effects)
            n += e.path.find("sounds/miniButton.wav") != std::string::npos;
        return n;
    }
    // True for the look of an owned card: a single child, a sprite somewhere and no label. The
    // price label of a locked card makes it false, and so does a null card.
    bool showsPicture(engine::Node* c) {
        return c && !findAllOf<engine::Sprite>(c).empty() && findAllOf<engine::Label>(c).empty() &&
               c->getChildrenCount() == 1;
    }
    // Reads isOpen from the list saved in the writable folder, not from the one in memory, so it
    // shows whether a purchase was written out. The RefPtr keeps the list alive while the entry
    // and its string are read, and the text is returned as a copy.
    std::string storedIsOpen(const std::string& name) {
        engine::RefPtr<engine::Dictionary> copy =
            engine::readPlistFile(writable() + "zelvor_skins.plist");
        engine::Dictionary* entry = GameManager::getObjectForTypeAndName(copy.get(), "skins", name);
        engine::String* open = entry ? entry->stringForKey("isOpen") : nullptr;
        return open ? open->getString() : "(missing)";
    }
};

// The edge of what is affordable: 50 owned against a price of 50 must buy and leave 0, so a strict
// comparison in the shop would fail here.
TEST_F(Shop, APriceEqualToTheDiamondsOwnedBuysTheSkinAndLeavesNone) {
    openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", "50", "false"}}, 50);
    ASSERT_NE(card("hero2"), nullptr);
    EXPECT_FALSE(showsPicture(card("hero2"))) << "a locked card shows its price";
    EXPECT_EQ(diamondLabel(), "50");

    tap(centreOf(card("hero2")));
    EXPECT_EQ(settings()->getIntegerForKey("countDiamonds", -1), 0);
    EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero2");
    EXPECT_EQ(diamondLabel(), "0");
    EXPECT_EQ(buttonSounds(), 1);
    EXPECT_TRUE(showsPicture(card("hero2")));
    EXPECT_EQ(storedIsOpen("hero2"), "true") << "the purchase is in the writable copy";
    // Reading the store back from disk, as the next start would.
    settleSaves();
    // A second store over the same folder, as settings() would answer from memory even if nothing
    // had reached the disk. The defaults -1 and "" differ from the expected values, so a missing
    // key cannot pass.
    engine::UserDefault reread(writable());
    EXPECT_EQ(reread.getIntegerForKey("countDiamonds", -1), 0);
    EXPECT_EQ(reread.getStringForKey("currentSkin", ""), "hero2");
}

TEST_F(Shop, ALockedCardShowsItsHeroDimmedOverItsPrice) {
    openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", "50", "false"}}, 0);
    engine::Node* locked = card("hero2");
    ASSERT_NE(locked, nullptr);
    engine::Texture2D* hero2 = director()->getTextureCache()->addImage("hero2.png");
    engine::Sprite* picture = nullptr;
    // A locked card may hold other sprites beside the hero, so the picture is picked by its
    // texture. This relies on the cache handing out one texture object per file name.
    for (engine::Sprite* s : findAllOf<engine::Sprite>(locked))
        if (s->getTexture() == hero2)
            picture = s;
    ASSERT_NE(picture, nullptr) << "the hero it would buy";
    EXPECT_EQ(picture->getColor(), Shop2HeroLayer::kLockedHeroTint);
    EXPECT_LT(picture->getOpacity(), 255);
    engine::Node* price = locked->getChildByName(Shop2HeroLayer::kPriceRowName);
    ASSERT_NE(price, nullptr);
    auto labels = findAllOf<engine::Label>(price);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->getString(), "50");
    // y grows upwards, so the smaller y is the lower place.
    EXPECT_LT(price->getPositionY(), picture->getPositionY()) << "the price under the hero";
}

TEST_F(Shop, ShortOfDiamondsChangesNothingButShakesThePriceAndSaysHowManyAreMissing) {
    struct Case {
        int owned;
        const char* says;
    };
    // With a price of 50, owning 49 leaves 1 missing and asks for the singular, while owning 8
    // leaves 42 and asks for the plural.
    for (const Case& c : {Case{49, "1 more diamond"}, Case{8, "42 more diamonds"}}) {
        SCOPED_TRACE(c.owned);
        openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", "50", "false"}},
                 c.owned);
        engine::Node* grid = find<Shop2HeroLayer>()->getSkinGrid();
        engine::Node* price = card("hero2")->getChildByName(Shop2HeroLayer::kPriceRowName);
        ASSERT_NE(price, nullptr);
        // Noted before the first tap, since the position read during a shake is not the place of
        // rest.
        const float restX = price->getPositionX();

        tap(centreOf(card("hero2")));
        EXPECT_EQ(settings()->getIntegerForKey("countDiamonds", -1), c.owned);
        EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero1");
        EXPECT_EQ(buttonSounds(), 0);
        EXPECT_EQ(find<Shop2HeroLayer>()->getSkinGrid(), grid) << "not rebuilt";
        EXPECT_FALSE(showsPicture(card("hero2")));
        EXPECT_EQ(card("hero1")->getOpacity(), Shop2HeroLayer::kChosenCardOpacity);

        auto* says = dynamic_cast<engine::Label*>(
            card("hero2")->getChildByName(Shop2HeroLayer::kShortByName));
        ASSERT_NE(says, nullptr);
        EXPECT_EQ(says->getString(), c.says);
        EXPECT_NE(price->getPositionX(), restX) << "shaking";
        // A second tap mid-shake: still one message, and the price comes to rest where it was.
        tap(centreOf(card("hero2")));
        int messages = 0;
        for (engine::Node* n :
             findAll([](engine::Node* n) { return n->getName() == Shop2HeroLayer::kShortByName; }))
            messages += n != nullptr;
        // The second tap must replace or keep the first message, not stack another on top of it.
        EXPECT_EQ(messages, 1);
        step(120);
        // Compared exactly: a second shake that took the shifted position of the first for its
        // place of rest would leave the price displaced for good.
        EXPECT_EQ(price->getPositionX(), restX);
        EXPECT_EQ(card("hero2")->getChildByName(Shop2HeroLayer::kShortByName), nullptr)
            << "the message fades and goes";
    }
}

TEST_F(Shop, TheSkinsButtonOpensTheShopWithOneClick) {
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    step(70);
    audio().effects.clear();
    // The skins button is known by being the silent one. The shop plays the sound itself when it
    // opens, so a button that played it too would give two clicks for one tap.
    zelvor::CustomMenuItemImage* skins = nullptr;
    for (auto* b : findAllOf<zelvor::CustomMenuItemImage>(find<zelvor::MainMenuLayer>()))
        if (!b->getPlaysSound())
            skins = b;
    ASSERT_NE(skins, nullptr);
    tap(centreOf(skins));
    step(kTransitionFrames);
    ASSERT_NE(find<Shop2HeroLayer>(), nullptr);
    EXPECT_EQ(buttonSounds(), 1);
}

TEST_F(Shop, OnlyTheExactTextTrueCountsAsOwned) {
    struct Case {
        const char* isOpen;
        int left;  // diamonds after choosing it with 5 owned and a price of 5
    };
    // With 5 diamonds and a price of 5, the remainder tells the two paths apart: 5 left means the
    // skin was already owned and merely chosen, 0 left means it was locked and has just been
    // bought.
    const Case cases[] = {{"true", 5}, {"TRUE", 0}, {"1", 0}, {"True", 0}, {"false", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("isOpen \"") + c.isOpen + "\"");
        openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", "5", c.isOpen}}, 5);
        EXPECT_EQ(showsPicture(card("hero2")), c.left == 5);
        tap(centreOf(card("hero2")));
        EXPECT_EQ(settings()->getIntegerForKey("countDiamonds", -1), c.left);
        EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero2");
        EXPECT_TRUE(showsPicture(card("hero2")));
    }
}

TEST_F(Shop, APriceIsReadLikeAtoi) {
    struct Case {
        const char* price;
        int left;  // of 10
    };
    // Text without leading digits counts as 0, so "abc" and "" are bought for nothing and leave
    // 10. "7 gems" costs 7 and leaves 3. "11" also leaves 10, but because it is refused.
    const Case cases[] = {{"abc", 10}, {"", 10}, {"7 gems", 3}, {"10", 0}, {"11", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("price \"") + c.price + "\"");
        openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", c.price, "false"}},
                 10);
        tap(centreOf(card("hero2")));
        EXPECT_EQ(settings()->getIntegerForKey("countDiamonds", -1), c.left);
    }
}

TEST_F(Shop, OpeningHighlightsTheCurrentSkinAndChoosingMovesTheHighlight) {
    // Set up by hand instead of through openShop, which would clear away the opening sound this
    // test counts.
    GameManager::shared()->setSkinsDict(skinList({{"hero1", "hero1.png", "0", "true"},
                                                  {"hero2", "hero2.png", "0", "true"},
                                                  {"hero3", "hero3.png", "0", "true"}}));
    settings()->setStringForKey("currentSkin", "hero3");
    audio().effects.clear();
    runScene(Shop2HeroLayer::createScene());
    EXPECT_EQ(buttonSounds(), 1) << "opening chooses the current skin, sound and all";

    // Checks all three cards, so it also catches a former choice that keeps its highlight.
    auto expectChosen = [&](const std::string& chosen) {
        for (const char* name : {"hero1", "hero2", "hero3"}) {
            engine::Node* c = card(name);
            ASSERT_NE(c, nullptr);
            const bool is = chosen == name;
            EXPECT_EQ(c->getColor(), is ? Shop2HeroLayer::kChosenCardColor : engine::Color3B::WHITE)
                << name;
            EXPECT_EQ(c->getOpacity(),
                      is ? Shop2HeroLayer::kChosenCardOpacity : Shop2HeroLayer::kOtherCardOpacity)
                << name;
            // The picture keeps its own colour and opacity.
            for (engine::Node* child : c->getChildren())
                EXPECT_EQ(child->getOpacity(), 255);
        }
    };
    expectChosen("hero3");
    tap(centreOf(card("hero1")));
    expectChosen("hero1");
    tap(centreOf(card("hero1")));
    expectChosen("hero1");
    // One sound from opening plus one from each of the two taps.
    EXPECT_EQ(buttonSounds(), 3) << "choosing the chosen skin again is still a choice";
}

TEST_F(Shop, CardsFillRowsOfFiveAndTheLastCardPlacesTheGrid) {
    Shop2HeroLayer* shop = openShop(manySkins(7), 0);
    engine::Node* grid = shop->getSkinGrid();
    const std::vector<engine::Node*>& cards = grid->getChildren();
    ASSERT_EQ(cards.size(), 7u);
    // Columns are 140 apart and rows 120. Card 4 is the fifth and sits at x = 560; card 5 starts
    // the next row at x = 0, with y down from 510 to 390.
    EXPECT_EQ(cards[0]->getPosition(), Vec2(0, 640 - 120 - 10));
    EXPECT_EQ(cards[4]->getPosition(), Vec2(4 * 140, 640 - 120 - 10));
    EXPECT_EQ(cards[5]->getPosition(), Vec2(0, 640 - 240 - 10));
    EXPECT_EQ(cards[6]->getPosition(), Vec2(140, 640 - 240 - 10));
    // The second card of the second row sets the width: the grid sits as if
    // it were two cards wide.
    EXPECT_FLOAT_EQ(grid->getContentSize().width, 140 + 120);
    // The height is the top edge of the last card, 390 + 120 = 510, with its sign turned.
    EXPECT_FLOAT_EQ(grid->getContentSize().height, -(390 + 120));
    // Centring a width of 260 in a window of 960 puts the grid at x = 350.
    EXPECT_EQ(grid->getPosition(), Vec2((960 - 260) * 0.5f, 0));
}

// The skins the game ships fill whole rows, so the grid the last card places
// sits in the middle of the window, every row with it.
TEST_F(Shop, TheShippedSkinsFillRowsOfFiveCentredInTheWindow) {
    // Read from the source tree, so the layout is checked against the real list, whatever its
    // length, and not against made-up entries.
    engine::RefPtr<engine::Dictionary> shipped = engine::readPlistFile(
        std::string(ZELVOR_SOURCE_DIR) + "/resources/plists/zelvor_skins.plist");
    ASSERT_TRUE(shipped);
    GameManager::shared()->setSkinsDict(shipped.get());
    settings()->setIntegerForKey("countDiamonds", 0);
    runScene(Shop2HeroLayer::createScene());
    Shop2HeroLayer* shop = find<Shop2HeroLayer>();
    ASSERT_NE(shop, nullptr);
    const std::vector<engine::Node*>& cards = shop->getSkinGrid()->getChildren();
    ASSERT_GE(cards.size(), 15u);
    ASSERT_EQ(cards.size() % 5, 0u);
    const float width = director()->getWinSize().width;
    for (size_t row = 0; row < cards.size() / 5; ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        const engine::Node* first = cards[row * 5];
        const engine::Node* last = cards[row * 5 + 4];
        // The gaps are measured in world coordinates, so the grid's own offset counts. A full row
        // is 4 * 140 + 120 = 680 wide, which in a window of 960 leaves 140 on either side.
        const float left = first->convertToWorldSpace(Vec2(0, 0)).x;
        const float right =
            width - last->convertToWorldSpace(Vec2(last->getContentSize().width, 0)).x;
        // Equal gaps alone would also fit a row sticking out equally on both sides.
        EXPECT_GT(left, 0);
        EXPECT_FLOAT_EQ(left, right);
        for (size_t i = row * 5; i < row * 5 + 5; ++i)
            EXPECT_FALSE(cards[i]->getName().empty()) << "card " << i + 1 << " cannot be chosen";
    }
}

TEST_F(Shop, AListWithoutSkinsGivesAnEmptyGrid) {
    // A dictionary with no "skins" key at all; openShop would always add the array, if only an
    // empty one.
    GameManager::shared()->setSkinsDict(engine::Dictionary::create());
    settings()->setIntegerForKey("countDiamonds", 4);
    runScene(Shop2HeroLayer::createScene());
    auto* shop = find<Shop2HeroLayer>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getSkinGrid()->getChildrenCount(), 0u);
    EXPECT_EQ(diamondLabel(), "4");
    tap({300, 300});
    // This test sets no current skin, so the default "hero1" lets an unset key count as unchanged;
    // any card chosen by the tap would show up as another name.
    EXPECT_EQ(settings()->getStringForKey("currentSkin", "hero1"), "hero1");
}

TEST_F(Shop, ACardWithAMissingFieldStaysEmptyAndATapOnItOnlyRefreshesTheCounter) {
    openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", nullptr, "5", "true"}}, 3);
    engine::Node* grid = find<Shop2HeroLayer>()->getSkinGrid();
    ASSERT_EQ(grid->getChildrenCount(), 2u);
    // Reached by its index, because a card with a missing field gets no name to look it up by,
    // though it still takes its place in the grid.
    engine::Node* empty = grid->getChildren()[1];
    EXPECT_EQ(empty->getName(), "");
    EXPECT_EQ(empty->getChildrenCount(), 0u);

    settings()->setIntegerForKey("countDiamonds", 9);  // changed behind the shop's back
    tap(centreOf(empty));
    // The counter showed 3 when the shop opened, so 9 proves that the tap reached the shop and
    // made it read the store again.
    EXPECT_EQ(diamondLabel(), "9");
    EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero1");
    EXPECT_EQ(buttonSounds(), 0);
}

// Drags up past the upper bound, down past the lower one, then taps with a slight wobble; the last
// part also shows that a finished drag does not keep later taps from choosing.
TEST_F(Shop, DraggingMovesTheGridWithinItsBoundAndChoosesNothing) {
    // Six rows: the last card's top lies 30 points above the bottom edge,
    // so the grid can rise by 120, until that top is 150 above it.
    openShop(manySkins(30), 0, "hero1");
    engine::Node* grid = find<Shop2HeroLayer>()->getSkinGrid();
    const Vec2 start = centreOf(card("hero2"));
    touchDown(start);
    step();
    // The finger travels 400 points in steps of 40, far beyond the 120 the grid may rise. The last
    // of six rows lies at 640 - 720 - 10 = -90, hence its top at 30.
    for (int i = 1; i <= 10; ++i) {
        touchMove(start + Vec2(0, 40.0f * i));
        step();
    }
    EXPECT_FLOAT_EQ(grid->getPositionY(), 120);
    touchUp(start + Vec2(0, 400));
    step();
    EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero1") << "a drag chooses nothing";
    // The drag flag is still set after the finger has lifted.
    EXPECT_TRUE(find<Shop2HeroLayer>()->getIsDrag());

    touchDown({480, 300});
    step();
    touchMove({480, 200});
    step();
    // The finger has now gone down 500 points in all, more than the 120 the grid had risen, so the
    // grid must stop at 0 and not follow below its start.
    touchMove({480, -200});
    step();
    touchUp({480, -200});
    step();
    EXPECT_FLOAT_EQ(grid->getPositionY(), 0);

    // A finger that wobbles a little is still a tap.
    const Vec2 at = centreOf(card("hero3"));
    // The shift of (4, 6) is about 7 points long, which must stay below what the shop takes for a
    // drag.
    touchDown(at);
    step();
    touchMove(at + Vec2(4, 6));
    step();
    touchUp(at + Vec2(4, 6));
    step();
    EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero3");
}

// The single row has its top at 510 + 120 = 630, already above the 150 a drag may raise it to, so
// there is no room to move. The finger goes 200 above its start and then 200 below it to try both
// directions.
TEST_F(Shop, AShortGridDoesNotMove) {
    openShop(manySkins(5), 0);
    engine::Node* grid = find<Shop2HeroLayer>()->getSkinGrid();
    touchDown({480, 300});
    step();
    touchMove({480, 500});
    step();
    EXPECT_FLOAT_EQ(grid->getPositionY(), 0);
    touchMove({480, 100});
    step();
    touchUp({480, 100});
    step();
    EXPECT_FLOAT_EQ(grid->getPositionY(), 0);
}

TEST_F(Shop, TheBoughtSkinShowsOnTheSkinsButtonAndOnTheHeroOfTheNextRun) {
    openShop({{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", "3", "false"}}, 3);
    tap(centreOf(card("hero2")));
    ASSERT_EQ(settings()->getStringForKey("currentSkin", ""), "hero2");

    // Takes the first image button in the shop, which is the way back to the menu.
    auto* back = find<zelvor::CustomMenuItemImage>();
    ASSERT_NE(back, nullptr);
    tap(centreOf(back));
    EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), "hero2") << "back chooses no card";
    // The scene change takes effect on a later frame, so one step is needed before the running
    // scene is the fade.
    step();
    EXPECT_NE(dynamic_cast<engine::TransitionFadeTR*>(director()->getRunningScene()), nullptr);
    // Runs the fade to its end, so that the searches below meet the new scene.
    step(kTransitionFrames);

    engine::Texture2D* hero2 = director()->getTextureCache()->addImage("hero2.png");
    ASSERT_NE(hero2, nullptr);
    auto* menu = find<zelvor::MainMenuLayer>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->getResumeMode());
    // The start menu's own two buttons (the gear sits in a menu of its own).
    auto buttons = findAllOf<zelvor::CustomMenuItemImage>(menu);
    // remove_if keeps the order of the remaining buttons, which the index 1 below depends on.
    buttons.erase(
        std::remove_if(buttons.begin(), buttons.end(),
                       [menu](auto* b) { return b->getParent() == menu->getSettingsMenu(); }),
        buttons.end());
    ASSERT_EQ(buttons.size(), 2u);
    bool onButton = false;
    // Looks for a sprite with the bought hero's texture placed directly on the button; the
    // button's own background image does not count.
    for (engine::Sprite* s : findAllOf<engine::Sprite>(buttons[1]))
        onButton |= s->getTexture() == hero2 && s->getParent() == buttons[1] &&
                    s != buttons[1]->getNormalImage();
    EXPECT_TRUE(onButton) << "the skins button carries the chosen hero";

    // The hero belongs to the play scene built on the way back, so its texture shows that the
    // choice was read from the settings anew.
    zelvor::HeroNode* hero = GameManager::shared()->getHeroNode();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->getSprite(), nullptr);
    EXPECT_EQ(hero->getSprite()->getTexture(), hero2);
}

TEST_F(Shop, PricesBelowZeroCostNothingAndPricesBeyondIntAreNeverAffordable) {
    const std::string huge(150000, '9');  // once read as -1: buying it added a diamond
    struct Case {
        std::string price;
        int owned;
        int left;  // -1: not bought
    };
    // A negative price counts as 0, so the skin is bought and all 100 diamonds stay. 2147483647 is
    // INT_MAX and can just be paid, leaving 0; one more is beyond int and must be refused even to
    // a player who owns INT_MAX.
    const Case cases[] = {
        {"-1000", 100, 100},  // once turned 100 diamonds into 1,100
        {"-2147483648", 100, 100}, {"2147483648", INT_MAX, -1}, {"99999999999", INT_MAX, -1},
        {huge, INT_MAX, -1},       {"2147483647", INT_MAX, 0},
    };
    for (const Case& c : cases) {
        // Gives the length and only the first 12 characters, as one of the prices is 150,000
        // digits long.
        SCOPED_TRACE("price of " + std::to_string(c.price.size()) +
                     " characters: " + c.price.substr(0, 12));
        openShop(
            {{"hero1", "hero1.png", "0", "true"}, {"hero2", "hero2.png", c.price.c_str(), "false"}},
            c.owned);
        // A price label never holds more than nine characters of the file's text.
        for (engine::Label* label : findAllOf<engine::Label>(card("hero2")))
            EXPECT_LE(label->getString().size(), 9u);
        tap(centreOf(card("hero2")));
        // A left of -1 stands for a refusal: the diamonds stay as owned and hero1 stays chosen.
        // Otherwise hero2 must be the current skin, which tells a purchase for nothing from a
        // refusal.
        EXPECT_EQ(settings()->getIntegerForKey("countDiamonds", -1), c.left < 0 ? c.owned : c.left);
        EXPECT_EQ(settings()->getStringForKey("currentSkin", ""), c.left < 0 ? "hero1" : "hero2");
    }
}
