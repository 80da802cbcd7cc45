/*
 * Blends rows of 32-bit pixels, alpha in the top byte, with loops one, four and eight pixels wide.
 * The public calls without a width, fill() apart, pass widest() to the overload that takes one;
 * that runs the widest loop first and hands the index it reached to the narrower ones, the
 * single-pixel loop finishing the row. Loops for the same operation must round alike, so a change
 * to the arithmetic of one belongs in the others too. A caller naming a Width must pass one that
 * available() accepts, since the overloads go straight to the wide code.
 */
#include "engine/backend/sdl/PixelRows.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZELVOR_WIDE_ROWS 1
// Lets the compiler use AVX2 inside the marked functions only, while the rest of the file still
// runs on processors without it. Marked functions may therefore be reached only after the
// processor has been asked.
#define ZELVOR_AVX2 __attribute__((target("avx2")))
#endif

namespace engine::pixelrows {

namespace {

// --- one pixel at a time ------------------------------------------------------------

// The blitter's per-texel alpha blend: each colour channel is
// (s·a >> 8) + (d·(255 − a) >> 8), alpha (s·255 >> 8) + (d·(255 − a) >> 8);
// a texel of alpha 0 leaves the pixel, one of alpha 255 replaces it.
uint32_t blendTexel(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    // The two shortcuts are needed for exact results, not just speed. By the formula a clear texel
    // would turn a channel of 100 into 100 · 255 >> 8 = 99, and an opaque texel's 255 would come
    // out as 254.
    if (a == 0)
        return d;
    if (a == 255)
        return s;
    const uint32_t ia = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Both halves are cut down separately. A channel of 200 at alpha 128 over 100 gives 25600
        // >> 8 = 100 plus 12700 >> 8 = 49, so 149. The alpha over an opaque pixel gives 127 + 126
        // = 253, not 255.
        const uint32_t m = shift == 24 ? 255 : a;
        out |= std::min(255u, ((sc * m) >> 8) + ((dc * ia) >> 8)) << shift;
    }
    return out;
}

uint32_t div255(uint32_t x) {
    // At the step from 0 to 1: 254 gives 255 >> 8 = 0, and 255 gives 256 >> 8 = 1.
    return (x + 1 + (x >> 8)) >> 8;  // x / 255 for any product of two bytes
}

// With Over set the pixel below is `under` and the row's old contents are not read, so a clear
// texel writes `under`. The loop starts at i, where a wider loop may have stopped.
template <bool Over>
void blendOne(uint32_t* dst, const uint32_t* src, int i, int n, uint32_t under) {
    for (; i < n; ++i)
        dst[i] = blendTexel(src[i], Over ? under : dst[i]);
}

// The blitter's blend of a fill colour: premultiplied colour plus the pixel
// times (255 − a) / 255, alpha likewise.
void blendFillOne(uint32_t* dst, int i, int n, uint32_t premultiplied, uint32_t a) {
    // No channel of premultiplied may exceed a. Then the sum is at most (255 − a) + a = 255; a
    // larger one would carry into the next channel here, while the wide loops would clamp it. With
    // a = 128, a colour channel of 64 over 200 gives 25400 / 255 = 99, plus 64 = 163.
    const uint32_t ia = 255 - a;
    for (; i < n; ++i) {
        const uint32_t d = dst[i];
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (((d >> shift) & 0xFF) * ia / 255 + ((premultiplied >> shift) & 0xFF)) << shift;
        dst[i] = out;
    }
}

// The blitter's general copy of tinted or faded texels: each channel times
// its tint / 255 (the alpha by the fade), then, blended, premultiplied and
// laid over the pixel.
void tintedOne(uint32_t* dst, const uint32_t* src, int i, int n, const uint8_t tint[4],
               bool blend) {
    const uint32_t mr = tint[0], mg = tint[1], mb = tint[2], ma = tint[3];
    // Skipping a factor of 255 changes no byte, since div255(x · 255) is x for every byte x.
    const bool color = mr != 255 || mg != 255 || mb != 255, alpha = ma != 255;
    for (; i < n; ++i) {
        const uint32_t s = src[i];
        uint32_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF, a = s >> 24;
        if (color) {
            r = div255(r * mr);
            g = div255(g * mg);
            b = div255(b * mb);
        }
        if (alpha)
            a = div255(a * ma);
        // Unblended texels are stored with straight colour: they are not multiplied by their
        // alpha, and the old pixel plays no part.
        if (!blend) {
            dst[i] = a << 24 | r << 16 | g << 8 | b;
            continue;
        }
        // After this step no colour channel exceeds a, and the pixel's share below is at most 255
        // − a, so the sums need no clamp.
        if (a < 255) {
            r = div255(r * a);
            g = div255(g * a);
            b = div255(b * a);
        }
        const uint32_t d = dst[i], ia = 255 - a;
        const uint32_t dr = r + div255(ia * ((d >> 16) & 0xFF));
        const uint32_t dg = g + div255(ia * ((d >> 8) & 0xFF));
        const uint32_t db = b + div255(ia * (d & 0xFF));
        // Unlike blendTexel(), this keeps an opaque pixel opaque: alpha 128 gives 128 + div255(127
        // · 255) = 255.
        const uint32_t da = a + div255(ia * (d >> 24));
        dst[i] = da << 24 | dr << 16 | dg << 8 | db;
    }
}

#if defined(ZELVOR_WIDE_ROWS)

// --- four pixels at a time (SSE2, every x86-64) ---------------------------------------
// Each returns how far it got; the rest is left to the one-by-one code.
// Channels are worked in 16-bit lanes with the same products and shifts as
// the one-by-one code, so the bytes are the same.

__m128i blendHalf4(__m128i s16, __m128i d16) {
    const __m128i ff = _mm_set1_epi16(0xFF);
    // In memory order a pixel's lanes are blue, green, red, alpha. The set call lists the highest
    // lane first, so these are lanes 3 and 7, the alphas of the two pixels.
    const __m128i alphaLane = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    // Copies lane 3 of each pixel, its alpha, over all four of its lanes; one shuffle serves the
    // low pixel and the next the high one.
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    // For a value of 0 to 255, flipping the low eight bits equals 255 − a.
    const __m128i ia = _mm_xor_si128(a, ff);
    // OR with 0xFF makes the factor 255 in the alpha lanes whatever a is, matching m in
    // blendTexel().
    const __m128i m = _mm_or_si128(a, alphaLane);
    // The largest product, 255 · 255 = 65025, fits an unsigned 16-bit lane, so the low half of the
    // product is exact. The shift must be the logical one, as large products have the top bit set.
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, m), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d16, ia), 8));
}

