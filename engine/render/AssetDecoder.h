#pragma once
// Turns files and text into images. Implemented by a backend (SDL_image and
// SDL_ttf on the desktop); the engine core never decodes formats itself.

#include <string>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace engine {

struct FontSpec {
    // Either a TTF file (full path) or a system font name such as "Helvetica"
    // (isSystemFont); the backend maps system names to an installed face.
    std::string font;
    bool isSystemFont = false;
    float size = 12;  // in points
    int outline = 0;  // outline thickness in pixels (0 = plain glyphs)
};

class AssetDecoder {
  public:
    virtual ~AssetDecoder() = default;
    // Decodes an image file (PNG at least). False, with `error` set, on failure.
    virtual bool decodeImage(const std::string& fullPath, Image& out, std::string& error) = 0;
    // Renders one line of UTF-8 text as white glyphs on transparent pixels,
    // at 1 pixel per point. An empty text gives a 0-wide image of the line
    // height. False, with `error` set, when the font cannot be opened.
    virtual bool renderText(const FontSpec& font, const std::string& text, Image& out,
                            std::string& error) = 0;
    // The pixel size renderText would give, without its pixels. False, with
    // `error` set, when the font cannot be opened. Backends that cannot tell
    // the size without rendering keep this.
    virtual bool measureText(const FontSpec& font, const std::string& text, int& width, int& height,
                             std::string& error) {
        Image image;
        if (!renderText(font, text, image, error))
            return false;
        width = image.width;
        height = image.height;
        return true;
    }
    // Writes a PNG file. False on failure.
    virtual bool encodePng(const Image& image, const std::string& fullPath) = 0;
};

}  // namespace engine
