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
    // The same, leaving out lines that lie apart from every segment of the
    // fan (see Apart in the source): what is left still holds every line a
    // segment crosses, so a pass over it meets what a pass over mark()'s meets.
    void markCrossable(const engine::SegmentFan& fan, int reach, int groundReach,
                       Marks& marks) const;
    // What markCrossable marks, as a list in order, for the fan of a hero
    // that moves from pass to pass over lines that stay as they are. The
    // lines that may matter along its next few moves (taken as its fan's
    // origin going on as now, its vertical speed changing by up to `drift` a
    // pass) are gathered once, from those gathered for a wider stretch
    // around it, and asked again only while the fan stays where they hold.
    void crossable(const engine::SegmentFan& fan, int reach, int groundReach, float drift,
                   std::vector<uint32_t>& out) const;

  private:
    engine::RefPtr<engine::Array> array_;
    uint64_t revision_ = 0;
    uint64_t linesRevision_ = 0;
    std::vector<Entry> entries_;
    std::vector<engine::FanLine> lines_;
    // Asks those of `lines` (sorted by `keys`) that lie within `keyReach` of
    // `key`, each on its own.
    struct Box;
    class Apart;
    template <typename Keep>
    void markWith(const engine::SegmentFan& fan, int reach, int groundReach, Marks& marks,
                  const Keep& keep) const;
    template <typename Keep>
    void markNear(const engine::SegmentFan& fan, int reach, int groundReach,
                  const std::vector<float>& keys, const std::vector<uint32_t>& lines, float key,
                  float keyReach, size_t* hints, Marks& marks, const Keep& keep) const;
    template <typename Keep>
    void markOne(const engine::SegmentFan& fan, int reach, int groundReach, uint32_t line,
                 Marks& marks, const Keep& keep) const;

    // Lines exactly level (rows, by height) or upright (columns, by x), each
    // with its index, bounded as SegmentFan's rowReach needs: a pass asks
    // only those within the fan's reach, and every other line.
    std::vector<float> rowY_, columnX_;
    std::vector<uint32_t> rowLine_, columnLine_, otherLine_;
    // Where the last pass's lists of near lines began and ended.
    mutable size_t rowHints_[2] = {}, columnHints_[2] = {};
    // Each line's box and direction, for telling lines apart from a fan.
    struct Box {
        double minX, maxX, minY, maxY;
        double cdX, cdY;
        double size;  // |cd.x| + |cd.y|
        bool known;   // finite and in the range Apart is sure of
    };
    std::vector<Box> boxes_;
    double linesMinX_ = 0, linesMaxX_ = 0;  // the x the lines cover

    // Where a fan's origin may be, and how far its segments may reach, for
    // the gathered lines to hold: every other line is one segmentIntersect
    // refuses from there.
    struct Around {
        bool valid = false;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        float reachX = 0, reachY = 0;
        std::vector<uint32_t> lines;
    };
    mutable Around outer_, inner_;
    static bool holds(const Around& near, const Around& part);
    // `near` with the lines of `from` (all lines when null) that may matter there.
    void gather(Around& near, const std::vector<uint32_t>* from) const;
    bool mayMatter(const Around& near, uint32_t line) const;
    std::vector<uint8_t> lineGround_;  // whether each line is a ground line's
    std::vector<uint32_t> lineEntry_;
    std::vector<int> lineType_;
};

}  // namespace zelvor
