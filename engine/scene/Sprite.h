#pragma once
// Sprites: an image (or a frame of an atlas) drawn as one quad.

#include <map>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// A rectangle of a texture, in the texture's pixels (origin top left).
class SpriteFrame : public Ref {
  public:
    static SpriteFrame* create(Texture2D* texture, const Rect& pixelRect);
    bool init(Texture2D* texture, const Rect& pixelRect);
    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    Size getOriginalSize() const { return rect_.size; }

  private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
};

// Frames by name, loaded from atlas property lists: a root dictionary with
// "texture" (the image file) and "frames" (name → "x", "y", "w", "h").
class SpriteFrameCache {
  public:
    SpriteFrameCache() = default;
    // Loads the atlas; false (one log line) when it or its texture is missing.
    bool addSpriteFramesWithFile(const std::string& plistName, const std::string& textureName);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeAll() { frames_.clear(); }
    size_t size() const { return frames_.size(); }

  private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
};

class Sprite : public Node {
  public:
    static Sprite* create();                                                 // empty, draws nothing
    static Sprite* create(const std::string& filename);                      // null when missing
    static Sprite* createWithSpriteFrameName(const std::string& frameName);  // null when missing
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);

    bool init() override;
    bool initWithSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

    void setBlendMode(BlendMode b) { blend_ = b; }
    BlendMode getBlendMode() const { return blend_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;
    // The quad's four corners in world space (used by the batch node too).
    void fillQuad(const AffineTransform& transform, struct WorldVertex quad[4]) const;

  protected:
    RefPtr<SpriteFrame> frame_;
    BlendMode blend_ = BlendMode::Alpha;
};

// Draws all its sprite children from one texture in one batch.
class SpriteBatchNode : public Node {
  public:
    static SpriteBatchNode* create(const std::string& textureName, int capacity = 29);
    static SpriteBatchNode* createWithTexture(Texture2D* texture, int capacity = 29);
    bool initWithTexture(Texture2D* texture, int capacity);
    Texture2D* getTexture() const { return texture_.get(); }
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

  private:
    RefPtr<Texture2D> texture_;
    std::vector<struct WorldVertex> scratch_;
};

// An image whose borders keep their size while its middle stretches to the
// content size. The image is divided into thirds unless insets are given.
class NineSliceSprite : public Node {
  public:
    static NineSliceSprite* create(const std::string& filename);
    static NineSliceSprite* createWithSpriteFrameName(const std::string& frameName);
    bool initWithSpriteFrame(SpriteFrame* frame);
    // Insets in the image's pixels: left, top, right, bottom.
    void setInsets(float left, float top, float right, float bottom);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    void draw(Renderer& renderer, const AffineTransform& transform) override;

  private:
    RefPtr<SpriteFrame> frame_;
    float left_ = -1, top_ = -1, right_ = -1, bottom_ = -1;
};

}  // namespace engine
