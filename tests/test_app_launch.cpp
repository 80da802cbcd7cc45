// Launch and screen adaptation, the splash and its hand-over, background and
// foreground, the entry hook, and a start with broken resource files.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "app/AppDelegate.h"
#include "app/EntryHook.h"
#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "engine/director/Transition.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "fixtures/GameResources.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"

namespace {

namespace fs = std::filesystem;
using game_fixture::LogCatcher;

// Drops a single trailing slash, so "ipad/" and "ipad" compare equal in the folder lists. The
// empty check comes first because back() on an empty string is undefined.
std::string withoutSlash(std::string s) {
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// Gives the launch tests a delegate, a launch that reports its folders, and questions about the
// running scene. A test calls boot() with a window size before launch(). The broken-resources
// suite derives from this class to reuse the same helpers.
class AppLaunchTest : public testing_support::EngineFixture {
  protected:
    // Runs the launch and returns the folders it appended to the search list.
    std::vector<std::string> launch() {
        // Remembers how long the list was, so that only the entries after it are reported. This
        // relies on the launch appending: a folder put in front would push an old entry into the
        // result instead.
        const size_t before = director()->getFileUtils()->getSearchPaths().size();
        // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(app.didFinishLaunching());
        const auto& after = director()->getFileUtils()->getSearchPaths();
        std::vector<std::string> added;
        for (size_t i = before; i < after.size(); ++i)
            added.push_back(withoutSlash(after[i]));
        return added;
    }

    // The cast is to the base class, so every kind of transition counts. With no running scene the
    // cast of null gives null, and the answer is false.
    bool transitionRunning() const {
        return dynamic_cast<engine::TransitionScene*>(director()->getRunningScene()) != nullptr;
    }
    // The play layer already exists inside the fade's incoming scene while the fade runs, so
    // finding the layer is not enough: the transition must be over as well.
    bool playRunning() const {
        return !transitionRunning() && find<zelvor::PlayInterfaceLayer>() != nullptr;
    }

    // Steps frame by frame; the frame (counted from 1) at which `until` first
    // holds, or 0 when it did not within `limit` frames.
    template <typename Pred>
    int stepUntil(Pred until, int limit) {
        // The condition is tested after each step and not before the first, so one that already
        // holds is reported as frame 1 at the earliest.
        for (int frame = 1; frame <= limit; ++frame) {
            step(1);
            if (until())
                return frame;
        }
        // Callers that add this to an earlier frame number do not see the 0 itself; their lower
        // bounds have to catch it.
        return 0;
    }

    // gtest builds a new fixture object for each test, so no test inherits another's delegate. The
    // width test launches this one object once per case.
    zelvor::AppDelegate app;
};

// The table has widths on both sides of a boundary: 2047 still gets the 1136 x 640 design, 2048
// gets its own size and a scale of 2. Folders are compared as vectors, so their order counts too.
TEST_F(AppLaunchTest, WindowWidthChoosesDesignSizeFoldersAndScale) {
    struct Case {
        int width, height;
        engine::Size design;
        engine::ResolutionPolicy policy;
        std::vector<std::string> folders;
        float k;
    };
    using engine::ResolutionPolicy;
    const std::vector<Case> cases = {
        {960, 640, {960, 640}, ResolutionPolicy::None, {"ipad"}, 1.0f},
        {1024, 768, {1024, 768}, ResolutionPolicy::None, {"ipad"}, 1.0f},
        {1136, 640, {1136, 640}, ResolutionPolicy::None, {"iphone5", "ipad"}, 1.0f},
        {1280, 720, {1136, 640}, ResolutionPolicy::ExactFit, {"iphone5", "ipad"}, 1.0f},
        {2047, 1536, {1136, 640}, ResolutionPolicy::ExactFit, {"iphone5", "ipad"}, 1.0f},
        {2048, 1536, {2048, 1536}, ResolutionPolicy::None, {"ipadhd"}, 2.0f},
    };
    // Each case boots again with its own window, and the trace names that window in a failure
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.width) + "x" + std::to_string(c.height));
        boot(c.width, c.height);
        // The launch happens inside this expectation; all the checks below look at what it left
        // behind.
        EXPECT_EQ(launch(), c.folders);
        EXPECT_EQ(director()->getWinSize(), c.design);
        EXPECT_EQ(director()->getView()->getResolutionPolicy(), c.policy);
        EXPECT_EQ(zelvor::k(), c.k);
        EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), 1.0 / 60.0);
        // The splash is looked up only after a frame has run, as in the other launch tests.
        step(1);
        EXPECT_NE(find<zelvor::IntroLayer>(), nullptr);
        EXPECT_FALSE(transitionRunning());
    }
}

