// The block validator and the tap search under it: a block climbs or fails
// with a report that says how high the hero got, border types are checked
// against the editor's save, the command line's exit status is what CI reads,
// the look-ahead plays exactly as the game does and leaves the game as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/data/Plist.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "tests/fixtures/LibraryRecords.h"
#include "tools/validate/ClimbSearch.h"
#include "tools/validate/HeadlessGame.h"
#include "tools/validate/LibraryValidator.h"
#include "tools/validate/Report.h"

using zelvor::BlockReport;
using zelvor::GameManager;
using zelvor::HeadlessGame;
using zelvor::LibraryValidator;

namespace {

constexpr auto entry = fixtures::elementRecord;

std::string fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// A headless game at 960 x 640 with a library from the fixtures.
class ValidatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game_ = std::make_unique<HeadlessGame>(ZELVOR_TEST_RESOURCES, 960, 640);
        ASSERT_TRUE(game_->ok()) << game_->error();
        zelvor::seedRandom(1);
    }
    void TearDown() override { game_.reset(); }

    engine::Dictionary* load(const std::string& name) {
        bool ok = false;
        library_ = engine::readPlistFile(fixture(name), &ok);
        EXPECT_TRUE(ok) << name;
        GameManager::shared()->setDataDict(library_.get());
        return library_.get();
    }

    std::vector<BlockReport> validate(engine::Dictionary* library) {
        LibraryValidator validator(game_->director());
        return validator.validate(library);
    }

    engine::Director& director() { return game_->director(); }

    std::unique_ptr<HeadlessGame> game_;
    engine::RefPtr<engine::Dictionary> library_;
};

// Blocks checked side by side in copies of the process come back as the
// same reports, in file order, as blocks checked one after the other.
TEST_F(ValidatorTest, WorkersReportWhatOneProcessReports) {
    engine::RefPtr<engine::Dictionary> climbable(load("validate_climbable.plist"));
    engine::Dictionary* library = load("validate_unclimbable.plist");
    engine::Array* blocks = library->arrayForKey("blocks");
    for (const auto& item : *climbable->arrayForKey("blocks")) {
        blocks->addObject(item.get());
        // And once more under another name, so that three copies share the work.
        auto* block = dynamic_cast<engine::Dictionary*>(item.get());
        ASSERT_NE(block, nullptr);
        engine::Dictionary* again = engine::Dictionary::create();
        for (const auto& [key, value] : *block)
            again->setObject(value.get(), key);
        again->setString("climbable again", "name");
        blocks->addObject(again);
    }
    ASSERT_GE(blocks->count(), 3u);

    auto run = [&](int workers) {
        zelvor::ValidatorOptions options;
        options.workers = workers;
        LibraryValidator validator(game_->director());
        return validator.validate(library, options);
    };
    const std::vector<BlockReport> alone = run(1);
    const std::vector<BlockReport> together = run(3);
    ASSERT_EQ(alone.size(), blocks->count());
    ASSERT_EQ(together.size(), alone.size());
    bool somePass = false, someFail = false;
    for (size_t i = 0; i < alone.size(); ++i) {
        const BlockReport& a = alone[i];
        const BlockReport& b = together[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.index, a.index);
        EXPECT_EQ(b.passed(), a.passed());
        for (const zelvor::BlockEntry& e : a.entries) {
            somePass = somePass || e.result.reached;
            someFail = someFail || !e.result.reached;
        }
        EXPECT_EQ(zelvor::formatBlock(b, false), zelvor::formatBlock(a, false));
        ASSERT_EQ(b.entries.size(), a.entries.size());
        for (size_t e = 0; e < a.entries.size(); ++e) {
            const zelvor::ClimbResult& x = a.entries[e].result;
            const zelvor::ClimbResult& y = b.entries[e].result;
            EXPECT_EQ(y.tapFrames, x.tapFrames);
            EXPECT_EQ(y.arrivalFrame, x.arrivalFrame);
            EXPECT_EQ(y.framesSimulated, x.framesSimulated);
            EXPECT_EQ(y.standings, x.standings);
            EXPECT_EQ(y.highestFoot, x.highestFoot);
            EXPECT_EQ(b.entries[e].above, a.entries[e].above);
            EXPECT_EQ(b.entries[e].replayAgrees, a.entries[e].replayAgrees);
        }
    }
    EXPECT_TRUE(somePass && someFail) << "the library should hold ways in of both kinds";
}

