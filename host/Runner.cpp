/*
 * Turns command-line options into a run and plays it without a window. prepareRun gathers the
 * script, resources, block library and writable folder into a RunSetup, or refuses with a one-line
 * message before anything is played. runHeadless builds the engine from that setup, seeds the
 * random numbers, launches the application and leaves library, first scene, online play and
 * recording to LocalRun. It then steps frames until the count is reached or a quit is asked for,
 * and takes the screenshot and summary before teardown. A replay takes the same path: its
 * recording fills the options, and setup.replay turns off recording and online play.
 */
#include "host/Runner.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "engine/backend/curl/CurlHttpClient.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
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
    // The error_code overload does not throw, so a path that does not exist simply counts as no
    // folder here and gets its message from the read below.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "--library " + quoted(path) + ": a folder, not a file";
        return nullptr;
    }
    std::string bytes;
    const engine::ReadResult read = engine::readRegularFile(path, bytes, engine::kMaxLibraryBytes);
    // Failed and Missing are explained by errno, so the system's own reason appears; the other
    // results, such as a file over the size limit, have no errno and are described by the engine.
    if (read != engine::ReadResult::Ok) {
        error = "--library " + quoted(path) + ": " +
                (read == engine::ReadResult::Failed || read == engine::ReadResult::Missing
                     ? "cannot read it (" + std::string(std::strerror(errno)) + ")"
                     : engine::describe(read, engine::kMaxLibraryBytes));
        return nullptr;
    }
    // The reader explains a bad file in a log line; here it belongs in ours.
    std::string reason;
    // The sink is shared by the whole engine and this one holds a reference to a local string, so
    // the previous sink must be back before the function returns. Only the first message is kept,
    // so later ones cannot replace the first cause.
    engine::LogSink previous = engine::setLogSink(
        [&reason](engine::LogPriority, const std::string&, const std::string& message) {
            if (reason.empty())
                reason = message;
        });
    bool ok = false;
    engine::Dictionary* library = engine::readPlistString(std::move(bytes), &ok);
    engine::setLogSink(previous);
    if (!ok) {
        // "property list: not a readable property list (why); using an empty one"
        // reads here as the part in the middle.
        const std::string prefix = "property list: ";
        // rfind with position 0 tests only the start of the string, so the prefix is removed where
        // it leads the message and nowhere else. A message without it, or without the "; using"
        // tail, passes through unchanged.
        if (reason.rfind(prefix, 0) == 0)
            reason.erase(0, prefix.size());
        if (const size_t cut = reason.find("; using"); cut != std::string::npos) {
            reason.erase(cut);
        }
        error = "--library " + quoted(path) + ": " +
                (reason.empty() ? std::string("not a readable property list") : reason);
        return nullptr;
    }
    // A file can be a readable property list and still not be a block library, so the shape is
    // checked here and the limits after it, while the fault can still be reported against the
    // flag.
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
        // Counting goes on after the third name, but only three are listed. With five files
        // missing the text is the first three names followed by " and 2 more".
        if (++count <= 3)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (count > 3)
        missing += " and " + std::to_string(count - 3) + " more";
    return missing;
}

// The flags a replay takes from its recording.
std::string replayConflict(const Options& o) {
    // The first conflict found is the one named. Window and scene are tested by their "given"
    // marks, not their values, because both have defaults: asking for 960 by 640 explicitly is
    // still a conflict. This has to run before readReplay fills these same fields from the
    // recording.
    if (o.seed)
        return "--seed";
    if (o.windowGiven)
        return "--window";
    if (o.sceneGiven)
        return "--scene";
    if (!o.inputFile.empty())
        return "--input";
    if (o.autopilot)
        return "--autopilot";
    return {};
}

