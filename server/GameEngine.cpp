#include "server/GameEngine.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/EntryHook.h"
#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "host/Runner.h"
#include "host/StartScene.h"
#include "host/Trace.h"
#include "play/HeroNode.h"
#include "play/PlayLevelLayer.h"
#include "server/Rules.h"
#include "tools/validate/Autopilot.h"
#include "tools/validate/LibraryValidator.h"

namespace zelvor::server {

namespace fs = std::filesystem;

namespace {

// Hears the game's game overs and diamonds during a replay.
class ReplayObserver : public GameObserver {
  public:
    void onGameOver(int score) override { best = std::max(best, score); }
    void onDiamond() override { ++diamonds; }
    int best = 0;
    int diamonds = 0;
};

// The held library, parsed afresh: the game may change the dictionary it is given.
engine::Dictionary* parseLibrary(const std::string& bytes) {
    bool ok = false;
    engine::Dictionary* library = engine::readPlistString(bytes, &ok);
    return ok && library->arrayForKey("blocks") ? library : nullptr;
}

}  // namespace

// The image decoder, decoding each file once: later engines get a copy of
// the pixels from memory.
class GameEngine::KeptImages : public engine::AssetDecoder {
  public:
    bool decodeImage(const std::string& fullPath, engine::Image& out, std::string& error) override {
        if (auto it = images_.find(fullPath); it != images_.end()) {
            out = it->second;
            return true;
        }
        if (!decoder_.decodeImage(fullPath, out, error))
            return false;
        images_[fullPath] = out;
        return true;
    }
    bool renderText(const engine::FontSpec& font, const std::string& text, engine::Image& out,
                    std::string& error) override {
        return decoder_.renderText(font, text, out, error);
    }
    bool measureText(const engine::FontSpec& font, const std::string& text, int& width, int& height,
                     std::string& error) override {
        return decoder_.measureText(font, text, width, height, error);
    }
    bool encodePng(const engine::Image& image, const std::string& fullPath) override {
        return decoder_.encodePng(image, fullPath);
    }

  private:
    engine::SdlAssetDecoder decoder_;
    std::map<std::string, engine::Image> images_;
};

// One engine, started as the headless runner starts one, on an empty
// writable folder; gone with its game manager at the end.
class GameEngine::Session {
  public:
    Session(const std::string& resources, const std::string& writable,
            engine::AssetDecoder* decoder, int width, int height)
        : writable_(writable) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(writable, ec))
            fs::remove_all(entry.path(), ec);
        engine::EngineConfig config;
        config.resourceRoot = resources;
        config.writablePath = writable;
        config.decoder = decoder;
        config.renderDevice = nullptr;  // nothing is drawn
        config.audioDevice = nullptr;
        director = std::make_unique<engine::Director>(config);
        director->setView(std::make_unique<engine::View>(
            "My Game", engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
            1.0f));
        host::registerHostMethods(*director, false);
    }
    ~Session() {
        GameManager::purge();
        director.reset();
    }
    // The launch, after the run's seed and settings are in place (the block
    // checks'; a run's is the host session's).
    bool launch() {
        zelvorEntryHook();
        app = zelvorApplication();
        return app && app->didFinishLaunching();
    }
    std::unique_ptr<engine::Director> director;
    engine::Application* app = nullptr;

  private:
    std::string writable_;
};

GameEngine::GameEngine(std::string resources, std::string libraryBytes)
    : resources_(std::move(resources)),
      libraryBytes_(std::move(libraryBytes)),
      images_(std::make_unique<KeptImages>()) {
    // The game saves its settings as it plays (each with a flush to the
    // disk); a replay's saves are thrown away, so they go to memory when
    // the system has a folder there.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path(ec);
    std::string pattern = (base / "zelvor-server-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        error_ = "cannot make a folder for the game's settings under the temporary folder";
        return;
    }
    scratch_ = pattern + "/";
    engine::AutoreleasePool pool;
    if (!parseLibrary(libraryBytes_)) {
        error_ = "the held block library is not a readable block library";
        return;
    }
    // One play scene now, so that the images are decoded before the first
    // replay needs them.
    Session session(resources_, scratch_, images_.get(), 960, 640);
    if (!session.launch()) {
        error_ = "the game did not start";
        return;
    }
    GameManager::shared();
    host::startScene(*session.director, host::StartScene::Play);
    session.director->step(false);
}

