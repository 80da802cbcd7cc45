// The overlays of the play scene (start and resume menu, game over, pause)
// and a whole scripted run from the splash to retry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "app/AppDelegate.h"
#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "engine/data/Plist.h"
#include "engine/director/Transition.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/CustomChoiseMenuItemImage.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/GameOverLayer.h"
#include "ui/MainMenuLayer.h"
#include "ui/ModalLayer.h"
#include "ui/PauseLayer.h"
#include "ui/RateCardLayer.h"
#include "ui/SettingsLayer.h"
#include "ui/Shop2HeroLayer.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::GameManager;
using zelvor::GameOverLayer;
using zelvor::MainMenuLayer;
using zelvor::PlayInterfaceLayer;

namespace {

// With 60 steps to a second, as the tests' own waits imply, 0.3 s is 18 frames, so 20 leaves two
// to spare.
constexpr int kSlideFrames = 20;       // 0.3 s and some slack
// 1.0 s is 60 frames by the same count, and four more let the scene change finish before a test
// looks at the result.
constexpr int kTransitionFrames = 64;  // 1.0 s and some slack
const Vec2 kMiddle(480, 320);

std::string fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// Keeps the arguments in the order they arrive, so one vector comparison checks the number of
// calls and their values together: equality with std::vector<int>{11} means exactly one jump,
// reported with speed 11.
class Recorder : public zelvor::GameObserver {
  public:
    void onJump(int speed) override { jumps.push_back(speed); }
    void onGameOver(int score) override { gameOvers.push_back(score); }
    std::vector<int> jumps;
    std::vector<int> gameOvers;
};

}  // namespace

// SetUp boots the engine and then prepares the game, and a test that boots again must call
// setUpGame again before it starts a scene. A typical test starts a scene, taps points in the 960
// by 640 window, steps frames until slides or fades are over, and then searches the node tree or
// reads the settings store. Google Test builds a new fixture object per test, so the recorder, the
// touch count and the host calls start empty each time.
class Overlays : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        setUpGame();
    }
    void TearDown() override {
        // The manager holds a pointer to recorder, a member of this fixture, so it is taken back
        // before the fixture goes. The null check allows for a test that ends with no manager.
        if (GameManager* gm = GameManager::shared())
            gm->setObserver(nullptr);
        EngineFixture::TearDown();
    }
    // After every boot: what the launch does for a 960-wide window, then the game.
    void setUpGame() {
        director()->getFileUtils()->addSearchPath("ipad");
        // A fixed seed makes the random draws repeat from one test run to the next, so a scripted
        // run plays out the same way.
        zelvor::seedRandom(11);
        // The level data comes from a test fixture, which keeps the exact numbers the tests
        // expect, such as the first jump's speed, apart from changes to the game's own levels.
        GameManager::shared()->setDataDict(
            engine::readPlistFile(fixture("ui_flat_levelDict.plist")));
        GameManager::shared()->setObserver(&recorder);
    }

    // Pass false to leave out the start overlay, as the pause tests do. The returned pointer is
    // looked up in the scene just started, so look it up again after a retry or another
    // startScene.
    PlayInterfaceLayer* startScene(bool withMenu = true) {
        runScene(PlayInterfaceLayer::createScene(withMenu));
        return find<PlayInterfaceLayer>();
    }

    // Counts the touches that reach the play level: an all-at-once listener
    // gets exactly the touches no overlay swallowed.
    void probePlayLevel() {
        // Call this after startRun if the starting tap must not count, or before it to prove that
        // the tap was swallowed. The ASSERT leaves just this helper when there is no level, not
        // the calling test.
        auto* level = GameManager::shared()->getPlayLevelLayer();
        ASSERT_NE(level, nullptr);
        auto* probe = engine::Node::create();
        level->addChild(probe);
        auto* listener = engine::EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<engine::Touch*>& t) {
            // Adds the number of touches, not of events, so two fingers landing in one event count
            // as two. The count is not reset here and runs on to the end of the test.
            levelTouches += static_cast<int>(t.size());
        };
        // Tying the listener to a node under the play level gives it the level's place in the
        // touch order, below the overlays, which is what lets them swallow a touch first.
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, probe);
    }

    // Compares the whole text, so "12" does not match "YOUR HIGHSCORE: 12". The static_cast relies
    // on the predicate, which accepts Label nodes alone; a null result stays null, and the tests
    // use that to check that a text is absent.
    engine::Label* labelWithText(const std::string& text, engine::Node* root = nullptr) {
        return static_cast<engine::Label*>(findNode(
            [&](engine::Node* n) {
                auto* l = dynamic_cast<engine::Label*>(n);
                return l && l->getString() == text;
            },
            root));
    }

    engine::UserDefault* settings() { return director()->getUserDefault(); }

    // The rate and retry buttons, in that order.
    std::vector<zelvor::CustomMenuItemImage*> gameOverButtons() {
        // Call it once the overlay is up, since find gives null before that. Index 0 is the rate
        // button and index 1 is retry, and several tests depend on that order.
        return findAllOf<zelvor::CustomMenuItemImage>(find<GameOverLayer>());
    }

    // Needs the start overlay to be up: the overlay takes this tap itself and starts the run with
    // a first jump.
    void startRun() { tap(kMiddle); }

    // Ends the run directly instead of steering the hero into something deadly. After the single
    // step the game over overlay can already be found, but its buttons are still sliding, so tests
    // step kSlideFrames before tapping them.
    void killHero() {
        zelvor::HeroNode* hero = GameManager::shared()->getHeroNode();
        ASSERT_NE(hero, nullptr);
        hero->dead();
        step();
    }

    // A name that was never called gives 0. Counts build up over the whole test, so a test with
    // several runs has to compare with an earlier reading.
    int hostCalls(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls)
            n += c == name;
        return n;
    }
    void recordHost(const std::string& name) {
        // "()V" is the JNI signature of a method with no arguments and no result. The lambda
        // copies name because it is called long after recordHost has returned.
        director()->getHostBridge()->registerStaticMethod(name, "()V",
                                                          [this, name] { calls.push_back(name); });
    }

    Recorder recorder;
    int levelTouches = 0;
    std::vector<std::string> calls;
};

