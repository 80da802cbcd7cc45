// The game manager: construction, the stored data it reads and writes, the
// block library writer, the editor's guides and group drag, the end of a run
// and the registry, sound and skins.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/RectElementNode.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/scene/Scene.h"
#include "fixtures/GameResources.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using game_fixture::LogCatcher;
using zelvor::BaseElementNode;
using zelvor::GameManager;

// Boots the engine on a temporary resource folder. The manager itself is not built until the first
// gm() call, so a test can place files, host methods or a log catcher between bootGame() and gm().
class GameManagerTest : public testing_support::EngineFixture {
  protected:
    // Boots on the built resources with the small library and skin list.
    void bootGame(int width = 960, int height = 640) {
        // The resource folder is made once per test. A second bootGame() after shutdown()
        // therefore sees the same files, with the changes the test made to them.
        if (root.empty())
            root = game_fixture::makeResourceRoot("game", game_fixture::fixtureLibrary(),
                                                  game_fixture::fixtureSkins());
        boot(width, height, root);
        // The images live in the folders the launch appends for these widths.
        director()->getFileUtils()->addSearchPath(width == 2048 ? "ipadhd" : "ipad");
    }
    // The engine goes down before its resource folder is deleted. The error code form of
    // remove_all is used so that a failed cleanup does not throw out of the teardown.
    void TearDown() override {
        EngineFixture::TearDown();
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);  // links only, never their targets
    }
    // The first call after a boot constructs the manager, with the loading, music and ad request
    // that go with it.
    GameManager* gm() { return GameManager::shared(); }

    std::string inWritable(const std::string& name) const {
        return (fs::path(writable()) / name).string();
    }
    // The two files the manager writes for itself, apart from the shipped lists under the resource
    // root.
    std::string skinsCopy() const { return inWritable("zelvor_skins.plist"); }
    std::string libraryCopy() const { return inWritable("zelvor_levelDict.plist"); }

    // Looked up afresh on each call, so it follows a replaced data dictionary, and is null when
    // that has no block list.
    engine::Array* blocks() { return GameManager::getObjectForType(gm()->getDataDict(), "blocks"); }
    engine::Dictionary* skin(const std::string& name) {
        return GameManager::getObjectForTypeAndName(gm()->getSkinsDict(), "skins", name);
    }
    // Accepts a null dictionary and marks a missing key with a text of its own, so a failed cast
    // or lookup shows up as a plain mismatch and an empty string is not mistaken for an absent
    // one.
    static std::string text(engine::Dictionary* d, const std::string& key) {
        const engine::String* s = d ? d->stringForKey(key) : nullptr;
        return s ? s->getString() : "<absent>";
    }

    // An element built as a creator builds it, registered in the element array.
    BaseElementNode* element(int kind, Vec2 a, Vec2 b) {
        // An unknown kind is recorded as a failure and gives null, so a caller that uses the
        // result must pass a kind that exists.
        BaseElementNode* e = zelvor::createElementOfKind(kind);
        EXPECT_NE(e, nullptr) << "kind " << kind;
        if (!e)
            return nullptr;
        e->initWithPoints(a, b);
        // saveBlock() and moveAllTo() work on this array, so an element has to be in it to be
        // saved or dragged.
        gm()->getElements()->addObject(e);
        return e;
    }
    // A plain node standing in for an element where only its position matters.
    engine::Node* nodeAt(float y) {
        // The x is arbitrary: the group drag changes heights alone.
        engine::Node* n = engine::Node::create();
        n->setPosition(300, y);
        gm()->getElements()->addObject(n);
        return n;
    }

    std::string root;
};

// --- construction --------------------------------------------------------------

TEST_F(GameManagerTest, ConstructionLoadsDataStartsMusicAndAsksForAnAd) {
    bootGame();
    int ads = 0;
    // Registered before the first gm() call, because the ad is asked for during construction and a
    // later registration would miss it.
    director()->getHostBridge()->registerStaticMethod("showAd", "()V", [&] { ++ads; });

    GameManager* first = gm();
    // The second call must return the same object and must not construct again, which the single
    // ad below confirms.
    EXPECT_EQ(gm(), first);
    EXPECT_EQ(ads, 1);

    EXPECT_GT(director()->getSpriteFrameCache()->size(), 0u) << "the allSkins atlas";
    EXPECT_EQ(gm()->getSkinName(), "skin1");
    EXPECT_EQ(gm()->getCurrentEditorMode(), 22);
    EXPECT_EQ(gm()->getCurrentLevelName(), nullptr);
    EXPECT_EQ(gm()->getCountTry(), 0);
    // The three arrays must exist from the start, since callers add to them without creating them.
    for (engine::Array* a :
         {gm()->getElements(), gm()->getTestElements(), gm()->getMoveElementsAr()}) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->empty());
    }
    // Separate objects: emptying the guides or the drag set must not empty the elements being
    // edited.
    EXPECT_NE(gm()->getElements(), gm()->getTestElements());
    EXPECT_NE(gm()->getElements(), gm()->getMoveElementsAr());

    ASSERT_NE(blocks(), nullptr);
    ASSERT_EQ(blocks()->count(), 3u);
    EXPECT_EQ(text(dynamic_cast<engine::Dictionary*>(blocks()->getObjectAtIndex(2)), "name"),
              "tower");
    EXPECT_EQ(GameManager::getObjectForType(gm()->getSkinsDict(), "skins")->count(), 3u);

    // The order counts here: the jump sound is loaded first, the button sound second.
    ASSERT_EQ(audio().preloaded.size(), 2u);
    EXPECT_TRUE(audio().preloaded[0].ends_with("sounds/cartoon019.mp3"));
    EXPECT_TRUE(audio().preloaded[1].ends_with("sounds/miniButton.wav"));
    EXPECT_TRUE(audio().music.ends_with("sounds/mainBackground.mp3"));
    EXPECT_TRUE(audio().musicLoops);
    // No setting is stored in a new writable folder, so this is the default: sound on and both
    // volumes at full.
    EXPECT_TRUE(gm()->getEnabledSounds());
    EXPECT_EQ(audio().musicVolume, 1.0f);
    EXPECT_EQ(audio().effectsVolume, 1.0f);
    settleSaves();
    settleSaves();
    // A new UserDefault reads the file and not the director's memory. With false as the fallback,
    // the check passes only if true was really stored.
    EXPECT_TRUE(engine::UserDefault(writable()).getBoolForKey("enabledSounds", false));
}