TEST_F(AppLaunchTest, WithoutAViewTheLaunchOpensTheDesktopWindow) {
    boot(1280, 720);
    // Takes away the view that boot() made, so the launch has to open one itself.
    director()->setView(nullptr);
    ASSERT_EQ(director()->getView(), nullptr);
    // A width of 960 gives "ipad" alone, while the booted 1280 would have given "iphone5" as well.
    // The list therefore shows that the new window's size was used.
    EXPECT_EQ(launch(), (std::vector<std::string>{"ipad"}));
    const engine::View* view = director()->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getTitle(), "My Game");
    EXPECT_EQ(view->getFrameSize(), engine::Size(960, 640));
    EXPECT_EQ(view->getFrameZoom(), 1.0f);
    EXPECT_EQ(director()->getWinSize(), engine::Size(960, 640));
}

TEST_F(AppLaunchTest, AsksForFullColourDepthAndStencil) {
    const engine::SurfaceAttributes a = app.surfaceAttributes();
    // Compared as whole vectors, so one failure prints all six values together.
    EXPECT_EQ(std::vector<int>({a.red, a.green, a.blue, a.alpha, a.depth, a.stencil}),
              std::vector<int>({8, 8, 8, 8, 24, 8}));
}

TEST_F(AppLaunchTest, SplashIsTheLogoCentredOnWhite) {
    boot(1280, 720);  // an unlisted width: W x H is the 1136 x 640 design size
    launch();
    step(1);
    zelvor::IntroLayer* intro = find<zelvor::IntroLayer>();
    ASSERT_NE(intro, nullptr);
    const auto& children = intro->getChildren();
    // Stops the test here if the count is wrong, since the children are then read by index: the
    // white layer first, the logo after it and so drawn on top.
    ASSERT_EQ(children.size(), 2u);

    auto* white = dynamic_cast<engine::ColorLayer*>(children[0]);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getColor(), engine::Color3B(255, 255, 255));
    EXPECT_EQ(white->getOpacity(), 255);
    EXPECT_EQ(white->getContentSize(), engine::Size(1136, 640));

    auto* logo = dynamic_cast<engine::Sprite*>(children[1]);
    ASSERT_NE(logo, nullptr) << "splash_mivo.png must be among the resources";
    // Half of the design size: 1136 / 2 = 568 and 640 / 2 = 320. Together with the middle anchor
    // this centres the picture.
    EXPECT_EQ(logo->getPosition(), engine::Vec2(568, 320));
    EXPECT_EQ(logo->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
}