TEST_F(Overlays, AWholeRunFromTheSplashThroughGameOverToRetry) {
    runScene(zelvor::IntroLayer::createScene());
    // The splash for 1.0 s, then a 1.0 s tiled fade into play.
    PlayInterfaceLayer* hud = nullptr;
    // The splash and the fade take about 120 steps, so 200 is a bound that ends the loop if play
    // never comes. Transition scenes are passed over, so hud is set when the fade is finished and
    // not as soon as the play layer exists.
    for (int i = 0; i < 200 && !hud; ++i) {
        step();
        if (!dynamic_cast<engine::TransitionScene*>(director()->getRunningScene()))
            hud = find<PlayInterfaceLayer>();
    }
    ASSERT_NE(hud, nullptr);
    auto* menu = find<MainMenuLayer>();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(labelWithText("TAP TO PLAY", menu), nullptr);
    EXPECT_EQ(GameManager::shared()->getCountTry(), 0);
    // Half a second of waiting gives an unwanted jump time to show itself.
    step(30);
    EXPECT_TRUE(recorder.jumps.empty()) << "nothing jumps before the tap";

    startRun();
    EXPECT_EQ(recorder.jumps, std::vector<int>{11});
    EXPECT_EQ(GameManager::shared()->getCountTry(), 1);
    step(kSlideFrames);
    EXPECT_EQ(find<MainMenuLayer>(), nullptr) << "the start menu leaves after 0.3 s";
    // The score label has finished sliding in and rests 15 points from the left and top edges, at
    // (15, 625).
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(15, 640 - 15));

    // The jump lifts the hero: the counter climbs with it.
    int best = 0;
    for (int i = 0; i < 40; ++i) {
        step();
        // best holds the largest reading seen. Comparing it with the final score below therefore
        // also checks that the score does not sink when the hero falls back.
        best = std::max(best, std::stoi(hud->getScoreLabel()->getString()));
    }
    EXPECT_GE(best, 3);
    EXPECT_EQ(hud->getScore(), best);

    // An equal score is not a new best: the store is not written at all.
    settings()->setIntegerForKey("highScore", best);
    settings()->flushAndWait();
    // With the file gone, a later save would show by creating it again. settleSaves below lets
    // pending writes land first, so the file's absence really means that nothing was written.
    std::filesystem::remove(settings()->getFilePath());
    killHero();
    auto* over = find<GameOverLayer>();
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->getScore(), best);
    EXPECT_EQ(recorder.gameOvers, std::vector<int>{best});
    settleSaves();
    EXPECT_FALSE(std::filesystem::exists(settings()->getFilePath()));
    // The value is still there although its file was removed, so it is read from memory.
    EXPECT_EQ(settings()->getIntegerForKey("highScore", 0), best);

    step(kSlideFrames);
    ASSERT_EQ(gameOverButtons().size(), 2u);
    engine::Scene* oldScene = director()->getRunningScene();
    tap(centreOf(gameOverButtons()[1]));
    // The retry tap asks for a new scene, and after one more step the running scene is the tiled
    // fade that leads to it.
    step();
    EXPECT_NE(dynamic_cast<engine::TransitionFadeTR*>(director()->getRunningScene()), nullptr);
    step(kTransitionFrames);
    ASSERT_NE(director()->getRunningScene(), oldScene);
    auto* fresh = find<PlayInterfaceLayer>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, hud);
    EXPECT_EQ(fresh->getScore(), 0);
    EXPECT_EQ(find<GameOverLayer>(), nullptr);
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    // Retry leads back to the start menu, not to the resume variant of the same layer, and the try
    // count below stays at 1 until that menu is tapped.
    EXPECT_FALSE(find<MainMenuLayer>()->getResumeMode());
    EXPECT_EQ(GameManager::shared()->getPlayInterfaceLayer(), fresh);
    EXPECT_EQ(GameManager::shared()->getCountTry(), 1) << "retry counts when the next run starts";
}

// The start menu stays in the tree for its 0.3 s slide but swallows just the tap that starts the
// run. Were it to block longer, a quick second jump would be lost.
TEST_F(Overlays, TheStartTapIsSwallowedAndTheNextTapReachesThePlayLevelAtOnce) {
    startScene();
    probePlayLevel();
    startRun();
    EXPECT_EQ(levelTouches, 0);
    ASSERT_NE(find<MainMenuLayer>(), nullptr) << "still leaving";
    // This point is clear of the menu's buttons, which go on taking taps while the menu leaves, as
    // the next test shows.
    tap({700, 400});
    EXPECT_EQ(levelTouches, 1);
    EXPECT_EQ(GameManager::shared()->getCountTry(), 1);
}

