#pragma once
// The game booted for a benchmark: a software device of w × h, a scratch
// writable folder of this process, the log quiet, the director with its view and the host's
// methods; `body` runs the entry hook and what it measures. The game manager
// and the folder are gone afterwards.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "game/GameManager.h"
#include "host/Runner.h"

namespace bench_game {

template <typename Body>
void withGame(benchmark::State& state, int w, int h, const std::string& folder, Body body) {
    namespace fs = std::filesystem;
    auto device = engine::SdlRenderDevice::createOffscreen(w, h);
    if (!device) {
        state.SkipWithError("no software device");
        return;
    }
    // Its own folder: other benchmark runs may be going at the same time.
    const fs::path writable =
        fs::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
    fs::remove_all(writable);
    fs::create_directories(writable);
    engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
    engine::SdlAssetDecoder decoder;
    {
        engine::AutoreleasePool pool;
        engine::EngineConfig config;
        config.resourceRoot = ZELVOR_TEST_RESOURCES;
        config.writablePath = writable.string();
        config.decoder = &decoder;
        config.renderDevice = device.get();
        engine::Director director(config);
        director.setView(std::make_unique<engine::View>(
            "bench", engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), 1.0f));
        zelvor::host::registerHostMethods(director, false);
        body(director);
        zelvor::GameManager::purge();
    }
    engine::setLogSink(nullptr);
    std::error_code ec;
    fs::remove_all(writable, ec);
}

}  // namespace bench_game
