/*
 * Queueing calls each build a Layer and pass it to add(), which clips it and moves its source to
 * the first visible texel. draw() sorts the layers into bands of rows, lets planKept() and
 * markRowsAsDrawn() settle which rows can be restored or left alone, composes the others and
 * empties the queue. Two memories carry over from frame to frame: the layers of the last pass that
 * began with clear(), and a picture of some leading layers. Both are matched by comparing layers,
 * not pixels. A pass without clear() draws over what the target holds, and the rows it crosses
 * stop counting as known.
 */
#include "engine/backend/sdl/SurfaceLayers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/backend/sdl/PixelRows.h"

namespace engine {

namespace {

uint32_t argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace

// Whatever was queued before would be hidden by the clear, so it is dropped. The flag also makes
// the next draw() a first pass, the only sort that may use or refresh the memory of earlier
// frames.
void SurfaceLayers::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    layers_.clear();
    triangles_.clear();
    clear_ = true;
    clearColor_ = argb(r, g, b, a);
}

// A layer with no pixel inside the clip is dropped here, so each queued layer has x0 < x1 and y0 <
// y1. The clip may still reach past the target; draw() limits rows and columns again.
void SurfaceLayers::add(Layer layer, const Rect& rect, const Rect& clip) {
    layer.x0 = std::max(rect.x, clip.x);
    layer.y0 = std::max(rect.y, clip.y);
    layer.x1 = std::min(rect.x + rect.w, clip.x + clip.w);
    layer.y1 = std::min(rect.y + rect.h, clip.y + clip.h);
    if (layer.x0 >= layer.x1 || layer.y0 >= layer.y1)
        return;
    // The offset into the unclipped picture, needed because runs are stored in the picture's own
    // coordinates. A picture placed at x = -5 with a clip from 0 gets x0 = 0 and picX = 5.
    layer.picX = layer.x0 - rect.x;
    layer.picY = layer.y0 - rect.y;
    // With a row map only the column is applied to src, which stays on the picture's row 0, since
    // the map names the row to read. With rect.y = 10 and clip.y = 14, mapStart is 4 and output
    // row 14 reads rowMap[4].
    if (layer.rowMap) {
        layer.src += layer.x0 - rect.x;
        layer.mapStart = layer.y0 - rect.y;
    } else if (layer.kind == Kind::Copy || layer.kind == Kind::BlendCopy ||
               layer.kind == Kind::TintedCopy)
        layer.src += static_cast<ptrdiff_t>(layer.y0 - rect.y) * layer.pitch + (layer.x0 - rect.x);
    else if (layer.kind == Kind::Column)
        layer.src += layer.y0 - rect.y;
    layers_.push_back(layer);
}

void SurfaceLayers::fill(const Rect& rect, const Rect& clip, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a, bool blend) {
    Layer l{};
    if (blend) {
        l.kind = Kind::BlendFill;
        // Premultiplies each channel, rounding down: 200 at alpha 128 gives 25600 / 255 = 100. The
        // alpha itself stays as given.
        auto mul = [a](uint8_t c) { return static_cast<uint8_t>(unsigned(c) * a / 255); };
        l.color = argb(mul(r), mul(g), mul(b), a);
        l.alpha = a;
    } else {
        l.kind = Kind::Fill;
        l.color = argb(r, g, b, a);
    }
    add(l, rect, clip);
}

// Scans each row for texels with non-zero alpha and stores the stretches as start and end pairs.
// `first` counts pairs, not numbers, and gets h + 1 entries, so that first[r + 1] exists for the
// last row too. A wholly transparent row has two equal entries around it and so no runs.
SurfaceLayers::Runs SurfaceLayers::seenRuns(const uint32_t* pixels, int pitch, int w, int h) {
    // A gap shorter than this costs less to blend through than to step over.
    constexpr int kShortGap = 16;
    Runs runs;
    runs.first.reserve(static_cast<size_t>(std::max(h, 0)) + 1);
    for (int y = 0; y < h; ++y) {
        runs.first.push_back(static_cast<int32_t>(runs.bounds.size() / 2));
        const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < w;) {
            while (x < w && row[x] >> 24 == 0)
                ++x;
            if (x == w)
                break;
            const int start = x;
            int end = x;
            // `end` stays just past the last visible texel while `gap` looks ahead. With a visible
            // texel after it, a gap of 16 is taken into the run and one of 17 ends it. Transparent
            // texels at the end of a row are never included, as `end` does not move over them.
            while (x < w) {
                if (row[x] >> 24 != 0) {
                    end = ++x;
                    continue;
                }
                int gap = x;
                while (gap < w && row[gap] >> 24 == 0 && gap - end < kShortGap)
                    ++gap;
                if (gap == w || row[gap] >> 24 == 0)
                    break;
                x = gap;
            }
            runs.bounds.push_back(start);
            runs.bounds.push_back(end);
        }
    }
    runs.first.push_back(static_cast<int32_t>(runs.bounds.size() / 2));
    return runs;
}