TEST_F(Overlays, TheLeavingStartMenusButtonsStillAnswer) {
    startScene();
    step(kSlideFrames);
    // The skins button: the one that leaves its click to the shop.
    zelvor::CustomMenuItemImage* skins = nullptr;
    // Tells the skins button from the others by its missing click sound. If a second silent button
    // were added to the menu, the last one found would win and the test could tap the wrong one.
    for (auto* b : findAllOf<zelvor::CustomMenuItemImage>(find<MainMenuLayer>()))
        if (!b->getPlaysSound())
            skins = b;
    ASSERT_NE(skins, nullptr);
    // Measured while the menu is at rest. The tap follows the start at once, before the leaving
    // menu has had frames to move away from this point.
    const Vec2 at = centreOf(skins);
    startRun();
    // Added after the starting tap, so a count of 0 below speaks for the button's tap alone.
    probePlayLevel();
    tap(at);
    EXPECT_EQ(levelTouches, 0);
    step(kTransitionFrames);
    EXPECT_NE(find<zelvor::Shop2HeroLayer>(), nullptr);
}

TEST_F(Overlays, TheResumeMenuSwallowsItsTapAndLetsTheNextOneThrough) {
    PlayInterfaceLayer* hud = startScene(false);
    step(kSlideFrames);
    probePlayLevel();
    tap(centreOf(hud->getPauseButton()));
    EXPECT_EQ(levelTouches, 0);
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    EXPECT_NE(labelWithText("TAP TO RESUME"), nullptr);

    tap({300, 500});
    EXPECT_EQ(levelTouches, 0);
    // Unlike the start menu, which lingers while it slides out, the resume menu is gone as soon as
    // its tap is handled, so no frames are stepped here.
    EXPECT_EQ(find<MainMenuLayer>(), nullptr);
    tap({300, 500});
    EXPECT_EQ(levelTouches, 1);
}

TEST_F(Overlays, GameOverSwallowsEveryTapOutsideItsButtonsAndDoesNothingWithIt) {
    recordHost("displayInterstitial");
    recordHost("rateGame");
    startScene();
    startRun();
    step(kSlideFrames);
    probePlayLevel();
    killHero();
    step(kSlideFrames);
    engine::Scene* scene = director()->getRunningScene();
    // The points lie near the four corners and near the top and bottom edges, away from the two
    // buttons, to show that the overlay covers the whole window.
    for (Vec2 p : {Vec2(50, 50), Vec2(480, 600), Vec2(910, 50), Vec2(20, 620), Vec2(940, 620),
                   Vec2(480, 5)}) {
        tap(p);
    }
    // Leaves a few frames for an effect that would come late, so the checks below do not pass
    // merely because they ran too early.
    step(5);
    EXPECT_EQ(levelTouches, 0);
    EXPECT_EQ(director()->getRunningScene(), scene);
    EXPECT_NE(find<GameOverLayer>(), nullptr);
    EXPECT_EQ(hostCalls("rateGame"), 0);
}

TEST_F(Overlays, SoundToggleOffStoresFalseSilencesAndIsItselfSilent) {
    startScene();
    step(kSlideFrames);
    auto* toggle = find<zelvor::CustomChoiseMenuItemImage>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->getIsActive());
    // The test compares textures by pointer, which works because the cache hands back the same
    // object for a path already loaded.
    engine::Texture2D* off = director()->getTextureCache()->addImage("menus/btn_sound1.png");
    EXPECT_NE(toggle->getNormalImage()->getTexture(), off);
    // Drops what was recorded so far, so that the size check below counts the toggle's click and
    // nothing from the scene's start.
    audio().effects.clear();

    tap(centreOf(toggle));
    EXPECT_FALSE(GameManager::shared()->getEnabledSounds());
    // The default passed is the opposite of the expected value, so a key that was never written
    // fails too. The other boolean checks in this file follow the same pattern.
    EXPECT_FALSE(settings()->getBoolForKey("enabledSounds", true));
    EXPECT_EQ(audio().effectsVolume, 0.0f);
    EXPECT_EQ(audio().musicVolume, 0.0f);
    EXPECT_EQ(toggle->getNormalImage()->getTexture(), off);
    ASSERT_EQ(audio().effects.size(), 1u);
    EXPECT_NE(audio().effects[0].path.find("sounds/miniButton.wav"), std::string::npos);
    // The volume is recorded at the moment of playing, so this pins the order: the toggle sets the
    // new volume first and plays its click afterwards.
    EXPECT_EQ(audio().effects[0].volumeAtPlay, 0.0f) << "the click that turns sound off is silent";
    EXPECT_EQ(GameManager::shared()->getCountTry(), 0) << "a button tap does not start the run";
    EXPECT_NE(find<MainMenuLayer>(), nullptr);

    // The next start keeps sound off and shows it.
    boot();
    setUpGame();
    EXPECT_FALSE(GameManager::shared()->getEnabledSounds());
    EXPECT_EQ(audio().effectsVolume, 0.0f);
    startScene();
    toggle = find<zelvor::CustomChoiseMenuItemImage>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->getIsActive());
    EXPECT_EQ(toggle->getNormalImage()->getTexture(),
              director()->getTextureCache()->addImage("menus/btn_sound1.png"));

    tap(centreOf(toggle));
    EXPECT_TRUE(settings()->getBoolForKey("enabledSounds", false));
    EXPECT_EQ(audio().effectsVolume, 1.0f);
    // Takes the last effect because the list may also hold sounds from earlier; the toggle's click
    // is the latest.
    EXPECT_EQ(audio().effects.back().volumeAtPlay, 1.0f)
        << "the click that turns sound on is heard";
}

