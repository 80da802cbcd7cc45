// The readout panel in the editor's lower right corner: where the pointer is
// in block coordinates, the block's height and border types as saving would
// write them (with a warning when a platform leans on no wall), and the
// selection's corners, which can be typed. Part of InterfaceLayer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/Helpers.h"
#include "editor/BlockVerifier.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "editor/TextButton.h"
#include "elements/BaseElementNode.h"
#include "engine/data/Value.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

using engine::Vec2;

constexpr float kPanelWidth = 300;
constexpr float kPanelHeight = 72;
constexpr float kFieldWidth = 48;
constexpr float kFieldHeight = 22;
constexpr float kMargin = 6;
constexpr float kPanelBottom = 4;
const engine::Color3B kWarnColor(255, 150, 60);
const engine::Color3B kTextColor(220, 220, 230);
constexpr const char* kFieldNames[4] = {"x1", "y1", "x2", "y2"};

// Takes one whole decimal number with spaces around it and nothing else: " 40 " gives 40, while
// "", "4x", "+4", "1.5" and a number too large for an int give false. *value may be written even
// then, as with "4x", so use it only after true.
bool parseCoordinate(const std::string& text, int* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    const auto [ptr, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && ptr == end && begin != end;
}

}  // namespace

int InterfaceLayer::blockHeight(const BlockSnapshot& block) {
    // The block stacks at the height of its highest box, as the level builds it.
    int height = 0;
    // Elements hold text: [0] is the kind, [1] to [4] are x1, y1, x2, y2. Either point of a rect
    // can be the upper one, so both y values count; rects reaching 60 and 90 give 90. A rect with
    // an unreadable y is skipped, and an empty block gives 0.
    for (const BlockSnapshot::Element& e : block.elements) {
        int y1 = 0, y2 = 0;
        if (e[0] == "rect" && parseCoordinate(e[2], &y1) && parseCoordinate(e[4], &y2))
            height = std::max({height, y1, y2});
    }
    return height;
}

// Builds the panel with empty texts and leaves the filling to updateReadout(). A part that cannot
// be made leaves its member null, which updateReadout() tests for, so the rest of the panel still
// works.
void InterfaceLayer::addReadout() {
    auto* panel = engine::Node::create();
    if (!panel)
        return;
    panel->setContentSize(engine::Size(kPanelWidth, kPanelHeight));
    if (auto* back =
            engine::ColorLayer::create(engine::Color4B(20, 20, 32, 215), kPanelWidth, kPanelHeight))
        panel->addChild(back);
    panel->setPosition(winSize.width - kPanelWidth - 44, kPanelBottom);
    addChild(panel, 1);
    readout = panel;
    const auto line = [panel](float y) -> engine::Label* {
        auto* label = engine::Label::createWithSystemFont("", "Helvetica", 13);
        if (!label)
            return nullptr;
        label->setAnchorPoint(Vec2(0, 0.5f));
        label->setPosition(kMargin, y);
        label->setColor(kTextColor);
        panel->addChild(label);
        return label;
    };
    pointerReadout = line(kPanelHeight - 11);
    blockReadout = line(kPanelHeight - 29);
    // Trying the block from somewhere else than its bottom, right of the pointer's line.
    if (auto* menu = engine::Menu::create()) {
        menu->setPosition(0, 0);
        panel->addChild(menu);
        engine::WeakPtr<InterfaceLayer> self(this);
        // The x values come to 178 and 256, which leaves a gap of 4 between two buttons 74 wide.
        // The actions hold the layer weakly, so they do nothing once it is gone.
        const struct {
            const char* text;
            float x;
            std::function<void()> action;
        } buttons[] = {{"Try here", kPanelWidth - 122,
                        [self] {
                            if (InterfaceLayer* layer = self.get())
                                layer->clickTryHere();
                        }},
                       {"Try the route", kPanelWidth - 44, [self] {
                            if (InterfaceLayer* layer = self.get())
                                layer->tryVerifiedRoute();
                        }}};
        for (const auto& b : buttons)
            if (engine::MenuItem* item =
                    makeTextButton(b.text, engine::Size(74, 17), 11, b.action)) {
                item->setPosition(b.x, kPanelHeight - 11);
                menu->addChild(item);
            }
        tryButtons = menu;
    }
    // A touch on the panel is the panel's, never a drag on the canvas under it.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // A touch outside the panel must be refused here, or the listener would swallow it and the
    // canvas would not get it.
    listener->onTouchBegan = [panel](engine::Touch* t) {
        const Vec2 p = panel->convertToNodeSpace(t->getLocation());
        return engine::Rect(Vec2(), panel->getContentSize()).containsPoint(p);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, panel);
    auto* row = engine::Node::create();
    if (!row)
        return;
    panel->addChild(row);
    cornerRow = row;
    for (size_t i = 0; i < 4; ++i) {
        // Name and field repeat every 72, at 6, 78, 150 and 222. Each field starts 18 further on,
        // so the last ends at 222 + 18 + 48 = 288, inside the panel's 300.
        const float x = kMargin + static_cast<float>(i) * (kFieldWidth + 24);
        if (auto* name = engine::Label::createWithSystemFont(kFieldNames[i], "Helvetica", 12)) {
            name->setAnchorPoint(Vec2(0, 0.5f));
            name->setPosition(x, 4 + kFieldHeight / 2);
            name->setColor(kTextColor);
            row->addChild(name);
        }
        auto* box = engine::EditBox::create(engine::Size(kFieldWidth, kFieldHeight),
                                            "editor/whiteRect.png");
        if (!box)
            continue;
        box->setAnchorPoint(Vec2(0, 0));
        box->setPosition(x + 18, 4);
        box->setFontColor(engine::Color3B(70, 70, 70));
        box->setMaxLength(7);
        // The text is taken when the field loses the focus, so half-typed numbers move nothing.
        // The index i doubles as the corner's number in typedCorner().
        box->setOnFocusChanged([this, i](engine::EditBox* b) {
            if (!b->hasFocus())
                typedCorner(i, b->getText());
        });
        row->addChild(box);
        cornerFields[i] = box;
    }
}

