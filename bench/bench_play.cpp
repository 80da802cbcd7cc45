// Endless play under load: the hero's collision pass over a typical screen
// of blocks and over ten times that, and a simulated hour of play (216,000
// frames, headless) with a scripted player who keeps climbing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/data/Value.h"
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "tests/fixtures/LibraryRecords.h"

// Every allocation of the process is counted, so a pass can show that it makes none.
namespace {

constexpr auto entry = fixtures::elementRecord;
constexpr auto list = fixtures::arrayOf;
std::atomic<unsigned long long> gAllocations{0};
}  // namespace

// Out of line, so the compiler never pairs an inlined free() with new.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// One headless engine with the built art: no window, no drawing, no sound.
class Engine {
  public:
    Engine(int width, int height) {
        writable_ = fs::temp_directory_path() / ("zelvor-bench-" + std::to_string(::getpid()));
        fs::create_directories(writable_);
        engine::EngineConfig config;
        config.resourceRoot = ZELVOR_TEST_RESOURCES;
        config.writablePath = writable_.string() + "/";
        config.decoder = &decoder_;
        director_ = std::make_unique<engine::Director>(config);
        director_->setView(std::make_unique<engine::View>(
            "bench", engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height))));
        // The art folder the game picks for a 960-wide window.
        director_->getFileUtils()->addSearchPath("ipad");
    }
    ~Engine() {
        zelvor::GameManager::purge();
        director_.reset();
        std::error_code ec;
        fs::remove_all(writable_, ec);
    }
    engine::Director* director() const { return director_.get(); }

  private:
    fs::path writable_;
    engine::SdlAssetDecoder decoder_;
    std::unique_ptr<engine::Director> director_;
};

// A screenful's worth of block: platforms, a step, thorns, a pad, a teleport
// and a diamond, 300 points tall; 44 collision lines with its two walls.
engine::Array* typicalBlock() {
    return list({entry("rect", 40, 0, 360, 20), entry("rect", 600, 100, 920, 120),
                 entry("rect", 300, 200, 560, 220), entry("rect", 40, 280, 200, 300),
                 entry("line", 400, 60, 600, 60), entry("line", 700, 240, 900, 240),
                 entry("triangle", 500, 220, 500, 260), entry("triangle", 200, 20, 200, 60),
                 entry("jump", 800, 120, 800, 160), entry("diamond", 700, 160, 700, 170),
                 entry("teleport", 100, 150, 800, 270), entry("rect2", 860, 0, 920, 40)});
}

size_t countLines(engine::Array* elements) {
    size_t n = 0;
    for (const auto& obj : *elements)
        if (auto* e = dynamic_cast<zelvor::BaseElementNode*>(obj.get()))
            n += e->getLines().size();
    return n;
}

// ns per collision pass over `blockCount` stacked blocks; the hero stands on
// a platform, the commonest frame.
void collisionPass(benchmark::State& state, int blockCount) {
    Engine engine(960, 640);
    zelvor::GameManager* gm = zelvor::GameManager::shared();
    gm->getElements()->removeAllObjects();
    const engine::RefPtr<engine::Array> library(typicalBlock());
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* level = engine::Layer::create();
    scene->addChild(level);
    engine.director()->runWithScene(scene);
    for (int i = 0; i < blockCount; ++i) {
        zelvor::BlockNode* block = zelvor::BlockNode::create();
        block->setPosition(0, 300.0f * (i + 1));
        block->initWithArray(library.get(), false);
        level->addChild(block, 10);
    }
    for (int i = 0; i < 20; ++i)
        engine.director()->step(false);  // let the blocks build

    const engine::RefPtr<zelvor::HeroNode> hero(zelvor::HeroNode::create());
    // On the platform at 600-920 x 100-120 of the second block.
    const engine::Vec2 from(650, 300 * 2 + 140);
    const engine::Vec2 to = from + engine::Vec2(3, 0);
    engine::Array* elements = gm->getElements();

    const unsigned long long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hero->checkContactForArray(elements, from, to));
    }
    const unsigned long long allocations = gAllocations.load() - allocationsBefore;
    state.counters["elements"] = static_cast<double>(elements->count());
    state.counters["lines"] = static_cast<double>(countLines(elements));
    state.counters["allocs_per_pass"] = static_cast<double>(allocations) / state.iterations();
    state.counters["s_per_line"] =
        benchmark::Counter(static_cast<double>(countLines(elements)) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (!hero->getOnGround())
        state.SkipWithError("the hero should stand on the platform");
}

void BM_CollisionPass_TypicalScreen(benchmark::State& state) {
    collisionPass(state, 3);
}
void BM_CollisionPass_TenScreens(benchmark::State& state) {
    collisionPass(state, 30);
}
BENCHMARK(BM_CollisionPass_TypicalScreen)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CollisionPass_TenScreens)->Unit(benchmark::kNanosecond);

// A block the held finger climbs: a ground line across the top (passed from
// below, landed on from above) 80 points over the last one, and a little
// furniture that turns the hero, gives a diamond or a step.
engine::Dictionary* climbBlock(const char* name, const char* down, const char* up,
                               std::initializer_list<engine::Dictionary*> extras) {
    engine::Dictionary* b = engine::Dictionary::create();
    b->setString(name, "name");
    engine::Array* elements = engine::Array::create();
    elements->addObject(entry("line", 40, 80, 920, 80));
    for (engine::Dictionary* e : extras)
        elements->addObject(e);
    b->setObject(elements, "elements");
    b->setString(down, "downType");
    b->setString(up, "upType");
    return b;
}

