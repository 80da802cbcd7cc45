/*
 * Draws batches of triangles and quads through an SDL renderer, and writes straight into a memory
 * surface where it has one it can address. An accelerated window presents its own renderer; a
 * software window draws into surface_, which presenter_ shows through shown_; an offscreen device
 * has the surface alone. Pixels arrive by two routes, SDL's queue and layers_, and each is emptied
 * before the other draws so that the painting order holds. A frame is beginFrame, then draws with
 * target and scissor changes, then endFrame.
 */
#include "engine/backend/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/backend/sdl/SdlRenderInternal.h"
#include "engine/core/Log.h"

namespace engine {

using namespace sdlrender;

// Triangles go to SDL from our vertex arrays as they are, through strides.
static_assert(sizeof(Color4B) == sizeof(SDL_Color) && offsetof(Color4B, r) == 0 &&
                  offsetof(Color4B, g) == 1 && offsetof(Color4B, b) == 2 &&
                  offsetof(Color4B, a) == 3,
              "Color4B must match SDL_Color byte for byte");
// SDL_RenderGeometryRaw is handed only the addresses of x and u, and reads the next float as the
// second coordinate.
static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + sizeof(float) &&
                  offsetof(Vertex, v) == offsetof(Vertex, u) + sizeof(float),
              "Vertex positions and texture coordinates must be float pairs");
namespace {

// RGBA bytes (our images) when the renderer takes them directly, otherwise
// the renderer's first 32-bit format with alpha.
Uint32 uploadFormat(SDL_Renderer* renderer, bool software) {
    // Textures share the format of the surface the software renderer draws into, so texels can be
    // copied there without conversion.
    if (software) {
        return kSoftwareFormat;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return SDL_PIXELFORMAT_RGBA32;
    }
    Uint32 fallback = 0;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        const Uint32 f = info.texture_formats[i];
        if (f == SDL_PIXELFORMAT_RGBA32) {
            return f;
        }
        // Only the first match is kept, but the search goes on because RGBA32 may come later: a
        // list of ARGB8888 then RGBA32 gives RGBA32.
        if (!fallback && SDL_BITSPERPIXEL(f) == 32 && SDL_ISPIXELFORMAT_ALPHA(f)) {
            fallback = f;
        }
    }
    // Zero is SDL's unknown format, so it can mean "none found". Whatever is returned has four
    // bytes per pixel, which createTexture's row length of width * 4 relies on.
    return fallback ? fallback : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
}

// A failed query counts as not software.
bool rendererIsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

}  // namespace

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createForWindow(SDL_Window* window) {
    if (!window) {
        log(LogPriority::Error, "render", "no window to draw into");
        return nullptr;
    }
    // Render targets carry the scene transitions, so a renderer without them
    // is not good enough.
    constexpr Uint32 kAccelerated = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    // Tried in order of preference: accelerated with vsync, accelerated without it, then software.
    // Each later attempt runs only if the one before gave no renderer.
    bool vsync = true;
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, kAccelerated | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        vsync = false;
        r = SDL_CreateRenderer(window, -1, kAccelerated);
    }
    if (!r) {
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!r) {
        log(LogPriority::Error, "render",
            std::string("cannot create a renderer for the window: ") + SDL_GetError());
        return nullptr;
    }
    // What the renderer reports replaces what was asked for; if the query fails, the guess from
    // the attempts above stands.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0) {
        vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    std::unique_ptr<SdlRenderDevice> device(
        new SdlRenderDevice(r, nullptr, rendererIsSoftware(r), vsync));
    // The constructor has already measured the output. If this fails, the device still works:
    // renderer_ stays the window's own, with no surface to copy into.
    if (device->software_) {
        device->drawInMemory(device->outputWidth_, device->outputHeight_);
    }
    return device;
}