// Fills corners as x1, y1, x2, y2, rounded to whole units, and leaves them alone when it returns
// false. One element keeps the order of its own points, so x1 may be larger than x2; several give
// the smallest and largest values. Elements from (0, 0) to (30, 10) and from (60, 40) to (45, 20)
// give 0, 0, 60, 40.
bool InterfaceLayer::selectionCorners(int corners[4]) const {
    LevelLayer* level = canvas.get();
    if (!level)
        return false;
    const std::vector<BaseElementNode*> chosen = level->getSelection();
    if (chosen.empty())
        return false;
    if (chosen.size() == 1) {
        // One element: its two points, as saved.
        const Vec2 p1 = chosen[0]->getP1(), p2 = chosen[0]->getP2();
        const float v[4] = {p1.x, p1.y, p2.x, p2.y};
        for (int i = 0; i < 4; ++i)
            corners[i] = static_cast<int>(std::lround(v[i]));
        return true;
    }
    // Several: the box of their points.
    bool first = true;
    for (BaseElementNode* e : chosen) {
        for (const Vec2 p : {e->getP1(), e->getP2()}) {
            const int x = static_cast<int>(std::lround(p.x));
            const int y = static_cast<int>(std::lround(p.y));
            // The first point sets all four sides; starting from 0 would pull the box to the
            // origin.
            if (first) {
                corners[0] = corners[2] = x;
                corners[1] = corners[3] = y;
                first = false;
            }
            corners[0] = std::min(corners[0], x);
            corners[1] = std::min(corners[1], y);
            corners[2] = std::max(corners[2], x);
            corners[3] = std::max(corners[3], y);
        }
    }
    return true;
}

// Turns a typed number into a new state of the block: it edits the text in a snapshot, applies
// that and selects the same elements again. Text that is no number changes nothing, and
// updateReadout() puts the real corner back in the field.
void InterfaceLayer::typedCorner(size_t field, const std::string& text) {
    LevelLayer* level = canvas.get();
    int corners[4] = {};
    int value = 0;
    if (!level || !session || !selectionCorners(corners) || !parseCoordinate(text, &value))
        return;
    // Leaving a field without changing it ends here, so that just clicking through the fields does
    // not rebuild the block.
    if (value == corners[field])
        return;
    value = clampLibraryCoordinate(value);
    // The selection's places in the element list survive the rebuild.
    const std::vector<BaseElementNode*> chosen = level->getSelection();
    std::vector<size_t> indices;
    const auto all = GameManager::shared()->getElements();
    for (size_t i = 0; i < all->count(); ++i)
        if (std::find(chosen.begin(), chosen.end(), all->getObjectAtIndex(i)) != chosen.end())
            indices.push_back(i);
    // The indices are used on this snapshot as well, which relies on its elements being in the
    // order of getElements().
    BlockSnapshot block = snapshot();
    if (chosen.size() == 1) {
        // One element: that point is set, the other stays.
        block.elements[indices[0]][1 + field] = std::to_string(value);
    } else {
        // Several: the whole selection moves so that its box's side is there.
        const int d = value - corners[field];
        const bool isX = field % 2 == 0;
        // Both points of an element move by the same d along one axis. With a box from x 30 to 90,
        // typing 100 for x2 gives d = 10, which is added to columns 1 and 3 of each chosen
        // element.
        const size_t columns[2] = {isX ? size_t{1} : size_t{2}, isX ? size_t{3} : size_t{4}};
        for (size_t i : indices)
            for (size_t c : columns) {
                int v = 0;
                if (parseCoordinate(block.elements[i][c], &v))
                    block.elements[i][c] = std::to_string(clampLibraryCoordinate(v + d));
            }
    }
    apply(block);
    // After the rebuild the pointers in chosen must not be used any more; the indices lead to the
    // new nodes.
    std::vector<BaseElementNode*> again;
    for (size_t i : indices)
        if (auto* e = dynamic_cast<BaseElementNode*>(all->getObjectAtIndex(i)))
            again.push_back(e);
    level->setSelection(again);
    blockChanged();
}

