#pragma once
// Where small pictures go in the square pages they share. A page is cut into
// shelves, rows whose heights come in steps of 8, each with its free spans;
// a picture goes on the first shelf of about its height with room, or on a
// new shelf below the last. Each picture keeps a clear texel to its right and
// below it, so that sampling at its edge never reads a neighbour.

#include <optional>
#include <utility>
#include <vector>

namespace engine {

class PagePacker {
  public:
    struct Place {
        int page = 0, x = 0, y = 0;  // the picture's top left texel
    };

    explicit PagePacker(int pageSize) : pageSize_(pageSize) {}

    // A place for a w × h picture in the pages there are; nullopt when no
    // page has room (or it is wider than a page).
    std::optional<Place> place(int w, int h);
    // Adds an empty page; its index.
    int addPage();
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // Gives a w × h picture's place back.
    void release(const Place& place, int w, int h);

    // The texels a w × h picture keeps to itself, its margin included.
    static int takenWidth(int w) { return w + 1; }
    static int takenHeight(int h) { return (h + 1 + 7) / 8 * 8; }

  private:
    struct Shelf {
        int y, h;
        std::vector<std::pair<int, int>> free;  // [x0, x1)
    };
    struct Page {
        std::vector<Shelf> shelves;
        int nextY = 0;
    };
    std::optional<Place> placeIn(Page& page, int needW, int needH);
    int pageSize_;
    std::vector<Page> pages_;
};

}  // namespace engine
