#pragma once
// Images through stb_image, text through stb_truetype, PNG files through
// stb_image_write: the decoders of the web build, compiled into it from
// Debian's header-only stb.
//
// Text is laid out like the desktop's SDL_ttf: a line image as wide as the
// pen travels and as high as the face's ascent to descent, the baseline at the
// ascent, an outline growing the image by its thickness on every side. Fonts
// are read once and kept by file; system font names ("Helvetica", "Arial")
// resolve to the Liberation Sans file given at construction.

#include <map>
#include <memory>
#include <string>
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
    // Null, with `error` set, when the file cannot be read or is no font.
    const Face* face(const FontSpec& wanted, std::string& error);

    std::string systemFont_;
    std::map<std::string, std::unique_ptr<Face>> fonts_;  // by file
};

}  // namespace engine