// The ten runs share one boot, so the count of runs carries over from scene to scene.
TEST_F(Overlays, InterstitialIsAskedForAtTheEndOfTheFifthAndTenthRunsOnly) {
    recordHost("displayInterstitial");
    std::vector<int> runsWithAd;
    for (int run = 1; run <= 10; ++run) {
        startScene();
        step(2);
        startRun();
        step(kSlideFrames);
        killHero();
        // Read after the death, so an addition from here on belongs to this run.
        const int before = hostCalls("displayInterstitial");
        // killHero has already stepped once, so 55 more make 56 frames, still short of the 60 in
        // 1.0 s. The ten frames that follow bring it to 66, past the moment of asking.
        step(55);
        EXPECT_EQ(hostCalls("displayInterstitial"), before) << "not before 1.0 s, run " << run;
        step(10);
        if (hostCalls("displayInterstitial") > before)
            runsWithAd.push_back(run);
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(runsWithAd, (std::vector<int>{5, 10}));
    EXPECT_EQ(hostCalls("displayInterstitial"), 2);
}

// No host method is registered here. Five runs are played because the fifth is the one that asks
// for an interstitial, and the rate button then covers the other host call.
TEST_F(Overlays, HostMethodsMissingAreSkippedSilently) {
    for (int run = 1; run <= 5; ++run) {
        startScene();
        startRun();
        killHero();
    }
    // Passes the 1.0 s after the last death at which the interstitial is asked for.
    step(kTransitionFrames);
    step(kSlideFrames);
    auto buttons = gameOverButtons();
    ASSERT_EQ(buttons.size(), 2u);
    engine::Scene* scene = director()->getRunningScene();
    tap(centreOf(buttons[0]));
    step(5);
    EXPECT_EQ(director()->getRunningScene(), scene);
    EXPECT_NE(find<GameOverLayer>(), nullptr);
}

TEST_F(Overlays, RateAsksTheHostAndTheOverlayStays) {
    recordHost("rateGame");
    startScene();
    startRun();
    killHero();
    step(kSlideFrames);
    engine::Scene* scene = director()->getRunningScene();
    // With no page address the thanks card must come without its button for opening one.
    GameManager::shared()->setRatePageUrl("");
    tap(centreOf(gameOverButtons()[0]));
    EXPECT_EQ(hostCalls("rateGame"), 1);
    // Waits as long as a scene change would take, so that one started by the tap could not go
    // unnoticed.
    step(kTransitionFrames);
    EXPECT_EQ(director()->getRunningScene(), scene);
    EXPECT_NE(find<GameOverLayer>(), nullptr);

    // The game answers with thanks; without a page there is nothing to open.
    zelvor::RateCardLayer* card = find<zelvor::RateCardLayer>();
    ASSERT_NE(card, nullptr);
    EXPECT_NE(labelWithText(zelvor::RateCardLayer::kThanks, card), nullptr);
    EXPECT_EQ(findByName(zelvor::RateCardLayer::kOpenPageName, card), nullptr);
    tap(centreOf(card));
    EXPECT_EQ(find<zelvor::RateCardLayer>(), nullptr) << "a tap on it goes on";
    tap(centreOf(gameOverButtons()[0]));
    step(kSlideFrames);
    ASSERT_NE(find<zelvor::RateCardLayer>(), nullptr);
    tap({20, 600});
    EXPECT_EQ(find<zelvor::RateCardLayer>(), nullptr) << "and so does one beside it";
    EXPECT_NE(find<GameOverLayer>(), nullptr);

    // A build that names a page offers it; the platform opens it.
    std::vector<std::string> opened;
    // The lambda captures the local vector by reference, which is why the opener is taken off
    // again at the end of the test. Returning true reports the address as opened.
    director()->getHostBridge()->setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    GameManager::shared()->setRatePageUrl("https://example.org/rate-zelvor");
    tap(centreOf(gameOverButtons()[0]));
    step(kSlideFrames);
    card = find<zelvor::RateCardLayer>();
    ASSERT_NE(card, nullptr);
    engine::Node* open = findByName(zelvor::RateCardLayer::kOpenPageName, card);
    ASSERT_NE(open, nullptr);
    tap(centreOf(open));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/rate-zelvor"});
    EXPECT_EQ(find<zelvor::RateCardLayer>(), nullptr);
    // The rate button was tapped three times in this test, and the host is asked each time,
    // whether or not there is a page to open.
    EXPECT_EQ(hostCalls("rateGame"), 3);
    director()->getHostBridge()->setUrlOpener(nullptr);
}

// Builds the overlay by hand instead of playing a run, so the stored best and the score can be
// chosen freely. Three things are told apart: whether the store is written, whether the score is
// highlighted, and whether it is announced as a new best.
TEST_F(Overlays, OnlyAStrictlyBetterScoreIsStoredAndHighlighted) {
    struct Case {
        int stored;  // -1: nothing stored yet
        int score;
        int best;
        bool written;
        bool newBest;  // said on the card, with a fanfare: an earlier best was beaten
    };
    // With 10 stored, 12 is written and announced, while 10 and 3 change nothing. With nothing
    // stored the best counts as 0, so a score of 0 is no improvement; a score of 1 is written and
    // highlighted but not announced, because there was no earlier best to beat.
    const Case cases[] = {{10, 12, 12, true, true},
                          {10, 10, 10, false, false},
                          {10, 3, 10, false, false},
                          {-1, 0, 0, false, false},
                          {-1, 1, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + ", score " + std::to_string(c.score));
        // Removed before the boot, so that the new launch finds no best left over from the case
        // before.
        std::filesystem::remove(settings()->getFilePath());
        boot();
        setUpGame();
        if (c.stored >= 0) {
            settings()->setIntegerForKey("highScore", c.stored);
            settings()->flushAndWait();
        }
        settleSaves();  // the start's own saves land before the file goes
        std::filesystem::remove(settings()->getFilePath());
        runScene(engine::Scene::create());

        GameOverLayer* over = GameOverLayer::create();
        ASSERT_NE(over, nullptr);
        // The score has to be set before addAll, which builds the panel and stores a better score.
        // The file is checked before the layer joins the scene, so the saving does not depend on
        // the layer being shown.
        over->setScore(c.score);
        over->addAll();
        settleSaves();
        EXPECT_EQ(std::filesystem::exists(settings()->getFilePath()), c.written);
        EXPECT_EQ(settings()->getIntegerForKey("highScore", 0), c.best);
        director()->getRunningScene()->addChild(over);

        const std::string score = std::to_string(c.score), best = std::to_string(c.best);
        std::vector<engine::Label*> labels = findAllOf<engine::Label>(over);
        auto withText = [&](const std::string& text) {
            std::vector<engine::Label*> out;
            for (engine::Label* l : labels)
                if (l->getString() == text)
                    out.push_back(l);
            return out;
        };
        ASSERT_EQ(withText("SCORE").size(), 1u);
        ASSERT_EQ(withText("HIGHSCORE").size(), 1u);
        EXPECT_EQ(withText("SCORE")[0]->getColor(), GameOverLayer::kPanelTextColor);
        // The score is the first number label on the panel, the best the second.
        std::vector<engine::Label*> numbers;
        // When the score equals the best, both labels carry the same text, so they are told apart
        // by order and not by content. Comparing parents leaves out numbers in nested rows, such
        // as the diamond count.
        for (engine::Label* l : labels)
            if (l->getParent() == withText("SCORE")[0]->getParent() && l != withText("SCORE")[0] &&
                l != withText("HIGHSCORE")[0] && l->getName() != GameOverLayer::kWasBestName)
                numbers.push_back(l);
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(numbers[0]->getString(), score);
        EXPECT_EQ(numbers[0]->getColor(),
                  c.written ? GameOverLayer::kHighlightColor : GameOverLayer::kPanelTextColor);
        EXPECT_EQ(numbers[1]->getString(), best);
        EXPECT_EQ(numbers[1]->getColor(), GameOverLayer::kPanelTextColor);

        EXPECT_EQ(over->getIsNewBest(), c.newBest);
        EXPECT_EQ(withText("New best!").size(), c.newBest ? 1u : 0u);
        // For the cases with nothing stored this looks for "was -1" and expects no such label,
        // which also guards against the marker value reaching the screen.
        const std::vector<engine::Label*> was = withText("was " + std::to_string(c.stored));
        EXPECT_EQ(was.size(), c.newBest ? 1u : 0u) << "the old best beside the new";
        EXPECT_EQ(
            findAll([](engine::Node* n) { return n->getName() == GameOverLayer::kSparkName; }, over)
                .size(),
            c.newBest ? static_cast<size_t>(GameOverLayer::kSparkCount) : 0u);
        int fanfares = 0;
        // Adds 1 for each effect whose path contains the file name. The record must start empty
        // for each case, or the first case's fanfare would be counted in the later ones.
        for (const auto& e : audio().effects)
            fanfares += e.path.find("sounds/newBest.wav") != std::string::npos;
        EXPECT_EQ(fanfares, c.newBest ? 1 : 0);
        if (c.written) {
            // The day is stored together with the best, which is what later lets the start screen
            // show when it was set.
            EXPECT_EQ(settings()->getStringForKey("highScoreDate", ""), director()->getToday());
        }
    }
}

TEST_F(Overlays, GameOverShowsTheDiamondsOwnedCentredNearThePanelTop) {
    settings()->setIntegerForKey("countDiamonds", 1234);
    runScene(engine::Scene::create());
    GameOverLayer* over = GameOverLayer::create();
    over->setScore(5);
    over->addAll();
    director()->getRunningScene()->addChild(over);
    engine::Label* count = labelWithText("1234");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getColor(), GameOverLayer::kHighlightColor);
    engine::Node* row = count->getParent();
    engine::Node* panel = row->getParent();
    const float pw = panel->getContentSize().width, ph = panel->getContentSize().height;
    // Row width: from the number's left edge to the icon's right edge.
    EXPECT_FLOAT_EQ(row->getContentSize().width, count->getContentSize().width + 30 + 20);
    // The row's x is its left edge. In a panel 400 wide, a row 100 wide would sit at 150, and 150
    // + 50 is the middle, 200.
    EXPECT_FLOAT_EQ(row->getPositionX() + row->getContentSize().width / 2, pw / 2);
    EXPECT_FLOAT_EQ(row->getPositionY(), 0.85f * ph);
}

