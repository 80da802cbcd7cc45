/*
 * Runs the editor's canvas: touches, mouse and keys become edits of a block or, in run mode, jumps
 * of the hero. Fingers are first sorted into one gesture finger or a two-finger pinch;
 * fingerBegan, fingerMoved and fingerEnded then carry a single drag, whose meaning comes from the
 * current editor mode kept in GameManager. That same mode tells addElement which kind to build, so
 * code that builds from stored records changes it and puts it back. Elements sit both in
 * GameManager's list and among this layer's children, and the two must change together. In run
 * mode update keeps the hero at a fixed height in the window and plays back a route's taps.
 */
#include "editor/LevelLayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/RectElementNode.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"

namespace zelvor {

namespace {

// The hero stays this many design points above the bottom of the window.
constexpr float kCameraHeroHeight = 300;

// A delete gesture shorter than this (canvas units) is a tap: it takes the
// element under the finger, not what a line would cross.
constexpr float kDeleteTapLength = 4;

// The comparisons include equality, so boxes that merely share an edge meet: x ranges 0 to 10 and
// 10 to 20 count as touching. A box with no width or no height can still meet another one.
bool boxesMeet(const engine::Rect& a, const engine::Rect& b) {
    return a.getMinX() <= b.getMaxX() && b.getMinX() <= a.getMaxX() && a.getMinY() <= b.getMaxY() &&
           b.getMinY() <= a.getMaxY();
}

// The modes whose drag creates an element: the kind codes the canvas makes.
// There is no rectWall mode; 11 and 20 are only current while a block opens.
bool createsElement(int mode) {
    switch (mode) {
        case kKindLine:
        case kKindRect:
        case kKindTriangle:
        case kKindJump:
        case kKindTeleport:
        case kKindRect2:
        case kKindLineWall:
        case kKindDiamond:
            return true;
        // Move, scale, delete and select land here, so addElement can be called in those modes and
        // simply makes nothing.
        default:
            return false;
    }
}

// The editor mode a stored kind name stands for; 0 for an unknown name.
int modeForKindName(const std::string& name) {
    static const struct {
        const char* name;
        int mode;
    } kModes[] = {{"line", kKindLine},         {"rect", kKindRect},
                  {"triangle", kKindTriangle}, {"jump", kKindJump},
                  {"teleport", kKindTeleport}, {"rect2", kKindRect2},
                  {"lineWall", kKindLineWall}, {"diamond", kKindDiamond}};
    for (const auto& m : kModes)
        if (name == m.name)
            return m.mode;
    // buildElements tests the result as a condition, so 0 has to stay free of meaning as a kind
    // code.
    return 0;
}

// The editor mode each digit key of the main row selects.
int modeForDigitKey(engine::KeyCode key) {
    switch (key) {
        case engine::KeyCode::Digit1:
            return kKindDiamond;
        case engine::KeyCode::Digit2:
            return kKindRect;
        case engine::KeyCode::Digit3:
            return kKindRect2;
        case engine::KeyCode::Digit4:
            return kKindTriangle;
        case engine::KeyCode::Digit5:
            return kKindJump;
        case engine::KeyCode::Digit6:
            return kKindTeleport;
        case engine::KeyCode::Digit7:
            return kModeMove;
        case engine::KeyCode::Digit8:
            return kModeScale;
        case engine::KeyCode::Digit9:
            return kModeDelete;
        default:
            // With 0 for other keys, onKeyPressed goes on to try its letter keys.
            return 0;
    }
}

}  // namespace

LevelLayer* LevelLayer::create() {
    return engine::createAutoreleased<LevelLayer>();
}

LevelLayer::~LevelLayer() {
    // The listeners' lambdas hold a bare pointer to this layer, so they must leave the dispatcher
    // before the layer is gone. The pointers are tested one by one because init may have stopped
    // before creating them.
    if (engine::Director* d = engine::Director::getInstance()) {
        engine::EventDispatcher* events = d->getEventDispatcher();
        if (touchListener)
            events->removeEventListener(touchListener.get());
        if (keyListener)
            events->removeEventListener(keyListener.get());
        if (mouseListener)
            events->removeEventListener(mouseListener.get());
    }
}

bool LevelLayer::init() {
    if (!engine::Layer::init())
        return false;
    engine::Director* director = engine::Director::getInstance();
    winSize = director->getWinSize();
    GameManager* gm = GameManager::shared();
    gm->setLevelLayer(this);
    setContentSize(engine::Size(kCanvasWidth, winSize.height));
    gm->addTestElements();

    editMode = true;
    altHeld = false;
    jumpHeld = false;
    hero = nullptr;

    touchListener = engine::EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const auto& t) { onTouchesBegan(t); };
    touchListener->onTouchesMoved = [this](const auto& t) { onTouchesMoved(t); };
    touchListener->onTouchesEnded = [this](const auto& t) { onTouchesEnded(t); };
    touchListener->onTouchesCancelled = [this](const auto& t) { onTouchesCancelled(t); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener.get(),
                                                                           this);

    keyListener = engine::EventListenerKeyboard::create();
    keyListener->onKeyPressed = [this](engine::KeyCode key) { onKeyPressed(key); };
    keyListener->onKeyReleased = [this](engine::KeyCode key) { onKeyReleased(key); };
    // The negative priority puts this ahead of the nodes' own key listeners, while the mouse
    // listener below, at 1, comes after them.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keyListener.get(), -1);

