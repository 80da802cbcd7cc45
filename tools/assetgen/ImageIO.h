#pragma once
// PNG files through SDL_image, and text through SDL_ttf, to and from our images.

#include <memory>
#include <string>

#include "Raster.h"

typedef struct _TTF_Font TTF_Font;

namespace assetgen {

// Writes the image as an 8-bit RGBA PNG; false (and a message on stderr) on failure.
// Parent folders are created.
bool savePng(const Image& image, const std::string& path);
// Reads a PNG; an empty image (and a message on stderr) on failure.
Image loadPng(const std::string& path);

// A TrueType font at one pixel size.
class Font {
  public:
    Font(const std::string& path, int pixelSize);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return font_ != nullptr; }
    // The text in white on transparent, tightly as wide as the text and as high as the line.
    Image render(const std::string& text) const;

  private:
    TTF_Font* font_ = nullptr;
};

// Draws text with its top-left corner at (x, y) pixels, in a colour.
void drawText(Image& dst, const Image& whiteText, int x, int y, Color color, float opacity = 1.0f);

}  // namespace assetgen
