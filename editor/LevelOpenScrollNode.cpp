/*
 * Shows a long list of names, each with a small picture when its entry has a block, as a scrolling
 * column in which only the rows in view exist as nodes. The node itself moves: its y position is
 * the scroll offset, and setPosition clamps it and then has refreshRows drop rows that left the
 * view and build those that entered. setEntries replaces the data and must run before a scroll
 * position is restored, because the clamp depends on the total height. A touch can end in three
 * ways: a drag scrolls and then glides, a rest marks the row, and a plain tap opens the row's
 * block and closes the enclosing picker.
 */
#include "editor/LevelOpenScrollNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Helpers.h"
#include "editor/LevelOpenLayer.h"
#include "editor/SketchNode.h"
#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

// The previous vertical position seen by the speed measurement, shared by
// every list for the life of the program.
float previousScrollY = 0;

// Speed is sampled and the glide is advanced at this same interval, so a speed in points per tick
// carries over without conversion.
constexpr float kTick = 1.0f / 60.0f;
constexpr int kRowZOrder = 5;
constexpr float kRowFontSize = 30;
// Names are rendered at 30 and drawn at 0.9 of that, about 27 points, unless setReadable asks for
// more.
constexpr float kRowLabelScale = 0.9f;
// What the name box takes: no name is shown longer.
constexpr size_t kRowNameChars = 60;
const engine::Color4B kWallColor(40, 120, 150, 255);
const engine::Color4B kBoxColor(120, 200, 235, 255);
const engine::Color4B kThornColor(255, 90, 110, 255);
const engine::Color4B kPadColor(120, 230, 120, 255);
const engine::Color4B kTeleportColor(200, 140, 255, 255);
const engine::Color4B kDiamondColor(255, 130, 220, 255);
const engine::Color4B kPictureBack(15, 15, 20, 255);

// A missing key counts as 0, so an element without x2 or y2 still yields a usable point.
float coordinate(const engine::Dictionary* element, const char* key) {
    const engine::String* v = element->stringForKey(key);
    return v ? static_cast<float>(v->intValue()) : 0.0f;
}
constexpr double kGlideDecay = 0.95;
constexpr float kGlideStop = 0.1f;
constexpr float kRowMargin = 4;
constexpr float kWheelStep = 30;

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and join the last entry: C3 A9 becomes
        // one entry of two bytes. The empty test lets a text that begins with such a byte start an
        // entry, so back() always has something to refer to.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += s[i];
    }
    return out;
}

// Shortens the label's text in the middle ("long…name") until it fits.
void fitToRow(engine::Label* label, const std::string& name, float width, float scale) {
    // The content size is unscaled, so the scale is applied here by hand; the caller sets it on
    // the label only afterwards.
    if (label->getContentSize().width * scale <= width)
        return;
    label->setName(name);
    const std::vector<std::string> chars = characters(name);
    const auto cut = [&chars](size_t keep) {
        // An odd count gives the extra character to the head: keeping 5 of "abcdefgh" gives
        // "abc…gh".
        const size_t head = (keep + 1) / 2, tail = keep / 2;
        std::string text;
        for (size_t i = 0; i < head; ++i)
            text += chars[i];
        text += "\xe2\x80\xa6";
        for (size_t i = chars.size() - tail; i < chars.size(); ++i)
            text += chars[i];
        return text;
    };
    const auto fits = [&](size_t keep) {
        label->setString(cut(keep));
        return label->getContentSize().width * scale <= width;
    };
    // The most characters that fit, found by halving (longer never fits better).
    size_t lo = 1, hi = std::min<size_t>(chars.size() - 1, kRowNameChars);
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo 3 and hi 4 a rounded-down middle would be 3
        // again, and a fit would leave lo unchanged for ever.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    // The last length tried may have been one that did not fit, so the text is set once more.
    label->setString(cut(lo));
}

}  // namespace

LevelOpenScrollNode* LevelOpenScrollNode::create() {
    return engine::createAutoreleased<LevelOpenScrollNode>();
}

