#include "elements/ElementLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"

namespace zelvor {

void ElementLines::prepare(engine::Array* array) {
    if (array_.get() == array && array && revision_ == array->getRevision())
        return;
    array_ = array;
    revision_ = array ? array->getRevision() : 0;
    entries_.clear();
    lines_.clear();
    for (auto* v : {&rowY_, &columnX_})
        v->clear();
    for (auto* v : {&rowLine_, &columnLine_, &otherLine_})
        v->clear();
    lineGround_.clear();
    lineEntry_.clear();
    if (!array)
        return;
    for (size_t i = 0; i < array->count(); ++i) {
        auto* element = dynamic_cast<BaseElementNode*>(array->getObjectAtIndex(i));
        if (!element)
            continue;
        const std::vector<Line>& lines = element->getLines();
        const bool ground = element->getTag() == kTagLine;
        const size_t first = lines_.size(), count = lines.size();
        uint64_t markBits = 0;
        if (count > 0 && first % 64 + count <= 64)
            markBits = (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << (first % 64);
        entries_.push_back(
            {element, i, first, count, lines.data(), lines.data() + count, ground, markBits});
        for (const Line& line : lines) {
            lineEntry_.push_back(static_cast<uint32_t>(entries_.size() - 1));
            lines_.emplace_back(line.p1, line.p2);
            lineGround_.push_back(ground);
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

void ElementLines::markNear(const engine::SegmentFan& fan, int reach, int groundReach,
                            const std::vector<float>& keys, const std::vector<uint32_t>& lines,
                            float key, float keyReach, Marks& marks) const {
    // fl(key − k) falls as k grows: the lines far below (or left) come first,
    // those far above (or right) last; only the ones between are asked.
    const auto from = std::partition_point(keys.begin(), keys.end(),
                                           [&](float k) { return key - k >= keyReach; });
    const auto to =
        std::partition_point(from, keys.end(), [&](float k) { return !(key - k <= -keyReach); });
    for (auto i = from - keys.begin(); i < to - keys.begin(); ++i)
        markOne(fan, reach, groundReach, lines[static_cast<size_t>(i)], marks);
}

void ElementLines::mark(const engine::SegmentFan& fan, int reach, int groundReach,
                        Marks& marks) const {
    marks.assign(lines_.size() / 64 + 1, 0);
    const engine::Vec2 a = fan.origin();
    markNear(fan, reach, groundReach, rowY_, rowLine_, a.y, fan.rowReach(), marks);
    markNear(fan, reach, groundReach, columnX_, columnLine_, a.x, fan.columnReach(), marks);
    for (const uint32_t line : otherLine_)
        markOne(fan, reach, groundReach, line, marks);
}

}  // namespace zelvor
