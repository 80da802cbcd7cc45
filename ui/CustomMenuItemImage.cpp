#include "ui/CustomMenuItemImage.h"

#include "engine/actions/Action.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {
constexpr float kPressDuration = 0.1f;
constexpr double kPressFactor = 0.9;
constexpr float kBounceStartScale = 0.9f;
constexpr float kBounceDuration = 1.0f;
constexpr float kBouncePeriod = 0.3f;
}  // namespace

CustomMenuItemImage* CustomMenuItemImage::create(const std::string& image,
                                                 engine::MenuItem::Callback callback) {
    return engine::createAutoreleased<CustomMenuItemImage>(image, std::move(callback));
}

bool CustomMenuItemImage::init(const std::string& image, engine::MenuItem::Callback callback) {
    // No pressed or disabled image: the normal one stays visible while pressed.
    if (!initWithImages(image, "", "", std::move(callback)))
        return false;
    koefScale = 1.0f;
    return true;
}

void CustomMenuItemImage::selected() {
    engine::MenuItemImage::selected();
    stopActionByTag(kPressActionTag);
    auto* press =
        engine::ScaleTo::create(kPressDuration, static_cast<float>(koefScale * kPressFactor));
    press->setTag(kPressActionTag);
    runAction(press);
}

void CustomMenuItemImage::unselected() {
    engine::MenuItemImage::unselected();
    stopActionByTag(kPressActionTag);
    auto* release = engine::ScaleTo::create(kPressDuration, koefScale);
    release->setTag(kPressActionTag);
    runAction(release);
}

void CustomMenuItemImage::activate() {
    // The callback may take the button out of the scene; finish the bounce
    // and the sound on a live object all the same.
    engine::RefPtr<CustomMenuItemImage> keepAlive(this);
    engine::MenuItemImage::activate();
    stopActionByTag(kPressActionTag);
    setScale(kBounceStartScale);
    // Untagged, so a new press during the bounce does not cut it short.
    runAction(engine::EaseElasticOut::create(engine::ScaleTo::create(kBounceDuration, koefScale),
                                             kBouncePeriod));
    if (playsSound)
        GameManager::shared()->playSoundButton();
}

}  // namespace zelvor
