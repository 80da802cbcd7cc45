#pragma once
// Where the desktop window was and how big, remembered between starts in a
// small text file of the writable folder ("x=10", "width=960", ...).

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct WindowState {
    // Top left of the window's frame (its borders included, so that a window
    // manager that places the frame there puts the window back where it
    // was), in the desktop's coordinates.
    int x = 0, y = 0;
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

// A screen's usable area, in the desktop's coordinates.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a window of width x height opens, and at what size.
struct WindowPlace {
    int width = 0, height = 0;
    bool centred = true;  // else at x, y
    int x = 0, y = 0;
};
// The remembered place when the whole window lies on one of `screens` (the
// size first fitted into that screen, or into the first one); off every
// screen, or with no place remembered, a centred window. Any int is taken
// without overflow.
WindowPlace placeWindow(const std::optional<WindowState>& remembered, int width, int height,
                        const std::vector<ScreenArea>& screens);

}  // namespace engine