bool LevelOpenScrollNode::init() {
    if (!engine::Node::init())
        return false;
    bkgColor = 40;
    maxHeight = 0;
    priority = 0;
    speed = 0;

    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](engine::Touch* t) { return onTouchBegan(t); };
    touchListener->onTouchMoved = [this](engine::Touch* t) { onTouchMoved(t); };
    touchListener->onTouchEnded = [this](engine::Touch* t) { onTouchEnded(t); };
    touchListener->onTouchCancelled = [this](engine::Touch* t) { onTouchCancelled(t); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        touchListener.get(), this);

    // The wheel scrolls the list while the pointer is over it.
    mouseListener = engine::EventListenerMouse::create();
    mouseListener->onMouseScroll = [this](const engine::MouseEvent& m) {
        const engine::Vec2 p = convertToNodeSpace(m.location);
        const engine::Size size = getContentSize();
        // The node moves with the scroll, so the window on it shifts the other way. At offset 100
        // and height 400 the visible part is y from -100 to 300 in the node's own coordinates.
        if (!engine::Rect(0, -getPositionY(), size.width, size.height).containsPoint(p))
            return false;
        setPosition(getPositionX(), getPositionY() - m.scroll.y * kWheelStep);
        return true;
    };
    // Resting the pointer on a row marks it.
    mouseListener->onMouseMove = [this](const engine::MouseEvent& m) {
        const engine::Vec2 p = convertToNodeSpace(m.location);
        const engine::Size size = getContentSize();
        // Over the blank space below the last row entryAt gives -1 and the earlier mark stays.
        if (engine::Rect(0, -getPositionY(), size.width, size.height).containsPoint(p))
            if (const int i = entryAt(p); i >= 0)
                setMarked(i);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        mouseListener.get(), this);
    return true;
}

// Lists bare names, so these rows have no pictures. A null array gives an empty list, and items
// that are not strings are skipped.
void LevelOpenScrollNode::addItems(engine::Array* names) {
    std::vector<Entry> list;
    if (names)
        for (const auto& item : *names)
            if (auto* name = dynamic_cast<engine::String*>(item.get()))
                list.push_back({name->getString(), nullptr});
    // This comes before the stored offset is applied, since setPosition clamps against the height
    // of the new list.
    setEntries(std::move(list));
    const int stored = engine::Director::getInstance()->getUserDefault()->getIntegerForKey(
        kScrollKey, trunc(getPositionY()));
    setPosition(getPositionX(), static_cast<float>(stored));
}

// Replaces the whole list. The mark is cleared without calling onMarked, so a caller that displays
// the marked name has to update it itself.
void LevelOpenScrollNode::setEntries(std::vector<Entry> list) {
    removeAllChildren();
    entries = std::move(list);
    // Pictures are looked up by the address of their block, and once the old entries are gone a
    // new block could have the same address.
    pictures.clear();
    marked = -1;
    // The height is measured once and kept until setReadable resets it to 0.
    if (rowHeight <= 0) {
        // Every row is one line of the font, whatever its name.
        if (engine::Label* probe =
                engine::Label::createWithSystemFont("Ag", "Helvetica", kRowFontSize))
            rowHeight = probe->getContentSize().height * labelScale / kRowLabelScale;
        if (rowHeight <= 0)
            rowHeight = kRowFontSize;
        if (rowHeight < minRowHeight) {
            // The picture keeps its shape in the taller row.
            pictureWidth = kPictureWidth * minRowHeight / rowHeight;
            rowHeight = minRowHeight;
        }
    }
    maxHeight = trunc(static_cast<float>(entries.size()) * rowHeight);
    // Setting the same position again clamps it to the new height and builds the visible rows.
    setPosition(getPositionX(), getPositionY());
}

// Takes effect with the next setEntries. Until then the row height is 0, and refreshRows and
// entryAt do nothing.
void LevelOpenScrollNode::setReadable(float rowAtLeast, float textSize) {
    minRowHeight = rowAtLeast;
    // The scale never drops below the usual one: a text size of 36 gives 1.2, while 13 stays at
    // 0.9.
    labelScale = std::max(kRowLabelScale, textSize / kRowFontSize);
    rowHeight = 0;  // measured again with the next entries
    pictureWidth = kPictureWidth;
}

