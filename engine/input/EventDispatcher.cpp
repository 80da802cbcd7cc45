/*
 * Keeps one list of registered listeners and hands input events to them in priority order. Each
 * dispatch method picks the listeners of its kind through sortedListeners, takes references to
 * them, and asks isLive just before offering an event, so handlers may add or remove listeners
 * while it runs. Touches pass through two stages: the one-by-one listeners can claim and swallow
 * them, and what is left goes to the all-at-once listeners as a group. A claim is stored in the
 * listener and ties the later phases of a touch to it.
 */
#include "engine/input/EventDispatcher.h"

#include <algorithm>

#include "engine/director/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createAutoreleased<EventListenerTouchOneByOne>();
}
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return createAutoreleased<EventListenerTouchAllAtOnce>();
}
EventListenerKeyboard* EventListenerKeyboard::create() {
    return createAutoreleased<EventListenerKeyboard>();
}

EventListenerMouse* EventListenerMouse::create() {
    return createAutoreleased<EventListenerMouse>();
}

EventDispatcher::~EventDispatcher() {
    // Listeners can outlive the dispatcher through other references, so their registered flag and
    // node pointer are reset here.
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A listener can be registered once at a time. Adding it again, even for another node, changes
    // nothing until it has been removed.
    if (!listener || !node || listener->registered_)
        return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->registered_ = true;
    // The running number settles ties: among equals, the listener added first is asked first.
    listener->order_ = nextOrder_++;
    listeners_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->registered_)
        return;
    // 0 is reserved for scene-graph listeners.
    listener->node_ = nullptr;
    // Priority 0 would put a listener without a node among those ranked by drawing order, so it
    // becomes 1.
    listener->fixedPriority_ = priority == 0 ? 1 : priority;
    listener->registered_ = true;
    listener->order_ = nextOrder_++;
    listeners_.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener)
        return;
    auto it =
        std::find_if(listeners_.begin(), listeners_.end(),
                     [listener](const RefPtr<EventListener>& p) { return p.get() == listener; });
    if (it == listeners_.end())
        return;
    // The list may own the last reference. Holding one here delays destruction until the erase is
    // complete and the flags are no longer needed.
    RefPtr<EventListener> hold = *it;
    listener->registered_ = false;
    listener->node_ = nullptr;
    listeners_.erase(it);
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    // Most nodes cleaned up (dust, particles) never listened: nothing to copy.
    if (!node || std::none_of(listeners_.begin(), listeners_.end(),
                              [node](const RefPtr<EventListener>& l) { return l->node_ == node; }))
        return;
    std::vector<RefPtr<EventListener>> keep;
    keep.reserve(listeners_.size());
    std::vector<RefPtr<EventListener>> gone;
    for (auto& l : listeners_) {
        if (l->node_ == node) {
            l->registered_ = false;
            l->node_ = nullptr;
            gone.push_back(l);
        } else {
            keep.push_back(l);
        }
    }
    // After the swap, keep owns the old list, so references are dropped only on return, when
    // listeners_ is already in its final state.
    listeners_.swap(keep);
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& l : listeners_) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
    listeners_.clear();
}

// Decides whether a listener may be offered a new event. One tied to a node also needs that node
// running and visible together with all its ancestors; one with a fixed priority depends on its
// flags alone.
bool EventDispatcher::isLive(const EventListener* l) const {
    if (!l->registered_ || !l->enabled_)
        return false;
    if (l->node_) {
        if (!l->node_->isRunning())
            return false;
        for (const Node* n = l->node_; n; n = n->getParent())
            if (!n->isVisible())
                return false;
    }
    return true;
}

namespace {
// Drawing order of the listeners' nodes among all nodes of the tree: later =
// more in front. `nodes` is sorted; `order` gets each one's place.
void numberNodes(const Node* node, const std::vector<const Node*>& nodes,
                 std::vector<std::pair<const Node*, int>>& order, int& next) {
    const auto& kids = node->getChildren();
    size_t i = 0;
    // Children with negative z come before their parent and the others after it. For children at z
    // -1 and 0 the numbers are 0 for the first, 1 for the parent and 2 for the second. The split
    // relies on the children being sorted by z.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i)
        numberNodes(kids[i], nodes, order, next);
    if (std::binary_search(nodes.begin(), nodes.end(), node))
        order.emplace_back(node, next);
    // Counts nodes without listeners too, so the numbers have gaps; only their order matters.
    ++next;
    for (; i < kids.size(); ++i)
        numberNodes(kids[i], nodes, order, next);
}
}  // namespace

