#include "elements/ElementLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"

namespace zelvor {

void ElementLines::prepare(engine::Array* array, uint64_t linesRevision) {
    if (array_.get() == array && array && revision_ == array->getRevision() &&
        linesRevision_ == linesRevision)
        return;
    array_ = array;
    revision_ = array ? array->getRevision() : 0;
    linesRevision_ = linesRevision;
    entries_.clear();
    lines_.clear();
    for (auto* v : {&rowY_, &columnX_})
        v->clear();
    for (auto* v : {&rowLine_, &columnLine_, &otherLine_})
        v->clear();
    boxes_.clear();
    for (Around* near : {&outer_, &inner_}) {
        near->valid = false;
        near->lines.clear();
    }
    lineGround_.clear();
    lineEntry_.clear();
    lineType_.clear();
    if (!array)
        return;
    for (size_t i = 0; i < array->count(); ++i) {
        auto* element = dynamic_cast<BaseElementNode*>(array->getObjectAtIndex(i));
        if (!element)
            continue;
        const std::vector<Line>& lines = element->getLines();
        const bool ground = element->getTag() == kTagLine;
        const size_t first = lines_.size(), count = lines.size();
        entries_.push_back({element, i, first, count, ground});
        for (const Line& line : lines) {
            lineEntry_.push_back(static_cast<uint32_t>(entries_.size() - 1));
            lines_.emplace_back(line.p1, line.p2);
            lineGround_.push_back(ground);
            lineType_.push_back(line.type);
        }
    }

    std::vector<std::pair<float, uint32_t>> rows, columns;
    boxes_.reserve(lines_.size());
    for (const engine::FanLine& l : lines_) {
        auto inRange = [](float v) { return std::fabs(v) <= 0x1p30f; };
        const double cx = l.c.x, cy = l.c.y, dx = l.d.x, dy = l.d.y;
        boxes_.push_back({std::min(cx, dx), std::max(cx, dx), std::min(cy, dy), std::max(cy, dy),
                          l.cd.x, l.cd.y, std::fabs(double{l.cd.x}) + std::fabs(double{l.cd.y}),
                          inRange(l.c.x) && inRange(l.c.y) && inRange(l.d.x) && inRange(l.d.y) &&
                              inRange(l.cd.x) && inRange(l.cd.y) && !l.cdZero});
    }
    linesMinX_ = linesMaxX_ = 0;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        linesMinX_ = i == 0 ? boxes_[i].minX : std::min(linesMinX_, boxes_[i].minX);
        linesMaxX_ = i == 0 ? boxes_[i].maxX : std::max(linesMaxX_, boxes_[i].maxX);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        const engine::FanLine& l = lines_[i];
        const bool bounded = std::isfinite(l.spanX) && std::isfinite(l.spanY);
        const auto index = static_cast<uint32_t>(i);
        if (bounded && l.cd.y == 0)
            rows.emplace_back(l.c.y, index);
        else if (bounded && l.cd.x == 0)
            columns.emplace_back(l.c.x, index);
        else
            otherLine_.push_back(index);
    }
    std::sort(rows.begin(), rows.end());
    std::sort(columns.begin(), columns.end());
    for (const auto& [y, i] : rows) {
        rowY_.push_back(y);
        rowLine_.push_back(i);
    }
    for (const auto& [x, i] : columns) {
        columnX_.push_back(x);
        columnLine_.push_back(i);
    }
}

template <typename Keep>
void ElementLines::markOne(const engine::SegmentFan& fan, int reach, int groundReach, uint32_t line,
                           Marks& marks, const Keep& keep) const {
    engine::SegmentFan::LineQuery q;
    if (fan.mayCross(lines_[line], lineGround_[line] ? groundReach : reach, q) && keep(line))
        marks[line / 64] |= uint64_t{1} << (line % 64);
}

