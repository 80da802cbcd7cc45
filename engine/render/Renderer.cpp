/*
 * Records a frame's drawing as a list of commands and plays it back to the device in flush().
 * Shapes are stored in design points; flush() turns them into output pixels, drops what lies off
 * the output and gathers the rest into batches by texture and blend mode, so that fewer draw calls
 * are needed. A shape may join an earlier batch only when that cannot change what covers what.
 * Custom commands and render target changes draw all open batches first, which keeps their place
 * in the order.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/render/Texture.h"

namespace engine {

void Renderer::setViewGeometry(const Size& designSize, float scaleX, float scaleY) {
    designSize_ = designSize;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
}

// Output pixels per design point: an output 1920 wide over a design width of 960 gives 2. Without
// a device or a usable design size it falls back to 1, which also avoids dividing by zero.
Size Renderer::getPixelScale() const {
    if (!device_ || designSize_.width <= 0 || designSize_.height <= 0)
        return {1, 1};
    return {static_cast<float>(device_->pixelWidth()) / designSize_.width,
            static_cast<float>(device_->pixelHeight()) / designSize_.height};
}

void Renderer::addTriangles(Texture2D* texture, BlendMode blend, const WorldVertex* v, int count) {
    addShapes(Command::Kind::Triangles, texture, blend, v, count);
}

void Renderer::addQuads(Texture2D* texture, BlendMode blend, const WorldVertex* corners,
                        int count) {
    addShapes(Command::Kind::Quads, texture, blend, corners, count * 4);
}

// Here `count` is in vertices, not shapes: addQuads passes 8 for two quads.
void Renderer::addShapes(Command::Kind kind, Texture2D* texture, BlendMode blend,
                         const WorldVertex* v, int count) {
    if (count <= 0)
        return;
    // Merge into the previous command when it draws the same way.
    if (!commands_.empty()) {
        Command& last = commands_.back();
        // A command describes one unbroken stretch of vertices_, so it can only grow while it ends
        // where the array ends. A custom or target command in between has another kind and stops
        // the merge.
        if (last.kind == kind && last.texture == texture && last.blend == blend &&
            last.first + static_cast<size_t>(last.count) == vertices_.size()) {
            vertices_.insert(vertices_.end(), v, v + count);
            last.count += count;
            return;
        }
    }
    Command c;
    c.kind = kind;
    c.texture = texture;
    c.blend = blend;
    c.first = vertices_.size();
    c.count = count;
    vertices_.insert(vertices_.end(), v, v + count);
    commands_.push_back(std::move(c));
}

// The function runs during flush(), after everything recorded before it has been drawn and before
// anything recorded after it.
void Renderer::addCustomCommand(std::function<void()> fn) {
    Command c;
    c.kind = Command::Kind::Custom;
    c.fn = std::move(fn);
    commands_.push_back(std::move(c));
}

void Renderer::addSetRenderTarget(uint32_t target, bool clearTarget) {
    Command c;
    c.kind = Command::Kind::Target;
    c.target = target;
    c.clearTarget = clearTarget;
    commands_.push_back(std::move(c));
}

// Needs a design size other than zero, since it divides by it. The y axis turns over: with a
// design height of 640 and an output 1280 high, y = 160 becomes 1280 - 320 = 960 from the top.
Vertex Renderer::toPixels(const WorldVertex& w) const {
    Vertex v;
    const float px = device_ ? static_cast<float>(device_->pixelWidth()) : designSize_.width;
    const float py = device_ ? static_cast<float>(device_->pixelHeight()) : designSize_.height;
    v.x = w.pos.x * px / designSize_.width;
    v.y = py - w.pos.y * py / designSize_.height;
    v.u = w.u;
    v.v = w.v;
    v.color = w.color;
    return v;
}

namespace {

// Appends `count` shapes of `kind`, joining the last run when it is of that kind.
void addRun(std::vector<DrawRun>& runs, DrawRun::Kind kind, int count) {
    // Only the last run may grow, because runs consume the vertices in order. Quad, quad, triangle
    // gives two runs: 2 quads, then 1 triangle.
    if (!runs.empty() && runs.back().kind == kind)
        runs.back().count += count;
    else
        runs.push_back({kind, count});
}

}  // namespace

// Places the shapes gathered in run_, runShapes_ and runBoxes_ into a batch. Joining an older
// batch draws them before every batch opened after it, so the search goes from the newest
// backwards and stops at the first batch they overlap. With batches A and B open, new shapes that
// match A join it only if they are clear of B.
void Renderer::addToBatch(uint32_t texture, BlendMode blend) {
    // Looked for among the last few batches, and only as far as a bounded
    // number of overlap tests, so that a frame of many pieces stays cheap.
    constexpr size_t kBatchesBack = 8, kTestsBack = 4096;
    size_t tests = 0;
    auto overlaps = [&](const Batch& b) {
        // The count carries over from batch to batch, and going past the limit is treated as an
        // overlap, which ends the search. 64 boxes against 64 make 4096 tests and are still
        // compared; the next batch with any boxes goes over.
        tests += b.boxes.size() * runBoxes_.size();
        return tests > kTestsBack || std::any_of(b.boxes.begin(), b.boxes.end(), [&](const Box& o) {
                   return std::any_of(runBoxes_.begin(), runBoxes_.end(),
                                      [&](const Box& r) { return r.overlaps(o); });
               });
    };
    // With 10 batches open, j runs from 9 down to 2, which is 8 batches.
    for (size_t j = openBatches_; j-- > 0 && openBatches_ - j <= kBatchesBack;) {
        Batch& b = batches_[j];
        // The match is tested before the overlap, because shapes appended to a batch are drawn
        // after those already in it and may safely cover them.
        if (b.texture == texture && b.blend == blend) {
            b.vertices.insert(b.vertices.end(), run_.begin(), run_.end());
            for (const DrawRun& r : runShapes_)
                addRun(b.runs, r.kind, r.count);
            b.boxes.insert(b.boxes.end(), runBoxes_.begin(), runBoxes_.end());
            return;
        }
        if (overlaps(b))
            break;
    }
    // Entries past openBatches_ are left over from earlier use. They are filled again with assign,
    // which reuses their memory, so the list grows only when none is left.
    if (openBatches_ == batches_.size())
        batches_.emplace_back();
    Batch& b = batches_[openBatches_++];
    b.texture = texture;
    b.blend = blend;
    b.vertices.assign(run_.begin(), run_.end());
    b.runs.assign(runShapes_.begin(), runShapes_.end());
    b.boxes.assign(runBoxes_.begin(), runBoxes_.end());
}

// Draws the open batches in the order they were opened and closes them. Without a device they are
// closed undrawn and uncounted.
void Renderer::flushBatch() {
    for (size_t i = 0; i < openBatches_ && device_; ++i) {
        Batch& b = batches_[i];
        device_->draw({b.texture, b.blend, b.vertices, b.runs});
        ++drawCallsRunning_;
    }
    openBatches_ = 0;
}

namespace {

// Output pixels a triangle may touch; false when it lies wholly off the
// output (a level far below the view costs the device nothing).
struct Span {
    float x0, y0, x1, y1;
};
// Compares the triangle's bounding box with the output, so one that passes near a corner may be
// kept without showing. Touching an edge counts as on the output. `s` is filled in either way.
bool onOutput(const Vertex& a, const Vertex& b, const Vertex& d, float w, float h, Span& s) {
    s = {std::min({a.x, b.x, d.x}), std::min({a.y, b.y, d.y}), std::max({a.x, b.x, d.x}),
         std::max({a.y, b.y, d.y})};
    return !(s.x1 < 0 || s.x0 > w || s.y1 < 0 || s.y0 > h);
}

}  // namespace

// Needs a device; flush() checks for one before it calls this or placeTriangles.
void Renderer::placeQuads(const Command& c, const TexturePlace& place, bool paged) {
    const float w = static_cast<float>(device_->pixelWidth());
    const float h = static_cast<float>(device_->pixelHeight());
    for (int i = 0; i + 3 < c.count; i += 4) {
        Vertex q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = toPixels(vertices_[c.first + i + k]);
            if (paged) {
                // Moves the coordinates into the shared page: with u0 = 0.5 and su = 0.25, u = 1
                // becomes 0.75.
                q[k].u = place.u0 + q[k].u * place.su;
                q[k].v = place.v0 + q[k].v * place.sv;
            }
        }
        // Each of its triangles (a, b, c) (c, b, d) is kept when it shows;
        // a quad that keeps one is that triangle.
        Span s1, s2;
        const bool first = onOutput(q[0], q[1], q[2], w, h, s1);
        const bool second = onOutput(q[2], q[1], q[3], w, h, s2);
        if (first && second) {
            run_.insert(run_.end(), q, q + 4);
            addRun(runShapes_, DrawRun::Kind::Quads, 1);
        } else if (first) {
            run_.insert(run_.end(), q, q + 3);
            addRun(runShapes_, DrawRun::Kind::Triangles, 1);
        } else if (second) {
            // The second triangle's corners in the order (c, b, d), matching how a whole quad is
            // split.
            run_.insert(run_.end(), {q[2], q[1], q[3]});
            addRun(runShapes_, DrawRun::Kind::Triangles, 1);
        } else {
            continue;
        }
        // A box for each quad, a pixel wider all round.
        const Span s = first && second ? Span{std::min(s1.x0, s2.x0), std::min(s1.y0, s2.y0),
                                              std::max(s1.x1, s2.x1), std::max(s1.y1, s2.y1)}
                       : first         ? s1
                                       : s2;
        runBoxes_.push_back({s.x0 - 1, s.y0 - 1, s.x1 + 1, s.y1 + 1});
    }
}

void Renderer::placeTriangles(const Command& c, const TexturePlace& place, bool paged) {
    const float w = static_cast<float>(device_->pixelWidth());
    const float h = static_cast<float>(device_->pixelHeight());
    // A box for each two triangles, a pixel wider all round.
    Box box{w, h, 0, 0};
    // The box starts inside out, at {w, h, 0, 0}, so the first kept triangle sets all four sides.
    // `boxed` tells whether the current pair has kept one, so an inside-out box is never stored.
    bool boxed = false;
    for (int i = 0; i + 2 < c.count; i += 3) {
        Vertex a = toPixels(vertices_[c.first + i]);
        Vertex b = toPixels(vertices_[c.first + i + 1]);
        Vertex d = toPixels(vertices_[c.first + i + 2]);
        if (paged) {
            for (Vertex* p : {&a, &b, &d}) {
                p->u = place.u0 + p->u * place.su;
                p->v = place.v0 + p->v * place.sv;
            }
        }
        Span s;
        if (onOutput(a, b, d, w, h, s)) {
            run_.insert(run_.end(), {a, b, d});
            addRun(runShapes_, DrawRun::Kind::Triangles, 1);
            box = {std::min(box.x0, s.x0 - 1), std::min(box.y0, s.y0 - 1),
                   std::max(box.x1, s.x1 + 1), std::max(box.y1, s.y1 + 1)};
            boxed = true;
        }
        // i % 6 == 3 is the second triangle of a pair, and i + 5 >= c.count means no whole
        // triangle follows. Nine vertices give i = 0, 3, 6: one box after 3 and one after 6.
        if (boxed && (i % 6 == 3 || i + 5 >= c.count)) {
            runBoxes_.push_back(box);
            box = {w, h, 0, 0};
            boxed = false;
        }
    }
}

// Acts on the device at once and is not recorded, so to clip recorded shapes it has to be called
// from a custom command during flush(). Batches still open are drawn first, or the new rectangle
// would clip them too.
void Renderer::enableScissor(const Rect& viewRect) {
    flushBatch();
    if (!device_)
        return;
    // View pixels (frame points, origin bottom left) to output pixels.
    const float frameW = designSize_.width * scaleX_;
    const float frameH = designSize_.height * scaleY_;
    const float kx = device_->pixelWidth() / frameW;
    const float ky = device_->pixelHeight() / frameH;
    PixelRect r;
    r.x = static_cast<int>(viewRect.origin.x * kx);
    r.w = static_cast<int>(viewRect.size.width * kx);
    r.h = static_cast<int>(viewRect.size.height * ky);
    // The device wants the top edge measured from the top. With an output 1280 high and ky = 2, a
    // rectangle at y = 100 with height 50 starts at 1280 - 150 * 2 = 980.
    r.y =
        static_cast<int>(device_->pixelHeight() - (viewRect.origin.y + viewRect.size.height) * ky);
    device_->setScissor(&r);
}

// What was gathered under the rectangle must be drawn before it is lifted.
void Renderer::disableScissor() {
    flushBatch();
    if (device_)
        device_->setScissor(nullptr);
}

void Renderer::flush(const Color4B& clearColor) {
    drawCallsRunning_ = 0;
    if (device_)
        device_->beginFrame(clearColor);
    // Custom functions must not record new commands, as that could move commands_ while this loop
    // walks it. They run even without a device.
    for (Command& c : commands_) {
        switch (c.kind) {
            case Command::Kind::Quads:
            case Command::Kind::Triangles: {
                if (!device_)
                    break;
                uint32_t tex = c.texture ? c.texture->deviceId(device_) : 0;
                // Small pictures kept in a shared page batch together.
                const TexturePlace place = tex ? device_->placeOf(tex) : TexturePlace{};
                // A texture with a page of its own has its own id as the page, and its coordinates
                // stay as they are. Plain colour has 0 for both.
                const bool paged = place.page != tex;
                tex = place.page;
                run_.clear();
                runShapes_.clear();
                runBoxes_.clear();
                if (c.kind == Command::Kind::Quads)
                    placeQuads(c, place, paged);
                else
                    placeTriangles(c, place, paged);
                // Nothing is left when every shape was off the output, and then no batch is
                // opened.
                if (!run_.empty())
                    addToBatch(tex, c.blend);
                break;
            }
            case Command::Kind::Custom:
                flushBatch();
                if (c.fn)
                    c.fn();
                break;
            case Command::Kind::Target: {
                // Open batches belong to the target in use so far, so they go out before the
                // switch.
                flushBatch();
                const Color4B transparent{0, 0, 0, 0};
                if (device_)
                    device_->setRenderTarget(c.target, c.clearTarget ? &transparent : nullptr);
                break;
            }
        }
    }
    flushBatch();
    if (device_)
        device_->endFrame();
    // Published only once the frame is complete; until then drawCalls_ keeps the count of the
    // frame before.
    drawCalls_ = drawCallsRunning_;
    clear();
}

// Drops what was recorded without drawing it. batches_ keeps its entries for the next frame.
void Renderer::clear() {
    commands_.clear();
    vertices_.clear();
    openBatches_ = 0;
}

}  // namespace engine
