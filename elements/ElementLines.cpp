#include "elements/ElementLines.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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
    for (auto* v : {&cx_, &cy_, &cdx_, &cdy_, &spanX_, &spanY_})
        v->clear();
    ground_.clear();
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
            const engine::FanLine& l = lines_.emplace_back(line.p1, line.p2);
            cx_.push_back(l.c.x);
            cy_.push_back(l.c.y);
            cdx_.push_back(l.cd.x);
            cdy_.push_back(l.cd.y);
            spanX_.push_back(l.spanX);
            spanY_.push_back(l.spanY);
            ground_.push_back(ground ? -1 : 0);
        }
    }
    // Whole groups of four for the sweep; what the padding marks is never read.
    while (cx_.size() % 4 != 0) {
        for (auto* v : {&cx_, &cy_, &cdx_, &cdy_, &spanX_, &spanY_})
            v->push_back(0);
        ground_.push_back(0);
    }
}

void ElementLines::mark(const engine::SegmentFan& fan, int reach, int groundReach,
                        Marks& marks) const {
    // Four lines at a time, with the arithmetic of SegmentFan::mayCross lane
    // by lane (vector lanes round as single floats do).
    using Float4 = float __attribute__((vector_size(16)));
    using Int4 = int32_t __attribute__((vector_size(16)));
    const size_t n = cx_.size();  // padded to whole groups of four
    marks.resize(n / 64 + 1);
    const engine::Vec2 a = fan.origin();
    const float rx = fan.reachX(reach), groundRx = fan.reachX(groundReach);
    const float ry = fan.reachY(reach), groundRy = fan.reachY(groundReach);
    const Float4 ax = {a.x, a.x, a.x, a.x};
    const Float4 ay = {a.y, a.y, a.y, a.y};
    const Float4 rxAll = {rx, rx, rx, rx}, rxGround = {groundRx, groundRx, groundRx, groundRx};
    const Float4 ryAll = {ry, ry, ry, ry}, ryGround = {groundRy, groundRy, groundRy, groundRy};
    const float* const cx = cx_.data();
    const float* const cy = cy_.data();
    const float* const cdx = cdx_.data();
    const float* const cdy = cdy_.data();
    const float* const spanX = spanX_.data();
    const float* const spanY = spanY_.data();
    const int32_t* const ground = ground_.data();
    uint64_t* const out = marks.data();
    auto load = [](const float* p) {
        Float4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    uint64_t word = 0;
    for (size_t i = 0; i < n; i += 4) {
        const Float4 cax = ax - load(cx + i);
        const Float4 cay = ay - load(cy + i);
        const Float4 along = load(cdx + i) * cay - load(cdy + i) * cax;
        Int4 groundLanes;
        std::memcpy(&groundLanes, ground + i, sizeof groundLanes);
        const Float4 reachX = groundLanes ? rxGround : rxAll;
        const Float4 reachY = groundLanes ? ryGround : ryAll;
        const Float4 bound = reachX * load(spanY + i) + reachY * load(spanX + i);
        Int4 bits;
        std::memcpy(&bits, &along, sizeof bits);
        bits &= 0x7fffffff;  // |along|
        Float4 size;
        std::memcpy(&size, &bits, sizeof size);
        // Set where the line is turned away; a NaN compares false and stays in.
        const Int4 away = size > bound;
#if defined(__SSE__)
        const auto turnedAway =
            static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(away)));
#else
        const auto turnedAway =
            static_cast<unsigned>((away[0] & 1) | (away[1] & 2) | (away[2] & 4) | (away[3] & 8));
#endif
        word |= static_cast<uint64_t>(~turnedAway & 0xF) << (i % 64);
        if ((i + 4) % 64 == 0) {
            out[i / 64] = word;
            word = 0;
        }
    }
    if (n % 64 != 0)
        out[n / 64] = word;
    else
        out[n / 64] = 0;
}

}  // namespace zelvor