// Lines well apart from a fan, which segmentIntersect refuses for every one
// of its segments. Its parameters along the two segments come out of
// roundings that move them by less than 2^-14 of the distances between the
// points involved, as long as the segments are not close to parallel (the
// sine between them at least 1/64, measured with |x| + |y| lengths, which
// only makes it stricter); a line is called apart only with a gap of a point
// and 2^-8 of those distances between its box and the fan's. A level or
// upright line needs no such angle: one of its two products is exactly zero,
// so the parameter across it is off by a part in 2^22 whatever the angle,
// and the one along it by 2^-21 of the distances; a segment parallel to it
// has a denominator of exactly zero and is refused whatever the gap.
// Everything else is left to the pass.
class ElementLines::Apart {
  public:
    explicit Apart(const engine::SegmentFan& fan) : usable_(fan.bounded()) {
        const engine::Vec2& a = fan.origin();
        minX_ = maxX_ = a.x;
        minY_ = maxY_ = a.y;
        count_ = fan.count();
        for (int i = 0; i < count_; ++i) {
            const engine::Vec2& ab = fan.segment(i);
            abX_[i] = ab.x;
            abY_[i] = ab.y;
            abSize_[i] = std::fabs(abX_[i]) + std::fabs(abY_[i]);
            minX_ = std::min(minX_, a.x + abX_[i]);
            maxX_ = std::max(maxX_, a.x + abX_[i]);
            minY_ = std::min(minY_, a.y + abY_[i]);
            maxY_ = std::max(maxY_, a.y + abY_[i]);
        }
    }

    bool operator()(const Box& b) const {
        if (!usable_ || !b.known)
            return false;
        const double gap = std::max(std::max(b.minX - maxX_, minX_ - b.maxX),
                                    std::max(b.minY - maxY_, minY_ - b.maxY));
        if (!(gap > 1))
            return false;
        const double extent = std::max(std::max(maxX_, b.maxX) - std::min(minX_, b.minX),
                                       std::max(maxY_, b.maxY) - std::min(minY_, b.minY));
        if (!(gap > 1 + extent * 0x1p-8))
            return false;
        if (b.cdX == 0 || b.cdY == 0)
            return true;
        for (int i = 0; i < count_; ++i) {
            if ((b.cdY == 0 && abY_[i] == 0) || (b.cdX == 0 && abX_[i] == 0))
                continue;
            const double sine = std::fabs(abX_[i] * b.cdY - abY_[i] * b.cdX);
            if (!(sine >= abSize_[i] * b.size * 0x1p-6))
                return false;
        }
        return true;
    }

  private:
    bool usable_;
    int count_ = 0;
    double minX_, maxX_, minY_, maxY_;
    double abX_[engine::SegmentFan::kMaxSegments] = {};
    double abY_[engine::SegmentFan::kMaxSegments] = {};
    double abSize_[engine::SegmentFan::kMaxSegments] = {};
};

namespace {

// std::partition_point over sorted keys for a predicate that holds for a
// prefix, started from where the last pass found it: the hero moves a few
// points a frame, so the answer is usually there or a step or two away.
template <typename Pred>
size_t partitionNear(const std::vector<float>& keys, size_t from, size_t& hint, Pred pred) {
    constexpr int kSteps = 4;
    const size_t n = keys.size();
    size_t i = std::clamp(hint, from, n);
    // The answer is the place with pred holding just before it and failing at it.
    for (int steps = 0; steps <= kSteps; ++steps) {
        if (i != from && !pred(keys[i - 1])) {
            --i;
        } else if (i != n && pred(keys[i])) {
            ++i;
        } else {
            hint = i;
            return i;
        }
    }
    i = static_cast<size_t>(
        std::partition_point(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end(), pred) -
        keys.begin());
    hint = i;
    return i;
}

}  // namespace

template <typename Keep>
void ElementLines::markNear(const engine::SegmentFan& fan, int reach, int groundReach,
                            const std::vector<float>& keys, const std::vector<uint32_t>& lines,
                            float key, float keyReach, size_t* hints, Marks& marks,
                            const Keep& keep) const {
    // fl(key − k) falls as k grows: the lines far below (or left) come first,
    // those far above (or right) last; only the ones between are asked.
    const size_t from =
        partitionNear(keys, 0, hints[0], [&](float k) { return key - k >= keyReach; });
    const size_t to =
        partitionNear(keys, from, hints[1], [&](float k) { return !(key - k <= -keyReach); });
    for (size_t i = from; i < to; ++i)
        markOne(fan, reach, groundReach, lines[i], marks, keep);
}

