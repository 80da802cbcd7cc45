#include "host/Watch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "engine/core/Log.h"
#include "game/GameManager.h"
#include "host/Runner.h"
#include "host/Session.h"
#include "host/StartScene.h"
#include "online/OnlineClient.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"

namespace zelvor::host {

namespace fs = std::filesystem;

namespace {

// Around a choice's text, so that a finger finds it.
constexpr float kChoiceMargin = 12;
// How much faster a window plays the session's earlier runs, up to the
// start of the run it kept (as a replay skips them): the frame clock makes
// up a few frames per shown frame at most, so more would not go faster.
constexpr double kSkipSpeed = 5;

}  // namespace

std::unique_ptr<RunWatch> RunWatch::begin(const std::string& record, const std::string& name,
                                          const LibraryIdentity& library,
                                          engine::Director& director, HostSession& session,
                                          std::string& why) {
    RecordedRunResult parsed = parseRecordedRun(record);
    if (!parsed.ok()) {
        why = "not a run record (" + parsed.error + ")";
        return nullptr;
    }
    const RecordedRun& run = parsed.run;
    if (run.simulation != 0 && run.simulation != kSimulationVersion) {
        why = "played by another version of the game";
        return nullptr;
    }
    if (library.size == 0 || !run.library.sameBytes(library)) {
        why = "played on other blocks";
        return nullptr;
    }
    const engine::Size design = director.getWinSize();
    if (run.windowWidth != static_cast<int>(design.width) ||
        run.windowHeight != static_cast<int>(design.height)) {
        why = "played on a " + std::to_string(run.windowWidth) + "x" +
              std::to_string(run.windowHeight) + " screen";
        return nullptr;
    }

    // A folder of its own, holding the settings the run started with.
    std::error_code ec;
    std::string scratch = (fs::temp_directory_path(ec) / "zelvor-watch-XXXXXX").string();
    if (ec || !mkdtemp(scratch.data())) {
        why = "no folder to play it in (" + std::string(std::strerror(errno)) + ")";
        return nullptr;
    }
    scratch += "/";
    if (!storeRecordedSettings(scratch, run.settings)) {
        fs::remove_all(scratch, ec);
        why = "cannot write the settings it starts with";
        return nullptr;
    }

    std::unique_ptr<RunWatch> w(new RunWatch());
    w->director_ = &director;
    w->session_ = &session;
    w->name_ = name;
    w->run_ = run;
    w->script_ = std::move(parsed.script);
    w->scratch_ = scratch;

    // The player's side, set aside.
    GameManager* gm = GameManager::shared();
    w->random_ = saveRandom();
    w->online_ = gm->getOnline();
    w->countTry_ = gm->getCountTry();
    w->sounds_ = gm->getEnabledSounds();
    w->skins_ = gm->getSkinsDict();
    director.beginScratchFolder(scratch);

    // The run's side, as a process that replays it starts.
    gm->setOnline(nullptr);
    gm->setCountTry(0);
    gm->setReplay(true, name);
    gm->setEnabledSounds(run.settings.enabledSounds);
    gm->applyGameSpeed();
    // The skins as a new game has them: what the run opens in its shop
    // stays in the watch.
    gm->reloadSkins();
    w->speed_ = director.getGameSpeed();
    w->skipSpeed(run.runStarts > 1);
    seedRandom(run.seed);
    HeroNode::resetDustCounter();
    PlayLevelLayer::resetMaintenanceCounter();
    engine::Scene* first =
        run.scene == StartScene::Splash ? IntroLayer::createScene() : createStartScene(run.scene);
    if (first)
        director.replaceScene(first);
    RunWatch* self = w.get();
    session.watch(&w->script_, [self](const engine::Director::InputEvent& e) { self->hear(e); });
    return w;
}

RunWatch::~RunWatch() {
    end();
}

void RunWatch::hear(const engine::Director::InputEvent& e) {
    using Kind = engine::Director::InputEvent::Kind;
    if (e.kind == Kind::Key && e.pressed) {
        if (e.key == engine::KeyCode::Escape)
            leaving_ = true;
        else if (e.key == engine::KeyCode::R)
            race();
        return;
    }
    if (e.kind == Kind::Touch && e.phase == engine::TouchPhase::Began) {
        if (hits(PlayInterfaceLayer::kLeaveWatchName, e.point))
            leaving_ = true;
        else if (hits(PlayInterfaceLayer::kRaceThisName, e.point))
            race();
    }
}

bool RunWatch::hits(const char* labelName, engine::Vec2 p) const {
    PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer();
    engine::Node* label = hud ? hud->getChildByName(labelName) : nullptr;
    if (!label || !label->isVisible())
        return false;
    const engine::Size size = label->getContentSize();
    const engine::Vec2 a = label->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 b = label->convertToWorldSpace(engine::Vec2(size.width, size.height));
    const float m = kChoiceMargin * k();
    return p.x >= std::min(a.x, b.x) - m && p.x <= std::max(a.x, b.x) + m &&
           p.y >= std::min(a.y, b.y) - m && p.y <= std::max(a.y, b.y) + m;
}

void RunWatch::race() {
    if (race_)
        return;
    race_ = true;
    if (PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer()) {
        if (auto* label = dynamic_cast<engine::Label*>(
                hud->getChildByName(PlayInterfaceLayer::kRaceThisName)))
            label->setString("RACING THIS RUN");
    }
    if (online_)
        online_->watchEvent("race " + name_);
}

void RunWatch::noteLevel() {
    GameManager* gm = GameManager::shared();
    PlayLevelLayer* level = gm->getPlayLevelLayer();
    GhostNode* ghost = level ? GhostNode::of(level) : nullptr;
    if (ghost != ghost_.get()) {
        // A try ended: the best one so far is the one to race.
        if (ghost_ && ghostScore_ > bestScore_) {
            bestScore_ = ghostScore_;
            bestPath_ = ghost_->recorded();
        }
        ghost_ = ghost;
        ghostScore_ = -1;
    }
    if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer(); hud && ghost_)
        ghostScore_ = std::max(ghostScore_, hud->getScore());
}