    // After every node's own (the picker's list takes its wheel first).
    mouseListener = engine::EventListenerMouse::create();
    mouseListener->onMouseScroll = [this](const engine::MouseEvent& m) {
        onMouseScroll(m);
        return true;
    };
    mouseListener->onMouseMove = [this](const engine::MouseEvent& m) { onMouseMove(m); };
    mouseListener->onMouseDown = [this](const engine::MouseEvent& m) { onMouseButton(m, true); };
    mouseListener->onMouseUp = [this](const engine::MouseEvent& m) { onMouseButton(m, false); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(mouseListener.get(), 1);

    // The content size was set to kCanvasWidth above, so the canvas exactly fills the window's
    // width: a canvas twice as wide as the window gets scale 0.5. setZoom multiplies this same
    // ratio by the zoom.
    setScale(winSize.width / getContentSize().width);
    // With the anchor in the lower left corner, scaling leaves canvas point (0, 0) at the layer's
    // position. The camera sum in update depends on that.
    setAnchorPoint(engine::Vec2(0, 0));
    scheduleUpdate();
    return true;
}

void LevelLayer::update(float) {
    HeroNode* h = getHero();
    if (!h)
        return;
    // A route being played: its next tap when its frame has come (and the
    // hero stands, should this canvas have let it land a little later).
    if (!routeTaps.empty()) {
        // routeTaps holds frame numbers counted from the route's start. A tap that falls due in
        // the air waits for the ground: with taps at 12 and 40 and a hero landing at 14, the first
        // jump comes at 14, and the second still waits for 40 because the counter runs on.
        if (routeFrame >= routeTaps.front() && h->getOnGround()) {
            routeTaps.pop_front();
            h->jump(tapJumpSpeed());
        }
        ++routeFrame;
    }
    // Unlike a route's tap, which is used up once, a held finger or key asks for a jump again each
    // frame.
    if (jumpHeld)
        h->jump(tapJumpSpeed());
    // A canvas height shows at the layer's y plus that height times the scale. For a hero at 1000
    // and scale 0.5 the layer goes to 300 - 500 = -200, and the hero shows at -200 + 500 = 300.
    // The x position is left alone.
    setPosition(getPositionX(), kCameraHeroHeight - h->getPositionY() * getScale());
}

// Builds the floor and two walls as rectangles sized in multiples of k(). The floor reaches 40
// units below y = 0 and the walls take 40 units at either side of a 960 unit width. They become
// children of this layer and go into the caller's array.
void LevelLayer::addGuides(engine::Array& guides) {
    const float kk = k();
    const engine::Vec2 corners[3][2] = {
        {{0, 0}, {960 * kk, -40 * kk}},           // floor
        {{0, 0}, {40 * kk, 10000 * kk}},          // left wall
        {{920 * kk, 0}, {960 * kk, 10000 * kk}},  // right wall
    };
    for (const auto& corner : corners) {
        RectElementNode* rect = RectElementNode::create();
        if (!rect)
            continue;
        rect->initWithPoints(corner[0], corner[1]);
        addChild(rect);
        rect->initLines();
        guides.addObject(rect);
    }
}

HeroNode* LevelLayer::getHero() const {
    return hero.get();
}

// Gives null when the layer has no parent or one of another type. The callers in this class test
// for that, so the canvas also works without a toolbar.
InterfaceLayer* LevelLayer::getToolbar() const {
    return dynamic_cast<InterfaceLayer*>(getParent());
}

// Hero and layer are switched together. Stopping the layer's own update matters in edit mode:
// otherwise the camera would pull the canvas back to the hero after each scroll.
void LevelLayer::setEditMode(bool on) {
    editMode = on;
    HeroNode* h = getHero();
    if (on) {
        if (h)
            h->unscheduleUpdate();
        unscheduleUpdate();
    } else {
        if (h)
            h->scheduleUpdate();
        scheduleUpdate();
    }
}

// Doesn't look for an earlier hero. Callers must have removed it first, or two would stand on the
// canvas with only the newer one reachable through getHero.
void LevelLayer::addHero() {
    HeroNode* h = HeroNode::create();
    if (!h)
        return;
    addChild(h);
    h->setPosition(kHeroStartX, kHeroStartY);
    hero = h;
}

void LevelLayer::restartHero(const engine::Vec2& at, bool runsLeft) {
    if (HeroNode* h = getHero())
        h->removeFromParent();
    hero = nullptr;
    // Taps left from an earlier route would make the new hero jump. tryRoute therefore fills the
    // queue only after calling this method.
    routeTaps.clear();
    addHero();
    if (HeroNode* h = getHero()) {
        h->setPosition(at);
        if (runsLeft)
            h->left();
    }
    // Diamonds collected by the hero before come back.
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* element = dynamic_cast<BaseElementNode*>(obj.get()))
            element->setIsActive(true);
}

void LevelLayer::tryFrom(const engine::Vec2& at) {
    // It keeps the direction the hero before it ran in.
    const HeroNode* before = getHero();
    // This has to be read before restartHero, which removes that hero. Without a hero the new one
    // isn't turned left.
    const bool runsLeft = before && before->goToLeft();
    // Keeps the start 20 canvas units inside either margin and no lower than the usual starting
    // height, wherever the finger was.
    const engine::Vec2 start(std::clamp(at.x, kLeftMargin + 20, kRightMargin - 20),
                             std::max(at.y, kHeroStartY));
    // clickEdit is used as a toggle, as the Space key does, so it may be called only while edit
    // mode is on; in run mode it would switch back to editing.
    if (editMode) {
        if (InterfaceLayer* toolbar = getToolbar())
            toolbar->clickEdit(nullptr);
        else
            setEditMode(false);
    }
    restartHero(start, runsLeft);
}

