#pragma once
// The window run: the host's side of the desktop. Calls the game's entry hook,
// opens the window through the SDL platform and puts up the chosen scene.
// Scripted input, the screenshot of the last drawn frame and the summary work
// here too; a trace needs --headless.
//
// Without a display (a server, CI) it says so in one line and runs a short
// headless demo instead, which writes a screenshot and says where.

#include <cstdio>
#include <string>

#include "host/Runner.h"

namespace zelvor::host {

// Frames of the demo that stands in for a window when there is no display.
constexpr long kDemoFrames = 240;
// The demo's tap that starts the run, and where it goes in the window.
constexpr long kDemoTapFrame = 60;

// Returns the exit status (0, 1 when the game could not start, or the demo's).
int runWindow(RunSetup& setup, std::FILE* out, std::FILE* err);

// The demo run made from a window run's setup: headless, the play scene unless
// a scene was chosen, kDemoFrames unless --frames was given, a tap at
// kDemoTapFrame unless --input was given, and the screenshot at `screenshot`
// unless --screenshot was given.
RunSetup demoSetup(const RunSetup& windowSetup, const std::string& screenshot);

}  // namespace zelvor::host
