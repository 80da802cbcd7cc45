#pragma once
// Images through stb_image, text through stb_truetype, PNG files through
// stb_image_write: the decoders of the web build, compiled into it from
// Debian's header-only stb.
//
// Text is laid out like the desktop's SDL_ttf: a line image as wide as the
// pen travels and as high as the face's ascent to descent, the baseline at the
// ascent, an outline growing the image by its thickness on every side. Fonts
// are read once and kept by file, and each glyph is rasterised once per size
// (labels such as the score are drawn again at every change); system font
// names ("Helvetica", "Arial") resolve to the Liberation Sans file given at
// construction.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/AssetDecoder.h"

namespace engine {

class WebAssetDecoder : public AssetDecoder {
  public:
    explicit WebAssetDecoder(std::string systemFontFile = {});
    ~WebAssetDecoder() override;
    WebAssetDecoder(const WebAssetDecoder&) = delete;
    WebAssetDecoder& operator=(const WebAssetDecoder&) = delete;

    bool decodeImage(const std::string& fullPath, Image& out, std::string& error) override;
    bool renderText(const FontSpec& font, const std::string& text, Image& out,
                    std::string& error) override;
    bool encodePng(const Image& image, const std::string& fullPath) override;

    size_t openFontCount() const { return fonts_.size(); }

  private:
    struct Face;
    struct Glyph {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bitmap box from the pen, y down
        std::vector<uint8_t> coverage;       // (x1 - x0) x (y1 - y0)
    };
    // The glyph at `points` on `face`, rasterised at its first use.
    const Glyph& glyph(const Face& face, int points, float scale, int index);
    // Null, with `error` set, when the file cannot be read or is no font.
    const Face* face(const FontSpec& wanted, std::string& error);

    std::string systemFont_;
    std::map<std::string, std::unique_ptr<Face>> fonts_;         // by file
    std::map<std::tuple<const Face*, int, int>, Glyph> glyphs_;  // by face, points, glyph
};

}  // namespace engine