template <bool Over>
int blend4(uint32_t* dst, const uint32_t* src, int i, int n, uint32_t under) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i below = _mm_set1_epi32(static_cast<int>(under));
    for (; i + 4 <= n; i += 4) {
        // The unaligned forms are used because a row may start at any pixel, not only on a 16-byte
        // boundary.
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = Over ? below : _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i a32 = _mm_srli_epi32(s, 24);
        const __m128i none = _mm_cmpeq_epi32(a32, zero);
        const __m128i full = _mm_cmpeq_epi32(a32, opaque);
        if (_mm_movemask_epi8(none) == 0xFFFF) {
            // The row does not hold `under` yet, so clear texels still have to write it.
            if (Over)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), d);
            continue;
        }
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        // Interleaving with zero widens bytes to 16-bit lanes: pixels 0 and 1 go to lo, 2 and 3 to
        // hi, and the pack below puts them back in that order.
        const __m128i lo = blendHalf4(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendHalf4(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        __m128i out = _mm_packus_epi16(lo, hi);
        // In a mixed block the formula has run on every pixel, so the masks put back d where alpha
        // is 0 and s where it is 255, the cases blendTexel() takes before its arithmetic.
        out = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, out));
        out = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    return i;
}

// x / 255 is (x + 1 + (x >> 8)) >> 8 for every product of two bytes.
__m128i div255x4(__m128i x) {
    const __m128i one = _mm_set1_epi16(1);
    // The largest input, 65025, becomes 65025 + 1 + 254 = 65280, which still fits the unsigned
    // lane, and 65280 >> 8 is 255.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}

int blendFill4(uint32_t* dst, int i, int n, uint32_t premultiplied, uint32_t a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i inv = _mm_set1_epi16(static_cast<short>(255 - a));
    // Both pixels in the low half hold the same colour, so one unpacked value serves lo and hi
    // alike.
    const __m128i add = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(premultiplied)), zero);
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo =
            _mm_add_epi16(div255x4(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inv)), add);
        const __m128i hi =
            _mm_add_epi16(div255x4(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inv)), add);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

