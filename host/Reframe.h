#pragma once
// A new window shape while the game runs (a phone turned): the game is laid
// out for its frame when each screen is built, so a new frame takes effect by
// building the screen again. That loses nothing on the start screen and in
// the shop; a run in progress pauses and keeps its frame until it is over
// (the game over screen is left as it is, too); the editor is built again
// with its block, its history and its view once nothing is half done there.

#include "engine/core/Math.h"

namespace engine {
class Director;
}

namespace zelvor::host {

enum class Reframed {
    Now,    // the screen was built again for the new frame
    Later,  // not now (a run, a game over, a scene change under way): ask again
};

// Lays the running screen out for `frame` (design points, as --window) when
// that loses nothing; pauses a running run.
Reframed reframe(engine::Director& director, engine::Size frame);

// Where the player is, for a host's manners (keeping the screen on during a
// run, a buzz at its end).
enum class RunState {
    Elsewhere = 0,  // the splash, the shop, the editor
    Start = 1,      // the start screen
    Running = 2,
    Paused = 3,
    Over = 4,  // the game over screen
};
RunState runState(engine::Director& director);

}  // namespace zelvor::host
