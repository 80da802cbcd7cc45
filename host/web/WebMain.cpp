// The web host: the game on a page. The page (index.html, zelvor-page.js)
// fetches the resources, mounts the browser's storage, turns its query into
// the runner's flags and calls main; from then on the browser's animation
// frames drive the same fixed-step loop as the desktop, and the page hands
// pointer and key events to the exported functions below.

#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "editor/BlockVerifier.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "engine/backend/headless/RecordingRenderDevice.h"
#include "engine/backend/web/FetchHttpClient.h"
#include "engine/backend/web/WebAssetDecoder.h"
#include "engine/backend/web/WebAudioDevice.h"
#include "engine/backend/web/WebInput.h"
#include "engine/backend/web/WebRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Json.h"
#include "engine/data/Plist.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/DirectorInput.h"
#include "engine/director/FrameClock.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "host/BestRun.h"
#include "host/InputScript.h"
#include "host/OnlineHost.h"
#include "host/Options.h"
#include "host/Reframe.h"
#include "host/Session.h"
#include "host/StartScene.h"
#include "host/Trace.h"
#include "host/VerifyAnswer.h"
#include "online/OnlineClient.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/Shop2HeroLayer.h"

extern "C" {
// host/web/library_zelvor.js
void zelvor_storage_sync();
void zelvor_host_call(const char* method);
int zelvor_open_url(const char* url);
int zelvor_copy_text(const char* text);
int zelvor_offer_file(const char* name, const char* data, size_t size);
int zelvor_pick_file();
int zelvor_can_vibrate();
double zelvor_touch_target();
void zelvor_trace_line(const char* line);
void zelvor_page_ready(void* game);
void zelvor_page_error(const char* message);
void zelvor_page_finished(long frames);
int zelvor_verify_start(const char* library, size_t length, const char* name);
int zelvor_verify_poll();
void zelvor_verify_take(char* out, int size);
void zelvor_verify_cancel();
void zelvor_verify_answer(const char* text);
}

namespace zelvor::host {

namespace {

// Where the page puts things in the browser's file system.
constexpr const char* kResources = "/resources";
constexpr const char* kWritable = "/userdata/";
constexpr const char* kSystemFont = "/system-fonts/LiberationSans-Regular.ttf";
// A fast run (for tests) simulates for this long per animation frame.
constexpr double kFastBudgetSeconds = 0.012;

void logToConsole(engine::LogPriority p, const std::string& tag, const std::string& message) {
    const std::string line = engine::formatLogLine(p, tag, message);
    // Errors and warnings go to the console's error stream, where tests look.
    if (p == engine::LogPriority::Error)
        emscripten_log(EM_LOG_ERROR, "%s", line.c_str());
    else if (p == engine::LogPriority::Warn)
        emscripten_log(EM_LOG_WARN, "%s", line.c_str());
    else
        emscripten_log(EM_LOG_CONSOLE, "%s", line.c_str());
}

}  // namespace

// The editor's Verify on the page: the check runs in a worker (see
// library_zelvor.js), the answer is polled for every frame.
class WorkerVerifier : public BlockVerifier {
  public:
    ~WorkerVerifier() override { cancel(); }
    void start(const std::string& library, const std::string& name) override {
        busy_ = zelvor_verify_start(library.data(), library.size(), name.c_str()) != 0;
        if (!busy_) {
            failed_.done = true;
            failed_.error = "this browser cannot start the check";
        }
    }
    VerifyResult poll() override {
        if (failed_.done)
            return std::exchange(failed_, VerifyResult());
        const int length = busy_ ? zelvor_verify_poll() : -1;
        if (length < 0)
            return VerifyResult();
        std::string answer(static_cast<size_t>(length) + 1, '\0');
        zelvor_verify_take(answer.data(), length + 1);
        answer.resize(static_cast<size_t>(length));
        busy_ = false;
        return readVerifyAnswer(std::move(answer));
    }
    void cancel() override {
        zelvor_verify_cancel();
        busy_ = false;
        failed_ = VerifyResult();
    }
    bool busy() const override { return busy_; }

