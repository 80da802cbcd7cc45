// Drawing real frames of the game through the software renderer: a seeded
// autopilot run at three window sizes (the play frame after 3600 frames), and
// the main menu, the game over panel and the skin shop at 1136 × 640. Each
// iteration steps the game one frame and draws it, as a window does; reports
// milliseconds and draw calls per frame. Goals: a play frame in 2 ms at
// 1136 × 640 and 7 ms at 2048 × 1536, at most 8 draw calls, the other screens
// in 2 ms. Beside them: a copy of one frame's pixels (what a frame is held
// against) and the editor with a dense block open.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchGame.h"
#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/Plist.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "game/GameManager.h"
#include "host/InputScript.h"
#include "host/Runner.h"
#include "tools/validate/Autopilot.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvor;

const std::string kSource = ZELVOR_SOURCE_DIR;

struct Screen {
    int width, height;
    zelvor::host::StartScene scene;
    uint32_t seed;
    long frames;
    bool autopilot;
    std::string library;  // relative to the source tree
    std::string input;    // input script, relative to the source tree
    // Run once the scene is up (a few frames before the timed ones).
    std::function<void(engine::Director&)> setUp = nullptr;
    // A library of the benchmark's own, instead of `library`.
    std::function<engine::Dictionary*()> makeLibrary = nullptr;
};

void drawFrames(benchmark::State& state, const Screen& s) {
    bench_game::withGame(
        state, s.width, s.height, "zelvor-bench-render", [&](engine::Director& director) {
            zelvor::host::InputScript script;
            if (!s.input.empty())
                script = zelvor::host::readInputScript(kSource + "/" + s.input).script;
            bool ok = false;
            engine::RefPtr<engine::Dictionary> library =
                s.makeLibrary ? nullptr : engine::readPlistFile(kSource + "/" + s.library, &ok);

            seedRandom(s.seed);
            zelvorEntryHook();
            engine::Application* app = zelvorApplication();
            if (!app || !app->didFinishLaunching()) {
                state.SkipWithError("the game did not start");
                return;
            }
            GameManager* manager = GameManager::shared();
            if (s.makeLibrary) {
                library = s.makeLibrary();
                ok = library != nullptr;
            }
            if (ok)
                manager->setDataDict(library.get());
            zelvor::host::startScene(director, s.scene);
            std::optional<Autopilot> pilot;
            if (s.autopilot)
                pilot.emplace();
            // Drawn from the start, as a window draws, so that what the device
            // keeps from frame to frame is in place.
            for (long frame = 1; frame <= s.frames; ++frame) {
                script.queueFrame(frame, director);
                if (pilot)
                    pilot->onFrame(director);
                director.step(true);
                if (frame == 10 && s.setUp)
                    s.setUp(director);
            }
            double seconds = 0;
            long frame = s.frames;
            for (auto _ : state) {
                // The game goes on a frame (not timed), so that what is drawn is
                // the frame a player sees next, not the same one again.
                script.queueFrame(++frame, director);
                if (pilot)
                    pilot->onFrame(director);
                director.step(false);
                const auto t0 = std::chrono::steady_clock::now();
                director.drawScene();
                seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            state.counters["ms_per_frame"] =
                benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
            state.counters["draw_calls"] = director.getRenderer()->getDrawCallsLastFrame();
        });
}

constexpr auto kPlay = zelvor::host::StartScene::Play;
const char* const kLibrary = "tests/golden/library.plist";

void BM_PlayFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    drawFrames(state, {w, h, kPlay, 7, 3600, true, kLibrary, ""});
}
BENCHMARK(BM_PlayFrame)
    ->Args({960, 640})
    ->Args({1136, 640})
    ->Args({2048, 1536})
    ->Unit(benchmark::kMillisecond);

// What a frame costs at the least: one copy of its pixels, the measure the
// play frame is held against.
void BM_FrameCopy(benchmark::State& state) {
    const size_t pixels = static_cast<size_t>(state.range(0)) * state.range(1);
    std::vector<uint32_t> from(pixels, 0xFF336699u), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        std::swap(from, to);  // each copy reads what the last one wrote, as a frame does
    }
}
BENCHMARK(BM_FrameCopy)->Args({1136, 640})->Args({2048, 1536})->Unit(benchmark::kMillisecond);

void BM_MainMenuFrame(benchmark::State& state) {
    drawFrames(state, {1136, 640, kPlay, 4, 90, false, kLibrary, ""});
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond);

void BM_GameOverFrame(benchmark::State& state) {
    drawFrames(state, {1136, 640, kPlay, 1, 140, false, "tests/fixtures/runner_thorn.plist",
                       "tests/golden/thorn.txt"});
}
BENCHMARK(BM_GameOverFrame)->Unit(benchmark::kMillisecond);

void BM_ShopFrame(benchmark::State& state) {
    drawFrames(state, {1136, 640, zelvor::host::StartScene::Shop, 4, 30, false, kLibrary, ""});
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMillisecond);

// The editor with a dense block open: 2,000 elements of every kind that has
// a picture, in rows of 20 across the canvas, 40 points apart, so that the
// canvas shows some 300 of them.
engine::Dictionary* denseLibrary() {
    auto* elements = engine::Array::create();
    const char* const kinds[] = {"rect", "rect2", "triangle", "diamond", "lineWall", "jump"};
    for (int i = 0; i < 2000; ++i) {
        const int x = 40 + (i % 20) * 44, y = 60 + (i / 20) * 40;
        const std::string kind = kinds[i % 6];
        const bool flat = kind == "rect" || kind == "rect2";
        auto* e = engine::Dictionary::create();
        e->setString(kind, "name");
        e->setString(std::to_string(x), "x1");
        e->setString(std::to_string(flat ? x + 36 : x), "x2");
        e->setString(std::to_string(y), "y1");
        e->setString(std::to_string(flat ? y + 10 : y + 24), "y2");
        elements->addObject(e);
    }
    auto* block = engine::Dictionary::create();
    block->setString("dense", "name");
    block->setString("left", "downType");
    block->setString("left", "upType");
    block->setObject(elements, "elements");
    auto* blocks = engine::Array::create();
    blocks->addObject(block);
    auto* root = engine::Dictionary::create();
    root->setObject(blocks, "blocks");
    return root;
}

void BM_EditorDenseBlockFrame(benchmark::State& state) {
    Screen s{1136, 640, zelvor::host::StartScene::Editor, 2, 60, false, "", ""};
    s.makeLibrary = denseLibrary;
    s.setUp = [](engine::Director& director) {
        engine::Scene* scene = director.getRunningScene();
        if (!scene)
            return;
        for (engine::Node* child : scene->getChildren())
            if (auto* toolbar = dynamic_cast<InterfaceLayer*>(child))
                toolbar->getCanvas()->openBlock(engine::String::create("dense"));
    };
    drawFrames(state, s);
}
BENCHMARK(BM_EditorDenseBlockFrame)->Unit(benchmark::kMillisecond);

}  // namespace