// A tint of 255 and a premultiplication by 255 change nothing under the
// exact division, so every step is done every time.
__m128i tintedHalf4(__m128i s16, __m128i d16, __m128i mod, bool blend) {
    const __m128i ff = _mm_set1_epi16(0xFF);
    const __m128i alphaLane = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    const __m128i t = div255x4(_mm_mullo_epi16(s16, mod));
    if (!blend)
        return t;
    // The alpha is taken from t, after the fade, because the faded alpha is what must weigh both
    // the colour and the pixel below.
    __m128i a = _mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    // The alpha lane is multiplied by 255 and divided again, which leaves it as it was while the
    // colours are premultiplied.
    const __m128i p = div255x4(_mm_mullo_epi16(t, _mm_or_si128(a, alphaLane)));
    return _mm_add_epi16(p, div255x4(_mm_mullo_epi16(d16, _mm_xor_si128(a, ff))));
}

int tinted4(uint32_t* dst, const uint32_t* src, int i, int n, const uint8_t tint[4], bool blend) {
    const __m128i zero = _mm_setzero_si128();
    const short r = tint[0], g = tint[1], b = tint[2], a = tint[3];
    // The tint array runs red, green, blue, alpha, but the lanes run blue, green, red, alpha from
    // the lowest, hence the changed order.
    const __m128i mod = _mm_set_epi16(a, r, g, b, a, r, g, b);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo =
            tintedHalf4(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), mod, blend);
        const __m128i hi =
            tintedHalf4(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), mod, blend);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

// --- eight pixels at a time (AVX2) ----------------------------------------------------
// The four-wide code on both 128-bit halves: unpacking, shuffles and packing
// work within each half, so the pixels keep their order.

ZELVOR_AVX2 __m256i blendHalf8(__m256i s16, __m256i d16) {
    const __m256i ff = _mm256_set1_epi16(0xFF);
    const __m256i alphaLane =
        _mm256_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    // These shuffles act on each 128-bit half separately, so four pixels each get their own alpha
    // in all their lanes.
    __m256i a = _mm256_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i ia = _mm256_xor_si256(a, ff);
    const __m256i m = _mm256_or_si256(a, alphaLane);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s16, m), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d16, ia), 8));
}

// Eight texels blended over eight pixels; clear texels leave their pixel,
// opaque ones replace it.
ZELVOR_AVX2 __m256i blendBlock8(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a32 = _mm256_srli_epi32(s, 24);
    const __m256i none = _mm256_cmpeq_epi32(a32, zero);
    const __m256i full = _mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255));
    const __m256i lo = blendHalf8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = blendHalf8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    __m256i out = _mm256_packus_epi16(lo, hi);
    // The blend picks by the top bit of each mask byte; the comparisons set a pixel's bytes to all
    // ones or all zeros, so whole pixels are chosen.
    out = _mm256_blendv_epi8(out, d, none);
    return _mm256_blendv_epi8(out, s, full);
}