// Gives a software window a frame of w by h in memory. The new surface, renderer and texture are
// all made before anything old is released, so a failure leaves the device as it was. True also
// means the frame already had that size.
bool SdlRenderDevice::drawInMemory(int w, int h) {
    if (!software_ || w <= 0 || h <= 0) {
        return false;
    }
    if (presenter_ && surface_->w == w && surface_->h == h) {
        return true;
    }
    // An SDL texture works only with the renderer that made it, so the frame's size can change
    // only while no texture, render target or baked picture exists.
    if (!textures_.empty() || !baked_.empty()) {
        return false;  // they belong to the renderer drawing now
    }
    // On the first call renderer_ is still the window's and becomes the presenter; later calls
    // keep that presenter and replace only what draws the frame.
    SDL_Renderer* window = presenter_ ? presenter_ : renderer_;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kSoftwareFormat);
    SDL_Renderer* frame = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Texture* shown =
        frame ? SDL_CreateTexture(window, kSoftwareFormat, SDL_TEXTUREACCESS_STREAMING, w, h)
              : nullptr;
    // Each step needs the one before, so a missing texture covers all three failures. The renderer
    // goes before the surface it draws into.
    if (!shown) {
        if (frame) {
            SDL_DestroyRenderer(frame);
        }
        if (surface) {
            SDL_FreeSurface(surface);
        }
        return false;
    }
    SDL_SetTextureBlendMode(shown, SDL_BLENDMODE_NONE);  // the frame's alpha is not the window's
    SDL_SetTextureScaleMode(shown, SDL_ScaleModeNearest);
    // Only a repeated call has an old frame to release. On the first one renderer_ is the window's
    // renderer, which lives on as presenter_.
    if (presenter_) {
        SDL_DestroyTexture(shown_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    presenter_ = window;
    renderer_ = frame;
    surface_ = surface;
    shown_ = shown;
    textureFormat_ = uploadFormat(renderer_, true);
    layers_.discard();
    layers_.forgetOutput();
    // Also needed for directSurface_, which after a resize still points at the surface just freed.
    updateOutputSize();
    return true;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createOffscreen(int width, int height) {
    if (width <= 0 || height <= 0) {
        log(LogPriority::Error, "render",
            "offscreen size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not drawable");
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kSoftwareFormat);
    if (!surface) {
        log(LogPriority::Error, "render",
            std::string("cannot create the offscreen surface: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    if (!r) {
        log(LogPriority::Error, "render",
            std::string("cannot create the software renderer: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    // The device now owns both the renderer and the surface, and its destructor releases them.
    return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(r, surface, true, false));
}

// The format is worked out from the parameters, not the members, so it doesn't depend on the order
// the members are declared in.
SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface, bool software,
                                 bool vsync)
    : renderer_(renderer),
      surface_(surface),
      software_(software),
      vsync_(vsync),
      textureFormat_(uploadFormat(renderer, software)) {
    updateOutputSize();
}

// Textures go before the renderer that made them, and the renderer before the surface it draws
// into. shown_ belongs to presenter_, so these two come last, in that order.
SdlRenderDevice::~SdlRenderDevice() {
    for (auto& [key, b] : baked_) {
        if (b.texture) {
            SDL_DestroyTexture(b.texture);
        }
    }
    for (auto& [id, t] : textures_) {
        SDL_DestroyTexture(t.texture);
    }
    SDL_DestroyRenderer(renderer_);
    if (surface_) {
        SDL_FreeSurface(surface_);
    }
    if (shown_) {
        SDL_DestroyTexture(shown_);
    }
    if (presenter_) {
        SDL_DestroyRenderer(presenter_);
    }
}

// Sets the frame size that is fitted into the window with bars; zero or less in either direction
// turns it off. An 800x600 frame in a 1600x900 window is scaled by 1.5 to 1200x900, leaving bars
// of 200 pixels left and right.
void SdlRenderDevice::setLetterbox(int width, int height) {
    SDL_RenderSetLogicalSize(presenter_ ? presenter_ : renderer_, std::max(0, width),
                             std::max(0, height));
    if (presenter_) {
        // The frame is drawn at its own size and scaled once, when shown.
        int w = width, h = height;
        // Without a letterbox the frame takes the window's full size in pixels.
        if (w <= 0 || h <= 0) {
            SDL_GetRendererOutputSize(presenter_, &w, &h);
        }
        drawInMemory(w, h);
    }
    updateOutputSize();
}

// Refreshes the frame's size and decides whether layers_ may write into the surface. Call it after
// anything that changes the renderer, its logical size or its output.
void SdlRenderDevice::updateOutputSize() {
    // Asked with no target bound: SDL answers with the target's size otherwise.
    SDL_Texture* bound = SDL_GetRenderTarget(renderer_);
    if (bound) {
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
    int logicalW = 0, logicalH = 0;
    SDL_RenderGetLogicalSize(renderer_, &logicalW, &logicalH);
    // With a letterbox, callers draw in frame units, so the logical size stands in for the real
    // one.
    if (logicalW > 0 && logicalH > 0) {
        outputWidth_ = logicalW;
        outputHeight_ = logicalH;
    }
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    // Direct writing needs one frame unit to be exactly one pixel, and the surface to have the
    // layout and size the layers are drawn with. Otherwise directSurface_ is null and drawing is
    // left to SDL.
    const bool unscaled = scaleX == 1 && scaleY == 1 && logicalW <= 0 && logicalH <= 0;
    directSurface_ = surface_ && unscaled && surface_->format->format == kSoftwareFormat &&
                             surface_->w == outputWidth_ && surface_->h == outputHeight_
                         ? surface_
                         : nullptr;
    if (bound) {
        SDL_SetRenderTarget(renderer_, bound);
        applyScissor();
    }
}

const SdlRenderDevice::DeviceTexture* SdlRenderDevice::lookup(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

TextureId SdlRenderDevice::createTexture(const Image& image) {
    // Widening to size_t before multiplying matters: 50000 x 50000 pixels alone would overflow an
    // int. Zero is the failure value, and draw takes that id to mean "no texture".
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return 0;
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STATIC,
                                         image.width, image.height);
    if (!tex) {
        log(LogPriority::Warn, "render",
            "cannot create a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " texture: " + SDL_GetError());
        return 0;
    }
    int rc;
    std::vector<uint32_t> kept;
    if (textureFormat_ == SDL_PIXELFORMAT_RGBA32) {
        rc = SDL_UpdateTexture(tex, nullptr, image.rgba.data(), image.width * 4);
    } else {
        std::vector<uint32_t> converted(static_cast<size_t>(image.width) * image.height);
        rc = SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                               image.width * 4, textureFormat_, converted.data(), image.width * 4);
        if (rc == 0) {
            rc = SDL_UpdateTexture(tex, nullptr, converted.data(), image.width * 4);
        }
        // Kept for copying straight into the output.
        if (rc == 0 && directSurface_ && textureFormat_ == kSoftwareFormat) {
            kept = std::move(converted);
        }
    }
    if (rc != 0) {
        log(LogPriority::Warn, "render", std::string("cannot upload a texture: ") + SDL_GetError());
        SDL_DestroyTexture(tex);
        return 0;
    }
    SDL_SetTextureScaleMode(tex, scaleModeFor(software_));
    // Looks at each alpha byte (3, 7, 11 and so on) and stops at the first that isn't 255.
    // drawGeometry uses the result to copy instead of blending.
    bool opaque = true;
    for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) {
        opaque = image.rgba[i] == 255;
    }
    DeviceTexture entry{tex, opaque, false, image.width, image.height, {}};
    if (!kept.empty() && placeInPage(kept, image.width, image.height, entry)) {
        kept = {};  // the page holds its texels
    }
    entry.pixels = std::move(kept);
    const TextureId id = ++nextId_;
    // The id exists only now, after the texture was placed, so the page learns here which texture
    // occupies it.
    if (entry.page) {
        for (Page& p : pages_) {
            if (p.id == entry.page) {
                p.entries.push_back(id);
            }
        }
    }
    textures_.emplace(id, std::move(entry));
    return id;
}

// Unknown ids are ignored. Everything that refers to the texture is settled before its entry goes.
// The keys of texels_ carry the id in their upper 32 bits: 0x500000002 shifted right by 32 gives
// 5.
void SdlRenderDevice::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) {
        return;
    }
    drawLayers();  // they may show its texels
    // Back to the output first, so that target_ doesn't go on naming an erased id.
    if (target_ == id) {
        setRenderTarget(0, nullptr);
    }
    if (it->second.page) {
        freeInPage(id, it->second);
    }
    SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
    // Its pictures are copies and may stay until they age out; its texels
    // may not (a later texture never has its id, but keep the map small).
    std::erase_if(texels_, [id](const auto& e) { return (e.first >> 32) == id; });
    std::erase_if(columns_, [id](const Column& c) { return c.texture == id; });
}

TextureId SdlRenderDevice::createRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    SDL_Texture* tex =
        SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!tex) {
        log(LogPriority::Warn, "render",
            std::string("cannot create a render target: ") + SDL_GetError());
        return 0;
    }
    SDL_SetTextureScaleMode(tex, scaleModeFor(software_));
    // A new target starts transparent, not with whatever memory it got.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, tex);
    // SDL_RenderClear writes the current draw colour, alpha included, without blending, so this
    // leaves fully transparent pixels.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    applyScissor();
    const TextureId id = ++nextId_;
    // Entered as not opaque, so drawGeometry keeps blending it: its contents change with what is
    // drawn into it.
    textures_.emplace(id, DeviceTexture{tex, false, true, width, height, {}});
    return id;
}

// scissor_ is the device's own record of the clip. It is handed to SDL again after each change of
// target.
void SdlRenderDevice::applyScissor() {
    if (scissor_) {
        const SDL_Rect r{scissor_->x, scissor_->y, scissor_->w, scissor_->h};
        SDL_RenderSetClipRect(renderer_, &r);
    } else {
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
}

void SdlRenderDevice::beginFrame(const Color4B& clear) {
    drawCalls_ = 0;
    // endFrame measures the frame's time from here.
    frameStarted_ = SDL_GetPerformanceCounter();
    ++frame_;
    forgetOldPictures();
    target_ = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    // A window's drawable can change between frames (moved to another
    // display, resized by the window manager).
    updateOutputSize();
    scissor_.reset();
    applyScissor();
    // When writing directly, the clear is left to layers_ instead of SDL and reaches the surface
    // with drawLayers.
    if (direct()) {
        layers_.clear(clear.r, clear.g, clear.b, clear.a);
        return;
    }
    // SDL is about to overwrite the whole output, so neither waiting layers nor anything
    // remembered about its pixels holds any longer.
    layers_.discard();
    layers_.forgetOutput();
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

// The scissor cut to the output. With an 800x600 output, a scissor at (-10, 20) of 50x700 gives
// (0, 20) of 40x580. If the two don't overlap, the width or height comes out zero or negative,
// meaning nothing is visible.
SurfaceLayers::Rect SdlRenderDevice::clipRect() const {
    SurfaceLayers::Rect r{0, 0, outputWidth_, outputHeight_};
    if (scissor_) {
        const int x1 = std::min(r.w, scissor_->x + scissor_->w);
        const int y1 = std::min(r.h, scissor_->y + scissor_->h);
        r.x = std::max(0, scissor_->x);
        r.y = std::max(0, scissor_->y);
        r.w = x1 - r.x;
        r.h = y1 - r.y;
    }
    return r;
}

void SdlRenderDevice::drawLayers() {
    if (layers_.empty()) {
        return;
    }
    SDL_Surface* s = directSurface_;
    // What SDL has queued lies under the layers.
    SDL_RenderFlush(renderer_);
    // Without a surface to write to, the layers are dropped, and what was known of the output with
    // them, so later frames don't build on pixels that were never written.
    if (!s || SDL_LockSurface(s) != 0) {
        layers_.discard();
        layers_.forgetOutput();
        return;
    }
    // The pitch is in bytes and the layers count in pixels of four: 3200 becomes 800.
    layers_.draw({static_cast<uint32_t*>(s->pixels), s->pitch / 4, s->w, s->h});
    SDL_UnlockSurface(s);
}

void SdlRenderDevice::drawLayersBeforeSdl(float top, float bottom) {
    drawLayers();
    forgetRowsSdlDraws(top, bottom);
}

// Tells layers_ that SDL will change these rows of the output. Drawing into a render target leaves
// the output alone, so it is skipped then. A shape from 10.4 to 20.2 gives rows 8 to 23.
void SdlRenderDevice::forgetRowsSdlDraws(float top, float bottom) {
    if (target_ == 0) {
        // SDL's pixels may land a little past the shape's own edges.
        layers_.forgetRows(static_cast<int>(std::floor(top)) - 2,
                           static_cast<int>(std::ceil(bottom)) + 2);
    }
}

// Waiting layers belong to what was drawn before the switch, so they go first. Target 0 is the
// output. On an unknown id or an SDL failure the old binding and target_ both stay, so the two
// keep agreeing.
void SdlRenderDevice::setRenderTarget(TextureId target, const Color4B* clear) {
    drawLayers();
    const DeviceTexture* found = target ? lookup(target) : nullptr;
    SDL_Texture* tex = found ? found->texture : nullptr;
    if (target && !tex) {
        log(LogPriority::Warn, "render", "unknown render target " + std::to_string(target));
        return;
    }
    if (SDL_SetRenderTarget(renderer_, tex) != 0) {
        log(LogPriority::Warn, "render",
            std::string("cannot switch render target: ") + SDL_GetError());
        return;
    }
    target_ = target;
    // SDL keeps a clip rectangle per target; ours follows the device.
    applyScissor();
    if (clear) {
        // This clear goes through SDL, so layers_ can't rely on what it knew of the output.
        if (!tex) {
            layers_.forgetOutput();
        }
        SDL_SetRenderDrawColor(renderer_, clear->r, clear->g, clear->b, clear->a);
        SDL_RenderClear(renderer_);  // the whole target, whatever the clip
    }
}

namespace {

// A quad's corners a, b, c, d as its triangles (a, b, c) (c, b, d).
void addTriangles(std::vector<Vertex>& out, const Vertex* q) {
    out.insert(out.end(), {q[0], q[1], q[2], q[2], q[1], q[3]});
}

}  // namespace

// Walks the runs in order, gathering triangles and sending them off whenever something must be
// drawn by another route, so that later shapes still land on top. However many pieces it is split
// into, a batch counts as at most one draw call.
void SdlRenderDevice::draw(const DrawBatch& batch) {
    if (batch.vertices.empty() || batch.runs.empty()) {
        return;
    }
    // SDL reads an empty clip rectangle as "no clipping"; an empty scissor
    // must hide everything instead.
    if (scissor_ && (scissor_->w <= 0 || scissor_->h <= 0)) {
        return;
    }
    const DeviceTexture* t = nullptr;
    if (batch.texture) {
        t = lookup(batch.texture);
        if (!t) {
            return;  // a texture this device never made (or already destroyed)
        }
    }
    SDL_Texture* tex = t ? t->texture : nullptr;
    const BlendMode blend = batch.blend;
    drewSomething_ = false;
    // Triangles, and quads that are not copied, go to SDL's filler together.
    triangles_.clear();
    auto geometry = [&] {
        if (triangles_.empty()) {
            return;
        }
        const int n = static_cast<int>(triangles_.size());
        if (t && t->isPage) {
            drawPagedGeometry(*t, blend, triangles_.data(), n);
        } else {
            drawGeometry(tex, blend, triangles_.data(), n);
        }
        triangles_.clear();
    };
    size_t next = 0;
    for (const DrawRun& run : batch.runs) {
        const size_t n = static_cast<size_t>(std::max(run.vertices(), 0));
        // With 8 vertices, a run of 6 followed by one of 4 draws the first and stops: 10 is past
        // the end. Any runs after it are dropped too, since their start can't be relied on.
        if (next + n > batch.vertices.size()) {
            break;  // a run past the vertices: nothing of it is drawn
        }
        const Vertex* v = batch.vertices.data() + next;
        next += n;
        if (run.kind == DrawRun::Kind::Triangles) {
            triangles_.insert(triangles_.end(), v, v + n);
            continue;
        }
        for (int i = 0; i < run.count; ++i, v += 4) {
            ScreenQuad quad;
            // Only the software renderer gets quads copied one by one. Others are offered to
            // layers_ as turned triangles, and failing that join the gathered geometry.
            if (!software_ || !readScreenQuad(v, t ? t->width : 0, t ? t->height : 0, quad)) {
                SoftwareTriangle turned[2];
                int n = 0;
                if (t && turnedTriangles(*t, blend, v, turned, n)) {
                    geometry();  // what came before it first
                    for (int k = 0; k < n; ++k) {
                        layers_.triangle(turned[k], clipRect());
                    }
                    // layers_ gives no SDL result, so success is reported by hand for the batch to
                    // count as drawn.
                    report(0);
                    continue;
                }
                addTriangles(triangles_, v);
                continue;
            }
            // Triangles gathered so far lie under this quad, so they must be drawn before it.
            geometry();
            if (!drawQuad(batch.texture, t, blend, quad)) {
                addTriangles(triangles_, v);
                geometry();
            }
        }
    }
    geometry();
    if (drewSomething_ && !inOverlay_) {
        ++drawCalls_;
    }
}

// Draws separate triangles, three vertices each, through SDL. Waiting layers go first, then the
// rows each triangle touches are forgotten: two triangles at rows 10 to 20 and 500 to 510 leave
// the rows between them known.
void SdlRenderDevice::drawGeometry(SDL_Texture* tex, BlendMode blend, const Vertex* vertices,
                                   int count) {
    // One batch may hold shapes far apart: each triangle's own rows.
    drawLayers();
    for (int i = 0; i < count; i += 3) {
        float top = vertices[i].y, bottom = top;
        for (int k = i + 1; k < std::min(i + 3, count); ++k) {
            top = std::min(top, vertices[k].y);
            bottom = std::max(bottom, vertices[k].y);
        }
        forgetRowsSdlDraws(top, bottom);
    }
    if (tex) {
        SDL_BlendMode mode = sdlBlend(blend);
        // Opaque texels under opaque vertices blend to themselves; copying
        // them is several times faster for the software blitter.
        const DeviceTexture* t = nullptr;
        // Only the SDL texture is passed in, so its entry, with the opaque flag, has to be
        // searched for. If none is found, the requested blend is kept.
        for (const auto& [id, d] : textures_) {
            if (d.texture == tex) {
                t = &d;
                break;
            }
        }
        // Both conditions matter: one vertex with alpha below 255 makes even an opaque texture
        // see-through.
        if (blend == BlendMode::Alpha && t && t->opaque) {
            bool opaqueVertices = true;
            for (int i = 0; i < count && opaqueVertices; ++i) {
                opaqueVertices = vertices[i].color.a == 255;
            }
            if (opaqueVertices) {
                mode = SDL_BLENDMODE_NONE;
            }
        }
        SDL_SetTextureBlendMode(tex, mode);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, sdlBlend(blend));
    }
    constexpr int kStride = sizeof(Vertex);
    // Positions, colours and texture coordinates are interleaved in Vertex, hence the same stride
    // for each. No index list is given, so every three vertices in turn form a triangle.
    const int rc = SDL_RenderGeometryRaw(renderer_, tex, &vertices[0].x, kStride,
                                         reinterpret_cast<const SDL_Color*>(&vertices[0].color),
                                         kStride, tex ? &vertices[0].u : nullptr, tex ? kStride : 0,
                                         count, nullptr, 0, 0);
    report(rc);
}

void SdlRenderDevice::report(int rc) {
    if (rc != 0) {
        if (!drawFailureReported_) {  // once: it would repeat every frame
            drawFailureReported_ = true;
            log(LogPriority::Warn, "render", std::string("draw failed: ") + SDL_GetError());
        }
        return;
    }
    drewSomething_ = true;
}

// Binds SDL to the device's current target again without changing target_ or drawing the layers,
// for use after SDL's target was changed directly. An id that is gone falls back to the output.
void SdlRenderDevice::restoreTarget() {
    const DeviceTexture* bound = target_ ? lookup(target_) : nullptr;
    SDL_SetRenderTarget(renderer_, bound ? bound->texture : nullptr);
    applyScissor();
}

void SdlRenderDevice::setScissor(const PixelRect* rect) {
    if (rect) {
        scissor_ = *rect;
    } else {
        scissor_.reset();
    }
    applyScissor();
}

// Finishes the frame and shows it. The overlay is drawn last, after the time is taken, so it
// neither counts in frameMs_ nor, through inOverlay_, in the draw calls.
void SdlRenderDevice::endFrame() {
    drawLayers();
    if (overlay_) {
        SDL_RenderFlush(renderer_);  // the queued frame is drawn now, to be timed
        // Ticks to milliseconds: 160000 ticks at 10000000 per second are 16 ms.
        frameMs_ = static_cast<double>(SDL_GetPerformanceCounter() - frameStarted_) * 1000.0 /
                   static_cast<double>(SDL_GetPerformanceFrequency());
        if (target_) {
            setRenderTarget(0, nullptr);
        }
        // The overlay draws unclipped. The scissor is copied first because setScissor(nullptr)
        // clears it, and it is put back afterwards.
        const std::optional<PixelRect> scissor = scissor_;
        setScissor(nullptr);
        inOverlay_ = true;
        overlay_(*this);
        drawLayers();  // what it drew straight into the pixels
        inOverlay_ = false;
        scissor_ = scissor;
        applyScissor();
    }
    if (presenter_) {
        // The surface's pixels are read directly on the next line, so SDL's queued drawing must
        // have reached them.
        SDL_RenderFlush(renderer_);
        SDL_UpdateTexture(shown_, nullptr, surface_->pixels, surface_->pitch);
        SDL_SetRenderDrawColor(presenter_, 0, 0, 0, 255);
        SDL_RenderClear(presenter_);  // the bars
        SDL_RenderCopy(presenter_, shown_, nullptr, nullptr);
        SDL_RenderPresent(presenter_);
    } else if (surface_) {
        SDL_RenderFlush(renderer_);  // the surface is the output; nothing to show
    } else {
        SDL_RenderPresent(renderer_);
    }
}

// Reads the output, not the bound target, which is unbound meanwhile and bound again without a
// clear so its contents survive. On failure out is left untouched.
bool SdlRenderDevice::readPixels(Image& out) {
    drawLayers();
    const TextureId target = target_;
    if (target) {
        setRenderTarget(0, nullptr);
    }
    Image img;
    img.width = pixelWidth();
    img.height = pixelHeight();
    bool ok = !img.empty();
    int realW = 0, realH = 0;
    SDL_GetRendererOutputSize(renderer_, &realW, &realH);
    if (ok && !surface_ && (realW != img.width || realH != img.height)) {
        // Letterboxed: SDL reads the frame's rectangle at the window's pixels
        // (never more than the whole output); it is brought back to the frame.
        std::vector<uint8_t> real(static_cast<size_t>(realW) * realH * 4);
        ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, real.data(),
                                  realW * 4) == 0;
        // An 800x600 frame in a 1600x900 output has scale 1.5 and is shown as 1200x900. Column 400
        // of the frame then comes from column 600. The rectangle starts at the buffer's first
        // pixel, so no offset for the bars is added.
        const float scale =
            std::min(static_cast<float>(realW) / img.width, static_cast<float>(realH) / img.height);
        const int shownW = std::clamp(static_cast<int>(img.width * scale), 1, realW);
        const int shownH = std::clamp(static_cast<int>(img.height * scale), 1, realH);
        img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
        for (int y = 0; ok && y < img.height; ++y) {
            const int sy = std::min(shownH - 1, y * shownH / img.height);
            for (int x = 0; x < img.width; ++x) {
                const int sx = std::min(shownW - 1, x * shownW / img.width);
                std::memcpy(img.pixel(x, y), &real[(static_cast<size_t>(sy) * realW + sx) * 4], 4);
            }
        }
    } else if (ok) {
        img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
        ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(),
                                  img.width * 4) == 0;
        if (!ok) {
            log(LogPriority::Warn, "render",
                std::string("cannot read the frame back: ") + SDL_GetError());
        }
    }
    if (target) {
        setRenderTarget(target, nullptr);
    }
    if (ok) {
        // The output is a screen: opaque whatever the blitter left in its
        // alpha (the fast blends round it down from 255).
        for (size_t i = 3; i < img.rgba.size(); i += 4) {
            img.rgba[i] = 255;
        }
        out = std::move(img);
    }
    return ok;
}

}  // namespace engine
