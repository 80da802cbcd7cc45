#pragma once
// The render device over WebGL (through the GLES2 API): one shader for
// coloured and textured triangles, render targets as framebuffer textures,
// the scissor test. Every drawTriangles is one draw call, as on the desktop.
//
// It draws into the WebGL context current when it is made; the output is the
// canvas's drawing buffer, whose size is read at each frame's start.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/render/RenderDevice.h"

namespace engine {

class WebRenderDevice : public RenderDevice {
  public:
    // Makes a WebGL context on the canvas named by `canvasSelector` ("#canvas")
    // and the device on it. Null (one log line) when WebGL is not available.
    static std::unique_ptr<WebRenderDevice> createForCanvas(const char* canvasSelector);

    ~WebRenderDevice() override;
    WebRenderDevice(const WebRenderDevice&) = delete;
    WebRenderDevice& operator=(const WebRenderDevice&) = delete;

    int pixelWidth() const override { return outputWidth_; }
    int pixelHeight() const override { return outputHeight_; }
    TextureId createTexture(const Image& image) override;
    void destroyTexture(TextureId id) override;
    TextureId createRenderTarget(int width, int height) override;
    void beginFrame(const Color4B& clear) override;
    void setRenderTarget(TextureId target, const Color4B* clear) override;
    void drawTriangles(TextureId texture, BlendMode blend, const Vertex* vertices,
                       int count) override;
    void setScissor(const PixelRect* rect) override;
    void endFrame() override;
    // Reads the canvas back; meaningful only before the browser shows the frame.
    bool readPixels(Image& out) override;

    int drawCalls() const { return drawCalls_; }
    size_t textureCount() const { return textures_.size(); }

  private:
    struct DeviceTexture {
        unsigned texture = 0;
        unsigned framebuffer = 0;  // render targets only
        int width = 0, height = 0;
    };

    explicit WebRenderDevice(intptr_t context);
    bool buildProgram();
    void readOutputSize();
    void bindTarget();  // framebuffer, viewport, projection and scissor of target_
    void applyScissor();
    const DeviceTexture* lookup(TextureId id) const;

    intptr_t context_;
    unsigned program_ = 0, buffer_ = 0, whiteTexture_ = 0;
    int sizeUniform_ = -1, texSizeUniform_ = -1, flipUniform_ = -1, samplerUniform_ = -1;
    std::unordered_map<TextureId, DeviceTexture> textures_;
    TextureId nextId_ = 0;
    TextureId target_ = 0;
    int outputWidth_ = 0, outputHeight_ = 0;
    std::optional<PixelRect> scissor_;
    int drawCalls_ = 0;
    size_t bufferBytes_ = 0;
};

}  // namespace engine
