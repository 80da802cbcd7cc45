// The play level: stacking blocks from the shuffle bag with the mirroring
// rule, the camera and its clamp at the bottom limit, discarding old blocks
// and tiles, held jumps, the jump trail, pause, and the empty library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "engine/scene/MotionStreak.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "play/PlayLevelLayer.h"
#include "tests/fixtures/LibraryRecords.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::BlockNode;
using zelvor::GameManager;
using zelvor::HeroNode;
using zelvor::PlayLevelLayer;

namespace {

constexpr auto element = fixtures::elementRecord;

// Written into the atlas as each tile's height and used again in the expected tile positions, so
// both change together. It has to stay within the 128 rows of the atlas image.
constexpr int kTileHeight = 100;

// A resource folder with just what the level draws: an atlas holding the
// three background tiles, and the trail image.
void writeLevelResources(const std::string& folder) {
    engine::AutoreleasePool pool;  // no engine runs yet
    engine::SdlAssetDecoder decoder;
    engine::Image image;
    image.width = 32;
    image.height = 128;
    image.rgba.assign(static_cast<size_t>(image.width * image.height * 4), 200);
    ASSERT_TRUE(decoder.encodePng(image, folder + "allSkins.png"));
    image.width = image.height = 16;
    // The buffer is refilled whenever the size changes, because it must hold width times height
    // times four bytes: 32 x 128 x 4 for the atlas, 16 x 16 x 4 here.
    image.rgba.assign(16 * 16 * 4, 255);
    ASSERT_TRUE(decoder.encodePng(image, folder + "tale.png"));

    engine::Dictionary* frames = engine::Dictionary::create();
    for (const char* skin : {"skin1", "skin2", "skin3"}) {
        engine::Dictionary* f = engine::Dictionary::create();
        f->setString("0", "x");
        f->setString("0", "y");
        f->setString("32", "w");
        f->setString(std::to_string(kTileHeight), "h");
        frames->setObject(f, std::string(skin) + "_backgroundTexture.png");
    }
    engine::Dictionary* atlas = engine::Dictionary::create();
    atlas->setString("allSkins.png", "texture");
    atlas->setObject(frames, "frames");
    ASSERT_TRUE(engine::writePlistFile(atlas, folder + "allSkins.plist"));
}

// A block `height` tall (its one rect reaches that high, out of the hero's way).
engine::Dictionary* block(const std::string& name, int height,
                          std::optional<std::string> down = "unknown",
                          std::optional<std::string> up = "unknown") {
    // The rect is 20 tall with its upper edge at `height`: for 200 it spans y 180 to 200. A height
    // of 0 adds no element at all. Passing nullopt for a type leaves its key out, which the
    // mirroring rule treats differently from the text "unknown".
    engine::Dictionary* d = engine::Dictionary::create();
    d->setString(name, "name");
    engine::Array* elements = engine::Array::create();
    if (height > 0)
        elements->addObject(element("rect", 100, height - 20, 200, height));
    d->setObject(elements, "elements");
    if (down)
        d->setString(*down, "downType");
    if (up)
        d->setString(*up, "upType");
    return d;
}

// An empty vector still yields a "blocks" key with an empty array, which is a different case from
// a library without the key.
engine::Dictionary* library(const std::vector<engine::Dictionary*>& blocks) {
    engine::Array* array = engine::Array::create();
    for (engine::Dictionary* b : blocks)
        array->addObject(b);
    engine::Dictionary* root = engine::Dictionary::create();
    root->setObject(array, "blocks");
    return root;
}

// One entry per stacking callback, in the order the blocks were placed, so tests can check
// sequence, height and mirroring without searching the scene.
struct Stacked {
    std::string name;
    bool mirrored;
    float y;
};

// The game manager holds a plain pointer to this observer, so it must be unregistered before the
// fixture that owns it goes away. Counts run on through a test and start again from zero with each
// start().
struct Trace : zelvor::GameObserver {
    std::vector<Stacked> stacked;
    int jumps = 0;
    int deaths = 0;
    void onBlockStacked(const std::string& name, bool mirrored, float y) override {
        stacked.push_back({name, mirrored, y});
    }
    void onJump(int) override { ++jumps; }
    void onDead() override { ++deaths; }
};

}  // namespace

