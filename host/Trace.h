#pragma once
// The runner's trace (JSON Lines: events as they happen, then one line per
// frame) and its summary line, and the observers that feed the trace from the
// points where the game and the engine report what happens.
//
// Everything written is a function of the run alone (never the wall clock), so
// the same seed and input give the same bytes. Numbers are written in the
// shortest form that reads back as the same float, with a '.' whatever the
// locale.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/GameManager.h"
#include "host/FrameTiming.h"

namespace engine {
class Director;
class Scene;
class UserDefault;
}  // namespace engine

namespace zelvor::host {

// --- JSON text ----------------------------------------------------------------

// The float's shortest round-trip text; -0 as 0; NaN and infinities as null.
std::string jsonNumber(float value);
// The shortest text that reads back as `value` (finite), the way std::to_chars
// writes it; for standard libraries without a float to_chars.
std::string shortestFloatText(float value);
std::string shortestDoubleText(double value);
// `value` with `decimals` digits after the '.', whatever the locale.
std::string fixedText(double value, int decimals);
// A JSON string literal: quotes, backslashes and control characters escaped,
// UTF-8 passed through.
std::string jsonString(std::string_view text);

// --- what a frame line tells ----------------------------------------------------

struct HeroState {
    float x = 0, y = 0;  // in its parent's coordinates
    float speedX = 0, speedY = 0;
    bool onGround = false;
    float rotation = 0;  // the sprite's
    bool dead = false;
};

struct FrameState {
    long frame = 0;
    std::string scene;
    std::optional<HeroState> hero;
    std::optional<int> score;
    std::optional<float> camera;
    int blocks = 0;
    size_t elements = 0;
};

// The trace's name for a scene: "transition" for a transition; else from its
// root layer "splash", "play", "shop" or "editor"; "none" without a scene and
// "other" for a scene that is none of these.
std::string sceneName(const engine::Scene* scene);

// The state of the running scene after a frame. While a transition runs, the
// hero, score and camera are those of the incoming scene (it already runs).
// Builds the game manager if nothing has yet.
FrameState observeFrame(engine::Director& director, long frame);

std::string frameLine(const FrameState& state);

// --- the trace file ---------------------------------------------------------------

class TraceWriter {
  public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Creates (or empties) the file. False, with a one-line reason, on failure.
    bool open(const std::string& path, std::string& error);
    // Hands every line (without its newline) to `sink` instead of a file: the
    // web page keeps them in memory.
    void openSink(std::function<void(const std::string& line)> sink) { sink_ = std::move(sink); }
    bool isOpen() const { return file_ != nullptr || sink_ != nullptr; }

    // The frame that events are stamped with from now on: the one about to run
    // (events during the launch belong to frame 1).
    void setFrame(long frame) { frame_ = frame; }
    long frame() const { return frame_; }

    // {"frame":F,"event":NAME<fields>}; `fields` is empty or starts with ','.
    void writeEvent(std::string_view name, const std::string& fields = {});
    void writeFrame(const FrameState& state);
    // Each frame's lines reach the file when the frame ends (a window run,
    // at the display's pace, can be followed as it plays); otherwise they
    // are written in large pieces.
    void setFlushEveryFrame(bool on) { flushEveryFrame_ = on; }

    // Flushes and closes. False, with a one-line reason, when anything written
    // was lost.
    bool finish(std::string& error);

  private:
    void writeLine(const std::string& line);

    bool flushEveryFrame_ = false;
    std::FILE* file_ = nullptr;
    std::function<void(const std::string&)> sink_;
    std::string path_;
    long frame_ = 1;
    bool failed_ = false;
};

// Writes trace events from the engine's observers (scene started, host method
// called, effect played, notice shown) and from the game's (block, jump,
// diamond, dead, game over, the editor's Verify).
class TraceObservers : public GameObserver {
  public:
    explicit TraceObservers(TraceWriter& writer) : writer_(writer) {}
    ~TraceObservers() override;
    TraceObservers(const TraceObservers&) = delete;
    TraceObservers& operator=(const TraceObservers&) = delete;

    // The engine's observers. Detach before the director goes.
    void attach(engine::Director& director);
    void detach();
    // The game's observer, once the game manager exists.
    void attachGame(GameManager& manager);

    // While muted, scene starts are not written (the splash that the launch
    // runs before a chosen first scene replaces it).
    void setSceneEventsMuted(bool muted) { scenesMuted_ = muted; }

    void onBlockStacked(const std::string& name, bool mirrored, float y) override;
    void onJump(int speed) override;
    void onDiamond() override;
    void onDead() override;
    void onGameOver(int score) override;
    void onVerify(bool passable, int fewestTaps) override;
    void onPause() override;
    void onResume() override;

  private:
    TraceWriter& writer_;
    engine::Director* director_ = nullptr;
    GameManager* manager_ = nullptr;
    bool scenesMuted_ = false;
};

// --- the summary --------------------------------------------------------------------

struct StoredSettings {
    int countDiamonds = 0;
    int highScore = 0;
    bool enabledSounds = true;
    std::string currentSkin = "hero1";
    // The assist's game speed and the best of the assisted runs; a record
    // names them only when they are not the defaults.
    int gameSpeed = 100;
    int assistHighScore = 0;
};

StoredSettings readSettings(const engine::UserDefault& store);

// What the autopilot did, for the summary of a run it played.
struct AutopilotSummary {
    int taps = 0;
    int plans = 0;
    float highest = 0;  // highest platform the hero stood on, level height
    bool heroDied = false;
};

struct Summary {
    long frames = 0;
    float designWidth = 0, designHeight = 0;
    float k = 1;
    std::string scene;
    std::optional<int> score;
    StoredSettings settings;
    double wallSeconds = 0;
    std::optional<AutopilotSummary> autopilot;  // only for a run with --autopilot
    TimingSummary timing;
};

// Everything but the wall time, from the live engine.
Summary captureSummary(engine::Director& director, long frames);

// The score of the running scene's play HUD, if it is a play scene.
std::optional<int> playScore(const engine::Scene* scene);

std::string summaryLine(const Summary& summary);

}  // namespace zelvor::host
