/*
 * Takes the extremes of the four corners as the rectangle and marks each corner 0 or 1 per axis,
 * on the output and in the texture. The orientation is the entry of kQuadOrientations under which
 * placeCorner() carries each texture corner to its output corner. Corners are compared with the
 * extremes exactly; only texel edges get a tolerance. The fields are filled along the way, so quad
 * means something only when the result is true.
 */
#include "engine/backend/sdl/ScreenQuad.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Where the picture's corner (tx, ty) (0 or 1 each, top left = 0, 0) lands
// on the rectangle under orientation `o`.
void placeCorner(int o, int tx, int ty, int& sx, int& sy) {
    // The mirroring comes before the turn. At 90 degrees unmirrored, the top left (0, 0) lands on
    // (1, 0), the top right, as y runs downwards.
    if (kQuadOrientations[o].mirrored) {
        tx = 1 - tx;
    }
    switch (static_cast<int>(kQuadOrientations[o].degrees)) {
        case 90:
            sx = 1 - ty;
            sy = tx;
            break;
        case 180:
            sx = 1 - tx;
            sy = 1 - ty;
            break;
        case 270:
            sx = ty;
            sy = 1 - tx;
            break;
        default:
            sx = tx;
            sy = ty;
            break;
    }
}

bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A texel coordinate that should be whole (a frame's edge); false when the
// texture coordinates do not land on texel edges.
bool wholeTexel(float uv, int size, int& out) {
    const float x = uv * static_cast<float>(size);
    const long r = std::lround(x);
    // On 64 texels 0.25 gives 16 and passes, while 0.26 gives 16.64 and fails.
    if (std::fabs(x - static_cast<float>(r)) > 0.01f) {
        return false;
    }
    out = static_cast<int>(r);
    return true;
}

}  // namespace

bool readScreenQuad(const Vertex* v, int textureWidth, int textureHeight, ScreenQuad& quad) {
    // First and last are opposite corners.
    const Vertex* corners[4] = {&v[0], &v[1], &v[2], &v[3]};
    const Color4B c = v[0].color;
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (const Vertex* p : corners) {
        if (!sameColor(p->color, c)) {
            return false;
        }
        minX = std::min(minX, p->x);
        maxX = std::max(maxX, p->x);
        minY = std::min(minY, p->y);
        maxY = std::max(maxY, p->y);
    }
    // Written as negations so that a NaN in the first corner fails as well.
    if (!(maxX > minX) || !(maxY > minY)) {
        return false;
    }
    int screen[4][2];
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        const Vertex* p = corners[i];
        if ((p->x != minX && p->x != maxX) || (p->y != minY && p->y != maxY)) {
            return false;
        }
        screen[i][0] = p->x == maxX;
        screen[i][1] = p->y == maxY;
        // Each corner sets one of four bits, the bottom right 1 << 3, so 0xF means four different
        // corners.
        seen |= 1 << (screen[i][0] + 2 * screen[i][1]);
    }
    // All four corners, the first and last opposite each other.
    if (seen != 0xF || screen[0][0] == screen[3][0] || screen[0][1] == screen[3][1]) {
        return false;
    }
    quad.x = minX;
    quad.y = minY;
    quad.w = maxX - minX;
    quad.h = maxY - minY;
    quad.color = c;
    quad.orientation = 0;
    quad.singleTexel = false;
    quad.sx = quad.sy = 0;
    quad.sw = quad.sh = 1;
    // Without a texture the coordinates are ignored and the 1 × 1 defaults stand.
    if (textureWidth <= 0 || textureHeight <= 0) {
        return true;
    }
    float minU = v[0].u, maxU = v[0].u, minV = v[0].v, maxV = v[0].v;
    for (const Vertex* p : corners) {
        minU = std::min(minU, p->u);
        maxU = std::max(maxU, p->u);
        minV = std::min(minV, p->v);
        maxV = std::max(maxV, p->v);
    }
    if (minU < 0 || minV < 0 || maxU > 1 || maxV > 1) {
        return false;
    }
    if (minU == maxU && minV == maxV) {
        quad.singleTexel = true;
        // A coordinate of exactly 1 would give the texel past the end, 64 on a width of 64, so it
        // is held to 63.
        quad.sx = std::min(textureWidth - 1, static_cast<int>(minU * textureWidth));
        quad.sy = std::min(textureHeight - 1, static_cast<int>(minV * textureHeight));
        return true;
    }
    int x0, x1, y0, y1;
    if (!wholeTexel(minU, textureWidth, x0) || !wholeTexel(maxU, textureWidth, x1) ||
        !wholeTexel(minV, textureHeight, y0) || !wholeTexel(maxV, textureHeight, y1) || x1 <= x0 ||
        y1 <= y0) {
        return false;
    }
    quad.sx = x0;
    quad.sy = y0;
    quad.sw = x1 - x0;
    quad.sh = y1 - y0;
    for (int o = 0; o < 8; ++o) {
        bool fits = true;
        for (int i = 0; i < 4 && fits; ++i) {
            const Vertex* p = corners[i];
            // Such a corner fits no orientation, so the search ends at once.
            if ((p->u != minU && p->u != maxU) || (p->v != minV && p->v != maxV)) {
                return false;
            }
            int sx = 0, sy = 0;
            placeCorner(o, p->u == maxU, p->v == maxV, sx, sy);
            fits = sx == screen[i][0] && sy == screen[i][1];
        }
        if (fits) {
            const double angle = kQuadOrientations[o].degrees;
            quad.orientation = o;
            // A match at a quarter turn is still refused, so only orientations 0, 1, 4 and 5 are
            // returned with true.
            return angle != 90 && angle != 270;
        }
    }
    // Reached when no orientation fits, as when two output corners share one texture corner.
    return false;
}

}  // namespace engine