template <typename Keep>
void ElementLines::markWith(const engine::SegmentFan& fan, int reach, int groundReach, Marks& marks,
                            const Keep& keep) const {
    marks.resize(lines_.size() / 64 + 1);
    const engine::Vec2 a = fan.origin();
    markNear(fan, reach, groundReach, rowY_, rowLine_, a.y, fan.rowReach(), rowHints_, marks, keep);
    markNear(fan, reach, groundReach, columnX_, columnLine_, a.x, fan.columnReach(), columnHints_,
             marks, keep);
    for (const uint32_t line : otherLine_)
        markOne(fan, reach, groundReach, line, marks, keep);
}

void ElementLines::mark(const engine::SegmentFan& fan, int reach, int groundReach,
                        Marks& marks) const {
    markWith(fan, reach, groundReach, marks, [](uint32_t) { return true; });
}

void ElementLines::markCrossable(const engine::SegmentFan& fan, int reach, int groundReach,
                                 Marks& marks) const {
    const Apart apart(fan);
    markWith(fan, reach, groundReach, marks, [&](uint32_t line) { return !apart(boxes_[line]); });
}

void ElementLines::crossable(const engine::SegmentFan& fan, int reach, int groundReach, float drift,
                             std::vector<uint32_t>& out) const {
    out.clear();
    const engine::Vec2& a = fan.origin();
    const float rx = fan.reachX(engine::SegmentFan::kAll);
    const float ry = fan.reachY(engine::SegmentFan::kAll);
    const bool bounded = fan.bounded();
    const Around& in = inner_;
    if (!(in.valid && bounded && a.x >= in.minX && a.x <= in.maxX && a.y >= in.minY &&
          a.y <= in.maxY && rx <= in.reachX && ry <= in.reachY)) {
        if (!bounded) {
            // Out of the range the bounds hold for: every line, every pass.
            inner_.valid = outer_.valid = false;
            inner_.lines.resize(lines_.size());
            for (uint32_t i = 0; i < lines_.size(); ++i)
                inner_.lines[i] = i;
        } else {
            // The next few moves as the hero goes now: the sides' segments
            // hold its vertical speed, the upward one its horizontal speed.
            const double vx = fan.count() > 2 ? fan.segment(2).x : 0;
            const double vy = fan.count() > 0 ? fan.segment(0).y : 0;
            constexpr double moves = 8;
            const double g = std::fabs(double{drift});
            const double dx = moves * vx;
            const double dy = moves * vy;
            const double fall = g * moves * (moves + 1) / 2;
            Around next;
            next.valid = true;
            next.minX = a.x + std::min(0.0, dx) - 1;
            next.maxX = a.x + std::max(0.0, dx) + 1;
            next.minY = a.y + std::min(0.0, dy) - fall - 1;
            next.maxY = a.y + std::max(0.0, dy + fall) + 1;
            next.reachX = rx + 1;
            next.reachY = static_cast<float>(ry + g * moves * 1.01 + 1);
            if (!holds(outer_, next)) {
                // A wider stretch, so that its lines serve many gatherings.
                constexpr double kWide = 160;
                outer_.valid = true;
                outer_.minX = next.minX - kWide;
                outer_.maxX = next.maxX + kWide;
                outer_.minY = next.minY - kWide;
                outer_.maxY = next.maxY + kWide;
                outer_.reachX = next.reachX + 24;
                outer_.reachY = next.reachY + 24;
                gather(outer_, nullptr);
            }
            next.lines = std::move(inner_.lines);  // keeps its room
            inner_ = std::move(next);
            gather(inner_, &outer_.lines);
        }
    }
    // Most passes turn every gathered line away by its reach alone.
    std::optional<Apart> apart;
    for (const uint32_t line : inner_.lines) {
        engine::SegmentFan::LineQuery q;
        if (!fan.mayCross(lines_[line], lineGround_[line] ? groundReach : reach, q))
            continue;
        if (!apart)
            apart.emplace(fan);
        if (!(*apart)(boxes_[line]))
            out.push_back(line);
    }
}

bool ElementLines::holds(const Around& near, const Around& part) {
    return near.valid && part.valid && part.minX >= near.minX && part.maxX <= near.maxX &&
           part.minY >= near.minY && part.maxY <= near.maxY && part.reachX <= near.reachX &&
           part.reachY <= near.reachY;
}

