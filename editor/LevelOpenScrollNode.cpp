#include "editor/LevelOpenScrollNode.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/Helpers.h"
#include "editor/LevelOpenLayer.h"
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

constexpr float kTick = 1.0f / 60.0f;
constexpr int kRowZOrder = 5;
constexpr float kRowFontSize = 30;
constexpr float kRowLabelScale = 0.9f;
constexpr size_t kRowNameChars = 64;
constexpr double kGlideDecay = 0.95;
constexpr float kGlideStop = 0.1f;
constexpr float kRowMargin = 4;
constexpr float kWheelStep = 30;

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += s[i];
    }
    return out;
}

// Shortens the label's text in the middle ("long…name") until it fits.
void fitToRow(engine::Label* label, const std::string& name, float width) {
    if (label->getContentSize().width * kRowLabelScale <= width)
        return;
    label->setName(name);
    const std::vector<std::string> chars = characters(name);
    // Never more than a row can show: a huge name is not drawn whole first.
    for (size_t keep = std::min<size_t>(chars.size() - 1, kRowNameChars); keep > 1; --keep) {
        const size_t head = (keep + 1) / 2, tail = keep / 2;
        std::string text;
        for (size_t i = 0; i < head; ++i)
            text += chars[i];
        text += "\xe2\x80\xa6";
        for (size_t i = chars.size() - tail; i < chars.size(); ++i)
            text += chars[i];
        label->setString(text);
        if (label->getContentSize().width * kRowLabelScale <= width)
            return;
    }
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
        if (!engine::Rect(0, -getPositionY(), size.width, size.height).containsPoint(p))
            return false;
        setPosition(getPositionX(), getPositionY() - m.scroll.y * kWheelStep);
        return true;
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        mouseListener.get(), this);
    return true;
}

void LevelOpenScrollNode::addItems(engine::Array* names) {
    removeAllChildren();
    const engine::Size size = getContentSize();
    if (names) {
        int i = 0;
        for (const auto& item : *names) {
            auto* name = dynamic_cast<engine::String*>(item.get());
            const std::string fullName = name ? name->getString() : std::string();
            // The row shows the start of a long name and opens the whole one.
            engine::Label* label = engine::Label::createWithSystemFont(
                engine::utf8Prefix(fullName, kRowNameChars), "Helvetica", kRowFontSize);
            if (!label)
                continue;
            // A name too long for the row keeps its two ends; the row still
            // opens the block by its whole name.
            if (name)
                fitToRow(label, name->getString(), size.width - 2 * kRowMargin);
            const float labelHeight = label->getContentSize().height;
            const auto grey = static_cast<uint8_t>(bkgColor - 10 * (i % 2));
            auto* row = engine::ColorLayer::create(engine::Color4B(grey, grey, grey, 255),
                                                   size.width, labelHeight);
            if (!row)
                continue;
            // Directly under the rows before it.
            row->setPosition(0, size.height - maxHeight - labelHeight);
            row->setName(fullName);
            addChild(row, kRowZOrder);
            label->setPosition(row->getContentSize().width / 2, row->getContentSize().height / 2);
            label->setScale(kRowLabelScale);
            row->addChild(label);
            maxHeight = trunc(static_cast<float>(maxHeight) + labelHeight);
            ++i;
        }
    }
    const int stored = engine::Director::getInstance()->getUserDefault()->getIntegerForKey(
        kScrollKey, trunc(getPositionY()));
    setPosition(getPositionX(), static_cast<float>(stored));
}

void LevelOpenScrollNode::setPosition(const engine::Vec2& position) {
    float y = position.y;
    const float top = static_cast<float>(maxHeight) - getContentSize().height;
    if (y > top)
        y = top;
    if (y < 0)
        y = 0;
    engine::Node::setPosition(engine::Vec2(position.x, y));
}

bool LevelOpenScrollNode::onTouchBegan(engine::Touch* touch) {
    moved = false;
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    // The visible part of the list, in the list's own coordinates.
    const engine::Size size = getContentSize();
    const engine::Rect visible(0, -getPositionY(), size.width, size.height);
    if (!visible.containsPoint(p))
        return false;
    unschedule(kGlideKey);
    schedule([this](float dt) { calculateSpeed(dt); }, kTick, kSpeedKey);
    return true;
}

void LevelOpenScrollNode::onTouchMoved(engine::Touch* touch) {
    moved = true;
    const float dy = touch->getLocation().y - touch->getPreviousLocation().y;
    setPosition(getPositionX(), getPositionY() + dy);
}

void LevelOpenScrollNode::calculateSpeed(float) {
    const float y = getPositionY();
    if (previousScrollY == 0)
        previousScrollY = y;
    speed = y - previousScrollY;
    previousScrollY = y;
}

void LevelOpenScrollNode::onTouchEnded(engine::Touch* touch) {
    // Keep the list alive through opening a block and closing the picker.
    engine::RefPtr<LevelOpenScrollNode> hold(this);
    if (!moved)
        openLevel(convertToNodeSpace(touch->getLocation()));
    unschedule(kSpeedKey);
    schedule([this](float dt) { autoScroll(dt); }, kTick, kGlideKey);
    if (!moved) {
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
    speed = static_cast<float>(speed * kGlideDecay);
    if (speed > -kGlideStop && speed < kGlideStop)
        speed = 0;
}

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