void LevelLayer::tryRoute(const std::vector<engine::Vec2>& route,
                          const std::vector<engine::Vec2>& taps) {
    if (route.empty())
        return;
    // From where the route starts on this block, the way its first steps go.
    size_t first = 0;
    // Skips points below y = 0: heights -50, -10, 5 start the route at index 2. The last point is
    // never skipped, so first stays a valid index even if all of them lie below.
    while (first + 1 < route.size() && route[first].y < 0)
        ++first;
    bool runsLeft = false;
    // The route may begin with points at one x, so the first that differs decides: x values 100,
    // 100, 96 mean running left. If none differs, the hero isn't turned.
    for (size_t i = first + 1; i < route.size(); ++i)
        if (route[i].x != route[first].x) {
            runsLeft = route[i].x < route[first].x;
            break;
        }
    if (editMode) {
        if (InterfaceLayer* toolbar = getToolbar())
            toolbar->clickEdit(nullptr);
        else
            setEditMode(false);
    }
    // Must come before the loop below, since restartHero empties routeTaps.
    restartHero(engine::Vec2(route[first].x, std::max(route[first].y, 0.0f)), runsLeft);
    // The route has a point a frame; each tap is where the hero stood when it
    // tapped. The hero may pass that place more than once: its tap is where
    // the route leaves the ground from it.
    size_t from = first;
    for (const engine::Vec2& t : taps) {
        // Both start at route.size(), which stands for "not found". match becomes the first point
        // within 0.1 of the tap, leaves the first such point whose next point is higher. If the
        // hero passes the place at index 10 and again at 50, and rises only after 50, the tap
        // belongs to 50; match serves only when no rise is found.
        size_t match = route.size(), leaves = route.size();
        for (size_t i = from; i < route.size() && leaves == route.size(); ++i) {
            if (route[i].distance(t) > 0.1f)
                continue;
            if (match == route.size())
                match = i;
            if (i + 1 < route.size() && route[i + 1].y > route[i].y)
                leaves = i;
        }
        const size_t at = leaves < route.size() ? leaves : match;
        // A tap that matches no point ends the matching, and the taps after it are dropped too.
        if (at == route.size())
            break;
        // Made relative to the start because routeFrame counts from 0 there: index 15 on a route
        // that starts at index 3 becomes frame 12.
        routeTaps.push_back(static_cast<long>(at - first));
        // Searching on from the next point keeps the frames in rising order, which update needs as
        // it looks only at the front of the queue.
        from = at + 1;
    }
    routeFrame = 0;
}

// --- elements --------------------------------------------------------------

BaseElementNode* LevelLayer::addElement(int x1, int y1, int x2, int y2) {
    // A drag that ends where it began, such as a tap in a creating mode, makes no element.
    if (x1 == x2 && y1 == y2)
        return nullptr;
    GameManager* gm = GameManager::shared();
    const int mode = gm->getCurrentEditorMode();
    if (!createsElement(mode))
        return nullptr;
    // The mode number is itself the kind code, which is why the check above must let only creating
    // modes through.
    BaseElementNode* element = createElementOfKind(mode);
    if (!element)
        return nullptr;
    element->initWithPoints(engine::Vec2(static_cast<float>(x1), static_cast<float>(y1)),
                            engine::Vec2(static_cast<float>(x2), static_cast<float>(y2)));
    // The element gets its points, then its parent, then its lines; addGuides keeps the same
    // order.
    addChild(element, 0);
    element->initLines();
    gm->getElements()->addObject(element);
    return element;
}

void LevelLayer::delElement(int x1, int y1, int x2, int y2) {
    removeElements(crossedBy(engine::Vec2(static_cast<float>(x1), static_cast<float>(y1)),
                             engine::Vec2(static_cast<float>(x2), static_cast<float>(y2))));
}

// Tests the segment a-b against each element's lines, not its area. A segment lying wholly inside
// an element crosses none of its lines and misses it, which is why deleteTargets handles short
// gestures apart. The pointers returned are not owned.
std::vector<BaseElementNode*> LevelLayer::crossedBy(const engine::Vec2& a,
                                                    const engine::Vec2& b) const {
    std::vector<BaseElementNode*> out;
    for (const auto& obj : *GameManager::shared()->getElements()) {
        auto* element = dynamic_cast<BaseElementNode*>(obj.get());
        if (!element)
            continue;
        for (const Line& line : element->getLines()) {
            if (engine::segmentIntersect(a, b, line.p1, line.p2)) {
                out.push_back(element);
                // One crossed line is enough; going on could list the same element twice.
                break;
            }
        }
    }
    return out;
}

void LevelLayer::removeElements(const std::vector<BaseElementNode*>& doomedNow) {
    // Held until the end: leaving the list and the canvas frees an element.
    std::vector<engine::RefPtr<BaseElementNode>> doomed(doomedNow.begin(), doomedNow.end());
    engine::Array* elements = GameManager::shared()->getElements();
    for (const auto& element : doomed) {
        elements->removeObject(element.get());
        element->removeFromParent();
    }
}

// Empties the canvas and the element list, leaving only what addTestElements puts in. That call
// has to come last, as removeAllChildren clears the whole canvas. Without a hero afterwards,
// callers that want one add it themselves.
void LevelLayer::newBlock() {
    selection.clear();
    if (HeroNode* h = getHero()) {
        h->removeFromParent();
        hero = nullptr;
    }
    GameManager* gm = GameManager::shared();
    gm->delTestElements();
    removeAllChildren();
    gm->getElements()->removeAllObjects();
    gm->addTestElements();
}

// Sets the current editor mode for each record and lets addElement read it, so the mode is changed
// on return. openBlock, restoreBlock and addRecords save it before the call and restore it after.
// A null array builds nothing.
void LevelLayer::buildElements(const engine::Array* elements) {
    if (!elements)
        return;
    GameManager* gm = GameManager::shared();
    // Copy: building an element never touches the library, but the
    // loop must not depend on that.
    std::vector<engine::RefPtr<engine::Ref>> items(elements->begin(), elements->end());
    for (const auto& item : items) {
        auto* dict = dynamic_cast<engine::Dictionary*>(item.get());
        if (!dict)
            continue;
        engine::String* x1 = dict->stringForKey("x1");
        engine::String* y1 = dict->stringForKey("y1");
        engine::String* x2 = dict->stringForKey("x2");
        engine::String* y2 = dict->stringForKey("y2");
        // An unknown kind name keeps the mode of the element before it.
        if (!dict->hasKey("name")) {
            // A record without a name is a line, whatever came before it.
            gm->setCurrentEditorMode(kKindLine);
        } else if (engine::String* kind = dict->stringForKey("name")) {
            if (const int mode = modeForKindName(kind->getString()))
                gm->setCurrentEditorMode(mode);
        }
        // A record lacking one of the four coordinates builds nothing, though its kind has already
        // become the current mode and can carry over to a following record with an unknown name.
        if (x1 && y1 && x2 && y2)
            addElement(
                clampLibraryCoordinate(x1->intValue()), clampLibraryCoordinate(y1->intValue()),
                clampLibraryCoordinate(x2->intValue()), clampLibraryCoordinate(y2->intValue()));
    }
}