// Reads the recorded run named by --replay into the setup's options and
// script. False with a one-line message naming the flag.
bool readReplay(RunSetup& setup, std::string& error) {
    Options& o = setup.options;
    if (const std::string flag = replayConflict(o); !flag.empty()) {
        error =
            "--replay plays the recorded run's seed, window, scene and input; leave out " + flag;
        return false;
    }
    // Only the exact word "best" means the kept run; a file of that name can still be played as
    // "./best". The kept run is looked for in the --writable folder if one was given, otherwise in
    // the default one.
    const bool best = o.replayFile == "best";
    const std::string folder =
        o.writableDir.empty() ? engine::FileUtils::defaultWritablePath() : o.writableDir;
    const std::string path = best ? (fs::path(folder) / kBestRunFile).string() : o.replayFile;
    const std::string named = best ? std::string("best") : quoted(path);
    std::string text;
    const engine::ReadResult read = engine::readRegularFile(path, text, engine::kMaxStoreBytes);
    // Having no best run yet is an ordinary state, so it gets a plainer message than a named file
    // that cannot be read.
    if (read == engine::ReadResult::Missing && best) {
        error = "--replay best: no best run kept in " + quoted(folder) + " yet";
        return false;
    }
    if (read != engine::ReadResult::Ok) {
        error = "--replay " + named + ": " +
                (read == engine::ReadResult::Failed || read == engine::ReadResult::Missing
                     ? "cannot read it (" + std::string(std::strerror(errno)) + ")"
                     : engine::describe(read, engine::kMaxStoreBytes));
        return false;
    }
    RecordedRunResult recorded = parseRecordedRun(text);
    if (!recorded.ok()) {
        error = "--replay " + named + ": " + recorded.error;
        return false;
    }
    const RecordedRun& run = recorded.run;
    // Another version's rules would play the same input into another run.
    if (run.simulation != 0 && run.simulation != kSimulationVersion) {
        error = "--replay " + named + ": the run was played by the game's rules of version " +
                std::to_string(run.simulation) + ", and this game plays version " +
                std::to_string(kSimulationVersion);
        return false;
    }
    // From here on the recording's values stand in the options as if they had been flags, so the
    // later steps need no special case for window, scene or seed.
    o.seed = run.seed;
    o.windowWidth = run.windowWidth;
    o.windowHeight = run.windowHeight;
    o.windowGiven = true;
    o.scene = run.scene;
    o.sceneGiven = true;
    // An explicit --frames wins, which allows a part of the run to be played: with --frames 120 a
    // recording of 5000 frames stops after 120. Zero means none was given, and the recorded length
    // is used.
    if (o.frames == 0)
        o.frames = run.frames;
    // Only the script is moved out. `run` still refers to recorded.run, which stays whole for the
    // copy on the next line; that copy is what marks the setup as a replay for the code that
    // follows.
    setup.script = std::move(recorded.script);
    setup.replay = run;
    return true;
}

// A folder of its own for a replay's settings and copies, gone with the run.
bool makeScratchFolder(RunSetup& setup, std::string& error) {
    std::error_code ec;
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
    // afterwards it holds the real folder name.
    std::string pattern = (fs::temp_directory_path(ec) / "zelvor-replay-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        error = "--replay: cannot make a folder to play it in (" +
                std::string(std::strerror(errno)) + ")";
        return false;
    }
    setup.writable = pattern + "/";
    // A shared_ptr made from a null pointer and a deleter still calls the deleter when its last
    // copy goes, so this handle owns the folder, not an object. It is set before the settings are
    // written, so a failure there also removes the folder. The lambda keeps its own copy of the
    // path.
    setup.scratch = std::shared_ptr<void>(nullptr, [pattern](void*) {
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
    });
    // The game reads its settings from the writable folder, so the recorded ones must be there
    // before the engine is built on it.
    if (!storeRecordedSettings(setup.writable, setup.replay->settings)) {
        error = "--replay: cannot write the settings it starts with in " + host::quoted(pattern);
        return false;
    }
    return true;
}

}  // namespace

// Copies the search's counters into the summary's own type; runHeadless calls it while the
// autopilot still exists.
AutopilotSummary autopilotSummary(const Autopilot::Stats& stats) {
    AutopilotSummary a;
    a.taps = stats.taps;
    a.plans = stats.plans;
    a.highest = stats.highestFoot;
    a.heroDied = stats.heroDied;
    return a;
}

