#pragma once
// Drawing images into images: the way the game's sprites are put on screen (scale, rotation,
// mirroring, tint, opacity, nine-slice), for the contact sheet and the level-skin picture.

#include "Atlas.h"
#include "Raster.h"

namespace assetgen {

// Maps a source point (pixels, inside the source rectangle) to a destination pixel.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // dst = (a*x + c*y + tx, b*x + d*y + ty)
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

// Places a sprite the way the engine does: `anchor` (0..1, y up as in the game) of the source
// rectangle at `position` (destination pixels, y down), scaled, rotated clockwise in degrees.
Affine spriteTransform(const AtlasRect& src, Vec2 position, Vec2 anchor, Vec2 scale,
                       float rotationDegrees = 0);

// Draws the source rectangle of `src` through `m`, bilinear, with a colour tint and opacity.
void drawImage(Image& dst, const Image& src, const AtlasRect& srcRect, const Affine& m,
               Color tintColor = kWhite, float opacity = 1.0f);

// Nine-slice: the source's thirds; corners keep their size, edges and middle stretch to fill
// the destination rectangle (pixels, top left at x, y).
void drawNineSlice(Image& dst, const Image& src, const AtlasRect& srcRect, float x, float y,
                   float w, float h, float opacity = 1.0f);

// A box filter down by an integer factor.
Image downsample(const Image& src, int factor);

}  // namespace assetgen
