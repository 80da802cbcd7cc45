// A board's run watched inside the game: what the watch sets aside (the
// player's store and folder, random draws, the replay mark) comes back as it
// was, a record that cannot be played here is refused in one line, and a
// window goes faster through the session's earlier runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "game/GameManager.h"
#include "host/BestRun.h"
#include "host/Session.h"
#include "host/Watch.h"
#include "play/PlayInterfaceLayer.h"

namespace {

namespace fs = std::filesystem;
namespace host = zelvor::host;
using testing_support::EngineFixture;

// Boots the game to a running start scene before a session is attached, so each test begins a
// watch over a live game, as a player would.
class WatchInGame : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        runScene(zelvor::PlayInterfaceLayer::createScene(true));
        step(2);
        session_.attach(*director(), nullptr, false);
    }
    // The session lets go of the director first, while the fixture's teardown has not yet run;
    // this mirrors the order of setup.
    void TearDown() override {
        session_.detach();
        EngineFixture::TearDown();
    }
    // A record of an idle start screen: `frames` frames, the kept run from `starts`.
    static host::RecordedRun header(long frames, long starts) {
        host::RecordedRun run;
        run.seed = 9;
        run.scene = host::StartScene::Play;
        // The tests hand this same identity to begin as the game's own library when the record
        // should be accepted; a differing one is refused.
        run.library = {"blocks.plist", 0x1234, 99};
        run.settings.highScore = 3;
        run.settings.countDiamonds = 1;
        run.frames = frames;
        run.runStarts = starts;
        return run;
    }

    // The session is constructed from the trace and the script, so both must stay declared above
    // it: members are built in this order and destroyed in reverse.
    host::TraceWriter trace_;
    host::InputScript script_;
    host::HostSession session_{trace_, script_};
};

TEST_F(WatchInGame, ThePlayersSideComesBackAsItWasAndEarlierRunsGoFaster) {
    engine::UserDefault* own = director()->getUserDefault();
    // Unlike the 3 in the record, so a read of highScore shows whether the player's store or the
    // watched run's is in place.
    own->setIntegerForKey("highScore", 77);
    own->flush();
    const std::string ownFolder = director()->getFileUtils()->getWritablePath();
    // A state seeded apart from the record's 9, kept to compare with the one found after the watch
    // ends.
    zelvor::seedRandom(42);
    const zelvor::RandomState before = zelvor::saveRandom();
    engine::Dictionary* ownSkins = zelvor::GameManager::shared()->getSkinsDict();
    ASSERT_NE(ownSkins, nullptr);

    const host::RecordedRun run = header(40, 20);
    std::string why;
    auto watch = host::RunWatch::begin(host::formatRecordedRun(run, {}), "Eve", run.library,
                                       *director(), session_, why);
    ASSERT_TRUE(watch) << why;
    // Kept now because the path is needed after the end, to check that the folder is gone.
    const std::string scratch = director()->getFileUtils()->getWritablePath();
    EXPECT_NE(scratch, ownFolder);
    EXPECT_NE(zelvor::GameManager::shared()->getSkinsDict(), ownSkins)
        << "the watched run's shop opens its own skins";
    EXPECT_EQ(director()->getUserDefault()->getIntegerForKey("highScore", 0), 3);
    EXPECT_EQ(zelvor::GameManager::shared()->getReplayOf(), "Eve");

    // The kept run starts with frame 20: until then a window runs faster.
    std::vector<double> speeds = {director()->getGameSpeed()};
    // The first speed was read before any frame ran, and each pass adds the one left for the next
    // frame, so 40 frames give 41 entries.
    while (!watch->done()) {
        session_.runFrame(false);
        watch->afterFrame(*director());
        speeds.push_back(director()->getGameSpeed());
    }
    ASSERT_EQ(speeds.size(), 41u) << "the record's frames, then it ends";
    // With the kept run at 20, speeds[18] runs frame 19 and is the last above 1, while speeds[19]
    // runs frame 20 at no more than 1. The final entry, speeds[40], runs no frame and is not
    // checked here.
    for (size_t frame = 1; frame < speeds.size(); ++frame)
        EXPECT_EQ(speeds[frame - 1] > 1, frame < 20) << frame;  // speeds[f - 1] runs frame f

    watch->end();
    EXPECT_EQ(director()->getFileUtils()->getWritablePath(), ownFolder);
    EXPECT_EQ(director()->getUserDefault()->getIntegerForKey("highScore", 0), 77);
    EXPECT_TRUE(zelvor::saveRandom() == before);
    EXPECT_EQ(zelvor::GameManager::shared()->getSkinsDict(), ownSkins);
    EXPECT_FALSE(zelvor::GameManager::shared()->isReplay());
    EXPECT_EQ(director()->getGameSpeed(), 1.0);
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_FALSE(session_.watching());
}

TEST_F(WatchInGame, ARecordThatCannotBePlayedHereIsRefusedInOneLine) {
    // Playable as it stands, so each case below is refused for the one thing it changes, in the
    // record or in the library offered.
    const host::RecordedRun good = header(40, 0);
    struct Case {
        const char* what;
        host::RecordedRun run;
        host::LibraryIdentity library;
        const char* says;
    };
    host::RecordedRun editor = good, wide = good, later = good;
    editor.scene = host::StartScene::Editor;
    wide.windowWidth = 1136;
    later.simulation = zelvor::kSimulationVersion + 1;
    const Case cases[] = {
        {"other blocks", good, {"blocks.plist", 0x4321, 99}, "played on other blocks"},
        {"no blocks", good, {}, "played on other blocks"},
        {"the editor", editor, good.library, "not a run record ("},
        {"a wider screen", wide, good.library, "played on a 1136x640 screen"},
        {"later rules", later, good.library, "played by another version of the game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto watch = host::RunWatch::begin(host::formatRecordedRun(c.run, {}), "Eve", c.library,
                                           *director(), session_, why);
        EXPECT_FALSE(watch);
        // A match at position 0 means the reason has to begin with the expected words; what
        // follows them is left open.
        EXPECT_EQ(why.rfind(c.says, 0), 0u) << why;
        // A refusal must leave neither a watch nor a scratch folder behind, as the next case uses
        // the same session and director.
        EXPECT_FALSE(session_.watching());
        EXPECT_FALSE(director()->getFileUtils()->inScratchFolder());
    }
}

}  // namespace
