// Quads the software renderer draws without its triangle filler: fills,
// copies, a column of texels stretched across, and pictures kept of scaled,
// turned and mirrored quads, drawn once and copied in the frames after.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/backend/sdl/ScreenQuad.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SdlRenderInternal.h"

namespace engine {

using namespace sdlrender;

namespace {

// Pictures kept for quads that stop being drawn are let go after this many
// frames; all of them together stay under a few screens of pixels.
constexpr unsigned long kPictureFrames = 120;
constexpr size_t kPictureScreens = 6;
constexpr int kTintedPixelsToKeep = 128 * 128;

}  // namespace

size_t SdlRenderDevice::BakeKeyHash::operator()(const BakeKey& k) const {
    size_t h = k.texture;
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, static_cast<int>(k.orientation)}) {
        h = h * 1000003u ^ static_cast<size_t>(v);
    }
    return (h * 1000003u ^ k.color) * 1000003u ^ static_cast<size_t>(k.picture);
}

bool SdlRenderDevice::drawQuad(TextureId id, const DeviceTexture* t, BlendMode blend,
                               const ScreenQuad& quad) {
    // Wholly off the output (or its scissor): SDL would draw nothing. A turned
    // or mirrored copy may land a pixel wider.
    const int margin = quad.orientation == 0 ? 0 : 1;
    const SurfaceLayers::Rect clip = clipRect();
    const int x0 = static_cast<int>(quad.x) - margin, y0 = static_cast<int>(quad.y) - margin;
    const int x1 = x0 + std::max(static_cast<int>(quad.w), 1) + 2 * margin;
    const int y1 = y0 + std::max(static_cast<int>(quad.h), 1) + 2 * margin;
    if (x1 <= clip.x || y1 <= clip.y || x0 >= clip.x + clip.w || y0 >= clip.y + clip.h) {
        report(0);
        return true;
    }
    const SDL_FRect dst{quad.x, quad.y, quad.w, quad.h};
    const Color4B c = quad.color;
    if (!t || quad.singleTexel) {
        Color4B fill = c;
        if (t) {
            Color4B texel;
            if (t->renderTarget || !texelColor(id, *t, quad.sx, quad.sy, texel)) {
                return false;
            }
            // As SDL modulates a texel by the vertex colour.
            fill = Color4B(static_cast<uint8_t>(texel.r * c.r / 255),
                           static_cast<uint8_t>(texel.g * c.g / 255),
                           static_cast<uint8_t>(texel.b * c.b / 255),
                           static_cast<uint8_t>(texel.a * c.a / 255));
        }
        // An opaque fill blends to itself: a plain fill is much faster.
        const SDL_BlendMode mode =
            blend == BlendMode::Alpha && fill.a == 255 ? SDL_BLENDMODE_NONE : sdlBlend(blend);
        if (direct() && blend == BlendMode::Alpha) {
            // As SDL cuts a fill to whole pixels.
            const SurfaceLayers::Rect r{static_cast<int>(dst.x), static_cast<int>(dst.y),
                                        std::max(static_cast<int>(dst.w), 1),
                                        std::max(static_cast<int>(dst.h), 1)};
            layers_.fill(r, clipRect(), fill.r, fill.g, fill.b, fill.a, mode != SDL_BLENDMODE_NONE);
            report(0);
            return true;
        }
        drawLayersBeforeSdl(dst.y, dst.y + dst.h);
        SDL_SetRenderDrawBlendMode(renderer_, mode);
        SDL_SetRenderDrawColor(renderer_, fill.r, fill.g, fill.b, fill.a);
        report(SDL_RenderFillRectF(renderer_, &dst));
        return true;
    }
    const int w = static_cast<int>(quad.w), h = static_cast<int>(quad.h);
    const bool plainCopy = quad.orientation == 0 && quad.sw == w && quad.sh == h;
    // A column of texels stretched across: each row one colour.
    if (direct() && blend == BlendMode::Alpha && !t->renderTarget && quad.sw == 1 && quad.sh == h &&
        quad.orientation <= 1 && packColor(c) == 0xFFFFFFFFu) {
        if (const uint32_t* rows = opaqueColumn(id, *t, quad.sx, quad.sy, quad.sh)) {
            const DeviceTexture* picture = entryAt(*t, quad.sx, quad.sy, 1, quad.sh);
            layers_.column(static_cast<int>(quad.x), static_cast<int>(quad.y), w, h, rows,
                           clipRect(), picture ? kPageSource | picture->serial : id);
            report(0);
            return true;
        }
    }
    // SDL blends a tinted or faded copy with slow code; a large one is worth
    // a picture with its colour in it.
    const bool tinted = packColor(c) != 0xFFFFFFFFu;
    const bool keep = !plainCopy || (tinted && w * h >= kTintedPixelsToKeep);
    if (!keep || t->renderTarget || blend != BlendMode::Alpha) {
        if (!plainCopy && quad.orientation == 0) {
            return false;  // SDL's own way, as before
        }
        return copyQuad(id, *t, blend, quad);
    }
    // Scaled, turned or mirrored: drawn once at its size on screen, then
    // copied, from the second frame that shows it the same way.
    const DeviceTexture* picture = entryAt(*t, quad.sx, quad.sy, quad.sw, quad.sh);
    const BakeKey key{id,
                      quad.sx,
                      quad.sy,
                      quad.sw,
                      quad.sh,
                      w,
                      h,
                      static_cast<uint8_t>(quad.orientation),
                      packColor(c),
                      picture ? picture->serial : 0};
    // SDL's own reading of a turned quad does not always keep it turned:
    // those are drawn through a picture from their first frame on.
    auto it = baked_.find(key);
    if (it == baked_.end()) {
        Baked fresh;
        fresh.lastFrame = quad.orientation == 0 ? frame_ : 0;
        it = baked_.emplace(key, std::move(fresh)).first;
    }
    Baked& b = it->second;
    if (!b.texture) {
        // Twice in one frame is not yet a picture that stays.
        b.texture = b.lastFrame == frame_ ? nullptr : bake(*t, quad, b);
        if (!b.texture) {
            b.lastFrame = frame_;
            return quad.orientation != 0 && copyQuad(id, *t, blend, quad);
        }
        bakedPixels_ += static_cast<size_t>(w) * h;
    }
    b.lastFrame = frame_;
    if (direct() && !b.pixels.empty()) {
        // As SDL places a copy on whole pixels.
        layers_.copy(static_cast<int>(quad.x), static_cast<int>(quad.y), b.pixels.data(), w, w, h,
                     clipRect(), !b.opaque, kBakedSource | b.serial, b.rows.data(),
                     b.opaque ? nullptr : &b.runs);
        report(0);
        return true;
    }
    drawLayersBeforeSdl(dst.y, dst.y + dst.h);
    report(SDL_RenderCopyF(renderer_, b.texture, nullptr, &dst));
    return true;
}

