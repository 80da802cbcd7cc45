#pragma once
// Rows of ARGB8888 pixels blended as SDL's software blitter blends them, byte
// for byte: the straight-alpha copy, the fill of a faded colour and the
// tinted copy. Eight pixels at a time where the processor has AVX2 (asked
// once, at run time), four with SSE2, one by one elsewhere; every way gives
// the same bytes.

#include <cstdint>

namespace engine::pixelrows {

// dst[i] = src[i] blended over dst[i] by the texel's alpha.
void blend(uint32_t* dst, const uint32_t* src, int n);
// dst[i] = src[i] blended over `under`: a row of one colour and a picture
// over it in one pass.
void blendOver(uint32_t* dst, const uint32_t* src, int n, uint32_t under);
// A colour of alpha a, premultiplied, laid over each pixel.
void blendFill(uint32_t* dst, int n, uint32_t premultiplied, uint32_t a);
// Texels tinted by tint[0..2], faded by tint[3]; blended over the pixels, or
// written as they come out.
void tinted(uint32_t* dst, const uint32_t* src, int n, const uint8_t tint[4], bool blend);
// n pixels of one colour.
void fill(uint32_t* dst, int n, uint32_t color);

// The ways there are, for tests that hold them against each other.
enum class Width { One, Four, Eight };
bool available(Width width);
void blend(Width width, uint32_t* dst, const uint32_t* src, int n);
void blendOver(Width width, uint32_t* dst, const uint32_t* src, int n, uint32_t under);
void blendFill(Width width, uint32_t* dst, int n, uint32_t premultiplied, uint32_t a);
void tinted(Width width, uint32_t* dst, const uint32_t* src, int n, const uint8_t tint[4],
            bool blend);

}  // namespace engine::pixelrows
