#pragma once
// Textures: a decoded image plus its device copy, created on first draw.
// The texture cache keys textures by full path.

#include <functional>
#include <map>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"

namespace engine {

class Texture2D : public Ref {
  public:
    // Takes the pixels; null for an empty image.
    static Texture2D* createWithImage(Image image, float pointsPerPixel = 1.0f);
    // A render target texture of the given pixel size, drawn through `device`.
    static Texture2D* createRenderTarget(RenderDevice* device, int width, int height);
    bool init() { return true; }
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    // Size in design points (pixels × points per pixel).
    Size getContentSize() const { return {width_ * pointsPerPixel_, height_ * pointsPerPixel_}; }
    const Image& getImage() const { return image_; }

    // The centre of a plain white texel (inside a 3 × 3 block of them, so
    // that filtering keeps it white), in texture coordinates; false when the
    // image has none. Searched once.
    bool findWhiteTexel(Vec2& uv);

    // The device copy, uploaded on first use; 0 without a device.
    TextureId deviceId(RenderDevice* device);

    // A copy of the picture with twice the texels a side (the 2x art), drawn
    // in its place from the next frame on: the picture's size, its texture
    // coordinates and the image the game reads stay those of this one. False
    // (and nothing changes) unless `sharper` is exactly twice as wide and
    // high and keeps the white texel plain colours are drawn with.
    // The copy is let go once it is on the device (it is four times the
    // picture's memory); a device made later gets the picture as it is.
    bool setSharperImage(Image sharper);
    bool isSharper() const { return sharp_; }
    bool isRenderTarget() const { return renderTarget_; }

  private:
    Image image_;
    Image sharper_;       // the device's copy is made of this one when it is set
    bool sharp_ = false;  // drawn (or to be drawn) from the sharper copy
    int width_ = 0, height_ = 0;
    float pointsPerPixel_ = 1;
    RenderDevice* device_ = nullptr;
    TextureId id_ = 0;
    bool renderTarget_ = false;
    int whiteSearch_ = 0;  // 0 not searched, 1 found, -1 none
    Vec2 white_;
};

class AssetDecoder;
class FileUtils;

class TextureCache {
  public:
    TextureCache(AssetDecoder* decoder, const FileUtils* files)
        : decoder_(decoder), files_(files) {}
    // Looks the name up through the search paths; null (one log line) when
    // the file is missing or cannot be decoded.
    Texture2D* addImage(const std::string& name);
    Texture2D* getTextureForKey(const std::string& fullPath) const;
    void removeAllTextures() { textures_.clear(); }
    // Every image is drawn at 1 point per pixel: the 2× art of the 2048-wide
    // class goes with layouts that are doubled by the game itself.
    size_t size() const { return textures_.size(); }

    // A screen with more pixels than the layout has points can draw the 2x
    // art in place of the 1x: `sharperFile` names, for a picture's full
    // path, the file of its copy with twice the texels ("" when there is
    // none). Pictures loaded already and those loaded later take their copy;
    // one that cannot be read or does not match keeps its own (one log
    // line). Returns how many pictures draw sharper now.
    using SharperFile = std::function<std::string(const std::string& fullPath)>;
    int useSharperArt(SharperFile sharperFile);
    int sharperCount() const { return sharper_; }

  private:
    void sharpen(const std::string& path, Texture2D* texture);

    AssetDecoder* decoder_;
    const FileUtils* files_;
    std::map<std::string, RefPtr<Texture2D>> textures_;
    SharperFile sharperFile_;
    int sharper_ = 0;
};

}  // namespace engine
