#include "engine/backend/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

// Triangles go to SDL from our vertex arrays as they are, through strides.
static_assert(sizeof(Color4B) == sizeof(SDL_Color) && offsetof(Color4B, r) == 0 &&
                  offsetof(Color4B, g) == 1 && offsetof(Color4B, b) == 2 &&
                  offsetof(Color4B, a) == 3,
              "Color4B must match SDL_Color byte for byte");
static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + sizeof(float) &&
                  offsetof(Vertex, v) == offsetof(Vertex, u) + sizeof(float),
              "Vertex positions and texture coordinates must be float pairs");

namespace {

// The offscreen surface and the software renderer's textures share the
// format SDL blits fastest; images are converted once, at upload.
constexpr Uint32 kSoftwareFormat = SDL_PIXELFORMAT_ARGB8888;

SDL_BlendMode sdlBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Alpha:
            return SDL_BLENDMODE_BLEND;
        case BlendMode::Additive:
            return SDL_BLENDMODE_ADD;
    }
    return SDL_BLENDMODE_BLEND;
}

// RGBA bytes (our images) when the renderer takes them directly, otherwise
// the renderer's first 32-bit format with alpha.
Uint32 uploadFormat(SDL_Renderer* renderer, bool software) {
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
        if (!fallback && SDL_BITSPERPIXEL(f) == 32 && SDL_ISPIXELFORMAT_ALPHA(f)) {
            fallback = f;
        }
    }
    return fallback ? fallback : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
}

// The software renderer samples triangles nearest-texel whatever the mode;
// asking for nearest everywhere keeps copies and triangles alike.
SDL_ScaleMode scaleModeFor(bool software) {
    return software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
}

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
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0) {
        vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    std::unique_ptr<SdlRenderDevice> device(
        new SdlRenderDevice(r, nullptr, rendererIsSoftware(r), vsync));
    if (device->software_) {
        device->drawInMemory(device->outputWidth_, device->outputHeight_);
    }
    return device;
}

bool SdlRenderDevice::drawInMemory(int w, int h) {
    if (!software_ || w <= 0 || h <= 0) {
        return false;
    }
    if (presenter_ && surface_->w == w && surface_->h == h) {
        return true;
    }
    if (!textures_.empty() || !baked_.empty()) {
        return false;  // they belong to the renderer drawing now
    }
    SDL_Renderer* window = presenter_ ? presenter_ : renderer_;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kSoftwareFormat);
    SDL_Renderer* frame = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Texture* shown =
        frame ? SDL_CreateTexture(window, kSoftwareFormat, SDL_TEXTUREACCESS_STREAMING, w, h)
              : nullptr;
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
    return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(r, surface, true, false));
}

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface, bool software,
                                 bool vsync)
    : renderer_(renderer),
      surface_(surface),
      software_(software),
      vsync_(vsync),
      textureFormat_(uploadFormat(renderer, software)) {
    updateOutputSize();
}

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

void SdlRenderDevice::setLetterbox(int width, int height) {
    SDL_RenderSetLogicalSize(presenter_ ? presenter_ : renderer_, std::max(0, width),
                             std::max(0, height));
    if (presenter_) {
        // The frame is drawn at its own size and scaled once, when shown.
        int w = width, h = height;
        if (w <= 0 || h <= 0) {
            SDL_GetRendererOutputSize(presenter_, &w, &h);
        }
        drawInMemory(w, h);
    }
    updateOutputSize();
}

