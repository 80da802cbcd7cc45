#include "host/Runner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/EntryHook.h"
#include "app/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "game/GameManager.h"
#include "host/StartScene.h"
#include "host/Trace.h"
#include "host/VerifyProcess.h"
#include "play/PlayInterfaceLayer.h"
#include "tools/validate/Autopilot.h"
#include "ui/Shop2HeroLayer.h"

namespace zelvor::host {

namespace fs = std::filesystem;

namespace {

// The block library named by --library, or null with `error` set.
engine::Dictionary* readLibrary(const std::string& path, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "--library " + quoted(path) + ": a folder, not a file";
        return nullptr;
    }
    std::string bytes;
    const engine::ReadResult read = engine::readRegularFile(path, bytes, engine::kMaxLibraryBytes);
    if (read != engine::ReadResult::Ok) {
        error = "--library " + quoted(path) + ": " +
                (read == engine::ReadResult::Failed || read == engine::ReadResult::Missing
                     ? "cannot read it (" + std::string(std::strerror(errno)) + ")"
                     : engine::describe(read, engine::kMaxLibraryBytes));
        return nullptr;
    }
    // The reader explains a bad file in a log line; here it belongs in ours.
    std::string reason;
    engine::LogSink previous = engine::setLogSink(
        [&reason](engine::LogPriority, const std::string&, const std::string& message) {
            if (reason.empty())
                reason = message;
        });
    bool ok = false;
    engine::Dictionary* library = engine::readPlistString(bytes, &ok);
    engine::setLogSink(previous);
    if (!ok) {
        // "property list: not a readable property list (why); using an empty one"
        // reads here as the part in the middle.
        const std::string prefix = "property list: ";
        if (reason.rfind(prefix, 0) == 0)
            reason.erase(0, prefix.size());
        if (const size_t cut = reason.find("; using"); cut != std::string::npos) {
            reason.erase(cut);
        }
        error = "--library " + quoted(path) + ": " +
                (reason.empty() ? std::string("not a readable property list") : reason);
        return nullptr;
    }
    if (!library->arrayForKey("blocks")) {
        error = "--library " + quoted(path) + ": no \"blocks\" array in it";
        return nullptr;
    }
    if (std::string why; !GameManager::isLibraryWithinLimits(library, why)) {
        error = "--library " + quoted(path) + ": " + why;
        return nullptr;
    }
    return library;
}

// What a resource folder must hold for the game to start at all, as a list
// for a message ("fonts/Square.ttf, ipad/allSkins.png"); empty when it is all there.
std::string missingResources(const std::string& root) {
    static const char* const kNeeded[] = {
        "plists/zelvor_levelDict.plist", "plists/zelvor_skins.plist", "fonts/Square.ttf",
        "ipad/allSkins.plist",           "ipad/allSkins.png",         "ipad/splash_mivo.png",
        "sounds/cartoon019.mp3",
    };
    std::string missing;
    int count = 0;
    for (const char* name : kNeeded) {
        std::error_code ec;
        const fs::path path = fs::path(root) / name;
        if (fs::is_regular_file(path, ec))
            continue;
        if (++count <= 3)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (count > 3)
        missing += " and " + std::to_string(count - 3) + " more";
    return missing;
}

}  // namespace

AutopilotSummary autopilotSummary(const Autopilot::Stats& stats) {
    AutopilotSummary a;
    a.taps = stats.taps;
    a.plans = stats.plans;
    a.highest = stats.highestFoot;
    a.heroDied = stats.heroDied;
    return a;
}

bool prepareRun(const Options& options, const std::string& defaultResources, RunSetup& setup,
                std::string& error) {
    setup = RunSetup();
    setup.options = options;

    if (!options.inputFile.empty()) {
        InputScriptResult script = readInputScript(options.inputFile);
        if (!script.ok()) {
            error = script.error;
            return false;
        }
        setup.script = std::move(script.script);
    }

    std::error_code ec;
    if (!options.resourcesDir.empty()) {
        if (!fs::is_directory(options.resourcesDir, ec)) {
            error = "--resources " + quoted(options.resourcesDir) + ": no such folder";
            return false;
        }
        setup.resources = options.resourcesDir;
    } else {
        setup.resources = defaultResources;
    }
    if (const std::string missing = missingResources(setup.resources); !missing.empty()) {
        error = (options.resourcesDir.empty() ? std::string("the game's resources ")
                                              : std::string("--resources ")) +
                host::quoted(setup.resources) + ": not the game's resources (no " + missing + ")";
        return false;
    }

    if (!options.screenshotFile.empty()) {
        fs::path folder = fs::path(options.screenshotFile).parent_path();
        if (folder.empty())
            folder = ".";
        if (!fs::is_directory(folder, ec)) {
            error = "--screenshot " + quoted(options.screenshotFile) + ": no folder " +
                    quoted(folder.string()) + " to write it in";
            return false;
        }
    }

    if (!options.libraryFile.empty()) {
        // Objects read before the engine starts still need a pool to wait in;
        // the setup's handle keeps the library.
        engine::AutoreleasePool pool;
        engine::Dictionary* library = readLibrary(options.libraryFile, error);
        if (!library)
            return false;
        setup.library = library;
    }

    // Made last: a run refused for anything above leaves nothing behind.
    if (!options.writableDir.empty()) {
        std::error_code made;
        fs::create_directories(options.writableDir, made);
        if (!fs::is_directory(options.writableDir, ec)) {
            error = "--writable " + quoted(options.writableDir) + ": cannot make the folder" +
                    (made ? " (" + made.message() + ")" : std::string());
            return false;
        }
        setup.writable = options.writableDir;
    }
    return true;
}

void registerHostMethods(engine::Director& director, bool logCalls) {
    struct Method {
        const char* name;
        const char* what;
    };
    static constexpr Method kMethods[] = {
        {"showAd", "an advertisement would show here"},
        {"displayInterstitial", "an interstitial advertisement would show here"},
        {"rateGame", "the store page for rating the game would open here"},
    };
    engine::HostBridge* bridge = director.getHostBridge();
    for (const Method& m : kMethods) {
        const std::string name = m.name;
        const std::string what = m.what;
        bridge->registerStaticMethod(name, "()V", [name, what, logCalls] {
            if (logCalls)
                engine::log(engine::LogPriority::Info, "host", name + ": " + what);
        });
    }
}

void useLibrary(const RunSetup& setup) {
    GameManager* manager = GameManager::shared();
    if (setup.library)
        manager->setDataDict(setup.library.get());
    else if (setup.options.scene == StartScene::Editor)
        manager->useSavedLibrary();
}

void startScene(engine::Director& director, StartScene scene) {
    if (engine::Scene* first = createStartScene(scene))
        director.replaceScene(first);
}

int runHeadless(RunSetup& setup, std::FILE* out, std::FILE* err) {
    const Options& o = setup.options;
    const auto started = std::chrono::steady_clock::now();

    TraceWriter trace;
    if (!o.traceFile.empty()) {
        std::string error;
        if (!trace.open(o.traceFile, error)) {
            std::fprintf(err, "zelvor: %s\n", error.c_str());
            return 2;
        }
    }

    // Only the screenshot frame is drawn, into memory, unless every frame is
    // to be drawn for its timing; the other frames are simulated without drawing.
    std::unique_ptr<engine::SdlRenderDevice> device;
    if (!o.screenshotFile.empty() || o.drawEveryFrame) {
        device = engine::SdlRenderDevice::createOffscreen(o.windowWidth, o.windowHeight);
        if (!device) {
            std::fprintf(err, "zelvor: %s: cannot make a %dx%d picture in memory\n",
                         o.screenshotFile.empty() ? "--draw-every-frame" : "--screenshot",
                         o.windowWidth, o.windowHeight);
            return 1;
        }
    }
    engine::SdlAssetDecoder decoder;

    engine::EngineConfig config;
    config.resourceRoot = setup.resources;
    config.writablePath = setup.writable;
    config.decoder = &decoder;
    config.renderDevice = device.get();
    config.audioDevice = nullptr;  // silence; effects are still seen by the trace

    int status = 0;
    bool ran = false;
    Summary summary;
    {
        engine::Director director(config);
        director.setView(
            std::make_unique<engine::View>("My Game",
                                           engine::Rect(0, 0, static_cast<float>(o.windowWidth),
                                                        static_cast<float>(o.windowHeight)),
                                           1.0f));
        registerHostMethods(director, false);
        TraceObservers observers(trace);
        if (trace.isOpen())
            observers.attach(director);

        if (o.seed) {
            seedRandom(*o.seed);
        } else {
            useSystemRandom();
        }

        zelvorEntryHook();
        engine::Application* app = zelvorApplication();
        // A chosen first scene replaces the launch's splash before frame 1;
        // the splash never runs a frame, so it is not reported.
        observers.setSceneEventsMuted(o.scene != StartScene::Splash);
        const bool launched = app && app->didFinishLaunching();
        observers.setSceneEventsMuted(false);
        if (!launched) {
            std::fprintf(err, "zelvor: the game did not start\n");
            status = 1;
        } else {
            // The game manager is built now rather than at its first use, so
            // that the trace hears the game from the first block on and the
            // library is in place before any level reads it.
            GameManager* manager = GameManager::shared();
            if (trace.isOpen())
                observers.attachGame(*manager);
            // Verify waits for its answer here, so a trace stays a function
            // of the command line.
            ProcessVerifier verifier(ownProgramPath(nullptr), setup.resources,
                                     director.getFileUtils()->getWritablePath(), true);
            manager->setBlockVerifier(&verifier);
            useLibrary(setup);
            startScene(director, o.scene);
            std::optional<Autopilot> pilot;
            if (o.autopilot)
                pilot.emplace();

            FrameTimer timer;
            long framesRun = 0;
            for (long frame = 1; frame <= o.frames; ++frame) {
                trace.setFrame(frame);
                setup.script.queueFrame(frame, director);
                if (pilot) {
                    const auto searchStarted = std::chrono::steady_clock::now();
                    pilot->onFrame(director);
                    timer.addAutopilot(std::chrono::duration<double>(
                                           std::chrono::steady_clock::now() - searchStarted)
                                           .count());
                }
                const bool draw = device && (o.drawEveryFrame || frame == o.frames);
                director.step(draw);
                timer.addStep(director.getLastUpdateSeconds());
                if (draw)
                    timer.addDraw(director.getLastDrawSeconds(),
                                  director.getRenderer()->getDrawCallsLastFrame(),
                                  o.drawEveryFrame);
                if (trace.isOpen())
                    trace.writeFrame(observeFrame(director, frame));
                framesRun = frame;
                // The player's answer to the quit question ends the run here too.
                if (director.isQuitRequested())
                    break;
            }
            if (device && !o.drawEveryFrame && framesRun < o.frames)
                director.drawScene();  // the screenshot is of the last frame that ran

            if (!o.screenshotFile.empty()) {
                engine::Image image;
                if (!device->readPixels(image) || !decoder.encodePng(image, o.screenshotFile)) {
                    std::fprintf(err, "zelvor: --screenshot %s: could not write the picture\n",
                                 quoted(o.screenshotFile).c_str());
                    status = 1;
                }
            }
            summary = captureSummary(director, framesRun);
            summary.timing = timer.summary();
            if (pilot)
                summary.autopilot = autopilotSummary(pilot->getStats());
            manager->setBlockVerifier(nullptr);
            ran = true;
        }
        observers.detach();
        // The game manager goes while the engine it holds nodes of still
        // exists (as at the end of the process on the device).
        GameManager::purge();
    }

    std::string error;
    if (!trace.finish(error)) {
        std::fprintf(err, "zelvor: %s\n", error.c_str());
        status = 1;
    }
    if (o.summary && ran) {
        summary.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(out, "%s\n", summaryLine(summary).c_str());
        std::fflush(out);
    }
    return status;
}

}  // namespace zelvor::host