// Checks run from the cheapest to undo to the one that leaves something on disk. On false, `error`
// holds the message and `setup` may be partly filled, so it must not be run. `options` must not
// refer to setup.options, because the setup is reset first. Flags are read from `options`, while
// the values a replay changes are found only in setup.options.
bool prepareRun(const Options& options, const std::string& defaultResources, RunSetup& setup,
                std::string& error) {
    setup = RunSetup();
    setup.options = options;
    if (!options.replayFile.empty() && !readReplay(setup, error))
        return false;

    // This cannot overwrite a replay's script, since readReplay has already refused --input
    // together with --replay.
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
        // A bare file name such as "shot.png" has an empty parent path, which means the current
        // folder. Checking now avoids playing the whole run only to find that the picture has
        // nowhere to go.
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

    {
        // The identity is taken from the file the run will use: the one named by --library, or the
        // one among the resources.
        const std::string libraryPath =
            !options.libraryFile.empty()
                ? options.libraryFile
                : (fs::path(setup.resources) / "plists" / "zelvor_levelDict.plist").string();
        std::string why;
        // A library that cannot be identified does not stop an ordinary run. It gets an empty
        // identity instead, whose size of 0 makes recordRun keep no recording.
        if (!identifyLibrary(libraryPath, setup.libraryIdentity, why))
            setup.libraryIdentity = LibraryIdentity();
        // The same input on other blocks would give another run, so the bytes must match, not just
        // the name. If the names differ the player is told to give the file with --library; if
        // they agree, the file itself has changed.
        if (setup.replay && !setup.replay->library.sameBytes(setup.libraryIdentity)) {
            const LibraryIdentity& recorded = setup.replay->library;
            error = "--replay: the run was played on the block library " +
                    describeLibrary(recorded) + ", and " +
                    (setup.libraryIdentity.size == 0
                         ? quoted(libraryPath) + " cannot be read"
                         : describeLibrary(setup.libraryIdentity) + " is not it") +
                    (recorded.name != setup.libraryIdentity.name ? " (give it with --library)"
                                                                 : " (it has changed)");
            return false;
        }
    }

    // A replay keeps nothing: it plays in a folder of its own.
    if (setup.replay)
        return makeScratchFolder(setup, error);

    // Made last: a run refused for anything above leaves nothing behind.
    if (!options.writableDir.empty()) {
        std::error_code made;
        fs::create_directories(options.writableDir, made);
        // What counts is whether the folder exists afterwards, not the result of making it, so a
        // folder that was already there is accepted. The error code only adds a reason to the
        // message.
        if (!fs::is_directory(options.writableDir, ec)) {
            error = "--writable " + quoted(options.writableDir) + ": cannot make the folder" +
                    (made ? " (" + made.message() + ")" : std::string());
            return false;
        }
        setup.writable = options.writableDir;
    }
    return true;
}

// Gives the game something to call where a device would show an ad or a store page. `logCalls`
// decides whether such calls are written to the log; the headless runner passes false.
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
        // "()V" is the JNI form for no arguments and no result. The lambda captures copies of the
        // strings because it is kept by the bridge and called long after this function has
        // returned.
        bridge->registerStaticMethod(name, "()V", [name, what, logCalls] {
            if (logCalls)
                engine::log(engine::LogPriority::Info, "host", name + ": " + what);
        });
    }
    // Headless, a page is only named; in a window the platform opens it.
    if (!bridge->canOpenUrl())
        bridge->setUrlOpener([logCalls](const std::string& url) {
            if (logCalls)
                engine::log(engine::LogPriority::Info, "host",
                            "the page " + url + " would open here");
            return true;
        });
}

// A library named on the command line comes before the saved one, and the saved one is used only
// when the run starts in the editor. The replay mark is set first, before any library is handed to
// the manager.
void useLibrary(const RunSetup& setup) {
    GameManager* manager = GameManager::shared();
    if (setup.replay)
        manager->setReplay(true);
    if (setup.library)
        manager->setDataDict(setup.library.get());
    else if (setup.options.scene == StartScene::Editor)
        manager->useSavedLibrary();
}

