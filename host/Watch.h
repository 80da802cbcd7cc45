#pragma once
// Watching a board's run inside the game: its record is played as
// `--replay` plays it — its seed, its first scene, its stored settings in a
// scratch folder of its own, its input frame by frame — on the player's
// screen, with a "Watching NAME" line. Meanwhile the player's own input
// goes here, not to the game: Escape (or LEAVE) goes back, R (or RACE THIS)
// makes the run the ghost the next climbs race. A window goes faster through
// the session's runs before the one it kept. The player's store, files,
// random draws and online client are set aside untouched and come back when
// the watch ends; the recorder of the player's runs starts afresh then.

#include <memory>
#include <string>

#include "common/Helpers.h"
#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/director/Director.h"
#include "host/BestRun.h"
#include "online/Ghost.h"

namespace zelvor {
class GhostNode;
class OnlineClient;
class PlayLevelLayer;
}  // namespace zelvor

namespace zelvor::host {

class HostSession;

class RunWatch {
  public:
    // Starts watching `record` (whose run: `name`) from the next frame, or
    // returns null with `why` set to a short line (a damaged record, another
    // version of the game's rules, another block library or window size).
    // `library` is the block library the game plays.
    static std::unique_ptr<RunWatch> begin(const std::string& record, const std::string& name,
                                           const LibraryIdentity& library,
                                           engine::Director& director, HostSession& session,
                                           std::string& why);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // After every watched frame.
    void afterFrame(engine::Director& director);
    // The run has been played to its end, or the player left it.
    bool done() const { return leaving_; }
    // Puts back everything set aside; the ghost chosen with Race this is kept
    // then. The caller starts the player's fresh scene.
    void end();

    const std::string& name() const { return name_; }
    bool racing() const { return race_; }
    // The path of the watched run's best try so far.
    GhostPath racedPath() const;

  private:
    RunWatch() = default;
    void hear(const engine::Director::InputEvent& e);
    bool hits(const char* labelName, engine::Vec2 p) const;
    void race();
    void noteLevel();
    // Plays faster until the kept run starts (or back to the run's speed).
    void skipSpeed(bool on);

    engine::Director* director_ = nullptr;
    HostSession* session_ = nullptr;
    std::string name_;
    RecordedRun run_;
    InputScript script_;
    std::string scratch_;
    long frames_ = 0;
    bool leaving_ = false;
    bool race_ = false;
    bool ended_ = false;
    double speed_ = 1;  // the run's own game speed
    bool skipping_ = false;
    // What the watch set aside.
    RandomState random_;
    OnlineClient* online_ = nullptr;
    int countTry_ = 0;
    bool sounds_ = true;
    engine::RefPtr<engine::Dictionary> skins_;
    // The try being played and the best one before it.
    engine::RefPtr<GhostNode> ghost_;
    int ghostScore_ = -1;
    GhostPath bestPath_;
    int bestScore_ = -1;
};

}  // namespace zelvor::host