TEST_F(GameManagerTest, AdMethodIsFoundByNameAndSignatureOrSkipped) {
    bootGame();
    // A host method of the same name but another signature is not the one.
    int wrong = 0;
    // Has to be in place before construction, as that is when the method is looked up.
    director()->getHostBridge()->registerStaticMethod("showAd", "(I)V", [&] { ++wrong; });
    std::vector<std::string> calls;
    // Would note a call to a host method of whatever name, so an empty list shows that the request
    // was dropped and not sent elsewhere.
    director()->getHostBridge()->setCallObserver([&](const std::string& m) { calls.push_back(m); });
    // This first gm() constructs the manager and so triggers the lookup under test.
    ASSERT_NE(gm(), nullptr);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GameManagerTest, RestartUsesTheSavedSkinsButTheShippedLibrary) {
    bootGame();
    EXPECT_FALSE(fs::exists(skinsCopy()));
    // Called for its effect: construction writes the player's copy of the skin list when there is
    // none yet.
    gm();
    ASSERT_TRUE(fs::exists(skinsCopy()));
    // Every scalar of the copy is text, whatever the shipped file used.
    bool ok = false;
    engine::RefPtr<engine::Dictionary> copy = engine::readPlistFile(skinsCopy(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(GameManager::getObjectForType(copy.get(), "skins")->count(), 3u);
    const std::string onDisk = game_fixture::readText(skinsCopy());
    // The raw text is searched, and without the closing bracket, so that both the short form and
    // the open form of a tag would be found.
    EXPECT_EQ(onDisk.find("<true"), std::string::npos);
    EXPECT_EQ(onDisk.find("<integer"), std::string::npos);
    EXPECT_EQ(text(skin("hero1"), "isOpen"), "true");
    EXPECT_EQ(text(skin("hero1"), "price"), "0");

    // A purchase, a block saved in the editor, a few runs.
    skin("hero2")->setString("true", "isOpen");
    // The purchase has to be saved explicitly, as the change above was made to the dictionary in
    // memory.
    ASSERT_TRUE(gm()->saveSkinsDict());
    element(zelvor::kKindRect, {0, 0}, {300, 40});
    gm()->saveBlock("mine");
    ASSERT_EQ(blocks()->count(), 4u);
    // Set to a value other than 0 so that the check after the restart can tell a new manager from
    // a kept one.
    gm()->setCountTry(5);

    // The shipped list changes; the player's copy must win from now on.
    game_fixture::writeText(root + "/plists/zelvor_skins.plist",
                            "<plist><dict><key>skins</key><array><dict><key>name</key>"
                            "<string>other</string></dict></array></dict></plist>");
    // Ends this run of the game. The next gm() call builds a new manager from the files on disk,
    // so pointers taken from the old one must not be used after this.
    shutdown();
    bootGame();
    EXPECT_EQ(GameManager::getObjectForType(gm()->getSkinsDict(), "skins")->count(), 3u);
    EXPECT_EQ(text(skin("hero2"), "isOpen"), "true");
    // This entry exists in the changed shipped list alone, so finding it would mean the player's
    // copy had been passed over.
    EXPECT_EQ(skin("other"), nullptr);
    // The library comes from the resources again, without the saved block.
    EXPECT_EQ(blocks()->count(), 3u);
    EXPECT_EQ(GameManager::getObjectForTypeAndName(gm()->getDataDict(), "blocks", "mine"), nullptr);
    // The number of tries lives in memory and starts again at 0.
    EXPECT_EQ(gm()->getCountTry(), 0);
    // ...while the editor's copy still holds it.
    engine::RefPtr<engine::Dictionary> saved = engine::readPlistFile(libraryCopy());
    // The save did reach the disk; the library copy is simply not what a start loads from.
    EXPECT_NE(GameManager::getObjectForTypeAndName(saved.get(), "blocks", "mine"), nullptr);
}

// Each parameter is the full text of a skin copy that cannot be used as it stands.
class DamagedSkinCopyTest : public GameManagerTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedSkinCopyTest, IsKeptAsideAndReplacedByTheShippedList) {
    bootGame();
    const std::string damaged = GetParam();
    // Written before the first gm() call, since construction is what reads the copy.
    game_fixture::writeText(skinsCopy(), damaged);
    // Must be listening before the manager is built, or the message about the damaged copy would
    // be lost.
    LogCatcher log;

    ASSERT_NE(gm(), nullptr);
    EXPECT_EQ(GameManager::getObjectForType(gm()->getSkinsDict(), "skins")->count(), 3u);
    EXPECT_EQ(text(skin("hero1"), "filename"), "hero1.png");

    // The unusable file is kept under a numbered name next to the original, so the player's data
    // can still be looked at.
    const std::string aside = skinsCopy() + ".damaged-1";
    ASSERT_TRUE(fs::exists(aside));
    // Compared byte for byte: setting the file aside must not rewrite or repair it.
    EXPECT_EQ(game_fixture::readText(aside), damaged);
    bool ok = false;
    // The place of the damaged copy is filled again, so the next start finds a readable list
    // there.
    engine::RefPtr<engine::Dictionary> fresh = engine::readPlistFile(skinsCopy(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GameManager::getObjectForType(fresh.get(), "skins")->count(), 3u);
    // One message for the one damaged file, not one per failed step.
    EXPECT_EQ(log.countContaining("could not be recovered"), 1u);
}

// Same order as the values below, because the test name is looked up by index. A new value needs a
// name here as well, or the lookup runs past the end.
const char* const kDamagedNames[] = {"Truncated", "WithoutSkins", "SkinsNotAList"};

// The first text breaks off and does not parse. The other two are well-formed but useless: one has
// no skins key, the other holds a string where the list belongs. Being readable is therefore not
// enough to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Copies, DamagedSkinCopyTest,
    ::testing::Values(
        "<plist><dict><key>skins</key><array><dict>",
        "<plist version=\"1.0\"><dict><key>other</key><string>x</string></dict></plist>",
        "<plist version=\"1.0\"><dict><key>skins</key><string>hero1</string></dict></plist>"),
    [](const auto& info) { return std::string(kDamagedNames[info.index]); });

// --- writes are all-or-nothing --------------------------------------------------

TEST_F(GameManagerTest, FailedWriteLeavesTheOldFile) {
    bootGame();
    gm();
    // Both files are written once in good order, so that each failed write below has an old file
    // to leave alone.
    ASSERT_TRUE(gm()->saveSkinsDict());
    ASSERT_TRUE(gm()->saveDataDict());
    const std::string settingsFile = director()->getUserDefault()->getFilePath();
    settleSaves();  // the settings reach the disk off the frame
    ASSERT_TRUE(fs::exists(settingsFile));

    // One kind of save. write() changes the data in memory, saves it and returns whether the save
    // reached the disk.
    struct Writer {
        const char* what;
        std::string path;
        std::function<bool()> write;
    };
    const std::vector<Writer> writers = {
        {"skin list", skinsCopy(),
         [&] {
             skin("hero3")->setString("true", "isOpen");
             return gm()->saveSkinsDict();
         }},
        {"block library", libraryCopy(),
         [&] {
             // Each run removes one more block, so the retry also writes something different from
             // the old file: 3 blocks become 2, then 1.
             blocks()->removeObjectAtIndex(0);
             return gm()->saveDataDict();
         }},
        {"settings", settingsFile,
         [&] {
             gm()->setEnabledSounds(false);
             settleSaves();
             // The setter reports nothing, so success is read back from the disk. With true as the
             // fallback, a missing key counts as not saved.
             return engine::UserDefault(writable()).getBoolForKey("enabledSounds", true) == false;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        // Taken again for each writer, as the settings and the lists live in different files.
        const std::string before = game_fixture::readText(w.path);
        int attempts = 0;
        settleSaves();  // the writer thread reads the hook: none of its saves in flight
        // The hook refers to the local counter, so the old hook must be put back before this round
        // ends.
        engine::AtomicWriteHook old = engine::setAtomicWriteHook([&](const std::string&) {
            ++attempts;
            return false;  // the process dies between writing and renaming
        });
        // The failure has to be reported to the caller, not merely survived.
        EXPECT_FALSE(w.write());
        engine::setAtomicWriteHook(old);
        // Shows that the write got as far as the hook. Without this, a save that gave up earlier
        // would also leave the old file and pass.
        EXPECT_GE(attempts, 1);
        EXPECT_EQ(game_fixture::readText(w.path), before);
        // A failed save must also clear up the temporary file it wrote beside the target.
        for (const auto& entry : fs::directory_iterator(writable()))
            EXPECT_NE(entry.path().extension(), ".tmp") << "left-over temporary " << entry.path();
        // Without the crash the same write goes through.
        EXPECT_TRUE(w.write());
        // The retry must really replace the file, so a save that only returns true is caught.
        EXPECT_NE(game_fixture::readText(w.path), before);
    }
}

// --- lookups ---------------------------------------------------------------------

TEST_F(GameManagerTest, LookupsFindOnlyWhatIsThere) {
    bootGame();
    engine::Dictionary* lib = gm()->getDataDict();
    engine::Dictionary* skins = gm()->getSkinsDict();
    // A null dictionary, or one without the asked list, gives null and not an error, so callers
    // can chain these lookups.
    EXPECT_EQ(GameManager::getObjectForType(nullptr, "blocks"), nullptr);
    EXPECT_EQ(GameManager::getObjectForType(lib, "skins"), nullptr);
    EXPECT_EQ(GameManager::getObjectForTypeAndIndex(nullptr, "blocks", 0), nullptr);
    // The library has 3 blocks, so -1 and 3 are the nearest indexes outside the range and 2 is the
    // last inside it.
    EXPECT_EQ(GameManager::getObjectForTypeAndIndex(lib, "blocks", -1), nullptr);
    EXPECT_EQ(GameManager::getObjectForTypeAndIndex(lib, "blocks", 3), nullptr);
    EXPECT_EQ(GameManager::getObjectForTypeAndIndex(lib, "blocks", 2),
              blocks()->getObjectAtIndex(2));
    EXPECT_EQ(GameManager::getObjectForTypeAndName(nullptr, "blocks", "floor"), nullptr);
    // Names must match in full and in case: neither "Floor" nor "floo" finds "floor".
    EXPECT_EQ(GameManager::getObjectForTypeAndName(lib, "blocks", "Floor"), nullptr);
    EXPECT_EQ(GameManager::getObjectForTypeAndName(lib, "blocks", "floo"), nullptr);
    EXPECT_EQ(GameManager::getObjectForTypeAndName(lib, "blocks", "stairs"),
              blocks()->getObjectAtIndex(1));
    EXPECT_EQ(GameManager::getObjectForTypeAndName(skins, "skins", "hero2"),
              GameManager::getObjectForTypeAndIndex(skins, "skins", 1));

    // An entry without a name never matches, not even the empty name; of two
    // entries with one name the first wins.
    engine::Array* list = GameManager::getObjectForType(skins, "skins");
    // The nameless entry goes in front, so the search passes it first, and hero2 moves from index
    // 1 to 2.
    list->insertObject(engine::Dictionary::create(), 0);
    engine::Dictionary* twin = engine::Dictionary::create();
    twin->setString("hero2", "name");
    list->addObject(twin);
    EXPECT_EQ(GameManager::getObjectForTypeAndName(skins, "skins", ""), nullptr);
    // The twin stands at the end of the list, so index 2 is the original hero2.
    EXPECT_EQ(GameManager::getObjectForTypeAndName(skins, "skins", "hero2"),
              list->getObjectAtIndex(2));
}

// --- saving blocks -----------------------------------------------------------------

TEST_F(GameManagerTest, SaveBlockAppendsThenReplacesInPlace) {
    bootGame();
    // The corners are given in reverse on purpose. The record below shows the lower left corner
    // first: 20, 20, 100, 60.
    element(zelvor::kKindRect, {100, 60}, {20, 20});
    // Fractions that round both ways: 300.4 becomes 300, 340.6 becomes 341 and 240.4 becomes 240.
    element(zelvor::kKindTriangle, {300.4f, 200}, {340.6f, 240.4f});
    // These characters have a meaning in XML, so the name survives the file only if the writer
    // escapes them and the reader turns them back.
    const std::string name = "new <block> & \"more\"";
    gm()->saveBlock(name);

    // The library ships with 3 blocks and an unknown name is added at the end, so the new block is
    // at index 3.
    ASSERT_EQ(blocks()->count(), 4u);
    auto* block = dynamic_cast<engine::Dictionary*>(blocks()->getObjectAtIndex(3));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(text(block, "name"), name);
    // The rect stands at x 20, inside the left wall band.
    EXPECT_EQ(text(block, "downType"), "left");
    // The triangle stands higher but does not count for the border types, so the rect decides the
    // upper one too.
    EXPECT_EQ(text(block, "upType"), "left");
    engine::Array* saved = block->arrayForKey("elements");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count(), 2u);
    // Reads one saved element back as name and corners. A missing field appears as the absent mark
    // and fails the comparison.
    auto record = [&](size_t i) {
        auto* d = dynamic_cast<engine::Dictionary*>(saved->getObjectAtIndex(i));
        return std::vector<std::string>{text(d, "name"), text(d, "x1"), text(d, "y1"),
                                        text(d, "x2"), text(d, "y2")};
    };
    EXPECT_EQ(record(0), (std::vector<std::string>{"rect", "20", "20", "100", "60"}));
    EXPECT_EQ(record(1), (std::vector<std::string>{"triangle", "300", "200", "341", "240"}));

    // The writable copy holds exactly what is in memory, the name as text.
    engine::RefPtr<engine::Dictionary> onDisk = engine::readPlistFile(libraryCopy());
    // Both sides go through the same writer, so the contents are compared and not the layout of
    // the file.
    EXPECT_EQ(engine::writePlistString(onDisk.get()),
              engine::writePlistString(gm()->getDataDict()));

    // Saving an existing block replaces its elements and types only.
    auto* stairs = GameManager::getObjectForTypeAndName(gm()->getDataDict(), "blocks", "stairs");
    ASSERT_NE(stairs, nullptr);
    // A key that saveBlock() knows nothing about. It survives only if the block is updated and not
    // rebuilt.
    stairs->setString("kept", "note");
    // saveBlock() stores whatever is in the element array, so the pieces of the first block have
    // to go before the next one is laid out.
    gm()->getElements()->removeAllObjects();
    element(zelvor::kKindRect, {500, 0}, {960, 40});
    gm()->saveBlock("stairs");
    ASSERT_EQ(blocks()->count(), 4u);
    // The same object in the same place, so pointers and indexes held by others stay good after a
    // second save.
    EXPECT_EQ(blocks()->getObjectAtIndex(1), stairs);
    EXPECT_EQ(text(stairs, "name"), "stairs");
    EXPECT_EQ(text(stairs, "note"), "kept");
    EXPECT_EQ(stairs->arrayForKey("elements")->count(), 1u);
    EXPECT_EQ(text(stairs, "downType"), "right");
    EXPECT_EQ(text(stairs, "upType"), "right");
    // Saving one block must leave its neighbours alone, including the one added a moment ago.
    EXPECT_EQ(blocks()->getObjectAtIndex(3), block);
    onDisk = engine::readPlistFile(libraryCopy());
    EXPECT_EQ(engine::writePlistString(onDisk.get()),
              engine::writePlistString(gm()->getDataDict()));
}

TEST_F(GameManagerTest, SavedCoordinatesAreRoundedToWholeNumbers) {
    bootGame();
    struct Case {
        Vec2 at;  // where the editor left the rect (80 x 40)
        std::vector<std::string> written;
    };
    // Each corner is rounded by itself to the nearest whole number, below zero as well. In the
    // third case -12.6 becomes -13 while the far edge, -12.6 + 80 = 67.4, becomes 67. The saved
    // width is then still 80, and -3.4 + 40 = 36.6 gives 37.
    const std::vector<Case> cases = {
        {{12.4f, 20}, {"12", "20", "92", "60"}},
        {{12.6f, 20}, {"13", "20", "93", "60"}},
        {{-12.6f, -3.4f}, {"-13", "-3", "67", "37"}},
        {{-92.4f, -50.6f}, {"-92", "-51", "-12", "-11"}},
    };
    for (const Case& c : cases) {
        gm()->getElements()->removeAllObjects();
        BaseElementNode* rect = element(zelvor::kKindRect, {0, 0}, {80, 40});
        // Moved after it was built, as a drag would do, so the saved corners have to follow the
        // position and not the points it was created with.
        rect->setPosition(c.at);
        // The same name each round: the block is replaced, so its first element is the one from
        // this round.
        gm()->saveBlock("rounding");
        auto* block =
            GameManager::getObjectForTypeAndName(gm()->getDataDict(), "blocks", "rounding");
        ASSERT_NE(block, nullptr);
        auto* d =
            dynamic_cast<engine::Dictionary*>(block->arrayForKey("elements")->getObjectAtIndex(0));
        EXPECT_EQ(
            (std::vector<std::string>{text(d, "x1"), text(d, "y1"), text(d, "x2"), text(d, "y2")}),
            c.written)
            << "rect at " << c.at.x << ", " << c.at.y;
    }
}

TEST_F(GameManagerTest, BorderTypesFollowTheLowestAndHighestPlatform) {
    bootGame();
    struct Piece {
        int kind;
        Vec2 a, b;
    };
    // The pieces to lay out and the types expected for the lower and the upper border of the
    // block.
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        const char* down;
        const char* up;
    };
    using namespace zelvor;
    // At this width an edge at x 40 or less touches the left band and one at 920 or more the
    // right; a platform from 41 to 919 reaches neither and gives "error". Only rects and lines
    // count as platforms, so a block without them is "unknown". Lower and upper border are judged
    // separately and may rest on different pieces.
    const std::vector<Case> cases = {
        {"nothing", {}, "unknown", "unknown"},
        {"no rect or line",
         {{kKindTriangle, {0, 0}, {40, 40}},
          {kKindDiamond, {500, 100}, {540, 140}},
          {kKindRect2, {0, 300}, {960, 340}}},
         "unknown",
         "unknown"},
        {"touching the left band", {{kKindRect, {40, 0}, {600, 40}}}, "left", "left"},
        {"reaching the right band", {{kKindRect, {500, 0}, {920, 40}}}, "right", "right"},
        {"between the walls",
         {{kKindRect, {41, 0}, {919, 40}}, {kKindLine, {100, 300}, {900, 300}}},
         "error",
         "error"},
        {"low left, high right, others ignored",
         {{kKindRect, {0, 0}, {300, 40}},
          {kKindRect2, {0, 900}, {300, 940}},
          {kKindLine, {600, 300}, {960, 300}},
          {kKindTriangle, {400, 800}, {440, 840}}},
         "left",
         "right"},
        // A line's top is its position plus its 20-point height: 120 beats 110.
        {"line top counts its height",
         {{kKindRect, {0, 70}, {300, 110}}, {kKindLine, {600, 100}, {960, 100}}},
         "left",
         "right"},
        {"equal tops: the earlier decides",
         {{kKindRect, {0, 0}, {300, 40}}, {kKindRect, {600, 0}, {960, 40}}},
         "left",
         "left"},
        {"equal tops, other order",
         {{kKindRect, {600, 0}, {960, 40}}, {kKindRect, {0, 0}, {300, 40}}},
         "right",
         "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pieces of the last case must go, or they would take part in this one.
        gm()->getElements()->removeAllObjects();
        for (const Piece& p : c.pieces)
            element(p.kind, p.a, p.b);
        // One name for all cases, so each save updates the same block and old types would show if
        // they were not written again.
        gm()->saveBlock("border");
        auto* block = GameManager::getObjectForTypeAndName(gm()->getDataDict(), "blocks", "border");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(text(block, "downType"), c.down);
        EXPECT_EQ(text(block, "upType"), c.up);
    }
}

TEST_F(GameManagerTest, LeftBandStaysAt40WhileTheRightBandScales) {
    bootGame(2048, 1536);
    // The cases below depend on this scale: the right band starts at 920 * 2 = 1840, while the
    // left one still ends at 40.
    ASSERT_EQ(zelvor::k(), 2.0f);
    struct Case {
        Vec2 a, b;
        const char* type;
    };
    // The last rect separates the two rules: 80 would be in the left band if that one scaled, and
    // 920 in the right band if that one did not. It touches neither.
    const Case cases[] = {{{40, 0}, {300, 40}, "left"},
                          {{41, 0}, {1840, 40}, "right"},
                          {{41, 0}, {1839, 40}, "error"},
                          {{80, 0}, {920, 40}, "error"}};
    for (const Case& c : cases) {
        BaseElementNode* rect = element(zelvor::kKindRect, c.a, c.b);
        // Asked directly for one rect, without saving a block, so other elements in the array have
        // no say.
        EXPECT_EQ(gm()->getTypeBorderBlock(rect)->getString(), c.type) << c.a.x << ".." << c.b.x;
    }
    // No platform found is a normal case, not an error, and gets a type of its own.
    EXPECT_EQ(gm()->getTypeBorderBlock(nullptr)->getString(), "unknown");
}

TEST_F(GameManagerTest, SaveBlockWithoutNameDoesNothing) {
    bootGame();
    element(zelvor::kKindRect, {0, 0}, {300, 40});
    // An element is present, so the empty name alone is what stops the save.
    gm()->saveBlock("");
    EXPECT_EQ(blocks()->count(), 3u);
    // Not even an unchanged library may be written out.
    EXPECT_FALSE(fs::exists(libraryCopy()));
}

TEST_F(GameManagerTest, SaveBlockIntoALibraryWithoutBlocksStartsTheList) {
    bootGame();
    // A dictionary without a block list, as opposed to one with an empty list: the save has to
    // create the list itself.
    gm()->setDataDict(engine::Dictionary::create());
    element(zelvor::kKindLine, {0, 100}, {960, 100});
    gm()->saveBlock("first");
    ASSERT_NE(blocks(), nullptr);
    ASSERT_EQ(blocks()->count(), 1u);
    EXPECT_EQ(text(dynamic_cast<engine::Dictionary*>(blocks()->getObjectAtIndex(0)), "name"),
              "first");
    engine::RefPtr<engine::Dictionary> onDisk = engine::readPlistFile(libraryCopy());
    // The new list must be attached to the library, not just filled, or it would be missing from
    // the file.
    EXPECT_NE(GameManager::getObjectForTypeAndName(onDisk.get(), "blocks", "first"), nullptr);
}

// The next start refuses a library over its limits as damaged: such a save
// is refused instead, and nothing in memory or on disk changes.
TEST_F(GameManagerTest, SaveBlockRefusesWhatTheNextStartWouldRefuse) {
    bootGame();
    // The whole library as text, so that a change anywhere in it is noticed.
    const std::string shipped = engine::writePlistString(gm()->getDataDict());
    // Counting from 0 up to and including the limit adds one element too many.
    for (size_t i = 0; i <= GameManager::kMaxBlockElements; ++i)
        element(zelvor::kKindLine, {0, 100}, {960, 100});
    EXPECT_FALSE(gm()->saveBlock("crowded"));
    // The check has to come before the first change: a save refused halfway would leave a partial
    // block in memory.
    EXPECT_EQ(engine::writePlistString(gm()->getDataDict()), shipped);
    EXPECT_FALSE(fs::exists(libraryCopy()));

    // A full library takes no new block, but an existing one can still be saved again.
    gm()->getElements()->removeAllObjects();
    element(zelvor::kKindRect, {500, 0}, {960, 40});
    // Filled directly in memory, as saving hundreds of blocks is not the point. The count at the
    // time makes each name different.
    while (blocks()->count() < GameManager::kMaxLibraryBlocks) {
        engine::Dictionary* filler = engine::Dictionary::create();
        filler->setString("filler " + std::to_string(blocks()->count()), "name");
        blocks()->addObject(filler);
    }
    EXPECT_FALSE(gm()->saveBlock("one too many"));
    EXPECT_EQ(blocks()->count(), GameManager::kMaxLibraryBlocks);
    EXPECT_EQ(GameManager::getObjectForTypeAndName(gm()->getDataDict(), "blocks", "one too many"),
              nullptr);
    // Still no file, so the fillers are not on disk and the refused save wrote nothing.
    EXPECT_FALSE(fs::exists(libraryCopy()));
    // Replacing adds no entry, so the count stays at the limit and the save is allowed.
    EXPECT_TRUE(gm()->saveBlock("stairs"));
    EXPECT_EQ(blocks()->count(), GameManager::kMaxLibraryBlocks);
    EXPECT_TRUE(fs::exists(libraryCopy()));
}

// --- the editor's group drag -------------------------------------------------------------

TEST_F(GameManagerTest, StopMoveAllSnapsToTheGrid) {
    struct Case {
        int width;
        float y, snapped;
    };
    // The grid step is 20 at width 960 and 40 at width 2048, and a height halfway between two
    // lines goes up. 129.6 is nearer to 120, 130 goes up to 140, and -30 goes up to -20 and not
    // down to -40. At the larger width 59 falls to 40 and 60 rises to 80.
    const Case cases[] = {
        {960, 129.6f, 120}, {960, 130, 140},    {960, 0, 0},      {960, 9.9f, 0},
        {960, 10, 20},      {960, 150.2f, 160}, {960, -10, 0},    {960, -30, -20},
        {2048, 59, 40},     {2048, 60, 80},     {2048, 100, 120},
    };
    for (const Case& c : cases) {
        bootGame(c.width, 640);
        engine::Node* n = nodeAt(c.y);
        // Put into the drag set by hand, so snapping is tested apart from how moveAllTo() picks
        // its nodes.
        gm()->getMoveElementsAr()->addObject(n);
        gm()->stopMoveAll();
        EXPECT_EQ(n->getPositionY(), c.snapped) << "y " << c.y << " at width " << c.width;
        // An empty set is the sign that no drag is under way, so the end of a drag has to clear
        // it.
        EXPECT_TRUE(gm()->getMoveElementsAr()->empty());
    }
}

TEST_F(GameManagerTest, MoveAllToChoosesItsSetOncePerDrag) {
    bootGame();
    engine::Node* low = nodeAt(50);
    engine::Node* mid = nodeAt(150);
    engine::Node* high = nodeAt(250);
    engine::Node* edge = nodeAt(100);  // not above 100

    // The first call of a drag picks the nodes above height 100 and moves them by 5. A node
    // exactly at 100 stays behind.
    gm()->moveAllTo(100, 5);
    EXPECT_EQ(mid->getPositionY(), 155);
    EXPECT_EQ(high->getPositionY(), 255);
    EXPECT_EQ(low->getPositionY(), 50);
    EXPECT_EQ(edge->getPositionY(), 100);

    low->setPositionY(120);  // rises above 100 during the drag
    // The set from the first call is used again. Choosing anew on each call would pick up nodes as
    // they pass the line in mid-drag.
    gm()->moveAllTo(100, 5);
    EXPECT_EQ(mid->getPositionY(), 160);
    EXPECT_EQ(high->getPositionY(), 260);
    EXPECT_EQ(low->getPositionY(), 120);
    EXPECT_EQ(gm()->getMoveElementsAr()->count(), 2u);

    gm()->stopMoveAll();
    // A step of 0 moves nothing, so the choice can be seen alone: mid at 160, high at 260 and low
    // at 120 are now above the line.
    gm()->moveAllTo(100, 0);  // a new drag chooses again
    EXPECT_EQ(gm()->getMoveElementsAr()->count(), 3u);
    EXPECT_TRUE(gm()->getMoveElementsAr()->containsObject(low));
}

TEST_F(GameManagerTest, MoveAllToWithNothingAboveChoosesAgainNextTime) {
    bootGame();
    engine::Node* n = nodeAt(50);
    gm()->moveAllTo(100, 5);
    // Nothing was picked, which leaves the same state as no drag at all, so the next call is free
    // to choose.
    EXPECT_TRUE(gm()->getMoveElementsAr()->empty());
    EXPECT_EQ(n->getPositionY(), 50);
    n->setPositionY(101);
    gm()->moveAllTo(100, 5);
    // 101 is just above the line, so the node is taken and moved in the same call: 101 + 5.
    EXPECT_EQ(n->getPositionY(), 106);
}

// --- the editor's guides and openBlock ------------------------------------------------

TEST_F(GameManagerTest, GuidesNeedACanvasAndAreSolidRectsOnIt) {
    for (int width : {960, 2048}) {
        SCOPED_TRACE("width " + std::to_string(width));
        bootGame(width, 640);
        // Guides are children of the level layer. Without one the call must add nothing, not even
        // to the array.
        gm()->addTestElements();  // no canvas yet
        EXPECT_TRUE(gm()->getTestElements()->empty());

        runScene(zelvor::InterfaceLayer::createScene());
        zelvor::LevelLayer* canvas = gm()->getLevelLayer();
        ASSERT_NE(canvas, nullptr);
        // Removes guides that may already stand there, so the three counted below come from a
        // single call.
        gm()->delTestElements();
        EXPECT_TRUE(gm()->getTestElements()->empty());
        gm()->addTestElements();

        const float kk = zelvor::k();
        // A strip 40 deep below the floor, then the left and the right wall, each 40 wide and
        // 10000 high. All of it scales with the screen: at a scale of 2 the right wall runs from
        // 1840 to 1920.
        const Vec2 expected[3][2] = {{{0, -40 * kk}, {960 * kk, 0}},
                                     {{0, 0}, {40 * kk, 10000 * kk}},
                                     {{920 * kk, 0}, {960 * kk, 10000 * kk}}};
        engine::Array* guides = gm()->getTestElements();
        ASSERT_EQ(guides->count(), 3u);
        // Holds the guides past their removal, so that their parent can still be read afterwards.
        std::vector<engine::RefPtr<BaseElementNode>> kept;
        for (size_t i = 0; i < 3; ++i) {
            auto* guide = dynamic_cast<zelvor::RectElementNode*>(guides->getObjectAtIndex(i));
            ASSERT_NE(guide, nullptr);
            kept.emplace_back(guide);
            EXPECT_EQ(guide->getParent(), canvas);
            EXPECT_EQ(guide->getP1(), expected[i][0]) << "guide " << i;
            EXPECT_EQ(guide->getP2(), expected[i][1]) << "guide " << i;
            // One line for each side of the rect, so a guide has its full outline.
            EXPECT_EQ(guide->getLines().size(), 4u);
        }
        gm()->delTestElements();
        EXPECT_TRUE(gm()->getTestElements()->empty());
        // Emptying the array is not enough: the guides must leave the canvas too, or they would
        // stay in view.
        for (const auto& guide : kept)
            EXPECT_EQ(guide->getParent(), nullptr);
    }
}

TEST_F(GameManagerTest, OpenBlockNeedsANameAndBothEditorLayers) {
    bootGame();
    runScene(zelvor::InterfaceLayer::createScene());
    zelvor::InterfaceLayer* toolbar = gm()->getInterfaceLayer();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(gm()->getLevelLayer(), nullptr);

    // Nothing is opened yet, so the current name must stay null.
    gm()->openBlock(nullptr);
    EXPECT_EQ(gm()->getCurrentLevelName(), nullptr);

    engine::String* name = engine::String::create("stairs");
    // Opening does three things that are checked below: it stores the name, passes it to the
    // toolbar and fills the element array from the library.
    gm()->openBlock(name);
    ASSERT_NE(gm()->getCurrentLevelName(), nullptr);
    EXPECT_NE(gm()->getCurrentLevelName(), name);  // a string object of its own
    EXPECT_EQ(gm()->getCurrentLevelName()->getString(), "stairs");
    EXPECT_EQ(toolbar->getNameBlock(), "stairs");
    EXPECT_EQ(gm()->getElements()->count(), 3u);  // line, rect, diamond

    // Reopening under the current name itself is safe.
    gm()->openBlock(gm()->getCurrentLevelName());
    EXPECT_EQ(gm()->getCurrentLevelName()->getString(), "stairs");

    // Once the editor is gone there is nothing to open into.
    runScene(engine::Scene::create());
    // Lets a frame pass after the change of scene before the registry is read.
    step(1);
    EXPECT_EQ(gm()->getInterfaceLayer(), nullptr);
    EXPECT_EQ(gm()->getLevelLayer(), nullptr);
    gm()->openBlock(engine::String::create("floor"));
    // The missing layers are noticed before the name is stored, so the last block opened remains
    // the current one.
    EXPECT_EQ(gm()->getCurrentLevelName()->getString(), "stairs");
}

// --- registry and the end of a run -------------------------------------------------

struct Counter : zelvor::GameObserver {
    // Starts at 0 in each test. The object is a local there, so the manager has to let go of it
    // before the test ends.
    int gameOvers = 0;
    void onGameOver(int) override { ++gameOvers; }
};

TEST_F(GameManagerTest, EntriesOfAReplacedSceneReadAsNull) {
    bootGame();
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    EXPECT_NE(gm()->getPlayInterfaceLayer(), nullptr);
    EXPECT_NE(gm()->getPlayLevelLayer(), nullptr);
    EXPECT_NE(gm()->getHeroNode(), nullptr);

    // Nothing else holds the play scene, so replacing it lets its layers and the hero go.
    runScene(engine::Scene::create());
    step(1);
    EXPECT_EQ(gm()->getPlayInterfaceLayer(), nullptr);
    EXPECT_EQ(gm()->getPlayLevelLayer(), nullptr);
    EXPECT_EQ(gm()->getHeroNode(), nullptr);
    // Both calls find no play scene here and have to return quietly. There is nothing to compare:
    // getting past them is the check.
    gm()->shake();
    gm()->showGameOver();
}

TEST_F(GameManagerTest, ShakeAndGameOverActOnTheRunningPlayScene) {
    bootGame();
    Counter counter;
    gm()->setObserver(&counter);
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    zelvor::PlayLevelLayer* level = gm()->getPlayLevelLayer();
    ASSERT_NE(level, nullptr);
    // The shake moves the node around the level and not the level itself, whose own position
    // belongs to the game.
    engine::Node* container = level->getParent();
    ASSERT_NE(container, nullptr);

    // Off the origin, so that the reset to 0, 0 at the start of a shake can be seen.
    container->setPosition(7, 7);
    gm()->shake();
    EXPECT_EQ(container->getPosition(), Vec2(0, 0));
    float lowest = 0;
    // Follows the shake frame by frame. It goes down and back without moving sideways, so x is
    // checked each time and the lowest y is kept.
    for (int i = 0; i < 18; ++i) {
        step(1);
        lowest = std::min(lowest, container->getPositionY());
        EXPECT_EQ(container->getPositionX(), 0);
    }
    // The tolerance is there because the frames may fall on either side of the lowest point.
    EXPECT_NEAR(lowest, -10, 0.5);
    step(2);
    EXPECT_EQ(container->getPosition(), Vec2(0, 0));
    // The shake has to end by itself, leaving no action to move the container later.
    EXPECT_EQ(container->getNumberOfRunningActions(), 0u);

    ASSERT_TRUE(level->isUpdateScheduled());
    gm()->showGameOver();
    // The end of a run stops the level's updates, and the observer is told once.
    EXPECT_FALSE(level->isUpdateScheduled());
    EXPECT_EQ(counter.gameOvers, 1);
    // The counter is about to go out of scope, so the manager must not keep its address.
    gm()->setObserver(nullptr);
}

TEST_F(GameManagerTest, ShakeAndGameOverLeaveAPlaySceneThatNoLongerRuns) {
    bootGame();
    Counter counter;
    gm()->setObserver(&counter);
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    // This reference alone keeps the replaced scene alive, which is what the test needs: the
    // registry still gives the level, yet it is not on screen.
    engine::RefPtr<engine::Scene> old = director()->getRunningScene();
    zelvor::PlayLevelLayer* level = gm()->getPlayLevelLayer();
    ASSERT_NE(level, nullptr);
    engine::Node* container = level->getParent();

    // The editor runs now; the old play scene is still alive but not running.
    runScene(zelvor::InterfaceLayer::createScene());
    // Makes sure the entry is not null. Otherwise the calls below would return for that reason and
    // the test would prove nothing.
    ASSERT_EQ(gm()->getPlayLevelLayer(), level);
    // A mark for the checks below: a shake would put the container back to 0, 0 at once.
    container->setPosition(7, 7);
    gm()->shake();
    gm()->showGameOver();
    EXPECT_EQ(container->getPosition(), Vec2(7, 7));
    EXPECT_EQ(container->getNumberOfRunningActions(), 0u);
    // A run that is no longer on screen cannot end, so the observer hears nothing.
    EXPECT_EQ(counter.gameOvers, 0);
    gm()->setObserver(nullptr);
}

// --- sound ------------------------------------------------------------------------------

TEST_F(GameManagerTest, SoundOffStillPlaysEffectsAtVolumeZero) {
    bootGame();
    gm()->setEnabledSounds(false);
    EXPECT_FALSE(gm()->getEnabledSounds());
    settleSaves();
    // With true as the fallback, only a stored false passes.
    EXPECT_FALSE(engine::UserDefault(writable()).getBoolForKey("enabledSounds", true));
    EXPECT_EQ(audio().musicVolume, 0.0f);
    EXPECT_EQ(audio().effectsVolume, 0.0f);

    // Counted from here, so effects played earlier do not shift the indexes below.
    const size_t before = audio().effects.size();
    gm()->playSoundJump();
    gm()->playSoundButton();
    ASSERT_EQ(audio().effects.size(), before + 2);
    const char* files[] = {"sounds/cartoon019.mp3", "sounds/miniButton.wav"};
    for (size_t i = 0; i < 2; ++i) {
        // The effect itself is asked for at full gain. The silence comes from the overall effects
        // volume at that moment, recorded separately as 0.
        const auto& e = audio().effects[before + i];
        EXPECT_TRUE(e.path.ends_with(files[i])) << e.path;
        EXPECT_FALSE(e.loop);
        EXPECT_EQ(e.pitch, 1.0f);
        EXPECT_EQ(e.pan, 0.0f);
        EXPECT_EQ(e.gain, 1.0f);
        EXPECT_EQ(e.volumeAtPlay, 0.0f);
    }

    // The switch survives a restart and is applied at construction.
    shutdown();
    bootGame();
    // Read from the settings file by the new manager, before the test sets anything.
    EXPECT_FALSE(gm()->getEnabledSounds());
    EXPECT_EQ(audio().musicVolume, 0.0f);
    EXPECT_EQ(audio().effectsVolume, 0.0f);
    // Switching the sound on works at once on both volumes, without a restart.
    gm()->setEnabledSounds(true);
    EXPECT_EQ(audio().musicVolume, 1.0f);
    EXPECT_EQ(audio().effectsVolume, 1.0f);
    settleSaves();
    settleSaves();
    EXPECT_TRUE(engine::UserDefault(writable()).getBoolForKey("enabledSounds", false));
}

// --- skins --------------------------------------------------------------------------

TEST_F(GameManagerTest, BackgroundOpacityByLevelSkin) {
    bootGame();
    // Three skins have an opacity of their own. The last two rows, a fourth name and the empty
    // one, both get the full 255.
    const std::pair<const char*, int> cases[] = {
        {"skin1", 100}, {"skin2", 30}, {"skin3", 150}, {"skin4", 255}, {"", 255}};
    for (const auto& [name, opacity] : cases) {
        gm()->setSkin(name);
        EXPECT_EQ(gm()->getOpacityBkg(), opacity) << name;
    }
}

TEST_F(GameManagerTest, CurrentSkinFallsBackToHero1ThenTheFirstEntry) {
    bootGame();
    // An empty stored value means the setting was never written, which is not the same as a name
    // that matches no skin.
    struct Case {
        std::optional<std::string> stored;
        bool withoutHero1;
        const char* filename;
        const char* type;
    };
    // The name "gone" matches no entry and leads to hero1. With hero1 taken out of the list as
    // well, the first entry left is hero2, hence its circle.
    const Case cases[] = {
        {std::nullopt, false, "hero1.png", "square"},  {"hero2", false, "hero2.png", "circle"},
        {"hero3", false, "skins/hero3.png", "square"}, {"gone", false, "hero1.png", "square"},
        {"gone", true, "hero2.png", "circle"},
    };
    for (const Case& c : cases) {
        shutdown();
        // Deleted while no engine is running, so the skin stored by the last case cannot carry
        // over into this one.
        fs::remove(inWritable(engine::UserDefault::kFileName));
        bootGame();
        if (c.stored)
            director()->getUserDefault()->setStringForKey("currentSkin", *c.stored);
        // hero1 is the first entry of the shipped list. It is taken out in memory only.
        if (c.withoutHero1)
            GameManager::getObjectForType(gm()->getSkinsDict(), "skins")->removeObjectAtIndex(0);
        EXPECT_EQ(gm()->getCurrentSkinFilename(), c.filename) << c.stored.value_or("(none)");
        EXPECT_EQ(gm()->getCurrentSkinType(), c.type) << c.stored.value_or("(none)");
    }
    // With no list at all even the last fallback fails, and both answers are empty strings.
    gm()->setSkinsDict(engine::Dictionary::create());
    EXPECT_EQ(gm()->getCurrentSkinFilename(), "");
    EXPECT_EQ(gm()->getCurrentSkinType(), "");
}

TEST_F(GameManagerTest, SkinImageOutsideTheResourcesIsRefused) {
    bootGame();
    director()->getUserDefault()->setStringForKey("currentSkin", "hero2");
    // An absolute path, one that climbs out at once and one that climbs out after a valid folder,
    // so looking at the start of the path is not enough.
    for (const char* bad : {"/etc/passwd", "../../secret.png", "skins/../../secret.png"}) {
        skin("hero2")->setString(bad, "filename");
        // A new catcher for each path, so the single message counted below belongs to this one.
        LogCatcher log;
        // The fallback here is the image of hero1, though hero2 remains the chosen skin.
        EXPECT_EQ(gm()->getCurrentSkinFilename(), "hero1.png") << bad;
        EXPECT_EQ(log.lines.size(), 1u);
        // The message names the path that was turned down, so the faulty entry can be found.
        EXPECT_EQ(log.countContaining(bad), 1u);
    }
    // The type of the chosen skin is still its own.
    EXPECT_EQ(gm()->getCurrentSkinType(), "circle");
}

}  // namespace
