#pragma once
// The ghost: a see-through hero running the path of a chosen run beside the
// player's (by default the player's own best). It is drawn from positions
// recorded while that run was played (or replayed), one for every frame its
// hero moved, and it never touches the game: no collision, no pick-up, no
// sound, no random draw, so a run plays the same with the ghost or without.
//
// The node also records the live hero's path, and when the run sets a new
// best that path becomes the next run's ghost ("best-ghost.txt").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

class HeroNode;
class PlayLevelLayer;

inline constexpr const char* kBestGhostFile = "best-ghost.txt";
// The path of a board's run chosen with "Race this"; raced before one's own best.
inline constexpr const char* kRaceGhostFile = "race-ghost.txt";
// The stored name of whose run that is.
inline constexpr const char* kRaceGhostNameKey = "raceGhostName";
// The stored switch (on unless set off; key G).
inline constexpr const char* kGhostSettingKey = "ghostEnabled";
// The most frames a kept path holds (a little over two hours).
inline constexpr size_t kMaxGhostFrames = 500000;

struct GhostPath {
    // Level points, the hero's position after each frame it moved, from its
    // play scene's first frame on.
    std::vector<engine::Vec2> points;
};

// "zelvor ghost 1\n" then one "X Y" line per frame.
std::string formatGhost(const GhostPath& path);
std::optional<GhostPath> parseGhost(std::string_view text);

bool ghostEnabled();
// G: the ghost on or off (stored).
void toggleGhost();

class GhostNode : public engine::Node {
  public:
    // Added to a new play level, beside its hero.
    static GhostNode* attachTo(PlayLevelLayer* level, HeroNode* hero);
    bool initWithHero(HeroNode* hero);
    // The ghost of a play level, if it has one.
    static GhostNode* of(PlayLevelLayer* level);

    // After every frame's updates.
    void step();
    // The run is over; a new best keeps its path for the next run's ghost.
    void runEnded(bool newBest);

    const GhostPath& recorded() const { return recorded_; }
    bool isShowing() const;

    // The path the next play scenes race instead of the player's own best
    // (the run of `whose`, watched on a board), kept in the writable folder
    // until another is chosen. False when it cannot be kept.
    static bool raceThis(const GhostPath& path, const std::string& whose);
    // Whose run is raced instead of one's own best ("" when none).
    static std::string racedName();
    // Back to racing one's own best.
    static void raceOwnBest();

  private:
    engine::WeakPtr<HeroNode> hero_;
    engine::WeakPtr<engine::Sprite> image_;
    GhostPath shown_;
    GhostPath recorded_;
    uint32_t seenUpdates_ = 0;
};

}  // namespace zelvor