  private:
    bool busy_ = false;
    VerifyResult failed_;  // a check that could not start, handed out by the next poll
};

// The worker's side of Verify: `--verify-block NAME`, the library in
// /verify/library.plist. The check's own engine, as the desktop's child
// process builds it; the answer goes to the page.
int verifyBlock(const std::vector<std::string>& args) {
    std::string library;
    const bool read = args.size() == 2 && engine::readWholeFile("/verify/library.plist", library) &&
                      library.size() <= engine::kMaxLibraryBytes;
    // As the validator's own command runs it.
    seedRandom(1);
    engine::WebAssetDecoder decoder(kSystemFont);
    engine::RecordingRenderDevice device(960, 640);
    engine::EngineConfig config;
    config.resourceRoot = kResources;
    config.writablePath = "/verify/userdata/";
    config.decoder = &decoder;
    config.renderDevice = &device;
    config.audioDevice = nullptr;
    std::string answer;
    {
        engine::Director director(config);
        director.setView(
            std::make_unique<engine::View>("zelvor", engine::Rect(0, 0, 960, 640), 1.0f));
        director.setAnimationInterval(1.0 / 60.0);
        director.getFileUtils()->addSearchPath("ipad");
        for (const char* method : {"showAd", "displayInterstitial", "rateGame"})
            director.getHostBridge()->registerStaticMethod(method, "()V", [] {});
        answer =
            verifyBlockAnswer(director, std::move(library), read, args.size() == 2 ? args[1] : "");
        GameManager::purge();
    }
    zelvor_verify_answer(answer.c_str());
    return 0;
}

// One game on one page; lives until the page goes.
struct WebGame {
    Options options;
    InputScript script;
    bool fast = false;
    // A fast run plays this many frames at the page's pace first, so that the
    // browser has compiled the busy code as it would for a player by then.
    long fastFrom = 0;
    long fastStart = -1;       // the frames run when the fast ones began
    bool timeDrawing = false;  // wait for the drawing to finish before timing a frame

    std::unique_ptr<engine::WebRenderDevice> device;
    engine::WebAssetDecoder decoder{kSystemFont};
    engine::WebAudioDevice audio;
    std::unique_ptr<engine::Director> director;
    std::unique_ptr<engine::DirectorInput> sink;
    std::unique_ptr<engine::WebInput> input;
    WorkerVerifier verifier;
    TraceWriter trace;
    HostSession session{trace, script};
    engine::Application* app = nullptr;
    // The best run kept in the page's stored files, and with a server the
    // runs sent from it (the page is never freed: neither is let go).
    std::unique_ptr<RunRecorder> recorder;
    std::unique_ptr<OnlineHost> online;

    double last = 0;  // seconds, the page's clock
    engine::FrameClock clock;
    bool finished = false;
    // For the page's benchmark: how long each drawn animation frame's work
    // took (ms) and each simulation step (µs), the latest kStatSamples of each.
    static constexpr size_t kStatSamples = 4096;
    std::vector<double> tickMs;
    double stepMs = 0;  // fast runs: time spent in bursts of steps
    long steps = 0;
    bool hidden = false;
    // A frame the page asked for (the phone turned) that waits for a screen
    // it can be given to.
    std::optional<engine::Size> wantedFrame;
    float wantedTouchTarget = 0;  // the page's touch target in the wanted frame
    // The run under way was paused once for the wanted frame: resumed, it
    // plays on in its own frame, and the new one waits for its end.
    bool pausedForFrame = false;

    // A finger's size and so the smallest text that reads, in design points.
    void setTouchTarget(float points) {
        director->setMinTouchTarget(points);
        director->setMinTextSize(points * 11 / 44);
    }

    long frames() const { return session.frames(); }
    void runFrame(bool render) { session.runFrame(render); }

    static void sample(std::vector<double>& samples, double value) {
        if (samples.size() >= kStatSamples)
            samples.erase(samples.begin());
        samples.push_back(value);
    }

    // One record cannot change its window: once the start screen is laid
    // out for a new frame, the runs sent from it are a record of their own,
    // started afresh (the day's seed in the daily climb) as a daily try is.
    void recordAfresh() {
        OnlineClient* client = online ? online->client() : nullptr;
        if (!client || !recorder)
            return;
        client->startAfresh(client->inDaily() ? client->todaySeed() : nextRandom32());
    }

    static double median(std::vector<double> samples) {
        if (samples.empty())
            return 0;
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        return samples[samples.size() / 2];
    }

