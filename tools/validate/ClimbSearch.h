#pragma once
// Climbing by search: which taps take the hero from where it stands up to a
// platform higher up. The search plays the game's own hero against the
// game's own elements and collision pass; it only decides when to tap.
//
// A tap matters only on a frame that ends with the hero on the ground and
// not rising, so the choices are few: at each such frame, tap or not. The
// search goes breadth first over the number of taps, so the first route it
// finds has the fewest. Each branch is played on a look-ahead hero of its
// own, outside every scene, with the game manager pointed at the searched
// elements for as long as the search runs; the game itself sees nothing of
// it (no sounds, no events, no shake or game over, no diamonds).

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/data/Value.h"

namespace zelvor {

class HeroNode;

// A frame after which the hero can take a tap: on the ground, not rising,
// not travelling through a teleport. Positions are level coordinates.
struct Standing {
    engine::Vec2 position;
    float speedX = 0;
    float speedY = 0;  // 0, or −0.5·k when a low ceiling touches the hero
};

// The hero's state as a standing one; false while it is in the air, rising,
// teleporting or dead.
bool standingOf(const HeroNode& hero, Standing* out);

struct ClimbGoal {
    // Success: standing with the hero's feet at least this high.
    float footHeight = 0;
    // A hero whose centre drops below this has fallen out of what is searched.
    float lostBelow = -1.0e9f;
};

struct ClimbLimits {
    long frameBudget = 600000;  // hero steps for the whole search
    int maxAirFrames = 900;     // steps without standing before a branch is given up
    int maxTaps = 100;
    // The budget and the taps above are for a climb up to this high; a taller
    // climb gets them in proportion to its height, so that a tall block is
    // not called unclimbable only for being tall. 0: the limits as they are.
    float budgetHeight = 1200;
    // Try the highest standing frames first instead of the fewest taps: finds
    // a way up sooner, not the shortest one (the autopilot's choice).
    bool highestFirst = false;
};

// The route found: to the goal when `reached`, else to the highest place the
// hero stood on.
struct ClimbResult {
    bool reached = false;
    int taps = 0;
    // Frames after the start at which to tap: a tap at t is a touch that comes
    // in before step t + 1 and lifts before step t + 2.
    std::vector<long> tapFrames;
    long arrivalFrame = 0;  // steps from the start until the hero stands at the goal
    Standing arrival;
    // With recordPath: the hero's position after each step 1 … arrivalFrame.
    std::vector<engine::Vec2> path;

    // What the search saw, for a report.
    float highestFoot = 0;    // highest feet the hero stood on
    float highestCentre = 0;  // highest the hero's centre went
    long framesSimulated = 0;
    int standings = 0;  // distinct standing frames found
    int deaths = 0;     // branches that ended on a thorn
    bool budgetSpent = false;
};

// Searches the fewest taps (or, with highestFirst, any taps) from `start` to the goal. `elements`
// are the elements the hero meets, in the order of the game's element array (the order decides ties
// in the collision pass); diamonds are left out, since they never change the hero's motion. Needs
// the live engine and the game manager; leaves both as they were.
ClimbResult searchClimb(const engine::Array* elements, const Standing& start, const ClimbGoal& goal,
                        const ClimbLimits& limits = {}, bool recordPath = false);

}  // namespace zelvor