TEST_F(AppLaunchTest, SplashHandsOverToPlayThroughTheOneSecondTiledFade) {
    boot(960, 640);
    launch();
    // A weak pointer, so the test does not keep the splash alive itself; it reads null once the
    // scene has been freed.
    engine::WeakPtr<engine::Scene> splash;
    step(1);
    splash = director()->getRunningScene();
    ASSERT_NE(splash.get(), nullptr);

    // One second of splash (60 frames), then the fade replaces it.
    const int fadeStarts = 1 + stepUntil([&] { return transitionRunning(); }, 120);
    EXPECT_GE(fadeStarts, 60);
    EXPECT_LE(fadeStarts, 62);
    auto* fade = dynamic_cast<engine::TransitionFadeTR*>(director()->getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
    ASSERT_NE(fade->getInScene(), nullptr);
    EXPECT_NE(find<zelvor::PlayInterfaceLayer>(fade->getInScene()), nullptr);

    // One second of fade, then the play scene runs and the splash is gone.
    const int playStarts = fadeStarts + stepUntil([&] { return playRunning(); }, 120);
    EXPECT_GE(playStarts - fadeStarts, 59);
    EXPECT_LE(playStarts - fadeStarts, 62);
    step(1);
    EXPECT_EQ(splash.get(), nullptr);
}

TEST_F(AppLaunchTest, BackgroundFreezesTheSplashAndForegroundResumesIt) {
    boot(960, 640);
    launch();
    step(30);
    const unsigned long frames = director()->getTotalFrames();

    app.didEnterBackground();
    EXPECT_FALSE(director()->isAnimating());
    // These steps must not count as frames: had the splash's timer gone on, its second would have
    // been over long before the return.
    step(180);  // three seconds of wall time pass; no frame runs
    EXPECT_EQ(director()->getTotalFrames(), frames);
    EXPECT_NE(find<zelvor::IntroLayer>(), nullptr);
    EXPECT_FALSE(transitionRunning());

    app.willEnterForeground();
    EXPECT_TRUE(director()->isAnimating());
    // The splash continues where it stopped: still up after 58 frames in all.
    step(28);
    EXPECT_NE(find<zelvor::IntroLayer>(), nullptr);
    EXPECT_FALSE(transitionRunning());
    // 58 frames are done, so the fade is due within a few more; 0 would mean that the timer never
    // resumed.
    EXPECT_NE(stepUntil([&] { return transitionRunning(); }, 10), 0);
}

TEST(EntryHookTest, LogsOneDebugLineAndCreatesTheApplicationOnce) {
    // The application outlives the test that creates it, so an earlier call in the same process
    // would make this check fail.
    ASSERT_EQ(zelvorApplication(), nullptr) << "only this test may call the entry hook";
    LogCatcher log;
    zelvorEntryHook();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, engine::LogPriority::Debug);
    EXPECT_EQ(log.lines[0].tag, "main");
    engine::Application* app = zelvorApplication();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(dynamic_cast<zelvor::AppDelegate*>(app), nullptr);

    // The second call goes through the namespace. It must find the application already made: same
    // pointer, no second log line.
    zelvor::zelvorEntryHook();
    EXPECT_EQ(zelvorApplication(), app);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Missing or broken property lists among the resources: the game starts
// with an empty library and skin list, with one log line per file.
class BrokenResourcesTest : public AppLaunchTest,
                            public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(BrokenResourcesTest, GameStillStartsWithEmptyLibraryAndSkins) {
    // The parameter is passed twice, so both property lists are broken in the same way; an empty
    // optional stands for missing files.
    const std::string root = game_fixture::makeResourceRoot("broken", GetParam(), GetParam());
    boot(960, 640, root);
    LogCatcher log;
    launch();
    // 200 frames leave room for the second of splash and the second of fade.
    EXPECT_NE(stepUntil([&] { return playRunning(); }, 200), 0);

    zelvor::GameManager* gm = zelvor::GameManager::shared();
    // The dictionaries must exist though they are empty; both are dereferenced just below.
    ASSERT_NE(gm->getDataDict(), nullptr);
    ASSERT_NE(gm->getSkinsDict(), nullptr);
    EXPECT_EQ(gm->getDataDict()->count(), 0u);
    EXPECT_EQ(gm->getSkinsDict()->count(), 0u);
    EXPECT_EQ(log.countContaining("zelvor_levelDict.plist"), 1u);
    EXPECT_EQ(log.countContaining("zelvor_skins.plist"), 1u);
    // Nothing to copy: no writable skin list that would hide a later fix.
    EXPECT_FALSE(fs::exists(fs::path(writable()) / "zelvor_skins.plist"));
    EXPECT_EQ(gm->getCurrentSkinFilename(), "");

    step(120);  // the run keeps going
    EXPECT_TRUE(playRunning());
    // The engine is shut down before its resource folder is deleted. The error_code overload keeps
    // a failed clean-up from throwing.
    shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenResourcesTest,
    ::testing::Values(std::nullopt, std::optional<std::string>("<plist><dict><key>blocks"),
                      std::optional<std::string>("not a property list at all")),
    [](const auto& info) {
        if (!info.param)
            return std::string("Missing");
        // The names follow the order of the values above: the missing case has returned already,
        // index 1 is the cut-off list, and what remains is the garbage. Reordering the values
        // would mislabel the tests.
        return info.index == 1 ? std::string("Truncated") : std::string("Garbage");
    });

}  // namespace
