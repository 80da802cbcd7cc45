// The play HUD: score from the height reached, the background colour bands
// and drift, the score slide, pause, close and the hand-over to game over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "engine/data/Plist.h"
#include "engine/director/Transition.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/CustomMenuItemImage.h"
#include "ui/GameOverLayer.h"
#include "ui/MainMenuLayer.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::GameManager;
using zelvor::MainMenuLayer;
using zelvor::PlayInterfaceLayer;

namespace {

constexpr int kSlideFrames = 20;  // 0.3 s and some slack

// Joins the source directory macro with the fixtures folder, so a test names only the file it
// wants.
std::string fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// How many random numbers fn draws.
int drawsDuring(const std::function<void()>& fn) {
    // Counts by replay: after fn has run, the next number is kept, the generator is seeded again
    // and the loop looks for the index at which that number comes up. If fn drew six numbers, the
    // kept one is the seventh of the sequence, found at n == 6. The generator is left on this
    // seed's sequence, no longer on the one set in SetUp.
    zelvor::seedRandom(4242);
    fn();
    const uint32_t next = zelvor::nextRandom32();
    zelvor::seedRandom(4242);
    for (int n = 0; n < 1000; ++n)
        if (zelvor::nextRandom32() == next)
            return n;
    // Reached when the kept number is not among the first 1000, so a count above 999 cannot be
    // reported. No expected count is negative, so a comparison with -1 fails.
    return -1;
}

class Recorder : public zelvor::GameObserver {
  public:
    // Stores the score of every call instead of just the last, so a test can check how often the
    // observer was told as well as what it was told.
    void onGameOver(int score) override { gameOvers.push_back(score); }
    std::vector<int> gameOvers;
};

}  // namespace

class Hud : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        director()->getFileUtils()->addSearchPath("ipad");
        // A fixed seed makes the random skin and colour choices repeat from run to run.
        zelvor::seedRandom(7);
        GameManager::shared()->setDataDict(
            engine::readPlistFile(fixture("ui_flat_levelDict.plist")));
    }

    // The layer is looked up in the running scene, not returned by createScene, so the result is
    // null if the scene holds none. Callers assert on it before use.
    PlayInterfaceLayer* startScene(bool withMenu) {
        runScene(PlayInterfaceLayer::createScene(withMenu));
        return find<PlayInterfaceLayer>();
    }
};

TEST_F(Hud, ScoreIsTheBestHeightReachedInUnitsOfTwentyFivePoints) {
    PlayInterfaceLayer* hud = PlayInterfaceLayer::create();
    ASSERT_NE(hud, nullptr);
    struct Case {
        int height;
        int score;
    };
    // In call order: the score never falls and never goes below 0.
    const Case cases[] = {{-300, 0}, {24, 0}, {25, 1}, {1249, 49}, {1000, 49}, {1275, 51}, {0, 51}};
    // All rows share one HUD, so each depends on those before it. Height 1249 gives 49 because the
    // division drops the remainder; 1000 alone would be 40 but leaves the best of 49 standing, and
    // 1275 then raises it to 51.
    for (const Case& c : cases) {
        hud->refreshScore(c.height);
        EXPECT_EQ(hud->getScore(), c.score) << "height " << c.height;
        EXPECT_EQ(hud->getScoreLabel()->getString(), std::to_string(c.score))
            << "height " << c.height;
    }
}

TEST_F(Hud, BackgroundTakesANewTargetOncePerBandOfFiftyEntered) {
    struct Case {
        int from, to;  // scores
        int changes;
    };
    // A band is the score divided by 50. 49 to 101 skips from band 0 to band 2 yet counts as a
    // single change, and 120 to 60 changes nothing because the score does not fall.
    const Case cases[] = {{49, 50, 1}, {50, 99, 0},  {49, 101, 1},
                          {0, 49, 0},  {99, 100, 1}, {120, 60, 0}};
    for (const Case& c : cases) {
        // A new HUD per row is needed since the score cannot be brought back down to the next
        // starting value.
        PlayInterfaceLayer* hud = PlayInterfaceLayer::create();
        ASSERT_NE(hud, nullptr);
        // Brings the HUD to the starting score outside drawsDuring, so colour draws made on the
        // way there are not counted.
        hud->refreshScore(c.from * 25);
        // A new target costs six random draws, one per colour channel.
        EXPECT_EQ(drawsDuring([&] { hud->refreshScore(c.to * 25); }), 6 * c.changes)
            << c.from << " -> " << c.to;
    }
}

