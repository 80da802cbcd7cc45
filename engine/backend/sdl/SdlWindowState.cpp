/*
 * Reads and writes the window's place as "key=value" lines and works out where a window opens on
 * the screens at hand. A state parsed from text goes into placeWindow together with the wanted
 * size. That picks a screen, shrinks the size to it and keeps the old position only if the whole
 * window then fits there. The functions share no state; parser and formatter must agree on the
 * keys.
 */
#include "engine/backend/sdl/SdlWindowState.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sstream>

namespace engine {

namespace {

// The whole text must be a number: empty text, "12px" or a leading space is refused, and the
// caller then skips that line.
bool readInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<WindowState> parseWindowState(const std::string& text) {
    WindowState state;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        int n = 0;
        if (!readInt(value, n))
            continue;
        if (key == "x")
            state.x = n;
        else if (key == "y")
            state.y = n;
        else if (key == "width")
            state.width = n;
        else if (key == "height")
            state.height = n;
        else if (key == "fullscreen")
            state.fullscreen = n != 0;
    }
    // Position is left unchecked here, since placeWindow copes with any int.
    constexpr int kLargest = 16384;
    if (state.width <= 0 || state.height <= 0 || state.width > kLargest || state.height > kLargest)
        return std::nullopt;
    return state;
}

std::string formatWindowState(const WindowState& s) {
    return "x=" + std::to_string(s.x) + "\ny=" + std::to_string(s.y) +
           "\nwidth=" + std::to_string(s.width) + "\nheight=" + std::to_string(s.height) +
           "\nfullscreen=" + (s.fullscreen ? "1" : "0") + "\n";
}

void fitWindowSize(int& width, int& height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return;
    if (width <= maxWidth && height <= maxHeight)
        return;
    // The tighter side sets one scale for both: 2000x1000 into 1000x800 gives min(0.5, 0.8), so
    // 1000x500.
    const double s =
        std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
    width = std::max(1, static_cast<int>(width * s));
    height = std::max(1, static_cast<int>(height * s));
}

namespace {
bool contains(const ScreenArea& screen, int64_t x, int64_t y, int64_t width, int64_t height) {
    // Sums in 64 bits, so extreme remembered positions cannot overflow; touching the far edge
    // still counts as inside.
    return screen.width > 0 && screen.height > 0 && x >= screen.x && y >= screen.y &&
           x + width <= int64_t{screen.x} + screen.width &&
           y + height <= int64_t{screen.y} + screen.height;
}
}  // namespace

WindowPlace placeWindow(const std::optional<WindowState>& remembered, int width, int height,
                        const std::vector<ScreenArea>& screens) {
    WindowPlace place;
    place.width = width;
    place.height = height;
    if (screens.empty())
        return place;
    const ScreenArea* screen = &screens.front();
    if (remembered) {
        // The screen holding the top left pixel is chosen, the first one if several overlap.
        for (const ScreenArea& s : screens)
            if (contains(s, remembered->x, remembered->y, 1, 1)) {
                screen = &s;
                break;
            }
    }
    // Bigger than the screen: the picture is scaled down into what fits.
    fitWindowSize(place.width, place.height, screen->width, screen->height);
    // Tested with the fitted size: 960 wide at x=1000 would end at 1960, past a 1920 screen, so it
    // stays centred.
    if (remembered && contains(*screen, remembered->x, remembered->y, place.width, place.height)) {
        place.centred = false;
        place.x = remembered->x;
        place.y = remembered->y;
    }
    return place;
}

}  // namespace engine
