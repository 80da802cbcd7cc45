#pragma once
// The application object: what the game does when the engine has started
// (drawing surface, design resolution, resource folders by screen width, frame
// rate, first scene) and when the app leaves and re-enters the foreground.

#include <string>

#include "engine/director/Application.h"

namespace zelvor {

class AppDelegate : public engine::Application {
  public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    // 8 bits per colour channel and alpha, 24-bit depth, 8-bit stencil.
    engine::SurfaceAttributes surfaceAttributes() const override;
    // Sets up the view and resource folders and runs the splash. Always true.
    bool didFinishLaunching() override;
    // Only stops the frame loop: no sound call, no save.
    void didEnterBackground() override;
    // Only starts the frame loop again.
    void willEnterForeground() override;

    // The design width of every window width we have no layout for.
    static constexpr int kFallbackWidthClass = 1136;

    // The 2048-wide class's copy of a picture of the 1x folders (the same
    // picture with twice the texels), for a screen with more pixels than the
    // layout has points; "" for a picture of no 1x folder.
    static std::string sharperArtFile(const std::string& fullPath);
};

}  // namespace zelvor