// A null name opens an empty block without a hero. A name that isn't found also builds no elements
// but does get a hero.
void LevelLayer::openBlock(const engine::String* name) {
    newBlock();
    GameManager* gm = GameManager::shared();
    const int rememberedMode = gm->getCurrentEditorMode();
    if (name) {
        engine::Dictionary* block =
            GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", name->getString());
        buildElements(block ? block->arrayForKey("elements") : nullptr);
        addHero();
    }
    // Comes after addHero so that the new hero's update is stopped as well.
    setEditMode(true);
    // Restored before the toolbar hears of the new block, so that it finds the user's mode and not
    // the kind of the last element built.
    gm->setCurrentEditorMode(rememberedMode);
    if (InterfaceLayer* toolbar = getToolbar())
        toolbar->blockOpened();
}

void LevelLayer::restoreBlock(const engine::Array* records, bool withHero) {
    // The gesture refers to elements that newBlock is about to remove, so it has to end first.
    cancelGesture();
    selection.clear();
    newBlock();
    GameManager* gm = GameManager::shared();
    const int rememberedMode = gm->getCurrentEditorMode();
    buildElements(records);
    if (withHero)
        addHero();
    // The mode itself doesn't change here; the call applies it to the hero just added, which runs
    // or stands still accordingly.
    setEditMode(editMode);
    gm->setCurrentEditorMode(rememberedMode);
}

// Drops a drag without applying it and leaves the selection alone. The finger may still be down:
// with editDrag off and no element held, its further moves and its lifting change no element.
void LevelLayer::cancelGesture() {
    boxSelect = false;
    groupDrag = false;
    selectedElement = nullptr;
    gapOrigin = engine::Vec2(0, 0);
    dragStart = engine::Vec2(0, 0);
    dragEnd = engine::Vec2(0, 0);
    editDrag = false;
    gapDrag = false;
    if (engine::Array* moving = GameManager::shared()->getMoveElementsAr())
        moving->removeAllObjects();
}

void LevelLayer::flipBlock() {
    for (const auto& obj : *GameManager::shared()->getElements()) {
        auto* element = dynamic_cast<BaseElementNode*>(obj.get());
        if (!element)
            continue;
        const engine::Vec2 p1 = element->getP1();
        const engine::Vec2 p2 = element->getP2();
        // Mirrors each point about the middle of the canvas: on one 960 wide, x values 100 and 300
        // become 860 and 660. The first point stays the first, so one that was on the left is now
        // on the right. Flipping twice gives the old points back.
        element->initWithPoints(engine::Vec2(kCanvasWidth - p1.x, p1.y),
                                engine::Vec2(kCanvasWidth - p2.x, p2.y));
    }
}

// --- grid ------------------------------------------------------------------

float LevelLayer::gridStep() const {
    return static_cast<float>(gridUnits) * k();
}

// Only sizes listed in kGridSteps are taken; any other value leaves the grid as it was.
void LevelLayer::setGridUnits(int units) {
    for (int step : kGridSteps)
        if (step == units)
            gridUnits = units;
}

void LevelLayer::cycleGrid() {
    // Wraps from the last step to the first, and also starts at the first if the current size
    // isn't in the list.
    const auto* it = std::find(std::begin(kGridSteps), std::end(kGridSteps), gridUnits);
    gridUnits =
        (it == std::end(kGridSteps) || it + 1 == std::end(kGridSteps)) ? kGridSteps[0] : *(it + 1);
}

// Adding one half before the fraction is cut rounds to the nearest step: with a step of 40, 59
// gives 1.975 and so 40, while 60 gives 2 and so 80. The result is cut to a whole number, as
// addElement takes integers.
int LevelLayer::snap(float v) const {
    const float g = gridStep();
    const int n = trunc(static_cast<double>(v / g) + 0.5);
    return trunc(static_cast<float>(n) * g);
}

// Rounds like snap but keeps the fraction of the result: three steps of 2.5 stay 7.5 here, where
// snap would return 7.
float LevelLayer::snapSize(float v) const {
    const float g = gridStep();
    const int n = trunc(v / g + 0.5f);
    return static_cast<float>(n) * g;
}

// --- touches -----------------------------------------------------------------

engine::Vec2 LevelLayer::toCanvas(const engine::Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

BaseElementNode* LevelLayer::elementUnder(const engine::Touch* touch) const {
    return elementAt(touch->getLocation());
}

// Takes a point in window coordinates. Where elements overlap, the one earliest in GameManager's
// list wins.
BaseElementNode* LevelLayer::elementAt(const engine::Vec2& windowPoint) const {
    for (const auto& obj : *GameManager::shared()->getElements()) {
        auto* element = dynamic_cast<BaseElementNode*>(obj.get());
        if (!element)
            continue;
        // Converting into the element's own space accounts for the canvas's scroll and zoom, so
        // the box can be given in the element's own size.
        const engine::Vec2 p = element->convertToNodeSpace(windowPoint);
        const engine::Size size = element->getContentSize();
        // Thorns and jump pads stand on the middle of their first point.
        const bool centred = element->getName() == "triangle" || element->getName() == "jump";
        // A centred element 40 wide is hit from -20 to 20, another one from 0 to 40.
        const engine::Rect box(centred ? -size.width / 2 : 0, 0, size.width, size.height);
        if (box.containsPoint(p))
            return element;
    }
    return nullptr;
}

// --- fingers ---------------------------------------------------------------------

void LevelLayer::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    for (const engine::Touch* touch : touches) {
        // Fingers are kept in the order they landed, also in run mode. The first two entries are
        // the ones that make a pinch.
        fingers.push_back({touch->getId(), touch->getLocation()});
        if (!editMode) {
            fingerBegan(touch);  // in run mode every finger is a jump
        } else if (pinching || pinchOver) {
            // During a pinch further fingers do nothing, and after it none does until all are
            // lifted. Otherwise the finger left over from a pinch would begin to edit.
            continue;
        } else if (fingers.size() == 1) {
            gestureFinger = touch->getId();
            fingerBegan(touch);
        } else if (fingers.size() == 2) {
            startPinch();
        }
    }
}

