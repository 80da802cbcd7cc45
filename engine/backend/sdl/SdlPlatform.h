#pragma once
// The desktop: one SDL window, the fixed-step frame loop, and the SDL
// backends wired into a director.
//
// The simulation only ever advances in whole frames of the director's
// interval (1/60 s), as many as the frame clock says are due, and only the
// last frame of a burst is drawn. Losing focus or being minimised sends the application to the
// background; closing the window ends the run.

#include <functional>
#include <string>

#include "engine/director/FrameClock.h"

namespace engine {

class Application;
class Director;

struct DesktopOptions {
    std::string resourceRoot;  // the game's resources
    std::string writablePath;  // settings store and writable copies
    // When set, the window starts with this frame size (and windowTitle)
    // instead of the one the application makes at launch.
    int windowWidth = 0;
    int windowHeight = 0;
    std::string windowTitle = "Zelvor";
    // The window's icon, a PNG (empty or unreadable: the system's default).
    std::string iconFile;
    // The file of the writable folder where the window's size, position and
    // fullscreen state are remembered between starts (empty: not
    // remembered). Not read when windowWidth is set.
    std::string windowStateFile;
    // The debug line with draw calls per frame (key D toggles it).
    bool showDrawCalls = false;
    // Stop after this many frames (0 = run until the window closes).
    long maxFrames = 0;
    // A replay: the game hears none of the player's input and never goes to
    // the background (the recording says when it did); Escape or closing the
    // window ends it.
    bool replay = false;
    // Frames before this one run as fast as they can, drawn now and then,
    // before the loop keeps real time (a replay skipping the runs before the
    // one worth watching).
    long fastUntilFrame = 0;
    // Runs once just before the application launches, with its view in place.
    std::function<void(Director&)> beforeLaunch;
    // Runs once after launch, before the first frame (e.g. to pick a scene).
    std::function<void(Director&)> afterLaunch;
    // Runs every simulation frame, drawn or not: the director's step with
    // the host's work around it (unset: the step alone).
    std::function<void(Director&, bool draw)> runFrame;
    // Runs once at the end, the loop's or a failed launch's, while the
    // director still exists.
    std::function<void(Director&)> beforeShutdown;
};

// Exit codes of runDesktop besides 0 (closed normally).
constexpr int kDesktopLaunchFailed = 1;
constexpr int kDesktopNoDisplay = 3;  // nothing to open a window on: run headless instead

// Opens the window, launches `app` and runs until the window closes.
int runDesktop(Application& app, const DesktopOptions& options);

}  // namespace engine
