#pragma once
// Verify: whether the block on the canvas passes the block validator, asked
// of a checker that the host provides (the validator runs in a process of its
// own, with an engine of its own, so that nothing it does touches the editor).

#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace zelvor {

struct VerifyResult {
    bool done = false;
    bool passable = false;
    int fewestTaps = -1;  // of the hardest way in; −1 when the block fails
    std::string way;      // the way in the route or failure is of
    // The hero's path and where it taps, in canvas units (block coordinates).
    std::vector<engine::Vec2> route;
    std::vector<engine::Vec2> taps;
    float highest = 0;  // the highest platform the hero stood on, block height
    float goal = 0;     // the top platform it had to reach
    std::string error;  // the check could not be run
};

class BlockVerifier {
  public:
    virtual ~BlockVerifier() = default;
    // Starts checking the block called `name` of `library` (the text of a
    // block library property list). A check still running is dropped. No
    // file is written for it: the editor may be running read-only.
    virtual void start(const std::string& library, const std::string& name) = 0;
    // The result once the check is over (done), else done = false.
    virtual VerifyResult poll() = 0;
    virtual void cancel() = 0;
    virtual bool busy() const = 0;
};

}  // namespace zelvor
