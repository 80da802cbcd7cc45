#pragma once
// The render device over an SDL_Renderer: every batch is one draw call. Two kinds: a window's
// renderer (accelerated with vsync, the software renderer when that fails), and a software renderer
// on a surface in memory that needs no display and no video subsystem (headless screenshots, tests,
// benchmarks).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/backend/sdl/PagePacker.h"
#include "engine/backend/sdl/ScreenQuad.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/render/RenderDevice.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class SdlRenderDevice : public RenderDevice {
  public:
    // Draws into the window. Null (one log line) when no renderer can be made.
    // The window must outlive the device.
    static std::unique_ptr<SdlRenderDevice> createForWindow(SDL_Window* window);
    // Draws into a width × height surface in memory. Null when the size is not
    // positive or memory runs out.
    static std::unique_ptr<SdlRenderDevice> createOffscreen(int width, int height);

    ~SdlRenderDevice() override;
    SdlRenderDevice(const SdlRenderDevice&) = delete;
    SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

    int pixelWidth() const override { return outputWidth_; }
    int pixelHeight() const override { return outputHeight_; }
    TextureId createTexture(const Image& image) override;
    void destroyTexture(TextureId id) override;
    TexturePlace placeOf(TextureId id) const override;
    TextureId createRenderTarget(int width, int height) override;
    void beginFrame(const Color4B& clear) override;
    void setRenderTarget(TextureId target, const Color4B* clear) override;
    void draw(const DrawBatch& batch) override;
    void setScissor(const PixelRect* rect) override;
    // Runs the overlay (if any), then shows the frame in the window.
    void endFrame() override;
    // Reads the output, every pixel opaque. On a window only meaningful
    // before endFrame presents.
    bool readPixels(Image& out) override;

    // Draw calls since the last beginFrame (the overlay's own are not counted).
    int drawCalls() const { return drawCalls_; }
    // Milliseconds from beginFrame until the frame was drawn, before the
    // overlay (measured only while there is one).
    double frameMilliseconds() const { return frameMs_; }
    // Drawn last in every frame, on the output, without scissor; for debug
    // lines that must not be part of the game's picture or its counts.
    void setOverlay(std::function<void(SdlRenderDevice&)> overlay) {
        overlay_ = std::move(overlay);
    }

    // Window devices: the game's frame (width x height) is drawn into the
    // largest rectangle of its shape that fits the window, with black bars
    // around it; pixelWidth/pixelHeight then are the frame's. 0 x 0 draws
    // over the whole output again.
    void setLetterbox(int width, int height);

    bool isSoftware() const { return software_; }
    // A window whose renderer is SDL's software one: frames are drawn in
    // memory as offscreen ones are (the fast way) and copied into the window
    // when shown, scaled there into its bars.
    bool drawsFramesInMemory() const { return presenter_ != nullptr; }
    bool hasVsync() const { return vsync_; }
    size_t textureCount() const { return textures_.size() - pages_.size(); }
    // Textures kept in shared pages (software renderer: small pictures are,
    // so that many small pictures are drawn in one call).
    size_t pagedCount() const;

    // Pictures made from scaled, turned or mirrored quads and kept for the
    // frames that draw them again (software renderer only).
    size_t bakedCount() const;

    // Offscreen: fills, pictures and stretched columns drawn on the output go
    // straight into its pixels, many in one pass, rather than through SDL's
    // blitter one at a time (same pixels). On unless turned off (tests
    // compare both ways).
    void setDirectDrawing(bool on) { directAllowed_ = on; }
    // Rows of the output that the last frame's pass left as the frame before
    // had drawn them (tests).
    int rowsLeftAlone() const { return layers_.rowsLeftAlone(); }

  private:
    // --- the SDL wrapper (SdlRenderDevice.cpp) ---
    SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface, bool software, bool vsync);
    void applyScissor();
    void updateOutputSize();
    struct DeviceTexture {
        SDL_Texture* texture;
        bool opaque;        // every texel has alpha 255
        bool renderTarget;  // drawn into: its texels change between frames
        int width, height;
        std::vector<uint32_t> pixels;  // ARGB8888, for direct drawing (offscreen only)
        // In a page: where (the page's pixels hold a copy; this texture is
        // kept for triangles that are not quads) and which picture it is.
        TextureId page = 0;
        int px = 0, py = 0;
        uint64_t serial = 0;
        bool isPage = false;
    };
    const DeviceTexture* lookup(TextureId id) const;
    void drawGeometry(SDL_Texture* texture, BlendMode blend, const Vertex* vertices, int count);
    void restoreTarget();
    void report(int rc);
    // Draws frames in memory (w x h) for a software window; false when it
    // cannot (textures are already made on the renderer in use).
    bool drawInMemory(int w, int h);
    SDL_Renderer* renderer_;
    SDL_Surface* surface_;               // offscreen, or a software window's frame; owned
    SDL_Renderer* presenter_ = nullptr;  // the window's, when frames are drawn in memory
    SDL_Texture* shown_ = nullptr;       // the frame, copied into the window
    bool software_;
    bool vsync_;
    uint32_t textureFormat_;  // what uploads are converted to
    std::unordered_map<TextureId, DeviceTexture> textures_;
    TextureId nextId_ = 0;
    TextureId target_ = 0;
    int outputWidth_ = 0, outputHeight_ = 0;  // read at each frame's start
    std::optional<PixelRect> scissor_;
    int drawCalls_ = 0;
    bool inOverlay_ = false;
    bool drewSomething_ = false;  // in this draw call
    uint64_t frameStarted_ = 0;   // SDL performance counter
    double frameMs_ = 0;
    bool drawFailureReported_ = false;
    std::function<void(SdlRenderDevice&)> overlay_;
    // Quads and triangles as SDL's triangles; the quads' corners are made
    // into the triangles they cover.
    std::vector<Vertex> triangles_;

    // --- small pictures in shared pages (SdlRenderPages.cpp) ---
    static constexpr int kPageSize = 1024;
    struct Page {
        TextureId id;
        std::vector<TextureId> entries;  // the pictures in it
    };
    std::vector<Page> pages_;  // in the packer's order
    PagePacker packer_{kPageSize};
    uint64_t pageSerial_ = 0;
    bool placeInPage(const std::vector<uint32_t>& argb, int w, int h, DeviceTexture& entry);
    void freeInPage(TextureId id, const DeviceTexture& entry);
    // The picture of a page that quad's texels lie in (null: not a page, or none).
    const DeviceTexture* entryAt(const DeviceTexture& t, int sx, int sy, int sw, int sh) const;
    bool opaqueAt(const DeviceTexture& t, const ScreenQuad& quad) const;
    // Triangles of a page that are not quads, drawn from their own textures.
    void drawPagedGeometry(const DeviceTexture& page, BlendMode blend, const Vertex* vertices,
                           int count);

    // --- quads drawn without SDL's triangle filler (SdlRenderQuads.cpp) ---
    // The software renderer fills anything that is not a plain copy pixel by
    // pixel, so quads it can copy are sent as copies, and scaled, turned or
    // mirrored ones are drawn once into a picture of their size on screen.
    bool drawQuad(TextureId id, const DeviceTexture* texture, BlendMode blend,
                  const ScreenQuad& quad);
    bool copyQuad(TextureId id, const DeviceTexture& texture, BlendMode blend,
                  const ScreenQuad& quad);
    bool texelColor(TextureId id, const DeviceTexture& texture, int x, int y, Color4B& out);
    // Copies the texels of `src` as they are into `out` (in `format`).
    bool readTexels(const DeviceTexture& texture, int x, int y, int w, int h, uint32_t format,
                    void* out);
    // A column of texels (x, y .. y + h) as ARGB8888, read back once; null
    // when it cannot be read or is not opaque.
    const uint32_t* opaqueColumn(TextureId id, const DeviceTexture& t, int x, int y, int h);
    void forgetOldPictures();
    // A turned quad's triangles drawn by our own code, as SDL would draw them;
    // false (nothing made) when it must go to SDL: not drawing into the
    // pixels, texels that cannot be read, or a triangle SDL may take for half
    // a rectangle.
    bool turnedTriangles(const DeviceTexture& t, BlendMode blend, const Vertex* corners,
                         SoftwareTriangle out[2], int& count) const;
    struct BakeKey {
        TextureId texture;
        int sx, sy, sw, sh;  // texels
        int w, h;            // output pixels
        uint8_t orientation;
        uint32_t color;
        uint64_t picture;  // in a page: the picture's serial
        bool operator==(const BakeKey&) const = default;
    };
    struct BakeKeyHash {
        size_t operator()(const BakeKey& k) const;
    };
    struct Baked {
        SDL_Texture* texture = nullptr;  // null: seen once, not drawn yet
        unsigned long lastFrame = 0;
        std::vector<uint32_t> pixels;  // its ARGB8888 texels, for direct drawing
        bool opaque = false;
        uint64_t serial = 0;        // names its pixels in the direct drawing
        std::vector<int32_t> rows;  // each row's first copy among the rows just above it
        SurfaceLayers::Runs runs;   // see-through ones: where their texels show
    };
    uint64_t bakeSerial_ = 0;
    SDL_Texture* bake(const DeviceTexture& texture, const ScreenQuad& quad, Baked& baked);
    std::unordered_map<BakeKey, Baked, BakeKeyHash> baked_;
    size_t bakedPixels_ = 0;
    unsigned long frame_ = 0;
    std::unordered_map<uint64_t, Color4B> texels_;  // (texture, x, y) → colour
    struct Column {
        TextureId texture;
        int x, y, h;
        std::vector<uint32_t> pixels;  // empty: not opaque or unreadable
    };
    std::vector<Column> columns_;

    // --- drawing straight into the output's pixels (SurfaceLayers) ---
    // Offscreen, no target bound.
    bool direct() const { return directAllowed_ && directSurface_ && target_ == 0; }
    SurfaceLayers::Rect clipRect() const;
    // Draws the queued layers, after what SDL has queued before them.
    void drawLayers();
    // The same, before SDL draws into the output between rows top and
    // bottom: the layers then no longer know what those rows show.
    void drawLayersBeforeSdl(float top, float bottom);
    void forgetRowsSdlDraws(float top, float bottom);
    SurfaceLayers layers_;
    SDL_Surface* directSurface_ = nullptr;  // the output's pixels, when we may draw into them
    bool directAllowed_ = true;
};

}  // namespace engine
