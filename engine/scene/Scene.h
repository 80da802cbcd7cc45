#pragma once
// Scenes and layers.

#include "engine/core/RefPtr.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
  public:
    static Scene* create();
    bool init() override;
};

// A layer's position is its lower-left corner; scale and rotation pivot
// around its anchor point (the centre by default), so callers that scale a
// layer from its corner set the anchor to (0, 0) first.
class Layer : public Node {
  public:
    static Layer* create();
    bool init() override;  // content size = the window's design size
};

// A layer filled with one colour.
class ColorLayer : public Layer {
  public:
    static ColorLayer* create(const Color4B& color);
    static ColorLayer* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& transform) override;
    void setBlendMode(BlendMode b) { blend_ = b; }
    // Draws the colour through a plain white texel of `texture` (when it has
    // one), so that the layer joins the batch of the sprites drawn from it.
    void setBatchTexture(Texture2D* texture);

  private:
    BlendMode blend_ = BlendMode::Alpha;
    RefPtr<Texture2D> batchTexture_;
    Vec2 whiteTexel_;
};

// Two colours: the start colour at the top, the end colour at the bottom.
class GradientLayer : public Layer {
  public:
    static GradientLayer* create(const Color4B& start, const Color4B& end);
    bool initWithColors(const Color4B& start, const Color4B& end);

    const Color3B& getStartColor() const { return start_; }
    const Color3B& getEndColor() const { return end_; }
    void setStartColor(const Color3B& c) { start_ = c; }
    void setEndColor(const Color3B& c) { end_ = c; }
    uint8_t getStartOpacity() const { return startOpacity_; }
    uint8_t getEndOpacity() const { return endOpacity_; }
    void draw(Renderer& renderer, const AffineTransform& transform) override;

  private:
    Color3B start_, end_;
    uint8_t startOpacity_ = 255, endOpacity_ = 255;
    // The gradient as one column of texels, a texel per output row, made
    // again only when its colours or its height change: a stretched copy
    // costs a renderer far less than shading every pixel.
    RefPtr<Texture2D> column_;
    Color4B columnTop_, columnBottom_;
    int columnRows_ = 0;
};

}  // namespace engine
