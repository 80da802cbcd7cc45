/*
 * Builds the start screen and the pause overlay from one layer. A creator calls create(), then
 * postInit(), whose flag picks the kind and is kept in resumeMode for later taps. The labels and
 * menus built there are remembered in members, and startRun() uses those to fade or slide them
 * away, so each is checked for null first. A tap outside the buttons ends in anyClick(), which
 * starts a run or resumes the paused one. The run itself is reached through GameManager, which
 * hands out the hero, the level and the score display.
 */
#include "ui/MainMenuLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/CustomChoiseMenuItemImage.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/OnlineEntries.h"
#include "ui/SceneChange.h"
#include "ui/SettingsLayer.h"
#include "ui/Shop2HeroLayer.h"

namespace zelvor {

namespace {

// Over everything else of the menu.
constexpr int kSettingsZOrder = 50;

engine::Label* ttfLabel(const std::string& text, float size) {
    return engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                        engine::TextHAlignment::Left, engine::TextVAlignment::Top);
}

}  // namespace

MainMenuLayer* MainMenuLayer::create() {
    return engine::createAutoreleased<MainMenuLayer>();
}

bool MainMenuLayer::init() {
    if (!ModalLayer::init())
        return false;
    // The add methods measure positions from this size, so it has to be set before postInit()
    // runs.
    winSize = engine::Director::getInstance()->getWinSize();
    return true;
}

// Separate from init() because the content depends on the flag. resumeMode is stored first:
// addLabels() picks its wording from the member. shownAtOnce is read during the building too, so a
// change to it after this call leaves the content as it was built.
void MainMenuLayer::postInit(bool resume) {
    resumeMode = resume;
    addLabels(resume);
    addMenu();
    addDiamondsLabel();
    if (resumeMode) {
        addPauseContent();
    } else {
        addSettingsButton();
        if (!PlayerSettings::current().hintShown())
            addFirstRunHint();
        addStartEntries(this);
    }
}

// The gear gets a menu of its own instead of joining the one from addMenu(): at the start of a run
// this one leaves upwards and that one downwards.
void MainMenuLayer::addSettingsButton() {
    const float H = winSize.height;
    auto* gear = CustomMenuItemImage::create(
        "menus/buttonSettings.png", [this](engine::Ref* sender) { clickSettings(sender); });
    if (!gear)
        return;
    // The top-left corner, where the score shows once the run is going.
    gear->setPosition(trunc(40 * k()), trunc(H - 40 * k()));
    auto* gearMenu = engine::Menu::create(gear);
    if (!gearMenu)
        return;
    gearMenu->setPosition(0, 0);
    addChild(gearMenu);
    settingsMenu = gearMenu;
}

void MainMenuLayer::clickSettings(engine::Ref* sender) {
    if (SettingsLayer* card = SettingsLayer::create()) {
        // The card can switch the slower speed on or off, and that changes which best score
        // applies, so the line is built anew on closing.
        card->setOnClose([this] { showBest(); });
        addChild(card, kSettingsZOrder);
    }
}

// `points`, or the smallest text the host can read when that is larger (a
// phone held upright): for the screen's small print only.
float MainMenuLayer::readableSize(float points) {
    // With a host minimum of 30, a wish for 22 gives 30 and a wish for 40 stays 40. Without a
    // director the minimum counts as 0 and the wish stands.
    const engine::Director* director = engine::Director::getInstance();
    return std::max(points, director ? director->getMinTextSize() : 0.0f);
}

void MainMenuLayer::addFirstRunHint() {
    const float W = winSize.width, H = winSize.height;
    // Narrow enough to share a drawing page with the other labels at 2048 wide.
    auto* hint = ttfLabel("Tap to jump \u2014 the hero turns at walls", readableSize(28 * k()));
    if (!hint)
        return;
    hint->setName(kHintName);
    hint->enableShadow(engine::Color4B(2, 59, 88, 255), engine::Size(2, -2), 0);
    // Above the hero, clear of the diamonds and of the best score.
    const engine::Vec2 at(0.5f * W, trunc(H - 165 * k()));
    hint->setPosition(at);
    hint->setOpacity(0);
    addChild(hint);
    // It fades in once the start screen has settled, then bobs gently until
    // the first tap.
    hint->runAction(engine::Sequence::create(engine::DelayTime::create(0.6f),
                                             engine::FadeTo::create(0.4f, 255)));
    const float bob = 8 * k();
    // The two moves cancel out, so the hint returns to its starting height every 1.2 s and doesn't
    // drift. It runs beside the fade above, as one changes position and the other opacity.
    hint->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveBy::create(0.6f, engine::Vec2(0, bob)),
                                 engine::MoveBy::create(0.6f, engine::Vec2(0, -bob)))));
    firstRunHint = hint;
}

