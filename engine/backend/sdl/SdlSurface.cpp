#include "engine/backend/sdl/SdlSurface.h"

#include <SDL.h>

#include <cstring>

namespace engine {

bool surfaceToImage(SDL_Surface* surface, Image& out) {
    out = Image{};
    // Without a palette or colour key the pixels convert straight into the
    // image: no second copy of a large atlas at load.
    if (!surface->format->palette && !SDL_HasColorKey(surface)) {
        out.width = surface->w;
        out.height = surface->h;
        out.rgba.resize(static_cast<size_t>(surface->w) * 4 * static_cast<size_t>(surface->h));
        SDL_LockSurface(surface);
        const int converted = SDL_ConvertPixels(
            surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
            SDL_PIXELFORMAT_RGBA32, out.rgba.data(), surface->w * 4);
        SDL_UnlockSurface(surface);
        if (converted == 0)
            return true;
        out = Image{};
    }
    // The conversion also turns a palette's colour key into transparent pixels.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        return false;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    const size_t rowBytes = static_cast<size_t>(rgba->w) * 4;
    out.rgba.resize(rowBytes * static_cast<size_t>(rgba->h));
    SDL_LockSurface(rgba);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out.rgba.data() + rowBytes * static_cast<size_t>(y),
                    src + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch), rowBytes);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

}  // namespace engine