TEST_F(Hud, NewTargetsStayWithinTwentyOfTheSkinColoursHoweverOftenTheyChange) {
    PlayInterfaceLayer* hud = PlayInterfaceLayer::create();
    ASSERT_NE(hud, nullptr);
    const engine::Color4B up = GameManager::shared()->getSkinColorUp();
    const engine::Color4B down = GameManager::shared()->getSkinColorDown();
    EXPECT_EQ(hud->getBaseUpColor(), up);
    EXPECT_EQ(hud->getBaseDownColor(), down);
    EXPECT_EQ(hud->getTargetUpColor(), up) << "at rest on the skin colours until the first band";

    std::set<int> seenRed;
    for (int i = 0; i < 300; ++i) {
        // The limit is checked against the skin colours, not the previous target. Offsets that
        // built up from one change to the next would soon leave the range of 20 within 300 rounds.
        hud->changeColorBkg();
        const engine::Color4B tu = hud->getTargetUpColor(), td = hud->getTargetDownColor();
        for (auto [target, base] : {std::pair{tu.r, up.r},
                                    {tu.g, up.g},
                                    {tu.b, up.b},
                                    {td.r, down.r},
                                    {td.g, down.g},
                                    {td.b, down.b}})
            ASSERT_LE(std::abs(int(target) - int(base)), 20);
        EXPECT_EQ(tu.a, 255);
        EXPECT_EQ(td.a, 255);
        seenRed.insert(tu.r);
    }
    // 41 distinct reds also need a base red between 20 and 235. Nearer to either end the clamping
    // in randColor would merge several offsets into 0 or 255.
    EXPECT_EQ(seenRed.size(), 41u) << "every offset from -20 to 20 turns up";
}

TEST_F(Hud, RandColorKeepsTheSumInsideAByte) {
    struct Case {
        int channel, offset, result;
    };
    // The rows sit on both sides of each limit: 235 + 20 lands exactly on 255 and 234 + 20 stays
    // at 254, while 250 + 20 would be 270 and is cut to 255. At the low end 21 - 20 gives 1, and
    // 10 - 20 is raised to 0.
    const Case cases[] = {{250, 20, 255}, {235, 20, 255}, {234, 20, 254}, {10, -20, 0},
                          {20, -20, 0},   {21, -20, 1},   {171, -7, 164}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PlayInterfaceLayer::randColor(c.channel, c.offset), c.result)
            << c.channel << " + " << c.offset;
}