void LevelLayer::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    for (const engine::Touch* touch : touches) {
        auto it = std::find_if(fingers.begin(), fingers.end(),
                               [&](const Finger& f) { return f.id == touch->getId(); });
        if (it == fingers.end())
            continue;
        // Stored before deciding who uses the move, so that a pinch begins from up-to-date places
        // for both fingers.
        it->at = touch->getLocation();
        if (pinching) {
            if (it - fingers.begin() < 2)
                pinchMoved();
        } else if (!pinchOver && touch->getId() == gestureFinger) {
            fingerMoved(touch);
        }
    }
}

void LevelLayer::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    for (const engine::Touch* touch : touches) {
        auto it = std::find_if(fingers.begin(), fingers.end(),
                               [&](const Finger& f) { return f.id == touch->getId(); });
        if (it == fingers.end())
            continue;
        // Worked out before the erase, which makes the iterator invalid and shifts the later
        // fingers forward.
        const bool pinchFinger = it - fingers.begin() < 2;
        fingers.erase(it);
        if (pinching) {
            if (pinchFinger) {
                // Lifting either of the first two fingers ends the pinch; lifting a third leaves
                // it running. pinchOver then blocks the fingers still down.
                pinching = false;
                pinchOver = !fingers.empty();
            }
        } else if (pinchOver) {
            pinchOver = !fingers.empty();
        } else if (!editMode || touch->getId() == gestureFinger) {
            gestureFinger = -1;
            fingerEnded(touch);
        }
        // The pinch branches above skip fingerEnded, which normally clears this, so it is cleared
        // here once no finger is left.
        if (fingers.empty())
            jumpHeld = false;
    }
}

// Creating and deleting wait until the finger lifts, so place and size are what a drag needs kept.
// The elements are held weakly and may be gone by the time takeBackGesture looks.
void LevelLayer::keepBeforeGesture() {
    beforeGesture.clear();
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* e = dynamic_cast<BaseElementNode*>(obj.get()))
            beforeGesture.push_back(
                {engine::WeakPtr<BaseElementNode>(e), e->getPosition(), e->getContentSize()});
    selectionBeforeGesture = selection;
}

void LevelLayer::takeBackGesture() {
    for (const Kept& kept : beforeGesture) {
        BaseElementNode* e = kept.element.get();
        if (!e)
            continue;
        // Only values that differ are set, so elements the drag didn't touch don't go through
        // their setters.
        if (e->getPosition() != kept.position)
            e->setPosition(kept.position);
        if (e->getContentSize() != kept.size)
            e->setContentSize(kept.size);
    }
    beforeGesture.clear();
    // cancelGesture doesn't touch the selection, so this restored one survives it.
    selection = selectionBeforeGesture;
    cancelGesture();
}

void LevelLayer::startPinch() {
    // The first finger's drag was the start of a pinch, not an edit.
    if (gestureFinger >= 0)
        takeBackGesture();
    gestureFinger = -1;
    pinching = true;
    // Kept in canvas coordinates, so that pinchMoved can find where this point shows after each
    // zoom.
    pinchAnchor = convertToNodeSpace((fingers[0].at + fingers[1].at) / 2);
    pinchStartDistance = fingers[0].at.distance(fingers[1].at);
    pinchStartZoom = zoom;
}

void LevelLayer::pinchMoved() {
    // Fingers closer than this say nothing about a zoom.
    constexpr float kLeastSpread = 8;
    // Near the width of the window the zoom settles on it.
    constexpr float kWholeWidthDetent = 0.05f;
    const engine::Vec2 middle = (fingers[0].at + fingers[1].at) / 2;
    if (pinchStartDistance >= kLeastSpread) {
        // Always worked out from the start of the pinch, so errors don't add up from move to move:
        // from 100 points apart at zoom 1 to 150 apart gives 1.5. The check above also keeps the
        // divisor away from zero.
        float z = pinchStartZoom * fingers[0].at.distance(fingers[1].at) / pinchStartDistance;
        if (std::fabs(z - 1) < kWholeWidthDetent)
            z = 1;
        setZoom(z, middle);
    }
    // The block point that was under the fingers' middle stays under it.
    scrollBy(middle - convertToWorldSpace(pinchAnchor));
}