void SurfaceLayers::copy(int x, int y, const uint32_t* pixels, int pitch, int w, int h,
                         const Rect& clip, bool blend, uint64_t source, const int32_t* rowMap,
                         const Runs* runs) {
    Layer l{};
    l.source = source;
    l.rowMap = rowMap;
    // A plain copy must write the transparent texels as well, so runs would make it skip pixels it
    // has to replace.
    l.runs = blend ? runs : nullptr;
    l.kind = blend ? Kind::BlendCopy : Kind::Copy;
    l.src = pixels;
    l.pitch = pitch;
    add(l, {x, y, w, h}, clip);
}

void SurfaceLayers::tintedCopy(int x, int y, const uint32_t* pixels, int pitch, int w, int h,
                               const Rect& clip, bool blend, uint8_t r, uint8_t g, uint8_t b,
                               uint8_t a, uint64_t source) {
    Layer l{};
    l.source = source;
    l.kind = Kind::TintedCopy;
    l.src = pixels;
    l.pitch = pitch;
    l.blend = blend;
    l.tint[0] = r;
    l.tint[1] = g;
    l.tint[2] = b;
    l.tint[3] = a;
    add(l, {x, y, w, h}, clip);
}

// Needs no pitch: add() moves `rows` on by the rows clipped off the top, and draw() reads one
// colour for each output row.
void SurfaceLayers::column(int x, int y, int w, int h, const uint32_t* rows, const Rect& clip,
                           uint64_t source) {
    Layer l{};
    l.source = source;
    l.kind = Kind::Column;
    l.src = rows;
    add(l, {x, y, w, h}, clip);
}

void SurfaceLayers::triangle(const SoftwareTriangle& t, const Rect& clip) {
    Layer l{};
    l.kind = Kind::Triangle;
    // The index this triangle will have if add() keeps the layer. It is stored only when the layer
    // was queued, so a clipped-away triangle leaves no unused entry and the indices go on
    // matching.
    l.triangle = static_cast<int>(triangles_.size());
    const size_t before = layers_.size();
    add(l, {t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0}, clip);
    if (layers_.size() > before)
        triangles_.push_back(t);
}

// Empties only the queue. What the target shows and the kept picture stay remembered for the next
// first pass.
void SurfaceLayers::discard() {
    layers_.clear();
    triangles_.clear();
    clear_ = false;
}

// Pointers are compared as addresses and not followed, so layers of an earlier frame can be
// compared after their pictures are gone. This is why `source` has to change when the texels at an
// address do. A triangle is not even equal to itself, so it ends any run of equal layers.
bool SurfaceLayers::Layer::operator==(const Layer& o) const {
    // A triangle's texels are not named: never taken for last frame's.
    return kind != Kind::Triangle && kind == o.kind && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 &&
           y1 == o.y1 && color == o.color && alpha == o.alpha && src == o.src && pitch == o.pitch &&
           blend == o.blend && std::equal(tint, tint + 4, o.tint) && source == o.source &&
           rowMap == o.rowMap && mapStart == o.mapStart && runs == o.runs && picX == o.picX &&
           picY == o.picY;
}