    void tick() {
        const RunState state = runState(*director);
        const bool inRun = state == RunState::Running || state == RunState::Paused;
        // A watched run's screen is not the player's: the frame waits for
        // the watch to end.
        if (wantedFrame && !hidden && !session.watching() && !(inRun && pausedForFrame)) {
            // The screen built for the new frame is laid out for the size
            // the page will draw it at.
            const float touchTarget = director->getMinTouchTarget();
            setTouchTarget(wantedTouchTarget);
            const Reframed r = reframe(*director, *wantedFrame);
            if (r != Reframed::Later) {
                wantedFrame.reset();
                pausedForFrame = false;
                if (state == RunState::Start)
                    recordAfresh();
            } else {
                setTouchTarget(touchTarget);
                pausedForFrame = inRun;
            }
        }
        if (timeDrawing)
            glFinish();  // the browser's own drawing of earlier frames is not this frame's
        const double started = emscripten_get_now();
        const long before = frames();
        advance();
        if (frames() != before) {
            if (timeDrawing) {
                // Reading a pixel back waits until the browser has drawn it all.
                uint8_t pixel[4];
                glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            }
            sample(tickMs, emscripten_get_now() - started);
        }
    }

    void advance() {
        const double now = emscripten_get_now() / 1000.0;
        const double elapsed = last > 0 ? now - last : 0;
        last = now;
        if (finished || !director->isAnimating()) {
            clock.stop();
            return;
        }
        const long left = options.frames > 0 ? options.frames - frames() : -1;
        if (fast && frames() >= fastFrom) {
            // As fast as the page allows, drawing once per animation frame.
            long remaining = left;
            const long first = frames();
            if (fastStart < 0)
                fastStart = first;
            // The clock is asked every few dozen frames: asking costs a call
            // out to the page, which next to a step compiled at its best is
            // not small.
            constexpr long kFramesPerLook = 64;
            while (remaining != 0 && emscripten_get_now() / 1000.0 - now < kFastBudgetSeconds) {
                for (long i = 0; i < kFramesPerLook && remaining != 0; ++i) {
                    runFrame(false);
                    if (remaining > 0)
                        --remaining;
                }
            }
            // The page's clock is coarse (0.1 ms): steps are timed in bursts.
            if (frames() > first) {
                stepMs += emscripten_get_now() - now * 1000.0;
                steps += frames() - first;
            }
            director->drawScene();
        } else {
            // The assist's slower game: less game time for each second.
            const long due = clock.due(elapsed * director->getGameSpeed(),
                                       director->getAnimationInterval(), left);
            for (long i = 0; i < due; ++i)
                runFrame(i == due - 1);  // only the last of a burst is worth drawing
        }
        if (options.frames > 0 && frames() >= options.frames) {
            finished = true;
            std::string ignored;
            trace.finish(ignored);
            zelvor_page_finished(frames());
        }
    }
};

namespace {

void registerHostMethods(engine::Director& director) {
    for (const char* name : {"showAd", "displayInterstitial", "rateGame"}) {
        const std::string method = name;
        director.getHostBridge()->registerStaticMethod(
            method, "()V", [method] { zelvor_host_call(method.c_str()); });
    }
    director.getHostBridge()->setUrlOpener(
        [](const std::string& url) { return zelvor_open_url(url.c_str()) != 0; });
    director.getHostBridge()->setClipboardWriter(
        [](const std::string& text) { return zelvor_copy_text(text.c_str()) != 0; });
    // Files go and come the browser's way: a download, a file picker.
    director.getHostBridge()->setFileOffer([](const std::string& name, const std::string& bytes) {
        return zelvor_offer_file(name.c_str(), bytes.data(), bytes.size()) != 0;
    });
    director.getHostBridge()->setFilePicker([] { return zelvor_pick_file() != 0; });
}

// The recorder of a run that may set a new high score, as the desktop's:
// none for the editor, whose library is what the designer changes.
std::unique_ptr<RunRecorder> recordRun(const Options& o, engine::Director& director, uint32_t seed,
                                       const LibraryIdentity& library) {
    if (o.scene == StartScene::Editor || library.size == 0)
        return nullptr;
    RecordedRun header;
    header.library = library;
    header.seed = seed;
    const engine::Size design = director.getWinSize();
    header.windowWidth = static_cast<int>(design.width);
    header.windowHeight = static_cast<int>(design.height);
    header.scene = o.scene;
    header.settings = readSettings(*director.getUserDefault());
    auto recorder = std::make_unique<RunRecorder>(header);
    recorder->attach(director);
    return recorder;
}

void tickGame(void* game) {
    static_cast<WebGame*>(game)->tick();
}

// Starts the game; false with a one-line message when the flags or files are wrong.
bool start(WebGame& g, std::vector<std::string> args, std::string& error) {
    bool trace = false;
    bool twoPass = false;
    bool checkPasses = false;
    std::vector<std::string> runnerArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--page-fast-from") {
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0) {
                error = "--page-fast-from: needs a number of frames, got '" + value + "'";
                return false;
            }
            g.fastFrom = n;
        } else if (a == "--page-trace")
            trace = true;
        else if (a == "--page-fast")
            g.fast = true;
        else if (a == "--page-time-drawing")
            g.timeDrawing = true;
        else if (a == "--page-two-pass")
            twoPass = true;
        else if (a == "--page-check-passes")
            checkPasses = true;
        else
            runnerArgs.push_back(a);
    }
    OptionsResult parsed = parseOptions(runnerArgs);
    if (!parsed.ok()) {
        error = parsed.error;
        return false;
    }
    g.options = parsed.options;
    const Options& o = g.options;
    if (!o.inputFile.empty()) {
        InputScriptResult script = readInputScript(o.inputFile);
        if (!script.ok()) {
            error = script.error;
            return false;
        }
        g.script = std::move(script.script);
    }
    engine::RefPtr<engine::Dictionary> library;
    if (!o.libraryFile.empty()) {
        engine::AutoreleasePool pool;
        bool ok = false;
        engine::Dictionary* read = engine::readPlistFile(o.libraryFile, &ok);
        if (!ok || !read->arrayForKey("blocks")) {
            error = "--library: not a block library";
            return false;
        }
        library = read;
    }

    g.device = engine::WebRenderDevice::createForCanvas("#canvas");
    if (!g.device) {
        error = "this browser gives no WebGL to draw with";
        return false;
    }
    g.device->setOnePassBackground(!twoPass);
    g.device->setCheckPasses(checkPasses);
    engine::EngineConfig config;
    config.resourceRoot = kResources;
    config.writablePath = kWritable;
    config.decoder = &g.decoder;
    config.renderDevice = g.device.get();
    config.audioDevice = &g.audio;
    config.timeSteps = false;  // the page times bursts of steps itself
    g.director = std::make_unique<engine::Director>(config);
    engine::Director& director = *g.director;
    director.getRenderer()->setDevice(g.device.get());
    director.setView(std::make_unique<engine::View>(
        "Zelvor",
        engine::Rect(0, 0, static_cast<float>(o.windowWidth), static_cast<float>(o.windowHeight)),
        1.0f));
    registerHostMethods(director);
    director.setCanQuit(false);  // a page cannot close itself
    // The page vibrates at a run's end where the device can.
    director.setCanVibrate(zelvor_can_vibrate() != 0);
    // The first screen is laid out for the size the page draws it at.
    g.setTouchTarget(std::clamp(static_cast<float>(zelvor_touch_target()), 0.0f, 400.0f));
    g.sink = std::make_unique<engine::DirectorInput>(director);
    g.input = std::make_unique<engine::WebInput>(*g.sink, *director.getView());
    if (trace)
        g.trace.openSink([](const std::string& line) { zelvor_trace_line(line.c_str()); });

    // A run without --seed draws one, so that it can still be replayed.
    uint32_t seed = 0;
    if (o.seed) {
        seed = *o.seed;
    } else {
        useSystemRandom();
        seed = nextRandom32();
    }
    seedRandom(seed);
    // As the headless runner does, so that both traces tell the same run.
    zelvorEntryHook();
    g.app = zelvorApplication();
    g.session.attach(director, g.app, o.scene != StartScene::Splash);
    const bool launched = g.app && g.app->didFinishLaunching();
    g.session.launched(launched);
    if (!launched) {
        error = "the game did not start";
        return false;
    }
    GameManager* manager = GameManager::shared();
    manager->setBlockVerifier(&g.verifier);
    // The editor reads the blocks saved before, as the desktop's does.
    if (library)
        manager->setDataDict(library.get());
    else if (o.scene == StartScene::Editor)
        manager->useSavedLibrary();
    // The block library in use by its bytes (what a record names); none
    // when it cannot be read, and then nothing is recorded.
    LibraryIdentity identity;
    std::string why;
    if (!identifyLibrary(
            library ? o.libraryFile : std::string(kResources) + "/plists/zelvor_levelDict.plist",
            identity, why))
        identity = LibraryIdentity();
    // Before the first scene: its start screen shows what is online.
    if (const std::string server = onlineServer(o, director); !server.empty())
        g.online = OnlineHost::start(server, o, identity, director,
                                     std::make_unique<engine::FetchHttpClient>());
    if (engine::Scene* first = createStartScene(o.scene))
        director.replaceScene(first);
    g.recorder = recordRun(o, director, seed, identity);
    g.session.setRecorder(g.recorder.get());
    if (g.online)
        g.online->keepRuns(g.session, g.recorder.get());
    return true;
}

}  // namespace

}  // namespace zelvor::host