// With diamonds, every pickup writes the settings store through to disk.
engine::Dictionary* climbingLibrary(bool withDiamonds) {
    engine::Array* blocks = engine::Array::create();
    blocks->addObject(climbBlock("ledgeLeft", "left", "left", {entry("rect", 40, 0, 120, 80)}));
    blocks->addObject(climbBlock(
        "diamond", "unknown", "unknown",
        {entry("rect", 860, 60, 920, 80),
         withDiamonds ? entry("diamond", 480, 40, 480, 50) : entry("rect", 470, 40, 490, 42)}));
    blocks->addObject(climbBlock("stepRight", "right", "right",
                                 {entry("rect", 40, 60, 80, 80), entry("rect2", 800, 0, 920, 40),
                                  entry("lineWall", 600, 0, 600, 30)}));
    engine::Dictionary* root = engine::Dictionary::create();
    root->setObject(blocks, "blocks");
    return root;
}

size_t countNodes(const engine::Node* n) {
    size_t total = 1;
    for (const engine::Node* c : n->getChildren())
        total += countNodes(c);
    return total;
}

double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

struct Sample {
    double elements = 0, nodes = 0, rssKiB = 0, height = 0, bottomLimit = 0;
};

// One hour at 60 frames per second, the finger held down (and lifted and put
// back every ten seconds), the real play scene with its HUD.
void BM_OneHourOfPlay(benchmark::State& state) {
    constexpr int kFrames = 216000;
    constexpr int kOneMinute = 3600;
    for (auto _ : state) {
        state.PauseTiming();
        Engine engine(960, 640);
        zelvor::seedRandom(1);
        zelvor::GameManager* gm = zelvor::GameManager::shared();
        gm->setDataDict(climbingLibrary(state.range(0) != 0));
        engine.director()->runWithScene(zelvor::PlayInterfaceLayer::createScene(false));
        engine.director()->step(false);
        zelvor::PlayLevelLayer* level = gm->getPlayLevelLayer();
        zelvor::HeroNode* hero = level ? level->getHero() : nullptr;
        if (!hero) {
            state.SkipWithError("no play level");
            return;
        }
        engine.director()->queueTouch(engine::TouchPhase::Began, 0, {480, 320});
        state.ResumeTiming();

        Sample atOneMinute, atOneHour;
        double maxElements = 0, maxNodes = 0, worstFrameUs = 0;
        int deadAt = -1;
        const auto started = std::chrono::steady_clock::now();
        const std::clock_t cpuStarted = std::clock();
        for (int frame = 1; frame <= kFrames; ++frame) {
            if (frame % 600 == 0)
                engine.director()->queueTouch(engine::TouchPhase::Ended, 0, {480, 320});
            if (frame % 600 == 1 && frame > 1)
                engine.director()->queueTouch(engine::TouchPhase::Began, 0, {480, 320});

            const auto t0 = std::chrono::steady_clock::now();
            engine.director()->step(false);
            const auto t1 = std::chrono::steady_clock::now();
            worstFrameUs =
                std::max(worstFrameUs, std::chrono::duration<double, std::micro>(t1 - t0).count());

            if (deadAt < 0 && hero->getIsDead())
                deadAt = frame;
            if (frame % 60 == 0 || frame == kOneMinute || frame == kFrames) {
                state.PauseTiming();
                const double elements = static_cast<double>(gm->getElements()->count());
                const double nodes =
                    static_cast<double>(countNodes(engine.director()->getRunningScene()));
                maxElements = std::max(maxElements, elements);
                maxNodes = std::max(maxNodes, nodes);
                if (frame == kOneMinute || frame == kFrames) {
                    Sample& s = frame == kOneMinute ? atOneMinute : atOneHour;
                    s = {elements, nodes, residentKiB(), hero->getPositionY(),
                         static_cast<double>(level->getBottomLimit())};
                }
                state.ResumeTiming();
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
        const int diamonds =
            engine.director()->getUserDefault()->getIntegerForKey("countDiamonds", 0);

        state.counters["us_per_frame"] = seconds * 1e6 / kFrames;
        state.counters["cpu_us_per_frame"] = cpuSeconds * 1e6 / kFrames;
        state.counters["diamonds"] = diamonds;
        state.counters["worst_frame_us"] = worstFrameUs;
        state.counters["elements_1min"] = atOneMinute.elements;
        state.counters["elements_60min"] = atOneHour.elements;
        state.counters["elements_max"] = maxElements;
        state.counters["nodes_1min"] = atOneMinute.nodes;
        state.counters["nodes_60min"] = atOneHour.nodes;
        state.counters["nodes_max"] = maxNodes;
        state.counters["rss_KiB_1min"] = atOneMinute.rssKiB;
        state.counters["rss_KiB_60min"] = atOneHour.rssKiB;
        state.counters["height_1min"] = atOneMinute.height;
        state.counters["height_60min"] = atOneHour.height;
        state.counters["died_at_frame"] = deadAt;
        if (deadAt >= 0)
            state.SkipWithError("the scripted player died");
    }
}
// Arg 1: with diamonds to collect; 0: without (no settings-store writes).
BENCHMARK(BM_OneHourOfPlay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
