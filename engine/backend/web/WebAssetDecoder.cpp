/*
 * Reads PNG files into RGBA pixels, draws a line of text as a white image whose alpha is the
 * glyphs' coverage, and writes images back as PNG. Text goes through two passes: the first places
 * each glyph and measures the line, the second merges the cached bitmaps into one coverage plane,
 * which is then thickened if an outline is asked for. Faces and glyph bitmaps are kept in two maps
 * between calls. Glyph keys hold a face's address, so a face must stay where it is for as long as
 * its glyphs are cached.
 */
#include "engine/backend/web/WebAssetDecoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/data/AtomicFile.h"
#include "engine/render/ImageLimits.h"

// stb is compiled here and only here; its own code is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine {

struct WebAssetDecoder::Face {
    std::string bytes;  // the font file; stb_truetype reads it in place
    // Points into `bytes` once initialised, so the string must not change or move afterwards.
    stbtt_fontinfo info{};
};

namespace {

bool endsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        // The casts matter: tolower is undefined for a negative char, which a UTF-8 file name can
        // hold.
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i]))) {
            return false;
        }
    }
    return true;
}

bool isSystemFont(const FontSpec& font) {
    if (font.isSystemFont) {
        return true;
    }
    // A bare name such as "Helvetica" is a system font; "Arial.ttf" or "fonts/title" is taken as a
    // file.
    return font.font.find('/') == std::string::npos && !endsWithNoCase(font.font, ".ttf") &&
           !endsWithNoCase(font.font, ".otf") && !endsWithNoCase(font.font, ".ttc");
}

// The next code point of UTF-8 text; a broken sequence reads as U+FFFD.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i++);
    if (c < 0x80) {
        return c;
    }
    // How many continuation bytes the lead byte promises; 0x80 to 0xbf cannot lead, hence -1.
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
    if (more < 0) {
        return 0xfffd;
    }
    // Keeps the lead byte's payload bits: for C3 A9, 0xc3 & 0x1f is 3, and (3 << 6) | 0x29 gives
    // U+00E9.
    uint32_t cp = c & (0x3f >> more);
    for (; more > 0; --more) {
        // The offending byte is not consumed, so the next call starts with it and a valid
        // character after a cut sequence survives.
        if (i >= s.size() || (byte(i) & 0xc0) != 0x80) {
            return 0xfffd;
        }
        cp = (cp << 6) | (byte(i++) & 0x3f);
    }
    return cp;
}

// FreeType's ceiling of a 26.6 value, as SDL_ttf rounds its metrics.
int ceilPixels(float v) {
    // Half of a 1/64 step is taken off first, so rounding noise adds no pixel: 12.005 gives 12,
    // while 12.02 gives 13.
    return static_cast<int>(std::ceil(v - 1.0f / 128));
}

// Grows the coverage by `radius` pixels in every direction: a round pen
// traced around each glyph, as an outline stroker would.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& a, int w, int h, int radius) {
    // The pen's offsets that cover anything, and how much, worked out once;
    // each covered pixel then stamps the pen (text leaves most pixels empty).
    struct Tap {
        int dx, dy;
        float cover;
    };
    std::vector<Tap> pen;
    for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
        for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            // Full cover inside, fading over the last pixel: with radius 2, distance 1 gives 1,
            // distance 2 gives 0.5 and distance 3 gives 0, which is left out.
            const float edge = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
            if (edge > 0) {
                pen.push_back({dx, dy, edge});
            }
        }
    }
    std::vector<float> best(a.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = a[static_cast<size_t>(y) * w + x];
            if (!v) {
                continue;
            }
            for (const Tap& t : pen) {
                const int tx = x + t.dx, ty = y + t.dy;
                if (tx < 0 || tx >= w || ty < 0 || ty >= h) {
                    continue;
                }
                float& b = best[static_cast<size_t>(ty) * w + tx];
                // The strongest stamp wins instead of the sum, so overlapping stamps cannot pass
                // 255.
                b = std::max(b, t.cover * v);
            }
        }
    }
    std::vector<uint8_t> out(a.size());
    for (size_t i = 0; i < best.size(); ++i) {
        out[i] = static_cast<uint8_t>(std::lround(best[i]));
    }
    return out;
}

}  // namespace

