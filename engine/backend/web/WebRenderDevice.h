#pragma once
// The render device over WebGL (through the GLES2 API): one shader for
// coloured and textured triangles, render targets as framebuffer textures,
// the scissor test. Every batch is one draw call, as on the desktop; a quad
// is drawn as its two triangles.
//
// A frame is recorded and played at its end: its vertices go up in one
// buffer upload before the first draw, textures made while drawing are
// uploaded before it too, and state is set only where it changes. Browsers
// drawing in software (and tiled GPUs) pay for every upload between draws
// with a pass over the whole picture.
//
// Software drawing pays for every pass over the picture too, so a frame that
// starts with an opaque picture over the whole canvas and then blends rows of
// quads covering it all draws both in one pass: the rows' program reads the
// picture from its texture instead of from the canvas. Other quads among the
// rows keep the two passes in the band of rows they touch. A clear that such
// a picture hides is left out, and opaque untinted pictures are copied by a
// program that only samples.
//
// It draws into the WebGL context current when it is made; the output is the
// canvas's drawing buffer, whose size is read at each frame's start.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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
    TextureId createTexture(const Image& image) override { return upload(image, false); }
    // Sampled between texels: drawn on fewer pixels than it has, it is
    // averaged rather than picked from.
    TextureId createSmoothTexture(const Image& image) override { return upload(image, true); }
    void destroyTexture(TextureId id) override;
    TextureId createRenderTarget(int width, int height) override;
    void beginFrame(const Color4B& clear) override;
    void setRenderTarget(TextureId target, const Color4B* clear) override;
    void draw(const DrawBatch& batch) override;
    void setScissor(const PixelRect* rect) override;
    void endFrame() override;
    // Reads the canvas back; meaningful only before the browser shows the frame.
    bool readPixels(Image& out) override;

    int drawCalls() const { return drawCalls_; }
    // Off: every draw as recorded, by the general program, and every clear
    // (what the shortcuts are checked against).
    void setOnePassBackground(bool on) { onePass_ = on; }
    // Backgrounds drawn in one pass so far, and of them those that took two
    // passes in a band of rows.
    long onePassBackgrounds() const { return onePassBackgrounds_; }
    long bandedBackgrounds() const { return bandedBackgrounds_; }
    // Opaque pictures over the whole canvas whose next draw did not cover it
    // in rows, so that both were drawn pass by pass.
    long passByPassBackgrounds() const { return passByPassBackgrounds_; }
    // For tests: each frame is drawn both ways (in one pass where it can be,
    // then every draw as recorded) and the two pictures compared; the frames
    // compared so far, and of them those that differ.
    void setCheckPasses(bool on) { checkPasses_ = on; }
    long checkedFrames() const { return checkedFrames_; }
    long mismatchedFrames() const { return mismatchedFrames_; }
    size_t textureCount() const { return textures_.size(); }

  private:
    struct DeviceTexture {
        unsigned texture = 0;
        unsigned framebuffer = 0;  // render targets only
        int width = 0, height = 0;
        bool opaque = false;  // every texel's alpha is 255
    };
    // One recorded step of a frame.
    struct Command {
        enum class Kind : uint8_t { Clear, Draw } kind = Kind::Draw;
        TextureId target = 0;                // 0: the canvas
        std::optional<PixelRect> scissor;    // draws only; clears take the whole target
        Color4B clear;                       // Clear
        unsigned texture = 0;                // Draw: the GL texture
        int texWidth = 1, texHeight = 1;     // Draw
        BlendMode blend = BlendMode::Alpha;  // Draw
        bool opaque = false;                 // Draw: covers what is below, so no blending
        bool white = false;                  // Draw: every vertex colour is opaque white
        int first = 0, count = 0;            // Draw: vertices in frame_
        int quads = 0;                       // Draw: how many quads it starts with
    };
    enum ProgramKind : int {
        kGeneral = 0,
        kCopy = 1,
        kOverPicture = 2,
        kOverPictureWhite = 3,
        kPrograms = 4
    };
    struct Program {
        unsigned id = 0;
        int size = -1, texSize = -1, flip = -1, below = -1, belowMap = -1;
    };
    // An opaque picture over the whole canvas: where its texels land.
    struct Picture {
        unsigned texture = 0;
        float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;  // GL window pixel to texture
    };
    // What GL is set to now, so that playing a frame changes only what
    // differs; a false flag means "not known, set it".
    struct GlState {
        bool targetKnown = false, scissorKnown = false, textureKnown = false, texSizeKnown = false,
             blendKnown = false, blendingKnown = false;
        bool blending = true;
        int program = -1;
        TextureId target = 0;
        std::optional<PixelRect> scissor;
        unsigned texture = 0;
        int texWidth = 0, texHeight = 0;
        BlendMode blend = BlendMode::Alpha;
    };

    explicit WebRenderDevice(intptr_t context);
    TextureId upload(const Image& image, bool smooth);
    bool buildPrograms();
    void useProgram(int kind);
    // Whether draw `c` is an opaque picture over the whole canvas, untinted;
    // fills `out` with where its texels land.
    bool coversCanvas(const Command& c, Picture* out) const;
    // The quads draw `c` starts with that cover the whole canvas: canvas-wide
    // rows one above the other, and between them others. The rows where those
    // others lie, and where two rows overlap (rows of quads placed at whole
    // points can share a pixel row), are bands drawn in two passes.
    static constexpr int kMostBands = 4;
    struct Cover {
        int quads = 0;
        int bands = 0;
        int bandTop[kMostBands] = {}, bandBottom[kMostBands] = {};
    };
    bool coveredBy(const Command& c, Cover& out) const;
    void readOutputSize();
    const DeviceTexture* lookup(TextureId id) const;
    // Plays the recorded frame so far and forgets it.
    void flush();
    // Plays the recorded frame so far.
    void play();
    // Plays a whole recorded frame both ways and compares the pictures.
    void checkPasses();
    void bindTarget(TextureId target);
    void bindScissor(const std::optional<PixelRect>& scissor);
    void bindTexture(unsigned texture);
    void setTexSize(int width, int height);
    // Draws vertices of `c` with `program`, under `scissor`.
    void drawRange(int program, const Command& c, int first, int count,
                   const std::optional<PixelRect>& scissor);
    void setBlending(bool blending, BlendMode blend);
    void forgetState() { gl_ = GlState{}; }

    intptr_t context_;
    Program programs_[kPrograms];
    unsigned buffer_ = 0, whiteTexture_ = 0;
    int maxTextureSize_ = 0;
    std::unordered_map<TextureId, DeviceTexture> textures_;
    TextureId nextId_ = 0;
    TextureId target_ = 0;  // as recorded
    int outputWidth_ = 0, outputHeight_ = 0;
    std::optional<PixelRect> scissor_;  // as recorded
    std::vector<Vertex> frame_;
    std::vector<Command> commands_;
    GlState gl_;
    int drawCalls_ = 0;
    bool onePass_ = true;
    long onePassBackgrounds_ = 0, bandedBackgrounds_ = 0, passByPassBackgrounds_ = 0;
    bool checkPasses_ = false;
    bool wholeFrame_ = false;  // nothing of this frame has been played yet
    long checkedFrames_ = 0, mismatchedFrames_ = 0;
};

}  // namespace engine