using zelvor::host::WebGame;

int main(int argc, char** argv) {
    engine::setLogSink(zelvor::host::logToConsole);
    if (argc > 1 && std::string(argv[1]) == "--verify-block")
        return zelvor::host::verifyBlock(std::vector<std::string>(argv + 1, argv + argc));
    // Every file the game replaces is copied to the browser's storage.
    engine::setAtomicCommitHook([](const std::string&) { zelvor_storage_sync(); });
    // The page lives as long as the game: it is never freed.
    auto* game = new WebGame();
    std::string error;
    if (!zelvor::host::start(*game, std::vector<std::string>(argv + 1, argv + argc), error)) {
        zelvor_page_error(error.c_str());
        return 2;
    }
    zelvor_page_ready(game);
    emscripten_set_main_loop_arg(zelvor::host::tickGame, game, 0, 0);
    return 0;
}

// --- called by the page -----------------------------------------------------------

extern "C" {

// phase: 0 down, 1 move, 2 up, 3 cancelled; id < 0 is the mouse. u, v: the
// position as fractions of the canvas, origin top left.
EMSCRIPTEN_KEEPALIVE void zelvor_touch(WebGame* g, int phase, long id, float u, float v) {
    const auto p = static_cast<engine::TouchPhase>(std::clamp(phase, 0, 3));
    if (id < 0)
        g->input->mouse(p, u, v);
    else
        g->input->finger(p, id, u, v);
}

// button: 1 middle, 2 right.
EMSCRIPTEN_KEEPALIVE void zelvor_mouse_button(WebGame* g, int button, int pressed, float u,
                                              float v) {
    if (button == 1 || button == 2)
        g->input->mouseButton(button == 1, pressed != 0, u, v);
}

EMSCRIPTEN_KEEPALIVE void zelvor_wheel(WebGame* g, float dx, float dy) {
    g->input->wheel(dx, dy);
}

EMSCRIPTEN_KEEPALIVE void zelvor_key(WebGame* g, const char* name, int pressed) {
    g->input->key(name, pressed != 0);
}

EMSCRIPTEN_KEEPALIVE void zelvor_text(WebGame* g, const char* utf8) {
    g->input->text(utf8);
}

// A file dropped on the page or picked for the editor's Import, where the
// page put it in the browser's file system.
EMSCRIPTEN_KEEPALIVE void zelvor_drop_file(WebGame* g, const char* path) {
    g->director->queueFileDrop(path);
}

// Hidden pages go to the background: the loop stops and a drag is let go.
EMSCRIPTEN_KEEPALIVE void zelvor_visibility(WebGame* g, int visible) {
    const bool hidden = !visible;
    if (hidden == g->hidden)
        return;
    g->hidden = hidden;
    // Through the session, so that the recorder hears the trip too.
    engine::Application* app = g->session.application(g->app);
    if (hidden) {
        g->input->cancelAll();
        app->didEnterBackground();
    } else {
        app->willEnterForeground();
    }
}

// The browser says the network is back: a send that waits goes now.
EMSCRIPTEN_KEEPALIVE void zelvor_network_back(WebGame* g) {
    if (g->online && g->online->client())
        g->online->client()->networkBack();
}

// The page's new shape: the frame the game is laid out for, as --window,
// and the page's touch target (44 CSS pixels) in that frame's design points.
EMSCRIPTEN_KEEPALIVE void zelvor_set_frame(WebGame* g, int width, int height, float touchTarget) {
    const engine::Size frame(static_cast<float>(std::clamp(width, 1, 4096)),
                             static_cast<float>(std::clamp(height, 1, 4096)));
    const engine::Size now = g->director->getView()->getFrameSize();
    g->wantedTouchTarget = std::clamp(touchTarget, 0.0f, 400.0f);
    const bool sameWanted = g->wantedFrame && g->wantedFrame->width == frame.width &&
                            g->wantedFrame->height == frame.height;
    if (!sameWanted)
        g->pausedForFrame = false;  // another turn pauses the run again
    if (frame.width == now.width && frame.height == now.height)
        g->wantedFrame.reset();
    else
        g->wantedFrame = frame;
}

namespace {

// Appends `r`, in `node`'s parent's space, as "x,y,w,h" in design points (y up).
void appendBox(std::string& out, const engine::Node& node, const engine::Rect& r) {
    const engine::Vec2 a = node.getParent()->convertToWorldSpace(r.origin);
    const engine::Vec2 b =
        node.getParent()->convertToWorldSpace(engine::Vec2(r.getMaxX(), r.getMaxY()));
    char box[96];
    std::snprintf(box, sizeof box, "%.1f,%.1f,%.1f,%.1f", static_cast<double>(std::min(a.x, b.x)),
                  static_cast<double>(std::min(a.y, b.y)), static_cast<double>(std::abs(b.x - a.x)),
                  static_cast<double>(std::abs(b.y - a.y)));
    out += box;
}

void collectButtons(const engine::Node& node, bool inMenu, std::string& out) {
    if (!node.isVisible())
        return;
    const auto* menu = dynamic_cast<const engine::Menu*>(&node);
    if (menu && !menu->isEnabled())
        return;
    const auto* item = dynamic_cast<const engine::MenuItem*>(&node);
    if (item && inMenu && item->isEnabled() && node.getParent()) {
        out += out.size() > 1 ? ",[" : "[";
        appendBox(out, node, item->rect());
        out += "]";
    }
    for (const engine::Node* child : node.getChildren())
        collectButtons(*child, menu != nullptr, out);
}

}  // namespace

// For tests: the buttons a touch can press now, as JSON [[x, y, w, h], ...]
// in design points (origin bottom left): their pictures' rectangles.
EMSCRIPTEN_KEEPALIVE const char* zelvor_buttons(WebGame* g) {
    static std::string out;
    out = "[";
    if (engine::Scene* scene = g->director->getRunningScene())
        collectButtons(*scene, false, out);
    out += "]";
    return out.c_str();
}

namespace {

void collectLabels(const engine::Node& node, std::string& out) {
    if (!node.isVisible())
        return;
    if (const auto* label = dynamic_cast<const engine::Label*>(&node);
        label && !label->getString().empty() && node.getParent()) {
        out += (out.size() > 1 ? ",[" : "[") + engine::jsonQuoted(label->getString()) + ",";
        appendBox(out, node, label->getBoundingBox());
        out += "]";
    }
    for (const engine::Node* child : node.getChildren())
        collectLabels(*child, out);
}

}  // namespace

// For tests: the texts shown now, as JSON [[text, x, y, w, h], ...] in
// design points (origin bottom left), in the scene's order.
EMSCRIPTEN_KEEPALIVE const char* zelvor_labels(WebGame* g) {
    static std::string out;
    out = "[";
    if (engine::Scene* scene = g->director->getRunningScene())
        collectLabels(*scene, out);
    out += "]";
    return out.c_str();
}

namespace {

// The box a text field over it edits: the focused one, else the first shown.
engine::EditBox* editBox(engine::Node& node) {
    if (!node.isVisible())
        return nullptr;
    if (auto* box = dynamic_cast<engine::EditBox*>(&node))
        return box;
    for (engine::Node* child : node.getChildren()) {
        if (engine::EditBox* box = editBox(*child))
            return box;
    }
    return nullptr;
}

engine::EditBox* pageEditBox(WebGame& g) {
    if (engine::EditBox* focused = engine::EditBox::getFocused(); focused && focused->isVisible())
        return focused;
    engine::Scene* scene = g.director->getRunningScene();
    return scene ? editBox(*scene) : nullptr;
}

}  // namespace

// The text box the page lays a real text field over (so that a phone opens
// its keyboard): which 0..3 its x, y, width, height in design points (y up),
// 4 whether it has the focus; width 0 when there is none.
EMSCRIPTEN_KEEPALIVE double zelvor_edit_box(WebGame* g, int which) {
    engine::EditBox* box = pageEditBox(*g);
    if (!box || !box->getParent())
        return 0;
    const engine::Rect r = box->getBoundingBox();
    const engine::Vec2 a = box->getParent()->convertToWorldSpace(r.origin);
    const engine::Vec2 b =
        box->getParent()->convertToWorldSpace(engine::Vec2(r.getMaxX(), r.getMaxY()));
    switch (which) {
        case 0:
            return std::min(a.x, b.x);
        case 1:
            return std::min(a.y, b.y);
        case 2:
            return std::abs(b.x - a.x);
        case 3:
            return std::abs(b.y - a.y);
        case 4:
            return box->hasFocus() ? 1 : 0;
    }
    return 0;
}

// The box's text, for the field over it.
EMSCRIPTEN_KEEPALIVE const char* zelvor_edit_text(WebGame* g) {
    static std::string text;
    engine::EditBox* box = pageEditBox(*g);
    text = box ? box->getText() : std::string();
    return text.c_str();
}

// The field over the box took or lost the focus: so does the box.
EMSCRIPTEN_KEEPALIVE void zelvor_edit_focus(WebGame* g, int focused) {
    if (engine::EditBox* box = pageEditBox(*g); box && box->hasFocus() != (focused != 0))
        box->setFocus(focused != 0);
}

// The field's whole text, typed into the focused box as the user's own edit.
EMSCRIPTEN_KEEPALIVE void zelvor_edit_replace(WebGame* g, const char* utf8) {
    engine::EditBox* box = engine::EditBox::getFocused();
    if (!box)
        return;
    box->selectAll();
    if (*utf8)
        box->insertText(utf8);
    else
        box->deleteBackward();
}

// Where the player is (host/Reframe.h's RunState), for the page's manners.
EMSCRIPTEN_KEEPALIVE int zelvor_run_state(WebGame* g) {
    return static_cast<int>(zelvor::host::runState(*g->director));
}

// The player's choice of a buzz at a run's end (on unless turned off).
EMSCRIPTEN_KEEPALIVE int zelvor_vibration_on(WebGame* g) {
    return g->director->getUserDefault()->getBoolForKey(zelvor::settings_keys::kVibrationOn, true)
               ? 1
               : 0;
}

// The page's smallest touch target (44 CSS pixels) and smallest text (11)
// in design points.
EMSCRIPTEN_KEEPALIVE void zelvor_set_touch_target(WebGame* g, float points) {
    g->setTouchTarget(std::clamp(points, 0.0f, 400.0f));
}

// The frame the game is laid out for now: 0 its width, 1 its height.
EMSCRIPTEN_KEEPALIVE int zelvor_frame_size(WebGame* g, int which) {
    const engine::Size now = g->director->getView()->getFrameSize();
    return static_cast<int>(which == 0 ? now.width : now.height);
}

EMSCRIPTEN_KEEPALIVE long zelvor_frames(WebGame* g) {
    return g->frames();
}

namespace {

zelvor::InterfaceLayer* runningEditor(WebGame& g) {
    engine::Scene* scene = g.director->getRunningScene();
    if (!scene)
        return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* editor = dynamic_cast<zelvor::InterfaceLayer*>(child);
            editor && editor->getCanvas())
            return editor;
    return nullptr;
}

}  // namespace

