// Editor art: toolbar icons as white line art (the toolbar tints the current one green) on a
// dark bar, the name box's nine-slice background and the block picker's pointer.

#include <cmath>

#include "Art.h"

namespace assetgen {

namespace {

// Passed as a half width, so a line drawn with it is 2.6 points thick.
const float kLine = 1.3f;  // half the stroke width
const Color kInk = kWhite;

// Painted before the icon by the lambda in editorImages, so the icon lies on top. The plate leaves
// a 2 point margin inside the 40 point image.
void backdrop(Canvas& c) {
    // A faint plate shows where the button is.
    c.fill(roundRect(2, 2, 36, 36, 8), withAlpha(kWhite, 0.07f));
}

// Inks the contour of s at full opacity. Fainter or thinner lines bypass this helper and call fill
// themselves.
void stroke(Canvas& c, const Shape& s) {
    c.fill(outline(s, kLine), kInk);
}

void iconEdit(Canvas& c) {
    // A pencil, tip at the lower left.
    Vec2 a{13.5f, 26.5f}, b{27, 13};
    // u runs along the pencil from tip end to top end, and n is perpendicular to it. Here d is
    // (13.5, -13.5), len is about 19.1 and u is about (0.71, -0.71). The points a and b must
    // differ, or the division by len breaks down.
    Vec2 d = b - a;
    float len = length(d);
    Vec2 u{d.x / len, d.y / len}, n{-u.y, u.x};
    const float half = 3.6f;
    Shape body = polygon({a + n * half, b + n * half, b - n * half, a - n * half});
    stroke(c, body);
    // The tip continues 6.5 points past a, against u, and ends near (8.9, 31.1), just at the line
    // drawn below.
    c.fill(polygon({a + n * half, a - n * half, a - u * 6.5f}), kInk);
    c.fill(segment(b - u * 4 + n * half, b - u * 4 - n * half, kLine), kInk);
    c.fill(segment({10, 31}, {30, 31}, 1.0f), withAlpha(kInk, 0.6f));
}

void iconSave(Canvas& c) {
    Shape disk = offset(polygon({{10, 10}, {26, 10}, {30, 14}, {30, 30}, {10, 30}}), 0.6f);
    stroke(c, disk);
    c.fill(roundRect(14, 10, 10, 7, 1), kInk);
    // Cuts the shutter slot out of the label painted just above, so it has to follow that fill.
    c.erase(rect(20.5f, 11.5f, 2, 4));
    stroke(c, roundRect(14, 21, 12, 9, 1.2f));
}

void iconOpen(Canvas& c) {
    stroke(c, offset(polygon({{9, 12}, {16, 12}, {18.5f, 14.5f}, {29, 14.5f}, {29, 28}, {9, 28}}),
                     0.6f));
    // The front flap shares the folder's bottom edge from (9, 28) to (29, 28) and leans right to x
    // = 33. It is painted second so that it covers the outline behind it.
    c.fill(offset(polygon({{12.5f, 19}, {33, 19}, {29, 28}, {9, 28}}), 0.3f),
           withAlpha(kInk, 0.95f));
}

void iconNew(Canvas& c) {
    stroke(c, offset(polygon({{11, 9}, {23, 9}, {29, 15}, {29, 31}, {11, 31}}), 0.6f));
    // The fold uses the two ends of the cut corner, (23, 9) and (29, 15). Move them together with
    // the sheet's polygon.
    c.fill(polyline({{23, 9}, {23, 15}, {29, 15}}, kLine * 0.8f), kInk);
    c.fill(segment({20, 19}, {20, 27}, kLine) | segment({16, 23}, {24, 23}, kLine), kInk);
}

void iconPlay(Canvas& c) {
    c.fill(offset(polygon({{15, 11}, {29, 20}, {15, 29}}), 1.4f), kInk);
}

void iconDiamond(Canvas& c) {
    Shape gem = polygon({{14.5f, 11}, {25.5f, 11}, {31, 17}, {20, 30}, {9, 17}});
    stroke(c, gem);
    // The line stops half a point short of the gem's side corners at x = 9 and 31. The facets
    // below likewise meet at y = 29, one point above the bottom tip.
    c.fill(segment({9.5f, 17}, {30.5f, 17}, 0.8f), kInk);
    c.fill(polyline({{14.5f, 11}, {17, 17}, {20, 29}}, 0.8f), kInk);
    c.fill(polyline({{25.5f, 11}, {23, 17}, {20, 29}}, 0.8f), kInk);
}

void iconRect(Canvas& c) {
    // The plain box: light rim, dark fill.
    c.fill(roundRect(11, 11, 18, 18, 2), withAlpha(kInk, 0.25f));
    stroke(c, roundRect(11, 11, 18, 18, 2));
}

void iconRect2(Canvas& c) {
    // The image box: a rim with the nine-slice grid.
    c.fill(roundRect(10, 10, 20, 20, 4), withAlpha(kInk, 0.18f));
    stroke(c, roundRect(10, 10, 20, 20, 4));
    // The grid lines sit at the thirds of the 20 point box: 10 + 20/3 is about 16.7 and 10 + 40/3
    // about 23.3. Each has six dashes, starting at 12 and ending near 29.4, short of the rim at
    // 30. One inner loop draws both directions by swapping s and t.
    for (float t : {16.7f, 23.3f}) {
        for (float s = 12; s < 29; s += 3.2f) {
            c.fill(segment({t, s}, {t, s + 1.4f}, 0.55f), withAlpha(kInk, 0.8f));
            c.fill(segment({s, t}, {s + 1.4f, t}, 0.55f), withAlpha(kInk, 0.8f));
        }
    }
}

void iconTriangle(Canvas& c) {
    Shape tri = polygon({{9, 29}, {31, 29}, {20, 11}});
    c.fill(tri, withAlpha(kInk, 0.3f));
    stroke(c, offset(tri, 0.3f));
    c.fill(segment({6, 30}, {34, 30}, 0.9f), withAlpha(kInk, 0.6f));
}

void iconJump(Canvas& c) {
    c.fill(roundRect(9, 27, 22, 4, 2), kInk);
    // The spring zigzags between y = 24 and the pad's top edge at y = 27.
    c.fill(polyline({{12, 27}, {15, 24}, {18, 27}, {21, 24}, {24, 27}, {27, 24}}, 0.8f),
           withAlpha(kInk, 0.8f));
    c.fill(
        segment({20, 21}, {20, 9}, kLine) | polyline({{15, 13.5f}, {20, 8.5f}, {25, 13.5f}}, kLine),
        kInk);
}

void iconTeleport(Canvas& c) {
    stroke(c, circle({12, 26}, 5));
    c.fill(ring({28, 14}, 5, 0.8f), kInk);
    c.fill(ring({28, 14}, 2, 0.8f), kInk);
    // Angles grow clockwise on screen because y points down, so this negative range is the upper
    // left part of the circle.
    c.fill(arc({20, 20}, 10, -kPi * 0.9f, -kPi * 0.55f, 0.9f), kInk);
    // A dashed hop from the entrance to the exit.
    for (int i = 0; i < 3; ++i) {
        // The dots climb to the right: (14.5, 19), (18.1, 16.8), (21.7, 14.6).
        c.fill(circle({14.5f + i * 3.6f, 19 - i * 2.2f}, 0.95f), kInk);
    }
}

void iconMove(Canvas& c) {
    c.fill(segment({20, 9}, {20, 31}, kLine) | segment({9, 20}, {31, 20}, kLine), kInk);
    // One arrowhead per quarter turn. For i = 0 the tip is (32, 20) and the back corners are
    // (27.5, 24) and (27.5, 16), so the head covers the bar's end at x = 31.
    for (int i = 0; i < 4; ++i) {
        float a = i * kPi / 2;
        Vec2 tip = Vec2{20, 20} + polar(12, a);
        Vec2 l = Vec2{20, 20} + polar(7.5f, a) + polar(4, a + kPi / 2);
        Vec2 r = Vec2{20, 20} + polar(7.5f, a) + polar(4, a - kPi / 2);
        c.fill(offset(polygon({tip, l, r}), 0.4f), kInk);
    }
}

void iconScale(Canvas& c) {
    c.fill(roundRect(9, 19, 12, 12, 1.5f), withAlpha(kInk, 0.25f));
    stroke(c, roundRect(9, 19, 12, 12, 1.5f));
    // Dashes mark the top and right edges of the larger box, which shares its lower left corner
    // with the small one. The seventh dash starts at 29.4, and std::min keeps it from running past
    // the corner at (31, 9).
    for (float s = 9; s < 31; s += 3.4f) {
        c.fill(segment({s, 9}, {std::min(s + 1.6f, 31.0f), 9}, 0.55f), withAlpha(kInk, 0.7f));
        c.fill(segment({31, s}, {31, std::min(s + 1.6f, 31.0f)}, 0.55f), withAlpha(kInk, 0.7f));
    }
    c.fill(segment({18, 22}, {28, 12}, kLine) | polyline({{22, 12}, {28, 12}, {28, 18}}, kLine),
           kInk);
}

void iconDel(Canvas& c) {
    c.fill(segment({11, 13}, {29, 13}, kLine) | roundRect(17, 9, 6, 3, 1), kInk);
    // The bin narrows from 14 points at the top to 11 at the bottom.
    stroke(c, offset(polygon({{13, 15}, {27, 15}, {25.5f, 31}, {14.5f, 31}}), 0.3f));
    for (float x : {17.5f, 20.0f, 22.5f}) {
        c.fill(segment({x, 18.5f}, {x, 27.5f}, 0.7f), kInk);
    }
}

void whiteRect(Canvas& c) {
    // Corners stay inside the outer thirds so the box stretches cleanly.
    c.fill(roundRect(0, 0, 24, 24, 6), rgb(196, 196, 196));
    // Inset by 1 point with a radius 1 smaller, so the grey border keeps an even width around the
    // corners.
    c.fill(roundRect(1, 1, 22, 22, 5), kWhite);
    c.fill(rect(6, 1.5f, 12, 1), withAlpha(rgb(226, 226, 226), 1.0f));
}

void pointer(Canvas& c) {
    // Tip at the top centre, base on the bottom edge: it hangs under the button, pointing up.
    c.fill(polygon({{10, 0.4f}, {20, 12}, {0, 12}}), kWhite);
}

}  // namespace

// The names must match the editor entries of kSingleImages, including the "editor/" prefix that
// drawnAtOneScale tests for.
std::vector<ArtItem> editorImages() {
    std::vector<ArtItem> items;
    // Captures the function pointer by value, so the stored item stays valid after this function
    // returns.
    auto icon = [&](const char* name, void (*draw)(Canvas&)) {
        items.push_back(
            {std::string("editor/") + name, 40, 40, [draw](Canvas& c, const ArtContext&) {
                 backdrop(c);
                 draw(c);
             }});
    };
    icon("iconEdit.png", iconEdit);
    icon("iconSave.png", iconSave);
    icon("iconOpen.png", iconOpen);
    icon("iconNew.png", iconNew);
    icon("iconPlay.png", iconPlay);
    icon("iconDiamond.png", iconDiamond);
    icon("iconRect.png", iconRect);
    icon("iconRect2.png", iconRect2);
    icon("iconTriangle.png", iconTriangle);
    icon("iconJump.png", iconJump);
    icon("iconTeleport.png", iconTeleport);
    icon("iconMove.png", iconMove);
    icon("iconScale.png", iconScale);
    icon("iconDel.png", iconDel);
    // The last two items are added without the icon helper because they must not carry the faint
    // button plate.
    items.push_back(
        {"editor/whiteRect.png", 24, 24, [](Canvas& c, const ArtContext&) { whiteRect(c); }});
    items.push_back(
        {"editor/triangle.png", 20, 12, [](Canvas& c, const ArtContext&) { pointer(c); }});
    return items;
}

}  // namespace assetgen
