#pragma once
// Menus and their items. A menu claims (and swallows) a touch that begins on
// one of its enabled, visible items, then drives that item: selected() while
// the finger is on it, unselected() when it leaves or lifts, and activate()
// when the touch ends on it (after unselected()).

#include <functional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite;

class MenuItem : public Node {
  public:
    using Callback = std::function<void(Ref* sender)>;
    // An item without image; give it a content size to make it touchable.
    static MenuItem* create(Callback callback);
    bool initWithCallback(Callback callback);

    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    // Calls the callback with the item as sender, while enabled.
    virtual void activate();
    bool isSelected() const { return selected_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    // The item's rectangle in its parent's coordinates.
    Rect rect() const;

  protected:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

// An item showing an image: normal, and optionally selected and disabled.
class MenuItemImage : public MenuItem {
  public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 Callback callback);
    bool initWithImages(const std::string& normal, const std::string& selected,
                        const std::string& disabled, Callback callback);

    void setNormalImage(Sprite* image);
    Sprite* getNormalImage() const { return normal_; }
    void selected() override;
    void unselected() override;
    // Colour and opacity tint the images.
    void setColor(const Color3B& c) override;
    void setOpacity(uint8_t o) override;

  private:
    void updateImagesVisibility();
    Sprite* normal_ = nullptr;  // children; plain pointers into the subtree
    Sprite* selectedImage_ = nullptr;
};

class Menu : public Node {
  public:
    static Menu* create();
    template <typename... Items>
    static Menu* create(Items*... items) {
        Menu* m = create();
        if (m)
            (m->addChild(items), ...);
        return m;
    }
    bool init() override;  // content size = window, position = window centre
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    MenuItem* getSelectedItem() const { return selected_; }

  private:
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);
    MenuItem* itemForTouch(Touch* touch) const;

    bool enabled_ = true;
    MenuItem* selected_ = nullptr;  // a child while set
    RefPtr<MenuItem> selectedHold_;
    bool tracking_ = false;
};

}  // namespace engine