bool SdlRenderDevice::copyQuad(TextureId id, const DeviceTexture& t, BlendMode blend,
                               const ScreenQuad& quad) {
    const Color4B c = quad.color;
    const int w = static_cast<int>(quad.w), h = static_cast<int>(quad.h);
    if (direct() && blend == BlendMode::Alpha && !t.pixels.empty() && quad.orientation == 0 &&
        quad.sw == w && quad.sh == h) {
        // As SDL copies it: on whole pixels, plainly when it is opaque and
        // unfaded, through its general tinted blend when it has a tint.
        const bool blended = !(opaqueAt(t, quad) && c.a == 255);
        const uint32_t* src = t.pixels.data() + static_cast<ptrdiff_t>(quad.sy) * t.width + quad.sx;
        const int x = static_cast<int>(quad.x), y = static_cast<int>(quad.y);
        const DeviceTexture* picture = entryAt(t, quad.sx, quad.sy, quad.sw, quad.sh);
        const uint64_t source = picture ? kPageSource | picture->serial : id;
        if (packColor(c) == 0xFFFFFFFFu) {
            layers_.copy(x, y, src, t.width, w, h, clipRect(), blended, source);
        } else {
            layers_.tintedCopy(x, y, src, t.width, w, h, clipRect(), blended, c.r, c.g, c.b, c.a,
                               source);
        }
        report(0);
        return true;
    }
    // Turned a quarter about its centre, it covers the quad's own rectangle.
    drawLayersBeforeSdl(quad.y, quad.y + quad.h);
    SDL_SetTextureBlendMode(t.texture, blend == BlendMode::Alpha && opaqueAt(t, quad) && c.a == 255
                                           ? SDL_BLENDMODE_NONE
                                           : sdlBlend(blend));
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    const QuadOrientation& o = kQuadOrientations[quad.orientation];
    // A quarter turn is about the centre: the unturned rectangle is h × w.
    const bool across = o.degrees == 90 || o.degrees == 270;
    const SDL_FRect to = across ? SDL_FRect{quad.x + (quad.w - quad.h) / 2,
                                            quad.y + (quad.h - quad.w) / 2, quad.h, quad.w}
                                : SDL_FRect{quad.x, quad.y, quad.w, quad.h};
    const SDL_Rect src{quad.sx, quad.sy, quad.sw, quad.sh};
    report(quad.orientation == 0
               ? SDL_RenderCopyF(renderer_, t.texture, &src, &to)
               : SDL_RenderCopyExF(renderer_, t.texture, &src, &to, o.degrees, nullptr,
                                   o.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE));
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    return true;
}