// Decides what the drag will be and stores it in flags; fingerMoved and fingerEnded act on those.
// The flags are cleared first so that nothing carries over from the drag before.
void LevelLayer::fingerBegan(const engine::Touch* touch) {
    selectedElement = nullptr;
    gapOrigin = engine::Vec2(0, 0);
    editDrag = false;
    gapDrag = false;
    boxSelect = false;
    groupDrag = false;

    if (!editMode) {
        jumpHeld = true;
        if (HeroNode* h = getHero())
            h->jump(tapJumpSpeed());
        return;
    }
    if (altHeld)
        return;
    keepBeforeGesture();

    const engine::Vec2 p = toCanvas(touch);
    if (tryArmed) {
        // The "Try here" button: this touch says where.
        tryArmed = false;
        // Returns before editDrag is set, so lifting this finger edits nothing.
        tryFrom(p);
        return;
    }
    editDrag = true;
    dragStart = p;
    dragEnd = p;
    InterfaceLayer* toolbar = getToolbar();
    const bool shift = toolbar && toolbar->isShiftHeld();
    const int mode = GameManager::shared()->getCurrentEditorMode();
    // Shift as the drag starts draws from the wall instead of opening a gap.
    const bool fromWall = shift && createsElement(mode);
    if ((p.x <= kLeftMargin || p.x >= kRightMargin) && !fromWall) {
        // A drag begun on a margin moves the block's elements to open or close a gap, whatever the
        // mode, unless Shift is held in a creating mode.
        gapOrigin = p;
        gapDrag = true;
        return;
    }
    if (mode == kModeSelect) {
        BaseElementNode* under = elementUnder(touch);
        if (!under) {
            // On empty canvas: a box; without Shift it starts a new selection.
            if (!shift)
                clearSelection();
            boxSelect = true;
            boxAdds = shift;
            return;
        }
        if (shift)
            select(under, true);
        else if (!isSelected(under))
            select(under, false);
        // Shift may just have taken this element out of the selection, and then it mustn't be
        // dragged. An element already selected is left so without Shift, which lets the whole
        // group be dragged by one of its members.
        if (isSelected(under)) {
            selectedElement = under;
            groupDrag = true;
        }
        return;
    }
    if (mode != kModeDelete && mode != kModeMove) {
        // Creating and scaling start on the grid. Delete and move keep the exact point; delete
        // needs it to tell a tap from a line.
        dragStart = engine::Vec2(static_cast<float>(snap(p.x)), static_cast<float>(snap(p.y)));
        dragEnd = dragStart;
    }
    if (mode == kModeMove || mode == kModeScale) {
        BaseElementNode* under = elementUnder(touch);
        // Null on empty canvas, and then the drag moves or scales nothing.
        selectedElement = under;
        // A selected element carries the rest of the selection with it.
        groupDrag = under && isSelected(under) && getSelection().size() > 1;
    }
}

void LevelLayer::fingerMoved(const engine::Touch* touch) {
    if (!editMode)
        return;
    const engine::Vec2 fingerMoved = touch->getLocation() - touch->getPreviousLocation();
    if (altHeld) {
        // With Alt held a drag scrolls the canvas up and down instead of editing.
        setPosition(getPosition() + engine::Vec2(0, fingerMoved.y));
        return;
    }
    // Zoomed, the element still follows the finger on the screen.
    const engine::Vec2 movement = zoom == 1 ? fingerMoved : fingerMoved / zoom;
    // Kept current also in modes that change nothing until the finger lifts, so getGesture can
    // report the drag as it stands.
    dragEnd = toCanvas(touch);
    if (gapDrag) {
        gapOrigin += movement;
        GameManager::shared()->moveAllTo(gapOrigin.y, movement.y);
        return;
    }
    if (boxSelect)
        return;
    BaseElementNode* element = selectedElement.get();
    if (!element)
        return;
    std::vector<BaseElementNode*> moving{element};
    // Taken anew on each move, so elements that have left the block meanwhile drop out.
    if (groupDrag)
        moving = getSelection();
    // The finger's movement in window points, not converted to canvas units.
    switch (GameManager::shared()->getCurrentEditorMode()) {
        case kModeMove:
        case kModeSelect:
            for (BaseElementNode* e : moving)
                e->setPosition(e->getPosition() + movement);
            break;
        case kModeScale:
            // Each element of the group grows by the same amount, not in proportion to its size.
            for (BaseElementNode* e : moving) {
                const engine::Size size = e->getContentSize();
                e->setContentSize(engine::Size(size.width + movement.x, size.height + movement.y));
            }
            break;
        default:
            break;
    }
}

std::vector<BaseElementNode*> LevelLayer::deleteTargets(const engine::Vec2& start,
                                                        const engine::Vec2& end) const {
    std::vector<BaseElementNode*> out;
    if ((end - start).length() < kDeleteTapLength) {
        // A tap takes only what lies under it.
        if (BaseElementNode* e = elementAt(convertToWorldSpace(end)))
            out.push_back(e);
        return out;
    }
    return crossedBy(start, end);
}

// Applies what fingerBegan chose, trying gap, box and held element before the mode's own action.
// Nothing is applied if editDrag was never set or was cleared by cancelGesture, but the drag's
// state is reset in any case, also in run mode.
void LevelLayer::fingerEnded(const engine::Touch* touch) {
    if (editMode && !altHeld && editDrag) {
        dragEnd = toCanvas(touch);
        GameManager* gm = GameManager::shared();
        const int mode = gm->getCurrentEditorMode();
        BaseElementNode* element = selectedElement.get();
        if (gapDrag) {
            gm->stopMoveAll();
        } else if (boxSelect) {
            const engine::Rect box(
                std::min(dragStart.x, dragEnd.x), std::min(dragStart.y, dragEnd.y),
                std::fabs(dragEnd.x - dragStart.x), std::fabs(dragEnd.y - dragStart.y));
            // Anything smaller is a tap on empty canvas, for which fingerBegan has already cleared
            // the selection unless Shift was held. One side over 2 is enough, so a flat, wide box
            // selects.
            if (box.size.width > 2 || box.size.height > 2)
                selectInBox(box, boxAdds);
        } else if (element) {
            std::vector<BaseElementNode*> moving{element};
            if (groupDrag)
                moving = getSelection();
            // In select mode a plain click must not shift anything, so only a real drag snaps.
            // Move mode snaps even an element that was just tapped.
            if (mode == kModeMove || (mode == kModeSelect && dragEnd != dragStart)) {
                // The element under the finger snaps; the others keep their
                // places relative to it.
                const engine::Vec2 p = element->getPosition();
                // With a step of 40, an element let go at (47, 83) belongs at (40, 80), so it and
                // the rest of the group shift by (-7, -3).
                const engine::Vec2 shift(static_cast<float>(snap(p.x)) - p.x,
                                         static_cast<float>(snap(p.y)) - p.y);
                for (BaseElementNode* e : moving)
                    e->setPosition(e->getPosition() + shift);
            } else if (mode == kModeScale) {
                for (BaseElementNode* e : moving) {
                    const engine::Size sz = e->getContentSize();
                    e->setContentSize(engine::Size(snapSize(sz.width), snapSize(sz.height)));
                }
            }
        } else if (mode == kModeDelete) {
            removeElements(deleteTargets(dragStart, dragEnd));
        } else if (mode != kModeSelect) {
            dragEnd = engine::Vec2(static_cast<float>(snap(dragEnd.x)),
                                   static_cast<float>(snap(dragEnd.y)));
            // The start was snapped when the drag began, so both ends lie on the grid. Move and
            // scale also get here when no element was under the finger; addElement makes nothing
            // in those modes.
            addElement(trunc(dragStart.x), trunc(dragStart.y), trunc(dragEnd.x), trunc(dragEnd.y));
        }
        if (InterfaceLayer* toolbar = getToolbar())
            toolbar->blockChanged();
    }
    dragStart = engine::Vec2(0, 0);
    dragEnd = engine::Vec2(0, 0);
    jumpHeld = false;
    editDrag = false;
    boxSelect = false;
    groupDrag = false;
}