TEST_F(Overlays, TheMainMenuShowsTheStoredBestAndDiamonds) {
    startScene();
    EXPECT_NE(labelWithText("YOUR HIGHSCORE: 0"), nullptr) << "a first start shows 0";
    // Searched inside the menu, because the play layer has a score label of its own that could
    // match.
    EXPECT_NE(labelWithText("0", find<MainMenuLayer>()), nullptr);

    settings()->setIntegerForKey("highScore", 321);
    settings()->setIntegerForKey("countDiamonds", 17);
    // Starts a new scene so that the check is made on a menu built after the values were stored.
    startScene();
    EXPECT_NE(labelWithText("YOUR HIGHSCORE: 321"), nullptr);
    EXPECT_NE(labelWithText("17", find<MainMenuLayer>()), nullptr);
    // The tap label rises from below and blinks.
    engine::Label* tapLabel = labelWithText("TAP TO PLAY");
    ASSERT_NE(tapLabel, nullptr);
    EXPECT_LT(tapLabel->getPositionY(), 0);
    // 70 steps cover the rise to y 170, and 15 more reach a point in the blink where the label is
    // clearly dimmer than full opacity.
    step(70);
    EXPECT_FLOAT_EQ(tapLabel->getPositionY(), 170);
    step(15);
    EXPECT_LT(tapLabel->getOpacity(), 200);
}