// Stops at the end of the shorter list: A, B, C against A, B gives 2.
size_t SurfaceLayers::samePrefix(const std::vector<Layer>& a, const std::vector<Layer>& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<size_t>(ia - a.begin());
}

// The rows are cut to the height of the last first pass, and nothing happens before there was one.
// Forgotten rows stay so until the next first pass has been drawn.
void SurfaceLayers::forgetRows(int y0, int y1) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, static_cast<int>(rowKnown_.size()));
    if (y0 < y1)
        std::fill(rowKnown_.begin() + y0, rowKnown_.begin() + y1, 0);
}

// Valid only in a first pass, whose bands start at row 0 as the remembered ones do; draw() has
// already checked that the target and the clear colour are the same. The marks in rowSame_ count
// even when the answer is false, as draw() then skips single rows by them.
bool SurfaceLayers::markRowsAsDrawn(size_t b) {
    const int y0 = static_cast<int>(b) * kBandRows;
    const int y1 = std::min(y0 + kBandRows, static_cast<int>(rowKnown_.size()));
    if (b >= drawnBandCount_ || y0 >= y1)
        return false;
    const std::vector<uint32_t>& now = bands_[b];
    const std::vector<uint32_t>& then = drawnBands_[b];
    // The layers the same at the start and at the end of both lists; rows
    // that none of those in between crosses are as they were.
    size_t head = 0;
    // The bands hold indices, and those shift when a layer is added elsewhere on the screen, so
    // the layers behind them are compared.
    while (head < now.size() && head < then.size() &&
           layers_[now[head]] == drawnLayers_[then[head]])
        ++head;
    size_t tail = 0;
    // The tail may not reach into the head, or a layer could be matched twice. For A, A now
    // against A before, head is 1 and tail 0, so the second A counts as a change.
    while (tail < now.size() - head && tail < then.size() - head &&
           layers_[now[now.size() - 1 - tail]] == drawnLayers_[then[then.size() - 1 - tail]])
        ++tail;
    // Begins with the rows still known from the last first pass; a row drawn over since then is
    // redrawn even if its layers match.
    for (int y = y0; y < y1; ++y)
        rowSame_[static_cast<size_t>(y)] = rowKnown_[static_cast<size_t>(y)];
    auto changed = [&](const Layer& l) {
        for (int y = std::max(l.y0, y0); y < std::min(l.y1, y1); ++y)
            rowSame_[static_cast<size_t>(y)] = 0;
    };
    for (size_t i = head; i < now.size() - tail; ++i)
        changed(layers_[now[i]]);
    // Old layers count too: where one has gone or moved away, what lay under it has to be drawn
    // again.
    for (size_t i = head; i < then.size() - tail; ++i)
        changed(drawnLayers_[then[i]]);
    return std::all_of(rowSame_.begin() + y0, rowSame_.begin() + y1, [](uint8_t v) { return v; });
}

