/*
 * Implements the scene tree: ownership and order of children, transforms, running state and
 * drawing. A parent holds counted references to its children, and they point back with a plain
 * pointer that is cleared when they part. Children are stored in the order they were added, and a
 * separate list in drawing order is rebuilt only when needed. Entering and leaving the running
 * scene spreads down the tree, resuming or pausing each node's actions and timers. Those belong to
 * the managers of the current NodeContext, and without a context such calls do nothing.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/core/Log.h"
#include "engine/scene/NodeContext.h"
#include "engine/scene/Scene.h"

namespace engine {

Node* Node::create() {
    return createAutoreleased<Node>();
}

Node::~Node() {
    // Children outlive no parent: detach them so they never point back here.
    for (auto& child : children_)
        child->parent_ = nullptr;
    // Whatever is still registered under this node's address has to go before its memory does.
    if (NodeContext* c = NodeContext::current()) {
        c->getActionManager()->removeAllActionsFromTarget(this);
        c->getScheduler()->unscheduleAllForTarget(this);
        c->getEventDispatcher()->removeEventListenersForTarget(this);
    }
}

// --- hierarchy -------------------------------------------------------------

void Node::addChild(Node* child) {
    // The null check is needed here because the z order is read before the last overload gets to
    // test the pointer.
    addChild(child, child ? child->zOrder_ : 0);
}

void Node::addChild(Node* child, int zOrder) {
    addChild(child, zOrder, child ? child->tag_ : kInvalidTag);
}

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child)
        return;  // a creation step that failed has said so already
    if (child->parent_ || child == this) {
        static bool said = false;
        reportMisuse(said, "scene",
                     child == this ? "a node added as its own child"
                                   : "a child added that already has a parent");
        return;
    }
    child->zOrder_ = zOrder;
    child->tag_ = tag;
    // Ever-rising numbers break ties between equal z orders, so a newcomer is drawn in front of
    // its equals.
    child->arrival_ = nextArrival_++;
    child->parent_ = this;
    children_.emplace_back(child);
    sortDirty_ = true;
    // Comes last, so the child's onEnter() already finds its parent and its place in the list.
    // Under a parent that is not running, the child waits for the parent's own onEnter().
    if (running_)
        child->onEnter();
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child || child->parent_ != this)
        return;
    // The list may own the last reference, and erasing it would free the child in the middle of
    // this call.
    RefPtr<Node> hold(child);
    // Exit and cleanup run while the parent is still set, so getScene() works inside them. Without
    // cleanup, actions and timers stay paused and go on when the node is added again.
    if (child->running_)
        child->onExit();
    if (doCleanup)
        child->cleanup();
    child->parent_ = nullptr;
    // Looked up only now, since onExit() or cleanup() may have changed the list.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const RefPtr<Node>& p) { return p.get() == child; });
    if (it != children_.end())
        children_.erase(it);
    sortDirty_ = true;
}

void Node::removeChildByTag(int tag, bool doCleanup) {
    if (Node* child = getChildByTag(tag))
        removeChild(child, doCleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool doCleanup) {
    std::vector<RefPtr<Node>> old;
    // Emptying the list first lets the children's callbacks add or remove nodes without disturbing
    // the loop. A child added meanwhile stays.
    old.swap(children_);
    sortDirty_ = true;
    for (auto& child : old) {
        if (child->running_)
            child->onExit();
        if (doCleanup)
            child->cleanup();
        child->parent_ = nullptr;
    }
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    if (parent_)
        parent_->removeChild(this, doCleanup);
}

// Searches direct children only, in the order they were added, not drawn; of several with the same
// tag the first wins.
Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_)
        if (c->tag_ == tag)
            return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (const auto& c : children_)
        if (c->name_ == name)
            return c.get();
    return nullptr;
}

// Finds the child drawn last among those at this z by comparing arrivals, so the list need not be
// sorted. Null when there is none.
Node* Node::getLastChildAt(int z) const {
    Node* last = nullptr;
    for (const auto& c : children_)
        if (c->zOrder_ == z && (!last || c->arrival_ > last->arrival_))
            last = c.get();
    return last;
}

void Node::sortChildren() const {
    if (!sortDirty_ && sorted_.size() == children_.size())
        return;
    sorted_.clear();
    sorted_.reserve(children_.size());
    for (const auto& c : children_)
        sorted_.push_back(c.get());
    // No two children share an arrival, so any sort gives this one order.
    // Children mostly come in it already (a dust puff or block added at the
    // end): an insertion sort moves the few that do not, with no buffer;
    // a child list far out of order is left to std::sort.
    const auto before = [](const Node* a, const Node* b) {
        if (a->zOrder_ != b->zOrder_)
            return a->zOrder_ < b->zOrder_;
        return a->arrival_ < b->arrival_;
    };
    size_t moves = 0;
    // The limit grows with the list: 100 children allow 8 * 100 + 64 = 864 moves before std::sort
    // takes over.
    const size_t moveBudget = 8 * sorted_.size() + 64;
    for (size_t i = 1; i < sorted_.size() && moves <= moveBudget; ++i) {
        Node* n = sorted_[i];
        size_t j = i;
        for (; j > 0 && before(n, sorted_[j - 1]); --j)
            sorted_[j] = sorted_[j - 1];
        // The node is put back before the budget is tested again, so stopping early still leaves
        // each child in the list exactly once, as std::sort needs.
        sorted_[j] = n;
        moves += i - j;
    }
    if (moves > moveBudget)
        std::sort(sorted_.begin(), sorted_.end(), before);
    sortDirty_ = false;
}

// The reference is to the node's own list, which is rewritten by the first sort after a change. A
// caller that adds, removes or reorders children while looping needs a copy.
const std::vector<Node*>& Node::getChildren() const {
    sortChildren();
    return sorted_;
}

void Node::reorderChild(Node* child, int zOrder) {
    if (!child || child->parent_ != this)
        return;
    child->zOrder_ = zOrder;
    // A fresh arrival moves the child in front of its equals even when the z order stays the same.
    child->arrival_ = nextArrival_++;
    sortDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    // The parent must do it, because its sorted list has to be marked out of date. A node without
    // a parent just keeps the value, and addChild() without a z order uses it later.
    if (parent_)
        parent_->reorderChild(this, z);
    else
        zOrder_ = z;
}

// --- properties ----------------------------------------------------------

void Node::setPosition(const Vec2& p) {
    position_ = p;
    dirty_ = true;
}

void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
    dirty_ = true;
}

void Node::setContentSize(const Size& s) {
    contentSize_ = s;
    // A size set outright also settles one that was still due, so it is not measured over
    // afterwards.
    contentSizeDue_ = false;
    dirty_ = true;
}

// --- coordinates -----------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    // Most nodes are never turned: cos and sin of ±0 are 1 and ±0 exactly.
    float cs = 1, sn = rotation_;
    if (rotation_ != 0) {
        const double rad = static_cast<double>(rotation_) * M_PI / 180.0;
        cs = static_cast<float>(std::cos(rad));
        sn = static_cast<float>(std::sin(rad));
    }
    const Vec2 ap = getAnchorPointInPoints();
    // Clockwise rotation in a y-up world, after scaling, around the anchor.
    AffineTransform m;
    m.a = cs * scaleX_;
    m.b = -sn * scaleX_;
    m.c = sn * scaleY_;
    m.d = cs * scaleY_;
    // The pivot is where the anchor point lands in the parent. Normally that is the position; when
    // the anchor is ignored, the position stands for the lower-left corner of the unscaled,
    // unturned node.
    const Vec2 pivot = ignoreAnchorForPosition_ ? position_ + ap : position_;
    // Chosen so that the anchor point maps exactly onto the pivot. With an anchor point of (50,
    // 25), scale 2, no rotation and position (200, 100), tx = 200 - 2 * 50 = 100 and ty = 100 - 2
    // * 25 = 50.
    m.tx = pivot.x - (m.a * ap.x + m.c * ap.y);
    m.ty = pivot.y - (m.b * ap.x + m.d * ap.y);
    return m;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_)
        t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    const Size& size = getContentSize();
    // A turned or mirrored node has its corners in other places, so all four are mapped and their
    // extremes taken. A node 100 by 50 turned by 90 degrees gives a box 50 wide and 100 high, in
    // the parent's coordinates.
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({size.width, 0}), t.apply({0, size.height}),
                             t.apply({size.width, size.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// --- running scene -----------------------------------------------------------

void Node::onEnter() {
    // Set before the children enter, so a child added during the loop is entered by addChild()
    // itself.
    running_ = true;
    resume();
    // Copy: a child's onEnter may add or remove siblings.
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_)
            c->onEnter();
}

void Node::onExit() {
    // Only pauses, so a node that enters again carries on where it stopped. Dropping the work for
    // good is left to cleanup().
    pause();
    running_ = false;
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this && c->running_)
            c->onExit();
}

// Drops the actions, timers and event listeners of the whole subtree. Adding the node again does
// not bring them back, so what was registered once in init(), such as a menu's touch listener, has
// to be registered anew.
void Node::cleanup() {
    stopAllActions();
    unscheduleUpdate();
    unscheduleAllCallbacks();
    if (NodeContext* c = NodeContext::current())
        c->getEventDispatcher()->removeEventListenersForTarget(this);
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        c->cleanup();
}

// The root decides: a subtree that is not attached to a scene gives null.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_)
        n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- actions -------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action)
        return nullptr;
    // A count of zero means the destructor is under way, and an action added now would be left
    // with a target that is about to vanish.
    if (getReferenceCount() == 0) {
        static bool said = false;
        reportMisuse(said, "actions", "an action run on a node being destroyed");
        return action;
    }
    if (NodeContext* c = NodeContext::current())
        c->getActionManager()->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    if (NodeContext* c = NodeContext::current())
        c->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (NodeContext* c = NodeContext::current())
        c->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (NodeContext* c = NodeContext::current())
        c->getActionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    NodeContext* c = NodeContext::current();
    return c ? c->getActionManager()->getActionByTag(tag, this) : nullptr;
}

size_t Node::getNumberOfRunningActions() const {
    NodeContext* c = NodeContext::current();
    return c ? c->getActionManager()->getNumberOfRunningActionsInTarget(this) : 0;
}

// --- scheduling ------------------------------------------------------------

void Node::scheduleUpdate() {
    if (NodeContext* c = NodeContext::current())
        c->getScheduler()->scheduleUpdate(this, !running_);
}

void Node::unscheduleUpdate() {
    if (NodeContext* c = NodeContext::current())
        c->getScheduler()->unscheduleUpdate(this);
}

bool Node::isUpdateScheduled() const {
    NodeContext* c = NodeContext::current();
    return c && c->getScheduler()->isUpdateScheduled(this);
}

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
    if (NodeContext* c = NodeContext::current())
        c->getScheduler()->schedule(std::move(fn), this, interval, key, !running_);
}

void Node::unschedule(const std::string& key) {
    if (NodeContext* c = NodeContext::current())
        c->getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    NodeContext* c = NodeContext::current();
    return c && c->getScheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (NodeContext* c = NodeContext::current())
        c->getScheduler()->unscheduleAllForTarget(this);
}

// Touches this node alone; a subtree is paused because onExit() reaches each child in turn. Event
// listeners are not affected.
void Node::pause() {
    if (NodeContext* c = NodeContext::current()) {
        c->getScheduler()->pauseTarget(this);
        c->getActionManager()->pauseTarget(this);
    }
}

void Node::resume() {
    if (NodeContext* c = NodeContext::current()) {
        c->getScheduler()->resumeTarget(this);
        c->getActionManager()->resumeTarget(this);
    }
}

// --- drawing -------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // Hides the whole subtree, since the children are reached only from here.
    if (!visible_)
        return;
    // Passed down the tree, so each node's transform is worked out once per visit instead of
    // climbing to the root for each one.
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    sortChildren();
    // Drawing only queues commands; it never changes the tree.
    const std::vector<Node*>& kids = sorted_;
    size_t i = 0;
    // Children with a negative z go beneath the node's own picture: with z orders -1, 0 and 2 the
    // sequence is -1, the node, 0, 2. The second loop carries on at the same index, which relies
    // on the list being sorted.
    for (; i < kids.size() && kids[i]->zOrder_ < 0; ++i)
        kids[i]->visit(renderer, transform);
    draw(renderer, transform);
    for (; i < kids.size(); ++i)
        kids[i]->visit(renderer, transform);
}

}  // namespace engine
