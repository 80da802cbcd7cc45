#include "engine/render/Texture.h"

#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/render/AssetDecoder.h"

namespace engine {

Texture2D* Texture2D::createWithImage(Image image, float pointsPerPixel) {
    if (image.empty() && image.height <= 0)
        return nullptr;
    auto* t = createAutoreleased<Texture2D>();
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
        whiteSearch_ = -1;
        auto white = [this](int x, int y) {
            const uint8_t* p = image_.pixel(x, y);
            return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        };
        for (int y = 1; y + 1 < image_.height && whiteSearch_ < 0; ++y) {
            for (int x = 1; x + 1 < image_.width; ++x) {
                if (!white(x, y))
                    continue;
                bool block = true;
                for (int dy = -1; dy <= 1 && block; ++dy)
                    for (int dx = -1; dx <= 1 && block; ++dx)
                        block = white(x + dx, y + dy);
                if (block) {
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
    id_ = device->createTexture(image_);
    device_ = device;
    return id_;
}

Texture2D* TextureCache::addImage(const std::string& name) {
    const std::string path = files_->fullPathForFilename(name);
    if (path.empty()) {
        log(LogPriority::Warn, "textures", "image not found: " + name);
        return nullptr;
    }
    if (auto it = textures_.find(path); it != textures_.end())
        return it->second.get();
    Image image;
    std::string error;
    if (!decoder_ || !decoder_->decodeImage(path, image, error)) {
        log(LogPriority::Warn, "textures", "cannot decode " + path + ": " + error);
        return nullptr;
    }
    Texture2D* t = Texture2D::createWithImage(std::move(image));
    if (t)
        textures_[path] = t;
    return t;
}

Texture2D* TextureCache::getTextureForKey(const std::string& fullPath) const {
    auto it = textures_.find(fullPath);
    return it == textures_.end() ? nullptr : it->second.get();
}

}  // namespace engine
