/*
 * Swaps the picture of a button between two image files as its flag flips. init() lets the base
 * class build the item, then keeps both names so that changeImage() can load the right one at each
 * switch. Press and release effects are left to the base class and work alike for either picture.
 */
#include "ui/CustomChoiseMenuItemImage.h"

#include "engine/scene/Sprite.h"

namespace zelvor {

CustomChoiseMenuItemImage* CustomChoiseMenuItemImage::create(const std::string& activeImage,
                                                             const std::string& inactiveImage,
                                                             engine::MenuItem::Callback cb) {
    return engine::createAutoreleased<CustomChoiseMenuItemImage>(activeImage, inactiveImage,
                                                                 std::move(cb));
}

bool CustomChoiseMenuItemImage::init(const std::string& active, const std::string& inactive,
                                     engine::MenuItem::Callback cb) {
    // The item is built from the active image, so the flag can start out true without a call to
    // changeImage().
    if (!CustomMenuItemImage::init(active, std::move(cb)))
        return false;
    isActive = true;
    activeImage = active;
    inactiveImage = inactive;
    return true;
}

void CustomChoiseMenuItemImage::changeImage() {
    // A missing image file keeps the picture that is shown now.
    if (engine::Sprite* image = engine::Sprite::create(isActive ? activeImage : inactiveImage))
        setNormalImage(image);
}

void CustomChoiseMenuItemImage::selected() {
    CustomMenuItemImage::selected();
}

void CustomChoiseMenuItemImage::unselected() {
    CustomMenuItemImage::unselected();
}

void CustomChoiseMenuItemImage::activate() {
    // Both steps come before the base call because that call runs the callback, which may read the
    // flag.
    isActive = !isActive;
    changeImage();
    CustomMenuItemImage::activate();
}

}  // namespace zelvor
