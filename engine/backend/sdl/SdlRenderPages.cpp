// Small pictures in shared pages: the software renderer draws the pictures of
// one page in one call, and each from its own copy of texels.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/backend/sdl/ScreenQuad.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SdlRenderInternal.h"

namespace engine {

using namespace sdlrender;

namespace {

// Pictures up to a page wide and a quarter of it high fit (lines of text
// drawn at 2048 wide among them); a page is 4 MiB of texels and its copy.
constexpr int kPagedHeight = 256;
// At 1024 x 1024 texels of 4 bytes, four pages take 16 MiB as textures and as much again for the
// copies in memory. Once they are full, a picture that finds no room keeps only its own texture.
constexpr int kMaxPages = 4;

}  // namespace

// False means the picture stays outside the pages, with the entry's page fields untouched. On
// success only the entry is filled in: its id must still be added to the page's entries, or
// entryAt and pagedCount will not see it.
bool SdlRenderDevice::placeInPage(const std::vector<uint32_t>& argb, int w, int h,
                                  DeviceTexture& entry) {
    if (!software_ || !directAllowed_ || h > kPagedHeight) {
        return false;
    }
    std::optional<PagePacker::Place> at = packer_.place(w, h);
    // A new page is made only when the width can fit one. Otherwise a page would be added and the
    // second attempt to place would fail as well.
    if (!at && PagePacker::takenWidth(w) <= kPageSize && packer_.pageCount() < kMaxPages) {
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
        // Pages draw their ids from the same counter as other textures. The first id is 1, which
        // leaves 0 to mean "not in a page".
        const TextureId id = ++nextId_;
        // A page is never marked opaque, as its pictures differ; opaqueAt asks the picture
        // instead.
        DeviceTexture page{tex, false, false, kPageSize, kPageSize, std::move(clear)};
        page.isPage = true;
        textures_.emplace(id, std::move(page));
        packer_.addPage();
        pages_.push_back({id, {}});
        at = packer_.place(w, h);
    }
    if (!at) {
        return false;
    }
    const TextureId pageId = pages_[static_cast<size_t>(at->page)].id;
    DeviceTexture& page = textures_.at(pageId);
    const int x = at->x, y = at->y;
    const SDL_Rect rect{x, y, w, h};
    if (SDL_UpdateTexture(page.texture, &rect, argb.data(), w * 4) != 0) {
        return false;  // the slot stays taken; nothing shows from it
    }
    // The copy in memory must match the texture. For a picture at (100, 20), row 3 starts at 23 *
    // 1024 + 100 = 23652.
    for (int row = 0; row < h; ++row) {
        std::memcpy(&page.pixels[static_cast<size_t>(y + row) * kPageSize + x],
                    &argb[static_cast<size_t>(row) * w], static_cast<size_t>(w) * 4);
    }
    entry.page = pageId;
    entry.px = x;
    entry.py = y;
    // A fresh serial for each placement keeps pictures baked from a slot's former tenant from
    // matching the new one, though page and texels are the same.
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
    // The index in pages_ is also the packer's page number, so pages must not be reordered or
    // removed singly.
    packer_.release({static_cast<int>(page - pages_.begin()), entry.px, entry.py}, entry.width,
                    entry.height);
    // What was read of its texels is no longer there.
    const int needW = PagePacker::takenWidth(entry.width);
    const int needH = PagePacker::takenHeight(entry.height);
    const uint32_t pid = entry.page;
    std::erase_if(texels_, [&](const auto& e) {
        // The key holds the texture id in its upper 32 bits, then y and x in 16 bits each;
        // coordinates in a page stay below 1024.
        const int x = static_cast<int>(e.first & 0xFFFF),
                  y = static_cast<int>((e.first >> 16) & 0xFFFF);
        return (e.first >> 32) == pid && x >= entry.px && x < entry.px + needW && y >= entry.py &&
               y < entry.py + needH;
    });
    // A column is one texel wide, so x needs a point test and y an overlap test. For a slot with
    // rows 20 to 49, a column from 40 to 59 goes and one starting at 50 stays.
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

// An id that is unknown or not in a page comes back as it is.
TexturePlace SdlRenderDevice::placeOf(TextureId id) const {
    const DeviceTexture* t = lookup(id);
    if (!t || !t->page) {
        return {id};
    }
    constexpr float size = kPageSize;
    return {t->page, static_cast<float>(t->px) / size, static_cast<float>(t->py) / size,
            static_cast<float>(t->width) / size, static_cast<float>(t->height) / size};
}

// Pages are told apart by address, so t must be the element of textures_ itself, not a copy.
// Texels reaching past one picture's edge give null.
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

bool SdlRenderDevice::opaqueAt(const DeviceTexture& t, const ScreenQuad& quad) const {
    if (!t.isPage) {
        return t.opaque;
    }
    // Texels outside a single picture count as see-through.
    const DeviceTexture* picture = entryAt(t, quad.sx, quad.sy, quad.sw, quad.sh);
    return picture && picture->opaque;
}

void SdlRenderDevice::drawPagedGeometry(const DeviceTexture& page, BlendMode blend,
                                        const Vertex* vertices, int count) {
    // Each triangle from the picture its texels lie in, so that it samples
    // (and clamps at the edges) as it did before it shared a page.
    std::vector<Vertex> own;
    // Null stands for triangles in no single picture, which are drawn from the page itself.
    // Neighbours in the batch with the same picture share one call, and the order is kept because
    // blending depends on it.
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
        // The 0.01 absorbs float rounding: an edge at texel 100 that comes back as 99.9999 would
        // otherwise floor to 99 and fall outside its picture. The max below keeps a triangle
        // without width at least one texel wide.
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
                // From page to picture coordinates: with px 100 and width 32, texel 116 becomes
                // (116 - 100) / 32 = 0.5.
                v.u = (v.u * size - static_cast<float>(e->px)) / static_cast<float>(e->width);
                v.v = (v.v * size - static_cast<float>(e->py)) / static_cast<float>(e->height);
            }
            own.push_back(v);
        }
    }
    // The last run has no change of picture after it to send it off.
    flush();
}

}  // namespace engine
