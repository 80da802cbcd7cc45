/*
 * Moves pictures between PNG files, SDL surfaces and the float Image, and turns strings into
 * images through SDL_ttf. Files and surfaces hold straight 8-bit RGBA while an Image holds
 * premultiplied floats, so reading multiplies by alpha and saving divides it out again. Loaded
 * PNGs and rendered text go through the same conversion, and calls into SDL_ttf run under one
 * shared lock.
 */
#include "ImageIO.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace assetgen {

namespace {

uint8_t toByte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// FreeType faces share one library instance, which is not safe to use from two threads.
std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

bool savePng(const Image& image, const std::string& path) {
    // The error code is not looked at: if the folders could not be made, IMG_SavePNG fails below
    // and reports it.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::vector<uint8_t> bytes(static_cast<size_t>(image.width()) * image.height() * 4);
    for (size_t i = 0; i < image.pixels().size(); ++i) {
        const Pixel& p = image.pixels()[i];
        uint8_t* out = &bytes[i * 4];
        // Straight alpha on disk; a pixel of no alpha keeps the colour bled into it.
        if (p.a > 0) {
            out[0] = toByte(p.r / p.a);
            out[1] = toByte(p.g / p.a);
            out[2] = toByte(p.b / p.a);
        } else {
            out[0] = out[1] = out[2] = 0;
        }
        out[3] = toByte(p.a);
    }
    // The surface borrows the pixel memory, so bytes must outlive it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        bytes.data(), image.width(), image.height(), 32, image.width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        std::fprintf(stderr, "zelvor_assetgen: cannot make a surface for %s: %s\n", path.c_str(),
                     SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        std::fprintf(stderr, "zelvor_assetgen: cannot write %s: %s\n", path.c_str(),
                     IMG_GetError());
        return false;
    }
    return true;
}

namespace {

Image fromSurface(SDL_Surface* loaded) {
    // RGBA32 is R, G, B, A in memory on either endianness, so q[0] to q[3] can be read directly.
    // The caller still owns loaded; only the converted copy is freed here.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) {
        return {};
    }
    Image img(s->w, s->h);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // Rows step by pitch, which may be larger than w * 4.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            const uint8_t* q = row + x * 4;
            float a = q[3] / 255.0f;
            img.at(x, y) = {q[0] / 255.0f * a, q[1] / 255.0f * a, q[2] / 255.0f * a, a};
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return img;
}

}  // namespace

Image loadPng(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        std::fprintf(stderr, "zelvor_assetgen: cannot read %s: %s\n", path.c_str(), IMG_GetError());
        return {};
    }
    Image img = fromSurface(loaded);
    SDL_FreeSurface(loaded);
    return img;
}

Font::Font(const std::string& path, int pixelSize) {
    std::lock_guard<std::mutex> lock(fontMutex());
    // Check and start share the lock, so two fonts built at once cannot both start the library. On
    // failure font_ stays null and render returns an empty image.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        std::fprintf(stderr, "zelvor_assetgen: cannot start SDL_ttf: %s\n", TTF_GetError());
        return;
    }
    font_ = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font_) {
        std::fprintf(stderr, "zelvor_assetgen: cannot open the font %s: %s\n", path.c_str(),
                     TTF_GetError());
    }
}

Font::~Font() {
    std::lock_guard<std::mutex> lock(fontMutex());
    if (font_) {
        TTF_CloseFont(font_);
    }
}

Image Font::render(const std::string& text) const {
    if (!font_ || text.empty()) {
        return {};
    }
    SDL_Surface* s;
    {
        // Held only for the SDL_ttf call; the surface belongs to this call, so converting it needs
        // no lock.
        std::lock_guard<std::mutex> lock(fontMutex());
        s = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255});
    }
    if (!s) {
        return {};
    }
    Image img = fromSurface(s);
    SDL_FreeSurface(s);
    return img;
}

// Reads only the alpha of text, as a coverage mask for color. Pixels outside dst are skipped, so x
// and y may be negative.
void drawText(Image& dst, const Image& text, int x, int y, Color color, float opacity) {
    for (int ty = 0; ty < text.height(); ++ty) {
        for (int tx = 0; tx < text.width(); ++tx) {
            int dx = x + tx, dy = y + ty;
            if (dx < 0 || dy < 0 || dx >= dst.width() || dy >= dst.height()) {
                continue;
            }
            dst.blend(dx, dy, color, text.at(tx, ty).a * opacity);
        }
    }
}

}  // namespace assetgen