// The editor on the screen, for the page's finger buttons and for tests: 0
// the canvas's zoom (0 outside the editor), 1 and 2 its position (design
// points), 3 whether it is in edit mode, 4 the editor mode.
EMSCRIPTEN_KEEPALIVE double zelvor_editor_view(WebGame* g, int which) {
    zelvor::InterfaceLayer* editor = runningEditor(*g);
    if (!editor)
        return 0;
    zelvor::LevelLayer* canvas = editor->getCanvas();
    switch (which) {
        case 0:
            return canvas->getZoom();
        case 1:
            return canvas->getPositionX();
        case 2:
            return canvas->getPositionY();
        case 3:
            return canvas->getEditMode() ? 1 : 0;
        case 4:
            return zelvor::GameManager::shared()->getCurrentEditorMode();
    }
    return 0;
}

// The editor's commands that no key gives alone: "try-here" (the next touch
// on the canvas starts the hero there), "try-route" (the hero plays the
// route Verify found), and the bar's "open", "new" and "play".
EMSCRIPTEN_KEEPALIVE void zelvor_editor_command(WebGame* g, const char* name) {
    zelvor::InterfaceLayer* editor = runningEditor(*g);
    const std::string command(name);
    if (!editor)
        return;
    if (command == "try-here")
        editor->clickTryHere();
    else if (command == "try-route")
        editor->tryVerifiedRoute();
    else if (command == "open" && !editor->getPicker())
        editor->clickOpen(nullptr);
    else if (command == "new")
        editor->clickNew(nullptr);
    else if (command == "play")
        editor->clickPlay(nullptr);
}