// `scene` and `container` own the node tree; `level` and `hero` only point into it and are valid
// no longer than the tree is. A test calls start(), may adjust the level before its first frame,
// then calls run() and step().
class Level : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        resources = testing_support::makeTempFolder("play-resources");
        writeLevelResources(resources);
        // A fixed seed makes the shuffle order the same in every run of the tests.
        zelvor::seedRandom(5);
        boot(960, 640, resources);  // libraries are built before start() reboots
    }
    void TearDown() override {
        // `trace` is a member of this fixture, so the manager must drop its pointer to it. Without
        // a director there is no engine running, and the shared manager is left alone.
        if (director())
            GameManager::shared()->setObserver(nullptr);
        releaseScene();
        EngineFixture::TearDown();
        // With an error code the removal reports a failure instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(resources, ec);
    }

    // A play level over `lib` inside a container layer, not yet running.
    void start(engine::Dictionary* lib, int w = 960, int h = 640) {
        const engine::RefPtr<engine::Dictionary> keep(lib);  // across the reboot
        // The old tree has to go before boot() replaces the engine it was created under. Tests
        // that loop over cases call start() repeatedly, so this happens in the middle of a test
        // too.
        releaseScene();
        boot(w, h, resources);
        trace = Trace();
        gm = GameManager::shared();
        gm->setDataDict(lib);
        // The manager is shared, so elements registered earlier would otherwise be counted with
        // those of the new level. Library, empty registry and observer are all in place before the
        // level is created.
        gm->getElements()->removeAllObjects();
        gm->setObserver(&trace);
        scene = engine::Scene::create();
        container = engine::Layer::create();
        level = PlayLevelLayer::create();
        ASSERT_NE(level, nullptr);
        container->addChild(level);
        scene->addChild(container.get());
        hero = level->getHero();
        ASSERT_NE(hero, nullptr);
    }
    void run() { runScene(scene.get()); }
    void releaseScene() {
        // The plain pointers are cleared before the references that keep their nodes alive, so
        // neither is left dangling. Calling this twice, or before any start(), does no harm.
        level = nullptr;
        hero = nullptr;
        container = nullptr;
        scene = nullptr;
    }

    // Keeps the order of the level's child list, skipping the children that are not blocks, such
    // as the hero and the background batch.
    std::vector<BlockNode*> blocks() const {
        std::vector<BlockNode*> out;
        for (engine::Node* n : level->getChildren())
            if (auto* b = dynamic_cast<BlockNode*>(n))
                out.push_back(b);
        return out;
    }
    std::vector<engine::Node*> tiles() const {
        std::vector<engine::Node*> out(level->getBackgroundBatch()->getChildren().begin(),
                                       level->getBackgroundBatch()->getChildren().end());
        // Sorted from the lowest up, so that index i can be compared directly with the i-th
        // expected height.
        std::sort(out.begin(), out.end(), [](engine::Node* a, engine::Node* b) {
            return a->getPositionY() < b->getPositionY();
        });
        return out;
    }
    // Every registered element belongs to a block that is still in the level, and back.
    void expectRegistryMatchesBlocks() const {
        // The check goes both ways: equal totals show that no element of a living block is
        // unregistered, and the walk from element to block to level shows that no registered one
        // belongs to a discarded block.
        size_t children = 0;
        for (BlockNode* b : blocks())
            children += b->getChildrenCount();
        EXPECT_EQ(gm->getElements()->count(), children);
        for (const auto& obj : *gm->getElements()) {
            auto* e = dynamic_cast<engine::Node*>(obj.get());
            ASSERT_NE(e, nullptr);
            ASSERT_NE(e->getParent(), nullptr);
            EXPECT_EQ(e->getParent()->getParent(), level)
                << "an element of a discarded block is still in play";
        }
    }
    // The view moves by shifting the whole level: a hero at y 20 in a 640-high window gives 320 -
    // 20 = 300.
    float camera() const { return level->getPositionY(); }
    // The window's upper edge in level coordinates. With the camera at 300 and scale 1 it is 340.
    // The height is fixed at 640, so this fits only tests that keep the default window height.
    double topEdge() const { return (640.0 - camera()) / level->getScale(); }

    std::string resources;
    Trace trace;
    GameManager* gm = nullptr;
    engine::RefPtr<engine::Scene> scene;
    engine::RefPtr<engine::Layer> container;
    PlayLevelLayer* level = nullptr;
    HeroNode* hero = nullptr;
};

