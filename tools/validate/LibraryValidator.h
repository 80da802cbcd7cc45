#pragma once
// Checks a block library the way the game will use it: each block is built
// with the game's own block assembly and climbed by the tap search, entered
// the ways the endless level can hand it the hero (standing on the ground
// line as the first block of a run, or on the top platform of any block that
// can come before it, mirrored or not), and its border types are compared
// with what the editor's save computes for the same elements.

#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/scene/Scene.h"
#include "tools/validate/ClimbSearch.h"

namespace engine {
class Director;
}

namespace zelvor {

// What the editor's save makes of a block's elements.
struct BorderCheck {
    std::string storedDown, storedUp;  // as the library has them (empty: missing)
    std::string savedDown, savedUp;    // as saving the same elements computes them
    bool typesMatch = false;
    // The first element that saving would write differently ("%.0f"
    // coordinates, lower-left corner first for boxes, the kind built).
    std::string firstRewrite;
    int rewrites = 0;
};

// One way into a block.
struct BlockEntry {
    std::string label;   // "ground", "after a left top" or "after a right top"
    std::string before;  // the block below whose top the hero starts on, if any
    std::string above;   // the block stacked on top meanwhile, if any
    bool mirrored = false;
    float base = 0;  // the block's bottom, level height
    float goal = 0;  // feet on the top platform, level height
    ClimbResult result;
    bool replayed = false;  // the route was played again in a scene, frame by frame
    bool replayAgrees = false;
    double seconds = 0;  // search and replay
};

struct BlockReport {
    std::string name;
    int index = 0;
    int height = 0;         // the block's height in play (its rects)
    float topPlatform = 0;  // top of its highest platform, block height
    BorderCheck border;
    std::vector<BlockEntry> entries;
    std::string problem;  // a block that could not be checked at all

    bool climbable() const;
    bool passed() const { return problem.empty() && border.typesMatch && climbable(); }
};

struct ValidatorOptions {
    ClimbLimits limits;
    bool replay = true;        // play each found route again in a scene to confirm it
    bool recordPaths = false;  // keep the hero's path of each route found (the editor draws it)
    // Only the blocks with these names (all when empty); every block still
    // counts as a block that can come before them.
    std::vector<std::string> only;
    // Blocks checked side by side in this many copies of the process (see
    // Workers.h); the reports come in file order all the same.
    int workers = 1;
};

class LibraryValidator {
  public:
    // The director must be live at k = 1 and stay so while this exists.
    explicit LibraryValidator(engine::Director& director);
    ~LibraryValidator();
    LibraryValidator(const LibraryValidator&) = delete;
    LibraryValidator& operator=(const LibraryValidator&) = delete;

    // Every block of `library` (a dictionary with "blocks"), in file order.
    std::vector<BlockReport> validate(engine::Dictionary* library,
                                      const ValidatorOptions& options = {});

  private:
    struct Ledge;
    BorderCheck checkBorders(engine::Dictionary* block, float* topPlatform);
    // The top platforms blocks can hand the hero over from, and the lowest
    // platforms of the blocks that can be stacked next, each way they turn.
    void collectLedges(engine::Array* blocks);
    // The distinct ways the next block can start above a block whose top
    // leans on `upType` (as the level remembers it).
    std::vector<const Ledge*> nextBlocks(const std::string& upType) const;
    void clearStage();
    // Builds a block at y through the game's block assembly and waits until
    // all its elements exist.
    class BlockNode* addBlock(engine::Array* elements, float y, bool mirrored);
    BlockEntry climb(const std::string& label, bool mirrored, float base, float goal,
                     const Standing& start, float lostBelow, const ValidatorOptions& options);
    // One block of the library, every way in.
    BlockReport checkBlock(engine::Array* blocks, size_t index, const ValidatorOptions& options);

    engine::Director& director_;
    engine::RefPtr<engine::Scene> scene_;
    engine::RefPtr<engine::Layer> stage_;
    std::vector<Ledge> shelves_;
    std::vector<Ledge> bottoms_;
};

// The opposite wall, as the endless level mirrors an up type: "left" for
// "right", "right" for anything else.
std::string mirroredType(const std::string& type);

}  // namespace zelvor
