/*
 * Each draw() copies its batch, with the scissor state then in force, into calls. beginFrame()
 * empties both lists, so a frame's record is readable from its first draw until the next frame
 * begins. Textures and render targets take their ids from one counter, with no pixels behind them.
 */
#pragma once
// Render device for tests: draws nothing, counts draw calls and keeps what
// each one was asked to draw.

#include <vector>

#include "engine/render/RenderDevice.h"

namespace engine {

class RecordingRenderDevice : public RenderDevice {
  public:
    struct DrawCall {
        TextureId texture;
        BlendMode blend;
        std::vector<Vertex> vertices;  // as drawn: quads' four corners, triangles' three
        std::vector<DrawRun> runs;
        bool scissored;
        int quads() const {
            int n = 0;
            // Runs of another kind add nothing: Quads runs with counts 3 and 1 around a triangle
            // run give 4.
            for (const DrawRun& r : runs)
                n += r.kind == DrawRun::Kind::Quads ? r.count : 0;
            return n;
        }
    };

    RecordingRenderDevice(int width, int height) : width_(width), height_(height) {}

    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    // The first id is 1, as the counter is raised before it is returned.
    TextureId createTexture(const Image&) override { return ++lastId_; }
    void destroyTexture(TextureId) override {}
    TextureId createRenderTarget(int, int) override { return ++lastId_; }
    void beginFrame(const Color4B&) override {
        calls.clear();
        scissorChanges.clear();
        ++frames;
    }
    void setRenderTarget(TextureId, const Color4B*) override {}
    void draw(const DrawBatch& b) override {
        calls.push_back({b.texture,
                         b.blend,
                         {b.vertices.begin(), b.vertices.end()},
                         {b.runs.begin(), b.runs.end()},
                         scissorOn_});
    }
    void setScissor(const PixelRect* rect) override {
        // beginFrame() leaves this flag alone, so a scissor still on marks the next frame's draws
        // too.
        scissorOn_ = rect != nullptr;
        scissorChanges.push_back(rect ? *rect : PixelRect{-1, -1, -1, -1});
    }
    void endFrame() override {}
    bool readPixels(Image&) override { return false; }

    std::vector<DrawCall> calls;            // of the last frame
    std::vector<PixelRect> scissorChanges;  // {-1,...} = disabled
    int frames = 0;

  private:
    int width_, height_;
    TextureId lastId_ = 0;
    bool scissorOn_ = false;
};

}  // namespace engine
