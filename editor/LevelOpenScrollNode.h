#pragma once
// The picker's scrolling list of block names: one row per block, dragged
// vertically with the finger, gliding on after a flick, clamped to its rows.
// A tap opens the block of the row under the finger and closes the picker.

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace zelvor {

class LevelOpenScrollNode : public engine::Node {
  public:
    static LevelOpenScrollNode* create();
    bool init() override;

    // One row per name (string objects, in order), then the stored scroll
    // position, clamped to the list.
    void addItems(engine::Array* names);
    // Opens the block of every row that contains point (node coordinates).
    void openLevel(const engine::Vec2& point);
    // Scheduled every 1/60 s: speed measurement while a finger is down, and
    // the glide after release.
    void calculateSpeed(float dt);
    void autoScroll(float dt);

    // Clamps y to the rows: 0 shows the first row at the top, max height −
    // content height the last row at the bottom.
    using engine::Node::setPosition;
    void setPosition(const engine::Vec2& position) override;

    virtual int getMaxHeight() const { return maxHeight; }
    virtual void setMaxHeight(int h) { maxHeight = h; }
    virtual int getBkgColor() const { return bkgColor; }
    virtual void setBkgColor(int c) { bkgColor = c; }
    virtual int getPriority() const { return priority; }
    virtual void setPriority(int p) { priority = p; }
    virtual bool onTouchBegan(engine::Touch* touch);
    virtual void onTouchMoved(engine::Touch* touch);
    virtual void onTouchEnded(engine::Touch* touch);
    virtual void onTouchCancelled(engine::Touch* touch);

    float getSpeed() const { return speed; }
    bool getMoved() const { return moved; }

    // The stored-settings key of the list's scroll position.
    static constexpr const char* kScrollKey = "openScrollY";
    static constexpr const char* kSpeedKey = "calculateSpeed";
    static constexpr const char* kGlideKey = "autoScroll";

  private:
    int maxHeight = 0;
    int bkgColor = 40;
    int priority = 0;
    bool moved = false;
    float speed = 0;
    engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener;
    engine::RefPtr<engine::EventListenerMouse> mouseListener;
};

}  // namespace zelvor