TEST_F(Overlays, APauseOverlayResumesOnAnyTapAtOnce) {
    PlayInterfaceLayer* hud = startScene(false);
    step(kSlideFrames);
    zelvor::HeroNode* hero = GameManager::shared()->getHeroNode();
    hud->getPlayLevel()->pauseGame();
    // Slides the score away by hand, so that its return to (15, 625) at the end shows that
    // resuming brings it back.
    hud->hideScore();
    auto* pause = zelvor::PauseLayer::create();
    ASSERT_NE(pause, nullptr);
    hud->addChild(pause, 100);
    probePlayLevel();
    step(2);  // the label is still rising, the dimmer still fading in
    // The hero must have left this position after the tap, which shows that the run itself goes on
    // and not just that the overlay went away.
    const Vec2 frozen = hero->getPosition();

    tap({200, 400});
    EXPECT_EQ(levelTouches, 0);
    EXPECT_EQ(find<zelvor::PauseLayer>(), nullptr);
    step(kSlideFrames);
    EXPECT_NE(hero->getPosition(), frozen);
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(15, 640 - 15));
}

TEST_F(Overlays, APauseOverlaysMenuButtonLeavesForAFreshSceneWithoutResuming) {
    PlayInterfaceLayer* hud = startScene(false);
    step(kSlideFrames);
    zelvor::HeroNode* hero = GameManager::shared()->getHeroNode();
    hud->getPlayLevel()->pauseGame();
    auto* pause = zelvor::PauseLayer::create();
    hud->addChild(pause, 100);
    step(kSlideFrames);
    const Vec2 frozen = hero->getPosition();
    auto* button = find<zelvor::CustomMenuItemImage>(pause);
    ASSERT_NE(button, nullptr);
    engine::Scene* scene = director()->getRunningScene();

    tap(centreOf(button));
    EXPECT_EQ(hero->getPosition(), frozen);
    // Searches the old scene explicitly, because the running scene may by now be the transition to
    // the next one.
    EXPECT_NE(find<zelvor::PauseLayer>(scene), nullptr) << "not resumed first";
    step(kTransitionFrames);
    EXPECT_NE(director()->getRunningScene(), scene);
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    EXPECT_FALSE(find<MainMenuLayer>()->getResumeMode());
}

TEST_F(Overlays, GoingToTheBackgroundPausesARunningRunOnly) {
    // The launch's application object: a window's focus loss or a phone's home
    // button calls its background hook.
    zelvor::AppDelegate app;
    PlayInterfaceLayer* hud = startScene(true);
    step(5);
    app.didEnterBackground();  // behind the start overlay: nothing to pause
    app.willEnterForeground();
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    EXPECT_FALSE(find<MainMenuLayer>()->getResumeMode());

    startRun();
    step(kSlideFrames);
    ASSERT_EQ(find<MainMenuLayer>(), nullptr);
    // Going to the background stops the animation, so no later step would draw the pause menu. The
    // hook has to draw one frame itself, and the counter shows exactly one.
    const int framesBefore = device().frames;
    app.didEnterBackground();
    EXPECT_FALSE(director()->isAnimating());
    // The window shows the pause while it is away: drawn now, in place.
    EXPECT_EQ(device().frames, framesBefore + 1);
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    ASSERT_NE(find<MainMenuLayer>()->getPauseTitle(), nullptr);
    EXPECT_EQ(find<MainMenuLayer>()->getPauseTitle()->getPosition(), engine::Vec2(480, 640 - 120))
        << "no rise to wait for";
    ASSERT_NE(hud->getScoreLabel(), nullptr);
    // A negative x puts the label beyond the left edge. No frames run while the app is away, so a
    // sliding label would still be in the picture.
    EXPECT_LT(hud->getScoreLabel()->getPositionX(), 0) << "the score has gone at once";
    app.willEnterForeground();
    step();
    MainMenuLayer* paused = find<MainMenuLayer>();
    ASSERT_NE(paused, nullptr) << "coming back finds the run paused";
    EXPECT_TRUE(paused->getResumeMode());
    // Ten steps with an unchanged x show that returning to the foreground restarts the frames but
    // leaves the run paused until a tap.
    const float x = hud->getPlayLevel()->getHero()->getPositionX();
    step(10);
    EXPECT_EQ(hud->getPlayLevel()->getHero()->getPositionX(), x);

    killHero();
    tap({300, 500});  // resumes, then the hero dies
    app.didEnterBackground();
    app.willEnterForeground();
    EXPECT_EQ(find<MainMenuLayer>(), nullptr) << "nothing to pause after the end";
}

