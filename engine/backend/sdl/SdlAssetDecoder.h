#pragma once
// Images through SDL_image, text through SDL_ttf.
//
// Opened fonts are kept for the decoder's lifetime, keyed by (file, size,
// outline), so a label that re-renders does not reopen its face. System font
// names ("Helvetica", "Arial", ...) resolve to Liberation Sans, which has the
// same metrics. SDL_ttf is started on the first text and stopped with the
// decoder; one game thread only.

#include <map>
#include <string>
#include <tuple>

#include "engine/render/AssetDecoder.h"

struct _TTF_Font;

namespace engine {

class SdlAssetDecoder : public AssetDecoder {
  public:
    SdlAssetDecoder() = default;
    ~SdlAssetDecoder() override;
    SdlAssetDecoder(const SdlAssetDecoder&) = delete;
    SdlAssetDecoder& operator=(const SdlAssetDecoder&) = delete;

    bool decodeImage(const std::string& fullPath, Image& out, std::string& error) override;
    bool renderText(const FontSpec& font, const std::string& text, Image& out,
                    std::string& error) override;
    bool measureText(const FontSpec& font, const std::string& text, int& width, int& height,
                     std::string& error) override;
    bool encodePng(const Image& image, const std::string& fullPath) override;

    // The file that system font names map to; empty when none is installed.
    const std::string& systemFontPath();
    size_t openFontCount() const { return fonts_.size(); }

  private:
    // Null, with `error` set, when the face cannot be opened.
    _TTF_Font* font(const FontSpec& wanted, std::string& error);

    using FontKey = std::tuple<std::string, int, int>;  // file, point size, outline
    std::map<FontKey, _TTF_Font*> fonts_;
    bool ttfStarted_ = false;
    bool systemFontLooked_ = false;
    std::string systemFont_;
};

// Whether a font name is a system font name rather than a file.
bool isSystemFontName(const FontSpec& font);

}  // namespace engine