// Without --seed a single number is drawn from the system's source and the generator is then
// seeded with it, so even a random run depends on one known value. That value is returned for the
// recording's header, from which a replay gets it back.
uint32_t seedRun(const Options& options) {
    uint32_t seed = 0;
    if (options.seed) {
        seed = *options.seed;
    } else {
        useSystemRandom();
        seed = nextRandom32();
    }
    seedRandom(seed);
    return seed;
}

// Returns null when there is nothing worth replaying: a replay itself, a run starting in the
// editor, or a library that could not be identified. LocalRun::start passes that null on to the
// session and the online host.
std::unique_ptr<RunRecorder> recordRun(const RunSetup& setup, engine::Director& director,
                                       uint32_t seed) {
    if (setup.replay || setup.options.scene == StartScene::Editor ||
        setup.libraryIdentity.size == 0) {
        return nullptr;
    }
    RecordedRun header;
    header.seed = seed;
    // The header takes the director's design size, not the options, so it describes the size the
    // screens were really laid out for.
    const engine::Size design = director.getWinSize();
    header.windowWidth = static_cast<int>(design.width);
    header.windowHeight = static_cast<int>(design.height);
    header.scene = setup.options.scene;
    header.library = setup.libraryIdentity;
    header.settings = readSettings(*director.getUserDefault());
    auto recorder = std::make_unique<RunRecorder>(header);
    recorder->attach(director);
    return recorder;
}

void startScene(engine::Director& director, StartScene scene) {
    // A null scene replaces nothing, so whatever the launch put up keeps running.
    if (engine::Scene* first = createStartScene(scene))
        director.replaceScene(first);
}

// Expects a launched application and random numbers already seeded with `seed`. The session is
// given plain pointers to the recorder and the autopilot, both owned by this object, so stop must
// be called before it is destroyed. `waitForVerify` goes to both the verifier and the HTTP client;
// the headless runner passes true.
void LocalRun::start(const RunSetup& setup, engine::Director& director, HostSession& session,
                     uint32_t seed, bool waitForVerify) {
    GameManager* manager = GameManager::shared();
    verifier_ =
        std::make_unique<ProcessVerifier>(ownProgramPath(nullptr), setup.resources, waitForVerify);
    manager->setBlockVerifier(verifier_.get());
    useLibrary(setup);
    // Before the first scene: its start screen shows what is online.
    // A replay plays offline, in a folder of its own.
    if (const std::string server = setup.replay ? "" : onlineServer(setup.options, director);
        !server.empty()) {
        online_ = OnlineHost::start(server, setup.options, setup.libraryIdentity, director,
                                    std::make_unique<engine::CurlHttpClient>(waitForVerify));
    }
    startScene(director, setup.options.scene);
    recorder_ = recordRun(setup, director, seed);
    session.setRecorder(recorder_.get());
    if (online_)
        online_->keepRuns(session, recorder_.get());
    if (setup.options.autopilot) {
        // The pilot lives inside pilot_ and the callback holds a reference to it, so this object
        // must stay where it is while the session is attached.
        Autopilot& pilot = pilot_.emplace();
        session.setAutopilot([&pilot](engine::Director& d) { pilot.onFrame(d); });
    }
}

void LocalRun::stop(HostSession& session) {
    // The session lets go first, so no frame can reach the online host or the verifier as they are
    // taken down. The manager's pointer to the verifier is cleared before the verifier is
    // destroyed, otherwise it would be left dangling.
    session.detach();
    online_.reset();
    GameManager::shared()->setBlockVerifier(nullptr);
    verifier_.reset();
}

bool openTrace(const Options& options, TraceWriter& trace, std::FILE* err) {
    std::string error;
    // No trace asked for counts as success; the file is opened only when one is named.
    if (options.traceFile.empty() || trace.open(options.traceFile, error))
        return true;
    std::fprintf(err, "zelvor: %s\n", error.c_str());
    return false;
}

