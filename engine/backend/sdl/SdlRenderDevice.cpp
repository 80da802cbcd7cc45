#include "engine/backend/sdl/SdlRenderDevice.h"

#include <SDL.h>

#include <cstddef>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

// drawTriangles hands our vertex array to SDL as it is, through strides.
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
    return std::unique_ptr<SdlRenderDevice>(
        new SdlRenderDevice(r, nullptr, rendererIsSoftware(r), vsync));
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
    for (auto& [id, t] : textures_) {
        SDL_DestroyTexture(t.texture);
    }
    SDL_DestroyRenderer(renderer_);
    if (surface_) {
        SDL_FreeSurface(surface_);
    }
}

void SdlRenderDevice::updateOutputSize() {
    // Asked with no target bound: SDL answers with the target's size otherwise.
    SDL_Texture* bound = SDL_GetRenderTarget(renderer_);
    if (bound) {
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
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
    if (textureFormat_ == SDL_PIXELFORMAT_RGBA32) {
        rc = SDL_UpdateTexture(tex, nullptr, image.rgba.data(), image.width * 4);
    } else {
        std::vector<uint8_t> converted(image.rgba.size());
        rc = SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                               image.width * 4, textureFormat_, converted.data(), image.width * 4);
        if (rc == 0) {
            rc = SDL_UpdateTexture(tex, nullptr, converted.data(), image.width * 4);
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
    const TextureId id = ++nextId_;
    textures_.emplace(id, DeviceTexture{tex, opaque});
    return id;
}

void SdlRenderDevice::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) {
        return;
    }
    if (target_ == id) {
        setRenderTarget(0, nullptr);
    }
    SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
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
    textures_.emplace(id, DeviceTexture{tex, false});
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
    target_ = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    // A window's drawable can change between frames (moved to another
    // display, resized by the window manager).
    updateOutputSize();
    scissor_.reset();
    applyScissor();
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void SdlRenderDevice::setRenderTarget(TextureId target, const Color4B* clear) {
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

void SdlRenderDevice::drawTriangles(TextureId texture, BlendMode blend, const Vertex* vertices,
                                    int count) {
    // Whole triangles only; a stray vertex or two would make SDL refuse all.
    count -= count % 3;
    if (!vertices || count <= 0) {
        return;
    }
    // SDL reads an empty clip rectangle as "no clipping"; an empty scissor
    // must hide everything instead.
    if (scissor_ && (scissor_->w <= 0 || scissor_->h <= 0)) {
        return;
    }
    SDL_Texture* tex = nullptr;
    if (texture) {
        const DeviceTexture* t = lookup(texture);
        if (!t) {
            return;  // a texture this device never made (or already destroyed)
        }
        tex = t->texture;
        SDL_BlendMode mode = sdlBlend(blend);
        // Opaque texels under opaque vertices blend to themselves; copying
        // them is several times faster for the software blitter.
        if (blend == BlendMode::Alpha && t->opaque) {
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
    if (rc != 0) {
        if (!drawFailureReported_) {  // once: it would repeat every frame
            drawFailureReported_ = true;
            log(LogPriority::Warn, "render", std::string("draw failed: ") + SDL_GetError());
        }
        return;
    }
    if (!inOverlay_) {
        ++drawCalls_;
    }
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
    if (overlay_) {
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
    if (surface_) {
        SDL_RenderFlush(renderer_);  // the surface is the output; nothing to show
    } else {
        SDL_RenderPresent(renderer_);
    }
}

bool SdlRenderDevice::readPixels(Image& out) {
    const TextureId target = target_;
    if (target) {
        setRenderTarget(0, nullptr);
    }
    Image img;
    img.width = pixelWidth();
    img.height = pixelHeight();
    bool ok = !img.empty();
    if (ok) {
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
        out = std::move(img);
    }
    return ok;
}

}  // namespace engine