TEST_F(Hud, BackgroundDriftsOneUnitPerChannelPerFrameAndRestsOnTheTarget) {
    PlayInterfaceLayer* hud = startScene(false);
    ASSERT_NE(hud, nullptr);
    engine::GradientLayer* bg = hud->getBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getStartColor(), hud->getBaseUpColor().rgb());
    EXPECT_EQ(bg->getEndColor(), hud->getBaseDownColor().rgb());

    // A target some way off in at least one channel.
    do {
        // Draws again until red is at least 5 away from its base, so the drift has several frames
        // to be observed and the test cannot pass on a target equal to the start.
        hud->changeColorBkg();
    } while (std::abs(int(hud->getTargetUpColor().r) - int(hud->getBaseUpColor().r)) < 5);
    const engine::Color3B up = hud->getTargetUpColor().rgb(),
                          down = hud->getTargetDownColor().rgb();

    // Each channel one unit closer, or resting once there.
    auto expectOneStep = [](engine::Color3B before, engine::Color3B after, engine::Color3B target) {
        const int b[] = {before.r, before.g, before.b}, a[] = {after.r, after.g, after.b},
                  t[] = {target.r, target.g, target.b};
        for (int c = 0; c < 3; ++c) {
            const int was = std::abs(b[c] - t[c]);
            // A channel at 100 with target 103 goes from distance 3 to distance 2.
            EXPECT_EQ(std::abs(a[c] - t[c]), was > 0 ? was - 1 : 0) << "channel " << c;
            // The distance alone would also accept a jump past the target, such as 100 to 105 for
            // target 103, so the size of the move is checked too.
            EXPECT_LE(std::abs(a[c] - b[c]), 1) << "channel " << c;
        }
    };
    // The channel with the longest way to go sets the number of frames, as the others arrive
    // earlier and then have to rest.
    int furthest = 0;
    for (auto [from, to] : {std::pair{bg->getStartColor(), up}, {bg->getEndColor(), down}})
        furthest = std::max(
            {furthest, std::abs(from.r - to.r), std::abs(from.g - to.g), std::abs(from.b - to.b)});
    for (int frame = 0; frame < furthest; ++frame) {
        // Copies taken before the step, because the same layer holds the new colours afterwards.
        const engine::Color3B lastUp = bg->getStartColor(), lastDown = bg->getEndColor();
        step();
        expectOneStep(lastUp, bg->getStartColor(), up);
        expectOneStep(lastDown, bg->getEndColor(), down);
    }
    EXPECT_EQ(bg->getStartColor(), up);
    EXPECT_EQ(bg->getEndColor(), down);
    // Further frames show that the colours stay put and do not swing around the target.
    step(10);
    EXPECT_EQ(bg->getStartColor(), up);
    EXPECT_EQ(bg->getEndColor(), down);
}

TEST_F(Hud, CreationRegistersEmptiesTheElementsAndPicksOneOfTheThreeLevelSkins) {
    GameManager* gm = GameManager::shared();
    // An empty running scene lets step() run frames while the HUDs created below are never added
    // to a scene.
    runScene(engine::Scene::create());
    std::set<std::string> skins;
    for (int i = 0; i < 30; ++i) {
        // Puts a node into the list first, so the count of 0 below shows that creation emptied it
        // and not that it was empty already.
        gm->getElements()->addObject(engine::Node::create());
        PlayInterfaceLayer* hud = PlayInterfaceLayer::create();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(gm->getPlayInterfaceLayer(), hud);
        EXPECT_NE(hud->getPlayLevel(), nullptr);
        EXPECT_EQ(gm->getPlayLevelLayer(), hud->getPlayLevel());
        // The play level's own creation adds nothing before its first frame.
        EXPECT_EQ(gm->getElements()->count(), 0u);
        skins.insert(gm->getSkinName());
        step();  // let the autoreleased layers go
    }
    // Comparing whole sets checks two things: no other skin name appears, and each of the three is
    // picked at least once in 30 creations.
    EXPECT_EQ(skins, (std::set<std::string>{"skin1", "skin2", "skin3"}));
}

TEST_F(Hud, WithoutMenuTheScoreSlidesInAtOnceAndNoOverlayIsAdded) {
    PlayInterfaceLayer* hud = startScene(false);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(find<MainMenuLayer>(), nullptr);
    step(kSlideFrames);
    // Shown positions are measured from the top corners of a 960 by 640 view: the score 15 in from
    // the left and top, the pause button 30 in from the right and top.
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(15, 640 - 15));
    EXPECT_EQ(hud->getPauseButton()->getPosition(), Vec2(960 - 30, 640 - 30));
}

TEST_F(Hud, WithMenuTheRunWaitsBehindTheStartMenuWithTheScoreHidden) {
    PlayInterfaceLayer* hud = startScene(true);
    ASSERT_NE(hud, nullptr);
    auto* menu = find<MainMenuLayer>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->getResumeMode());
    step(kSlideFrames);
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(-150, 640 - 15));
    const float w = hud->getPauseButton()->getContentSize().width;
    // Half the button's own width beyond the right edge, so the hidden place follows the image
    // size instead of a fixed number.
    EXPECT_EQ(hud->getPauseButton()->getPosition(), Vec2(960 + w / 2, 640 - 30));
}