template <bool Over>
ZELVOR_AVX2 int blend8(uint32_t* dst, const uint32_t* src, int i, int n, uint32_t under) {
    const __m256i allClear = _mm256_setzero_si256();
    const __m256i allOpaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i below = _mm256_set1_epi32(static_cast<int>(under));
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d =
            Over ? below : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // Eight clear texels leave the pixels, eight opaque ones replace them.
        const __m256i alpha = _mm256_and_si256(s, allOpaque);
        // The test is true when alpha has no bit outside allClear. As allClear is zero, that means
        // all eight alphas are 0.
        if (_mm256_testc_si256(allClear, alpha)) {
            if (Over)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), d);
            continue;
        }
        // The byte mask has 32 bits, and with every one set it reads as −1 in an int.
        const bool opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, allOpaque)) == -1;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), opaque ? s : blendBlock8(s, d));
    }
    // For n = 13 the loop has drawn 0 to 7, and this draws 5 to 12. It needs n to be at least 8,
    // or the block would begin before the row. Without Over it would blend 5 to 7 a second time
    // onto their own results.
    if (Over && i < n && n >= 8) {
        // Over one colour a pixel comes out the same however often it is
        // drawn: the last eight, some of them again.
        i = n - 8;
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blendBlock8(s, below));
        i = n;
    }
    if (i < n) {
        // The last few pixels, eight lanes of which only theirs are read and
        // written (the others read as clear texels and are left alone).
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // With three pixels left, lanes 0 to 2 are all ones and the rest zero. Masked loads and
        // stores do not touch memory in the other lanes, so nothing past the end of the row is
        // accessed.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
        const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
        const __m256i d =
            Over ? below : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, blendBlock8(s, d));
        i = n;
    }
    return i;
}

// Blocks of eight, the last one over some pixels again; fewer than eight
// are left to the caller.
ZELVOR_AVX2 int fill8(uint32_t* dst, int i, int n, uint32_t color) {
    const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), c);
    // Overlap is harmless as the same colour is written twice: n = 13 stores 0 to 7, then 5 to 12.
    if (i < n && n >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), c);
        i = n;
    }
    return i;
}

ZELVOR_AVX2 __m256i div255x8(__m256i x) {
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)),
                             8);
}

ZELVOR_AVX2 int blendFill8(uint32_t* dst, int i, int n, uint32_t premultiplied, uint32_t a) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i inv = _mm256_set1_epi16(static_cast<short>(255 - a));
    // The unpack works within each half, and every pixel is the same colour, so the result suits
    // both lo and hi.
    const __m256i add =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(premultiplied)), zero);
    // No overlapping last block here: it would lay the colour twice on pixels already done. Up to
    // seven pixels are left over instead.
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo =
            _mm256_add_epi16(div255x8(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inv)), add);
        const __m256i hi =
            _mm256_add_epi16(div255x8(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inv)), add);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

ZELVOR_AVX2 __m256i tintedHalf8(__m256i s16, __m256i d16, __m256i mod, bool blend) {
    const __m256i ff = _mm256_set1_epi16(0xFF);
    const __m256i alphaLane =
        _mm256_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    // Tint and fade come first, then premultiplying by the faded alpha, in the order tintedOne()
    // uses; another order would round differently.
    const __m256i t = div255x8(_mm256_mullo_epi16(s16, mod));
    if (!blend)
        return t;
    __m256i a = _mm256_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i p = div255x8(_mm256_mullo_epi16(t, _mm256_or_si256(a, alphaLane)));
    return _mm256_add_epi16(p, div255x8(_mm256_mullo_epi16(d16, _mm256_xor_si256(a, ff))));
}

ZELVOR_AVX2 int tinted8(uint32_t* dst, const uint32_t* src, int i, int n, const uint8_t tint[4],
                        bool blend) {
    const __m256i zero = _mm256_setzero_si256();
    const short r = tint[0], g = tint[1], b = tint[2], a = tint[3];
    const __m256i mod = _mm256_set_epi16(a, r, g, b, a, r, g, b, a, r, g, b, a, r, g, b);
    // The old pixel is an input when blending, so the leftovers go to the narrower loops and are
    // not covered by a repeated block.
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo =
            tintedHalf8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), mod, blend);
        const __m256i hi =
            tintedHalf8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), mod, blend);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