void SdlRenderDevice::updateOutputSize() {
    // Asked with no target bound: SDL answers with the target's size otherwise.
    SDL_Texture* bound = SDL_GetRenderTarget(renderer_);
    if (bound) {
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
    int logicalW = 0, logicalH = 0;
    SDL_RenderGetLogicalSize(renderer_, &logicalW, &logicalH);
    if (logicalW > 0 && logicalH > 0) {
        outputWidth_ = logicalW;
        outputHeight_ = logicalH;
    }
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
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

// --- pages of small pictures ----------------------------------------------------------

namespace {

// Labels, buttons and icons fit, as do the long lines of the menu's labels
// drawn at 2048 wide; a page is 4 MiB of texels and its copy.
constexpr int kPageSize = 1024;
constexpr int kPagedWidth = kPageSize - 1, kPagedHeight = 256;
constexpr size_t kMaxPages = 4;
// Page pictures name their pixels apart from textures and kept pictures.
constexpr uint64_t kPageSource = uint64_t(1) << 62;

}  // namespace

bool SdlRenderDevice::placeInPage(const std::vector<uint32_t>& argb, int w, int h,
                                  DeviceTexture& entry) {
    if (!software_ || !directAllowed_ || w > kPagedWidth || h > kPagedHeight) {
        return false;
    }
    // A clear texel between pictures; shelves come in heights of 8.
    const int needW = w + 1, needH = (h + 1 + 7) / 8 * 8;
    auto fit = [&](Page& page, int& x, int& y) {
        for (Shelf& shelf : page.shelves) {
            if (shelf.h < needH || shelf.h > needH + needH / 2) {
                continue;
            }
            for (auto& span : shelf.free) {
                if (span.second - span.first >= needW) {
                    x = span.first;
                    y = shelf.y;
                    span.first += needW;
                    std::erase_if(shelf.free, [](const auto& f) { return f.first >= f.second; });
                    return true;
                }
            }
        }
        if (page.nextY + needH > kPageSize) {
            return false;
        }
        page.shelves.push_back({page.nextY, needH, {{needW, kPageSize}}});
        x = 0;
        y = page.nextY;
        page.nextY += needH;
        return true;
    };
    int x = 0, y = 0;
    Page* found = nullptr;
    for (Page& page : pages_) {
        if (fit(page, x, y)) {
            found = &page;
            break;
        }
    }
    if (!found) {
        if (pages_.size() >= kMaxPages) {
            return false;
        }
        SDL_Texture* tex = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STATIC,
                                             kPageSize, kPageSize);
        if (!tex) {
            return false;
        }
        std::vector<uint32_t> clear(static_cast<size_t>(kPageSize) * kPageSize, 0);
        if (SDL_UpdateTexture(tex, nullptr, clear.data(), kPageSize * 4) != 0) {
            SDL_DestroyTexture(tex);
            return false;
        }
        SDL_SetTextureScaleMode(tex, scaleModeFor(software_));
        const TextureId id = ++nextId_;
        DeviceTexture page{tex, false, false, kPageSize, kPageSize, std::move(clear)};
        page.isPage = true;
        textures_.emplace(id, std::move(page));
        pages_.push_back({id, {}, 0, {}});
        found = &pages_.back();
        fit(*found, x, y);
    }
    DeviceTexture& page = textures_.at(found->id);
    const SDL_Rect rect{x, y, w, h};
    if (SDL_UpdateTexture(page.texture, &rect, argb.data(), w * 4) != 0) {
        return false;  // the slot stays taken; nothing shows from it
    }
    for (int row = 0; row < h; ++row) {
        std::memcpy(&page.pixels[static_cast<size_t>(y + row) * kPageSize + x],
                    &argb[static_cast<size_t>(row) * w], static_cast<size_t>(w) * 4);
    }
    entry.page = found->id;
    entry.px = x;
    entry.py = y;
    entry.serial = ++pageSerial_;
    return true;
}

void SdlRenderDevice::freeInPage(TextureId id, const DeviceTexture& entry) {
    auto page = std::find_if(pages_.begin(), pages_.end(),
                             [&](const Page& p) { return p.id == entry.page; });
    if (page == pages_.end()) {
        return;
    }
    std::erase(page->entries, id);
    const int needW = entry.width + 1, needH = (entry.height + 1 + 7) / 8 * 8;
    for (Shelf& shelf : page->shelves) {
        if (shelf.y != entry.py || shelf.h < needH) {
            continue;
        }
        // Back among the free spans, joined with its neighbours.
        shelf.free.emplace_back(entry.px, entry.px + needW);
        std::sort(shelf.free.begin(), shelf.free.end());
        std::vector<std::pair<int, int>> joined;
        for (const auto& f : shelf.free) {
            if (!joined.empty() && joined.back().second >= f.first) {
                joined.back().second = std::max(joined.back().second, f.second);
            } else {
                joined.push_back(f);
            }
        }
        shelf.free = std::move(joined);
        break;
    }
    // What was read of its texels is no longer there.
    const uint32_t pid = entry.page;
    std::erase_if(texels_, [&](const auto& e) {
        const int x = static_cast<int>(e.first & 0xFFFF),
                  y = static_cast<int>((e.first >> 16) & 0xFFFF);
        return (e.first >> 32) == pid && x >= entry.px && x < entry.px + needW && y >= entry.py &&
               y < entry.py + needH;
    });
    std::erase_if(columns_, [&](const Column& c) {
        return c.texture == pid && c.x >= entry.px && c.x < entry.px + needW &&
               c.y < entry.py + needH && c.y + c.h > entry.py;
    });
}

size_t SdlRenderDevice::pagedCount() const {
    size_t n = 0;
    for (const Page& p : pages_) {
        n += p.entries.size();
    }
    return n;
}

TexturePlace SdlRenderDevice::placeOf(TextureId id) const {
    const DeviceTexture* t = lookup(id);
    if (!t || !t->page) {
        return {id};
    }
    constexpr float size = kPageSize;
    return {t->page, static_cast<float>(t->px) / size, static_cast<float>(t->py) / size,
            static_cast<float>(t->width) / size, static_cast<float>(t->height) / size};
}

const SdlRenderDevice::DeviceTexture* SdlRenderDevice::entryAt(const DeviceTexture& t, int sx,
                                                               int sy, int sw, int sh) const {
    if (!t.isPage) {
        return nullptr;
    }
    for (const Page& p : pages_) {
        if (textures_.count(p.id) == 0 || &textures_.at(p.id) != &t) {
            continue;
        }
        for (TextureId e : p.entries) {
            const DeviceTexture& d = textures_.at(e);
            if (sx >= d.px && sy >= d.py && sx + sw <= d.px + d.width &&
                sy + sh <= d.py + d.height) {
                return &d;
            }
        }
    }
    return nullptr;
}

bool SdlRenderDevice::opaqueAt(const DeviceTexture& t, const Quad& quad) const {
    if (!t.isPage) {
        return t.opaque;
    }
    const DeviceTexture* picture = entryAt(t, quad.sx, quad.sy, quad.sw, quad.sh);
    return picture && picture->opaque;
}

void SdlRenderDevice::drawPagedGeometry(const DeviceTexture& page, BlendMode blend,
                                        const Vertex* vertices, int count) {
    // Each triangle from the picture its texels lie in, so that it samples
    // (and clamps at the edges) as it did before it shared a page.
    std::vector<Vertex> own;
    const DeviceTexture* current = nullptr;
    auto flush = [&] {
        if (!own.empty()) {
            drawGeometry(current ? current->texture : page.texture, blend, own.data(),
                         static_cast<int>(own.size()));
        }
        own.clear();
    };
    const float size = static_cast<float>(page.width);
    for (int i = 0; i + 2 < count; i += 3) {
        float minU = 1, minV = 1, maxU = 0, maxV = 0;
        for (int k = 0; k < 3; ++k) {
            minU = std::min(minU, vertices[i + k].u);
            maxU = std::max(maxU, vertices[i + k].u);
            minV = std::min(minV, vertices[i + k].v);
            maxV = std::max(maxV, vertices[i + k].v);
        }
        const int x0 = static_cast<int>(std::floor(minU * size + 0.01f));
        const int y0 = static_cast<int>(std::floor(minV * size + 0.01f));
        const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(maxU * size - 0.01f)));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(maxV * size - 0.01f)));
        const DeviceTexture* e = entryAt(page, x0, y0, x1 - x0, y1 - y0);
        if (e != current) {
            flush();
            current = e;
        }
        for (int k = 0; k < 3; ++k) {
            Vertex v = vertices[i + k];
            if (e) {
                v.u = (v.u * size - static_cast<float>(e->px)) / static_cast<float>(e->width);
                v.v = (v.v * size - static_cast<float>(e->py)) / static_cast<float>(e->height);
            }
            own.push_back(v);
        }
    }
    flush();
}

