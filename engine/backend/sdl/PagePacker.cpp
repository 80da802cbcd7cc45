/*
 * Hands out rectangles by first fit: place() tries the pages in order, and placeIn() cuts the left
 * end off the first free span wide enough, or opens a new shelf at nextY. place() adds no page
 * itself, so on nullopt a caller may call addPage() and try again, which helps only if the picture
 * fits a page at all. release() works out the taken size from w and h again, so it needs the size
 * place() was given.
 */
#include "engine/backend/sdl/PagePacker.h"

#include <algorithm>

namespace engine {

std::optional<PagePacker::Place> PagePacker::placeIn(Page& page, int needW, int needH) {
    for (Shelf& shelf : page.shelves) {
        // Not on a shelf much taller than the picture: that room is kept for
        // the tall ones.
        if (shelf.h < needH || shelf.h > needH + needH / 2) {
            // A picture needing 16 rows takes a shelf of 16 or 24, but not one of 32.
            continue;
        }
        for (auto& span : shelf.free) {
            if (span.second - span.first >= needW) {
                const Place at{0, span.first, shelf.y};
                span.first += needW;
                // The place was copied out first, because erasing can invalidate span.
                std::erase_if(shelf.free, [](const auto& f) { return f.first >= f.second; });
                return at;
            }
        }
    }
    if (page.nextY + needH > pageSize_) {
        return std::nullopt;
    }
    page.shelves.push_back({page.nextY, needH, {{needW, pageSize_}}});
    const Place at{0, 0, page.nextY};
    page.nextY += needH;
    return at;
}

std::optional<PagePacker::Place> PagePacker::place(int w, int h) {
    const int needW = takenWidth(w), needH = takenHeight(h);
    if (w <= 0 || h <= 0 || needW > pageSize_ || needH > pageSize_) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (std::optional<Place> at = placeIn(pages_[i], needW, needH)) {
            at->page = static_cast<int>(i);
            return at;
        }
    }
    return std::nullopt;
}

int PagePacker::addPage() {
    pages_.emplace_back();
    return static_cast<int>(pages_.size()) - 1;
}

void PagePacker::release(const Place& place, int w, int h) {
    if (place.page < 0 || place.page >= pageCount()) {
        return;
    }
    const int needW = takenWidth(w), needH = takenHeight(h);
    for (Shelf& shelf : pages_[static_cast<size_t>(place.page)].shelves) {
        // Shelves of a page never overlap, so y alone identifies one.
        if (shelf.y != place.y || shelf.h < needH) {
            continue;
        }
        // Back among the free spans, joined with its neighbours.
        shelf.free.emplace_back(place.x, place.x + needW);
        std::sort(shelf.free.begin(), shelf.free.end());
        std::vector<std::pair<int, int>> joined;
        for (const auto& f : shelf.free) {
            // Touching spans merge, [0, 10) and [10, 30) into [0, 30); kept apart, they would
            // refuse a picture 20 wide.
            if (!joined.empty() && joined.back().second >= f.first) {
                joined.back().second = std::max(joined.back().second, f.second);
            } else {
                joined.push_back(f);
            }
        }
        shelf.free = std::move(joined);
        break;
    }
}

}  // namespace engine