TEST_F(ValidatorTest, ClimbsASimpleBlockEveryWayIn) {
    const std::vector<BlockReport> reports = validate(load("validate_climbable.plist"));
    ASSERT_EQ(reports.size(), 1u);
    const BlockReport& r = reports[0];
    EXPECT_TRUE(r.passed()) << zelvor::formatBlock(r, true);
    EXPECT_TRUE(r.border.typesMatch);
    EXPECT_EQ(r.height, 200);
    // On the ground line, and on the top platform of a block before it, on
    // either wall (this block mirrored for the one on its own down side).
    ASSERT_EQ(r.entries.size(), 3u);
    EXPECT_EQ(r.entries[0].label, "ground");
    int mirrored = 0;
    for (const zelvor::BlockEntry& e : r.entries) {
        SCOPED_TRACE(e.label);
        EXPECT_TRUE(e.result.reached);
        // Two steps of 100: one tap cannot do, two must.
        EXPECT_EQ(e.result.taps, 2);
        EXPECT_EQ(e.result.tapFrames.size(), 2u);
        EXPECT_TRUE(e.replayed && e.replayAgrees);
        EXPECT_FALSE(e.above.empty()) << "the next block is stacked while it climbs";
        mirrored += e.mirrored ? 1 : 0;
    }
    EXPECT_EQ(mirrored, 1);
}

TEST_F(ValidatorTest, FailsAWallTooHighToJumpWithAClearReport) {
    const std::vector<BlockReport> reports = validate(load("validate_unclimbable.plist"));
    ASSERT_EQ(reports.size(), 1u);
    const BlockReport& r = reports[0];
    EXPECT_FALSE(r.passed());
    EXPECT_TRUE(r.border.typesMatch) << "only the climb fails";
    ASSERT_FALSE(r.entries.empty());
    for (const zelvor::BlockEntry& e : r.entries) {
        SCOPED_TRACE(e.label);
        EXPECT_FALSE(e.result.reached);
        EXPECT_FALSE(e.result.budgetSpent) << "every way was tried to the end";
    }
    // From the ground the hero gets onto the low platform, and no higher.
    EXPECT_FLOAT_EQ(r.entries[0].result.highestFoot - r.entries[0].base, 100);

    const std::string text = zelvor::formatBlock(r);
    EXPECT_EQ(text.rfind("FAIL  the-wall", 0), 0u) << text;
    EXPECT_NE(text.find("ground, under the-wall: no way up; highest platform reached 100 of 400"),
              std::string::npos)
        << text;
    EXPECT_NE(zelvor::formatReport(reports).find("0 of 1 blocks climbable"), std::string::npos);
}

// The border types a library claims, against saving the same elements.
TEST_F(ValidatorTest, BorderTypesAreTheEditorsSave) {
    struct Case {
        const char* down;  // null: the key is missing
        const char* up;
        bool matches;
    };
    const Case cases[] = {
        {"left", "right", true},
        {"right", "right", false},
        {"left", "left", false},
        {"left", nullptr, false},
    };
    engine::Dictionary* library = load("validate_climbable.plist");
    auto* block = dynamic_cast<engine::Dictionary*>(
        GameManager::getObjectForType(library, "blocks")->getObjectAtIndex(0));
    ASSERT_NE(block, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.down ? c.down : "-") + "/" + (c.up ? c.up : "-"));
        block->setString(c.down, "downType");
        if (c.up)
            block->setString(c.up, "upType");
        else
            block->removeObjectForKey("upType");
        const std::vector<BlockReport> reports = validate(library);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].border.typesMatch, c.matches);
        EXPECT_EQ(reports[0].border.savedDown, "left");
        EXPECT_EQ(reports[0].border.savedUp, "right");
        EXPECT_EQ(reports[0].passed(), c.matches);
        const std::string text = zelvor::formatBlock(reports[0]);
        EXPECT_EQ(text.find("saving these elements gives down \"left\", up \"right\"") !=
                      std::string::npos,
                  !c.matches)
            << text;
    }
}