// Ends in one of three ways: start from the kept picture (useKept_), make a new one during this
// pass (keepFrom_), or neither. At most one of the two is non-zero afterwards.
void SurfaceLayers::planKept(const Target& t) {
    keepFrom_ = 0;
    useKept_ = 0;
    const bool sameOutput = kept_.size() == static_cast<size_t>(t.width) * t.height &&
                            keptWidth_ == t.width && keptClear_ == clearColor_;
    const size_t seen = samePrefix(layers_, drawnLayers_);  // as the last frame's first pass
    // The picture serves only if all of its layers open this frame in the same order. If more
    // layers than it holds have stayed the same, the test fails on purpose, so that a larger
    // picture can be considered below.
    if (sameOutput && !keptLayers_.empty() && seen <= keptLayers_.size() &&
        samePrefix(layers_, keptLayers_) == keptLayers_.size()) {
        useKept_ = keptLayers_.size();
        idleFrames_ = 0;
        return;
    }
    // Worth keeping when what stays the same blends over a good part of the
    // screen: copying a row back costs about what filling it does, a tinted
    // copy several times that.
    long blended = 0;
    for (size_t i = 0; i < seen; ++i) {
        const Layer& l = layers_[i];
        const long area = static_cast<long>(l.x1 - l.x0) * (l.y1 - l.y0);
        if (l.kind == Kind::BlendFill || l.kind == Kind::BlendCopy)
            blended += area;
        else if (l.kind == Kind::TintedCopy)
            blended += 3 * area;
    }
    // On 640 × 480 (307200 pixels), a tinted copy over a sixth of the screen is 51200 pixels,
    // counted as 153600, and twice that just reaches the limit.
    if (seen > 0 && 2 * blended >= static_cast<long>(t.width) * t.height) {
        kept_.resize(static_cast<size_t>(t.width) * t.height);
        // No row is valid yet. draw() sets each mark as it stores the row; one hidden by a later
        // opaque layer stays unmarked and is composed from its layers when needed.
        keptRows_.assign(static_cast<size_t>(t.height), 0);
        keptWidth_ = t.width;
        keptClear_ = clearColor_;
        keptLayers_.assign(layers_.begin(), layers_.begin() + static_cast<ptrdiff_t>(seen));
        keepFrom_ = seen;
        idleFrames_ = 0;
        return;
    }
    // Let the memory go once the screen has moved on.
    if (!kept_.empty() && ++idleFrames_ > kIdleFrames) {
        kept_ = {};
        keptRows_ = {};
        keptLayers_.clear();
    }
}

