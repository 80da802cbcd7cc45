// The editor's aids around the canvas: the grid, the previews and highlights
// while editing, Verify, the help overlay, the buttons' tooltips and the view
// keys. Part of InterfaceLayer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "common/Helpers.h"
#include "editor/BlockVerifier.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "editor/SketchNode.h"
#include "editor/TextButton.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "ui/CustomMenuItemImage.h"

namespace zelvor {

namespace {

using engine::Color4B;
using engine::Rect;
using engine::Vec2;

// The fourth number is the alpha. Outlines and lines that must be read are nearly opaque, while
// fills such as kBandColor and kDeleteFill stay low so the elements under them still show through.
const Color4B kGridColor(255, 255, 255, 22);
const Color4B kPreviewColor(120, 220, 255, 230);
const Color4B kHighlightColor(255, 220, 80, 230);
const Color4B kDeleteColor(255, 90, 80, 230);
const Color4B kBandColor(120, 220, 255, 40);
const Color4B kTeleportColor(200, 140, 255, 90);
const Color4B kRouteColor(110, 255, 140, 220);
const Color4B kTapColor(255, 255, 255, 255);
const Color4B kFailColor(255, 90, 80, 230);
const Color4B kDeleteFill(255, 90, 80, 70);
const Color4B kSelectionColor(255, 170, 40, 255);
const Color4B kSelectionFill(255, 170, 40, 50);
const engine::Color3B kPassText(130, 255, 150);
const engine::Color3B kFailText(255, 120, 110);
// How long the pointer must rest on one button before updateTooltip shows its tip.
constexpr float kHoverSeconds = 0.6f;

// Takes the corners in either order, so a drag down or to the left still gives a positive size:
// (30, 10) and (10, 40) make a box at (10, 10), 20 wide and 30 high.
Rect spanned(Vec2 a, Vec2 b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Decided by exclusion: a mode that is not one of the four tools counts as an element kind. A new
// tool mode has to be listed here, or a drag with it would be previewed as an element being drawn.
bool createsElement(int mode) {
    return mode != kModeDelete && mode != kModeMove && mode != kModeScale && mode != kModeSelect;
}

// The tooltip of a toolbar button, by its callback's role.
struct Tip {
    int tag;  // the mode; 0 for a main button
    // Null for a mode's row. The main buttons share tag 0, so updateTooltip tells them apart by
    // this path, which must match its own literals exactly.
    const char* image;
    const char* text;
};
// A row with tag 0 is matched as a main button, so a mode whose value is 0 could not be given a
// tip here.
constexpr Tip kTips[] = {
    {0, "editor/iconEdit.png", "Edit / run (Space)"},
    {0, "editor/iconSave.png", "Save (Ctrl+S)"},
    {0, "editor/iconOpen.png", "Open a block"},
    {0, "editor/iconNew.png", "New block"},
    {0, "editor/iconPlay.png", "Play the library (Esc comes back)"},
    {kKindDiamond, nullptr, "Diamond (1)"},
    {kKindRect, nullptr, "Box (2)"},
    {kKindRect2, nullptr, "Box with a wall (3)"},
    {kKindTriangle, nullptr, "Thorn (4)"},
    {kKindJump, nullptr, "Jump pad (5)"},
    {kKindTeleport, nullptr, "Teleport (6)"},
    {kModeMove, nullptr, "Move (7)"},
    {kModeScale, nullptr, "Resize (8)"},
    {kModeDelete, nullptr, "Delete (9)"},
};
// Kept outside kTips because the Select button sits in a menu of its own, which the search through
// the two button menus does not reach.
constexpr const char* kSelectTip = "Select (S): tap, Shift+tap adds, drag a box";

const char* kHelpLines[] = {
    "Drag on the canvas: draw the chosen element (snapped to the grid)",
    "Drag from a side band: open or close a gap above that height",
    "1-6: diamond, box, box with wall, thorn, jump pad, teleport",
    "7 move   8 resize   9 delete (drag across, or tap one)   S select",
    "Select: tap, Shift+tap adds, drag a box; Ctrl+A all; Del deletes; arrows nudge",
    "Ctrl+C copy  Ctrl+X cut  Ctrl+V paste at the pointer  Ctrl+D duplicate",
    "Shift+drag from a side band: draw from the wall instead of a gap",
    "F flip left to right   G grid step 5/10/20/40   Shift+G grid on or off",
    "Space: run the hero / back to editing; W or a tap jumps, R restarts",
    "Shift+Space: the hero from the pointer; Try the route plays Verify's taps",
    "Ctrl+Z undo   Ctrl+Shift+Z or Ctrl+Y redo   Ctrl+S save",
    "V verify: can the hero climb it? (the route is drawn)",
    "Wheel or middle drag or Alt+drag: scroll   Ctrl+wheel, + and -: zoom",
    "PageUp / PageDown: scroll a screen   Home: bottom   End: top",
    "Play, then Esc: back to this block      F1 or ?: this help",
};

}  // namespace

// --- the marks over the canvas ---------------------------------------------------

void InterfaceLayer::addMarks() {
    // The grid lies under the canvas's elements, the marks over them; both
    // follow the canvas's scroll and zoom.
    if (SketchNode* g = SketchNode::create()) {
        // With the anchor in the lower left corner, position and scale act from the origin, so
        // drawGrid can draw in canvas coordinates once it has copied the canvas's position and
        // scale.
        g->setAnchorPoint(Vec2(0, 0));
        addChild(g, -1);
        grid = g;
    }
    if (SketchNode* m = SketchNode::create()) {
        m->setAnchorPoint(Vec2(0, 0));
        // Set once, in window size: the area below the toolbar. The marks are added after the bar,
        // so without the clip an outline scrolled up that far could be drawn over the buttons.
        m->setClip(Rect(0, 0, winSize.width, winSize.height - kBarHeight));
        addChild(m, 0);
        marks = m;
    }
    if (auto* label = engine::Label::createWithSystemFont("", "Helvetica", 15)) {
        label->setVisible(false);
        // The orders within this layer go 1500 for the tooltip, 1800 for the help panel and 2000
        // for a question, so a question lies over both.
        addChild(label, 1500);
        tooltip = label;
    }
    if (auto* label = engine::Label::createWithSystemFont("gap drag", "Helvetica", 14)) {
        label->setColor(engine::Color3B(120, 220, 255));
        label->setVisible(false);
        addChild(label, 1);
        gapHint = label;
    }
    // Starts the calls of update, on which the drawing, the tooltip's timer and the polling of
    // Verify depend.
    scheduleUpdate();
}

// Grid and marks are rebuilt from the current state on each call instead of on change, so
// scrolling, zooming and editing need not tell them anything.
void InterfaceLayer::update(float dt) {
    drawGrid();
    drawMarks();
    updateReadout();
    updateTooltip(dt);
    // pollVerify treats a finished answer as a new one, so calling it with no check under way
    // could show the same notice again.
    if (verifying)
        pollVerify();
    pollSharing();
}

// The session gets a copy of the switch because it outlives this layer: init reads it back after a
// run.
void InterfaceLayer::toggleGrid() {
    gridShown = !gridShown;
    if (session)
        session->gridShown = gridShown;
    drawGrid();
}

// The grid node is a child of this layer, not of the canvas, so it has to be given the canvas's
// position and scale each time before lines are drawn in canvas units.
void InterfaceLayer::drawGrid() {
    SketchNode* g = grid.get();
    LevelLayer* level = canvas.get();
    if (!g || !level)
        return;
    g->clear();
    g->setPosition(level->getPosition());
    g->setScale(level->getScale());
    // Tested after the clear, so that switching the grid off also removes the lines drawn before.
    if (!gridShown)
        return;
    // Must be above zero: both loops below advance by it and would not end otherwise.
    const float step = level->gridStep();
    const float scale = level->getScale();
    // Only the rows in view.
    const float bottom = (0 - level->getPositionY()) / scale;
    // Turns window heights into canvas heights by undoing the shift and then the scale. With the
    // canvas at y -300, scale 2 and a window 700 high, the view runs from 150 to 500.
    const float top = (winSize.height - level->getPositionY()) / scale;
    // The node's scale multiplies line widths too, so dividing by it keeps the lines one point
    // wide at any zoom.
    const float width = 1 / scale;
    // The extra half unit lets the line at the right edge be drawn even if repeated adding of the
    // step has drifted slightly past the width.
    for (float x = 0; x <= LevelLayer::kCanvasWidth + 0.5f; x += step)
        g->line(Vec2(x, bottom), Vec2(x, top), width, kGridColor);
    // Starts at a multiple of the step at or below the view, so the lines stay on the grid while
    // scrolling. With bottom 150 and step 40, floor(3.75) gives 3 and the first line is at 120.
    for (float y = std::floor(bottom / step) * step; y <= top; y += step)
        g->line(Vec2(0, y), Vec2(LevelLayer::kCanvasWidth, y), width, kGridColor);
}

// Draws from the bottom up: teleport links, Verify's route, the selection, then the preview of the
// drag in progress. Each kind of drag returns after its own preview, so the hover highlight at the
// end is reached only when no preview was drawn.
void InterfaceLayer::drawMarks() {
    SketchNode* m = marks.get();
    LevelLayer* level = canvas.get();
    if (!m || !level)
        return;
    m->clear();
    m->setPosition(level->getPosition());
    m->setScale(level->getScale());
    const float px = 1.5f / level->getScale();  // a line about 1.5 points wide
    GameManager* gm = GameManager::shared();
    engine::Array* elements = gm->getElements();

    // The two ends of every teleport, joined.
    for (const auto& item : *elements)
        if (auto* e = dynamic_cast<BaseElementNode*>(item.get()); e && e->getName() == "teleport")
            m->line(e->getP1(), e->getP2(), px, kTeleportColor);

    // Verify's answer, while it is of the block as it is.
    if (const VerifyResult* r = getVerifyResult()) {
        // Begins at the second point, since each line joins a point to the one before it. A route
        // of one point or none draws no line.
        for (size_t i = 1; i < r->route.size(); ++i)
            m->line(r->route[i - 1], r->route[i], 2 * px, r->passable ? kRouteColor : kFailColor);
        for (const Vec2& t : r->taps)
            m->dot(t, 5 * px, kTapColor);
        if (!r->passable) {
            // Marks the greatest height the hero reached, across the whole canvas, so the place to
            // change can be found even where the route is crowded.
            m->line(Vec2(0, r->highest), Vec2(LevelLayer::kCanvasWidth, r->highest), 2 * px,
                    kFailColor);
            // An empty route has no highest point: max_element would return the end, which must
            // not be read.
            if (!r->route.empty()) {
                const auto top = std::max_element(r->route.begin(), r->route.end(),
                                                  [](Vec2 a, Vec2 b) { return a.y < b.y; });
                m->dot(*top, 7 * px, kFailColor);
            }
        }
    }

    // The teleport links and Verify's route above are also drawn while the hero runs; what follows
    // concerns editing alone.
    if (!level->getEditMode())
        return;
    const int mode = gm->getCurrentEditorMode();
    const LevelLayer::Gesture g = level->getGesture();
    // The selection, over everything but the drag's own preview.
    for (BaseElementNode* e : level->getSelection()) {
        m->box(e->getBoundingBox(), kSelectionFill);
        m->outline(e->getBoundingBox(), 2 * px, kSelectionColor);
    }
    Rect selecting;
    if (level->getBoxSelect(&selecting)) {
        m->box(selecting, kSelectionFill);
        m->outline(selecting, px, kSelectionColor);
    }
    // Hidden first and shown again below by a gap drag or by the pointer over a side band, so the
    // other branches can return without clearing it.
    showGapHint(false, Vec2(), "");
    if (g.editDrag && g.gapDrag) {
        // The band that moves: everything above the gap line.
        const float y = g.gapOrigin.y;
        // The fill reaches 4000 units up from the gap line; what extends above the view is cut off
        // by the clip set in addMarks.
        m->box(Rect(0, y, LevelLayer::kCanvasWidth, 4000), kBandColor);
        m->line(Vec2(0, y), Vec2(LevelLayer::kCanvasWidth, y), 2 * px, kPreviewColor);
        showGapHint(true, Vec2(g.dragStart.x, y), "gap drag");
        return;
    }
    // Two outlines: the element where it is now, and where or how large it would be after
    // snapping.
    if (g.editDrag && g.selected) {
        BaseElementNode* e = g.selected;
        Rect box = e->getBoundingBox();
        m->outline(box, px, kHighlightColor);
        if (mode == kModeMove) {
            // The box is shifted by what snapping changes in the position, not placed at the
            // snapped position, because the position need not be the box's corner. If x is 47 and
            // snaps to 40, the box moves by -7.
            const Vec2 p = e->getPosition();
            box.origin = box.origin + Vec2(static_cast<float>(level->snap(p.x)) - p.x,
                                           static_cast<float>(level->snap(p.y)) - p.y);
        } else if (mode == kModeScale) {
            // Only the size is replaced, so the preview keeps the box's lower left corner.
            const engine::Size s = e->getContentSize();
            box.size = engine::Size(level->snapSize(s.width), level->snapSize(s.height));
        }
        m->outline(box, px, kPreviewColor);
        return;
    }
    if (g.editDrag && mode == kModeDelete) {
        // Exactly what lifting the finger now would take.
        m->line(g.dragStart, g.dragEnd, 2 * px, kDeleteColor);
        // Asks the canvas for the targets with the drag's present ends, so the red boxes change as
        // the drag goes on.
        for (BaseElementNode* e : level->deleteTargets(g.dragStart, g.dragEnd)) {
            m->box(e->getBoundingBox(), kDeleteFill);
            m->outline(e->getBoundingBox(), px, kDeleteColor);
        }
        return;
    }
    if (g.editDrag && createsElement(mode)) {
        // What the drag will create: its two snapped corners.
        const Vec2 end(static_cast<float>(level->snap(g.dragEnd.x)),
                       static_cast<float>(level->snap(g.dragEnd.y)));
        // spanned puts the corners in order, so dragging down or left previews the same box as
        // dragging up or right.
        m->outline(spanned(g.dragStart, end), px, kPreviewColor);
        m->dot(g.dragStart, 4 * px, kPreviewColor);
        m->dot(end, 4 * px, kPreviewColor);
        return;
    }
    // What the tool would take, under the pointer.
    Vec2 pointer;
    // The pointer is read only if getPointer has filled it. It is in window coordinates, so it is
    // compared with the lower edge of the bar.
    const bool overCanvas = level->getPointer(&pointer) && pointer.y < winSize.height - kBarHeight;
    if (overCanvas && !g.editDrag) {
        // Over a side band a drag would open a gap: say so before it starts.
        const Vec2 at = level->convertToNodeSpace(pointer);
        if (at.x <= LevelLayer::kLeftMargin || at.x >= LevelLayer::kRightMargin)
            showGapHint(true, at, createsElement(mode) ? "gap drag (Shift: draw)" : "gap drag");
    }
    if ((mode == kModeMove || mode == kModeScale || mode == kModeDelete || mode == kModeSelect) &&
        overCanvas) {
        // elementAt is given the window point, not the converted one used for the margins above.
        if (BaseElementNode* e = level->elementAt(pointer))
            m->outline(e->getBoundingBox(), px,
                       mode == kModeDelete ? kDeleteColor : kHighlightColor);
    }
}

// Takes a point in canvas coordinates. A point not at or left of the left margin is treated as
// belonging to the right band.
void InterfaceLayer::showGapHint(bool on, Vec2 canvasPoint, const std::string& text) {
    engine::Label* hint = gapHint.get();
    LevelLayer* level = canvas.get();
    if (!hint || !level)
        return;
    hint->setVisible(on);
    if (!on)
        return;
    // Called for many frames in a row with the same words, so the label is changed only when they
    // differ.
    if (hint->getString() != text)
        hint->setString(text);
    // Beside the band, just above the line the gap opens at.
    const bool left = canvasPoint.x <= LevelLayer::kLeftMargin;
    const Vec2 at = level->convertToWorldSpace(
        Vec2(left ? LevelLayer::kLeftMargin + 6 : LevelLayer::kRightMargin - 6, canvasPoint.y));
    // Anchored on the side next to its band, so the text extends inwards over the canvas whatever
    // its length.
    hint->setAnchorPoint(Vec2(left ? 0.0f : 1.0f, 0.0f));
    // The upper limit keeps the hint under the toolbar when the gap line is near or above the top
    // of the view.
    hint->setPosition(at.x, std::min(at.y + 3, winSize.height - kBarHeight - 18));
}

// --- tooltips ------------------------------------------------------------------------

void InterfaceLayer::updateTooltip(float dt) {
    engine::Label* tip = tooltip.get();
    LevelLayer* level = canvas.get();
    if (!tip || !level)
        return;
    Vec2 pointer;
    engine::Node* over = nullptr;
    const char* text = nullptr;
    // Tips belong to the bar, so a pointer below it leaves over null, and a tip still showing is
    // hidden further down.
    if (level->getPointer(&pointer) && pointer.y >= winSize.height - kBarHeight) {
        std::vector<engine::Node*> buttons;
        if (engine::Menu* menu = getModeMenu())
            for (engine::Node* b : menu->getChildren())
                buttons.push_back(b);
        // The main buttons' menu is not kept in a member, so it is reached through the parent of
        // the edit button.
        if (CustomMenuItemImage* edit = editButton.get())
            if (engine::Node* menu = edit->getParent())
                for (engine::Node* b : menu->getChildren())
                    buttons.push_back(b);
        for (engine::Node* b : buttons) {
            // A bounding box is in the menu's coordinates. It can be compared with the window
            // point because the menus are placed at (0, 0).
            if (!b->getBoundingBox().containsPoint(pointer))
                continue;
            over = b;
            for (const Tip& t : kTips) {
                // Mode rows are matched by tag, main rows by button. The image is compared only
                // for main rows, as it is null in the others.
                const bool main = t.tag == 0;
                if ((!main && b->getTag() == t.tag) ||
                    (main &&
                     ((t.image == std::string("editor/iconEdit.png") && b == editButton.get()) ||
                      (t.image == std::string("editor/iconSave.png") && b == saveButton.get()) ||
                      (t.image == std::string("editor/iconOpen.png") && b == openButton.get()) ||
                      (t.image == std::string("editor/iconNew.png") && b == newButton.get()) ||
                      (t.image == std::string("editor/iconPlay.png") && b == playButton.get()))))
                    text = t.text;
            }
        }
        // Verify and Select stand in menus of their own, so they are tested apart from the buttons
        // collected above.
        if (engine::MenuItem* v = verifyButton.get(); v && v->rect().containsPoint(pointer)) {
            over = v;
            text = "Verify: can the hero climb it? (V)";
        }
        if (engine::MenuItem* b = selectButton.get(); b && b->rect().containsPoint(pointer)) {
            over = b;
            text = kSelectTip;
        }
    }
    // Moving to another button, or off the buttons, restarts the wait and hides the tip. The time
    // of this call is not counted.
    if (over != hovered) {
        hovered = over;
        hoverSeconds = 0;
        tip->setVisible(false);
        return;
    }
    if (!over || !text)
        return;
    hoverSeconds += dt;
    // Once the tip is visible there is nothing more to do, so text and place are worked out once
    // per hover.
    if (hoverSeconds < kHoverSeconds || tip->isVisible())
        return;
    tip->setString(text);
    const engine::Rect box = over->getBoundingBox();
    float x = box.origin.x + box.size.width / 2;
    // Measured after setString, because the width depends on the text; the 4 is a small margin at
    // the window's edge.
    const float half = tip->getContentSize().width / 2 + 4;
    // Keeps the whole tip inside the window. With a window 1024 wide and half at 60, a button at
    // 1000 gets its tip at 964.
    x = std::max(half, std::min(winSize.width - half, x));
    tip->setPosition(x, winSize.height - kBarHeight - 14);
    tip->setVisible(true);
}

// --- Verify ----------------------------------------------------------------------------

void InterfaceLayer::addVerifyButton() {
    // In the bar's free space right of the play button.
    auto* item = engine::MenuItem::create([this](engine::Ref*) { verify(); });
    if (!item)
        return;
    constexpr float kW = 50, kH = 26;
    item->setContentSize(engine::Size(kW, kH));
    item->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Without a play button, a half width of 20 stands in so that Verify still gets a sensible
    // place.
    const float playHalf = playButton.get() ? playButton->getContentSize().width / 2 : 20;
    // The centre, 4 points beyond the play button. In a window 1024 wide with playHalf 20 it is
    // 512 + 20 + 4 + 25 = 561, so the left edge is at 536.
    item->setPosition(0.5f * winSize.width + playHalf + 4 + kW / 2,
                      winSize.height - kBarHeight / 2);
    if (auto* back = engine::ColorLayer::create(Color4B(60, 90, 60, 255), kW, kH))
        item->addChild(back);
    if (auto* label = engine::Label::createWithSystemFont("Verify", "Helvetica", 13)) {
        label->setPosition(kW / 2, kH / 2);
        item->addChild(label);
    }
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    menu->setPosition(0, 0);
    menu->addChild(item);
    addChild(menu);
    verifyButton = item;
    if (auto* status =
            engine::Label::createWithSystemFont("checking\xe2\x80\xa6", "Helvetica", 13)) {
        status->setPosition(item->getPositionX(), winSize.height - kBarHeight - 12);
        status->setColor(engine::Color3B(230, 230, 150));
        status->setVisible(false);
        addChild(status);
        verifyStatus = status;
    }
}

engine::MenuItem* InterfaceLayer::addTextButton(const std::string& text, float x, float width,
                                                std::function<void()> action) {
    engine::MenuItem* item = makeTextButton(text, engine::Size(width, 26), 12, std::move(action));
    auto* menu = engine::Menu::create();
    // The item goes back to the caller even when it could not be placed, and it may be null, so
    // callers test it before use.
    if (!item || !menu)
        return item;
    item->setPosition(x, winSize.height - kBarHeight / 2);
    menu->setPosition(0, 0);
    menu->addChild(item);
    addChild(menu);
    return item;
}

void InterfaceLayer::addSelectButton() {
    // In the bar's free space right of the delete tool.
    const float w = diamondButton.get() ? diamondButton->getContentSize().width : 40;
    // Held weakly, so a callback that runs after the layer is gone does nothing.
    engine::WeakPtr<InterfaceLayer> self(this);
    engine::MenuItem* item = addTextButton("Select", 10.5f * w, w, [self] {
        if (InterfaceLayer* layer = self.get())
            layer->selectMode(kModeSelect);
    });
    // clickMode reads the mode from the sender's tag, so this lets Select go through the same path
    // as the other tools.
    if (item)
        item->setTag(kModeSelect);
    selectButton = item;
}

// Fills name with what the block is called in the returned library, so the verifier can find it
// there; name must not be null.
std::string InterfaceLayer::libraryForVerify(std::string* name) const {
    GameManager* gm = GameManager::shared();
    // A copy of the library in memory, with the canvas block saved into it as
    // saving would (a block without a name gets one no block has).
    engine::Dictionary* library = gm->getDataDict();
    bool ok = false;
    // Writing the library out as text and reading it back gives a copy that shares no objects with
    // the original, so the changes below leave the real library as it is.
    engine::RefPtr<engine::Dictionary> copy(
        engine::readPlistString(library ? engine::writePlistString(library) : std::string(), &ok));
    if (!copy)
        copy = engine::Dictionary::create();
    engine::Array* blocks = copy->arrayForKey("blocks");
    if (!blocks) {
        blocks = engine::Array::create();
        copy->setObject(blocks, "blocks");
    }
    std::string blockName = getNameBlock();
    if (blockName.empty()) {
        blockName = "(the canvas)";
        // Adds one apostrophe at a time until the name is free, so no block of the library is
        // replaced by an unnamed canvas.
        while (GameManager::getObjectForTypeAndName(copy.get(), "blocks", blockName))
            blockName += "'";
    }
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(copy.get(), "blocks", blockName);
    if (!block) {
        block = engine::Dictionary::create();
        block->setString(blockName, "name");
        blocks->addObject(block);
    }
    // A block already in the library keeps its other keys; its elements and the two border types
    // are replaced by those of the canvas.
    block->setObject(gm->elementRecords(), "elements");
    block->setObject(gm->getTypeBorderBlock(gm->getMinElement()), "downType");
    block->setObject(gm->getTypeBorderBlock(gm->getMaxElement()), "upType");
    *name = blockName;
    return engine::writePlistString(copy.get());
}

// Null means that there is no answer for the present block. Otherwise the pointer belongs to
// verifyResult and should be used at once, as the next check replaces that object.
const VerifyResult* InterfaceLayer::getVerifyResult() const {
    // Only while the block is the one checked (the route drawn is its).
    if (!verifyResult || verifiedSaves != saves || !session ||
        !verifiedBlock.sameBlock(session->history.current()))
        return nullptr;
    return verifyResult.get();
}

// Starts a check and returns; update then calls pollVerify until the answer is there. A second
// request during a check is ignored.
void InterfaceLayer::verify() {
    if (verifying)
        return;
    blockChanged();  // the history's block is the canvas's
    if (getVerifyResult()) {
        showVerifyResult(true);  // unchanged: the last answer at once
        return;
    }
    std::string name;
    const std::string library = libraryForVerify(&name);
    BlockVerifier* verifier = GameManager::shared()->getBlockVerifier();
    if (!verifier) {
        showNotice("Verify cannot run here (no block validator)", kFailText);
        return;
    }
    verifying = true;
    // The block and the save count are noted as they are at the start, because editing may go on
    // while the check runs.
    verifyingBlock = session ? session->history.current() : BlockSnapshot();
    verifyingSaves = saves;
    if (engine::Label* status = verifyStatus.get())
        status->setVisible(true);
    verifier->start(library, name);
    pollVerify();  // a runner's check is over already
}

void InterfaceLayer::pollVerify() {
    BlockVerifier* verifier = GameManager::shared()->getBlockVerifier();
    if (!verifier) {
        verifying = false;
        return;
    }
    VerifyResult r = verifier->poll();
    if (!r.done)
        return;
    verifying = false;
    if (engine::Label* status = verifyStatus.get())
        status->setVisible(false);
    verifyResult = std::make_shared<VerifyResult>(r);
    // The answer belongs to the block the check began with. If the canvas was edited meanwhile,
    // the notice still appears but getVerifyResult gives null and no route is drawn.
    verifiedBlock = verifyingBlock;
    // After an error the count is set to -1, which does not match the count of saves, so the next
    // request checks again instead of repeating the failure.
    verifiedSaves = r.error.empty() ? verifyingSaves : -1;
    showVerifyResult(false);
}

void InterfaceLayer::showVerifyResult(bool) {
    if (!verifyResult)
        return;
    const VerifyResult& r = *verifyResult;
    if (!r.error.empty() && r.way.empty()) {
        // The notice comes before the reset because r refers to the object that the reset lets go.
        showNotice("Verify could not check the block: " + r.error, kFailText);
        verifyResult.reset();
        return;
    }
    // Also told when an earlier answer is shown again for an unchanged block.
    if (GameObserver* o = GameManager::shared()->getObserver())
        o->onVerify(r.passable, r.fewestTaps);
    // snprintf stops at the buffer's size, so a very long way is cut short, not written past the
    // end.
    char text[256];
    if (r.passable) {
        std::snprintf(text, sizeof text, "Climbable: %d tap%s at most (%s)", r.fewestTaps,
                      r.fewestTaps == 1 ? "" : "s", r.way.c_str());
        showNotice(text, kPassText);
    } else if (!r.way.empty()) {
        std::snprintf(text, sizeof text, "Not climbable (%s): the hero got to %.0f of %.0f",
                      r.way.c_str(), static_cast<double>(r.highest), static_cast<double>(r.goal));
        showNotice(text, kFailText);
    } else {
        showNotice("Not climbable: " + r.error, kFailText);
    }
}

// --- help --------------------------------------------------------------------------------

void InterfaceLayer::toggleHelp() {
    // help is not cleared by hand, here or in onKey, so it must give null once the panel has been
    // removed.
    if (engine::Node* shown = help.get()) {
        shown->removeFromParent();
        return;
    }
    auto* panel = engine::ColorLayer::create(Color4B(15, 15, 25, 235), winSize.width,
                                             winSize.height - kBarHeight);
    if (!panel)
        return;
    std::vector<const char*> lines(std::begin(kHelpLines), std::end(kHelpLines));
    // With a server, sharing too.
    if (sharing())
        lines.push_back("U share online (its code is copied); the picker: Newest, Top, open code");
    const size_t n = lines.size();
    // The spare line and the 80 points leave room for the title and the lower edge. With 15 lines
    // and 480 points under the bar this gives 400 / 16 = 25; a tall window is held at 30.
    const float lineHeight = std::min(30.0f, (winSize.height - kBarHeight - 80) / (n + 1));
    float y = winSize.height - kBarHeight - 40;
    if (auto* title = engine::Label::createWithSystemFont(
            "Editor keys and gestures (F1 or Esc closes)", "Helvetica", 20)) {
        title->setPosition(winSize.width / 2, y);
        title->setColor(engine::Color3B(255, 220, 120));
        panel->addChild(title);
    }
    for (const char* line : lines) {
        y -= lineHeight;
        if (auto* label = engine::Label::createWithSystemFont(line, "Helvetica", 16)) {
            label->setAnchorPoint(Vec2(0, 0.5f));
            // The text starts 330 left of the middle but not closer than 20 to the edge: at 182 in
            // a window 1024 wide, at 20 in one 600 wide.
            label->setPosition(std::max(20.0f, winSize.width / 2 - 330), y);
            panel->addChild(label);
        }
    }
    addChild(panel, 1800);
    help = panel;
}

}  // namespace zelvor