// --- the selection -------------------------------------------------------------

std::vector<BaseElementNode*> LevelLayer::getSelection() const {
    std::vector<BaseElementNode*> out;
    if (selection.empty())
        return out;
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* e = dynamic_cast<BaseElementNode*>(obj.get()); e && isSelected(e))
            out.push_back(e);
    return out;
}

bool LevelLayer::isSelected(const BaseElementNode* element) const {
    for (const auto& s : selection)
        if (s.get() == element && element)
            return true;
    return false;
}

void LevelLayer::clearSelection() {
    selection.clear();
}

// Without add, the element becomes the whole selection. With add it is toggled: one already
// selected is taken out.
void LevelLayer::select(BaseElementNode* element, bool add) {
    if (!element)
        return;
    if (!add) {
        selection.clear();
        selection.emplace_back(element);
        return;
    }
    for (auto it = selection.begin(); it != selection.end(); ++it) {
        if (it->get() == element) {
            selection.erase(it);
            return;
        }
    }
    selection.emplace_back(element);
}

void LevelLayer::setSelection(const std::vector<BaseElementNode*>& elements) {
    selection.clear();
    for (BaseElementNode* e : elements)
        selection.emplace_back(e);
}

void LevelLayer::selectAll() {
    selection.clear();
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* e = dynamic_cast<BaseElementNode*>(obj.get()))
            selection.emplace_back(e);
}

void LevelLayer::selectInBox(const engine::Rect& box, bool add) {
    if (!add)
        selection.clear();
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* e = dynamic_cast<BaseElementNode*>(obj.get()))
            if (!isSelected(e) && boxesMeet(box, e->getBoundingBox()))
                selection.emplace_back(e);
}

bool LevelLayer::getBoxSelect(engine::Rect* box) const {
    if (!boxSelect)
        return false;
    if (box)
        *box = engine::Rect(std::min(dragStart.x, dragEnd.x), std::min(dragStart.y, dragEnd.y),
                            std::fabs(dragEnd.x - dragStart.x), std::fabs(dragEnd.y - dragStart.y));
    return true;
}

// Returns false if there was nothing to delete. Neither this nor nudgeSelection tells the toolbar
// that the block changed; that is left to the caller.
bool LevelLayer::deleteSelection() {
    const std::vector<BaseElementNode*> doomedNow = getSelection();
    if (doomedNow.empty())
        return false;
    cancelGesture();
    removeElements(doomedNow);
    selection.clear();
    return true;
}

bool LevelLayer::nudgeSelection(const engine::Vec2& d) {
    const std::vector<BaseElementNode*> moving = getSelection();
    // Moves by exactly d, without snapping to the grid.
    for (BaseElementNode* e : moving)
        e->setPosition(e->getPosition() + d);
    return !moving.empty();
}

// Pairs elements with records by position. This holds as long as elementRecords gives one record
// per element in list order, so i counts only entries that are elements. The bound check leaves
// out an element with no record.
engine::Array* LevelLayer::selectionRecords() const {
    engine::Array* out = engine::Array::create();
    engine::Array* all = GameManager::shared()->elementRecords();
    size_t i = 0;
    for (const auto& obj : *GameManager::shared()->getElements()) {
        auto* e = dynamic_cast<BaseElementNode*>(obj.get());
        if (!e)
            continue;
        if (isSelected(e) && i < all->count())
            out->addObject(all->getObjectAtIndex(i));
        ++i;
    }
    return out;
}

// Builds shifted copies of the records, so the caller's own stay unchanged and can be added again
// with another offset. Returns the elements made, which may be fewer than the records.
std::vector<BaseElementNode*> LevelLayer::addRecords(const engine::Array* records,
                                                     const engine::Vec2& offset) {
    std::vector<BaseElementNode*> made;
    if (!records)
        return made;
    GameManager* gm = GameManager::shared();
    const int rememberedMode = gm->getCurrentEditorMode();
    engine::Array* elements = gm->getElements();
    // addElement appends to the list, so whatever stands from this index on afterwards is new.
    const size_t before = elements->count();
    engine::Array* shifted = engine::Array::create();
    for (const auto& item : *records) {
        auto* dict = dynamic_cast<engine::Dictionary*>(item.get());
        if (!dict)
            continue;
        engine::Dictionary* copy = engine::Dictionary::create();
        if (engine::String* kind = dict->stringForKey("name"))
            copy->setString(kind->getString(), "name");
        const struct {
            const char* key;
            float by;
        } coords[] = {{"x1", offset.x}, {"y1", offset.y}, {"x2", offset.x}, {"y2", offset.y}};
        for (const auto& c : coords)
            if (engine::String* v = dict->stringForKey(c.key))
                copy->setString(std::to_string(v->intValue() + trunc(c.by)), c.key);
        shifted->addObject(copy);
    }
    buildElements(shifted);
    gm->setCurrentEditorMode(rememberedMode);
    // The hero stays on top of what was added.
    if (HeroNode* h = getHero())
        h->setLocalZOrder(1);
    for (size_t i = before; i < elements->count(); ++i)
        if (auto* e = dynamic_cast<BaseElementNode*>(elements->getObjectAtIndex(i)))
            made.push_back(e);
    return made;
}

