#pragma once
// One block of the block library turned into live level elements: measures
// its height, adds the two side walls (and, for the first block of a run, the
// ground line) and builds its elements one per frame. Every element it builds
// is registered in the game manager's element array, and taken out again
// when the block is removed.

#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"
#include "engine/scene/Node.h"

namespace zelvor {

class BaseElementNode;

class BlockNode : public engine::Node {
  public:
    // Autoreleased; null when the creation step fails.
    static BlockNode* create();
    bool init() override;

    // Starts building `elements` (the library block's "elements"; not owned,
    // may be null), mirrored left to right when asked. Set the block's
    // position first: the block at height 0 is built at once.
    void initWithArray(engine::Array* elements, bool mirrored);
    // Builds the next library element, if any, and arranges the one after.
    void addNextElement();
    // One element of a kind code from two points in block coordinates
    // (already scaled), added to the block and registered. Null for a
    // zero-size element or a code that is no element kind.
    BaseElementNode* addElement(int kind, int x1, int y1, int x2, int y2, bool needFlip);
    // Unregisters the block's elements, then removes it with clean-up, which
    // also cancels the elements not built yet.
    void removeFromParent() override;
    // Every built element's movement record, in the order they were built:
    // one scheduled update for the block instead of one per element.
    void update(float dt) override;

    int getNextElementIndex() const { return nextElementIndex; }
    bool getMirrored() const { return mirrored; }
    // The kind code a library "name" builds: unknown names (and "rectWall",
    // which only the side walls use) build a rect.
    static int kindForName(const std::string& name);

  private:
    int nextElementIndex = 0;
    engine::WeakPtr<engine::Array> elementList;  // owned by the block library
    bool mirrored = false;
    std::vector<engine::RefPtr<BaseElementNode>> built;
};

}  // namespace zelvor