WebAssetDecoder::WebAssetDecoder(std::string systemFontFile)
    : systemFont_(std::move(systemFontFile)) {}

// Defined here because deleting the faces needs the complete Face type, which the header only
// declares.
WebAssetDecoder::~WebAssetDecoder() = default;

bool WebAssetDecoder::decodeImage(const std::string& fullPath, Image& out, std::string& error) {
    std::string bytes;
    if (!readWholeFile(fullPath, bytes)) {
        error = "cannot read '" + fullPath + "'";
        return false;
    }
    int64_t claimedW = 0, claimedH = 0;
    // The size the file claims is judged before decoding, so a refused picture never has its
    // pixels allocated. Without a readable claim, stb decides alone.
    if (pngClaimedSize(bytes, claimedW, claimedH)) {
        error = imageSizeRefusal(claimedW, claimedH);
        if (!error.empty())
            return false;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; `channels` only receives the file's own
    // count.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        error = std::string("not a readable PNG (") + stbi_failure_reason() + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

const WebAssetDecoder::Face* WebAssetDecoder::face(const FontSpec& wanted, std::string& error) {
    // All system names share one file, and so one cached face.
    const std::string file = isSystemFont(wanted) ? systemFont_ : wanted.font;
    if (file.empty()) {
        error = "no installed face for system font '" + wanted.font + "'";
        return nullptr;
    }
    if (auto it = fonts_.find(file); it != fonts_.end()) {
        return it->second.get();
    }
    auto f = std::make_unique<Face>();
    if (!readWholeFile(file, f->bytes)) {
        error = "cannot open font '" + file + "'";
        return nullptr;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(f->bytes.data());
    // Index 0 picks the first font when the file is a collection.
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !stbtt_InitFont(&f->info, data, offset)) {
        error = "'" + file + "' is not a font";
        return nullptr;
    }
    // Stored only after it parsed, so a failed file is tried again next time. Moving the pointer
    // leaves the Face itself in place, as `info` and the glyph keys require.
    return fonts_.emplace(file, std::move(f)).first->second.get();
}

const WebAssetDecoder::Glyph& WebAssetDecoder::glyph(const Face& face, int points, float scale,
                                                     int index) {
    // A bound on what a page can make it keep; a cleared cache only costs time.
    constexpr size_t kMaxGlyphs = 4096;
    // The scale is left out because it follows from the face and the points; a caller must not
    // pass another scale for the same pair.
    const auto key = std::make_tuple(&face, points, index);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        return it->second;
    }
    if (glyphs_.size() >= kMaxGlyphs) {
        // Ends every reference handed out earlier, so callers must not hold one across another
        // call.
        glyphs_.clear();
    }
    Glyph g;
    stbtt_GetGlyphBitmapBox(&face.info, index, scale, scale, &g.x0, &g.y0, &g.x1, &g.y1);
    const int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
    // A blank glyph such as a space has an empty box; it is cached all the same, without coverage.
    if (gw > 0 && gh > 0) {
        g.coverage.resize(static_cast<size_t>(gw) * gh);
        stbtt_MakeGlyphBitmap(&face.info, g.coverage.data(), gw, gh, gw, scale, scale, index);
    }
    return glyphs_.emplace(key, std::move(g)).first->second;
}

bool WebAssetDecoder::renderText(const FontSpec& wanted, const std::string& text, Image& out,
                                 std::string& error) {
    const Face* f = face(wanted, error);
    if (!f) {
        return false;
    }
    const stbtt_fontinfo* info = &f->info;
    const int points = std::max(1, static_cast<int>(std::lround(wanted.size)));
    const int outline = std::max(0, wanted.outline);
    const float scale = stbtt_ScaleForMappingEmToPixels(info, static_cast<float>(points));
    int ascender = 0, descender = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascender, &descender, &gap);
    const int ascent = ceilPixels(ascender * scale);
    // The descender is negative below the baseline. With 1000 units to the em, 800 up, -200 down
    // and 20 points, the ascent is 16 and the height 20, or 24 with an outline of 2.
    const int height = ceilPixels((ascender - descender) * scale) + 2 * outline;

    struct Placed {
        int glyph;
        float x;
    };
    std::vector<Placed> glyphs;
    float pen = 0;
    float left = 0, right = 0;
    int previous = 0;
    for (size_t i = 0; i < text.size();) {
        const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(nextCodePoint(text, i)));
        // Glyph 0, the missing glyph, also counts as no previous one, so nothing is kerned against
        // it.
        if (previous) {
            pen += stbtt_GetGlyphKernAdvance(info, previous, glyph) * scale;
        }
        // Pens stand on whole pixels, as with a hinted face.
        pen = std::round(pen);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
        const Glyph& box = this->glyph(*f, points, scale, glyph);
        if (box.x1 > box.x0) {
            left = std::min(left, pen + box.x0);
            right = std::max(right, pen + box.x1);
        }
        glyphs.push_back({glyph, pen});
        pen += advance * scale;
        // The advance counts too, so trailing spaces widen the line.
        right = std::max(right, pen);
        previous = glyph;
    }

    out = Image{};
    out.height = height;
    if (text.empty()) {
        return true;  // a 0-wide line of the face's height
    }
    const int shift = static_cast<int>(-std::floor(left));  // glyphs left of the pen's start
    // If a glyph reaches to -1 and the pen ends at 30.4, shift is 1 and inner 32; an outline of 2
    // makes the width 36.
    const int inner = static_cast<int>(std::ceil(right)) + shift;
    const int width = inner + 2 * outline;
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
    for (const Placed& g : glyphs) {
        // Looked up again because the cache may have been cleared since the first pass.
        const Glyph& cached = glyph(*f, points, scale, g.glyph);
        const int gw = cached.x1 - cached.x0, gh = cached.y1 - cached.y0;
        if (gw <= 0 || gh <= 0) {
            continue;
        }
        const std::vector<uint8_t>& bitmap = cached.coverage;
        const int ox = static_cast<int>(g.x) + cached.x0 + shift + outline;
        const int oy = ascent + cached.y0 + outline;
        for (int y = 0; y < gh; ++y) {
            const int ty = oy + y;
            // The height comes from the face's metrics, so a glyph reaching beyond them is cut off
            // here.
            if (ty < 0 || ty >= height) {
                continue;
            }
            for (int x = 0; x < gw; ++x) {
                const int tx = ox + x;
                if (tx < 0 || tx >= width) {
                    continue;
                }
                uint8_t& dst = coverage[static_cast<size_t>(ty) * width + tx];
                // Neighbouring boxes may overlap; the maximum keeps an empty corner from erasing
                // the glyph before it.
                dst = std::max(dst, bitmap[static_cast<size_t>(y) * gw + x]);
            }
        }
    }
    if (outline > 0) {
        // The margin of `outline` pixels on each side holds the pen's full reach.
        coverage = dilate(coverage, width, height, outline);
    }
    out.width = width;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        out.rgba[i * 4 + 0] = 255;
        out.rgba[i * 4 + 1] = 255;
        out.rgba[i * 4 + 2] = 255;
        out.rgba[i * 4 + 3] = coverage[i];
    }
    return true;
}

bool WebAssetDecoder::encodePng(const Image& image, const std::string& fullPath) {
    // A buffer shorter than its dimensions claim would be read past its end.
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return false;
    }
    std::string bytes;
    // Captures nothing, so that it converts to the plain function pointer stb takes; the string
    // travels as `context`.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        return false;
    }
    // Reached only with the whole PNG in memory, so a failed encoding leaves the file untouched.
    return writeFileAtomically(fullPath, bytes);
}

}  // namespace engine