#endif

Width widest() {
#if defined(ZELVOR_WIDE_ROWS)
    // Four needs no question to the processor, because this branch is compiled only where SSE2 is
    // part of the build's target.
    return hasAvx2() ? Width::Eight : Width::Four;
#else
    return Width::One;
#endif
}

template <bool Over>
void blendAs(Width width, uint32_t* dst, const uint32_t* src, int n, uint32_t under) {
    int i = 0;
#if defined(ZELVOR_WIDE_ROWS)
    if (width == Width::Eight)
        i = blend8<Over>(dst, src, i, n, under);
    // Width::Eight comes through here too, but blend8() has by then reached n, so the narrower
    // loops find nothing to do.
    if (width != Width::One)
        i = blend4<Over>(dst, src, i, n, under);
#endif
    blendOne<Over>(dst, src, i, n, under);
}

}  // namespace

bool available(Width width) {
    // Relies on the enumerators standing in order of width, One, Four, Eight: a processor that
    // manages one width manages the narrower ones.
    return static_cast<int>(width) <= static_cast<int>(widest());
}

void blend(Width width, uint32_t* dst, const uint32_t* src, int n) {
    // The 0 only fills the parameter; with Over false each pixel is blended over what the row
    // holds.
    blendAs<false>(width, dst, src, n, 0);
}

void blendOver(Width width, uint32_t* dst, const uint32_t* src, int n, uint32_t under) {
    blendAs<true>(width, dst, src, n, under);
}

void blendFill(Width width, uint32_t* dst, int n, uint32_t premultiplied, uint32_t a) {
    int i = 0;
#if defined(ZELVOR_WIDE_ROWS)
    if (width == Width::Eight)
        i = blendFill8(dst, i, n, premultiplied, a);
    // Not an else: after the eight-wide loop this takes one more block of four if it fits. A row
    // of 15 is done as 8, 4 and 3.
    if (width != Width::One)
        i = blendFill4(dst, i, n, premultiplied, a);
#endif
    blendFillOne(dst, i, n, premultiplied, a);
}

void tinted(Width width, uint32_t* dst, const uint32_t* src, int n, const uint8_t tint[4],
            bool blend) {
    int i = 0;
#if defined(ZELVOR_WIDE_ROWS)
    // As in blendFill(), i carries over from loop to loop, so each pixel is tinted and blended
    // exactly once.
    if (width == Width::Eight)
        i = tinted8(dst, src, i, n, tint, blend);
    if (width != Width::One)
        i = tinted4(dst, src, i, n, tint, blend);
#endif
    tintedOne(dst, src, i, n, tint, blend);
}

void blend(uint32_t* dst, const uint32_t* src, int n) {
    blend(widest(), dst, src, n);
}

void blendOver(uint32_t* dst, const uint32_t* src, int n, uint32_t under) {
    blendOver(widest(), dst, src, n, under);
}

void blendFill(uint32_t* dst, int n, uint32_t premultiplied, uint32_t a) {
    blendFill(widest(), dst, n, premultiplied, a);
}

void tinted(uint32_t* dst, const uint32_t* src, int n, const uint8_t tint[4], bool blend) {
    tinted(widest(), dst, src, n, tint, blend);
}

void fill(uint32_t* dst, int n, uint32_t color) {
    int i = 0;
#if defined(ZELVOR_WIDE_ROWS)
    // fill8() stops short only for rows under eight pixels, so the loop below then writes at most
    // seven; without AVX2 it writes the whole row.
    if (hasAvx2())
        i = fill8(dst, i, n, color);
#endif
    for (; i < n; ++i)
        dst[i] = color;
}

}  // namespace engine::pixelrows
