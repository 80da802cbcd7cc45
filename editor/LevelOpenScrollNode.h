#pragma once
// The picker's scrolling list of blocks: one row per block (a small picture
// of it and its name), dragged vertically with the finger, gliding on after a
// flick, clamped to its rows. A tap opens the block of the row under the
// finger and closes the picker; resting the pointer on a row, or holding a
// finger on it, marks it (the picker shows its whole name).
//
// Only the rows in view exist: the list keeps the blocks and builds a row as
// it scrolls into view, so a library of thousands opens and scrolls at once.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace zelvor {

class SketchNode;

class LevelOpenScrollNode : public engine::Node {
  public:
    // One block of the list: the name it opens and its record (may be null:
    // no picture then).
    struct Entry {
        std::string name;
        engine::RefPtr<engine::Dictionary> block;
    };

    static LevelOpenScrollNode* create();
    bool init() override;

    // One row per name (string objects, in order), then the stored scroll
    // position, clamped to the list.
    void addItems(engine::Array* names);
    // The same for blocks with their records.
    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry>& getEntries() const { return entries; }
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

    // On a phone: every row at least minRowHeight tall (a finger's size) and
    // its name drawn at least textSize points high, the picture growing with
    // the row. Takes effect with the next entries.
    void setReadable(float minRowHeight, float textSize);

    float getSpeed() const { return speed; }
    bool getMoved() const { return moved; }
    // Every row is this tall: a line of the rows' font.
    float getRowHeight() const { return rowHeight; }
    // The entry of the row at a point (node coordinates), or −1.
    int entryAt(const engine::Vec2& point) const;
    // The marked entry (hovered or held), or −1; told to onMarked.
    int getMarked() const { return marked; }
    void setMarked(int index);
    std::function<void(int)> onMarked;

    // The stored-settings key of the list's scroll position.
    static constexpr const char* kScrollKey = "openScrollY";
    static constexpr const char* kSpeedKey = "calculateSpeed";
    static constexpr const char* kGlideKey = "autoScroll";
    static constexpr const char* kHoldKey = "longPress";
    // The width of a row's picture, and how long a finger rests to mark a row.
    static constexpr float kPictureWidth = 64;
    static constexpr float kHoldSeconds = 0.5f;

  private:
    // Builds the rows now in view and drops the others.
    void refreshRows();
    engine::Node* buildRow(size_t index);
    SketchNode* pictureOf(size_t index);

    std::vector<Entry> entries;
    // The pictures drawn so far, by block record (the list holds the records).
    std::unordered_map<const engine::Dictionary*, engine::RefPtr<SketchNode>> pictures;
    int maxHeight = 0;
    int bkgColor = 40;
    int priority = 0;
    bool moved = false;
    bool held = false;  // this touch marked its row: lifting it opens nothing
    float speed = 0;
    float rowHeight = 0;
    float minRowHeight = 0;
    float labelScale = 0.9f;
    float pictureWidth = kPictureWidth;
    int marked = -1;
    engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener;
    engine::RefPtr<engine::EventListenerMouse> mouseListener;
};

}  // namespace zelvor
