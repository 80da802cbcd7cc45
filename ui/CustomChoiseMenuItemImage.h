#pragma once
// A two-state button showing one of two images (the sound switch). A tap
// flips the state before the callback runs, so the callback reads the new one.

#include <string>

#include "ui/CustomMenuItemImage.h"

namespace zelvor {

class CustomChoiseMenuItemImage : public CustomMenuItemImage {
  public:
    // Starts active, showing activeImage. Null when the image item fails.
    static CustomChoiseMenuItemImage* create(const std::string& activeImage,
                                             const std::string& inactiveImage,
                                             engine::MenuItem::Callback cb);

    using CustomMenuItemImage::init;
    bool init(const std::string& activeImage, const std::string& inactiveImage,
              engine::MenuItem::Callback cb);

    void activate() override;
    void selected() override;
    void unselected() override;

    virtual bool getIsActive() const { return isActive; }
    // Changes only the state; call changeImage() to show it.
    virtual void setIsActive(bool v) { isActive = v; }
    // Shows the image of the current state.
    void changeImage();

  private:
    std::string activeImage;
    std::string inactiveImage;
    bool isActive = true;
};

}  // namespace zelvor
