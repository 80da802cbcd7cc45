/*
 * Scales library entries by k() and turns them into child elements. initWithArray measures the
 * rectangles first, because the side walls need the height, then starts the chain in
 * addNextElement and adds the walls. That chain loops at height 0 and otherwise continues through
 * an action on this node. Everything built passes through addElement, which keeps the children,
 * the built list and the game manager's array in step.
 */
#include "play/BlockNode.h"

#include <algorithm>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/actions/Action.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

constexpr int kElementZ = 10;
constexpr float kBuildInterval = 1.0f / 60.0f;  // one element per frame

// The four coordinates and the name of a library element; false when a key is missing.
struct LibraryEntry {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string name;
};

// On false, out is left untouched. A null object or one that is no dictionary fails the cast and
// is refused too.
bool readEntry(engine::Ref* object, LibraryEntry& out, bool needName) {
    auto* dict = dynamic_cast<engine::Dictionary*>(object);
    if (!dict)
        return false;
    const engine::String* x1 = dict->stringForKey("x1");
    const engine::String* y1 = dict->stringForKey("y1");
    const engine::String* x2 = dict->stringForKey("x2");
    const engine::String* y2 = dict->stringForKey("y2");
    const engine::String* name = dict->stringForKey("name");
    if (!x1 || !y1 || !x2 || !y2 || (needName && !name))
        return false;
    // Clamped before anything scales, mirrors or measures the values.
    out.x1 = clampLibraryCoordinate(x1->intValue());
    out.y1 = clampLibraryCoordinate(y1->intValue());
    out.x2 = clampLibraryCoordinate(x2->intValue());
    out.y2 = clampLibraryCoordinate(y2->intValue());
    out.name = name ? name->getString() : std::string();
    return true;
}

}  // namespace

BlockNode* BlockNode::create() {
    return engine::createAutoreleased<BlockNode>();
}

bool BlockNode::init() {
    if (!Node::init())
        return false;
    nextElementIndex = 0;
    scheduleUpdate();
    return true;
}

int BlockNode::kindForName(const std::string& name) {
    const ElementKindInfo* info = elementKindForName(name);
    if (!info || info->code == kKindRectWall)
        return kKindRect;
    return info->code;
}

void BlockNode::initWithArray(engine::Array* elements, bool mirror) {
    nextElementIndex = 0;
    elementList = elements;
    mirrored = mirror;

    // The block's height is that of its rectangles; other kinds may reach higher.
    const float kk = k();
    int width = 0;
    int height = 0;
    if (elements) {
        for (const auto& object : *elements) {
            LibraryEntry e;
            // Goes by the name, not the kind: an unknown name also builds a rect but adds nothing
            // to the height.
            if (!readEntry(object.get(), e, true) || e.name != "rect")
                continue;
            const float a = std::max(static_cast<float>(e.x1) * kk, static_cast<float>(e.x2) * kk);
            // The two points may come in either order, so the larger one counts: y1 = 300 and y2 =
            // 120 at a scale of 0.5 give 150.
            const float b = std::max(static_cast<float>(e.y1) * kk, static_cast<float>(e.y2) * kk);
            width = std::max(width, trunc(a));
            height = std::max(height, trunc(b));
        }
    }
    setContentSize(engine::Size(static_cast<float>(width), static_cast<float>(height)));

    // At height 0 this adds every library element ahead of the ground line and walls; elsewhere
    // only the first entry goes ahead of them.
    addNextElement();

    // The first block of a run stands on the ground line.
    if (getPositionY() == 0)
        addElement(kKindLine, 0, 0, trunc(960 * kk), 0, false);
    addElement(kKindRectWall, 0, 0, trunc(40 * kk), height, true);
    addElement(kKindRectWall, trunc(920 * kk), 0, trunc(960 * kk), height, false);
}

void BlockNode::addNextElement() {
    // The block at height 0 is built completely before the run starts; every
    // other block builds one element per frame.
    for (;;) {
        // Read anew for each element: the list is held weakly and may be gone by a later frame,
        // which simply ends the building.
        engine::Array* elements = elementList.get();
        if (!elements || static_cast<size_t>(nextElementIndex) >= elements->count())
            return;

        LibraryEntry e;
        if (readEntry(elements->getObjectAtIndex(static_cast<size_t>(nextElementIndex)), e, true)) {
            if (mirrored) {
                // Mirrored in library units, before scaling, about the 960 width: x1 = 100 and x2
                // = 300 become 860 and 660. Each point keeps its role, so x1 can end up right of
                // x2.
                e.x1 = 960 - e.x1;
                e.x2 = 960 - e.x2;
            }
            const float kk = k();
            addElement(kindForName(e.name), trunc(e.x1 * kk), trunc(e.y1 * kk), trunc(e.x2 * kk),
                       trunc(e.y2 * kk), false);
        }
        // Moves on past unreadable entries too; otherwise the loop at height 0 would never end.
        ++nextElementIndex;

        if (getPositionY() != 0) {
            runAction(
                engine::Sequence::create(engine::DelayTime::create(kBuildInterval),
                                         engine::CallFunc::create([this] { addNextElement(); })));
            return;
        }
    }
}

BaseElementNode* BlockNode::addElement(int kind, int x1, int y1, int x2, int y2, bool needFlip) {
    // Only a single point is refused. The ground line from (0, 0) to (960, 0) has no height but
    // still passes.
    if (x1 == x2 && y1 == y2)
        return nullptr;
    BaseElementNode* element = createElementOfKind(kind);
    if (!element)
        return nullptr;
    element->setNeedFlip(needFlip);
    element->initWithPoints(engine::Vec2(static_cast<float>(x1), static_cast<float>(y1)),
                            engine::Vec2(static_cast<float>(x2), static_cast<float>(y2)));
    addChild(element, kElementZ);
    // The block's own update() calls recordMovement for it instead.
    element->unscheduleUpdate();
    // This reference keeps the element alive even after it has left the block.
    built.emplace_back(element);
    // Lines are computed in level coordinates, so only once the block is the parent.
    element->initLines();
    if (engine::Array* registry = GameManager::shared()->getElements())
        registry->addObject(element);
    return element;
}

void BlockNode::update(float) {
    // An element taken out of the block stays in the list, so the parent check is what stops its
    // recording.
    for (const auto& element : built)
        if (element->getParent() == this)
            element->recordMovement();
}

void BlockNode::removeFromParent() {
    // Has to come first: the children must still be attached to be found, and the base call may
    // release the last reference to this block.
    if (engine::Array* registry = GameManager::shared()->getElements()) {
        for (engine::Node* child : getChildren())
            registry->removeObject(child);
    }
    Node::removeFromParent();
}

}  // namespace zelvor
