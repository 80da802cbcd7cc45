#pragma once
// Colours of the game. The HUD gradient and the text colours are the game's own; the level
// skins are drawn to sit on that gradient.

#include <array>
#include <string_view>

#include "Raster.h"

namespace assetgen {

struct SkinPalette {
    std::string_view name;
    Color deep;    // darkest body shade
    Color body;    // block fill
    Color mid;     // lighter body shade
    Color edge;    // the light rim of surfaces
    Color glow;    // near-white highlight
    Color hazard;  // thorns
    Color hazardDark;
    Color hazardLight;
    Color spring;  // jump pads
    Color springDark;
    Color portal;  // teleport centres
    Color sky;     // background pattern
};

inline const std::array<SkinPalette, 3> kSkinPalettes{{
    // Ocean: the navy and ice of the game's own boxes.
    {"skin1", rgb(1, 36, 58), rgb(2, 59, 88), rgb(14, 96, 128), rgb(196, 255, 255),
     rgb(236, 255, 255), rgb(255, 84, 118), rgb(128, 12, 52), rgb(255, 168, 184), rgb(255, 204, 54),
     rgb(176, 104, 0), rgb(110, 236, 255), rgb(255, 255, 255)},
    // Sunset: plum ground, coral rims, golden thorns, mint pads.
    {"skin2", rgb(52, 16, 44), rgb(96, 30, 70), rgb(148, 50, 88), rgb(255, 150, 112),
     rgb(255, 222, 188), rgb(255, 196, 56), rgb(140, 52, 14), rgb(255, 236, 150), rgb(70, 228, 186),
     rgb(10, 120, 104), rgb(255, 160, 90), rgb(255, 128, 92)},
    // Night: deep violet, lavender rims, neon pink thorns, cyan pads.
    {"skin3", rgb(20, 10, 48), rgb(40, 22, 88), rgb(74, 46, 142), rgb(180, 152, 255),
     rgb(234, 224, 255), rgb(255, 64, 176), rgb(104, 8, 80), rgb(255, 164, 224), rgb(80, 226, 255),
     rgb(16, 104, 168), rgb(196, 164, 255), rgb(34, 18, 78)},
}};

// The play HUD's background gradient, top to bottom.
inline const Color kHudTop = rgb(171, 213, 207);
inline const Color kHudBottom = rgb(50, 171, 183);
// How strongly each skin's background tile is drawn over it (of 255).
inline constexpr std::array<int, 3> kBackgroundOpacity{100, 30, 150};

// Text and button colours of the menus.
inline const Color kNavy = rgb(2, 59, 88);
inline const Color kIce = rgb(196, 255, 255);
inline const Color kMagenta = rgb(226, 0, 122);
inline const Color kPlum = rgb(148, 0, 89);
inline const Color kGold = rgb(255, 204, 54);

}  // namespace assetgen