void SdlRenderDevice::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) {
        return;
    }
    drawLayers();  // they may show its texels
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
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    applyScissor();
    const TextureId id = ++nextId_;
    textures_.emplace(id, DeviceTexture{tex, false, true, width, height, {}});
    return id;
}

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
    if (direct()) {
        layers_.clear(clear.r, clear.g, clear.b, clear.a);
        return;
    }
    layers_.discard();
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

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
    if (!s || SDL_LockSurface(s) != 0) {
        layers_.discard();
        return;
    }
    layers_.draw({static_cast<uint32_t*>(s->pixels), s->pitch / 4, s->w, s->h});
    SDL_UnlockSurface(s);
}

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
            Quad quad;
            if (!software_ || !readQuad(v, t, quad)) {
                addTriangles(triangles_, v);
                continue;
            }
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

void SdlRenderDevice::drawGeometry(SDL_Texture* tex, BlendMode blend, const Vertex* vertices,
                                   int count) {
    drawLayers();
    if (tex) {
        SDL_BlendMode mode = sdlBlend(blend);
        // Opaque texels under opaque vertices blend to themselves; copying
        // them is several times faster for the software blitter.
        const DeviceTexture* t = nullptr;
        for (const auto& [id, d] : textures_) {
            if (d.texture == tex) {
                t = &d;
                break;
            }
        }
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

// --- quads the software renderer can copy --------------------------------------------

namespace {

// The eight ways a picture can lie in an axis-aligned rectangle: SDL's angle
// (clockwise) and mirror, the mirror applied first.
struct Orientation {
    double angle;
    SDL_RendererFlip flip;
};
constexpr Orientation kOrientations[8] = {
    {0, SDL_FLIP_NONE},        {0, SDL_FLIP_HORIZONTAL},   {90, SDL_FLIP_NONE},
    {90, SDL_FLIP_HORIZONTAL}, {180, SDL_FLIP_NONE},       {180, SDL_FLIP_HORIZONTAL},
    {270, SDL_FLIP_NONE},      {270, SDL_FLIP_HORIZONTAL},
};

// Where the picture's corner (tx, ty) (0 or 1 each, top left = 0, 0) lands
// on the rectangle under orientation `o`.
void placeCorner(int o, int tx, int ty, int& sx, int& sy) {
    if (kOrientations[o].flip == SDL_FLIP_HORIZONTAL) {
        tx = 1 - tx;
    }
    switch (static_cast<int>(kOrientations[o].angle)) {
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

uint32_t packColor(const Color4B& c) {
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

// A texel coordinate that should be whole (a frame's edge); false when the
// texture coordinates do not land on texel edges.
bool wholeTexel(float uv, int size, int& out) {
    const float x = uv * static_cast<float>(size);
    const long r = std::lround(x);
    if (std::fabs(x - static_cast<float>(r)) > 0.01f) {
        return false;
    }
    out = static_cast<int>(r);
    return true;
}

// Pictures kept for quads that stop being drawn are let go after this many
// frames; all of them together stay under a few screens of pixels.
constexpr unsigned long kPictureFrames = 120;
constexpr size_t kPictureScreens = 6;
constexpr int kTintedPixelsToKeep = 128 * 128;
// Kept pictures name their pixels apart from the textures' ids.
constexpr uint64_t kBakedSource = uint64_t(1) << 63;

}  // namespace

size_t SdlRenderDevice::BakeKeyHash::operator()(const BakeKey& k) const {
    size_t h = k.texture;
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, static_cast<int>(k.orientation)}) {
        h = h * 1000003u ^ static_cast<size_t>(v);
    }
    return (h * 1000003u ^ k.color) * 1000003u ^ static_cast<size_t>(k.picture);
}

// A quad covering an axis-aligned rectangle in one colour, showing a
// rectangle of texels (or one texel) in any of the eight orientations.
bool SdlRenderDevice::readQuad(const Vertex* v, const DeviceTexture* texture, Quad& quad) const {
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
    if (!texture) {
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
        quad.sx = std::min(texture->width - 1, static_cast<int>(minU * texture->width));
        quad.sy = std::min(texture->height - 1, static_cast<int>(minV * texture->height));
        return true;
    }
    int x0, x1, y0, y1;
    if (!wholeTexel(minU, texture->width, x0) || !wholeTexel(maxU, texture->width, x1) ||
        !wholeTexel(minV, texture->height, y0) || !wholeTexel(maxV, texture->height, y1) ||
        x1 <= x0 || y1 <= y0) {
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
            if ((p->u != minU && p->u != maxU) || (p->v != minV && p->v != maxV)) {
                return false;
            }
            int sx = 0, sy = 0;
            placeCorner(o, p->u == maxU, p->v == maxV, sx, sy);
            fits = sx == screen[i][0] && sy == screen[i][1];
        }
        if (fits) {
            // Quarter turns stay with SDL, which draws them as the triangles
            // say; its turned copies do not always land the same way.
            const double angle = kOrientations[o].angle;
            quad.orientation = o;
            return angle != 90 && angle != 270;
        }
    }
    return false;
}

bool SdlRenderDevice::drawQuad(TextureId id, const DeviceTexture* t, BlendMode blend,
                               const Quad& quad) {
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
        drawLayers();
        SDL_SetRenderDrawBlendMode(renderer_, mode);
        SDL_SetRenderDrawColor(renderer_, fill.r, fill.g, fill.b, fill.a);
        report(SDL_RenderFillRectF(renderer_, &dst));
        return true;
    }
    const int w = static_cast<int>(quad.w), h = static_cast<int>(quad.h);
    const bool plainCopy = quad.orientation == 0 && quad.sw == w && quad.sh == h;
    // A gradient's column stretched across: each row one colour.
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
    // SDL blends a tinted or faded copy with slow code; a large one (a
    // background tile) is worth a picture with its colour in it.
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
    drawLayers();
    report(SDL_RenderCopyF(renderer_, b.texture, nullptr, &dst));
    return true;
}

bool SdlRenderDevice::copyQuad(TextureId id, const DeviceTexture& t, BlendMode blend,
                               const Quad& quad) {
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
    drawLayers();
    SDL_SetTextureBlendMode(t.texture, blend == BlendMode::Alpha && opaqueAt(t, quad) && c.a == 255
                                           ? SDL_BLENDMODE_NONE
                                           : sdlBlend(blend));
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    const Orientation& o = kOrientations[quad.orientation];
    // A quarter turn is about the centre: the unturned rectangle is h × w.
    const bool across = o.angle == 90 || o.angle == 270;
    const SDL_FRect to = across ? SDL_FRect{quad.x + (quad.w - quad.h) / 2,
                                            quad.y + (quad.h - quad.w) / 2, quad.h, quad.w}
                                : SDL_FRect{quad.x, quad.y, quad.w, quad.h};
    const SDL_Rect src{quad.sx, quad.sy, quad.sw, quad.sh};
    report(quad.orientation == 0
               ? SDL_RenderCopyF(renderer_, t.texture, &src, &to)
               : SDL_RenderCopyExF(renderer_, t.texture, &src, &to, o.angle, nullptr, o.flip));
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    return true;
}

size_t SdlRenderDevice::bakedCount() const {
    return static_cast<size_t>(std::count_if(baked_.begin(), baked_.end(),
                                             [](const auto& e) { return e.second.texture; }));
}

SDL_Texture* SdlRenderDevice::bake(const DeviceTexture& t, const Quad& quad, Baked& baked) {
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
    const Orientation& o = kOrientations[quad.orientation];
    const bool across = o.angle == 90 || o.angle == 270;
    // A quarter turn is about the centre: the unturned rectangle is h × w.
    const SDL_FRect to = across ? SDL_FRect{(w - h) / 2.0f, (h - w) / 2.0f, static_cast<float>(h),
                                            static_cast<float>(w)}
                                : SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)};
    const SDL_Rect src{quad.sx, quad.sy, quad.sw, quad.sh};
    const int rc = SDL_RenderCopyExF(renderer_, t.texture, &src, &to, o.angle, nullptr, o.flip);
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
        // A background tile is mostly clear sky: only what shows is blended.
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
    // the texture's last copy left on it (a faded background tile shares the atlas).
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

void SdlRenderDevice::restoreTarget() {
    const DeviceTexture* bound = target_ ? lookup(target_) : nullptr;
    SDL_SetRenderTarget(renderer_, bound ? bound->texture : nullptr);
    applyScissor();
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

void SdlRenderDevice::setScissor(const PixelRect* rect) {
    if (rect) {
        scissor_ = *rect;
    } else {
        scissor_.reset();
    }
    applyScissor();
}

void SdlRenderDevice::endFrame() {
    drawLayers();
    if (overlay_) {
        SDL_RenderFlush(renderer_);  // the queued frame is drawn now, to be timed
        frameMs_ = static_cast<double>(SDL_GetPerformanceCounter() - frameStarted_) * 1000.0 /
                   static_cast<double>(SDL_GetPerformanceFrequency());
        if (target_) {
            setRenderTarget(0, nullptr);
        }
        const std::optional<PixelRect> scissor = scissor_;
        setScissor(nullptr);
        inOverlay_ = true;
        overlay_(*this);
        inOverlay_ = false;
        scissor_ = scissor;
        applyScissor();
    }
    if (presenter_) {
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
