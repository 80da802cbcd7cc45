/*
 * Builds a box node from two colour layers, the fill laid over the frame. The points pass through
 * applyBoxRule, which must run before extent is read as the size. setContentSize then writes the
 * size back into extent and builds the layers if frameLayer is null. appendLines adds the edges
 * and does not touch the layers.
 */
#include "elements/RectElementNode.h"

#include <algorithm>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/scene/Scene.h"

namespace zelvor {

RectElementNode* RectElementNode::create() {
    return engine::createAutoreleased<RectElementNode>();
}

bool RectElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("rect");
    setTag(kTagRect);
    frameLayer = nullptr;
    return true;
}

// The old layers go and frameLayer is cleared first, so that setContentSize builds a new frame and
// fill instead of resizing the old frame.
void RectElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    frameLayer = nullptr;
    applyBoxRule(a, b);
    setContentSize(engine::Size(extent.x, extent.y));
}

void RectElementNode::setContentSize(const engine::Size& size) {
    BaseElementNode::setContentSize(size);
    extent = engine::Vec2(size.width, size.height);
    if (!frameLayer.get()) {
        const float kk = k();
        auto* frame = engine::ColorLayer::create(engine::Color4B(196, 255, 255, 255), size.width,
                                                 size.height);
        if (!frame)
            return;
        frame->setAnchorPoint(engine::Vec2(0, 0));
        frame->setPosition(0, 0);
        frame->setBatchTexture(levelAtlas());
        addChild(frame);
        frameLayer = frame;
        // A box thinner than its border has no fill to show.
        const float fillW = std::max(0.0f, size.width - 6 * kk);
        const float fillH = std::max(0.0f, size.height - 6 * kk);
        if (auto* fill =
                engine::ColorLayer::create(engine::Color4B(2, 59, 88, 255), fillW, fillH)) {
            // With k() at 1, a box of 100 by 40 gets a fill of 94 by 34 at (3, 3), leaving 3 on
            // each side.
            fill->setPosition(3 * kk, 3 * kk);
            fill->setBatchTexture(levelAtlas());
            addChild(fill);
        }
    }
    frameLayer.get()->setContentSize(size);
}

void RectElementNode::appendLines() {
    appendBoxEdges();
}

}  // namespace zelvor