// Takes a point in the list's own coordinates, which already include the scroll. With height 400
// and rows of 40, y 310 is 90 below the top and gives index 2.
int LevelOpenScrollNode::entryAt(const engine::Vec2& point) const {
    const float fromTop = getContentSize().height - point.y;
    // A negative distance must be rejected before the cast below, which is undefined for negative
    // values in an unsigned type.
    if (fromTop < 0 || rowHeight <= 0 || point.x < 0 || point.x > getContentSize().width)
        return -1;
    const auto i = static_cast<size_t>(fromTop / rowHeight);
    return i < entries.size() ? static_cast<int>(i) : -1;
}

// An index past the end clears the mark. Repeating the current index returns early, so pointer
// moves within one row do not call onMarked again.
void LevelOpenScrollNode::setMarked(int index) {
    if (index >= static_cast<int>(entries.size()))
        index = -1;
    if (index == marked)
        return;
    marked = index;
    // The marked row is lighter.
    for (engine::Node* row : getChildren()) {
        const int i = row->getTag();
        // Must match the shade in buildRow, or rows would change colour when scrolled out and
        // back: 80 if marked, else 40 for even and 30 for odd rows.
        const auto grey = static_cast<uint8_t>(i == marked ? 80 : bkgColor - 10 * (i % 2));
        row->setColor(engine::Color3B(grey, grey, grey));
    }
    if (onMarked)
        onMarked(marked);
}

// Draws the block's picture once and reuses it whenever its row is rebuilt. Returns null for an
// entry without a block, which makes buildRow centre the name.
SketchNode* LevelOpenScrollNode::pictureOf(size_t index) {
    const engine::Dictionary* block = entries[index].block.get();
    if (!block)
        return nullptr;
    if (auto it = pictures.find(block); it != pictures.end())
        return it->second.get();
    SketchNode* picture = SketchNode::create();
    if (!picture)
        return nullptr;
    const engine::Array* elements = block->arrayForKey("elements");
    // The block, walls and all, scaled to fit the picture's box.
    float top = 100;
    if (elements)
        for (const auto& item : *elements)
            if (auto* e = dynamic_cast<const engine::Dictionary*>(item.get()))
                top = std::max({top, coordinate(e, "y1"), coordinate(e, "y2")});
    const float boxH = std::max(4.0f, rowHeight - 4);
    // The tighter of width and height wins. With a picture width of 64, a row of 34 and a top of
    // 2000, that is the smaller of 0.0625 and 0.015, so one point is about 67 block units.
    const float scale = std::min((pictureWidth - 4) / 960.0f, boxH / top);
    const float px = 1 / scale;  // one point, in block units
    picture->box(engine::Rect(0, 0, 960, top), kPictureBack);
    picture->box(engine::Rect(0, 0, 40, top), kWallColor);
    picture->box(engine::Rect(920, 0, 40, top), kWallColor);
    if (elements) {
        for (const auto& item : *elements) {
            auto* e = dynamic_cast<const engine::Dictionary*>(item.get());
            if (!e)
                continue;
            const engine::String* kind = e->stringForKey("name");
            // An element without a name counts as a line, and kinds not listed below are drawn as
            // the box they span.
            const std::string k = kind ? kind->getString() : "line";
            const engine::Vec2 a(coordinate(e, "x1"), coordinate(e, "y1"));
            const engine::Vec2 b(coordinate(e, "x2"), coordinate(e, "y2"));
            // A horizontal or vertical line has no extent in one direction; widening it to one
            // point keeps it visible at this scale.
            const engine::Rect span(std::min(a.x, b.x), std::min(a.y, b.y),
                                    std::max(std::fabs(b.x - a.x), px),
                                    std::max(std::fabs(b.y - a.y), px));
            if (k == "triangle")
                picture->dot(a, 1.5f * px, kThornColor);
            else if (k == "jump")
                picture->dot(a, 1.5f * px, kPadColor);
            else if (k == "diamond")
                picture->dot(a, 1.2f * px, kDiamondColor);
            else if (k == "teleport") {
                picture->dot(a, 1.2f * px, kTeleportColor);
                picture->dot(b, 1.2f * px, kTeleportColor);
            } else
                picture->box(span, kBoxColor);
        }
    }
    picture->setScale(scale);
    // Standing on the row's foot; in a finger-sized row, in its middle.
    const float y = minRowHeight > 0 ? (rowHeight - top * scale) / 2 : 2;
    // Centres the picture between margins of 2 points: at width 64 and scale 0.015 it is 14.4 wide
    // and starts at 24.8.
    picture->setPosition(2 + (pictureWidth - 4 - 960 * scale) / 2, y);
    pictures.emplace(block, picture);
    return picture;
}

