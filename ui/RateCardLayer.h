#pragma once
// The answer to the game over card's RATE: a small card thanking the player
// and, where the build names a page for ratings, a button that opens it. A
// tap anywhere but on its button closes it.

#include <string>

#include "engine/core/RefPtr.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class RateCardLayer : public ModalLayer {
  public:
    static RateCardLayer* create();
    bool init() override;
    void anyClick(engine::Ref* sender) override { removeFromParent(); }
    // Opens the page (the system's browser, a new tab on the web).
    void clickOpenPage(engine::Ref* sender);

    static constexpr const char* kThanks = "Thank you for playing!";
    static constexpr const char* kOpenPageName = "openPage";
};

}  // namespace zelvor
