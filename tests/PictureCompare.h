// Comparing a drawn picture with a recorded one: faster or other drawing may
// move an edge by a pixel or round a colour differently; it may not change
// what the player sees.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/render/Image.h"

namespace picture_compare {

// A pixel may be off by more than this only on an edge (see compare).
constexpr int kMaxPixelOff = 16;
// Mean absolute difference allowed per channel, in 1/255.
constexpr double kMaxMeanOff = 1.0;

inline int channelOff(const uint8_t* a, const uint8_t* b) {
    int most = 0;
    for (int c = 0; c < 4; ++c)
        most = std::max(most, std::abs(int(a[c]) - int(b[c])));
    return most;
}

// Empty when `drawn` passes for `reference`: the mean difference of each
// channel is within kMaxMeanOff, and a pixel off by more than kMaxPixelOff is
// on an edge, i.e. it matches a neighbour of its place in the reference (an
// edge that moved by a pixel).
// How far a picture may stray: the most a pixel may be off away from an edge,
// and the mean difference of a channel, in 1/255.
struct Tolerance {
    int pixelOff = kMaxPixelOff;
    double meanOff = kMaxMeanOff;
};

inline std::string compare(const engine::Image& reference, const engine::Image& drawn,
                           Tolerance tolerance = {}) {
    if (reference.width != drawn.width || reference.height != drawn.height)
        return "drawn " + std::to_string(drawn.width) + "x" + std::to_string(drawn.height) +
               ", recorded " + std::to_string(reference.width) + "x" +
               std::to_string(reference.height);
    double sum[4] = {0, 0, 0, 0};
    long offEdge = 0;
    std::string first;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const uint8_t* want = reference.pixel(x, y);
            const uint8_t* got = drawn.pixel(x, y);
            for (int c = 0; c < 4; ++c)
                sum[c] += std::abs(int(want[c]) - int(got[c]));
            if (channelOff(want, got) <= tolerance.pixelOff)
                continue;
            bool nearEdge = false;
            for (int dy = -1; dy <= 1 && !nearEdge; ++dy) {
                for (int dx = -1; dx <= 1 && !nearEdge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= drawn.width || ny >= drawn.height)
                        continue;
                    nearEdge = channelOff(reference.pixel(nx, ny), got) <= tolerance.pixelOff;
                }
            }
            if (nearEdge)
                continue;
            if (offEdge++ == 0) {
                std::ostringstream s;
                s << "first at (" << x << ", " << y << "): recorded " << int(want[0]) << ","
                  << int(want[1]) << "," << int(want[2]) << "," << int(want[3]) << ", drawn "
                  << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
                first = s.str();
            }
        }
    }
    std::ostringstream out;
    const double pixels = static_cast<double>(drawn.width) * drawn.height;
    for (int c = 0; c < 4; ++c) {
        if (sum[c] / pixels > tolerance.meanOff)
            out << "channel "
                << "RGBA"[c] << " is off by " << sum[c] / pixels << "/255 on average; ";
    }
    if (offEdge > 0)
        out << offEdge << " pixels off by more than " << tolerance.pixelOff
            << " away from any edge, " << first;
    return out.str();
}

// `image` with each `factor` x `factor` square averaged into one pixel (a
// last part square averaged over what it holds).
inline engine::Image shrunk(const engine::Image& image, int factor) {
    engine::Image out;
    out.width = (image.width + factor - 1) / factor;
    out.height = (image.height + factor - 1) / factor;
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sum[4] = {0, 0, 0, 0}, count = 0;
            for (int sy = y * factor; sy < std::min(image.height, (y + 1) * factor); ++sy) {
                for (int sx = x * factor; sx < std::min(image.width, (x + 1) * factor); ++sx) {
                    const uint8_t* p = image.pixel(sx, sy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++count;
                }
            }
            for (int c = 0; c < 4; ++c)
                out.pixel(x, y)[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// compare() of two renderers' pictures. A GPU filters what it scales, puts an
// edge on the other side of a pixel's centre and tints in floating point, so
// the pictures are compared 8 x 8 pixels at a time, a square may be off by
// 48 and a channel by 6/255 on average. A piece missing, moved by more than a
// few pixels or drawn in another colour still shows (a 40-point icon is a
// dozen squares off by a hundred); the texture of an edge does not.
inline std::string compareAcrossRenderers(const engine::Image& reference,
                                          const engine::Image& drawn) {
    if (reference.width != drawn.width || reference.height != drawn.height)
        return compare(reference, drawn);
    constexpr int kSquare = 8;
    std::string out = compare(shrunk(reference, kSquare), shrunk(drawn, kSquare), {48, 6.0});
    if (const size_t at = out.find(" pixels off"); at != std::string::npos)
        out.replace(at, 11, " squares of 8 x 8 pixels off");
    return out;
}

}  // namespace picture_compare