TEST_F(Overlays, TheFirstRunsHintGoesWithTheFirstJumpForGood) {
    startScene(true);
    // Gives the hint time to become visible, since its opacity is checked below.
    step(70);
    engine::Label* hint = find<MainMenuLayer>()->getFirstRunHint();
    ASSERT_NE(hint, nullptr) << "a first start ever shows how to play";
    EXPECT_EQ(hint->getString(), "Tap to jump \u2014 the hero turns at walls");
    EXPECT_GT(hint->getOpacity(), 200);

    // Going to the shop and back is no jump: the hint waits.
    shutdown();
    boot();
    setUpGame();
    startScene(true);
    ASSERT_NE(find<MainMenuLayer>()->getFirstRunHint(), nullptr);

    startRun();
    // The flag is stored with the first jump, not when the hint is shown. That is why the relaunch
    // above still had the hint.
    EXPECT_TRUE(settings()->getBoolForKey("firstRunHintShown", false));
    step(kSlideFrames);

    // The next start, and every one after it, goes without.
    shutdown();
    boot();
    setUpGame();
    startScene(true);
    step(70);
    EXPECT_EQ(find<MainMenuLayer>()->getFirstRunHint(), nullptr);
    // Looks through the whole scene by name as well, in case a hint node is there that the menu's
    // getter does not report.
    EXPECT_EQ(findByName(MainMenuLayer::kHintName), nullptr);
}

TEST_F(Overlays, TheStartScreenShowsTheDayTheBestWasSet) {
    director()->setToday("2027-01-04");
    settings()->setIntegerForKey("highScore", 3);
    settings()->flush();
    startScene(true);
    EXPECT_EQ(find<MainMenuLayer>()->getBestDateLabel(), nullptr) << "an old best without a day";
    startRun();
    step(kSlideFrames);
    // A run of 12 beats it today.
    GameManager::shared()->getPlayInterfaceLayer()->refreshScore(12 * 25 + 1);
    killHero();
    ASSERT_NE(find<GameOverLayer>(), nullptr);
    EXPECT_TRUE(find<GameOverLayer>()->getIsNewBest());

    startScene(true);
    engine::Label* day = find<MainMenuLayer>()->getBestDateLabel();
    ASSERT_NE(day, nullptr);
    // The stored day is written out for reading, with the month as a short word and no leading
    // zero on the day.
    EXPECT_EQ(day->getString(), "set on 4 Jan 2027");
    ASSERT_NE(labelWithText("YOUR HIGHSCORE: 12"), nullptr);
}

// A host that reads nothing smaller (a phone held upright) gets the start
// screen's small print, the first run's hint and the best's day, at least
// that large, the day still clear of the best below it.
TEST_F(Overlays, TheStartScreensSmallPrintGrowsToWhatTheHostCanRead) {
    const float least = 40;  // larger than both labels' own sizes here
    // Set before the scene is started, so that the labels are laid out with this limit from the
    // beginning.
    director()->setMinTextSize(least);
    director()->setToday("2027-01-04");
    startScene(true);
    step(70);
    engine::Label* hint = find<MainMenuLayer>()->getFirstRunHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_GE(hint->getContentSize().height, least);
    // Larger print must still fit across the window.
    EXPECT_LE(hint->getBoundingBox().size.width, director()->getWinSize().width);

    startRun();
    step(kSlideFrames);
    // Gives a score of 12 and, being the first best, a recorded day, so the next start screen has
    // both labels to compare.
    GameManager::shared()->getPlayInterfaceLayer()->refreshScore(12 * 25 + 1);
    killHero();
    startScene(true);
    step(70);  // risen to their places
    engine::Label* day = find<MainMenuLayer>()->getBestDateLabel();
    engine::Label* best = labelWithText("YOUR HIGHSCORE: 12");
    ASSERT_NE(day, nullptr);
    ASSERT_NE(best, nullptr);
    EXPECT_GE(day->getContentSize().height, least);
    // As clear as at its own size, where the two labels' padding meets by
    // two points.
    EXPECT_GE(day->getBoundingBox().getMinY(), best->getBoundingBox().getMaxY() - 3)
        << "the day lies on the best";
}