// Returns plain pointers into listeners_. The dispatch methods wrap them in references before
// calling any handler, since a handler could remove and so destroy a listener.
std::vector<EventListener*> EventDispatcher::sortedListeners(EventListener::Kind kind) const {
    std::vector<EventListener*> out;
    for (const auto& l : listeners_)
        if (l->kind_ == kind)
            out.push_back(l.get());
    // Only the nodes of listeners ranked by drawing order are looked for.
    std::vector<const Node*> nodes;
    size_t ranked = 0;
    for (const EventListener* l : out) {
        if (l->fixedPriority_ != 0)
            continue;
        ++ranked;
        if (l->node_)
            nodes.push_back(l->node_);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<std::pair<const Node*, int>> order;
    int next = 0;
    // A lone scene-graph listener has nothing to be compared with, so the walk through the tree is
    // skipped.
    if (ranked > 1 && !nodes.empty())
        if (Director* d = Director::getInstance())
            if (Scene* s = d->getRunningScene())
                numberNodes(s, nodes, order, next);
    // Sorted by node pointer, not by number, for the binary search in rank.
    std::sort(order.begin(), order.end());
    auto rank = [&](const EventListener* l) {
        auto it =
            std::lower_bound(order.begin(), order.end(), l->node_,
                             [](const auto& entry, const Node* n) { return entry.first < n; });
        // A node outside the running scene gets -1 and so comes after the nodes found in it.
        return it == order.end() || it->first != l->node_ ? -1 : it->second;
    };
    std::stable_sort(out.begin(), out.end(), [&](const EventListener* a, const EventListener* b) {
        // Negative, zero and positive priorities form groups 0, 1 and 2. Priorities 3, 0, -1 and
        // -5 are therefore asked as -5, -1, 0, 3.
        auto group = [](const EventListener* l) {
            return l->fixedPriority_ < 0 ? 0 : (l->fixedPriority_ == 0 ? 1 : 2);
        };
        if (group(a) != group(b))
            return group(a) < group(b);
        if (a->fixedPriority_ != b->fixedPriority_)
            return a->fixedPriority_ < b->fixedPriority_;
        if (a->fixedPriority_ == 0) {
            const int ra = rank(a), rb = rank(b);
            if (ra != rb)
                return ra > rb;  // front-most first
        }
        return a->order_ < b->order_;
    });
    return out;
}

void EventDispatcher::dispatchTouches(TouchPhase phase, const std::vector<Touch*>& touches) {
    if (!enabled_ || touches.empty())
        return;
    // A snapshot: a listener added by a handler in this stage is not asked, and one removed is
    // still in the list but fails the registered check.
    std::vector<RefPtr<EventListener>> oneByOne;
    for (EventListener* l : sortedListeners(EventListener::Kind::TouchOneByOne))
        oneByOne.emplace_back(l);

    std::vector<Touch*> remaining(touches.begin(), touches.end());
    for (Touch* touch : touches) {
        // Keeps the touch alive even if a handler, or the erased claim, drops the last other
        // reference.
        RefPtr<Touch> holdTouch(touch);
        bool swallowed = false;
        for (auto& ref : oneByOne) {
            auto* l = static_cast<EventListenerTouchOneByOne*>(ref.get());
            auto claimedIt =
                std::find_if(l->claimed_.begin(), l->claimed_.end(),
                             [touch](const RefPtr<Touch>& t) { return t.get() == touch; });
            const bool claimed = claimedIt != l->claimed_.end();
            if (phase == TouchPhase::Began) {
                if (!isLive(l) || !l->onTouchBegan)
                    continue;
                if (l->onTouchBegan(touch)) {
                    // The handler may have removed its own listener. No claim is stored then, but
                    // a true result still swallows the touch if the listener is set to.
                    if (l->registered_)
                        l->claimed_.emplace_back(touch);
                    if (l->swallow_)
                        swallowed = true;
                }
            } else if (claimed) {
                // The claim goes before the handler runs, so claimedIt is not used after outside
                // code could have changed the list.
                if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                    l->claimed_.erase(claimedIt);
                // isLive is deliberately not asked here: a listener disabled or hidden after
                // claiming a touch still gets its moves and end, and can finish what it began.
                if (l->registered_) {
                    if (phase == TouchPhase::Moved && l->onTouchMoved)
                        l->onTouchMoved(touch);
                    else if (phase == TouchPhase::Ended && l->onTouchEnded)
                        l->onTouchEnded(touch);
                    else if (phase == TouchPhase::Cancelled && l->onTouchCancelled)
                        l->onTouchCancelled(touch);
                }
                if (l->swallow_)
                    swallowed = true;
            }
            // Swallowing also ends the round for the one-by-one listeners further back. Those
            // asked earlier have already had the touch.
            if (swallowed)
                break;
        }
        if (swallowed)
            remaining.erase(std::remove(remaining.begin(), remaining.end(), touch),
                            remaining.end());
    }
    if (remaining.empty())
        return;

    std::vector<RefPtr<EventListener>> allAtOnce;
    // Sorted only now, so changes made by the one-by-one handlers above count.
    for (EventListener* l : sortedListeners(EventListener::Kind::TouchAllAtOnce))
        allAtOnce.emplace_back(l);
    // The handlers get plain pointers, and every listener gets the same set, so the touches are
    // held until the last one has returned.
    std::vector<RefPtr<Touch>> holdAll(remaining.begin(), remaining.end());
    for (auto& ref : allAtOnce) {
        auto* l = static_cast<EventListenerTouchAllAtOnce*>(ref.get());
        if (!isLive(l))
            continue;
        switch (phase) {
            case TouchPhase::Began:
                if (l->onTouchesBegan)
                    l->onTouchesBegan(remaining);
                break;
            case TouchPhase::Moved:
                if (l->onTouchesMoved)
                    l->onTouchesMoved(remaining);
                break;
            case TouchPhase::Ended:
                if (l->onTouchesEnded)
                    l->onTouchesEnded(remaining);
                break;
            case TouchPhase::Cancelled:
                if (l->onTouchesCancelled)
                    l->onTouchesCancelled(remaining);
                break;
        }
    }
}

// A key cannot be swallowed: each live listener with a handler for the press or release gets it,
// and the priority decides only the order.
void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!enabled_)
        return;
    std::vector<RefPtr<EventListener>> list;
    for (EventListener* l : sortedListeners(EventListener::Kind::Keyboard))
        list.emplace_back(l);
    for (auto& ref : list) {
        auto* l = static_cast<EventListenerKeyboard*>(ref.get());
        // Checked at each turn, as an earlier handler may have disabled this listener or hidden
        // its node.
        if (!isLive(l))
            continue;
        if (pressed && l->onKeyPressed)
            l->onKeyPressed(key);
        if (!pressed && l->onKeyReleased)
            l->onKeyReleased(key);
    }
}

void EventDispatcher::dispatchMouse(MousePhase phase, const MouseEvent& event) {
    if (!enabled_)
        return;
    std::vector<RefPtr<EventListener>> list;
    for (EventListener* l : sortedListeners(EventListener::Kind::Mouse))
        list.emplace_back(l);
    for (auto& ref : list) {
        auto* l = static_cast<EventListenerMouse*>(ref.get());
        if (!isLive(l))
            continue;
        switch (phase) {
            case MousePhase::Scroll:
                // The wheel is the one mouse event that can be taken. A listener without a
                // handler, or one returning false, passes it on.
                if (l->onMouseScroll && l->onMouseScroll(event))
                    return;
                break;
            case MousePhase::Move:
                if (l->onMouseMove)
                    l->onMouseMove(event);
                break;
            case MousePhase::Down:
                if (l->onMouseDown)
                    l->onMouseDown(event);
                break;
            case MousePhase::Up:
                if (l->onMouseUp)
                    l->onMouseUp(event);
                break;
        }
    }
}

}  // namespace engine
