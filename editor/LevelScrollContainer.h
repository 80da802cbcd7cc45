#pragma once
// A node the size of the picker's inner area that clips everything it and
// its children draw to its own rectangle on screen: two custom render
// commands around its drawing switch the scissor test on and off.

#include <vector>

#include "editor/LevelOpenScrollNode.h"
#include "engine/data/Value.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace zelvor {

class LevelScrollContainer : public engine::Node {
  public:
    static LevelScrollContainer* create();
    bool init() override;

    // Replaces the content by a dark background and a list of the names
    // (string objects, in order).
    void addItems(engine::Array* names);
    // The same for blocks with their records; returns the list (null on failure).
    LevelOpenScrollNode* addEntries(std::vector<LevelOpenScrollNode::Entry> entries);
    LevelOpenScrollNode* getList() const;
    // Every list made from now on gets finger-sized rows (see
    // LevelOpenScrollNode::setReadable); 0, 0 leaves them as they are.
    void setReadable(float minRowHeight, float textSize) {
        readableRow = minRowHeight;
        readableText = textSize;
    }

    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentTransform) override;

    // Queue the clipping commands; they run when the renderer reaches them,
    // later in the same frame.
    void beforeDraw(engine::Renderer& renderer);
    void afterDraw(engine::Renderer& renderer);
    // Scissor on at the container's rectangle in the view's pixels, and off.
    void onBeforeDraw(engine::Renderer& renderer);
    void onAfterDraw(engine::Renderer& renderer);

    // The container's rectangle on screen in the view's pixels: its world
    // origin and content size times the view's scale factors.
    engine::Rect getScissorRect() const;

  private:
    float readableRow = 0;
    float readableText = 0;
};

}  // namespace zelvor