TEST_F(Overlays, TheGearOpensTheSettingsAndEachChoiceIsStoredAtOnce) {
    startScene(true);
    step(kSlideFrames);
    MainMenuLayer* menu = find<MainMenuLayer>();
    ASSERT_NE(menu->getSettingsMenu(), nullptr);
    auto gears = findAllOf<zelvor::CustomMenuItemImage>(menu->getSettingsMenu());
    ASSERT_EQ(gears.size(), 1u);
    tap(centreOf(gears[0]));
    zelvor::SettingsLayer* card = find<zelvor::SettingsLayer>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find<MainMenuLayer>(), menu) << "the run has not started";

    // Looks the row up by name anew for each tap, so no pointer is kept from one change of a
    // setting to the next.
    auto row = [&](const char* name) {
        auto* item = dynamic_cast<zelvor::CustomMenuItemImage*>(findByName(name, card));
        EXPECT_NE(item, nullptr) << name;
        return item;
    };
    tap(centreOf(row(zelvor::SettingsLayer::kEffectsRow)));
    EXPECT_FALSE(settings()->getBoolForKey("effectsOn", true));
    EXPECT_EQ(director()->getAudioEngine()->getEffectsVolume(), 0.0f);
    // Effects and music have separate volumes, so turning effects off must leave the music at
    // full.
    EXPECT_EQ(director()->getAudioEngine()->getBackgroundMusicVolume(), 1.0f);
    tap(centreOf(row(zelvor::SettingsLayer::kMusicRow)));
    EXPECT_FALSE(settings()->getBoolForKey("musicOn", true));
    EXPECT_EQ(director()->getAudioEngine()->getBackgroundMusicVolume(), 0.0f);
    tap(centreOf(row(zelvor::SettingsLayer::kReducedMotionRow)));
    EXPECT_TRUE(settings()->getBoolForKey("reducedMotion", false));

    // The game speed goes round the assist's steps.
    for (int want : {90, 80, 70, 60, 100, 90}) {
        tap(centreOf(row(zelvor::SettingsLayer::kGameSpeedRow)));
        EXPECT_EQ(settings()->getIntegerForKey("gameSpeed", 0), want);
        EXPECT_DOUBLE_EQ(director()->getGameSpeed(), want / 100.0);
        EXPECT_EQ(card->getGameSpeedLabel()->getString(), std::to_string(want) + "%");
    }

    // A tap on the card is the card's; one beside it closes it, and the start
    // screen now shows the best of the slower runs.
    tap(centreOf(card->getCard()));
    ASSERT_NE(find<zelvor::SettingsLayer>(), nullptr);
    tap({20, 320});
    EXPECT_EQ(find<zelvor::SettingsLayer>(), nullptr);
    EXPECT_NE(labelWithText("YOUR ASSIST BEST: 0"), nullptr);
    EXPECT_EQ(find<MainMenuLayer>(), menu) << "closing is no start";

    // With less motion the death does not shake the screen.
    startRun();
    step(kSlideFrames);
    // The play level's parent is the node a death would shake, so its position is read three
    // frames after the death, early enough to catch a shake in progress.
    engine::Node* container = GameManager::shared()->getPlayLevelLayer()->getParent();
    killHero();
    step(3);
    EXPECT_EQ(container->getPosition(), Vec2(0, 0));
}

TEST_F(Overlays, AnAssistedRunsCardSaysSoAndItsBestIsItsOwn) {
    settings()->setIntegerForKey("highScore", 50);
    settings()->setIntegerForKey("gameSpeed", 70);
    settings()->flush();
    startScene(true);
    ASSERT_NE(labelWithText("YOUR ASSIST BEST: 0"), nullptr);
    startRun();
    step(kSlideFrames);
    // 300 gives exactly 12 points. They go to the assist best, while the ordinary best of 50 stays
    // as it was.
    GameManager::shared()->getPlayInterfaceLayer()->refreshScore(12 * 25);
    killHero();
    GameOverLayer* over = find<GameOverLayer>();
    ASSERT_NE(over, nullptr);
    auto* mark = dynamic_cast<engine::Label*>(findByName(GameOverLayer::kAssistMarkName, over));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->getString(), "ASSIST 70%");
    EXPECT_EQ(settings()->getIntegerForKey("assistHighScore", 0), 12);
    EXPECT_EQ(settings()->getIntegerForKey("highScore", 0), 50);
    EXPECT_FALSE(over->getIsNewBest()) << "the first assisted score only sets that best";
}

// The replay state is set on the manager before the scene starts, because the play layer puts up
// its mark and its buttons according to it.
TEST_F(Overlays, AReplaySaysSoInTheCornerAndWhose) {
    struct Case {
        const char* whose;
        const char* says;
    };
    for (const Case& c : {Case{"", "REPLAY"}, Case{"Ann", "Watching Ann"}}) {
        GameManager::shared()->setReplay(true, c.whose);
        startScene(true);
        auto* mark = dynamic_cast<engine::Label*>(findByName(PlayInterfaceLayer::kReplayMarkName));
        ASSERT_NE(mark, nullptr) << c.says;
        EXPECT_EQ(mark->getString(), c.says);
        // Only a watched run offers to race it or leave it.
        const bool watched = *c.whose != '\0';
        EXPECT_EQ(findByName(PlayInterfaceLayer::kRaceThisName) != nullptr, watched);
        EXPECT_EQ(findByName(PlayInterfaceLayer::kLeaveWatchName) != nullptr, watched);
    }
    // The manager keeps the replay state from one scene to the next, so it has to be switched off
    // before a run of one's own.
    GameManager::shared()->setReplay(false);
    startScene(true);
    EXPECT_EQ(findByName(PlayInterfaceLayer::kReplayMarkName), nullptr) << "a run of one's own";
}

TEST_F(Overlays, VibrationIsOfferedOnlyWhereTheDeviceVibrates) {
    for (bool can : {false, true}) {
        SCOPED_TRACE(can);
        // Set before the settings card is opened, since the card has a vibration row only on a
        // device that can vibrate.
        director()->setCanVibrate(can);
        startScene(true);
        step(kSlideFrames);
        // Calls the gear's handler directly; the tap on the gear itself is covered by the settings
        // test.
        find<MainMenuLayer>()->clickSettings(nullptr);
        zelvor::SettingsLayer* card = find<zelvor::SettingsLayer>();
        ASSERT_NE(card, nullptr);
        engine::Node* row = findByName(zelvor::SettingsLayer::kVibrationRow, card);
        EXPECT_EQ(row != nullptr, can);
        // Without vibration there is no row to tap. Where there is one, the first tap stores
        // false, so vibration counts as on until the player turns it off.
        if (row) {
            tap(centreOf(row));
            EXPECT_FALSE(settings()->getBoolForKey("vibrationOn", true));
        }
    }
    director()->setCanVibrate(false);
}
