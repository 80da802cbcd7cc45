#pragma once
// The block editor's canvas: 960 canvas units wide, scaled to the window
// width. In edit mode drags create, delete, move and resize elements; in run
// mode a hero runs among them and the canvas follows it vertically.
//
// The canvas keeps no list of its own: the block's elements are the game
// manager's element array and the guide rectangles its test element array.

#include <deque>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Scene.h"

namespace engine {
class String;
class Array;
}  // namespace engine

namespace zelvor {

class BaseElementNode;
class HeroNode;
class InterfaceLayer;

class LevelLayer : public engine::Layer {
  public:
    // Null when the creation step fails.
    static LevelLayer* create();
    LevelLayer() = default;
    ~LevelLayer() override;
    bool init() override;
    void update(float dt) override;

    virtual bool getEditMode() const { return editMode; }
    // true: edit mode (hero and camera frozen); false: run mode.
    void setEditMode(bool on);

    // One element of the current editor mode's kind from (x1, y1) to (x2, y2)
    // in canvas units; null for two equal points or a mode that makes none.
    BaseElementNode* addElement(int x1, int y1, int x2, int y2);
    // Deletes every element one of whose collision lines the segment crosses.
    void delElement(int x1, int y1, int x2, int y2);
    // Empties the canvas down to fresh guide rectangles, without a hero.
    void newBlock();
    // The guide rectangles of every block (the floor and the two side
    // walls), added to the canvas and to `guides`.
    void addGuides(engine::Array& guides);
    // Rebuilds the canvas from the library block of that name (null: empty).
    void openBlock(const engine::String* name);
    // Mirrors every element about x = 480; collision lines stay where they were.
    void flipBlock();
    // Rebuilds the canvas from element records (undo, redo, a recovered
    // block), with a frozen hero at the start when asked; edit or run mode
    // stays as it is.
    void restoreBlock(const engine::Array* records, bool withHero);
    // Forgets the gesture in progress (its element may be gone).
    void cancelGesture();

    // A new hero at `at`, running the way the one before it ran, in run mode:
    // Shift+Space tries the block from the pointer.
    void tryFrom(const engine::Vec2& at);
    // The next touch on the canvas tries the block from there.
    void armTry(bool on) { tryArmed = on; }
    bool isTryArmed() const { return tryArmed; }
    // Plays a route Verify found (a point a frame, and where it tapped): a
    // hero at its start on this block, tapping on the frames the route taps.
    void tryRoute(const std::vector<engine::Vec2>& route, const std::vector<engine::Vec2>& taps);
    size_t pendingRouteTaps() const { return routeTaps.size(); }

    // The hero running on the canvas, or null.
    HeroNode* getHero() const;

    // What the gesture in progress is doing, for the previews.
    struct Gesture {
        bool editDrag = false;
        bool gapDrag = false;
        bool boxSelect = false;
        engine::Vec2 dragStart, dragEnd, gapOrigin;  // canvas units
        BaseElementNode* selected = nullptr;
    };
    Gesture getGesture() const;
    // The element whose hit box holds a window point (the move tool's pick).
    BaseElementNode* elementAt(const engine::Vec2& windowPoint) const;
    // Where the mouse pointer is, in window points; false when unknown.
    bool getPointer(engine::Vec2* windowPoint) const;

    // The view: zoom (1 = the canvas spans the window width) and scrolling,
    // which never change the block's coordinates.
    float getZoom() const { return zoom; }
    void setZoom(float z, const engine::Vec2& aboutWindowPoint);
    void scrollBy(const engine::Vec2& windowDelta);
    static constexpr float kMinZoom = 0.5f;
    static constexpr float kMaxZoom = 2.0f;
    // Two fingers on the canvas in edit mode move and zoom the view like a
    // photo; whatever the first finger had begun to do is taken back. Once a
    // pinch ends, nothing edits until every finger is off the canvas.
    bool isPinching() const { return pinching; }
    size_t fingersDown() const { return fingers.size(); }

