#pragma once
// The sprite atlas: frames packed into one image with a shelf packer, and the property list
// that names each frame's pixel rectangle (origin top left).

#include <map>
#include <string>
#include <vector>

#include "Raster.h"

namespace assetgen {

struct AtlasRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Places rectangles of the given sizes on shelves of a fixed width, tallest first, with
// `padding` pixels around each. Returns the positions (in input order) and the used height.
struct ShelfLayout {
    std::vector<AtlasRect> rects;
    int width = 0;
    int height = 0;
};
ShelfLayout packShelves(const std::vector<AtlasRect>& sizes, int width, int padding);

struct AtlasFrame {
    std::string name;
    Image image;
    bool tilesVertically = false;  // its padding repeats the opposite edge instead of its own
};

// Packs frames drawn at 1x (layout in points), so the 2x atlas is the same layout doubled.
ShelfLayout layoutAtlas(const std::vector<AtlasRect>& pointSizes);

// Builds the atlas image at `scale` from a layout in points; each frame is copied with its
// edges extruded into the padding so that filtering never reaches a neighbour.
Image buildAtlasImage(const ShelfLayout& pointLayout, const std::vector<AtlasFrame>& frames,
                      int scale);

// The property list text: "texture" and "frames" (name -> "x", "y", "w", "h" as strings).
std::string atlasPlist(const std::string& textureName, const std::vector<std::string>& names,
                       const std::vector<AtlasRect>& pixelRects);

// Reads an atlas property list; false (and a message on stderr) when it does not parse.
bool readAtlasPlist(const std::string& path, std::string& texture,
                    std::map<std::string, AtlasRect>& frames);

inline constexpr int kAtlasPadding = 2;

}  // namespace assetgen