// Returns 0 for a good run, 2 when the trace file cannot be opened, and 1 when the picture cannot
// be made or written, the game does not start or the trace cannot be finished. The setup must come
// from a prepareRun that returned true.
int runHeadless(RunSetup& setup, std::FILE* out, std::FILE* err) {
    const Options& o = setup.options;
    const auto started = std::chrono::steady_clock::now();

    TraceWriter trace;
    if (!openTrace(o, trace, err))
        return 2;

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
    // The engine config holds plain pointers to the decoder and the device, so both are declared
    // outside the block below and outlive the director.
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
        // The director lives in a block of its own so that the engine is gone before the trace is
        // finished and the wall time is taken.
        engine::Director director(config);
        director.setView(
            std::make_unique<engine::View>("My Game",
                                           engine::Rect(0, 0, static_cast<float>(o.windowWidth),
                                                        static_cast<float>(o.windowHeight)),
                                           1.0f));
        registerHostMethods(director, false);
        // Seeded before the application launches and the first scene is built, so random numbers
        // drawn there also come from the run's seed.
        const uint32_t seed = seedRun(o);

        zelvorEntryHook();
        engine::Application* app = zelvorApplication();
        HostSession session(trace, setup.script);
        session.attach(director, app, o.scene != StartScene::Splash);
        const bool launched = app && app->didFinishLaunching();
        session.launched(launched);
        if (!launched) {
            std::fprintf(err, "zelvor: the game did not start\n");
            status = 1;
        } else {
            LocalRun run;
            run.start(setup, director, session, seed, true);
            FrameTimer timer(o.frames);
            session.setTimer(&timer, o.drawEveryFrame);
            while (session.frames() < o.frames) {
                // frames() counts the frames already run, so the last one is found by adding one:
                // with 120 frames asked for, the picture is drawn when 119 have run.
                const bool draw = device && (o.drawEveryFrame || session.frames() + 1 == o.frames);
                session.runFrame(draw);
                // The player's answer to the quit question ends the run here too.
                if (director.isQuitRequested())
                    break;
            }
            const long framesRun = session.frames();
            // A quit can end the loop before the frame that was going to be drawn. With every
            // frame drawn, the picture is already there.
            if (device && !o.drawEveryFrame && framesRun < o.frames)
                director.drawScene();  // the screenshot is of the last frame that ran

            if (!o.screenshotFile.empty()) {
                engine::Image image;
                // The device exists here, because asking for a screenshot is one of the two
                // reasons it was made. A failed write sets the status but does not stop the run
                // from being summed up.
                if (!device->readPixels(image) || !decoder.encodePng(image, o.screenshotFile)) {
                    std::fprintf(err, "zelvor: --screenshot %s: could not write the picture\n",
                                 quoted(o.screenshotFile).c_str());
                    status = 1;
                }
            }
            // Taken before run.stop, while the scenes and the autopilot's counters are still in
            // place.
            summary = captureSummary(director, framesRun);
            summary.timing = timer.summary();
            if (const Autopilot* pilot = run.autopilot())
                summary.autopilot = autopilotSummary(pilot->getStats());
            run.stop(session);
            ran = true;
        }
        // Also covers the path where the launch failed and no LocalRun was there to detach the
        // session.
        session.detach();
        // The game manager goes while the engine it holds nodes of still
        // exists (as at the end of the process on the device).
        GameManager::purge();
    }

    std::string error;
    // Finishing can fail although every frame ran, so the status is changed here too; the summary
    // is still printed.
    if (!trace.finish(error)) {
        std::fprintf(err, "zelvor: %s\n", error.c_str());
        status = 1;
    }
    if (o.summary && ran) {
        // Wall time is counted from the entry to runHeadless, so it includes building and tearing
        // down the engine but not the checks in prepareRun.
        summary.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(out, "%s\n", summaryLine(summary).c_str());
        std::fflush(out);
    }
    return status;
}

}  // namespace zelvor::host