TEST_F(Level, FirstFrameBuildsTheFirstBlockWholeAndCentresTheHero) {
    // With a single block in the library the bag can give nothing else, so the outcome does not
    // depend on the seed.
    start(library({block("A", 200)}));
    run();
    ASSERT_EQ(trace.stacked.size(), 1u);
    EXPECT_FLOAT_EQ(trace.stacked[0].y, 0);
    const std::vector<BlockNode*> b = blocks();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]->getChildrenCount(), 4u)
        << "its rect, the ground line and two walls, all at once";
    EXPECT_EQ(level->getNextBlockY(), 200);
    EXPECT_FLOAT_EQ(camera() + hero->getPositionY() * level->getScale(), 320)
        << "hero at half height";

    // A few frames let the hero settle on the ground before its resting height and the camera are
    // compared.
    step(5);
    EXPECT_FLOAT_EQ(hero->getPositionY(), 20) << "standing on the ground line";
    EXPECT_FLOAT_EQ(camera(), 300);
}

TEST_F(Level, BackgroundTilesCoverFromMinusHToTheTopOfTheScreen) {
    start(library({block("A", 200)}));
    run();
    step();  // one of the first two frames is a maintenance frame
    const std::vector<engine::Node*> t = tiles();
    ASSERT_FALSE(t.empty());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_FLOAT_EQ(t[i]->getPositionY(), -640.0f + kTileHeight * i) << "no gaps, from -H up";
        EXPECT_EQ(t[i]->getOpacity(), 100) << "skin1's background opacity";
    }
    // The next tile's height follows from the count: ten tiles give -640 + 1000 = 360, which just
    // covers an upper edge at 340, while nine would end at 260.
    EXPECT_EQ(level->getNextBackgroundY(), -640 + kTileHeight * static_cast<int>(t.size()));
    EXPECT_GE(level->getNextBackgroundY(), topEdge()) << "up to the top edge";
    EXPECT_LT(level->getNextBackgroundY() - kTileHeight, topEdge()) << "and no tile beyond it";
    EXPECT_EQ(level->getBackgroundBatch()->getLocalZOrder(), 2);
}

TEST_F(Level, ShuffleBagUsesEveryBlockOncePerCycle) {
    // The taller window lets twelve blocks fit without the hero climbing. Its centre is at 500, so
    // with the hero at 20 the view reaches up to 520, above the 480 that twelve blocks of 40 need;
    // a 640-high window would end at 340.
    start(library({block("A", 40), block("B", 40), block("C", 40)}), 960, 1000);
    run();
    size_t last = trace.stacked.size();
    // The frame limit turns a level that stops stacking into a failed assertion instead of an
    // endless loop.
    for (int frame = 0; frame < 30 && trace.stacked.size() < 12; ++frame) {
        step();
        EXPECT_LE(trace.stacked.size(), last + 1) << "at most one block per frame";
        last = trace.stacked.size();
    }
    ASSERT_EQ(trace.stacked.size(), 12u);
    for (size_t i = 0; i < trace.stacked.size(); ++i)
        EXPECT_FLOAT_EQ(trace.stacked[i].y, 40.0f * i) << "stacked on top of each other";
    // The sequence is cut into groups of three, so cycle 2 covers entries 6 to 8. A set drops
    // duplicates, so it equals all three names only if none was repeated within the group.
    for (size_t cycle = 0; cycle < 4; ++cycle) {
        std::set<std::string> names;
        for (size_t i = 0; i < 3; ++i)
            names.insert(trace.stacked[cycle * 3 + i].name);
        EXPECT_EQ(names, (std::set<std::string>{"A", "B", "C"})) << "cycle " << cycle;
    }
}

