/*
 * Packs frames into one atlas image on shelves, and writes and reads the property list that
 * records each frame's rectangle. A layout is made from sizes alone, and its rectangles are scaled
 * to pixels only when the image is built, so one layout can serve several scales. Sizes, frames,
 * names and rectangles are matched by index, so callers must keep them in the same order.
 */
#include "Atlas.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace assetgen {

// Each frame takes a cell padded on all four sides, but its returned rectangle leaves the padding
// out. With width 100 and padding 2, sizes 60x20 and 30x10 make cells 64 and 34 wide, which share
// a shelf: the frames land at (2, 2) and (66, 2), and the height is 24.
ShelfLayout packShelves(const std::vector<AtlasRect>& sizes, int width, int padding) {
    ShelfLayout out;
    out.width = width;
    out.rects.resize(sizes.size());
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first (then widest, then by input order, so the layout is stable).
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].h != sizes[b].h) {
            return sizes[a].h > sizes[b].h;
        }
        return sizes[a].w > sizes[b].w;
    });
    int x = 0, y = 0, shelfHeight = 0;
    for (size_t i : order) {
        int cw = sizes[i].w + 2 * padding, ch = sizes[i].h + 2 * padding;
        // Without x > 0, a cell wider than the atlas would start a new shelf even when already at
        // the left edge.
        if (x + cw > width && x > 0) {
            y += shelfHeight;
            x = 0;
            shelfHeight = 0;
        }
        out.rects[i] = {x + padding, y + padding, sizes[i].w, sizes[i].h};
        x += cw;
        shelfHeight = std::max(shelfHeight, ch);
    }
    // The last shelf is never added to y in the loop; empty input gives height 0.
    out.height = y + shelfHeight;
    return out;
}

// The widest frame exactly fills a shelf, so no cell overruns the width.
ShelfLayout layoutAtlas(const std::vector<AtlasRect>& pointSizes) {
    int widest = 0;
    for (const AtlasRect& r : pointSizes) {
        widest = std::max(widest, r.w);
    }
    return packShelves(pointSizes, widest + 2 * kAtlasPadding, kAtlasPadding);
}

// Each image must be non-empty and measure its rectangle times scale, because the loops follow the
// image's own size.
Image buildAtlasImage(const ShelfLayout& layout, const std::vector<AtlasFrame>& frames, int scale) {
    Image atlas(layout.width * scale, layout.height * scale);
    const int pad = kAtlasPadding * scale;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Image& src = frames[i].image;
        const AtlasRect& r = layout.rects[i];
        int ox = r.x * scale, oy = r.y * scale;
        // Running pad pixels past each side fills the padding with the frame's own colours, so
        // filtered sampling at an edge doesn't pick up a neighbour.
        for (int y = -pad; y < src.height() + pad; ++y) {
            int sy;
            if (frames[i].tilesVertically) {
                // C++ keeps the sign in %, hence the second step: for height 512, y = -2 gives -2,
                // then 510, a row near the bottom.
                sy = (y % src.height() + src.height()) % src.height();
            } else {
                sy = std::clamp(y, 0, src.height() - 1);
            }
            for (int x = -pad; x < src.width() + pad; ++x) {
                int sx = std::clamp(x, 0, src.width() - 1);
                atlas.at(ox + x, oy + y) = src.at(sx, sy);
            }
        }
    }
    return atlas;
}

std::string atlasPlist(const std::string& textureName, const std::vector<std::string>& names,
                       const std::vector<AtlasRect>& rects) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
        << "    <key>texture</key>\n    <string>" << textureName << "</string>\n"
        << "    <key>frames</key>\n    <dict>\n";
    // Sorted by name so the file is easy to read and diff.
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of names, so each name still finds its rectangle.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    for (size_t i : order) {
        const AtlasRect& r = rects[i];
        out << "        <key>" << names[i] << "</key>\n        <dict>\n"
            << "            <key>x</key><string>" << r.x << "</string>\n"
            << "            <key>y</key><string>" << r.y << "</string>\n"
            << "            <key>w</key><string>" << r.w << "</string>\n"
            << "            <key>h</key><string>" << r.h << "</string>\n"
            << "        </dict>\n";
    }
    out << "    </dict>\n</dict>\n</plist>\n";
    return out.str();
}

namespace {

// The value element that follows a <key> in a plist dictionary.
pugi::xml_node valueAfter(pugi::xml_node key) {
    pugi::xml_node v = key.next_sibling();
    while (v && v.type() != pugi::node_element) {
        v = v.next_sibling();
    }
    return v;
}

// Accepts a value only if its whole text is a decimal number; out is unchanged on failure.
bool readInt(pugi::xml_node dict, const char* name, int& out) {
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
        if (std::string(k.text().get()) == name) {
            pugi::xml_node v = valueAfter(k);
            if (!v) {
                return false;
            }
            char* end = nullptr;
            std::string text = v.text().get();
            long value = std::strtol(text.c_str(), &end, 10);
            // Empty text needs its own test, since end then already points at the terminator.
            if (text.empty() || *end != '\0') {
                return false;
            }
            out = static_cast<int>(value);
            return true;
        }
    }
    return false;
}

}  // namespace

// Frames are added to what the map holds, and a failure midway leaves those already read.
bool readAtlasPlist(const std::string& path, std::string& texture,
                    std::map<std::string, AtlasRect>& frames) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed) {
        std::fprintf(stderr, "zelvor_assetgen: %s does not parse: %s\n", path.c_str(),
                     parsed.description());
        return false;
    }
    // A missing element yields a null node whose children are null too, so a wrong root ends at
    // the "frames" check below.
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node frameDict;
    for (pugi::xml_node k = root.child("key"); k; k = k.next_sibling("key")) {
        std::string name = k.text().get();
        if (name == "texture") {
            texture = valueAfter(k).text().get();
        } else if (name == "frames") {
            frameDict = valueAfter(k);
        }
    }
    if (!frameDict) {
        std::fprintf(stderr, "zelvor_assetgen: %s has no \"frames\"\n", path.c_str());
        return false;
    }
    for (pugi::xml_node k = frameDict.child("key"); k; k = k.next_sibling("key")) {
        AtlasRect r;
        pugi::xml_node d = valueAfter(k);
        if (!readInt(d, "x", r.x) || !readInt(d, "y", r.y) || !readInt(d, "w", r.w) ||
            !readInt(d, "h", r.h)) {
            std::fprintf(stderr, "zelvor_assetgen: %s: frame %s lacks a rectangle\n", path.c_str(),
                         k.text().get());
            return false;
        }
        frames[k.text().get()] = r;
    }
    return true;
}

}  // namespace assetgen