void LevelLayer::onTouchesCancelled(const std::vector<engine::Touch*>& touches) {
    // A cancelled touch counts as lifted, so the drag is applied up to that point, not taken back.
    onTouchesEnded(touches);
}

// --- the view and the mouse ---------------------------------------------------

LevelLayer::Gesture LevelLayer::getGesture() const {
    Gesture g;
    g.editDrag = editDrag;
    g.gapDrag = gapDrag;
    g.boxSelect = boxSelect;
    g.dragStart = dragStart;
    g.dragEnd = dragEnd;
    g.gapOrigin = gapOrigin;
    g.selected = selectedElement.get();
    return g;
}

bool LevelLayer::getPointer(engine::Vec2* windowPoint) const {
    // Until the mouse has been heard from, the caller's point is left unchanged and the result is
    // false.
    if (pointerKnown && windowPoint)
        *windowPoint = pointer;
    return pointerKnown;
}

void LevelLayer::setZoom(float z, const engine::Vec2& about) {
    z = std::max(kMinZoom, std::min(kMaxZoom, z));
    if (z == zoom)
        return;
    // Must be read before the scale changes. From zoom 1 to 2 about (100, 50), with the layer at
    // (0, 0) and a base scale of 1, that canvas point would land at (200, 100), so the layer moves
    // to (-100, -50) to bring it back.
    const engine::Vec2 fixed = convertToNodeSpace(about);
    zoom = z;
    setScale(winSize.width / kCanvasWidth * zoom);
    // The canvas point under `about` stays there.
    const engine::Vec2 moved = convertToWorldSpace(fixed);
    setPosition(getPosition() + (about - moved));
    if (zoom == 1)
        setPositionX(0);
}

void LevelLayer::scrollBy(const engine::Vec2& windowDelta) {
    setPosition(getPosition() + (zoom == 1 ? engine::Vec2(0, windowDelta.y) : windowDelta));
}

void LevelLayer::onMouseScroll(const engine::MouseEvent& m) {
    constexpr float kStep = 40;
    InterfaceLayer* toolbar = getToolbar();
    if (toolbar && toolbar->isCtrlHeld()) {
        // One notch away and one back cancel out, apart from rounding, because the factors are
        // each other's inverse. The point under the mouse stays in place.
        setZoom(zoom * (m.scroll.y > 0 ? 1.1f : 1 / 1.1f), m.location);
        return;
    }
    // Turning the wheel away shows what lies higher up.
    scrollBy(engine::Vec2(-m.scroll.x * kStep, -m.scroll.y * kStep));
}

void LevelLayer::onMouseMove(const engine::MouseEvent& m) {
    if (middlePan)
        scrollBy(m.location - pointer);
    pointer = m.location;
    pointerKnown = true;
}

void LevelLayer::onMouseButton(const engine::MouseEvent& m, bool down) {
    pointer = m.location;
    pointerKnown = true;
    if (m.button == engine::MouseEvent::Button::Middle)
        middlePan = down;
}

// --- keys --------------------------------------------------------------------

void LevelLayer::onKeyPressed(engine::KeyCode key) {
    // The listener has a fixed priority, so it hears keys even while the
    // editor's scene is on its way out.
    if (!isRunning())
        return;
    InterfaceLayer* toolbar = getToolbar();
    if (key == engine::KeyCode::LeftAlt)
        altHeld = true;
    // The toolbar's own keys (shortcuts, questions, view) come first.
    if (toolbar && toolbar->onKey(key, true))
        return;

    if (editMode) {
        if (const int mode = modeForDigitKey(key)) {
            if (toolbar)
                toolbar->selectMode(mode);
        } else if (key == engine::KeyCode::S) {
            if (toolbar)
                toolbar->selectMode(kModeSelect);
        } else if (key == engine::KeyCode::F) {
            flipBlock();
            if (toolbar)
                toolbar->blockChanged();
        }
    } else {
        if (key == engine::KeyCode::R) {
            // Unlike tryFrom, this goes back to the usual start and doesn't keep the direction of
            // the hero before.
            restartHero(engine::Vec2(kHeroStartX, kHeroStartY), false);
        } else if (key == engine::KeyCode::W) {
            jumpHeld = true;
            if (HeroNode* h = getHero())
                h->jump(tapJumpSpeed());
        }
    }

    if (key == engine::KeyCode::Space) {
        if (toolbar)
            toolbar->clickEdit(nullptr);
        else
            setEditMode(!editMode);
        // A block opened without a name has no hero, so run mode gives it one here.
        if (!editMode && !getHero())
            addHero();
    }
}

void LevelLayer::onKeyReleased(engine::KeyCode key) {
    // The toolbar's answer is ignored here and isRunning isn't asked, so the held flags below are
    // cleared even if the toolbar uses the key or the scene is leaving.
    if (InterfaceLayer* toolbar = getToolbar())
        toolbar->onKey(key, false);
    if (key == engine::KeyCode::LeftAlt)
        altHeld = false;
    else if (key == engine::KeyCode::W)
        jumpHeld = false;
}

}  // namespace zelvor