    // Touch handlers (the all-at-once listener) and key handlers.
    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches);
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches);
    void onKeyPressed(engine::KeyCode key);
    void onKeyReleased(engine::KeyCode key);

    // Grid snap of a canvas coordinate: whole grid steps, as an integer.
    int snap(float v) const;
    // The scale tool's size snap: whole grid steps, kept as a float.
    float snapSize(float v) const;
    // The grid step in canvas units (the chosen step times k).
    float gridStep() const;
    // The chosen step at k = 1: one of kGridSteps.
    int getGridUnits() const { return gridUnits; }
    void setGridUnits(int units);
    // The step after the current one, round the list.
    void cycleGrid();
    static constexpr int kGridSteps[] = {5, 10, 20, 40};

    // --- the selection ----------------------------------------------------------
    // The selected elements, in the element list's order.
    std::vector<BaseElementNode*> getSelection() const;
    bool isSelected(const BaseElementNode* element) const;
    void clearSelection();
    // Selects one element; with `add` it joins (or, already in, leaves) the selection.
    void select(BaseElementNode* element, bool add);
    void selectAll();
    // Every element whose outline meets the box (canvas units).
    void selectInBox(const engine::Rect& box, bool add);
    void setSelection(const std::vector<BaseElementNode*>& elements);
    // Removes the selected elements; false when nothing was selected.
    bool deleteSelection();
    // Moves the selection by d canvas units; false when nothing was selected.
    bool nudgeSelection(const engine::Vec2& d);
    // The element records of the selection (as saving writes them).
    engine::Array* selectionRecords() const;
    // Builds element records shifted by `offset` (kinds as openBlock reads
    // them) at the end of the element list; returns what was made.
    std::vector<BaseElementNode*> addRecords(const engine::Array* records,
                                             const engine::Vec2& offset);
    // What a delete gesture from start to end takes: a tap the element under
    // it, a line every element one of whose collision lines it crosses.
    std::vector<BaseElementNode*> deleteTargets(const engine::Vec2& start,
                                                const engine::Vec2& end) const;
    // The box-select drag in progress, if any (canvas units).
    bool getBoxSelect(engine::Rect* box) const;
    // Whether the drag in progress moves every selected element.
    bool isGroupDrag() const { return groupDrag; }

    // Where a new hero starts, in canvas units.
    static constexpr float kHeroStartX = 450;
    static constexpr float kHeroStartY = 30;
    // A drag that begins in a side margin opens or closes a gap in the block.
    static constexpr float kLeftMargin = 40;
    static constexpr float kRightMargin = 920;
    static constexpr float kCanvasWidth = 960;

  private:
    // One finger's gesture: the editing of the handlers above.
    void fingerBegan(const engine::Touch* touch);
    void fingerMoved(const engine::Touch* touch);
    void fingerEnded(const engine::Touch* touch);
    // Where every element is and how big, as a gesture begins, so that a
    // second finger can take the gesture back.
    void keepBeforeGesture();
    void takeBackGesture();
    void startPinch();
    void pinchMoved();
    // Every element one of whose collision lines the segment crosses.
    std::vector<BaseElementNode*> crossedBy(const engine::Vec2& a, const engine::Vec2& b) const;
    // Takes the elements out of the element list and off the canvas.
    void removeElements(const std::vector<BaseElementNode*>& doomed);
    // The toolbar that holds the canvas, if any.
    InterfaceLayer* getToolbar() const;
    // Builds the element records in order, each of its kind (openBlock's rules).
    void buildElements(const engine::Array* elements);
    // A new hero at the start point, on top of everything on the canvas.
    void addHero();
    // The hero replaced by a new one at `at`, the elements active again.
    void restartHero(const engine::Vec2& at, bool runsLeft);
    engine::Vec2 toCanvas(const engine::Touch* touch) const;
    BaseElementNode* elementUnder(const engine::Touch* touch) const;
    void onMouseScroll(const engine::MouseEvent& m);
    void onMouseMove(const engine::MouseEvent& m);
    void onMouseButton(const engine::MouseEvent& m, bool down);

    engine::Size winSize;
    bool editMode = true;
    engine::WeakPtr<HeroNode> hero;
    bool jumpHeld = false;
    engine::RefPtr<engine::EventListenerTouchAllAtOnce> touchListener;
    engine::RefPtr<engine::EventListenerKeyboard> keyListener;
    engine::RefPtr<engine::EventListenerMouse> mouseListener;
    float zoom = 1;
    bool pointerKnown = false;
    engine::Vec2 pointer;  // window points
    bool middlePan = false;
    bool altHeld = false;
    engine::Vec2 gapOrigin;
    engine::Vec2 dragStart;
    engine::Vec2 dragEnd;
    engine::WeakPtr<BaseElementNode> selectedElement;
    // What the current gesture is, fixed when it begins: an edit drag (create,
    // delete, move, scale) and, of those, a gap drag from a side margin. A
    // gesture that began as a pan or in run mode never edits when it ends,
    // even if Alt or the mode changed meanwhile.
    bool editDrag = false;
    bool gapDrag = false;
    // A select-tool drag on empty canvas: the box from drag start to end.
    bool boxSelect = false;
    bool boxAdds = false;
    // The drag moves (or, with the scale tool, resizes) every selected
    // element with the one under the finger.
    bool groupDrag = false;
    std::vector<engine::WeakPtr<BaseElementNode>> selection;
    int gridUnits = 20;
    bool tryArmed = false;
    // The fingers on the canvas, in the order they came down (window points).
    struct Finger {
        int id;
        engine::Vec2 at;
    };
    std::vector<Finger> fingers;
    int gestureFinger = -1;  // the finger whose gesture edits, if any
    bool pinching = false;
    bool pinchOver = false;    // a pinch ended; wait until every finger is up
    engine::Vec2 pinchAnchor;  // canvas units
    float pinchStartZoom = 1;
    float pinchStartDistance = 0;
    struct Kept {
        engine::WeakPtr<BaseElementNode> element;
        engine::Vec2 position;
        engine::Size size;
    };
    std::vector<Kept> beforeGesture;
    std::vector<engine::WeakPtr<BaseElementNode>> selectionBeforeGesture;
    std::deque<long> routeTaps;  // frames from the route's start
    long routeFrame = 0;
};

}  // namespace zelvor
