#pragma once
// The version of the game's rules. A run is a function of its seed and its
// input only while the rules stay the same, so every kept run names the
// version it was played by, and a replay, here or on a server, refuses a run
// of another version instead of playing it wrong. Raise it with any change
// that makes a seeded run play differently: whenever a golden trace would
// have to be recorded again.

namespace zelvor {

inline constexpr int kSimulationVersion = 1;

}  // namespace zelvor