// Builds one row and adds it to the list. The index must be valid and its row not yet present,
// which refreshRows ensures.
engine::Node* LevelOpenScrollNode::buildRow(size_t index) {
    const engine::Size size = getContentSize();
    const int i = static_cast<int>(index);
    const auto grey = static_cast<uint8_t>(i == marked ? 80 : bkgColor - 10 * (i % 2));
    auto* row =
        engine::ColorLayer::create(engine::Color4B(grey, grey, grey, 255), size.width, rowHeight);
    if (!row)
        return nullptr;
    const std::string& fullName = entries[index].name;
    // The row shows at most what the name box takes, and opens the whole name.
    const std::string shown = engine::utf8Prefix(fullName, kRowNameChars);
    engine::Label* label = engine::Label::createWithSystemFont(shown, "Helvetica", kRowFontSize);
    if (!label)
        return nullptr;
    SketchNode* picture = pictureOf(index);
    const float textLeft = picture ? pictureWidth + kRowMargin : kRowMargin;
    const float room = size.width - textLeft - kRowMargin;
    // A name too long for the row keeps its two ends.
    fitToRow(label, shown, room, labelScale);
    label->setScale(labelScale);
    if (picture) {
        // Left-aligned after the picture, so that names line up.
        label->setAnchorPoint(engine::Vec2(0, 0.5f));
        label->setPosition(textLeft, rowHeight / 2);
    } else {
        label->setPosition(size.width / 2, rowHeight / 2);
    }
    // Directly under the rows before it.
    row->setPosition(0, size.height - static_cast<float>(index + 1) * rowHeight);
    // openLevel reads the block's name from here, because the label may hold a shortened one.
    row->setName(fullName);
    // The tag ties the row to its entry; setMarked and refreshRows rely on it.
    row->setTag(i);
    addChild(row, kRowZOrder);
    // The label goes in before the picture because openLevel expects it as the row's first child.
    row->addChild(label);
    if (picture) {
        // A reused picture may still hang in an earlier row, and a node can have only one parent.
        picture->removeFromParent();
        row->addChild(picture);
    }
    return row;
}

void LevelOpenScrollNode::refreshRows() {
    if (rowHeight <= 0)
        return;
    const float y = getPositionY();
    const float h = getContentSize().height;
    // At offset 100, height 400 and rows of 40, first is 2 and last is 13, so rows 2 to 12 exist,
    // including those cut by an edge.
    const auto first = static_cast<size_t>(std::max(0.0f, std::floor(y / rowHeight)));
    const auto last = std::min(entries.size(),
                               static_cast<size_t>(std::max(0.0f, std::ceil((y + h) / rowHeight))));
    std::vector<bool> have(last > first ? last - first : 0, false);
    // Rows to drop are collected first, since removing them here would change the children being
    // iterated.
    std::vector<engine::RefPtr<engine::Node>> gone;
    for (engine::Node* row : getChildren()) {
        const auto i = static_cast<size_t>(row->getTag());
        if (row->getTag() < 0 || i < first || i >= last)
            gone.emplace_back(row);
        else
            have[i - first] = true;
    }
    for (const auto& row : gone)
        row->removeFromParent();
    for (size_t i = first; i < last; ++i)
        if (!have[i - first])
            buildRow(i);
}

void LevelOpenScrollNode::setPosition(const engine::Vec2& position) {
    float y = position.y;
    const float top = static_cast<float>(maxHeight) - getContentSize().height;
    // The upper limit comes first because it is negative for a list shorter than the view: 200
    // points of rows in 400 give -200, which the next test turns into 0.
    if (y > top)
        y = top;
    if (y < 0)
        y = 0;
    // The position is stored before refreshRows, which reads it back to choose the rows.
    engine::Node::setPosition(engine::Vec2(position.x, y));
    refreshRows();
}

