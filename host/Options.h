#pragma once
// The command line of build/zelvor: the game in a window by default, or the
// headless runner with --headless. This file only reads the flags and checks
// their values; files are opened by the runner, before the first frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvor::host {

// The first scene of a run.
enum class StartScene { Splash, Play, Shop, Editor };

// "splash", "play", "shop", "editor".
const char* startSceneName(StartScene scene);

struct Options {
    int windowWidth = 960;
    int windowHeight = 640;
    bool windowGiven = false;  // --window was on the command line
    bool headless = false;
    long frames = 0;  // 0: until the window closes (never with --headless)
    StartScene scene = StartScene::Splash;
    bool sceneGiven = false;
    std::string libraryFile;       // empty: the block library among the resources
    std::string resourcesDir;      // empty: the built resources
    std::string writableDir;       // empty: the per-user data folder
    std::optional<uint32_t> seed;  // none: the system's random source
    std::string inputFile;
    std::string traceFile;
    std::string screenshotFile;
    std::string replayFile;  // a recorded run to play; "best" is the kept best run
    // --export-block NAME FILE: write that block to the file and stop.
    std::string exportBlockName, exportBlockFile;
    std::string server;  // the online server's address; empty: the stored one, if any
    std::string player;  // the online player's name, given without asking
    std::string today;   // the daily climb's date; empty: the clock's
    bool summary = false;
    bool drawEveryFrame = false;  // headless: draw (and time) every frame, not only the last
    bool autopilot = false;       // taps chosen by the climbing search, as a player would
    bool help = false;
    bool version = false;
    bool verbose = false;  // debug and info lines on stderr, the platform's too
};

struct OptionsResult {
    Options options;
    // One line naming the flag at fault; empty when the command line is good.
    std::string error;
    bool ok() const { return error.empty(); }
};

// The largest window side we accept, in points; beyond it the offscreen
// picture alone would take gigabytes.
constexpr int kMaxWindowSide = 16384;
// The most frames one run may ask for (about 193 days at 60 frames a second).
constexpr long kMaxFrames = 1000000000;

// Reads the flags (without the program name). Each flag takes its value as the
// next argument or after '=' ("--frames 120", "--frames=120"); a repeated flag
// keeps its last value. --help anywhere wins over everything else.
OptionsResult parseOptions(const std::vector<std::string>& args);

// The text of --help, for the program called `program`.
std::string helpText(const std::string& program);

// `text` in single quotes for a one-line message: control characters become
// '?' and anything past 60 bytes is cut to "...".
std::string quoted(const std::string& text);

}  // namespace zelvor::host