// Brings a node to its resting place. The caller first puts it beyond an edge of the screen; the
// easing then carries it a little past the target and back within a second. With shownAtOnce it
// stands at the target from the first frame.
void MainMenuLayer::rise(engine::Node* node, engine::Vec2 target) {
    if (shownAtOnce) {
        node->stopAllActions();
        node->setPosition(target);
        return;
    }
    node->runAction(engine::EaseBackOut::create(engine::MoveTo::create(1.0f, target)));
}

void MainMenuLayer::addPauseContent() {
    const float W = winSize.width, H = winSize.height;
    // May be null, in which case the stats line below shows zeros.
    PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer();

    // The title and the run so far, in the free space above the buttons.
    if (auto* title = ttfLabel("Paused", 72 * k())) {
        title->enableShadow(engine::Color4B(2, 59, 88, 255), engine::Size(3, -3), 0);
        // Starts beyond the top edge, so here rise() brings it down into view.
        title->setPosition(0.5f * W, H + title->getContentSize().height);
        addChild(title);
        rise(title, engine::Vec2(0.5f * W, H - 120 * k()));
        pauseTitle = title;
    }
    char text[96];
    // Fits easily: the fixed text takes 17 characters and two ints at most 11 each, 39 in all of
    // the 96.
    std::snprintf(text, sizeof text, "SCORE %d    HEIGHT %d", hud ? hud->getScore() : 0,
                  hud ? hud->getBestHeight() : 0);
    if (auto* stats = ttfLabel(text, 34 * k())) {
        stats->enableShadow(engine::Color4B(2, 59, 88, 255), engine::Size(2, -2), 0);
        stats->setPosition(0.5f * W, H + stats->getContentSize().height);
        addChild(stats);
        rise(stats, engine::Vec2(0.5f * W, H - 190 * k()));
        runStats = stats;
    }

    // Restart, resume and home side by side around the centre line.
    auto* restart = CustomMenuItemImage::create(
        "menus/buttonRestart.png", [this](engine::Ref* sender) { clickRestart(sender); });
    auto* resume = CustomMenuItemImage::create(
        "menus/buttonResume.png", [this](engine::Ref* sender) { clickResume(sender); });
    auto* home = CustomMenuItemImage::create("menus/buttonMenu.png",
                                             [this](engine::Ref* sender) { clickHome(sender); });
    auto* buttons = engine::Menu::create();
    if (!buttons)
        return;
    buttons->setPosition(0, 0);
    addChild(buttons);
    pauseButtons = buttons;
    const float y = trunc(H - 295 * k());
    // Distances from the centre line before scaling. With W at 2048 and k() at 2 the three buttons
    // stand at 764, 1024 and 1284.
    const float offsets[3] = {-130, 0, 130};
    CustomMenuItemImage* items[3] = {restart, resume, home};
    // A button that could not be created leaves its place empty; the others keep theirs.
    for (int i = 0; i < 3; ++i) {
        if (!items[i])
            continue;
        items[i]->setPosition(trunc(0.5f * W + offsets[i] * k()), y);
        buttons->addChild(items[i]);
        // The buttons grow from nothing to their resting scale of 1. With shownAtOnce they are
        // left at that scale, as no action would raise them from 0.
        if (!shownAtOnce) {
            items[i]->setScale(0);
            items[i]->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.0f)));
        }
    }
}

// Does the same as a tap beside the buttons, which reaches resumeRun() through anyClick().
void MainMenuLayer::clickResume(engine::Ref* sender) {
    resumeRun();
}

void MainMenuLayer::clickRestart(engine::Ref* sender) {
    if (PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer())
        hud->restartRun();
}

void MainMenuLayer::clickHome(engine::Ref* sender) {
    if (PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer())
        hud->leaveRunForStart();
}

void MainMenuLayer::addLabels(bool resume) {
    tapLabel = addCallToTap(resumeMode ? "TAP TO RESUME" : "TAP TO PLAY", shownAtOnce);

    showBest();
}

