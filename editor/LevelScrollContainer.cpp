/*
 * Shows a scrolling list on a dark background and clips its drawing to the container's rectangle.
 * addItems goes through addEntries, which throws out the earlier children before it builds new
 * ones, and getList finds the list again by its type. On each visit one render command is queued
 * ahead of the node's drawing and one behind it; when the renderer reaches them, they switch the
 * scissor test on and off.
 */
#include "editor/LevelScrollContainer.h"

#include "editor/LevelOpenScrollNode.h"
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"

namespace zelvor {

LevelScrollContainer* LevelScrollContainer::create() {
    return engine::createAutoreleased<LevelScrollContainer>();
}

bool LevelScrollContainer::init() {
    return engine::Node::init();
}

void LevelScrollContainer::addItems(engine::Array* names) {
    if (LevelOpenScrollNode* list = addEntries({}))
        list->addItems(names);
}

LevelOpenScrollNode* LevelScrollContainer::addEntries(
    std::vector<LevelOpenScrollNode::Entry> entries) {
    // A list handed out earlier leaves the container here, so callers must fetch the new one.
    removeAllChildren();
    const engine::Size size = getContentSize();
    if (auto* background =
            engine::ColorLayer::create(engine::Color4B(40, 40, 40, 255), size.width, size.height))
        addChild(background);
    LevelOpenScrollNode* list = LevelOpenScrollNode::create();
    if (!list)
        return nullptr;
    list->setContentSize(size);
    // The row and text minimums take effect with the next entries, so they must be set before
    // setEntries.
    if (readableRow > 0 || readableText > 0)
        list->setReadable(readableRow, readableText);
    addChild(list);
    list->setEntries(std::move(entries));
    return list;
}

LevelOpenScrollNode* LevelScrollContainer::getList() const {
    for (engine::Node* child : getChildren())
        if (auto* list = dynamic_cast<LevelOpenScrollNode*>(child))
            return list;
    return nullptr;
}

void LevelScrollContainer::visit(engine::Renderer& renderer,
                                 const engine::AffineTransform& parentTransform) {
    // The parent's transform comes down the visit itself; no stack holds it.
    beforeDraw(renderer);
    // Whatever the node and its children queue here lands between the two commands, and that is
    // what clips it.
    engine::Node::visit(renderer, parentTransform);
    afterDraw(renderer);
}

void LevelScrollContainer::beforeDraw(engine::Renderer& renderer) {
    // The commands run during the renderer's flush of this same frame; the
    // weak handle keeps them harmless should the container be gone by then.
    engine::WeakPtr<LevelScrollContainer> self(this);
    renderer.addCustomCommand([self, &renderer] {
        if (LevelScrollContainer* container = self.get())
            container->onBeforeDraw(renderer);
    });
}

void LevelScrollContainer::afterDraw(engine::Renderer& renderer) {
    engine::WeakPtr<LevelScrollContainer> self(this);
    renderer.addCustomCommand([self, &renderer] {
        // Should the container go after its first command has run, the scissor must still be
        // switched off, or later drawing would stay clipped.
        if (LevelScrollContainer* container = self.get())
            container->onAfterDraw(renderer);
        else
            renderer.disableScissor();
    });
}

engine::Rect LevelScrollContainer::getScissorRect() const {
    const engine::Vec2 origin = convertToWorldSpace(getAnchorPointInPoints());
    float sx = 1, sy = 1;
    // Without a view both factors stay 1. With factors of 2, an origin of (10, 20) and a size of
    // 300 by 200 give (20, 40, 600, 400).
    if (const engine::View* view = engine::Director::getInstance()->getView()) {
        sx = view->getScaleX();
        sy = view->getScaleY();
    }
    const engine::Size size = getContentSize();
    return engine::Rect(origin.x * sx, origin.y * sy, size.width * sx, size.height * sy);
}

void LevelScrollContainer::onBeforeDraw(engine::Renderer& renderer) {
    renderer.enableScissor(getScissorRect());
}

void LevelScrollContainer::onAfterDraw(engine::Renderer& renderer) {
    renderer.disableScissor();
}

}  // namespace zelvor
