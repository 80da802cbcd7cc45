#include "ui/GameOverLayer.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "online/Ghost.h"
#include "online/OnlineClient.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/OnlineEntries.h"
#include "ui/RateCardLayer.h"
#include "ui/SceneChange.h"

namespace zelvor {

namespace {

constexpr float kButtonScale = 1.18f;
constexpr float kPanelScale = 1.18f;
// Over the card and its buttons.
constexpr int kRateCardZOrder = 10;

engine::Label* ttfLabel(const std::string& text, float size) {
    return engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                        engine::TextHAlignment::Left, engine::TextVAlignment::Top);
}

}  // namespace

GameOverLayer* GameOverLayer::create() {
    return engine::createAutoreleased<GameOverLayer>();
}

bool GameOverLayer::init() {
    if (!ModalLayer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();
    score = 0;
    // Actions wait until the overlay is on stage, so this counts from then.
    runAction(engine::Sequence::create(engine::DelayTime::create(1.0f),
                                       engine::CallFunc::create([this] { showBanner(); })));
    return true;
}

void GameOverLayer::showBanner() {
    // MainMenuLayer::startRun() adds one to this count for a started run. Counts of 5, 10 and 15
    // make the request; 7 does not, as 7 % 5 is 2.
    if (GameManager::shared()->getCountTry() % 5 == 0)
        engine::Director::getInstance()->getHostBridge()->callStaticVoidMethod(
            "displayInterstitial", "()V");
}

void GameOverLayer::addAll() {
    const float W = winSize.width, H = winSize.height;
    engine::UserDefault* settings = engine::Director::getInstance()->getUserDefault();
    // A daily try goes to be proven as soon as it ends.
    if (OnlineClient* online = GameManager::shared()->getOnline())
        online->runEnded(score);

    // Dimmer.
    if (auto* dimmer = engine::ColorLayer::create(engine::Color4B(0, 0, 0, 0))) {
        addChild(dimmer);
        dimmer->runAction(engine::FadeTo::create(0.3f, 50));
    }

    // Rate and retry, rising from below the bottom edge side by side.
    auto* rate = CustomMenuItemImage::create("menus/buttonRateGame.png",
                                             [this](engine::Ref* sender) { clickRate(sender); });
    auto* retry = CustomMenuItemImage::create("menus/buttonRetry.png",
                                              [this](engine::Ref* sender) { clickRetry(sender); });
    auto* buttons = engine::Menu::create();
    const float side[2] = {-0.64f, 0.64f};
    CustomMenuItemImage* items[2] = {rate, retry};
    for (int i = 0; i < 2; ++i) {
        CustomMenuItemImage* button = items[i];
        if (!button)
            continue;
        const engine::Size size = button->getContentSize();
        const float x = 0.5f * W + side[i] * size.width;
        button->setPosition(x, -0.5f * size.height);
        button->runAction(engine::MoveTo::create(0.3f, engine::Vec2(x, H - 463 * k())));
        button->setScale(kButtonScale);
        button->setKoefScale(kButtonScale);
        if (buttons)
            buttons->addChild(button);
    }
    if (buttons) {
        buttons->setPosition(0, 0);
        addChild(buttons);
    }

    // Score panel; its content is placed in the panel's own unscaled space.
    auto* panel = engine::Sprite::create("menus/scoreBkg.png");
    if (!panel)
        return;
    const float pw = panel->getContentSize().width, ph = panel->getContentSize().height;
    panel->setPosition(0.5f * W, -0.64f * ph);
    panel->setScale(kPanelScale);
    addChild(panel);
    panel->runAction(engine::MoveTo::create(0.3f, engine::Vec2(0.5f * W, trunc(H - 0.64f * ph))));

    // Only a strictly better run replaces the stored best (runs played
    // slower than normal keep their own).
    PlayerSettings chosen(*settings);
    const int stored = chosen.bestScore();
    int best = stored;
    engine::Color3B scoreColor = kPanelTextColor;
    const bool recorded = chosen.recordScore(score, engine::Director::getInstance()->getToday());
    // A new best's path is the next run's ghost.
    if (GhostNode* ghost = GhostNode::of(GameManager::shared()->getPlayLevelLayer()))
        ghost->runEnded(recorded);
    if (recorded) {
        best = score;
        scoreColor = kHighlightColor;
        // A first score ever sets the best; beating one is the news.
        newBest = stored > 0;
        previousBest = stored;
    }
    struct PanelText {
        std::string text;
        float size;
        engine::Color3B color;
        float x, y;
    };
    const PanelText texts[] = {
        {"SCORE", 45 * k(), kPanelTextColor, 0.5f, 0.65f},
        {std::to_string(score), 60 * k(), scoreColor, 0.5f, 0.5f},
        {"HIGHSCORE", 40 * k(), kPanelTextColor, 0.5f, 0.3f},
        {std::to_string(best), 60 * k(), kPanelTextColor, 0.5f, 0.15f},
    };
    for (const PanelText& t : texts) {
        auto* label = ttfLabel(t.text, t.size);
        if (!label)
            continue;
        label->setTextColor(engine::Color4B(t.color));
        label->setPosition(t.x * pw, t.y * ph);
        panel->addChild(label);
    }

    // Diamond row: the count, then the icon, centred as one near the top.
    auto* row = engine::Node::create();
    if (!row)
        return;
    panel->addChild(row);
    float labelWidth = 0;
    if (auto* count =
            ttfLabel(std::to_string(settings->getIntegerForKey("countDiamonds", 0)), 40 * k())) {
        count->setAnchorPoint(engine::Vec2(0, 0.5f));
        count->setTextColor(engine::Color4B(kHighlightColor));
        count->setPosition(0, 0);
        row->addChild(count);
        labelWidth = count->getContentSize().width;
    }
    float rowWidth = labelWidth;
    if (auto* icon = engine::Sprite::createWithSpriteFrameName("diamond2.png")) {
        const float iconX = labelWidth + 30 * k();
        icon->setPosition(iconX, 0);
        row->addChild(icon);
        rowWidth = iconX + icon->getContentSize().width / 2;
    }
    row->setContentSize(engine::Size(rowWidth, 0));
    row->setPosition(0.5f * pw - rowWidth / 2, 0.85f * ph);

    const float besideX = 0.5f * (W + kPanelScale * pw) + 10 * k();
    const float panelY = trunc(H - 0.64f * ph);
    if (newBest) {
        // The old best, small, beside the new one.
        if (auto* was = ttfLabel("was " + std::to_string(previousBest), 24 * k())) {
            was->setName(kWasBestName);
            was->setTextColor(engine::Color4B(kPanelTextColor));
            was->setAnchorPoint(engine::Vec2(0, 0.5f));
            was->setPosition(0.72f * pw, 0.15f * ph);
            panel->addChild(was);
        }
        celebrate(engine::Vec2(besideX, panelY + 0.2f * ph));
    }
    const PlayerSettings speed(*settings);
    if (speed.assistOn()) {
        char text[32];
        std::snprintf(text, sizeof text, "ASSIST %d%%", speed.gameSpeed());
        if (auto* mark = ttfLabel(text, 28 * k())) {
            mark->setName(kAssistMarkName);
            mark->enableShadow(engine::Color4B(kPanelTextColor), engine::Size(2, -2), 0);
            mark->setAnchorPoint(engine::Vec2(1, 0.5f));
            mark->setPosition(0.5f * (W - kPanelScale * pw) - 10 * k(), panelY + 0.2f * ph);
            addChild(mark);
        }
    }
    addGameOverEntries(this, score);
}

void GameOverLayer::celebrate(engine::Vec2 at) {
    GameManager::shared()->playSoundNewBest();
    const float W = winSize.width;
    auto* label = ttfLabel("New best!", 44 * k());
    if (label) {
        label->setName(kNewBestName);
        label->setTextColor(engine::Color4B(255, 255, 255, 255));
        label->enableShadow(engine::Color4B(kHighlightColor), engine::Size(3, -3), 0);
        // Anchored on its left edge so it stays clear of the panel on every width.
        label->setAnchorPoint(engine::Vec2(0, 0.5f));
        const float room = W - at.x - 10 * k();
        const float width = label->getContentSize().width;
        const float fit = width > room && width > 0 ? room / width : 1.0f;
        label->setPosition(at);
        label->setRotation(-8);
        label->setScale(0);
        // Above the burst.
        addChild(label, 1);
        // It pops in once the panel has arrived.
        label->runAction(engine::Sequence::create(
            engine::DelayTime::create(0.3f),
            engine::EaseBackOut::create(engine::ScaleTo::create(0.4f, fit))));
        at.x += 0.5f * width * fit;
    }
    // A burst of diamonds from the words: evenly round a circle, each with
    // its own distance, so the same burst every time and no random draw.
    for (int i = 0; i < kSparkCount; ++i) {
        auto* spark = engine::Sprite::createWithSpriteFrameName("diamond2.png");
        if (!spark)
            continue;
        spark->setName(kSparkName);
        spark->setPosition(at);
        spark->setScale(0.5f);
        spark->setOpacity(0);
        addChild(spark);
        const float angle = 6.2831853f * static_cast<float>(i) / kSparkCount;
        const float reach = (90 + 35 * static_cast<float>(i % 3)) * k();
        const engine::Vec2 by(reach * std::cos(angle), reach * std::sin(angle));
        spark->runAction(engine::Sequence::create(
            engine::DelayTime::create(0.3f), engine::FadeTo::create(0.0f, 255),
            engine::Spawn::create(engine::MoveBy::create(0.8f, by), engine::FadeTo::create(0.8f, 0),
                                  engine::ScaleTo::create(0.8f, 0.2f)),
            engine::RemoveSelf::create()));
    }
}

void GameOverLayer::clickRate(engine::Ref* sender) {
    // A host without the method skips the call.
    engine::Director::getInstance()->getHostBridge()->callStaticVoidMethod("rateGame", "()V");
    // Whatever the host does, the player hears back from the game.
    if (RateCardLayer* card = RateCardLayer::create())
        addChild(card, kRateCardZOrder);
}

void GameOverLayer::clickRetry(engine::Ref* sender) {
    // Every try of the day's climb starts on the same blocks.
    if (OnlineClient* online = GameManager::shared()->getOnline(); online && online->inDaily()) {
        online->startDailyTry();
        return;
    }
    engine::Director::getInstance()->replaceScene(
        menuTransition(1.0f, PlayInterfaceLayer::createScene(true)));
}

}  // namespace zelvor
