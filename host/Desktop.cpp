#include "host/Desktop.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/UserDefault.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "host/Runner.h"
#include "host/Trace.h"
#include "host/VerifyProcess.h"
#include "tools/validate/Autopilot.h"

namespace zelvor::host {

namespace fs = std::filesystem;

namespace {

// While it lives, holds back the platform's "no display" line so that a
// machine without a display hears about it once, from us, with the reason;
// every other log line goes to stderr as usual.
class NoDisplayLine {
  public:
    explicit NoDisplayLine(std::FILE* err) : err_(err) {
        previous_ = engine::setLogSink(
            [this](engine::LogPriority p, const std::string& tag, const std::string& message) {
                if (p == engine::LogPriority::Error && tag == "desktop" &&
                    message.rfind("no display", 0) == 0 && !held_) {
                    held_ = message;
                    return;
                }
                std::fprintf(err_, "%s\n", engine::formatLogLine(p, tag, message).c_str());
            });
    }
    ~NoDisplayLine() {
        engine::setLogSink(previous_);
        if (held_ && !taken_)
            engine::log(engine::LogPriority::Error, "desktop", *held_);
    }
    NoDisplayLine(const NoDisplayLine&) = delete;
    NoDisplayLine& operator=(const NoDisplayLine&) = delete;

    // The held line, which is then ours to print.
    std::string take() {
        taken_ = true;
        return held_.value_or("no display to open a window on");
    }