GameEngine::~GameEngine() {
    if (!scratch_.empty()) {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
}

// What the runner's setup holds for a run played here: the held library,
// the resources, and for a replay the recorded run (so nothing is recorded
// and the settings are the recorded ones).
host::RunSetup GameEngine::setupFor(const host::RecordedRun& run, const host::InputScript& script,
                                    bool autopilot) const {
    host::RunSetup setup;
    setup.options.seed = run.seed;
    setup.options.windowWidth = run.windowWidth;
    setup.options.windowHeight = run.windowHeight;
    setup.options.windowGiven = true;
    setup.options.scene = run.scene;
    setup.options.sceneGiven = true;
    setup.options.frames = run.frames;
    setup.options.autopilot = autopilot;
    setup.script = script;
    setup.resources = resources_;
    setup.writable = scratch_;
    setup.library = parseLibrary(libraryBytes_);
    setup.libraryIdentity = run.library;
    if (!autopilot)
        setup.replay = run;
    return setup;
}

bool GameEngine::play(host::RunSetup& setup, const std::function<void(const std::string&)>& trace,
                      const std::function<void()>& atStart,
                      const std::function<void(engine::Director&, host::LocalRun&)>& afterFrame,
                      const std::function<void(engine::Director&, host::LocalRun&)>& atEnd) {
    const host::Options& o = setup.options;
    Session session(resources_, scratch_, images_.get(), o.windowWidth, o.windowHeight);
    engine::Director& director = *session.director;
    if (setup.replay) {
        // As a replay in the runner: the recorded settings in a folder of its own.
        engine::UserDefault* store = director.getUserDefault();
        const host::StoredSettings& s = setup.replay->settings;
        store->setIntegerForKey("countDiamonds", s.countDiamonds);
        store->setIntegerForKey("highScore", s.highScore);
        store->setBoolForKey("enabledSounds", s.enabledSounds);
        store->setStringForKey("currentSkin", s.currentSkin);
        store->flush();
    }
    // A fresh process's game: the run's seed, and the counts that the game
    // keeps for the whole process (the hero's dust, the level's maintenance
    // phase) as a process starts them.
    const uint32_t seed = host::seedRun(o);
    HeroNode::resetDustCounter();
    PlayLevelLayer::resetMaintenanceCounter();

    host::TraceWriter writer;
    if (trace)
        writer.openSink(trace);
    zelvorEntryHook();
    engine::Application* app = zelvorApplication();
    host::HostSession host(writer, setup.script);
    host.attach(director, app, o.scene != host::StartScene::Splash);
    const bool launched = app && app->didFinishLaunching();
    host.launched(launched);
    if (!launched)
        return false;
    host::LocalRun run;
    run.start(setup, director, host, seed, true);
    atStart();
    while (host.frames() < o.frames) {
        host.runFrame(false);
        afterFrame(director, run);
        if (director.isQuitRequested())
            break;
    }
    atEnd(director, run);
    run.stop(host);
    host.detach();
    return true;
}

ReplayOutcome GameEngine::replay(const host::RecordedRunResult& recorded,
                                 const std::function<void(const std::string&)>& frameLine) {
    ReplayOutcome out;
    if (!recorded.ok()) {
        out.reason = recorded.error;
        return out;
    }
    engine::AutoreleasePool pool;
    host::RunSetup setup = setupFor(recorded.run, recorded.script, false);
    ReplayObserver observer;
    float highest = 0;
    // The game's events go to the trace's observer when there is a trace
    // (for the tests); the score is then the play HUD's at the end.
    auto start = [&] {
        if (!frameLine)
            GameManager::shared()->setObserver(&observer);
    };
    auto frames = [&](engine::Director&, host::LocalRun&) {
        GameManager* manager = GameManager::shared();
        if (HeroNode* hero = manager->getHeroNode(); hero && hero->isRunning())
            highest = std::max(highest, hero->getPositionY());
        ++out.frames;
    };
    auto end = [&](engine::Director& director, host::LocalRun&) {
        out.score =
            std::max(observer.best, host::playScore(director.getRunningScene()).value_or(0));
        if (GameManager::shared()->getObserver() == &observer)
            GameManager::shared()->setObserver(nullptr);
    };
    std::function<void(const std::string&)> lines;
    if (frameLine) {
        lines = [&frameLine](const std::string& line) {
            if (line.find("\"event\"") == std::string::npos)
                frameLine(line);
        };
    }
    if (!play(setup, lines, start, frames, end)) {
        out.reason = "the game did not start at " + std::to_string(recorded.run.windowWidth) + "x" +
                     std::to_string(recorded.run.windowHeight);
        return out;
    }
    out.ran = true;
    out.diamonds = observer.diamonds;
    out.height = static_cast<int>(highest);
    return out;
}

std::string GameEngine::recordAutopilot(uint32_t seed, long frames,
                                        const host::LibraryIdentity& library) {
    engine::AutoreleasePool pool;
    host::RecordedRun run;
    run.seed = seed;
    run.scene = host::StartScene::Play;
    run.library = library;
    run.frames = frames;
    host::RunSetup setup = setupFor(run, host::InputScript(), true);
    std::string text;
    play(
        setup, {}, [] {}, [](engine::Director&, host::LocalRun&) {},
        [&text](engine::Director& director, host::LocalRun& local) {
            if (local.recorder())
                text = local.recorder()->recordSoFar(director);
        });
    return text;
}

BlockVerdict GameEngine::checkBlock(const std::string& text,
                                    const std::function<bool(const std::string& code)>& kept) {
    BlockVerdict verdict;
    engine::AutoreleasePool pool;
    Session session(resources_, scratch_, images_.get(), 960, 640);
    engine::Director& director = *session.director;
    seedRandom(1);
    if (!session.launch()) {
        verdict.reason = "the game did not start";
        return verdict;
    }
    bool ok = false;
    engine::Dictionary* shared = engine::readPlistString(text, &ok);
    engine::Array* sharedBlocks = ok ? shared->arrayForKey("blocks") : nullptr;
    if (!sharedBlocks || sharedBlocks->count() != 1) {
        verdict.reason = "not a block library holding one block";
        return verdict;
    }
    auto* block = dynamic_cast<engine::Dictionary*>(sharedBlocks->getObjectAtIndex(0));
    engine::Array* elements = block ? block->arrayForKey("elements") : nullptr;
    if (!elements || elements->count() == 0) {
        verdict.reason = "the block has no elements";
        return verdict;
    }
    verdict.readable = true;
    verdict.code = blockCode(*elements);
    if (kept && kept(verdict.code)) {
        verdict.known = true;
        return verdict;
    }
    if (std::string why; !GameManager::isLibraryWithinLimits(shared, why)) {
        verdict.reason = why;
        return verdict;
    }
    const engine::String* name = block->stringForKey("name");
    verdict.name = name ? name->getString() : std::string();

    // Checked among the held blocks: a shared block is stacked on and under
    // them, so it must be climbable after each of their tops as well.
    engine::Dictionary* library = parseLibrary(libraryBytes_);
    engine::Array* blocks = library->arrayForKey("blocks");
    const std::string checkedName = "\x01shared block";
    block->setObject(engine::String::create(checkedName), "name");
    blocks->addObject(block);

    GameManager* manager = GameManager::shared();
    manager->setDataDict(library);
    std::vector<BlockReport> reports;
    {
        ValidatorOptions options;
        options.only = {checkedName};
        options.workers = 1;
        LibraryValidator validator(director);
        reports = validator.validate(library, options);
    }
    if (reports.size() != 1) {
        verdict.reason = "the block could not be checked";
        return verdict;
    }
    const BlockReport& report = reports.front();
    verdict.height = report.height;
    for (const BlockEntry& e : report.entries) {
        if (e.label == "ground")
            verdict.fewestTaps = e.result.taps;
    }
    if (!report.problem.empty()) {
        verdict.reason = report.problem;
        return verdict;
    }
    if (!report.border.typesMatch) {
        verdict.reason = "its border types are not what the editor saves (down " +
                         report.border.savedDown + ", up " + report.border.savedUp + ")";
        return verdict;
    }
    for (const BlockEntry& e : report.entries) {
        if (!e.result.reached || (e.replayed && !e.replayAgrees)) {
            // The block itself goes by a name of the check's own here.
            std::string before = e.before;
            if (before.rfind(checkedName, 0) == 0)
                before = "itself" + before.substr(checkedName.size());
            verdict.reason = "no way up " +
                             (e.label == "ground" ? std::string("from the ground line") : e.label) +
                             (before.empty() ? std::string() : " (" + before + ")") +
                             "; the hero got to " +
                             std::to_string(static_cast<int>(e.result.highestFoot)) + " of " +
                             std::to_string(static_cast<int>(e.goal - e.base));
            return verdict;
        }
    }
    if (report.entries.empty()) {
        verdict.reason = "no way into the block";
        return verdict;
    }
    verdict.climbable = true;
    return verdict;
}

}  // namespace zelvor::server