// Runs once while the screen is built and again each time the settings card closes. The first time
// the labels rise from below the bottom edge; later they are put straight in place, so closing the
// card doesn't replay the entrance. Whether it is a repeat must be read before the old labels go,
// since their presence is what tells.
void MainMenuLayer::showBest() {
    const float W = winSize.width;
    engine::UserDefault* settings = engine::Director::getInstance()->getUserDefault();
    // Built again when the settings change the kind of run.
    const bool again = highScoreLabel.get() != nullptr;
    if (engine::Label* old = highScoreLabel.get())
        old->removeFromParent();
    if (engine::Label* old = bestDateLabel.get())
        old->removeFromParent();

    // Runs played slower than normal keep a best of their own.
    const PlayerSettings chosen(*settings);
    char text[64];
    if (chosen.assistOn())
        std::snprintf(text, sizeof text, "YOUR ASSIST BEST: %d", chosen.bestScore());
    else
        std::snprintf(text, sizeof text, "YOUR HIGHSCORE: %d",
                      settings->getIntegerForKey("highScore", 0));
    auto* best = ttfLabel(text, 40 * k());
    highScoreLabel = best;
    if (best) {
        best->setPosition(0.5f * W, again ? 235 * k() : -best->getContentSize().height);
        best->setOpacity(200);
        addChild(best);
        if (!again)
            rise(best, engine::Vec2(0.5f * W, 235 * k()));
    }
    // The day the best was set, small, just above it.
    const std::string day = readableDate(chosen.bestScoreDate());
    // A date without a score, or a score without a readable date, shows nothing here.
    if (!day.empty() && chosen.bestScore() > 0) {
        // With k() at 1 and a minimum of 30, size is 30 and y is 270 + (30 - 22) / 2 = 274. Half
        // the size below that is 259, the same lower edge as 22 points at 270.
        const float size = readableSize(22 * k());
        // Grown, it keeps its lower edge clear of the best below it.
        const float y = 270 * k() + (size - 22 * k()) / 2;
        if (auto* date = ttfLabel("set on " + day, size)) {
            date->setPosition(0.5f * W, again ? y : -date->getContentSize().height);
            date->setOpacity(200);
            addChild(date);
            if (!again)
                rise(date, engine::Vec2(0.5f * W, y));
            bestDateLabel = date;
        }
    }
}

void MainMenuLayer::addMenu() {
    const float W = winSize.width;
    GameManager* gm = GameManager::shared();

    auto* sound =
        CustomChoiseMenuItemImage::create("menus/btn_sound2.png", "menus/btn_sound1.png",
                                          [this](engine::Ref* sender) { clickSound(sender); });
    auto* skins = CustomMenuItemImage::create(
        "menus/buttonBkg2.png", [this](engine::Ref* sender) { clickSkinsHero(sender); });
    // Both corners are placed by the sound button's size.
    const engine::Size soundSize = sound ? sound->getContentSize() : engine::Size();
    // The centre lies 0.7 of the size from each edge and half the button reaches back, so a gap of
    // 0.2 remains: a button 100 wide starts 20 from the side.
    if (sound)
        sound->setPosition(0.7f * soundSize.width, 0.7f * soundSize.height);
    if (skins) {
        skins->setPosition(W - 0.7f * soundSize.width, 0.7f * soundSize.height);
        // The shop plays the click as it opens.
        skins->setPlaysSound(false);
    }

    auto* buttons = engine::Menu::create();
    menu = buttons;
    if (!buttons)
        return;
    if (sound)
        buttons->addChild(sound);
    if (skins)
        buttons->addChild(skins);
    buttons->setPosition(0, 0);
    addChild(buttons);

    if (sound) {
        // setIsActive() changes the state alone and a new toggle starts active, so without
        // changeImage() a muted game would show the wrong picture.
        sound->setIsActive(gm->getEnabledSounds());
        sound->changeImage();
    }
    if (skins) {
        if (auto* hero = engine::Sprite::create(gm->getCurrentSkinFilename())) {
            hero->setScale(1.2f);
            const engine::Size size = skins->getContentSize();
            hero->setPosition(size.width / 2, size.height / 2);
            // As a child of the button, the hero shrinks with it on a press and slides away with
            // the menu.
            skins->addChild(hero);
        }
    }
}

