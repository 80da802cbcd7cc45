/*
 * Turns single touches into presses of menu items. A menu registers a swallowing listener when it
 * is initialised, claims a touch that begins on a usable item, and tracks it until it ends or is
 * cancelled. Moving the finger passes the selection from item to item, and lifting it activates
 * the one selected last. Image items show their state by switching between two child sprites.
 */
#include "engine/scene/Menu.h"

#include <algorithm>
#include <cmath>

#include "engine/director/Director.h"
#include "engine/scene/Sprite.h"

namespace engine {

// --- items -----------------------------------------------------------------

MenuItem* MenuItem::create(Callback callback) {
    auto* m = new MenuItem();
    if (!m->initWithCallback(std::move(callback))) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MenuItem::initWithCallback(Callback callback) {
    anchor_ = {0.5f, 0.5f};
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (enabled_ && callback_) {
        // Copy: the callback may replace this item's callback or free the item.
        Callback cb = callback_;
        RefPtr<MenuItem> hold(this);
        cb(this);
    }
}

Rect MenuItem::rect() const {
    return getBoundingBox();
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     Callback callback) {
    auto* m = new MenuItemImage();
    if (!m->initWithImages(normal, selected, "", std::move(callback))) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MenuItemImage::initWithImages(const std::string& normal, const std::string& selectedName,
                                   const std::string&, Callback callback) {
    if (!initWithCallback(std::move(callback)))
        return false;
    Sprite* n = Sprite::create(normal);
    if (!n)
        return false;
    setNormalImage(n);
    if (!selectedName.empty()) {
        // The selected picture is optional: when it cannot be loaded the item is still created and
        // goes on showing the normal one.
        if (Sprite* s = Sprite::create(selectedName)) {
            s->setAnchorPoint({0, 0});
            s->setVisible(false);
            addChild(s);
            selectedImage_ = s;
        }
    }
    return true;
}

// Swaps the normal picture, giving the new one the item's present tint and visibility. The item
// takes the picture's size, which also sets its touch area. Null and the current image are
// ignored; a new image must have no parent, or addChild() refuses it.
void MenuItemImage::setNormalImage(Sprite* image) {
    if (!image || image == normal_)
        return;
    if (normal_)
        removeChild(normal_, true);
    image->setAnchorPoint({0, 0});
    image->setPosition(0, 0);
    image->setColor(color_);
    image->setOpacity(opacity_);
    addChild(image);
    normal_ = image;
    setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemImage::updateImagesVisibility() {
    // Without a selected picture this stays false, so the normal one is never hidden with nothing
    // in its place.
    const bool showSelected = selected_ && selectedImage_;
    if (normal_)
        normal_->setVisible(!showSelected);
    if (selectedImage_)
        selectedImage_->setVisible(showSelected);
}

void MenuItemImage::setColor(const Color3B& c) {
    Node::setColor(c);
    if (normal_)
        normal_->setColor(c);
    if (selectedImage_)
        selectedImage_->setColor(c);
}

void MenuItemImage::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    if (normal_)
        normal_->setOpacity(o);
    if (selectedImage_)
        selectedImage_->setOpacity(o);
}

// --- menu ------------------------------------------------------------------

Menu* Menu::create() {
    return createAutoreleased<Menu>();
}

bool Menu::init() {
    Director* d = Director::getInstance();
    // The position now places the menu's lower-left corner, while scaling and turning still pivot
    // on the centre.
    ignoreAnchorForPosition_ = true;
    anchor_ = {0.5f, 0.5f};
    if (d)
        setContentSize(d->getWinSize());
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The callbacks hold a plain pointer to the menu. Registering the listener with the menu as
    // its target lets Node's cleanup and destructor remove it.
    listener->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](Touch* t) { onTouchMoved(t); };
    listener->onTouchEnded = [this](Touch* t) { onTouchEnded(t); };
    listener->onTouchCancelled = [this](Touch* t) { onTouchCancelled(t); };
    if (d)
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
    // The items' rectangles are in the menu's own coordinates, so the touch is brought there once.
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    const auto& kids = getChildren();
    // Children come in drawing order, so walking backwards gives an overlapped spot to the item in
    // front.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        if (item->rect().containsPoint(local))
            return item;
    }
    // A finger is wider than a small picture: each item is also hit within
    // the host's smallest touch target around its centre, and a touch there
    // goes to the nearest such item.
    const Director* director = Director::getInstance();
    const float target = director ? director->getMinTouchTarget() : 0.0f;
    if (target <= 0)
        return nullptr;
    // Subtracting the converted origin leaves only scale and rotation, and the length is the menu
    // units per world point. In a menu scaled by 2 that is 0.5, so a target of 40 gives a half
    // width of 0.5 * 40 * 0.5 = 10 units, which is 20 points in the world.
    const Vec2 unit = convertToNodeSpace(Vec2(1, 0)) - convertToNodeSpace(Vec2(0, 0));
    const float perPoint = std::sqrt(unit.x * unit.x + unit.y * unit.y);
    const float half = 0.5f * target * (perPoint > 0 ? perPoint : 1.0f);
    MenuItem* nearest = nullptr;
    float best = 0;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        const Rect r = item->rect();
        const Vec2 mid(r.origin.x + 0.5f * r.size.width, r.origin.y + 0.5f * r.size.height);
        const float dx = std::abs(local.x - mid.x), dy = std::abs(local.y - mid.y);
        // The target widens an item but never shrinks it: with a half of 22, an item 20 by 60 is
        // hit within 22 sideways and 30 up or down.
        if (dx > std::max(half, 0.5f * r.size.width) || dy > std::max(half, 0.5f * r.size.height))
            continue;
        const float d = dx * dx + dy * dy;
        // Squared distances are enough for comparing. On a tie the earlier find stays, which is
        // the item in front.
        if (!nearest || d < best) {
            nearest = item;
            best = d;
        }
    }
    return nearest;
}

bool Menu::onTouchBegan(Touch* touch) {
    // One touch at a time: a second finger is not claimed while the first is tracked.
    if (!enabled_ || tracking_)
        return false;
    // A node's visible flag says nothing of its ancestors, so a menu inside a hidden layer is
    // caught only by walking up.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible())
            return false;
    MenuItem* item = itemForTouch(touch);
    if (!item)
        return false;
    tracking_ = true;
    selected_ = item;
    // Keeps the item alive during the touch even if it is removed from the menu meanwhile.
    selectedHold_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    MenuItem* item = itemForTouch(touch);
    if (item == selected_)
        return;
    if (selected_)
        selected_->unselected();
    // May become null when the finger is on no item. Tracking goes on, so sliding back selects
    // again.
    selected_ = item;
    selectedHold_ = item;
    if (item)
        item->selected();
}

void Menu::onTouchEnded(Touch*) {
    RefPtr<Menu> holdMenu(this);
    RefPtr<MenuItem> item = selectedHold_;
    // The touch state is cleared before the callback runs, so the callback finds the menu ready
    // for a new touch. The two local references keep menu and item alive if it removes them.
    selected_ = nullptr;
    selectedHold_.reset();
    tracking_ = false;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch*) {
    RefPtr<MenuItem> item = selectedHold_;
    selected_ = nullptr;
    selectedHold_.reset();
    tracking_ = false;
    if (item)
        item->unselected();
}

}  // namespace engine
