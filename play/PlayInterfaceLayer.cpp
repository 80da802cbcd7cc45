/*
 * Runs the screen a run is played on: a two-colour background, the level inside a container, the
 * score and the pause button, with menus and cards laid over them. A scene starts either with the
 * start menu and the score off screen, or with the score sliding in. From then on update moves the
 * background colours a step at a time, refreshScore turns height into score and picks new target
 * colours, and key presses go to whichever overlay should have them. Restarting or leaving never
 * resets this layer: a fresh scene is built and replaces the running one, and the new layer takes
 * this one's place in the game manager as soon as its init runs.
 */
#include "play/PlayInterfaceLayer.h"

#include <algorithm>
#include <string>

#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "online/Ghost.h"
#include "online/OnlineClient.h"
#include "play/HeroNode.h"
#include "play/PlayLevelLayer.h"
#include "ui/BoardsLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/GameOverLayer.h"
#include "ui/MainMenuLayer.h"
#include "ui/NameLayer.h"
#include "ui/OnlineEntries.h"
#include "ui/QuitPromptLayer.h"
#include "ui/SceneChange.h"

namespace zelvor {

namespace {

// Score units per level point: one unit every 25 points climbed.
constexpr float kPointsPerScore = 25;
// The background changes colour each time the score enters a new band.
constexpr int kColorBand = 50;
// Largest shift of a channel from its base colour, either way, so two targets in a row can lie up
// to 40 units apart.
constexpr int kColorDrift = 20;
// The start menu and the game-over card are added at 0, so the pause menu lies over both.
constexpr int kPauseMenuZOrder = 100;
// Above every other overlay.
constexpr int kQuitPromptZOrder = 200;
// Higher than the quit prompt's 200, so the mark stays readable over it.
constexpr int kReplayMarkZOrder = 300;

// One unit towards target; true when it moved.
bool stepTowards(uint8_t& value, uint8_t target) {
    // Moving only towards the target means the byte can't wrap below 0 or past 255, and it stops
    // exactly on the target.
    if (value > target) {
        --value;
        return true;
    }
    if (value < target) {
        ++value;
        return true;
    }
    return false;
}

}  // namespace

// Builds a scene around a new layer. When the layer can't be made the scene comes back without it,
// and when the scene can't be made the result is null, so callers may get either.
engine::Scene* PlayInterfaceLayer::createScene(bool withMenu) {
    engine::Scene* scene = engine::Scene::create();
    PlayInterfaceLayer* hud = create();
    if (!scene || !hud)
        return scene;
    // With the menu up, the score and pause button stay where addLabels put them, off screen,
    // until something calls showScore.
    if (withMenu)
        hud->addMenu();
    else
        hud->showScore();
    scene->addChild(hud);
    return scene;
}

PlayInterfaceLayer* PlayInterfaceLayer::create() {
    return engine::createAutoreleased<PlayInterfaceLayer>();
}

bool PlayInterfaceLayer::init() {
    if (!engine::Layer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();

    GameManager* gm = GameManager::shared();
    // From here the game manager knows this layer, even while an older scene is still on show,
    // because createScene runs before replaceScene does.
    gm->setPlayInterfaceLayer(this);
    score = 0;

    // A new run starts with no registered elements.
    if (engine::Array* elements = gm->getElements())
        elements->removeAllObjects();
    // Both clearings come before PlayLevelLayer::create below; done after it, they would also drop
    // whatever gets registered while the level is made.
    gm->delTestElements();

    static const char* const kLevelSkins[] = {"skin1", "skin2", "skin3"};
    // The skin must be set before its colours are read a few lines down, or the background would
    // take those of the previous skin. The draw's bounds have to match the array: 0 to 2 for three
    // names.
    gm->setSkin(kLevelSkins[randDU(0, 2)]);

    scoreLabel = nullptr;
    pauseButton = nullptr;

    baseUpColor = gm->getSkinColorUp();
    baseDownColor = gm->getSkinColorDown();
    // Targets equal to the current colours mean update changes nothing until the first new score
    // band.
    targetUpColor = baseUpColor;
    targetDownColor = baseDownColor;

    if (auto* gradient = engine::GradientLayer::create(baseUpColor, baseDownColor)) {
        gradient->setContentSize(getContentSize());
        addChild(gradient);
        background = gradient;
    }

    // The game manager shakes this container when the hero dies.
    if (auto* container = engine::Layer::create()) {
        addChild(container);
        // Without a container no level is made either; the methods that use playLevel check for
        // null.
        if (PlayLevelLayer* level = PlayLevelLayer::create()) {
            playLevel = level;
            container->addChild(level);
        }
    }

    addLabels();
    if (gm->isReplay())
        addReplayMark();
    scheduleUpdate();

    if (auto* keys = engine::EventListenerKeyboard::create()) {
        // The callback holds a plain pointer to this layer, so the listener must not outlive it;
        // that is why it is registered on this very node.
        keys->onKeyPressed = [this](engine::KeyCode key) { onKeyPressed(key); };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(keys, this);
    }
    // Succeeds even when a child could not be made: the score, button, level and background are
    // each checked where they are used.
    return true;
}

PlayLevelLayer* PlayInterfaceLayer::getPlayLevel() const {
    return playLevel.get();
}

CustomMenuItemImage* PlayInterfaceLayer::getPauseButton() const {
    return pauseButton.get();
}

void PlayInterfaceLayer::addLabels() {
    const float W = winSize.width, H = winSize.height;

    auto* label =
        engine::Label::createWithTTF("0", kFontFile, 50 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (label) {
        label->setAnchorPoint(engine::Vec2(0, 1));
        // The anchor is the label's top left corner, so at -150 * k() a text narrower than 150 *
        // k() is wholly off screen.
        label->setPosition(-150 * k(), H - 15 * k());
        label->enableGlow(engine::Color4B::BLACK);
        label->enableShadow(engine::Color4B::BLACK, engine::Size(2, -2), 0);
        addChild(label);
        scoreLabel = label;
    }

    auto* button = CustomMenuItemImage::create("menus/buttonPause.png",
                                               [this](engine::Ref* sender) { clickPause(sender); });
    if (button) {
        // Waits just past the right edge.
        button->setPosition(W + button->getContentSize().width / 2, H - 30 * k());
        if (auto* menu = engine::Menu::create(button)) {
            // With the menu at the origin, the button's position is in this layer's coordinates,
            // which showScore and hideScore rely on when they move it.
            menu->setPosition(0, 0);
            addChild(menu);
            // Kept only once it hangs in a menu; otherwise pauseButton stays null and the score
            // isn't slid in or out either.
            pauseButton = button;
        }
    }
}

void PlayInterfaceLayer::addReplayMark() {
    const GameManager* gm = GameManager::shared();
    // A name in getReplayOf means someone's run is being watched; an empty one gives the plain
    // REPLAY mark without the choices below.
    const bool watched = !gm->getReplayOf().empty();
    const std::string text = watched ? "Watching " + gm->getReplayOf() : "REPLAY";
    auto* mark =
        engine::Label::createWithTTF(text, kFontFile, 26 * k(), engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (!mark)
        return;
    mark->setName(kReplayMarkName);
    mark->setTextColor(engine::Color4B(255, 255, 255, 255));
    mark->enableShadow(engine::Color4B(148, 0, 89, 255), engine::Size(2, -2), 0);
    // Below the corner's score (and the start screen's gear), above every overlay.
    mark->setAnchorPoint(engine::Vec2(0, 1));
    mark->setPosition(15 * k(), winSize.height - 80 * k());
    addChild(mark, kReplayMarkZOrder);
    if (!watched)
        return;
    // A board's run being watched: what the player may do meanwhile. The
    // host hears the player while the run plays, so these are read, not
    // pressed: it finds them by name.
    const struct {
        const char* name;
        const char* text;
        // Distance below the top edge at k() == 1. With the mark at 80, the rows fall at 80, 118
        // and 156, 38 apart.
        float y;
    } kChoices[] = {{kRaceThisName, "RACE THIS (R)", 118}, {kLeaveWatchName, "LEAVE (Esc)", 156}};
    for (const auto& choice : kChoices) {
        auto* label =
            engine::Label::createWithTTF(choice.text, kFontFile, 24 * k(), engine::Size(),
                                         engine::TextHAlignment::Left, engine::TextVAlignment::Top);
        if (!label)
            continue;
        label->setName(choice.name);
        label->setTextColor(engine::Color4B(255, 255, 255, 255));
        label->enableShadow(engine::Color4B(148, 0, 89, 255), engine::Size(2, -2), 0);
        label->setAnchorPoint(engine::Vec2(0, 1));
        label->setPosition(15 * k(), winSize.height - choice.y * k());
        addChild(label, kReplayMarkZOrder);
    }
}

void PlayInterfaceLayer::addMenu() {
    if (MainMenuLayer* menu = MainMenuLayer::create()) {
        menu->postInit(false);
        addChild(menu, 0);
    }
}

// Slides the score and pause button in together, or neither if one is missing.
void PlayInterfaceLayer::showScore() {
    engine::Label* label = scoreLabel.get();
    CustomMenuItemImage* button = pauseButton.get();
    if (!label || !button)
        return;
    const float W = winSize.width, H = winSize.height;
    // A slide still under way from hideScore would otherwise go on pulling the label the other
    // way.
    label->stopAllActions();
    label->runAction(engine::MoveTo::create(0.3f, engine::Vec2(15 * k(), H - 15 * k())));
    button->stopAllActions();
    button->runAction(engine::MoveTo::create(0.3f, engine::Vec2(W - 30 * k(), H - 30 * k())));
}

// The reverse of showScore: both go back to the places addLabels gave them.
void PlayInterfaceLayer::hideScore() {
    engine::Label* label = scoreLabel.get();
    CustomMenuItemImage* button = pauseButton.get();
    if (!label || !button)
        return;
    const float W = winSize.width, H = winSize.height;
    label->stopAllActions();
    label->runAction(engine::MoveTo::create(0.3f, engine::Vec2(-150 * k(), H - 15 * k())));
    button->stopAllActions();
    button->runAction(engine::MoveTo::create(
        0.3f, engine::Vec2(W + button->getContentSize().width / 2, H - 30 * k())));
}

void PlayInterfaceLayer::refreshScore(int height) {
    engine::Label* label = scoreLabel.get();
    if (!label)
        return;
    bestHeight = std::max(bestHeight, height);
    // Dividing by k() makes the score independent of the layout's scale. At k() == 1 a height of
    // 1260 gives 50.4, so 50; at k() == 2 the same climb is 2520 and also gives 50.
    const int candidate = trunc(static_cast<float>(height) / (kPointsPerScore * k()));
    const int oldScore = score;
    // The score never falls during a run.
    score = std::max(oldScore, candidate);
    if (score == oldScore)
        return;  // the label already shows it (it starts at "0", as the score does)
    // Whole-number division gives the band: 49 to 50 goes from band 0 to 1 and changes the
    // colours, 50 to 99 does not. A jump over several bands, say 49 to 101, still picks new
    // colours just once.
    if (score / kColorBand != oldScore / kColorBand)
        changeColorBkg();
    label->setString(std::to_string(score));
}

// Picks new targets only; update then walks the visible colours towards them.
void PlayInterfaceLayer::changeColorBkg() {
    // Offsets from the skin's own colours, never from the last target, so
    // the background wanders around them and never drifts away.
    targetUpColor.r =
        static_cast<uint8_t>(randColor(baseUpColor.r, randDU(-kColorDrift, kColorDrift)));
    targetUpColor.g =
        static_cast<uint8_t>(randColor(baseUpColor.g, randDU(-kColorDrift, kColorDrift)));
    targetUpColor.b =
        static_cast<uint8_t>(randColor(baseUpColor.b, randDU(-kColorDrift, kColorDrift)));
    targetUpColor.a = 255;
    targetDownColor.r =
        static_cast<uint8_t>(randColor(baseDownColor.r, randDU(-kColorDrift, kColorDrift)));
    targetDownColor.g =
        static_cast<uint8_t>(randColor(baseDownColor.g, randDU(-kColorDrift, kColorDrift)));
    targetDownColor.b =
        static_cast<uint8_t>(randColor(baseDownColor.b, randDU(-kColorDrift, kColorDrift)));
    targetDownColor.a = 255;
}

int PlayInterfaceLayer::randColor(int channel, int offset) {
    // Without the clamp the callers' cast to a byte would wrap: 250 + 20 is 270, which would
    // become 14 instead of 255.
    return std::clamp(channel + offset, 0, 255);
}

// Moves each channel by at most one unit per call, whatever dt is, so a shift of 20 units takes 20
// frames. The gradient itself holds the current colours, so a new target in the middle of a fade
// just bends it from where it is.
void PlayInterfaceLayer::update(float dt) {
    engine::GradientLayer* gradient = background.get();
    if (!gradient)
        return;
    engine::Color3B up = gradient->getStartColor();
    engine::Color3B down = gradient->getEndColor();
    bool changed = false;
    // The |= always calls the step on its right; a short-circuiting || would leave the later
    // channels still while an earlier one was moving.
    changed |= stepTowards(up.r, targetUpColor.r);
    changed |= stepTowards(up.g, targetUpColor.g);
    changed |= stepTowards(up.b, targetUpColor.b);
    changed |= stepTowards(down.r, targetDownColor.r);
    changed |= stepTowards(down.g, targetDownColor.g);
    changed |= stepTowards(down.b, targetDownColor.b);
    if (changed) {
        gradient->setStartColor(up);
        gradient->setEndColor(down);
    }
}

void PlayInterfaceLayer::showGameOver() {
    // The level stops where the run ended; the card goes over it.
    if (PlayLevelLayer* level = getPlayLevel())
        level->unscheduleUpdate();
    hideScore();
    if (GameOverLayer* gameOver = GameOverLayer::create()) {
        // Given before addAll, so the score is already there when the card's contents are added.
        gameOver->setScore(score);
        gameOver->addAll();
        addChild(gameOver, 0);
    }
    if (GameObserver* observer = GameManager::shared()->getObserver())
        observer->onGameOver(score);
}

void PlayInterfaceLayer::clickPause(engine::Ref* sender) {
    openPauseMenu(false);
}

// Pauses the level, sends the score away and puts up the menu in resume mode. It doesn't check
// whether the run can be paused; pauseRun does that first.
void PlayInterfaceLayer::openPauseMenu(bool atOnce) {
    PlayLevelLayer* level = playLevel.get();
    if (!level)
        return;
    level->pauseGame();
    hideScore();
    if (MainMenuLayer* menu = MainMenuLayer::create()) {
        menu->setShownAtOnce(atOnce);
        menu->postInit(true);
        addChild(menu, kPauseMenuZOrder);
    }
}

// Pauses only a run that is really being played: there must be a living hero and no overlay that
// still takes taps. Returns false, with nothing changed, when it refuses; onKeyPressed uses that
// to tell whether Escape may ask about quitting.
bool PlayInterfaceLayer::pauseRun(bool atOnce) {
    PlayLevelLayer* level = playLevel.get();
    if (!level || !level->getHero() || level->getHero()->getIsDead())
        return false;
    for (engine::Node* child : getChildren()) {
        // The start overlay lets taps through once the run has started.
        if (auto* overlay = dynamic_cast<ModalLayer*>(child);
            overlay && (!dynamic_cast<MainMenuLayer*>(child) ||
                        overlay->getChildByTag(ModalLayer::kTapMenuTag)))
            return false;
    }
    openPauseMenu(atOnce);
    if (atOnce) {
        // The score slides away over a few frames; going now, it goes at once.
        const float W = winSize.width, H = winSize.height;
        if (engine::Label* label = scoreLabel.get()) {
            label->stopAllActions();
            label->setPosition(-150 * k(), H - 15 * k());
        }
        if (CustomMenuItemImage* button = pauseButton.get()) {
            button->stopAllActions();
            button->setPosition(W + button->getContentSize().width / 2, H - 30 * k());
        }
        // Draws a frame inside this call, so the score and button must already be in their final
        // places or the picture would catch them mid-slide.
        engine::Director::getInstance()->drawScene();
    }
    return true;
}

// Records the score once per layer. After the first call the flag blocks the rest, so points
// gained later would not be recorded; call it only when the run is being left.
void PlayInterfaceLayer::keepRunsBest() {
    if (bestKept)
        return;
    bestKept = true;
    PlayerSettings::current().recordScore(score, engine::Director::getInstance()->getToday());
}

void PlayInterfaceLayer::restartRun() {
    keepRunsBest();
    GameManager* gm = GameManager::shared();
    // A new run starts here, as the start screen's tap would count it.
    gm->setCountTry(gm->getCountTry() + 1);
    // createScene is evaluated first, so the new layer's init already sees the raised try count.
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(0.3f, createScene(false)));
}

// Unlike restartRun this doesn't count a try, since the new scene waits at the start menu.
void PlayInterfaceLayer::leaveRunForStart() {
    keepRunsBest();
    engine::Director::getInstance()->replaceScene(menuTransition(1.0f, createScene(true)));
}

// Taps the topmost overlay that still takes taps and tells whether there was one.
bool PlayInterfaceLayer::keyTapsOverlay() {
    ModalLayer* top = nullptr;
    for (engine::Node* child : getChildren()) {
        auto* overlay = dynamic_cast<ModalLayer*>(child);
        // A leaving start menu has let go of its taps already.
        if (!overlay || !overlay->getChildByTag(ModalLayer::kTapMenuTag))
            continue;
        // The >= lets a later child win a tie: with orders 0, 100 and 100 the second 100 is
        // chosen.
        if (!top || overlay->getLocalZOrder() >= top->getLocalZOrder())
            top = overlay;
    }
    if (!top)
        return false;
    top->anyClick(nullptr);
    return true;
}

// Passes a key to the first taker in a fixed order: the name question, a focused edit box, the
// boards, the ghost and online keys, the quit prompt, the editor's way back, pausing, and last the
// retry. An open quit prompt shuts out the boards, ghost and online keys, and swallows every key
// that reaches it.
void PlayInterfaceLayer::onKeyPressed(engine::KeyCode key) {
    using engine::KeyCode;
    QuitPromptLayer* prompt = nullptr;
    MainMenuLayer* menu = nullptr;
    GameOverLayer* gameOver = nullptr;
    // A main menu that has lost its tap menu isn't noted, so while it is leaving, Escape and P act
    // on the run beneath it.
    for (engine::Node* child : getChildren()) {
        if (auto* p = dynamic_cast<QuitPromptLayer*>(child))
            prompt = p;
        else if (auto* m = dynamic_cast<MainMenuLayer*>(child);
                 m && m->getChildByTag(ModalLayer::kTapMenuTag))
            menu = m;
        else if (auto* g = dynamic_cast<GameOverLayer*>(child))
            gameOver = g;
    }
    BoardsLayer* boards = nullptr;
    NameLayer* asking = nullptr;
    for (engine::Node* child : getChildren()) {
        if (auto* b = dynamic_cast<BoardsLayer*>(child))
            boards = b;
        if (auto* n = dynamic_cast<NameLayer*>(child))
            asking = n;
    }
    // Typing a name reaches only its box; the Enter that takes it (the box
    // has let go by now) is not a retry, and Escape puts the question away.
    if (asking) {
        if (key == KeyCode::Escape && !engine::Director::getInstance()->getFocusedEditBox())
            asking->close();
        return;
    }
    if (engine::Director::getInstance()->getFocusedEditBox())
        return;
    if (boards && !prompt) {
        boards->onKeyPressed(key);
        return;
    }
    if (key == KeyCode::G && !prompt) {
        toggleGhost();
        return;
    }
    if (OnlineClient* online = GameManager::shared()->getOnline(); online && !prompt) {
        // B works from the start menu or the game-over card but not from the pause menu, and C
        // only from the start menu. Elsewhere both fall through to the checks below, where neither
        // does anything outside the prompt.
        if (key == KeyCode::B && (menu || gameOver) && !(menu && menu->getResumeMode())) {
            openBoards(this);
            return;
        }
        if (key == KeyCode::C && menu && !menu->getResumeMode()) {
            if (online->inDaily())
                online->leaveDaily(nextRandom32());
            else
                online->startDailyTry();
            return;
        }
    }
    if (prompt) {
        if (key == KeyCode::Y)
            prompt->answer(true);
        else if (key == KeyCode::N || key == KeyCode::Escape)
            prompt->answer(false);
        return;
    }
    const bool escape = key == KeyCode::Escape;
    // A run started from the editor: Escape goes back to the block.
    if (escape && GameManager::shared()->getEditorSession()) {
        if (engine::Scene* editor = InterfaceLayer::createScene())
            engine::Director::getInstance()->replaceScene(
                engine::TransitionFade::create(0.3f, editor));
        return;
    }
    if (escape || key == KeyCode::P) {
        if (menu && menu->getResumeMode()) {
            menu->anyClick(nullptr);
        } else if (!pauseRun() && escape && (menu || gameOver) &&
                   engine::Director::getInstance()->canQuit()) {
            if (QuitPromptLayer* ask = QuitPromptLayer::create())
                addChild(ask, kQuitPromptZOrder);
        }
        return;
    }
    if (gameOver && (key == KeyCode::Enter || key == KeyCode::Space))
        gameOver->clickRetry(nullptr);
}

void PlayInterfaceLayer::clickClose(engine::Ref* sender) {
    // Cleared before createScene makes the next level; clearing it afterwards could wipe out a
    // pointer to the new one.
    GameManager::shared()->setPlayLevelLayer(nullptr);
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(0.3f, createScene(true)));
}

}  // namespace zelvor
