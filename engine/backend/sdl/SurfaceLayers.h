#pragma once
// Rectangles drawn straight into an ARGB8888 surface, with the software blitter's own arithmetic so
// that the pixels come out as its fills and copies would make them. Queued, then drawn row by row
// in one pass: each row is touched once however many layers cross it, and a row that an opaque
// layer covers from edge to edge skips everything queued before that layer (the clear, the layers
// under a full-screen picture). A frame whose first layers are the same as the last frame's (a
// still picture under the rest, a dimmed screen behind a panel) keeps a picture of them and starts
// from it; bands of rows whose layers are all as the last frame's are not drawn again at all.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/backend/sdl/SoftwareTriangle.h"

namespace engine {

class SurfaceLayers {
  public:
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Where a see-through picture has texels that show: for each row, runs
    // [x0, x1) between which every texel is wholly transparent (and leaves
    // the pixel under it as it is). Short gaps are kept in the runs.
    struct Runs {
        std::vector<int32_t> first;   // row r's runs are pairs first[r] .. first[r + 1]
        std::vector<int32_t> bounds;  // x0, x1 of each run
    };
    static Runs seenRuns(const uint32_t* pixels, int pitch, int w, int h);

    struct Target {
        uint32_t* pixels = nullptr;
        int pitch = 0;  // in pixels
        int width = 0, height = 0;
    };

    // Fills the whole target, whatever the clip.
    void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A fill of `rect` inside `clip`: `blend` false writes the colour, true
    // blends it over (straight alpha).
    void fill(const Rect& rect, const Rect& clip, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
              bool blend);
    // Copies a w × h picture (ARGB8888, `pitch` pixels a row) to (x, y):
    // `blend` false replaces the pixels, true blends by each texel's alpha.
    // The picture must stay until draw(). `source` names the pixels: the
    // same source and address must mean the same texels in every frame.
    // `rowMap`, when given, says which of the picture's rows each row shows
    // (a stretched picture repeats its rows: read again, they are in the cache).
    // `runs`, when given with `blend`, are the picture's seenRuns(): only they are read.
    void copy(int x, int y, const uint32_t* pixels, int pitch, int w, int h, const Rect& clip,
              bool blend, uint64_t source, const int32_t* rowMap = nullptr,
              const Runs* runs = nullptr);
    // As copy(), the texels tinted by (r, g, b) and faded by a first.
    void tintedCopy(int x, int y, const uint32_t* pixels, int pitch, int w, int h, const Rect& clip,
                    bool blend, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint64_t source);
    // A w × h rectangle whose row i is all `rows[i]` (opaque ARGB8888): a
    // one-texel column stretched across. `rows` must stay until draw().
    void column(int x, int y, int w, int h, const uint32_t* rows, const Rect& clip,
                uint64_t source);

    // A textured triangle, drawn as SDL's software renderer draws it. Its
    // texels must stay until draw().
    void triangle(const SoftwareTriangle& t, const Rect& clip);

    bool empty() const { return layers_.empty() && !clear_; }
    // Draws what is queued into `target` (the size the clips were made for)
    // and empties the queue. A frame's first pass leaves alone the bands of
    // rows whose layers are the same as the last frame's: the target still
    // shows them, unless forgetOutput() was called since.
    void draw(const Target& target);
    void discard();
    // Something else drew into the target (or it is a new one): the next
    // frame draws every row, or every row of [y0, y1).
    void forgetOutput() { drawnBandCount_ = 0; }
    void forgetRows(int y0, int y1);
    // Whether the last draw() started from the kept picture (tests).
    bool drewFromKept() const { return useKept_ > 0; }
    // How many rows the last frame's first pass left as they were (tests).
    int rowsLeftAlone() const { return rowsLeftAlone_; }

  private:
    enum class Kind : uint8_t { Fill, BlendFill, Copy, BlendCopy, TintedCopy, Column, Triangle };
    struct Layer {
        Kind kind;
        int x0, y0, x1, y1;     // clipped, half-open
        uint32_t color;         // fills: the colour (a blend fill's premultiplied)
        uint32_t alpha;         // blend fills
        const uint32_t* src;    // copies: the texel for (x0, y0); columns: the row for y0
        int pitch;              // copies: pixels a row
        bool blend;             // tinted copies
        uint8_t tint[4];        // tinted copies: r, g, b, a (255: none)
        uint64_t source;        // copies and columns: whose pixels
        const int32_t* rowMap;  // copies: the picture's row for each row, src then on its row 0
        int mapStart;           // rowMap's entry for y0
        const Runs* runs;       // blended copies: the picture's runs
        int picX, picY;         // the picture's texel under (x0, y0)
        int triangle;           // triangles: which, in triangles_
        bool operator==(const Layer& o) const;
    };
    static size_t samePrefix(const std::vector<Layer>& a, const std::vector<Layer>& b);
    // Marks in rowSame_ the rows of band b that the same layers cross as in
    // the pass the target shows; whether all of them are.
    bool markRowsAsDrawn(size_t b);
    // Decides whether this pass starts from the kept picture (useKept_ layers
    // of it) or keeps a new one (of keepFrom_ layers).
    void planKept(const Target& t);
    void add(Layer layer, const Rect& rect, const Rect& clip);
    std::vector<Layer> layers_;
    std::vector<SoftwareTriangle> triangles_;
    bool clear_ = false;
    uint32_t clearColor_ = 0;
    static constexpr int kBandRows = 16;
    std::vector<std::vector<uint32_t>> bands_;  // the layers crossing each band of rows
    // What the target shows: the last first pass, in the bands that nothing
    // has drawn into since.
    Target drawnTarget_;
    uint32_t drawnClear_ = 0;
    std::vector<Layer> drawnLayers_;
    std::vector<std::vector<uint32_t>> drawnBands_;
    size_t drawnBandCount_ = 0;
    std::vector<uint8_t> rowKnown_;  // rows nothing has drawn into since
    std::vector<uint8_t> bandLeftAlone_;
    std::vector<uint8_t> rowSame_;  // rows this pass leaves as they are
    int rowsLeftAlone_ = 0;
    std::vector<Layer> keptLayers_;  // what kept_ shows
    std::vector<uint32_t> kept_;     // keptWidth_ pixels a row
    std::vector<uint8_t> keptRows_;  // rows of kept_ that were drawn
    int keptWidth_ = 0;
    uint32_t keptClear_ = 0;
    size_t useKept_ = 0, keepFrom_ = 0;
    int idleFrames_ = 0;
    static constexpr int kIdleFrames = 120;
};

}  // namespace engine
