#pragma once
// The player's character: runs left and right on its own, turns at walls,
// falls under gravity and jumps on a tap. Each frame it sweeps four probe
// segments along its movement against the elements' collision lines and
// reacts to what they cross. Speeds are points per frame, angles degrees per
// frame; the frame time is never used.

#include <cstdint>
#include <vector>

#include "elements/ElementLines.h"
#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/core/SegmentFan.h"
#include "engine/data/Value.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

class BaseElementNode;

// The hero's rules, in points per frame on a layout of k() == 1.
inline constexpr float kTapJumpSpeed = 11;  // a tap's jump
inline constexpr float kPadJumpSpeed = 17;  // a jump pad's
inline constexpr float kGravity = 0.5f;     // speed lost each frame off the ground

// The speed of a tap's jump on the running layout.
int tapJumpSpeed();

// Told of the hero's spring jumps (those faster than a tap's): the world
// it runs in leaves a trail behind them.
class JumpObserver {
  public:
    virtual ~JumpObserver() = default;
    // The trail to follow the hero from here on; null for none.
    virtual engine::Node* trailForSpringJump() = 0;
};

class HeroNode : public engine::Node {
  public:
    // Autoreleased; null when the creation step fails.
    static HeroNode* create();
    bool init() override;

    // Starts a jump with `speed` points per frame, but only while standing on
    // the ground and not rising.
    void jump(int speed);
    void left();
    void right();
    void stopLeft();
    void stopRight();
    bool goToLeft() const;
    // The nearest multiple of 90 degrees, 0 to 360 (360 stays 360).
    static int getRotation90(int angle);
    // End of a teleport travel: the hero shows again and moves on its own.
    void endTeleport();
    void alive();
    // One dust puff behind the hero (only every fourth call, only on the ground).
    void addParticle(int dx);
    // The collision pass over `array` for the movement from → to. Sets the
    // touch flags, hit points and platform delta, may turn, launch or kill the
    // hero and collect pickups. Returns the teleport target met, or (0, 0).
    // Allocates nothing itself.
    engine::Vec2 checkContactForArray(engine::Array* array, const engine::Vec2& from,
                                      const engine::Vec2& to);
    // For a look-ahead over elements whose lines stay as they are while it
    // runs: its pass then works its lines out again only when the array
    // changes, whatever lines other elements get meanwhile.
    void setElementLinesFixed(bool fixed) { elementLinesFixed = fixed; }
    // A look-ahead hero: its lines are fixed as above, and it leaves out
    // what only shows or sounds (dust, the jump's sound, the spin), which
    // never changes where it goes. A death can be taken back (revive), so
    // that one hero and its prepared lines serve a whole search.
    void setLookahead(bool on) {
        lookahead = on;
        elementLinesFixed = on;
    }
    // A dead look-ahead hero alive again, to be put somewhere by setMotion.
    void revive();
    // Plain: the world that holds the hero, which clears it before it goes.
    void setJumpObserver(JumpObserver* observer) { jumpObserver = observer; }
    // Ends the run: burst, shake, game over. Only the first call acts.
    void dead();

    void update(float dt) override;

    bool getIsDead() const { return isDead; }
    float getSpeedX() const { return speedX; }
    float getSpeedY() const { return speedY; }
    bool getOnGround() const { return onGround; }
    bool getTouchLeft() const { return touchLeft; }
    bool getTouchRight() const { return touchRight; }
    bool getTouchUp() const { return touchUp; }
    engine::Vec2 getLeftHit() const { return leftHit; }
    engine::Vec2 getRightHit() const { return rightHit; }
    engine::Vec2 getUpHit() const { return upHit; }
    engine::Vec2 getDownHit() const { return downHit; }
    engine::Vec2 getTeleportTarget() const { return teleportTarget; }
    engine::Vec2 getPlatformDelta() const { return platformDelta; }
    // The frames the hero has moved in (its update ran): what a ghost
    // counts its path by.
    uint32_t getUpdateCount() const { return updateCount; }
    engine::Sprite* getSprite() const { return sprite.get(); }
    engine::Node* getTrail() const { return trail.get(); }
    bool getSnapsRotation() const { return snapsRotation; }
    int getMargin() const { return margin; }
    // Shared by every hero for the life of the process; wraps around.
    static uint32_t getDustCounter();
    // Back to the count a process starts with: for a host that replays one
    // recorded session after another in one process, each as it was played.
    static void resetDustCounter();

    // Everything the hero's next steps depend on, but whether it is dead and
    // the actions it runs: a look-ahead puts a moment back with it instead
    // of playing up to that moment again.
    struct Motion {
        engine::Vec2 position;
        float speedX = 0, speedY = 0;
        bool onGround = false, wasOnGround = false;
        bool touchLeft = false, touchRight = false, touchUp = false;
        engine::Vec2 leftHit, rightHit, upHit, downHit;
        engine::Vec2 teleportTarget, platformDelta;
        float rotation = 0;  // the sprite's
    };
    Motion getMotion() const;
    void setMotion(const Motion& m);

  private:
    enum class Probe { Left, Right, Up };
    // The probes' places in the pass's segment fan, in the order they are asked.
    static constexpr int kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kProbes = 4;
    // The prepared lines of `array`, kept from pass to pass.
    ElementLines& linesFor(const engine::Array* array);
    // One element's lines from its `from`th on, read from the element as it
    // is now, against the probes; stops where a pickup ends the element.
    void contactWithLines(BaseElementNode* element, const engine::SegmentFan& fan, size_t from,
                          engine::Vec2& result);
    // The pass from array index `start` on, reading the array as it is.
    engine::Vec2 contactFrom(engine::Array* array, size_t start, const engine::SegmentFan& fan,
                             engine::Vec2& result);
    // One line of `element` against the probes in their order; false when a
    // pickup ends the element for this pass.
    bool probeLine(BaseElementNode* element, bool sidesCount, const engine::SegmentFan& fan,
                   const engine::FanLine& line, const engine::SegmentFan::LineQuery& q,
                   int lineType, engine::Vec2& result);
    // A side or upward probe crossed a line of `element`; false when a pickup
    // ends the element for this pass.
    bool sideProbeHit(Probe probe, BaseElementNode* element, int lineType, const engine::Vec2& hit,
                      engine::Vec2& result);
    // The downward probe crossed a line of `element`; false as above.
    bool downProbeHit(BaseElementNode* element, int lineType, const engine::Vec2& hit,
                      engine::Vec2& result);

    uint32_t updateCount = 0;
    engine::RefPtr<engine::Sprite> sprite;
    bool isDead = false;
    bool snapsRotation = true;
    bool touchLeft = false;
    bool touchRight = false;
    bool touchUp = false;
    bool onGround = false;
    bool wasOnGround = false;
    engine::Vec2 teleportTarget;
    engine::Vec2 leftHit;
    engine::Vec2 rightHit;
    engine::Vec2 upHit;
    engine::Vec2 downHit;
    int32_t margin = 5;
    float speedY = 0;
    float speedX = 0;
    engine::Vec2 platformDelta;
    engine::WeakPtr<engine::Node> trail;  // belongs to the play level
    JumpObserver* jumpObserver = nullptr;
    ElementLines contactLines[2];
    int newestLines = 0;
    ElementLines::Marks lineMarks;    // the pass's sweep over the prepared lines
    std::vector<uint32_t> crossList;  // or, over fixed lines, the lines in reach
    float drift = 0;                  // gravity on the layout, once asked
    bool passDisturbed = false;       // a reaction of this pass reached beyond the hero
    bool elementLinesFixed = false;
    bool lookahead = false;
};

}  // namespace zelvor