TEST_F(Hud, PauseFreezesTheHeroOpensTheResumeMenuOnTopAndATapResumes) {
    PlayInterfaceLayer* hud = startScene(false);
    ASSERT_NE(hud, nullptr);
    step(kSlideFrames);
    zelvor::HeroNode* hero = GameManager::shared()->getHeroNode();
    ASSERT_NE(hero, nullptr);

    // Taken while the button is on screen, since pausing slides it away and the second tap needs
    // the same spot.
    const Vec2 pauseAt = centreOf(hud->getPauseButton());
    tap(pauseAt);
    auto* menu = find<MainMenuLayer>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->getResumeMode());
    EXPECT_EQ(menu->getLocalZOrder(), 100);
    // Sampled after the tap has been handled, so only movement during the pause itself would show.
    const Vec2 frozen = hero->getPosition();
    step(kSlideFrames);
    EXPECT_EQ(hero->getPosition(), frozen);
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(-150, 640 - 15));

    // Where the pause button stood, the overlay takes the tap: it resumes
    // instead of pausing a second time.
    const int tries = GameManager::shared()->getCountTry();
    tap(pauseAt);
    EXPECT_EQ(find<MainMenuLayer>(), nullptr) << "resume mode leaves at once";
    step(kSlideFrames);
    EXPECT_NE(hero->getPosition(), frozen);
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(15, 640 - 15));
    EXPECT_EQ(GameManager::shared()->getCountTry(), tries) << "resuming is not a new try";
}

TEST_F(Hud, ShowGameOverHidesTheScoreAndOpensGameOverWithTheRunsScore) {
    Recorder recorder;
    GameManager::shared()->setObserver(&recorder);
    PlayInterfaceLayer* hud = startScene(false);
    ASSERT_NE(hud, nullptr);
    step(kSlideFrames);
    // 17 * 25 is a height of 425, which gives the score of 17 expected below.
    hud->refreshScore(17 * 25);

    hud->showGameOver();
    auto* over = find<zelvor::GameOverLayer>();
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->getParent(), hud);
    EXPECT_EQ(over->getScore(), 17);
    // Comparing with a one-element list checks the score and also that the observer was told
    // exactly once.
    EXPECT_EQ(recorder.gameOvers, std::vector<int>{17});
    step(kSlideFrames);
    EXPECT_EQ(hud->getScoreLabel()->getPosition(), Vec2(-150, 640 - 15));
    GameManager::shared()->setObserver(nullptr);
}

TEST_F(Hud, CloseClearsThePlayLevelEntryAndFadesToAFreshPlayScene) {
    PlayInterfaceLayer* hud = startScene(false);
    ASSERT_NE(hud, nullptr);
    // The old scene and level are kept only to compare addresses and are not used through these
    // pointers later.
    engine::Scene* old = director()->getRunningScene();
    zelvor::PlayLevelLayer* oldLevel = hud->getPlayLevel();
    hud->clickClose(nullptr);
    // The entry no longer names the old level; the new scene's level has
    // registered itself instead.
    EXPECT_NE(GameManager::shared()->getPlayLevelLayer(), oldLevel);
    EXPECT_NE(GameManager::shared()->getPlayLevelLayer(), nullptr);

    step(2);
    // During the fade the transition is itself the running scene, so neither play scene is
    // returned here.
    EXPECT_NE(dynamic_cast<engine::TransitionFade*>(director()->getRunningScene()), nullptr);
    step(20);  // 0.3 s
    engine::Scene* now = director()->getRunningScene();
    ASSERT_NE(now, old);
    // Once the fade is over the transition has handed over to the new scene, and find searches
    // that one.
    EXPECT_EQ(dynamic_cast<engine::TransitionScene*>(now), nullptr);
    auto* fresh = find<PlayInterfaceLayer>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GameManager::shared()->getPlayInterfaceLayer(), fresh);
    EXPECT_NE(GameManager::shared()->getPlayLevelLayer(), nullptr);
    ASSERT_NE(find<MainMenuLayer>(), nullptr);
    // Closing leads to the start menu, not the resume menu that a pause opens.
    EXPECT_FALSE(find<MainMenuLayer>()->getResumeMode());
}
