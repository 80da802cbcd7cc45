// The autopilot: the validator's tap search playing a whole seeded run of
// the game with the shipped block library, through the start overlay and
// block after block, mirrored and not, without dying and without standing
// still at a hand-over. Twenty minutes of play in an optimised build; two in
// a debug or sanitizer build, where every frame costs ten times as much.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/Helpers.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"
#include "tools/validate/Autopilot.h"
#include "tools/validate/HeadlessGame.h"

namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr long kFrames = 20 * 60 * 60;
#else
constexpr long kFrames = 2 * 60 * 60;
#endif

struct Stacking : zelvor::GameObserver {
    std::set<std::string> names;
    int blocks = 0;
    int mirrored = 0;
    int deaths = 0;
    void onBlockStacked(const std::string& name, bool isMirrored, float) override {
        names.insert(name);
        ++blocks;
        mirrored += isMirrored ? 1 : 0;
    }
    void onDead() override { ++deaths; }
};

TEST(Autopilot, ClimbsASeededRunWithoutStopping) {
    zelvor::HeadlessGame game(ZELVOR_TEST_RESOURCES, 960, 640);
    ASSERT_TRUE(game.ok()) << game.error();
    zelvor::seedRandom(20);
    zelvor::GameManager* gm = zelvor::GameManager::shared();  // the shipped library
    const size_t libraryBlocks =
        zelvor::GameManager::getObjectForType(gm->getDataDict(), "blocks")->count();
    ASSERT_GE(libraryBlocks, 24u);
    Stacking stacking;
    gm->setObserver(&stacking);

    engine::Director& director = game.director();
    director.runWithScene(zelvor::PlayInterfaceLayer::createScene(true));
    zelvor::Autopilot pilot;
    float best = 0;
    long lastRise = 0;
    long longestStall = 0;
    for (long frame = 1; frame <= kFrames; ++frame) {
        pilot.onFrame(director);
        director.step(false);
        const float foot = pilot.getStats().highestFoot;
        if (foot > best) {
            best = foot;
            lastRise = frame;
        }
        longestStall = std::max(longestStall, frame - lastRise);
    }
    gm->setObserver(nullptr);

    const zelvor::Autopilot::Stats& stats = pilot.getStats();
    EXPECT_FALSE(stats.heroDied) << "died at frame " << stats.deathFrame;
    EXPECT_EQ(stacking.deaths, 0);
    // About a block every twenty seconds, either way round.
    EXPECT_GE(stacking.blocks, static_cast<int>(kFrames / 1200));
    EXPECT_GE(stacking.mirrored, stacking.blocks / 4);
    EXPECT_GE(stacking.blocks - stacking.mirrored, stacking.blocks / 4);
    if (kFrames >= 72000) {
        EXPECT_EQ(stacking.names.size(), libraryBlocks) << "every block met at least once";
    }
    // Never stuck: the hero stands somewhere higher at least once a minute.
    EXPECT_LT(longestStall, 3600);
    EXPECT_GT(stats.taps, stacking.blocks);
    EXPECT_EQ(stats.plansReached, stats.plans) << "every search found its way up";
    std::printf(
        "autopilot: %ld frames, %d blocks (%d mirrored), highest %.0f, %d taps, %d plans "
        "(%.1f s searching), longest stall %ld frames, %d path deviations\n",
        kFrames, stacking.blocks, stacking.mirrored, static_cast<double>(best), stats.taps,
        stats.plans, stats.searchSeconds, longestStall, stats.deviations);
}

// The runner's flag: the same player in build/zelvor, reported in the summary.
TEST(Autopilot, TheRunnersFlagPlaysTheRunAndSaysSo) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "zelvor-autopilot-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    auto run = [&folder](const std::string& flags) {
        const std::string command = std::string("'") + ZELVOR_BINARY +
                                    "' --headless --frames 2400 --scene play --seed 7 --summary "
                                    "--resources '" +
                                    ZELVOR_TEST_RESOURCES + "' --writable '" + folder + "' " +
                                    flags + " 2>/dev/null";
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return std::make_pair(-1, out);
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        const int raw = ::pclose(pipe);
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out);
    };

    const auto [status, summary] = run("--autopilot");
    EXPECT_EQ(status, 0) << summary;
    const std::string taps = "\"autopilot\":{\"taps\":";
    const size_t at = summary.find(taps);
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_GT(std::atoi(summary.c_str() + at + taps.size()), 5) << summary;
    EXPECT_NE(summary.find("\"heroDied\":false"), std::string::npos) << summary;
    const std::string highest = "\"highest\":";
    const size_t h = summary.find(highest);
    ASSERT_NE(h, std::string::npos);
    EXPECT_GT(std::atof(summary.c_str() + h + highest.size()), 1000) << "forty seconds of climbing";

    // Without the flag nobody taps, and the summary has no such part.
    const auto [plainStatus, plain] = run("");
    EXPECT_EQ(plainStatus, 0);
    EXPECT_EQ(plain.find("\"autopilot\":"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\"autopilotUsMean\":null"), std::string::npos) << plain;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
