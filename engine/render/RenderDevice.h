#pragma once
// What a backend must do to draw a frame. The renderer hands it batches of
// quads and triangles in output pixels (origin top left, y down); one draw
// call is one batch.

#include <cstdint>
#include <span>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace engine {

using TextureId = uint32_t;  // 0 = none (untextured triangles)

enum class BlendMode : uint8_t {
    Alpha,     // straight alpha: src·a + dst·(1 − a)
    Additive,  // src·a + dst
};

struct Vertex {
    float x = 0, y = 0;  // output pixels, origin top left
    float u = 0, v = 0;  // texture coordinates 0..1
    Color4B color;       // multiplies the texel (or is the colour without texture)
};

// Where a texture's texels lie when the device keeps it in a page shared
// with others (small pictures drawn in one call): triangles are drawn with
// `page`, their (u, v) taken to (u0 + u·su, v0 + v·sv).
struct TexturePlace {
    TextureId page = 0;
    float u0 = 0, v0 = 0, su = 1, sv = 1;
};

// A stretch of a batch's vertices: `count` quads, four corners each, or
// `count` triangles, three each. A quad's corners a, b, c, d (a and d
// opposite) cover the triangles (a, b, c) and (c, b, d); the renderer's quads
// run bottom left, bottom right, top left, top right of what they show.
struct DrawRun {
    enum class Kind : uint8_t { Quads, Triangles };
    Kind kind = Kind::Quads;
    int count = 0;
    int vertices() const { return count * (kind == Kind::Quads ? 4 : 3); }
};

// What one draw call draws: its runs in order, through their vertices one
// after the other, all with one texture (0 = plain colour) and blend mode.
struct DrawBatch {
    TextureId texture = 0;
    BlendMode blend = BlendMode::Alpha;
    std::span<const Vertex> vertices;
    std::span<const DrawRun> runs;
};

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;  // top-left origin, in output pixels
};

class RenderDevice {
  public:
    virtual ~RenderDevice() = default;

    // Size of the output in pixels (the window's drawable, or the surface).
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;

    // Uploads an image; 0 on failure.
    virtual TextureId createTexture(const Image& image) = 0;
    // A picture with more texels than the pixels it is drawn on (the 2x art
    // on a screen with fewer): filtered between texels where the device can.
    virtual TextureId createSmoothTexture(const Image& image) { return createTexture(image); }
    virtual void destroyTexture(TextureId id) = 0;
    // The page a texture is drawn from; by default its own.
    virtual TexturePlace placeOf(TextureId id) const { return {id}; }
    // A texture that can be drawn into (same size as the output); 0 on failure.
    virtual TextureId createRenderTarget(int width, int height) = 0;

    virtual void beginFrame(const Color4B& clear) = 0;
    // 0 draws to the output again.
    virtual void setRenderTarget(TextureId target, const Color4B* clear) = 0;
    // Runs whose vertices go past the batch's are not drawn.
    virtual void draw(const DrawBatch& batch) = 0;
    // One batch of `count` quads (4 × count corners).
    void drawQuads(TextureId texture, BlendMode blend, const Vertex* corners, int count) {
        drawRun(texture, blend, corners, {DrawRun::Kind::Quads, count});
    }
    // One batch of triangles, `count` vertices (whole triangles only).
    void drawTriangles(TextureId texture, BlendMode blend, const Vertex* vertices, int count) {
        drawRun(texture, blend, vertices, {DrawRun::Kind::Triangles, count / 3});
    }
    virtual void setScissor(const PixelRect* rect) = 0;  // null disables the test
    virtual void endFrame() = 0;
    // Reads the output back (for screenshots); false when unsupported.
    virtual bool readPixels(Image& out) = 0;

  private:
    void drawRun(TextureId texture, BlendMode blend, const Vertex* vertices, DrawRun run) {
        if (!vertices || run.count <= 0)
            return;
        draw({texture, blend, {vertices, static_cast<size_t>(run.vertices())}, {&run, 1}});
    }
};

}  // namespace engine