void SurfaceLayers::draw(const Target& t) {
    if (empty())
        return;
    // A clear touches every row. Without one the span starts out inverted and widens to the
    // layers' rows, so nothing outside them is touched.
    int top = clear_ ? 0 : t.height, bottom = clear_ ? t.height : 0;
    for (const Layer& l : layers_) {
        top = std::min(top, l.y0);
        bottom = std::max(bottom, l.y1);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, t.height);
    // A frame's first pass (it starts with the clear) may begin from the
    // picture kept of the layers that were the same last time.
    if (clear_)
        planKept(t);
    else
        keepFrom_ = useKept_ = 0;
    const size_t n = layers_.size();
    const size_t rowBytes = static_cast<size_t>(t.width) * 4;
    // Each band of rows lists the layers that cross it, in order, so that a
    // row looks only at those.
    const int bandCount = (bottom - top + kBandRows - 1) / kBandRows;
    if (bands_.size() < static_cast<size_t>(std::max(bandCount, 0)))
        bands_.resize(static_cast<size_t>(bandCount));
    for (int b = 0; b < bandCount; ++b)
        bands_[static_cast<size_t>(b)].clear();
    for (size_t i = 0; i < n; ++i) {
        const Layer& l = layers_[i];
        const int from = std::max(l.y0, top), to = std::min(l.y1, bottom);
        // With top = 0, a layer on rows 10 to 39 goes into bands 0, 1 and 2. Going through the
        // layers in queue order keeps each band's indices ascending, which the drawing below
        // relies on.
        for (int b = (from - top) / kBandRows; from < to && b <= (to - 1 - top) / kBandRows; ++b)
            bands_[static_cast<size_t>(b)].push_back(static_cast<uint32_t>(i));
    }
    // Bands whose layers are all as the target shows them are left alone
    // (but a pass that keeps a new picture draws all of its rows into it).
    const bool known = clear_ && drawnBandCount_ > 0 && keepFrom_ == 0 &&
                       drawnTarget_.pixels == t.pixels && drawnTarget_.pitch == t.pitch &&
                       drawnTarget_.width == t.width && drawnTarget_.height == t.height &&
                       drawnClear_ == clearColor_;
    bandLeftAlone_.assign(static_cast<size_t>(std::max(bandCount, 0)), 0);
    // All zero unless markRowsAsDrawn() says otherwise, so a pass over an unknown target draws
    // every row of its span.
    rowSame_.assign(static_cast<size_t>(t.height), 0);
    if (clear_)
        rowsLeftAlone_ = 0;
    for (int b = 0; known && b < bandCount; ++b)
        bandLeftAlone_[static_cast<size_t>(b)] = markRowsAsDrawn(static_cast<size_t>(b));
    for (int y = top; y < bottom; ++y) {
        uint32_t* const out = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
        const size_t bandIndex = static_cast<size_t>((y - top) / kBandRows);
        if (bandLeftAlone_[bandIndex]) {
            const int next = std::min(bottom, top + static_cast<int>(bandIndex + 1) * kBandRows);
            rowsLeftAlone_ += next - y;
            // The loop's own step then lands on the first row of the next band.
            y = next - 1;
            continue;
        }
        // In a band that changed, the rows that no change crosses.
        if (rowSame_[static_cast<size_t>(y)]) {
            ++rowsLeftAlone_;
            continue;
        }
        const std::vector<uint32_t>& band = bands_[bandIndex];
        // What lies under an opaque layer across the whole row is never seen.
        size_t first = 0;
        bool cleared = clear_, covered = clear_;
        // Searched from the top layer down, so the first hit hides the most. Only kinds that
        // replace pixels count; a blended one lets the row below show through.
        for (auto it = band.rbegin(); it != band.rend(); ++it) {
            const size_t i = *it;
            const Layer& l = layers_[i];
            if ((l.kind == Kind::Fill || l.kind == Kind::Copy || l.kind == Kind::Column) &&
                l.x0 <= 0 && l.x1 >= t.width && y >= l.y0 && y < l.y1) {
                first = i;
                cleared = false;
                covered = true;
                break;
            }
        }
        uint32_t* const row = out;
        uint32_t* const kept =
            kept_.empty() ? nullptr : kept_.data() + static_cast<ptrdiff_t>(y) * t.width;
        // Used only if no opaque layer above the kept ones hides them. The row then holds real
        // pixels, so drawing goes on with the first layer after the picture and no clear is
        // pending.
        if (useKept_ > first && keptRows_[static_cast<size_t>(y)]) {
            std::memcpy(row, kept, rowBytes);
            first = useKept_;
            cleared = false;
        }
        // A row drawn whole and all of one colour (the clear, a fill or a
        // column across it) is written only when a layer needs its pixels: a
        // picture blended over it next takes the colour as it goes, so that
        // each pixel is written once.
        bool plain = cleared;
        uint32_t plainColor = clearColor_;
        auto settle = [&] {
            if (plain)
                pixelrows::fill(row, t.width, plainColor);
            plain = false;
        };
        // The kept layers drawn: the row is kept as it is now.
        bool keep = keepFrom_ > first;
        auto keepRow = [&] {
            settle();
            std::memcpy(kept, row, rowBytes);
            keptRows_[static_cast<size_t>(y)] = 1;
            keep = false;
        };
        for (const uint32_t i : band) {
            if (i < first)
                continue;
            // Indices ascend, so the first layer at or past keepFrom_ finds the row with just the
            // kept layers in it. If no such layer crosses the row, it is stored after the loop.
            if (keep && i >= keepFrom_)
                keepRow();
            const Layer& l = layers_[i];
            if (y < l.y0 || y >= l.y1)
                continue;
            const int x0 = std::max(l.x0, 0), x1 = std::min(l.x1, t.width);
            if (x0 >= x1)
                continue;
            const int count = x1 - x0;
            // Finds the texel for output column x0. A layer starting at -3 is drawn from column 0,
            // so its first 3 texels are skipped.
            auto src = [&] {
                const ptrdiff_t r = l.rowMap ? l.rowMap[l.mapStart + (y - l.y0)] : y - l.y0;
                return l.src + r * l.pitch + (x0 - l.x0);
            };
            // Replaces a colour still pending, which is then never written.
            if ((l.kind == Kind::Fill || l.kind == Kind::Column) && count == t.width && covered) {
                plain = true;
                plainColor = l.kind == Kind::Fill ? l.color : l.src[y - l.y0];
                continue;
            }
            if (plain && l.kind == Kind::BlendCopy && l.runs) {
                // The colour, and the picture over it where it shows.
                const int32_t pictureRow =
                    l.rowMap ? l.rowMap[l.mapStart + (y - l.y0)] : l.picY + (y - l.y0);
                const uint32_t* const from = src();  // the texel for output x0
                const int shift = l.x0 - l.picX;     // output x of the picture's column 0
                const int32_t* b = l.runs->bounds.data();
                // Everything left of `done` is written. On a row 10 wide with runs [2, 4) and [7,
                // 9), it fills 0 to 2, blends 2 to 4, fills 4 to 7, blends 7 to 9, and the last
                // fill writes pixel 9.
                int done = 0;
                for (int32_t r = l.runs->first[static_cast<size_t>(pictureRow)],
                             end = l.runs->first[static_cast<size_t>(pictureRow) + 1];
                     r < end; ++r) {
                    const int a = std::max(x0, b[2 * r] + shift);
                    const int z = std::min(x1, b[2 * r + 1] + shift);
                    if (a < z) {
                        pixelrows::fill(row + done, a - done, plainColor);
                        pixelrows::blendOver(row + a, from + (a - x0), z - a, plainColor);
                        done = z;
                    }
                }
                // Goes to the row's end, not the layer's, because the pending colour covers the
                // full width.
                pixelrows::fill(row + done, t.width - done, plainColor);
                plain = false;
                continue;
            }
            settle();
            switch (l.kind) {
                case Kind::Fill:
                    pixelrows::fill(row + x0, count, l.color);
                    break;
                case Kind::BlendFill:
                    pixelrows::blendFill(row + x0, count, l.color, l.alpha);
                    break;
                case Kind::Copy:
                    std::memcpy(row + x0, src(), static_cast<size_t>(count) * 4);
                    break;
                case Kind::BlendCopy:
                    if (!l.runs) {
                        pixelrows::blend(row + x0, src(), count);
                        break;
                    }
                    {
                        // Only where the picture shows anything.
                        const int32_t pictureRow =
                            l.rowMap ? l.rowMap[l.mapStart + (y - l.y0)] : l.picY + (y - l.y0);
                        const uint32_t* const from = src();  // the texel for output x0
                        const int shift = l.x0 - l.picX;     // output x of the picture's column 0
                        const int32_t* b = l.runs->bounds.data();
                        for (int32_t r = l.runs->first[static_cast<size_t>(pictureRow)],
                                     end = l.runs->first[static_cast<size_t>(pictureRow) + 1];
                             r < end; ++r) {
                            // Runs span the whole picture, so each is moved to output columns and
                            // cut to the visible part. With shift = -5, the run [8, 12) becomes
                            // [3, 7).
                            const int a = std::max(x0, b[2 * r] + shift);
                            const int z = std::min(x1, b[2 * r + 1] + shift);
                            if (a < z)
                                pixelrows::blend(row + a, from + (a - x0), z - a);
                        }
                    }
                    break;
                case Kind::TintedCopy:
                    pixelrows::tinted(row + x0, src(), count, l.tint, l.blend);
                    break;
                case Kind::Column:
                    pixelrows::fill(row + x0, count, l.src[y - l.y0]);
                    break;
                case Kind::Triangle:
                    // Takes the start of the row, not row + x0, as drawRow() indexes by output
                    // column.
                    triangles_[static_cast<size_t>(l.triangle)].drawRow(row, y, x0, x1);
                    break;
            }
        }
        if (keep)
            keepRow();
        // A row that nothing had to read, such as one with only the clear, gets its colour here.
        settle();
    }
    // A first pass is what the target shows until something draws over it;
    // a later one draws over it.
    if (clear_) {
        drawnTarget_ = t;
        drawnClear_ = clearColor_;
        // Swapping hands over this pass's lists without copying. bands_ gets the older ones, whose
        // entries the next draw() clears; as they may outnumber the bands in use, the count is
        // stored apart.
        drawnLayers_.swap(layers_);
        drawnBands_.swap(bands_);
        drawnBandCount_ = static_cast<size_t>(std::max(bandCount, 0));
        // Rows left alone count as known too, since they were found to show the same layers.
        rowKnown_.assign(static_cast<size_t>(t.height), 1);
    } else {
        for (const Layer& l : layers_)
            forgetRows(l.y0, l.y1);
    }
    discard();
}

}  // namespace engine