bool LevelOpenScrollNode::onTouchBegan(engine::Touch* touch) {
    moved = false;
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    // The visible part of the list, in the list's own coordinates.
    const engine::Size size = getContentSize();
    const engine::Rect visible(0, -getPositionY(), size.width, size.height);
    if (!visible.containsPoint(p))
        return false;
    // Touching the list stops a glide still running from an earlier drag.
    unschedule(kGlideKey);
    schedule([this](float dt) { calculateSpeed(dt); }, kTick, kSpeedKey);
    // A finger that rests on a row marks it instead of opening it.
    held = false;
    // The row is fixed at the start of the touch, and the timer marks it only if the finger has
    // not moved by then.
    const int under = entryAt(p);
    unschedule(kHoldKey);
    schedule(
        [this, under](float) {
            unschedule(kHoldKey);
            if (moved || under < 0)
                return;
            held = true;
            setMarked(under);
        },
        kHoldSeconds, kHoldKey);
    return true;
}

void LevelOpenScrollNode::onTouchMoved(engine::Touch* touch) {
    // Any move, however small, makes this touch a drag, so it neither marks nor opens a row.
    moved = true;
    const float dy = touch->getLocation().y - touch->getPreviousLocation().y;
    setPosition(getPositionX(), getPositionY() + dy);
}

void LevelOpenScrollNode::calculateSpeed(float) {
    const float y = getPositionY();
    if (previousScrollY == 0)
        previousScrollY = y;
    // Measured from the clamped position, so pulling against either end of the list gives no
    // speed.
    speed = y - previousScrollY;
    previousScrollY = y;
}

void LevelOpenScrollNode::onTouchEnded(engine::Touch* touch) {
    // Keep the list alive through opening a block and closing the picker.
    engine::RefPtr<LevelOpenScrollNode> hold(this);
    unschedule(kHoldKey);
    if (held) {
        // A long press: the row stays marked, nothing opens.
        unschedule(kSpeedKey);
        return;
    }
    if (!moved)
        openLevel(convertToNodeSpace(touch->getLocation()));
    unschedule(kSpeedKey);
    // The glide starts from the last sampled speed, so the sampling is stopped first; otherwise it
    // would overwrite the speed that autoScroll is reducing.
    schedule([this](float dt) { autoScroll(dt); }, kTick, kGlideKey);
    if (!moved) {
        // The picker is looked for among the ancestors, so a list placed elsewhere just opens the
        // block. The search also runs when the tap hit no row.
        for (engine::Node* n = getParent(); n; n = n->getParent()) {
            if (auto* picker = dynamic_cast<LevelOpenLayer*>(n)) {
                picker->anyClick(nullptr);
                break;
            }
        }
        return;
    }
    // Kept without a flush: losing a scroll position costs nothing.
    engine::Director::getInstance()->getUserDefault()->setIntegerForKey(kScrollKey,
                                                                        trunc(getPositionY()));
}

void LevelOpenScrollNode::onTouchCancelled(engine::Touch* touch) {
    onTouchEnded(touch);
}

void LevelOpenScrollNode::autoScroll(float) {
    if (speed == 0) {
        unschedule(kGlideKey);
        return;
    }
    setPosition(getPositionX(), getPositionY() + speed);
    // Each tick keeps 95 percent: a speed of 10 falls below 0.1 after 90 ticks, about 1.5 seconds,
    // having moved some 198 points. At an end of the list the position holds while the speed runs
    // out.
    speed = static_cast<float>(speed * kGlideDecay);
    if (speed > -kGlideStop && speed < kGlideStop)
        speed = 0;
}

// Searching the built rows is enough, because a tap starts inside the visible part and the rows
// there exist.
void LevelOpenScrollNode::openLevel(const engine::Vec2& point) {
    // Copy: opening a block must not change the rows, but the loop must not
    // depend on that.
    std::vector<engine::RefPtr<engine::Node>> rows(getChildren().begin(), getChildren().end());
    for (const auto& row : rows) {
        const engine::Rect rect(row->getPosition(), row->getContentSize());
        if (!rect.containsPoint(point) || row->getChildrenCount() == 0)
            continue;
        if (dynamic_cast<engine::Label*>(row->getChildren().front()))
            GameManager::shared()->openBlock(engine::String::create(row->getName()));
    }
}

}  // namespace zelvor
