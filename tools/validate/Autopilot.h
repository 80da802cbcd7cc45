#pragma once
// A player that never misses: it climbs a run of the game through the same
// tap search the block validator uses. Whenever the hero stands and no route
// is being followed, it searches the fewest taps from there to the top of
// the next block (over the elements of the running level, blocks still
// being built excepted, and the side walls of the blocks still to come),
// then taps on the planned frames. It checks the hero against the planned
// path every frame and plans again the moment they part, and again from the
// next standing frame once a new block above has been built.
//
// Taps go in like a player's: a touch down queued for the frame, its touch
// up for the next one, at a point of the screen no button covers. The first
// tap of a run starts it through the main menu overlay.
//
// Use: call onFrame(director) once before every director step.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "tools/validate/ClimbSearch.h"

namespace engine {
class Director;
}

namespace zelvor {

class HeroNode;
class PlayLevelLayer;

class Autopilot {
  public:
    struct Stats {
        long frames = 0;       // onFrame calls
        int taps = 0;          // touches queued
        int plans = 0;         // searches run
        int plansReached = 0;  // searches that found the way to their goal
        int deviations = 0;    // plans dropped because the hero left the planned path
        double searchSeconds = 0;
        float highestFoot = 0;  // highest platform the hero stood on
        bool heroDied = false;
        long deathFrame = 0;
        long longestWait = 0;  // most frames without a plan while standing
        int replans = 0;       // plans dropped because a new block was stacked
    };

    // The search limits it plays with: highest first, so a way up is found soon.
    static ClimbLimits defaultLimits();

    explicit Autopilot(const ClimbLimits& limits = defaultLimits());

    // Looks at the running play scene and queues this frame's touches.
    void onFrame(engine::Director& director);

    const Stats& getStats() const { return stats_; }

    // The touch id the autopilot uses, apart from a script's.
    static constexpr int kTouchId = 7;

  private:
    struct Plan {
        long root = 0;  // the onFrame count at which the search started
        std::vector<long> taps;
        size_t next = 0;
        long arrival = 0;
        std::vector<engine::Vec2> path;
        int stackTop = 0;  // the level's next block height when planned
    };

    void tap(engine::Director& director);
    // True when a plan is being followed this frame (the hero is where it was expected).
    bool follow(engine::Director& director, const HeroNode& hero);
    void plan(engine::Director& director, PlayLevelLayer& level, const Standing& standing);

    ClimbLimits limits_;
    Stats stats_;
    bool hasPlan_ = false;
    Plan plan_;
    bool releasePending_ = false;
    bool started_ = false;
    long retryAt_ = 0;
    long waitingSince_ = -1;
};

}  // namespace zelvor