size_t SdlRenderDevice::bakedCount() const {
    return static_cast<size_t>(std::count_if(baked_.begin(), baked_.end(),
                                             [](const auto& e) { return e.second.texture; }));
}

SDL_Texture* SdlRenderDevice::bake(const DeviceTexture& t, const ScreenQuad& quad, Baked& baked) {
    const int w = static_cast<int>(quad.w), h = static_cast<int>(quad.h);
    const size_t limit = kPictureScreens * static_cast<size_t>(outputWidth_) * outputHeight_;
    if (w <= 0 || h <= 0 || bakedPixels_ + static_cast<size_t>(w) * h > limit) {
        return nullptr;
    }
    SDL_Texture* picture =
        SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!picture) {
        return nullptr;
    }
    SDL_SetTextureScaleMode(picture, scaleModeFor(software_));
    SDL_SetRenderTarget(renderer_, picture);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The colour goes into the picture, so that it is copied without any.
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t.texture, quad.color.r, quad.color.g, quad.color.b);
    SDL_SetTextureAlphaMod(t.texture, quad.color.a);
    const QuadOrientation& o = kQuadOrientations[quad.orientation];
    const bool across = o.degrees == 90 || o.degrees == 270;
    // A quarter turn is about the centre: the unturned rectangle is h × w.
    const SDL_FRect to = across ? SDL_FRect{(w - h) / 2.0f, (h - w) / 2.0f, static_cast<float>(h),
                                            static_cast<float>(w)}
                                : SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)};
    const SDL_Rect src{quad.sx, quad.sy, quad.sw, quad.sh};
    const int rc = SDL_RenderCopyExF(renderer_, t.texture, &src, &to, o.degrees, nullptr,
                                     o.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    baked.opaque = opaqueAt(t, quad) && quad.color.a == 255;
    baked.serial = ++bakeSerial_;
    baked.pixels.clear();
    if (rc == 0 && directSurface_) {
        // Kept beside the texture for drawing straight into the output.
        baked.pixels.resize(static_cast<size_t>(w) * h);
        if (SDL_RenderReadPixels(renderer_, nullptr, kSoftwareFormat, baked.pixels.data(), w * 4) !=
            0) {
            baked.pixels.clear();
        }
        // A stretched picture repeats rows: drawn from the first of each run.
        baked.rows.assign(baked.pixels.empty() ? 0 : static_cast<size_t>(h), 0);
        const size_t rowBytes = static_cast<size_t>(w) * 4;
        for (int y = 1; y < static_cast<int>(baked.rows.size()); ++y) {
            const int32_t previous = baked.rows[static_cast<size_t>(y - 1)];
            baked.rows[static_cast<size_t>(y)] =
                std::memcmp(&baked.pixels[static_cast<size_t>(y) * w],
                            &baked.pixels[static_cast<size_t>(previous) * w], rowBytes) == 0
                    ? previous
                    : y;
        }
        // A see-through picture is often mostly clear: only what shows is blended.
        baked.runs = {};
        if (!baked.opaque && !baked.pixels.empty()) {
            baked.runs = SurfaceLayers::seenRuns(baked.pixels.data(), w, w, h);
        }
    }
    restoreTarget();
    if (rc != 0) {
        SDL_DestroyTexture(picture);
        return nullptr;
    }
    SDL_SetTextureBlendMode(picture, baked.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return picture;
}

bool SdlRenderDevice::texelColor(TextureId id, const DeviceTexture& t, int x, int y, Color4B& out) {
    const uint64_t key = uint64_t(id) << 32 | uint64_t(uint16_t(y)) << 16 | uint16_t(x);
    if (auto it = texels_.find(key); it != texels_.end()) {
        out = it->second;
        return true;
    }
    // Read back once.
    uint8_t rgba[4] = {0, 0, 0, 0};
    if (!readTexels(t, x, y, 1, 1, SDL_PIXELFORMAT_RGBA32, rgba)) {
        return false;
    }
    out = Color4B(rgba[0], rgba[1], rgba[2], rgba[3]);
    texels_.emplace(key, out);
    return true;
}

bool SdlRenderDevice::readTexels(const DeviceTexture& t, int x, int y, int w, int h,
                                 uint32_t format, void* out) {
    // Through a target of their size.
    SDL_Texture* copy =
        SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) {
        return false;
    }
    SDL_SetRenderTarget(renderer_, copy);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The texels as they are: no blending, and none of the tint or fade that
    // the texture's last copy left on it (a faded picture may share its texture).
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureBlendMode(t.texture, &blend);
    SDL_GetTextureColorMod(t.texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(t.texture, &a);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    const SDL_Rect src{x, y, w, h};
    const bool ok = SDL_RenderCopy(renderer_, t.texture, &src, nullptr) == 0 &&
                    SDL_RenderReadPixels(renderer_, nullptr, format, out, w * 4) == 0;
    SDL_SetTextureBlendMode(t.texture, blend);
    SDL_SetTextureColorMod(t.texture, r, g, b);
    SDL_SetTextureAlphaMod(t.texture, a);
    restoreTarget();
    SDL_DestroyTexture(copy);
    return ok;
}

const uint32_t* SdlRenderDevice::opaqueColumn(TextureId id, const DeviceTexture& t, int x, int y,
                                              int h) {
    for (const Column& c : columns_) {
        if (c.texture == id && c.x == x && c.y == y && c.h == h) {
            return c.pixels.empty() ? nullptr : c.pixels.data();
        }
    }
    Column c{id, x, y, h, std::vector<uint32_t>(static_cast<size_t>(h))};
    if (h <= 0 || !readTexels(t, x, y, 1, h, kSoftwareFormat, c.pixels.data()) ||
        std::any_of(c.pixels.begin(), c.pixels.end(), [](uint32_t p) { return p >> 24 != 255; })) {
        c.pixels.clear();
    }
    columns_.push_back(std::move(c));
    return columns_.back().pixels.empty() ? nullptr : columns_.back().pixels.data();
}

bool SdlRenderDevice::turnedTriangles(const DeviceTexture& t, BlendMode blend, const Vertex* q,
                                      SoftwareTriangle out[2], int& count) const {
    count = 0;
    // A picture kept in a page has its texels there.
    const DeviceTexture* page = t.page ? lookup(t.page) : nullptr;
    if (!direct() || t.renderTarget || (t.pixels.empty() && !t.isPage && !page)) {
        return false;
    }
    const Vertex corners[2][3] = {{q[0], q[1], q[2]}, {q[2], q[1], q[3]}};
    for (const auto& tri : corners) {
        if (SoftwareTriangle::hasUprightCorner(tri)) {
            return false;
        }
    }
    for (const auto& corner : corners) {
        Vertex tri[3] = {corner[0], corner[1], corner[2]};
        const uint32_t* texels = t.pixels.data();
        int pitch = t.width, w = t.width, h = t.height;
        if (page) {
            texels = page->pixels.data() + static_cast<ptrdiff_t>(t.py) * page->width + t.px;
            pitch = page->width;
        }
        bool opaque = t.opaque;
        if (t.isPage) {
            // From the picture its texels lie in, as SDL is given it.
            const float size = static_cast<float>(t.width);
            float minU = 1, minV = 1, maxU = 0, maxV = 0;
            for (const Vertex& p : tri) {
                minU = std::min(minU, p.u);
                maxU = std::max(maxU, p.u);
                minV = std::min(minV, p.v);
                maxV = std::max(maxV, p.v);
            }
            const int x0 = static_cast<int>(std::floor(minU * size + 0.01f));
            const int y0 = static_cast<int>(std::floor(minV * size + 0.01f));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(maxU * size - 0.01f)));
            const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(maxV * size - 0.01f)));
            if (const DeviceTexture* e = entryAt(t, x0, y0, x1 - x0, y1 - y0)) {
                for (Vertex& p : tri) {
                    p.u = (p.u * size - static_cast<float>(e->px)) / static_cast<float>(e->width);
                    p.v = (p.v * size - static_cast<float>(e->py)) / static_cast<float>(e->height);
                }
                texels += static_cast<ptrdiff_t>(e->py) * t.width + e->px;
                w = e->width;
                h = e->height;
                opaque = e->opaque;
            }
        }
        // As drawGeometry sets the texture's blend mode.
        const bool opaqueCorners =
            std::all_of(tri, tri + 3, [](const Vertex& p) { return p.color.a == 255; });
        const SoftwareTriangle::Blend mode =
            blend == BlendMode::Additive ? SoftwareTriangle::Blend::Add
            : opaque && opaqueCorners    ? SoftwareTriangle::Blend::None
                                         : SoftwareTriangle::Blend::Alpha;
        if (SoftwareTriangle::make(tri, texels, pitch, w, h, mode, out[count])) {
            ++count;
        }
    }
    return true;
}

void SdlRenderDevice::forgetOldPictures() {
    std::erase_if(baked_, [this](const auto& entry) {
        const Baked& b = entry.second;
        if (frame_ - b.lastFrame <= kPictureFrames) {
            return false;
        }
        if (b.texture) {
            SDL_DestroyTexture(b.texture);
            bakedPixels_ -= static_cast<size_t>(entry.first.w) * entry.first.h;
        }
        return true;
    });
}

}  // namespace engine