// The stage is played for the way up alone: its diamonds stand still, the
// editor's save is only worked out, never written, and the game's diamonds
// swing again once the validator is gone.
TEST_F(ValidatorTest, TheStageOnlyPlaysWhatDecidesTheClimb) {
    auto swings = [] {
        engine::RefPtr<zelvor::BaseElementNode> diamond(
            zelvor::createElementOfKind(zelvor::kKindDiamond));
        diamond->initWithPoints({480, 300}, {480, 320});
        const bool moving = !diamond->getChildren().empty() &&
                            diamond->getChildren().front()->getNumberOfRunningActions() > 0;
        diamond->cleanup();
        return moving;
    };
    director().getSpriteFrameCache()->addSpriteFramesWithFile("allSkins.plist", "allSkins.png");
    ASSERT_TRUE(swings());
    engine::Dictionary* library = load("validate_climbable.plist");
    {
        LibraryValidator validator(director());
        EXPECT_FALSE(swings());
        const std::vector<BlockReport> reports = validator.validate(library);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].passed());
    }
    EXPECT_TRUE(swings());
    for (const auto& file : std::filesystem::recursive_directory_iterator(game_->writable()))
        EXPECT_NE(file.path().filename(), "zelvor_levelDict.plist") << file.path();
}

TEST_F(ValidatorTest, NotesElementsTheEditorWouldSaveOtherwise) {
    engine::Dictionary* library = load("validate_climbable.plist");
    auto* block = dynamic_cast<engine::Dictionary*>(
        GameManager::getObjectForType(library, "blocks")->getObjectAtIndex(0));
    auto* rect =
        dynamic_cast<engine::Dictionary*>(block->arrayForKey("elements")->getObjectAtIndex(0));
    // The same box from its upper-right corner: played alike, saved lower-left first.
    rect->setString("445", "x1");
    rect->setString("100", "y1");
    rect->setString("40", "x2");
    rect->setString("80", "y2");
    const std::vector<BlockReport> reports = validate(library);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].passed());
    EXPECT_EQ(reports[0].border.rewrites, 1);
    EXPECT_NE(zelvor::formatBlock(reports[0])
                  .find("rect (445, 100)-(40, 80) is saved as rect (40, 80)-(445, 100)"),
              std::string::npos);
}

// --- the search itself -------------------------------------------------------

// The first block of a run, built at once on the ground line, in a running scene.
zelvor::BlockNode* groundBlock(engine::Director& director,
                               std::initializer_list<engine::Dictionary*> elements) {
    engine::Array* list = engine::Array::create();
    for (engine::Dictionary* e : elements)
        list->addObject(e);
    engine::Scene* scene = engine::Scene::create();
    zelvor::BlockNode* block = zelvor::BlockNode::create();
    block->setPosition(0, 0);
    block->initWithArray(list, false);  // the first block is complete at once
    scene->addChild(block);
    if (director.getRunningScene())
        director.replaceScene(scene);
    else
        director.runWithScene(scene);
    director.step(false);
    return block;
}

zelvor::Standing onTheGround() {
    zelvor::Standing s;
    s.position = engine::Vec2(453, 20);
    s.speedX = 3;
    return s;
}

TEST_F(ValidatorTest, ReachesWhatATapJumpReachesAndNoHigher) {
    // A platform against the left wall; the hero starts on the ground running right.
    struct Case {
        int top;
        bool reached;
    };
    for (const Case c : {Case{100, true}, Case{120, true}, Case{160, false}, Case{220, false}}) {
        SCOPED_TRACE(c.top);
        GameManager::shared()->getElements()->removeAllObjects();
        groundBlock(director(), {entry("rect", 40, c.top - 20, 445, c.top)});
        zelvor::ClimbGoal goal;
        goal.footHeight = static_cast<float>(c.top);
        const zelvor::ClimbResult r =
            zelvor::searchClimb(GameManager::shared()->getElements(), onTheGround(), goal);
        EXPECT_EQ(r.reached, c.reached);
        if (c.reached) {
            EXPECT_EQ(r.taps, 1);
            EXPECT_FLOAT_EQ(r.arrival.position.y, static_cast<float>(c.top) + 20);
        } else {
            EXPECT_FLOAT_EQ(r.highestFoot, 0) << "never off the ground";
            EXPECT_FALSE(r.budgetSpent);
        }
    }
}

