#include "engine/backend/sdl/SdlSurface.h"

#include <SDL.h>

#include <cstring>

namespace engine {

bool surfaceToImage(SDL_Surface* surface, Image& out) {
    out = Image{};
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