GhostPath RunWatch::racedPath() const {
    if (ghost_ && ghostScore_ > bestScore_)
        return ghost_->recorded();
    return bestPath_;
}

void RunWatch::skipSpeed(bool on) {
    if (on != skipping_)
        director_->setGameSpeed(on ? speed_ * kSkipSpeed : speed_);
    skipping_ = on;
}

void RunWatch::afterFrame(engine::Director& director) {
    ++frames_;
    noteLevel();
    // The frames are the same whatever the speed: only a window's clock hears it.
    skipSpeed(frames_ + 1 < run_.runStarts);
    // A quit asked for inside the run ends the watch, not the game.
    if (director.isQuitRequested()) {
        director.cancelQuit();
        leaving_ = true;
    }
    if (frames_ >= run_.frames)
        leaving_ = true;
}

void RunWatch::end() {
    if (ended_)
        return;
    ended_ = true;
    session_->endWatch();
    const GhostPath raced = race_ ? racedPath() : GhostPath();
    ghost_ = nullptr;
    director_->endScratchFolder();
    std::error_code ec;
    fs::remove_all(scratch_, ec);

    GameManager* gm = GameManager::shared();
    gm->setReplay(false);
    gm->setOnline(online_);
    gm->setCountTry(countTry_);
    gm->setEnabledSounds(sounds_);
    gm->applyGameSpeed();
    if (skins_)
        gm->setSkinsDict(skins_.get());
    skins_ = nullptr;
    restoreRandom(random_);
    if (race_ && !GhostNode::raceThis(raced, name_))
        engine::log(engine::LogPriority::Warn, "watch", "the watched run has no path to race");
}

}  // namespace zelvor::host