  private:
    std::FILE* err_;
    engine::LogSink previous_;
    std::optional<std::string> held_;
    bool taken_ = false;
};

}  // namespace

RunSetup demoSetup(const RunSetup& windowSetup, const std::string& screenshot) {
    RunSetup demo = windowSetup;
    Options& o = demo.options;
    o.headless = true;
    if (o.frames == 0)
        o.frames = kDemoFrames;
    if (!o.sceneGiven)
        o.scene = StartScene::Play;
    if (o.screenshotFile.empty())
        o.screenshotFile = screenshot;
    if (o.inputFile.empty() && !demo.replay) {
        // Above the middle of the window: on the start overlay's open area,
        // clear of its two buttons at the bottom corners.
        const std::string x = std::to_string(o.windowWidth / 2);
        const std::string y = std::to_string(o.windowHeight * 3 / 5);
        demo.script =
            parseInputScript(std::to_string(kDemoTapFrame) + " touch down " + x + " " + y + "\n" +
                             std::to_string(kDemoTapFrame + 1) + " touch up " + x + " " + y + "\n")
                .script;
    }
    return demo;
}

int runWindow(RunSetup& setup, std::FILE* out, std::FILE* err) {
    const Options& o = setup.options;
    const auto started = std::chrono::steady_clock::now();

    const uint32_t seed = seedRun(o);
    // On the desktop the host is this program: it loads the game by calling
    // its entry hook, once, and then runs the application object it made.
    zelvorEntryHook();
    engine::Application* app = zelvorApplication();
    if (!app) {
        std::fprintf(err, "zelvor: the game did not start\n");
        return 1;
    }

    TraceWriter trace;
    trace.setFlushEveryFrame(true);
    if (!openTrace(o, trace, err))
        return 2;
    HostSession session(trace, setup.script);
    LocalRun run;
    bool runStarted = false;

    std::optional<Summary> summary;
    FrameTimer timer;
    std::string writablePath;
    engine::Image shot;
    bool shotTaken = false;

    engine::DesktopOptions desktop;
    desktop.resourceRoot = setup.resources;
    desktop.writablePath = setup.writable;
    if (o.windowGiven) {
        desktop.windowWidth = o.windowWidth;
        desktop.windowHeight = o.windowHeight;
    }
    desktop.iconFile = (fs::path(setup.resources) / "ipadhd" / "hero1.png").string();
    desktop.windowStateFile = "window.txt";
    desktop.maxFrames = o.frames;
    desktop.replay = setup.replay.has_value();
    // A recorded session's earlier runs go by at full speed, up to the kept one.
    if (setup.replay && setup.replay->runStarts > 1)
        desktop.fastUntilFrame = setup.replay->runStarts - 1;
    desktop.beforeLaunch = [&](engine::Director& director) {
        registerHostMethods(director, true);
        session.attach(director, app, o.scene != StartScene::Splash);
    };
    desktop.afterLaunch = [&](engine::Director& director) {
        session.launched(true);
        writablePath = director.getFileUtils()->getWritablePath();
        run.start(setup, director, session, seed, false);
        runStarted = true;
        session.setTimer(&timer, true);

        if (!o.screenshotFile.empty()) {
            // The picture is read back while the frame is still on the output,
            // just before it is shown. (The draw-call toggle, key D, takes the
            // overlay over; a run that wants its screenshot leaves it alone.)
            if (auto* device =
                    dynamic_cast<engine::SdlRenderDevice*>(director.getRenderer()->getDevice())) {
                const long last = o.frames;
                engine::Director* d = &director;
                device->setOverlay([&shot, &shotTaken, d, last](engine::SdlRenderDevice& dev) {
                    if (last == 0 || static_cast<long>(d->getTotalFrames()) == last) {
                        shotTaken = dev.readPixels(shot) || shotTaken;
                    }
                });
            }
        }
    };
    // Input stamped with frame F is delivered before frame F's updates, as in
    // a headless run; the frame's line follows the frame.
    desktop.runFrame = [&](engine::Director&, bool draw) { session.runFrame(draw); };
    desktop.beforeShutdown = [&](engine::Director& director) {
        // In a window the drawing includes waiting for the display.
        if (session.frames() > 0) {
            summary = captureSummary(director, session.frames());
            summary->timing = timer.summary();
            if (const Autopilot* pilot = run.autopilot())
                summary->autopilot = autopilotSummary(pilot->getStats());
        }
        if (runStarted)
            run.stop(session);
        session.detach();
    };
    int status = 0;
    {
        NoDisplayLine noDisplay(err);
        status = engine::runDesktop(*session.application(app), desktop);
        if (status == engine::kDesktopNoDisplay) {
            // The player's folder, even for a replay (which plays in a scratch one).
            const std::string demoFolder =
                o.writableDir.empty() ? engine::FileUtils::defaultWritablePath() : o.writableDir;
            std::error_code ec;
            fs::create_directories(demoFolder, ec);
            const std::string demoShot = (fs::path(demoFolder) / "headless-demo.png").string();
            // The demo writes the trace itself.
            std::string ignored;
            trace.finish(ignored);
            RunSetup demo = demoSetup(setup, demoShot);
            std::fprintf(err, "zelvor: %s; running a %ld-frame headless demo instead\n",
                         noDisplay.take().c_str(), demo.options.frames);
            std::fflush(err);
            status = runHeadless(demo, out, err);
            if (status == 0) {
                std::fprintf(err, "zelvor: the demo's last frame is in %s\n",
                             demo.options.screenshotFile.c_str());
            }
            return status;
        }
    }
    // The game manager is left to the end of the process: the window's
    // engine has gone, and with it what the manager's nodes would release
    // their textures to.

    {
        std::string error;
        if (!trace.finish(error)) {
            std::fprintf(err, "zelvor: %s\n", error.c_str());
            if (status == 0)
                status = 1;
        }
    }
    if (!o.screenshotFile.empty()) {
        engine::SdlAssetDecoder decoder;
        if (!shotTaken || !decoder.encodePng(shot, o.screenshotFile)) {
            std::fprintf(err, "zelvor: --screenshot %s: could not write the picture\n",
                         quoted(o.screenshotFile).c_str());
            if (status == 0)
                status = 1;
        }
    }
    if (o.summary && summary) {
        {
            // Settings as stored: read back from the store the run flushed.
            engine::AutoreleasePool pool;
            engine::UserDefault store(writablePath);
            summary->settings = readSettings(store);
        }
        summary->wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(out, "%s\n", summaryLine(*summary).c_str());
        std::fflush(out);
    }
    return status;
}

}  // namespace zelvor::host