// A ladder of ground lines a tap apart, taller than the search's limits are
// made for: the budget and the taps grow with the climb, so it is climbed
// with one tap a rung instead of being given up half way.
TEST_F(ValidatorTest, ATallLadderIsClimbedToTheTop) {
    constexpr int kTop = 3000;
    engine::Array* rungs = engine::Array::create();
    for (int y = 200; y <= kTop - 100; y += 100)
        rungs->addObject(entry("line", 0, y, 960, y));
    rungs->addObject(entry("rect", 40, 80, 445, 100));
    rungs->addObject(entry("rect", 515, kTop - 20, 920, kTop));
    engine::Scene* scene = engine::Scene::create();
    zelvor::BlockNode* block = zelvor::BlockNode::create();
    block->initWithArray(rungs, false);
    scene->addChild(block);
    director().runWithScene(scene);
    director().step(false);

    zelvor::ClimbGoal goal;
    goal.footHeight = kTop;
    // Limits made for a climb of 1000, small enough to keep the test quick.
    zelvor::ClimbLimits limits;
    limits.frameBudget = 200000;
    limits.maxTaps = 20;
    limits.budgetHeight = 1000;
    const zelvor::ClimbResult r =
        zelvor::searchClimb(GameManager::shared()->getElements(), onTheGround(), goal, limits);
    EXPECT_TRUE(r.reached) << "stood at most at " << r.highestFoot;
    EXPECT_EQ(r.taps, kTop / 100);

    limits.budgetHeight = 0;  // the limits as they stand, whatever the height
    const zelvor::ClimbResult cut =
        zelvor::searchClimb(GameManager::shared()->getElements(), onTheGround(), goal, limits);
    EXPECT_FALSE(cut.reached);
}

// The look-ahead's frames are the game's: the route it finds, tapped into a
// hero of the scene and stepped by the director, passes through the very same
// positions, through a jump pad's launch and a teleport's travel.
TEST_F(ValidatorTest, TheRouteFoundIsTheGamesFrameForFrame) {
    // The pad throws the hero onto the right ledge, the teleport carries it to
    // the left one, and a tap takes it to the top.
    groundBlock(director(), {entry("jump", 420, 0, 420, 30), entry("rect", 515, 220, 920, 240),
                             entry("teleport", 800, 260, 150, 520),
                             entry("rect", 40, 480, 445, 500), entry("rect", 515, 580, 920, 600)});
    zelvor::ClimbGoal goal;
    goal.footHeight = 600;
    const zelvor::ClimbResult r =
        zelvor::searchClimb(GameManager::shared()->getElements(), onTheGround(), goal, {}, true);
    ASSERT_TRUE(r.reached);
    ASSERT_EQ(r.path.size(), static_cast<size_t>(r.arrivalFrame));

    zelvor::HeroNode* hero = zelvor::HeroNode::create();
    hero->setPosition(450, 20);
    director().getRunningScene()->addChild(hero, 100);
    director().step(false);
    ASSERT_EQ(hero->getPosition(), onTheGround().position);
    bool teleported = false;
    size_t next = 0;
    for (long t = 0; t < r.arrivalFrame; ++t) {
        const bool tap = next < r.tapFrames.size() && r.tapFrames[next] == t;
        if (tap) {
            hero->jump(11);
            ++next;
        }
        director().step(false);
        if (tap)
            hero->jump(11);
        teleported = teleported || !hero->getTeleportTarget().isZero();
        ASSERT_EQ(hero->getPosition(), r.path[static_cast<size_t>(t)]) << "frame " << t + 1;
    }
    EXPECT_TRUE(teleported);
    EXPECT_FALSE(r.tapFrames.empty());
    EXPECT_FLOAT_EQ(hero->getPositionY(), 620);
}