// Brings the panel in line with the canvas: first the pointer, then the block, then the selection.
// Texts are compared before they are set, so a call that finds nothing new leaves them alone.
void InterfaceLayer::updateReadout() {
    LevelLayer* level = canvas.get();
    if (!readout.get() || !level)
        return;
    Vec2 pointer;
    std::string where = "pointer off the canvas";
    // The bar along the top does not count as canvas. Its height is in window coordinates, so the
    // test comes before the conversion to the canvas's own.
    if (level->getPointer(&pointer) && pointer.y < winSize.height - kBarHeight) {
        const Vec2 at = level->convertToNodeSpace(pointer);
        where = "x " + std::to_string(static_cast<int>(std::lround(at.x))) + "   y " +
                std::to_string(static_cast<int>(std::lround(at.y))) + "   grid " +
                std::to_string(level->getGridUnits());
    }
    if (engine::Label* l = pointerReadout.get(); l && l->getString() != where)
        l->setString(where);

    GameManager* gm = GameManager::shared();
    const std::string down = gm->getTypeBorderBlock(gm->getMinElement())->getString();
    const std::string up = gm->getTypeBorderBlock(gm->getMaxElement())->getString();
    const auto leans = [](const std::string& type) { return type == "left" || type == "right"; };
    const bool empty = !session || session->history.current().elements.empty();
    // One border type other than "left" or "right" is enough for the warning, but an empty block
    // gets none.
    const bool warn = !empty && (!leans(down) || !leans(up));
    const std::string info =
        empty ? std::string("an empty block")
              : "height " + std::to_string(blockHeight(session->history.current())) + "   down " +
                    down + "   up " + up + (warn ? "   ! no wall" : "");
    if (engine::Label* l = blockReadout.get()) {
        if (l->getString() != info)
            l->setString(info);
        l->setColor(warn ? kWarnColor : kTextColor);
    }

    int corners[4] = {};
    const bool any = selectionCorners(corners);
    if (engine::Node* row = cornerRow.get())
        row->setVisible(any);
    // Without a selection the corners' row slides below the window's edge.
    readout->setPositionY(any ? kPanelBottom : kPanelBottom - kFieldHeight - kMargin);
    for (size_t i = 0; i < 4; ++i) {
        engine::EditBox* box = cornerFields[i].get();
        if (!box)
            continue;
        // With the selection gone there is nothing to apply the typed text to; should dropping the
        // focus report it, typedCorner() finds no selection and returns.
        if (!any && box->hasFocus())
            box->setFocus(false);
        // A field being typed in is left alone, or an update would overwrite the text under the
        // cursor.
        if (any && !box->hasFocus()) {
            const std::string text = std::to_string(corners[i]);
            if (box->getText() != text)
                box->setText(text);
        }
    }
}

// Starts at once from where the pointer is, with the same limit below the top bar as in
// updateReadout(); clickTryHere() waits for a tap instead.
bool InterfaceLayer::tryFromPointer() {
    LevelLayer* level = canvas.get();
    Vec2 pointer;
    if (!level || !level->getPointer(&pointer) || pointer.y >= winSize.height - kBarHeight) {
        showNotice("Point at where the hero is to start");
        return false;
    }
    level->tryFrom(level->convertToNodeSpace(pointer));
    return true;
}

// A click on the button leaves the pointer on the button, not at a starting place, so the canvas
// is armed for a tap to come. Edit mode is switched on before arming.
void InterfaceLayer::clickTryHere() {
    if (LevelLayer* level = canvas.get()) {
        if (!level->getEditMode())
            clickEdit(nullptr);
        level->armTry(true);
        showNotice("Tap where the hero is to start");
    }
}

// Needs a verification that found a route: no result and an empty route get the same notice.
bool InterfaceLayer::tryVerifiedRoute() {
    LevelLayer* level = canvas.get();
    const VerifyResult* r = getVerifyResult();
    if (!level || !r || r->route.empty()) {
        showNotice("Verify the block first (V): its route is what the hero plays");
        return false;
    }
    level->tryRoute(r->route, r->taps);
    return true;
}

}  // namespace zelvor