namespace {

void collectTextSizes(const engine::Node& node, bool inBox, std::string& out) {
    if (!node.isVisible() || node.getOpacity() == 0)
        return;
    if (const auto* label = dynamic_cast<const engine::Label*>(&node);
        label && !label->getString().empty()) {
        // The text's size on the screen: its font size through every scale above it.
        const engine::AffineTransform t = label->getNodeToWorldTransform();
        const double size = label->getFont().size * std::hypot(t.c, t.d);
        out += out.size() > 1 ? "," : "";
        out += "[" + std::to_string(size) + "," + engine::jsonQuoted(label->getString()) +
               (inBox ? ",1]" : ",0]");
    }
    inBox = inBox || dynamic_cast<const engine::EditBox*>(&node);
    for (const engine::Node* child : node.getChildren())
        collectTextSizes(*child, inBox, out);
}

}  // namespace

// For tests: every text shown, as JSON [[size, text, in a text box], ...],
// its size the font's in design points as drawn.
EMSCRIPTEN_KEEPALIVE const char* zelvor_text_sizes(WebGame* g) {
    static std::string out;
    out = "[";
    if (engine::Scene* scene = g->director->getRunningScene())
        collectTextSizes(*scene, false, out);
    out += "]";
    return out.c_str();
}

// The game's ids of the fingers down, one bit each.
EMSCRIPTEN_KEEPALIVE int zelvor_finger_ids(WebGame* g) {
    return static_cast<int>(g->input->fingerIdBits());
}

