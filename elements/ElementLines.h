#pragma once
// The collision lines of an element array, laid out for the hero's pass:
// the elements in array order, each with its lines prepared for segment
// fans, and the lines laid out for a quick look that marks the few a fan can
// cross. Worked out again whenever the array or any element's lines change.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/Line.h"
#include "engine/core/RefPtr.h"
#include "engine/core/SegmentFan.h"
#include "engine/data/Value.h"

namespace zelvor {

class ElementLines {
  public:
    struct Entry {
        BaseElementNode* element;  // held by the array while its revision stays
        size_t index;              // its place in the array
        size_t first;              // its first line in line()
        size_t count;
        bool ground;  // a ground line, whose lines count from above only
    };

    // One bit per prepared line: whether a fan may cross it.
    using Marks = std::vector<uint64_t>;

    // Ready for `array` as it is now, its elements' lines as of
    // `linesRevision` (GameManager's count of line changes).
    void prepare(engine::Array* array, uint64_t linesRevision);
    bool isFor(const engine::Array* array) const { return array_.get() == array; }

    const std::vector<Entry>& entries() const { return entries_; }
    const engine::FanLine& line(size_t i) const { return lines_[i]; }
    // The entry whose lines include line i.
    size_t entryOf(size_t i) const { return lineEntry_[i]; }
    // Line i's type (kLineSolid, kLinePickup ...).
    int lineType(size_t i) const { return lineType_[i]; }

    // Marks, line by line, whether `fan` may cross it (SegmentFan::mayCross):
    // lines of ground lines for the fan's segment `groundReach`, all others
    // for `reach`. `marks` gets a word for every 64 lines; it must come in
    // all clear (as a pass that clears each word it reads leaves it), so that
    // the words need no clearing here.
    void mark(const engine::SegmentFan& fan, int reach, int groundReach, Marks& marks) const;

  private:
    engine::RefPtr<engine::Array> array_;
    uint64_t revision_ = 0;
    uint64_t linesRevision_ = 0;
    std::vector<Entry> entries_;
    std::vector<engine::FanLine> lines_;
    // Asks those of `lines` (sorted by `keys`) that lie within `keyReach` of
    // `key`, each on its own.
    void markNear(const engine::SegmentFan& fan, int reach, int groundReach,
                  const std::vector<float>& keys, const std::vector<uint32_t>& lines, float key,
                  float keyReach, size_t* hints, Marks& marks) const;
    void markOne(const engine::SegmentFan& fan, int reach, int groundReach, uint32_t line,
                 Marks& marks) const;

    // Lines exactly level (rows, by height) or upright (columns, by x), each
    // with its index, bounded as SegmentFan's rowReach needs: a pass asks
    // only those within the fan's reach, and every other line.
    std::vector<float> rowY_, columnX_;
    std::vector<uint32_t> rowLine_, columnLine_, otherLine_;
    // Where the last pass's lists of near lines began and ended.
    mutable size_t rowHints_[2] = {}, columnHints_[2] = {};
    std::vector<uint8_t> lineGround_;  // whether each line is a ground line's
    std::vector<uint32_t> lineEntry_;
    std::vector<int> lineType_;
};

}  // namespace zelvor
