#pragma once
// The frame's command queue. Nodes emit commands while the scene is visited;
// flush() executes them in order on the device, merging triangle commands
// that share texture and blend mode into one draw call: consecutive ones, and
// earlier ones when nothing drawn between them overlaps the later.

#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderDevice.h"

namespace engine {

class Texture2D;

// A corner of a quad or triangle in design points (world space, y up).
struct WorldVertex {
    Vec2 pos;
    float u = 0, v = 0;
    Color4B color;
};

class Renderer {
  public:
    Renderer() = default;

    void setDevice(RenderDevice* device) { device_ = device; }
    RenderDevice* getDevice() const { return device_; }
    // Design size (what the game calls W × H) and the view's scale factors
    // (design points to frame points); set by the director.
    void setViewGeometry(const Size& designSize, float scaleX, float scaleY);
    const Size& getDesignSize() const { return designSize_; }
    // Output pixels per design point, across and up (1 × 1 without a device).
    Size getPixelScale() const;

    // Triangles in world space, `count` vertices. `texture` may be null (plain colour).
    void addTriangles(Texture2D* texture, BlendMode blend, const WorldVertex* vertices, int count);
    // A textured quad; corners in order bottom-left, bottom-right, top-left, top-right.
    void addQuad(Texture2D* texture, BlendMode blend, const WorldVertex quad[4]) {
        addQuads(texture, blend, quad, 1);
    }
    // `count` quads, four corners each as for addQuad.
    void addQuads(Texture2D* texture, BlendMode blend, const WorldVertex* corners, int count);
    // A function run when the renderer reaches this point of the queue.
    void addCustomCommand(std::function<void()> fn);
    // Redirects the following commands into a render target (0 = the output).
    void addSetRenderTarget(uint32_t target, bool clear);

    // During flush (from a custom command): scissor in the view's pixels
    // (frame points, origin bottom left), or off.
    void enableScissor(const Rect& viewRect);
    void disableScissor();

    // Executes and clears the queue. Without a device the queue is just
    // dropped (custom commands still run).
    void flush(const Color4B& clear);
    void clear();

    int getDrawCallsLastFrame() const { return drawCalls_; }
    size_t getQueuedCommandCount() const { return commands_.size(); }

  private:
    struct Command {
        enum class Kind { Quads, Triangles, Custom, Target };
        Kind kind = Kind::Triangles;
        Texture2D* texture = nullptr;  // valid during the frame (the scene retains it)
        BlendMode blend = BlendMode::Alpha;
        size_t first = 0;
        int count = 0;  // vertices
        uint32_t target = 0;
        bool clearTarget = false;
        std::function<void()> fn;
    };
    void addShapes(Command::Kind kind, Texture2D* texture, BlendMode blend, const WorldVertex* v,
                   int count);
    // Draws the open batches in order and closes them.
    void flushBatch();
    Vertex toPixels(const WorldVertex& v) const;
    // Output pixels a quad may touch, a pixel wider all round.
    struct Box {
        float x0, y0, x1, y1;
        bool overlaps(const Box& o) const {
            return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
        }
    };
    // Quads and triangles that share texture and blend mode and may be drawn
    // together: a command joins an earlier batch of its kind when nothing
    // drawn since lies under it (a label between two buttons does not split
    // the buttons).
    struct Batch {
        uint32_t texture = 0;
        BlendMode blend = BlendMode::Alpha;
        std::vector<Vertex> vertices;
        std::vector<DrawRun> runs;
        std::vector<Box> boxes;  // of each quad in it
    };
    // Puts the command's shapes on the output into run_, runShapes_ and runBoxes_.
    void placeQuads(const Command& c, const TexturePlace& place, bool paged);
    void placeTriangles(const Command& c, const TexturePlace& place, bool paged);
    // Places run_ (runShapes_ its runs, runBoxes_ its quads' boxes).
    void addToBatch(uint32_t texture, BlendMode blend);

    RenderDevice* device_ = nullptr;
    Size designSize_{960, 640};
    float scaleX_ = 1, scaleY_ = 1;
    std::vector<Command> commands_;
    std::vector<WorldVertex> vertices_;
    // Batches being assembled during flush; the first openBatches_ are in use.
    std::vector<Batch> batches_;
    size_t openBatches_ = 0;
    std::vector<Vertex> run_;  // the command being placed, in output pixels
    std::vector<DrawRun> runShapes_;
    std::vector<Box> runBoxes_;
    int drawCalls_ = 0;
    int drawCallsRunning_ = 0;
};

}  // namespace engine
