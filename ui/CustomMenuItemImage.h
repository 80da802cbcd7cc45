#pragma once
// The button of every screen: an image item that shrinks while pressed,
// springs back with an elastic bounce when tapped and plays the button sound.

#include <string>

#include "engine/scene/Menu.h"

namespace zelvor {

class CustomMenuItemImage : public engine::MenuItemImage {
  public:
    // The item shows `image` in every state (no separate pressed image).
    // Null when the image item cannot be initialised.
    static CustomMenuItemImage* create(const std::string& image,
                                       engine::MenuItem::Callback callback);

    using engine::MenuItemImage::init;
    bool init(const std::string& image, engine::MenuItem::Callback callback);

    void activate() override;
    void selected() override;
    void unselected() override;

    // The resting scale. Setting it leaves the current scale alone: a creator
    // that wants a larger button sets both.
    virtual float getKoefScale() const { return koefScale; }
    virtual void setKoefScale(float s) { koefScale = s; }

    // A button whose target plays the click itself (the skins button: the
    // shop sounds as it opens) stays silent, so a tap clicks once.
    void setPlaysSound(bool on) { playsSound = on; }
    bool getPlaysSound() const { return playsSound; }

    // Press and release scale actions share this tag so each replaces the last.
    static constexpr int kPressActionTag = 21;

  private:
    float koefScale = 1.0f;
    bool playsSound = true;
};

}  // namespace zelvor
