/*
 * Caches pictures by full path, keeps their pixels and uploads them when a draw first asks for an
 * id. Loading runs from addImage through the decoder to createWithImage; deviceId later makes the
 * device copy and remembers its id. Once useSharperArt has supplied a naming function, sharpen
 * decodes a second picture and passes it to setSharperImage, which holds it until the next
 * deviceId call uploads it.
 */
#include "engine/render/Texture.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/render/AssetDecoder.h"

namespace engine {

Texture2D* Texture2D::createWithImage(Image image, float pointsPerPixel) {
    if (image.empty() && image.height <= 0)
        return nullptr;
    auto* t = createAutoreleased<Texture2D>();
    // The size is copied out before the image is moved away; getPixelsWide and getContentSize read
    // these fields, not the image.
    t->width_ = image.width;
    t->height_ = image.height;
    t->pointsPerPixel_ = pointsPerPixel;
    t->image_ = std::move(image);
    return t;
}

Texture2D* Texture2D::createRenderTarget(RenderDevice* device, int width, int height) {
    if (!device)
        return nullptr;
    const TextureId id = device->createRenderTarget(width, height);
    if (!id)
        return nullptr;
    auto* t = createAutoreleased<Texture2D>();
    t->width_ = width;
    t->height_ = height;
    // A target has no pixels to upload later, so its id is set at once; deviceId gives 0 for
    // another device.
    t->device_ = device;
    t->id_ = id;
    t->renderTarget_ = true;
    return t;
}

Texture2D::~Texture2D() {
    if (device_ && id_)
        device_->destroyTexture(id_);
}

bool Texture2D::findWhiteTexel(Vec2& uv) {
    if (whiteSearch_ == 0) {
        // Recorded as a miss before looking, so a picture without a white block is not scanned
        // again.
        whiteSearch_ = -1;
        // Three white texels side by side in a row, then the rows above and
        // below them; a row is read a word a texel, so that a large atlas
        // whose white block lies far down is searched in little time.
        const int w = image_.width;
        auto whiteRun = [&](int x, int y) {
            uint32_t t[3];
            std::memcpy(t, image_.pixel(x - 1, y), sizeof t);
            return (t[0] & t[1] & t[2]) == 0xFFFFFFFFu;
        };
        // Keeping one texel off the edges leaves room for the neighbours, so a picture under 3
        // texels wide or high has no match. The whiteSearch_ test ends this loop after the inner
        // break.
        for (int y = 1; y + 1 < image_.height && whiteSearch_ < 0; ++y) {
            const uint8_t* row = image_.pixel(0, y);
            for (int x = 1; x + 1 < w; ++x) {
                uint32_t texel;
                std::memcpy(&texel, row + static_cast<size_t>(x) * 4, 4);
                if (texel != 0xFFFFFFFFu)
                    continue;
                if (whiteRun(x, y) && whiteRun(x, y - 1) && whiteRun(x, y + 1)) {
                    // The half aims at the texel's centre: x = 1 in a picture 4 wide gives 1.5 / 4
                    // = 0.375.
                    white_ = {(x + 0.5f) / static_cast<float>(image_.width),
                              (y + 0.5f) / static_cast<float>(image_.height)};
                    whiteSearch_ = 1;
                    break;
                }
            }
        }
    }
    if (whiteSearch_ > 0)
        uv = white_;
    return whiteSearch_ > 0;
}

TextureId Texture2D::deviceId(RenderDevice* device) {
    if (!device)
        return 0;
    if (device_ == device && id_)
        return id_;
    if (renderTarget_ || image_.empty())
        return 0;
    sharp_ = false;
    // The copy is used up here whether or not its upload works. A failure leaves id_ at 0, and the
    // plain image is uploaded instead.
    if (!sharper_.empty()) {
        // Too large here, say: the picture as it is.
        id_ = device->createSmoothTexture(sharper_);
        sharp_ = id_ != 0;
        sharper_ = Image();
    }
    if (!id_)
        id_ = device->createTexture(image_);
    device_ = device;
    return id_;
}

bool Texture2D::setSharperImage(Image sharper) {
    if (renderTarget_ || image_.empty() || sharper.width != image_.width * 2 ||
        sharper.height != image_.height * 2 ||
        sharper.rgba.size() < static_cast<size_t>(sharper.width) * sharper.height * 4)
        return false;
    // Plain colours sample the white texel's place, which lands between
    // four texels of the copy: they and their neighbours must be white too.
    Vec2 uv;
    if (findWhiteTexel(uv)) {
        // uv.x times the width is x + 0.5, cut to x and doubled. For x = 1, cx is 2 and columns 1
        // to 4 are tested; the sampled centre falls at 3.0, between columns 2 and 3.
        const int cx = static_cast<int>(uv.x * static_cast<float>(image_.width)) * 2;
        const int cy = static_cast<int>(uv.y * static_cast<float>(image_.height)) * 2;
        for (int y = cy - 1; y <= cy + 2; ++y) {
            for (int x = cx - 1; x <= cx + 2; ++x) {
                uint32_t texel = 0;
                if (x >= 0 && y >= 0 && x < sharper.width && y < sharper.height)
                    std::memcpy(&texel, sharper.pixel(x, y), 4);
                if (texel != 0xFFFFFFFFu)
                    return false;
            }
        }
    }
    sharper_ = std::move(sharper);
    sharp_ = true;
    if (device_ && id_) {
        device_->destroyTexture(id_);  // made again from the copy at its next draw
        id_ = 0;
    }
    return true;
}

Texture2D* TextureCache::addImage(const std::string& name) {
    const std::string path = files_->fullPathForFilename(name);
    if (path.empty()) {
        log(LogPriority::Warn, "textures", "image not found: " + name);
        return nullptr;
    }
    // Keyed by the resolved path, so two names leading to one file share a texture. Failures are
    // not stored, and a later call tries again.
    if (auto it = textures_.find(path); it != textures_.end())
        return it->second.get();
    Image image;
    std::string error;
    if (!decoder_ || !decoder_->decodeImage(path, image, error)) {
        log(LogPriority::Warn, "textures", "cannot decode " + path + ": " + error);
        return nullptr;
    }
    Texture2D* t = Texture2D::createWithImage(std::move(image));
    if (t) {
        textures_[path] = t;
        if (sharperFile_)
            sharpen(path, t);
    }
    return t;
}

int TextureCache::useSharperArt(SharperFile sharperFile) {
    sharperFile_ = std::move(sharperFile);
    for (auto& [path, texture] : textures_) {
        if (!texture->isSharper())
            sharpen(path, texture.get());
    }
    return sharper_;
}

void TextureCache::sharpen(const std::string& path, Texture2D* texture) {
    const std::string file = sharperFile_(path);
    // Having no copy is an ordinary case and passes silently; only a file that exists but fails is
    // logged.
    if (file.empty() || !files_->isFileExist(file))
        return;
    Image image;
    std::string error;
    if (!decoder_ || !decoder_->decodeImage(file, image, error)) {
        log(LogPriority::Warn, "textures", "cannot decode " + file + ": " + error);
        return;
    }
    if (!texture->setSharperImage(std::move(image))) {
        log(LogPriority::Warn, "textures", file + " is not " + path + " with twice the texels");
        return;
    }
    ++sharper_;
}

Texture2D* TextureCache::getTextureForKey(const std::string& fullPath) const {
    auto it = textures_.find(fullPath);
    return it == textures_.end() ? nullptr : it->second.get();
}

}  // namespace engine
