#pragma once
// A textured triangle drawn as SDL's software renderer draws it, so that our
// own drawing of it gives the very same bytes: corners cut to whole pixels,
// pixel centres inside by the top-left rule, each texel picked by the
// pixel's barycentric weights, colours blended by the general blitter's
// arithmetic (ARGB8888 in and out).

#include <cstdint>

#include "engine/render/RenderDevice.h"

namespace engine {

class SoftwareTriangle {
  public:
    enum class Blend : uint8_t { None, Alpha, Add };

    // A triangle of three vertices (output pixels; texture coordinates 0..1)
    // over w × h texels `pitch` apart. False when it covers no pixel.
    static bool make(const Vertex v[3], const uint32_t* texels, int pitch, int w, int h,
                     Blend blend, SoftwareTriangle& out);
    // Whether a triangle has a corner whose sides run along the axes: SDL's
    // software renderer may read such triangles, in pairs, as rectangles and
    // copy them instead.
    static bool hasUprightCorner(const Vertex v[3]);

    // The pixels it may touch: [x0, x1) × [y0, y1).
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Draws row y's pixels x in [from, to) of that span into `row` (row[x]
    // is pixel x).
    void drawRow(uint32_t* row, int y, int from, int to) const;

  private:
    int d_[3][2] = {};  // corners, in half pixels
    int area_ = 0;
    int sign_ = 1;      // -1: counter-clockwise
    int bias_[3] = {};  // the top-left rule
    int s2s0x_ = 0, s2s1x_ = 0, s2s0y_ = 0, s2s1y_ = 0;
    int64_t s2xArea_ = 0, s2yArea_ = 0;
    uint8_t c_[3][4] = {};  // r, g, b, a of each corner
    const uint32_t* texels_ = nullptr;
    int pitch_ = 0, w_ = 0, h_ = 0;
    Blend blend_ = Blend::None;
    bool uniform_ = true, modColor_ = false, modAlpha_ = false, plainCopy_ = false;
};

}  // namespace engine