EMSCRIPTEN_KEEPALIVE int zelvor_draw_calls(WebGame* g) {
    return g->device->drawCalls();
}

// The 2x art is in the file system now (under /resources/ipadhd): the
// pictures of the 1x folders that have a copy there are drawn from it, those
// loaded later too. Returns how many pictures are drawn sharper.
EMSCRIPTEN_KEEPALIVE int zelvor_sharpen(WebGame* g) {
    return g->director->getTextureCache()->useSharperArt(zelvor::AppDelegate::sharperArtFile);
}

// 0: median time of an animation frame that ran frames (ms); 1: mean
// simulation step of a fast run's fast frames, without drawing (µs); 2:
// animation frames sampled; 3: the frames run before the fast ones; 4:
// backgrounds drawn in one pass; 5: of them, those with a band in two; 6:
// backgrounds that could not be drawn in one pass; 7: frames drawn both ways
// (?checkpasses=1); 8: of them, those whose pictures differ; 9: pictures
// drawn from the 2x art.
EMSCRIPTEN_KEEPALIVE double zelvor_stats(WebGame* g, int which) {
    switch (which) {
        case 0:
            return WebGame::median(g->tickMs);
        case 1:
            return g->steps > 0 ? g->stepMs * 1000.0 / static_cast<double>(g->steps) : 0;
        case 2:
            return static_cast<double>(g->tickMs.size());
        case 3:
            return static_cast<double>(g->fastStart);
        case 4:
            return static_cast<double>(g->device->onePassBackgrounds());
        case 5:
            return static_cast<double>(g->device->bandedBackgrounds());
        case 6:
            return static_cast<double>(g->device->passByPassBackgrounds());
        case 7:
            return static_cast<double>(g->device->checkedFrames());
        case 8:
            return static_cast<double>(g->device->mismatchedFrames());
        case 9:
            return static_cast<double>(g->director->getTextureCache()->sharperCount());
    }
    return 0;
}

}  // extern "C"