void ElementLines::gather(Around& near, const std::vector<uint32_t>* from) const {
    near.lines.clear();
    if (from) {
        for (const uint32_t line : *from) {
            if (mayMatter(near, line))
                near.lines.push_back(line);
        }
        return;
    }
    // Level lines beyond this from the reached box in height are apart from
    // it: their gap outgrows a point and 2^-8 of any extent they span with it.
    const double boxW = near.maxX - near.minX + 2.0 * near.reachX;
    const double boxH = near.maxY - near.minY + 2.0 * near.reachY;
    const double spanX = std::max(linesMaxX_, near.maxX + near.reachX) -
                         std::min(linesMinX_, near.minX - near.reachX);
    const double band = (1 + (spanX + boxW + boxH) * 0x1p-8) / (1 - 0x1p-8) + 1;
    const double low = near.minY - near.reachY - band;
    const double high = near.maxY + near.reachY + band;
    const auto first = static_cast<size_t>(
        std::lower_bound(rowY_.begin(), rowY_.end(), low,
                         [](float y, double v) { return static_cast<double>(y) < v; }) -
        rowY_.begin());
    for (size_t i = first; i < rowY_.size() && rowY_[i] <= high; ++i) {
        if (mayMatter(near, rowLine_[i]))
            near.lines.push_back(rowLine_[i]);
    }
    for (const std::vector<uint32_t>* list : {&columnLine_, &otherLine_}) {
        for (const uint32_t line : *list) {
            if (mayMatter(near, line))
                near.lines.push_back(line);
        }
    }
    std::sort(near.lines.begin(), near.lines.end());
}

bool ElementLines::mayMatter(const Around& near, uint32_t line) const {
    const Box& b = boxes_[line];
    const engine::FanLine& l = lines_[line];
    if (!b.known || !std::isfinite(l.spanX) || !std::isfinite(l.spanY))
        return true;
    // Every fan from the box reaching no further than allowed lies in this.
    const double minX = near.minX - near.reachX, maxX = near.maxX + near.reachX;
    const double minY = near.minY - near.reachY, maxY = near.maxY + near.reachY;
    if (b.cdX == 0 || b.cdY == 0) {
        // Level and upright lines: apart from every such fan (see Apart).
        const double gap = std::max(std::max(b.minX - maxX, minX - b.maxX),
                                    std::max(b.minY - maxY, minY - b.maxY));
        const double extent = std::max(std::max(maxX, b.maxX) - std::min(minX, b.minX),
                                       std::max(maxY, b.maxY) - std::min(minY, b.minY));
        // Close to the box, it is as good as in reach of it.
        return !(gap > 1 + extent * 0x1p-8);
    }
    // mayCross turns a line away when |cross(cd, a − c)| outgrows
    // reachX·spanY + reachY·spanX. That cross is linear in the origin a, so
    // over the box it is least and most at corners, and nearest zero there
    // or nowhere, where it changes sign; its roundings and the bound's are
    // far inside the slack added here.
    const double cx = l.c.x, cy = l.c.y;
    const double loY = near.minY - cy, hiY = near.maxY - cy;
    const double loX = near.minX - cx, hiX = near.maxX - cx;
    const double least =
        (b.cdX > 0 ? b.cdX * loY : b.cdX * hiY) - (b.cdY > 0 ? b.cdY * hiX : b.cdY * loX);
    const double most =
        (b.cdX > 0 ? b.cdX * hiY : b.cdX * loY) - (b.cdY > 0 ? b.cdY * loX : b.cdY * hiX);
    const double far = std::fabs(b.cdX) * std::max(std::fabs(loY), std::fabs(hiY)) +
                       std::fabs(b.cdY) * std::max(std::fabs(loX), std::fabs(hiX));
    const double nearest = least > 0 ? least : most < 0 ? -most : 0;
    const double bound =
        static_cast<double>(near.reachX) * l.spanY + static_cast<double>(near.reachY) * l.spanX;
    return !(nearest - far * 0x1p-16 > bound * (1 + 0x1p-16) + 0x1p-40);
}

}  // namespace zelvor