// Icon and number share one parent node at the origin, so startRun() can send both off by moving
// that node.
void MainMenuLayer::addDiamondsLabel() {
    const float W = winSize.width, H = winSize.height;
    engine::UserDefault* settings = engine::Director::getInstance()->getUserDefault();

    auto* counter = engine::Node::create();
    diamondCounter = counter;
    if (!counter)
        return;
    counter->setPosition(0, 0);
    addChild(counter);

    if (auto* icon = engine::Sprite::createWithSpriteFrameName("diamond2.png")) {
        icon->setPosition(W - 50 * k(), H - 50 * k());
        icon->setScale(1.3f);
        counter->addChild(icon);
    }
    auto* count =
        ttfLabel(std::to_string(settings->getIntegerForKey("countDiamonds", 0)), 50 * k());
    if (count) {
        count->enableGlow(engine::Color4B::BLACK);
        count->enableShadow(engine::Color4B::BLACK, engine::Size(2, -2), 0);
        // Right-aligned so the number ends just left of the icon.
        count->setAnchorPoint(engine::Vec2(1, 0.5f));
        // The icon's centre is 50 from the right edge and the number ends at 85, both times k(),
        // which leaves 35 for half the icon and the gap.
        count->setPosition(W - 85 * k(), H - 50 * k());
        counter->addChild(count);
    }
}

void MainMenuLayer::clickSound(engine::Ref* sender) {
    // The toggle has already flipped: its state is the new setting.
    if (auto* toggle = dynamic_cast<CustomChoiseMenuItemImage*>(sender))
        GameManager::shared()->setEnabledSounds(toggle->getIsActive());
}

void MainMenuLayer::clickSkinsHero(engine::Ref* sender) {
    // A paused run left for the shop ends there: its height counts.
    if (resumeMode) {
        // Done before the scene is replaced, while the run's score display can still be reached.
        if (PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer())
            hud->keepRunsBest();
    }
    engine::Director::getInstance()->replaceScene(
        menuTransition(1.0f, Shop2HeroLayer::createScene()));
}

void MainMenuLayer::anyClick(engine::Ref* sender) {
    if (resumeMode)
        resumeRun();
    else
        startRun();
}

// Hands the screen back to the run and takes the overlay off at once, without the exit animation
// of startRun(). Removal comes last because it may destroy this layer. The try count stays as it
// is, since the same run goes on.
void MainMenuLayer::resumeRun() {
    GameManager* gm = GameManager::shared();
    if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer())
        hud->showScore();
    if (PlayLevelLayer* level = gm->getPlayLevelLayer())
        level->resumeGame();
    removeFromParent();
}

// Starts play at once while this layer lingers for 0.3 s to animate its parts out. The tap menu
// goes first, so that a second quick tap in that time doesn't start and count another run.
void MainMenuLayer::startRun() {
    GameManager* gm = GameManager::shared();
    // The tap that starts the run is also the hero's first jump.
    if (HeroNode* hero = gm->getHeroNode())
        hero->jump(tapJumpSpeed());

    // From now on taps outside the leaving buttons go to the play level.
    removeChildByTag(kTapMenuTag, true);

    if (engine::Label* tap = tapLabel.get()) {
        tap->stopAllActions();
        tap->runAction(engine::FadeTo::create(0.2f, 0));
    }
    if (engine::Label* best = highScoreLabel.get())
        best->runAction(engine::FadeTo::create(0.2f, 0));
    if (engine::Label* date = bestDateLabel.get())
        date->runAction(engine::FadeTo::create(0.2f, 0));
    // The first jump ever: the hint has done its work, for good.
    if (engine::Label* hint = firstRunHint.get()) {
        // The hint may still be waiting to fade in. After a tap at 0.5 s, the fade-in due at 0.6 s
        // would work against this fade-out, so the old actions are stopped first.
        hint->stopAllActions();
        hint->runAction(engine::FadeTo::create(0.2f, 0));
        // From the next start screen on, postInit() finds this set and leaves the hint out.
        PlayerSettings::current().setHintShown();
    }
    if (engine::Menu* buttons = menu.get())
        buttons->runAction(engine::MoveTo::create(0.3f, engine::Vec2(0, -300 * k())));
    // The delay equals the longest exit move below and above, 0.3 s, and the fades take 0.2 s. A
    // longer exit needs a longer delay here, or it is cut off.
    runAction(
        engine::Sequence::create(engine::DelayTime::create(0.3f), engine::RemoveSelf::create()));
    if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer())
        hud->showScore();
    // The counter's contents sit 50 * k() below the top edge, so a rise of 200 * k() takes them
    // well out of view.
    if (engine::Node* counter = diamondCounter.get())
        counter->runAction(engine::MoveTo::create(0.3f, engine::Vec2(0, 200 * k())));
    if (engine::Menu* gear = settingsMenu.get())
        gear->runAction(engine::MoveTo::create(0.3f, engine::Vec2(0, 200 * k())));
    // GameOverLayer::showBanner() tests this count and asks for an interstitial when it divides by
    // 5, so it has to grow once per run.
    gm->setCountTry(gm->getCountTry() + 1);
}

}  // namespace zelvor
