// The block picker with a library at the reader's limit (10,000 blocks of ten
// elements): opening it, a frame of it scrolling (step and draw through the
// software renderer at 960 × 640), and a search typed into it with the
// frame that shows the answer. Goals: opening in 50 ms, a frame in 4 ms, a
// search answered within its frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BenchGame.h"
#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelOpenLayer.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "host/Runner.h"

namespace {

using namespace zelvor;

// 960 is a width didFinishLaunching has a layout for, so it sets no design resolution and takes
// the art from the ipad folder.
constexpr int kWidth = 960, kHeight = 640;

// As many blocks as the reader takes, each of ten elements, named apart.
engine::Dictionary* libraryAtTheLimit() {
    auto* blocks = engine::Array::create();
    for (size_t i = 0; i < GameManager::kMaxLibraryBlocks; ++i) {
        auto* block = engine::Dictionary::create();
        // Every seventh block from 0 on is a tower: 0, 7, 14 and so on, 1,429 of the 10,000. The
        // other 8,571 are stairs, so a search can hit a small or a large share.
        block->setString("block " + std::to_string(i) + (i % 7 ? " stairs" : " tower"), "name");
        block->setString("left", "downType");
        block->setString("right", "upType");
        auto* elements = engine::Array::create();
        for (int e = 0; e < 10; ++e) {
            auto* element = engine::Dictionary::create();
            // Elements 0, 3, 6 and 9 are diamonds, the other six are rects.
            element->setString(e % 3 ? "rect" : "diamond", "name");
            // The elements climb to the right like steps, 160 wide and 20 tall. Element 2 spans x
            // 200 to 360 and y 200 to 220; the last one ends at 920, 920.
            element->setString(std::to_string(40 + 80 * e), "x1");
            element->setString(std::to_string(100 * e), "y1");
            element->setString(std::to_string(200 + 80 * e), "x2");
            element->setString(std::to_string(100 * e + 20), "y2");
            elements->addObject(element);
        }
        block->setObject(elements, "elements");
        blocks->addObject(block);
    }
    auto* root = engine::Dictionary::create();
    root->setObject(blocks, "blocks");
    return root;
}

// The editor running on the library, drawn as a window draws.
template <typename Body>
void withEditor(benchmark::State& state, Body body) {
    bench_game::withGame(state, kWidth, kHeight, "zelvor-bench-editor",
                         [&](engine::Director& director) {
                             // The application object outlives the director of a single run. From
                             // the second run on the hook does nothing, and the same object starts
                             // the new engine.
                             zelvorEntryHook();
                             engine::Application* app = zelvorApplication();
                             if (!app || !app->didFinishLaunching()) {
                                 // The return leaves only this lambda, so withGame still purges
                                 // the manager and removes the folder.
                                 state.SkipWithError("the game did not start");
                                 return;
                             }
                             // The library goes in before the editor starts, so the editor comes
                             // up on the big one.
                             GameManager::shared()->setDataDict(libraryAtTheLimit());
                             zelvor::host::startScene(director, zelvor::host::StartScene::Editor);
                             director.step(true);
                             InterfaceLayer* toolbar = GameManager::shared()->getInterfaceLayer();
                             if (!toolbar) {
                                 state.SkipWithError("no editor");
                                 return;
                             }
                             body(director, *toolbar);
                         });
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PickerOpen_10000Blocks(benchmark::State& state) {
    withEditor(state, [&state](engine::Director& director, InterfaceLayer& toolbar) {
        // Summed by hand, because the loop also does work that must not count. kAvgIterations
        // divides the sum by the iterations: 0.5 s over 10 openings reports 50 ms.
        double seconds = 0;
        for (auto _ : state) {
            // Opened and shown: the button's work and the frame that draws it.
            const auto t0 = std::chrono::steady_clock::now();
            toolbar.clickOpen(nullptr);
            director.step(true);
            seconds += since(t0);
            // Closing the picker and the undrawn step after it are left out of the counter, though
            // the benchmark's own time column includes them. Without the removal, pickers would
            // pile up from one iteration to the next.
            if (LevelOpenLayer* picker = toolbar.getPicker())
                picker->removeFromParent();
            director.step(false);
        }
        state.counters["ms_per_open"] =
            benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    });
}

void BM_PickerFrame_10000Blocks(benchmark::State& state) {
    withEditor(state, [&state](engine::Director& director, InterfaceLayer& toolbar) {
        // Opened and drawn once before the loop, so the cost of opening stays out of the frame
        // time.
        toolbar.clickOpen(nullptr);
        director.step(true);
        LevelOpenLayer* picker = toolbar.getPicker();
        LevelOpenScrollNode* list = picker ? picker->getList() : nullptr;
        if (!list) {
            state.SkipWithError("no picker");
            return;
        }
        double seconds = 0;
        float y = 0;
        for (auto _ : state) {
            // Scrolling on by half a row a frame, so that rows come and go.
            y += list->getRowHeight() / 2;
            // Past the end the list jumps back to the top. With rows of height h and a maximum of
            // 10h, y goes 0.5h, 1h, up to 10h, then 0.
            if (y > static_cast<float>(list->getMaxHeight()))
                y = 0;
            const auto t0 = std::chrono::steady_clock::now();
            // The move is timed together with the step, so work on the rows counts whichever of
            // the two does it.
            list->setPosition(0, y);
            director.step(true);
            seconds += since(t0);
        }
        state.counters["ms_per_frame"] =
            benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    });
}

void BM_PickerSearch_10000Blocks(benchmark::State& state) {
    withEditor(state, [&state](engine::Director& director, InterfaceLayer& toolbar) {
        toolbar.clickOpen(nullptr);
        director.step(true);
        LevelOpenLayer* picker = toolbar.getPicker();
        if (!picker) {
            state.SkipWithError("no picker");
            return;
        }
        // "tower" is in 1,429 names, "stairs" in 8,571, and "block 99" in 111: 99, 990 to 999 and
        // 9900 to 9999.
        const char* searches[] = {"tower", "block 99", "stairs", ""};
        size_t next = 0;
        double seconds = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            // The index wraps, so the fifth search is "tower" again. The counter averages over the
            // mix, and unless the iterations are a multiple of four, the earlier texts weigh
            // slightly more.
            picker->setSearch(searches[next++ % std::size(searches)]);
            director.step(true);
            seconds += since(t0);
        }
        state.counters["ms_per_search"] =
            benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    });
}

}  // namespace

// The unit applies to the benchmark's own time columns; the ms counters are scaled in the code.
// The iteration count is left to the benchmark library, which may call a function several times,
// booting the game and building the blocks anew at each call.
BENCHMARK(BM_PickerOpen_10000Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerFrame_10000Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSearch_10000Blocks)->Unit(benchmark::kMillisecond);
