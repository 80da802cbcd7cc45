#pragma once
// The drawing view: the window's frame size, the design resolution and how
// one maps onto the other. Pure data; a backend opens the real window.

#include <string>

#include "engine/core/Math.h"

namespace engine {

enum class ResolutionPolicy {
    None,      // design size = frame size
    ExactFit,  // the design area is stretched over the whole frame
};

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class View {
  public:
    View(const std::string& title, const Rect& frame, float frameZoom = 1.0f);

    const std::string& getTitle() const { return title_; }
    float getFrameZoom() const { return zoom_; }
    const Size& getFrameSize() const { return frame_; }
    void setFrameSize(const Size& size);

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // The size the game reads as W × H.
    Size getDesignSize() const;
    // Design points to frame points.
    float getScaleX() const;
    float getScaleY() const;

    // A frame-point location with origin top left (a window's mouse position)
    // to design points with origin bottom left.
    Vec2 frameToDesign(const Vec2& frameTopLeft) const;

  private:
    std::string title_;
    Size frame_;
    float zoom_;
    Size design_;
    ResolutionPolicy policy_ = ResolutionPolicy::None;
};

}  // namespace engine