// A search over a running play level is invisible to the game: no jumps,
// deaths or sounds reach its listeners, and what the game manager holds, the
// hero and the shared dust count are as they were.
TEST_F(ValidatorTest, ALookAheadLeavesTheRunAsItWas) {
    engine::Dictionary* library = engine::Dictionary::create();
    engine::Array* blocks = engine::Array::create();
    engine::Dictionary* block = engine::Dictionary::create();
    engine::Array* elements = engine::Array::create();
    elements->addObject(entry("triangle", 700, 0, 700, 40));
    elements->addObject(entry("diamond", 560, 60, 560, 80));
    elements->addObject(entry("rect", 40, 80, 445, 100));
    block->setObject(elements, "elements");
    block->setString("seen", "name");
    blocks->addObject(block);
    library->setObject(blocks, "blocks");
    GameManager* gm = GameManager::shared();
    gm->setDataDict(library);

    struct Counting : zelvor::GameObserver {
        int events = 0;
        void onJump(int) override { ++events; }
        void onDead() override { ++events; }
        void onDiamond() override { ++events; }
        void onGameOver(int) override { ++events; }
    } counting;
    int sounds = 0;
    gm->setObserver(&counting);
    director().getAudioEngine()->setEffectObserver([&sounds](const std::string&) { ++sounds; });

    director().runWithScene(zelvor::PlayInterfaceLayer::createScene(true));
    for (int i = 0; i < 3; ++i)
        director().step(false);
    zelvor::PlayLevelLayer* level = gm->getPlayLevelLayer();
    ASSERT_NE(level, nullptr);
    zelvor::HeroNode* hero = level->getHero();
    ASSERT_EQ(gm->getHeroNode(), hero);
    engine::Array* live = gm->getElements();
    const size_t count = live->count();
    const uint32_t dust = zelvor::HeroNode::getDustCounter();
    const engine::Vec2 at = hero->getPosition();
    const int diamonds = director().getUserDefault()->getIntegerForKey("countDiamonds", 0);
    zelvor::seedRandom(9);
    const zelvor::RandomState random = zelvor::saveRandom();

    zelvor::Standing start;
    ASSERT_TRUE(zelvor::standingOf(*hero, &start));
    zelvor::ClimbGoal goal;
    goal.footHeight = 1000;  // out of reach: every way gets tried, thorn included
    const zelvor::ClimbResult r = zelvor::searchClimb(live, start, goal);
    EXPECT_FALSE(r.reached);
    EXPECT_GT(r.deaths, 0);
    EXPECT_GT(r.standings, 10);

    EXPECT_EQ(counting.events, 0);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(gm->getElements(), live);
    EXPECT_EQ(live->count(), count);
    EXPECT_EQ(gm->getHeroNode(), hero);
    EXPECT_EQ(gm->getPlayLevelLayer(), level);
    EXPECT_EQ(gm->getObserver(), &counting);
    EXPECT_EQ(zelvor::HeroNode::getDustCounter() % 4, dust % 4);
    EXPECT_TRUE(zelvor::saveRandom() == random);  // the dead look-aheads' bursts drew nothing
    EXPECT_EQ(hero->getPosition(), at);
    EXPECT_FALSE(hero->getIsDead());
    EXPECT_EQ(director().getUserDefault()->getIntegerForKey("countDiamonds", 0), diamonds);
    // The run goes on as before: its own jump is still heard.
    hero->jump(11);
    EXPECT_EQ(counting.events, 1);
    EXPECT_EQ(sounds, 1);
    gm->setObserver(nullptr);
    director().getAudioEngine()->setEffectObserver(nullptr);
}

// --- the command line CI runs ------------------------------------------------

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun validateTool(const std::string& args) {
    ToolRun run;
    const std::string command = std::string("'") + ZELVOR_VALIDATE + "' --resources '" +
                                ZELVOR_TEST_RESOURCES + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(ValidatorTool, ExitStatusTellsCiWhetherEveryBlockClimbs) {
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--library '" + fixture("validate_climbable.plist") + "'", 0,
         "1 of 1 blocks climbable with matching border types"},
        {"--library '" + fixture("validate_unclimbable.plist") + "'", 1,
         "0 of 1 blocks climbable with matching border types; failing: the-wall"},
        {"--library '" + fixture("no-such-library.plist") + "'", 2, "no such file"},
        {"--library '" + fixture("runner_broken.plist") + "'", 2, "not a property list"},
        {"--frobnicate", 2, "unknown argument '--frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = validateTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

}  // namespace
