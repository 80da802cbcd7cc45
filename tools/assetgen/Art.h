#pragma once
// The game's art. Each item draws itself at a scale (1 or 2) into an image of exactly its
// size in points times the scale.

#include <functional>
#include <string>
#include <vector>

#include "Raster.h"

namespace assetgen {

struct ArtContext {
    int scale = 1;
    std::string fontPath;  // the game's display font, for the few images that carry words
};

struct ArtItem {
    std::string name;  // frame name, or file path inside an image folder
    int width = 0;     // points
    int height = 0;
    std::function<void(Canvas&, const ArtContext&)> draw;
    bool tilesVertically = false;
};

// Draws one item at the context's scale (and checks nothing else: sizes come from the item).
Image render(const ArtItem& item, const ArtContext& ctx);

std::vector<ArtItem> levelFrames();   // the atlas: every skin's frames and the diamonds
std::vector<ArtItem> menuImages();    // splash, trail, menus
std::vector<ArtItem> editorImages();  // toolbar icons, name box, picker pointer
std::vector<ArtItem> heroImages();

// The installed game's icon, `size` pixels square; a maskable one fills the square.
Image appIcon(int size, bool maskable);

// Shapes shared between images.
void drawGem(Canvas& c, float x, float y, float w, float h, Color outlineColor, float outlineWidth);

}  // namespace assetgen
