#pragma once
// The abstract level element: built from two points, carries its collision
// lines, reports its points in level coordinates and records its movement
// every frame.

#include <cmath>
#include <string>
#include <vector>

#include "elements/Line.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {
class Sprite;
}

namespace zelvor {

class BaseElementNode : public engine::Node {
  public:
    bool init() override;  // the common creation step; schedules update()

    virtual bool getNeedFlip() const { return needFlip; }
    virtual void setNeedFlip(bool v) { needFlip = v; }
    // Builds the element from two points in its future parent's coordinates.
    virtual void initWithPoints(const engine::Vec2& a, const engine::Vec2& b) = 0;
    // The first point in level coordinates (adds a block parent's position).
    virtual engine::Vec2 getP1() const;
    virtual engine::Vec2 getP2() const { return getP1() + extent; }
    // Appends the kind's collision lines; called once, after adding to the parent.
    void initLines();
    const std::vector<Line>& getLines() const { return lines; }
    // The hero touched one of this element's pickup lines.
    virtual void contact() {}

    engine::Vec2 getDelta() const { return delta; }
    void setIsActive(bool v);
    bool getIsActive() const { return isActive; }
    engine::Vec2 getExtent() const { return extent; }

    // The per-frame movement record (recordMovement), from the element's own
    // update or, inside a block, from the block's.
    void update(float dt) override;
    void recordMovement() {
        // Still since a record that found it still: this one would find the same.
        if (!moving)
            return;
        // (0, 0) reads as "not seen yet", so an element parked at the origin
        // never reports a jump from nowhere.
        const engine::Vec2 position = getPosition();
        if (lastPosition.isZero())
            lastPosition = position;
        delta = position - lastPosition;
        lastPosition = position;
        moving = !(delta.isZero() && !std::signbit(delta.x) && !std::signbit(delta.y));
    }
    using engine::Node::setPosition;
    void setPosition(const engine::Vec2& position) override {
        engine::Node::setPosition(position);
        moving = true;
    }

    // The sprite atlas the level's sprites are drawn from (null without it):
    // colour layers drawn through its white texel batch with them.
    static engine::Texture2D* levelAtlas();

  protected:
    // The kind's own lines, appended to `lines`.
    virtual void appendLines() = 0;
    // The box rule: lower-left corner (cut to integers) and whole-number size.
    void applyBoxRule(const engine::Vec2& a, const engine::Vec2& b);
    // The point rule: position a, extent b − a.
    void applyPointRule(const engine::Vec2& a, const engine::Vec2& b);
    // The current level skin's frame skin + suffix ("skin2" + "_thorn.png"),
    // autoreleased; null when the atlas lacks it (the element then goes
    // without that image but keeps its lines).
    static engine::Sprite* createSkinSprite(const std::string& suffix);
    // The box's four solid edges (bottom, left, right, top), each reaching
    // 2·k past the corners so that no probe slips through a corner.
    void appendBoxEdges();

    engine::Vec2 extent;
    engine::Vec2 lastPosition;
    engine::Vec2 delta;
    bool isActive = true;
    std::vector<Line> lines;
    bool needFlip = false;
    bool moving = true;  // the next record may find a movement
};

}  // namespace zelvor
