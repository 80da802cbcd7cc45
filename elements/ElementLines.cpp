#include "elements/ElementLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void ElementLines::markOne(const engine::SegmentFan& fan, int reach, int groundReach, uint32_t line,
                           Marks& marks) const {
    engine::SegmentFan::LineQuery q;
    if (fan.mayCross(lines_[line], lineGround_[line] ? groundReach : reach, q))
        marks[line / 64] |= uint64_t{1} << (line % 64);
}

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

void ElementLines::markNear(const engine::SegmentFan& fan, int reach, int groundReach,
                            const std::vector<float>& keys, const std::vector<uint32_t>& lines,
                            float key, float keyReach, size_t* hints, Marks& marks) const {
    // fl(key − k) falls as k grows: the lines far below (or left) come first,
    // those far above (or right) last; only the ones between are asked.
    const size_t from =
        partitionNear(keys, 0, hints[0], [&](float k) { return key - k >= keyReach; });
    const size_t to =
        partitionNear(keys, from, hints[1], [&](float k) { return !(key - k <= -keyReach); });
    for (size_t i = from; i < to; ++i)
        markOne(fan, reach, groundReach, lines[i], marks);
}

void ElementLines::mark(const engine::SegmentFan& fan, int reach, int groundReach,
                        Marks& marks) const {
    marks.resize(lines_.size() / 64 + 1);
    const engine::Vec2 a = fan.origin();
    markNear(fan, reach, groundReach, rowY_, rowLine_, a.y, fan.rowReach(), rowHints_, marks);
    markNear(fan, reach, groundReach, columnX_, columnLine_, a.x, fan.columnReach(), columnHints_,
             marks);
    for (const uint32_t line : otherLine_)
        markOne(fan, reach, groundReach, line, marks);
}

}  // namespace zelvor
