#pragma once
// A quad the software renderer can draw without its triangle filler: an
// axis-aligned rectangle on the output in one colour, showing a rectangle of
// texels (or a single texel) in one of the eight ways a picture can lie in a
// rectangle. Read from the quad's four corners alone.

#include "engine/core/Math.h"
#include "engine/render/RenderDevice.h"

namespace engine {

// A way a picture lies in an axis-aligned rectangle: turned clockwise by
// `degrees` (a multiple of 90), mirrored left to right first when `mirrored`.
struct QuadOrientation {
    double degrees;
    bool mirrored;
};
inline constexpr QuadOrientation kQuadOrientations[8] = {
    {0, false},   {0, true},   {90, false},  {90, true},
    {180, false}, {180, true}, {270, false}, {270, true},
};

struct ScreenQuad {
    float x, y, w, h;    // on the output, as SDL's own quad reading gives it
    int sx, sy, sw, sh;  // the texels it shows
    int orientation;     // into kQuadOrientations
    bool singleTexel;    // every corner samples the same texel
    Color4B color;
};

// Reads a quad's corners a, b, c, d (a and d opposite) drawn with a texture
// of textureWidth × textureHeight texels (0 × 0: none). False when it is not
// such a quad: corners of several colours, a rectangle turned off the axes,
// texture coordinates between texels or outside the texture, or a quarter
// turn (those stay with SDL, which draws them as the triangles say: its
// turned copies do not always land the same way).
bool readScreenQuad(const Vertex* corners, int textureWidth, int textureHeight, ScreenQuad& quad);

}  // namespace engine