// A block is mirrored when its down type has the same text as the last up type, even for "error"
// or "unknown". The type then remembered is that of the mirrored block: "right" becomes "left",
// while "left" and "error" become "right". A block lacking either type is not mirrored and leaves
// the remembered type as it was.
TEST_F(Level, MirrorsABlockThatLeansOnTheWallThePreviousOneLeftOn) {
    struct Case {
        const char* last;  // the previous block's up type; null for the first block
        std::optional<std::string> down, up;
        bool mirrored;
        const char* lastAfter;
    };
    const Case cases[] = {
        {nullptr, "left", "right", false, "right"},
        {"left", "left", "right", true, "left"},
        {"right", "left", "right", false, "right"},
        {"left", "left", "left", true, "right"},
        {"error", "error", "error", true, "right"},
        {"unknown", "unknown", "left", true, "right"},
        {"left", std::nullopt, "right", false, "left"},
        {"left", "left", std::nullopt, false, "left"},
        {nullptr, std::nullopt, "right", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("last ") + (c.last ? c.last : "none") + ", down " +
                     c.down.value_or("none") + ", up " + c.up.value_or("none"));
        start(library({block("B", 100, c.down, c.up)}));
        // Set between start() and run(), because the first frame already picks and places a block.
        // Without it the level has no previous type, as for a real first block.
        if (c.last)
            level->setLastBlockUpType(engine::String::create(c.last));
        // One frame stacks one block; a second would compare against this one and overwrite the
        // type being checked.
        run();
        ASSERT_GE(trace.stacked.size(), 1u);
        EXPECT_EQ(trace.stacked[0].mirrored, c.mirrored);
        engine::String* after = level->getLastBlockUpType();
        if (c.lastAfter) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->getString(), c.lastAfter);
        } else {
            EXPECT_EQ(after, nullptr);
        }
        // The rect from x 100 to 200 shows from 760 to 860 when mirrored.
        bool found = false;
        // Mirroring maps x to 960 - x, so the edges 100 and 200 become 860 and 760, and the first
        // point is still the left one. The tag picks the rect out from the ground line and walls,
        // and `found` keeps the loop from passing without having compared anything.
        for (engine::Node* n : blocks()[0]->getChildren())
            if (auto* e = dynamic_cast<zelvor::BaseElementNode*>(n);
                e && e->getTag() == zelvor::kTagRect) {
                EXPECT_FLOAT_EQ(e->getP1().x, c.mirrored ? 760 : 100);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(Level, BlocksOfHeightZeroStackAtTheSameHeight) {
    engine::Dictionary* flat = block("flat", 0);
    // The line lies at y 60, yet the block still counts as height 0, so the next block starts
    // where this one did.
    flat->arrayForKey("elements")->addObject(element("line", 100, 60, 400, 60));
    start(library({flat}));
    run();
    // The first frame and these two make three, with one block stacked in each, even though the
    // stack never gets any higher.
    step(2);
    ASSERT_EQ(trace.stacked.size(), 3u);
    for (const Stacked& s : trace.stacked)
        EXPECT_FLOAT_EQ(s.y, 0);
    EXPECT_EQ(level->getNextBlockY(), 0);
}

// With nothing to build there is no ground line either: the hero falls, the
// view follows it down to the bottom limit and stops, and the run ends there.
TEST_F(Level, EmptyLibraryStacksNothingAndTheHeroFallsOut) {
    // Each library is made by a function inside its own case, just before start() takes a
    // reference to it, so none has to survive the reboots of earlier cases.
    struct Case {
        const char* what;
        engine::Dictionary* (*make)();
    };
    const Case cases[] = {
        {"no blocks array", [] { return engine::Dictionary::create(); }},
        {"empty blocks array", [] { return library({}); }},
        {"blocks is not an array",
         [] {
             engine::Dictionary* d = engine::Dictionary::create();
             d->setString("oops", "blocks");
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.make());
        run();
        bool clamped = false;
        float deathCamera = 0;
        for (int frame = 0; frame < 200 && !hero->getIsDead(); ++frame) {
            step();
            const float y = hero->getPositionY();
            // The limit of -1000 holds the camera at 1000. That point comes at y -680, since 320 +
            // 680 = 1000; from there the hero drops another 320 through a still view before it
            // dies below -1000.
            EXPECT_FLOAT_EQ(camera(), std::min(1000.0f, 320.0f - y)) << "frame " << frame;
            clamped = clamped || 320.0f - y > 1000.0f;
            EXPECT_EQ(hero->getIsDead(), y < -1000) << "dies in the frame it drops below the limit";
            deathCamera = camera();
        }
        EXPECT_TRUE(hero->getIsDead());
        EXPECT_TRUE(clamped) << "the view stopped at the bottom limit before the end";
        EXPECT_TRUE(trace.stacked.empty());
        EXPECT_TRUE(blocks().empty());
        EXPECT_EQ(gm->getElements()->count(), 0u);
        EXPECT_EQ(trace.deaths, 1);
        // Further frames after the death must neither move the view nor start anything again.
        step(10);
        EXPECT_FLOAT_EQ(camera(), deathCamera) << "the level stopped with the run";
    }
}

TEST_F(Level, DiscardingOldBlocksRaisesTheBottomLimit) {
    start(library({block("T", 300)}));
    run();
    step();
    ASSERT_EQ(blocks().size(), 2u);
    ASSERT_EQ(level->getBottomLimit(), -1000);

    // Lift the frozen hero high: the view follows, old blocks fall far below it.
    level->pauseGame();
    hero->setPosition(450, 2000);
    std::vector<int> limits;
    for (int frame = 0; frame < 40; ++frame) {
        const int before = level->getBottomLimit();
        step();
        // Only changes are recorded. Each discarded block raises the limit by its 300 to the base
        // of the oldest one left, so two dropped in one frame would show as a step of 600.
        if (level->getBottomLimit() != before)
            limits.push_back(level->getBottomLimit());
        expectRegistryMatchesBlocks();
    }
    EXPECT_EQ(limits, (std::vector<int>{300, 600, 900, 1200}))
        << "one block at a time, the oldest first";
    EXPECT_FLOAT_EQ(camera(), 320 - 2000) << "the hero is well above the limit";
    // With the hero at 2000 the view's lower edge is at 1680. The block from 900 to 1200 is gone,
    // and the one from 1200 to 1500 is the oldest kept.
    for (BlockNode* b : blocks())
        EXPECT_GE(b->getPositionY(), 1200);
    for (engine::Node* t : tiles())
        EXPECT_GE(t->getPositionY(), 300) << "old tiles are gone too";
    EXPECT_FALSE(hero->getIsDead());

    // Below the new limit the view stays at the limit and the hero dies.
    hero->setPosition(450, 1150);
    // Following the hero would put the camera at 320 - 1150 = -830, but the limit of 1200 allows
    // no more than -1200. The game is still paused here, so the fall below the limit is noticed
    // even for a frozen hero.
    step();
    EXPECT_TRUE(hero->getIsDead());
    EXPECT_FLOAT_EQ(camera(), -1200);
}

TEST_F(Level, HoldingTheFingerJumpsAgainOnEveryLanding) {
    start(library({block("A", 200)}));
    run();
    step(5);
    touchDown({480, 320});
    step();
    EXPECT_TRUE(level->getJumpHeld());
    EXPECT_EQ(trace.jumps, 1) << "the tap jumps at once";
    // The second jump starts on landing, about 44 frames after the first, and would itself land
    // only after some 88, so 60 more frames see exactly one repeat.
    step(60);
    EXPECT_EQ(trace.jumps, 2) << "landed after 44 frames and went again";
    touchUp({480, 320});
    step();
    EXPECT_FALSE(level->getJumpHeld());
    // Long enough for the jump under way to end, so a finger still taken as held would have caused
    // a third jump by now.
    step(100);
    EXPECT_EQ(trace.jumps, 2);
    EXPECT_TRUE(hero->getOnGround());

    keyDown(engine::KeyCode::Space);
    step();
    EXPECT_EQ(trace.jumps, 2) << "only W jumps";
    keyDown(engine::KeyCode::W);
    // The counter runs on from 2: the key jumps at once and again after the landing within these
    // 50 frames, making 4.
    step(50);
    EXPECT_EQ(trace.jumps, 4);
    keyUp(engine::KeyCode::W);
    step(100);
    EXPECT_EQ(trace.jumps, 4);
}

TEST_F(Level, SpringJumpLeavesATrailThatFadesOnLanding) {
    start(library({block("A", 200)}));
    run();
    step(5);
    hero->jump(11);
    EXPECT_EQ(hero->getTrail(), nullptr) << "a tap jump leaves none";
    // Longer than the 44 frames of a tap jump, so the hero stands again before the stronger jump.
    step(60);
    ASSERT_TRUE(hero->getOnGround());

    hero->jump(17);
    auto* trail = dynamic_cast<engine::MotionStreak*>(hero->getTrail());
    ASSERT_NE(trail, nullptr);
    // The trail hangs on the level and not on the hero, so its points stay behind in the level
    // while the hero moves on.
    EXPECT_EQ(trail->getParent(), level);
    EXPECT_EQ(trail->getLocalZOrder(), 99);
    step(10);
    EXPECT_GE(trail->getPointCount(), 5u) << "it follows the hero";
    for (int i = 0; i < 120 && !hero->getOnGround(); ++i)
        step();
    ASSERT_TRUE(hero->getOnGround());
    // The hero lets go of the trail as it lands; the search below then looks for the streak in the
    // level itself, once its fading time is over.
    EXPECT_EQ(hero->getTrail(), nullptr);
    step(13);  // 0.2 s of fading
    EXPECT_EQ(findAllOf<engine::MotionStreak>(level).size(), 0u);
}

TEST_F(Level, AHeroKeptPastItsLevelSpringsWithoutATrail) {
    start(library({block("A", 200)}));
    run();
    step(60);
    ASSERT_TRUE(hero->getOnGround());
    // Taken before releaseScene() clears the pointers, so the hero outlives its level. The weak
    // pointer does not keep the level alive and turns null when it is destroyed.
    engine::RefPtr<HeroNode> kept(hero);
    engine::WeakPtr<zelvor::PlayLevelLayer> gone(level);
    runScene(engine::Scene::create());
    releaseScene();
    step(2);
    ASSERT_EQ(gone.get(), nullptr) << "the level outlived its scene";
    // A strength of 17 leaves a trail inside a level; here the hero has to find that its level is
    // gone and jump without one.
    kept->jump(17);
    EXPECT_EQ(kept->getTrail(), nullptr);
}

TEST_F(Level, PauseFreezesTheHeroWhileTheLevelBuildsOn) {
    engine::Dictionary* busy = block("busy", 200);
    // Five rects added to the block's own one make six, and two walls bring the second block to
    // eight children. The ground line belongs to the first block only.
    for (int i = 0; i < 5; ++i)
        busy->arrayForKey("elements")
            ->addObject(element("rect", 300 + 60 * i, 100, 340 + 60 * i, 120));
    start(library({busy}));
    run();
    level->pauseGame();
    const Vec2 frozen = hero->getPosition();
    const float view = camera();
    step(10);
    EXPECT_TRUE(hero->getPosition() == frozen) << "frozen in mid-air";
    EXPECT_FLOAT_EQ(camera(), view);
    ASSERT_EQ(blocks().size(), 2u);
    EXPECT_EQ(blocks()[1]->getChildrenCount(), 8u)
        << "the second block finished building meanwhile";

    level->resumeGame();
    step();
    EXPECT_FALSE(hero->getPosition() == frozen);

    // Death also stops the hero, so resumeGame() has to tell a paused hero from a dead one.
    hero->dead();
    const Vec2 atDeath = hero->getPosition();
    level->resumeGame();
    step(5);
    EXPECT_TRUE(hero->getPosition() == atDeath) << "resuming does not wake a dead hero";
}

TEST_F(Level, WideWindowDoublesTheLayout) {
    start(library({block("A", 200)}), 2048, 1536);
    // Checked before the first frame, while the hero is still at its starting place: twice the 450
    // and 20 of the normal layout.
    EXPECT_TRUE(hero->getPosition() == Vec2(900, 40));
    // The doubled layout is 1920 wide and is stretched to the 2048 of the window. The limit
    // doubles from -1000 to -2000, but the content height and the first background tile use the
    // window's own 1536.
    EXPECT_FLOAT_EQ(level->getScale(), 2048.0f / 1920.0f);
    EXPECT_TRUE(level->getContentSize() == engine::Size(1920, 1536));
    EXPECT_EQ(level->getBottomLimit(), -2000);
    EXPECT_EQ(level->getNextBackgroundY(), -1536);
    run();
    // Half of 1536 is 768. The scale of about 1.0667 has no exact float value, so a small
    // tolerance is allowed.
    EXPECT_NEAR(camera() + hero->getPositionY() * level->getScale(), 768, 1e-3);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_FLOAT_EQ(blocks()[0]->getContentSize().height, 400);
}
