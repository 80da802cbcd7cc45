#pragma once
// The base of every full-screen overlay: an invisible window-sized button
// under the overlay's own buttons takes every tap, so nothing beneath the
// overlay sees it, and hands taps outside those buttons to anyClick().

#include <functional>
#include <string>

#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

class ModalLayer : public engine::Layer {
  public:
    bool init() override;
    // A tap on the overlay outside its buttons; sender is the window-sized item.
    virtual void anyClick(engine::Ref* sender) = 0;

    // The menu holding the window-sized item. Removing it lets taps through.
    static constexpr int kTapMenuTag = 91;

  protected:
    // The overlays' call to tap ("TAP TO PLAY", "TAP TO RESUME"): rises from
    // below the window to 170 points over 1.0 s and blinks for ever. Added to
    // the overlay; null when the font cannot be opened. At once: it stands at
    // 170 points from the start (and still blinks).
    engine::Label* addCallToTap(const std::string& text, bool atOnce = false);

    // A window-wide black layer fading in to `opacity` over `seconds`, added.
    void addDimmer(uint8_t opacity, float seconds);
    // A card in the window's middle that pops in (the quit question, the
    // thanks for rating, the settings), shrunk to fit a short window, added;
    // its own taps stay its own (`onCardTap` hears them, when given). Null
    // when the image is missing.
    engine::Sprite* addCard(const std::string& image, std::function<void()> onCardTap = nullptr);

  private:
    engine::Size winSize;
};

}  // namespace zelvor
