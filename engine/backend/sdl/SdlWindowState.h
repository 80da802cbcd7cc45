#pragma once
// Where the desktop window was and how big, remembered between starts in a
// small text file of the writable folder ("x=10", "width=960", ...).

#include <optional>
#include <string>

namespace engine {

struct WindowState {
    int x = 0, y = 0;  // top left, in the desktop's coordinates
    int width = 0, height = 0;
    bool fullscreen = false;
};

// The state in `text`; none when it lacks a positive width and height (a
// damaged or foreign file is simply not used).
std::optional<WindowState> parseWindowState(const std::string& text);
std::string formatWindowState(const WindowState& state);

// The largest size of the same shape as width x height that fits in
// maxWidth x maxHeight; the size itself when it already fits.
void fitWindowSize(int& width, int& height, int maxWidth, int maxHeight);

}  // namespace engine
