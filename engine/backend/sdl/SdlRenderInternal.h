#pragma once
// What the SDL render device's parts share (backend-internal).

#include <SDL.h>

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/render/RenderDevice.h"

namespace engine::sdlrender {

// The offscreen surface and the software renderer's textures share the
// format SDL blits fastest; images are converted once, at upload.
constexpr Uint32 kSoftwareFormat = SDL_PIXELFORMAT_ARGB8888;

// Names of pixels in the direct drawing, apart from the textures' ids:
// pictures in pages, and pictures kept of quads.
constexpr uint64_t kPageSource = uint64_t(1) << 62;
constexpr uint64_t kBakedSource = uint64_t(1) << 63;

inline SDL_BlendMode sdlBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Alpha:
            return SDL_BLENDMODE_BLEND;
        case BlendMode::Additive:
            return SDL_BLENDMODE_ADD;
    }
    return SDL_BLENDMODE_BLEND;
}

// The software renderer samples triangles nearest-texel whatever the mode;
// asking for nearest everywhere keeps copies and triangles alike.
inline SDL_ScaleMode scaleModeFor(bool software) {
    return software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
}

inline uint32_t packColor(const Color4B& c) {
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

}  // namespace engine::sdlrender
