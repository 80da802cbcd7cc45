#pragma once
// Moving pixels between SDL surfaces and engine images (backend-internal).

#include <SDL_surface.h>

#include "engine/render/Image.h"

namespace engine {

// Copies any surface into an RGBA image (straight alpha, rows top-down).
// False on a conversion failure (SDL_GetError says why); `out` is then empty.
bool surfaceToImage(SDL_Surface* surface, Image& out);

}  // namespace engine
