// The hero skins: 40 x 40 points, twelve squares that spin in the air and five discs that roll.
// Each has a dark rim so that it reads on any level skin.

#include <cmath>
#include <vector>

#include "Art.h"

namespace assetgen {

namespace {

// Shared by eyes and mouths, so changing it alters most of the faces.
const Color kEye = rgb(34, 26, 36);

// Inset 2 points from the image edge, which leaves the rim visible. It also serves as the clip for
// markings, keeping them off that rim.
Shape squareBody() {
    return roundRect(2, 2, 36, 36, 5);
}
// Radius 18 inside the 20 point rim circle, giving the same 2 point rim as the squares.
Shape discBody() {
    return circle({20, 20}, 18);
}

// Rim, fill, and a flat shade on the lower part.
void squareBase(Canvas& c, Color fill) {
    // The rim is a full-size plate that the body then covers except for its outer 2 points. The
    // radii 7 and 5 differ by that same 2, so the rim stays even at the corners. After clipping,
    // the shade shows from y = 29 to 38 and the highlight from y = 2 to 5.
    c.fill(roundRect(0, 0, 40, 40, 7), darker(fill, 0.55f));
    c.fill(squareBody(), fill);
    c.fillClipped(rect(0, 29, 40, 11), squareBody(), solid(darker(fill, 0.12f)));
    c.fillClipped(rect(0, 0, 40, 5), squareBody(), solid(lighter(fill, 0.25f)));
}

// Paints no shade or highlight bands, unlike squareBase. A disc that wants shading adds it itself,
// as hero11 does.
void discBase(Canvas& c, Color fill) {
    c.fill(circle({20, 20}, 20), darker(fill, 0.55f));
    c.fill(discBody(), fill);
}

// The glint scales with the eye and sits up and to the left of its centre. For rx = 2.7 and ry =
// 3.7 it has a radius of about 1 and is shifted by about (-0.9, -1.5).
void eye(Canvas& c, Vec2 at, float rx, float ry) {
    c.fill(ellipse(at, rx, ry), kEye);
    c.fill(circle(at + Vec2{-rx * 0.35f, -ry * 0.4f}, rx * 0.38f), kWhite);
}

// The two ellipses mirror each other about the centre line x = 20, so only the height is a
// parameter.
void cheeks(Canvas& c, float y, Color color) {
    c.fill(ellipse({9.5f, y}, 3, 2), withAlpha(color, 0.55f));
    c.fill(ellipse({30.5f, y}, 3, 2), withAlpha(color, 0.55f));
}

// The point is the centre of the circle, not of the mouth. Since y points down, angles between 0
// and pi give the lower arc: centre (20, 21) with r = 5.5 puts the lowest point of the curve at y
// = 26.5.
void smile(Canvas& c, Vec2 at, float r, float hw) {
    c.fill(arc(at, r, kPi * 0.2f, kPi * 0.8f, hw), kEye);
}

void hero1(Canvas& c) {  // Sunny: the default, warm yellow
    squareBase(c, rgb(255, 204, 54));
    eye(c, {14, 17}, 2.7f, 3.7f);
    eye(c, {26, 17}, 2.7f, 3.7f);
    smile(c, {20, 21}, 5.5f, 1.2f);
    cheeks(c, 24, rgb(255, 120, 90));
}

void hero2(Canvas& c) {  // Blush: happy closed eyes
    squareBase(c, rgb(255, 112, 156));
    // Angles from 1.1 to 1.9 pi take the upper part of the circle, so the closed eyes arch
    // upwards.
    c.fill(arc({13.5f, 19}, 3.6f, kPi * 1.1f, kPi * 1.9f, 1.2f), kEye);
    c.fill(arc({26.5f, 19}, 3.6f, kPi * 1.1f, kPi * 1.9f, 1.2f), kEye);
    c.fill(ellipse({20, 25.5f}, 2.2f, 2.6f), kEye);
    cheeks(c, 23, rgb(255, 60, 110));
}

void hero3(Canvas& c) {  // Mint: split in two tones, pixel eyes
    squareBase(c, rgb(72, 214, 166));
    // The triangle covers the half above the diagonal from top right to bottom left. It is
    // translucent, so the highlight band from squareBase still shows through.
    c.fillClipped(polygon({{0, 0}, {40, 0}, {0, 40}}), squareBody(),
                  solid(withAlpha(rgb(150, 240, 206), 0.75f)));
    c.fill(rect(11, 14, 5, 5), kEye);
    c.fill(rect(24, 14, 5, 5), kEye);
    c.fill(rect(12, 15, 1.6f, 1.6f), kWhite);
    c.fill(rect(25, 15, 1.6f, 1.6f), kWhite);
    c.fill(roundRect(15, 25, 10, 2.4f, 1.2f), kEye);
}

void hero4(Canvas& c) {  // Cyclops: one big eye
    squareBase(c, rgb(150, 92, 232));
    c.fill(circle({20, 17}, 8.5f), kWhite);
    // The pupil is 2 points right of the eyeball's centre, so the eye looks sideways.
    c.fill(circle({22, 17.5f}, 4.6f), kEye);
    c.fill(circle({20.5f, 15.5f}, 1.6f), kWhite);
    c.fill(arc({20, 24}, 4.5f, kPi * 0.25f, kPi * 0.75f, 1.1f), kEye);
}

void hero5(Canvas& c) {  // Robot: visor and bolts
    squareBase(c, rgb(206, 216, 228));
    c.fill(roundRect(6, 11, 28, 11, 5.5f), rgb(30, 40, 62));
    // A wide faint circle under a small bright one makes each eye seem to glow. Both are centred
    // at y = 16.5, the middle of the visor.
    for (float x : {14.0f, 26.0f}) {
        c.fill(circle({x, 16.5f}, 3.6f), withAlpha(rgb(90, 240, 255), 0.35f));
        c.fill(circle({x, 16.5f}, 2.2f), rgb(120, 246, 255));
    }
    for (float x : {15.0f, 19.0f, 23.0f}) {
        c.fill(roundRect(x, 26, 2.2f, 6, 1.1f), rgb(110, 124, 144));
    }
    for (Vec2 b : {Vec2{6, 6}, Vec2{34, 6}, Vec2{6, 34}, Vec2{34, 34}}) {
        c.fill(circle(b, 1.5f), rgb(140, 152, 170));
    }
}

void hero6(Canvas& c) {  // Ninja: dark, red headband, eyes in a slit
    squareBase(c, rgb(48, 48, 66));
    c.fillClipped(rect(0, 7, 40, 6), squareBody(), solid(rgb(234, 52, 72)));
    // The knot is drawn without a clip, so its points must stay within x = 38, where the body
    // ends.
    c.fill(polygon({{30, 9}, {38, 6}, {36, 12}}), rgb(234, 52, 72));
    c.fill(roundRect(7, 17, 26, 9, 4.5f), rgb(255, 222, 186));
    // The outer corners are higher than the inner ones, 19.5 against 21, which gives the stern
    // slant. The second polygon is the first mirrored about x = 20.
    c.fill(polygon({{11, 19.5f}, {17, 21}, {16.5f, 23.5f}, {11.5f, 22.5f}}), kEye);
    c.fill(polygon({{29, 19.5f}, {23, 21}, {23.5f, 23.5f}, {28.5f, 22.5f}}), kEye);
}

void hero7(Canvas& c) {  // Fox: ears in the corners, white muzzle
    Color orange = rgb(255, 140, 46);
    squareBase(c, orange);
    // Each ear is a right triangle with 11 point legs, and the clip rounds its corner to fit the
    // body.
    c.fillClipped(polygon({{2, 2}, {13, 2}, {2, 13}}), squareBody(), solid(darker(orange, 0.35f)));
    c.fillClipped(polygon({{38, 2}, {27, 2}, {38, 13}}), squareBody(),
                  solid(darker(orange, 0.35f)));
    // The muzzle's top edge dips from y = 24 at the sides to 30 in the middle. Its lower points
    // lie beyond the body and rely on the clip.
    c.fillClipped(polygon({{2, 24}, {20, 30}, {38, 24}, {38, 40}, {2, 40}}), squareBody(),
                  solid(rgb(255, 246, 236)));
    eye(c, {13.5f, 18}, 2.3f, 3.2f);
    eye(c, {26.5f, 18}, 2.3f, 3.2f);
    c.fill(offset(polygon({{17.5f, 26}, {22.5f, 26}, {20, 29}}), 0.6f), kEye);
}

void hero8(Canvas& c) {  // Ice: a cube of frost with glints
    Color ice = rgb(168, 232, 255);
    squareBase(c, ice);
    // A light facet at the upper left and a darker one at the lower right suggest a solid block.
    // The two glints below run parallel to the light facet's slanted edge.
    c.fillClipped(polygon({{2, 2}, {24, 2}, {2, 24}}), squareBody(),
                  solid(withAlpha(kWhite, 0.45f)));
    c.fillClipped(polygon({{38, 20}, {38, 38}, {20, 38}}), squareBody(),
                  solid(withAlpha(rgb(110, 190, 236), 0.6f)));
    c.fill(segment({7, 13}, {13, 7}, 1.0f), withAlpha(kWhite, 0.95f));
    c.fill(segment({7, 18}, {18, 7}, 0.7f), withAlpha(kWhite, 0.7f));
    eye(c, {14, 20}, 2.4f, 3.2f);
    eye(c, {26, 20}, 2.4f, 3.2f);
    c.fill(ellipse({20, 27}, 2.4f, 1.3f), rgb(30, 70, 120));
}

void hero9(Canvas& c) {  // Pixel: a grid of blue squares with square eyes
    squareBase(c, rgb(34, 74, 150));
    // The fixed seed repeats the same pattern on every draw, so the 1x and 2x images show the same
    // squares.
    Random rng(9);
    for (int gy = 0; gy < 6; ++gy) {
        // Six cells of 6 points starting at 2 fill the body exactly, from 2 to 38.
        for (int gx = 0; gx < 6; ++gx) {
            // A number is drawn even for cells that stay dark, so changing the threshold leaves
            // the other cells' values alone. A value of 0.6 lights the cell at opacity 0.74, while
            // 0.5 leaves the base colour.
            float shade = rng.range(0, 1);
            if (shade > 0.55f) {
                c.fillClipped(rect(2 + gx * 6, 2 + gy * 6, 6, 6), squareBody(),
                              solid(withAlpha(rgb(80, 140, 230), 0.5f + 0.4f * shade)));
            }
        }
    }
    c.fill(rect(9, 14, 8, 8), kWhite);
    c.fill(rect(23, 14, 8, 8), kWhite);
    c.fill(rect(12, 17, 4, 4), kEye);
    c.fill(rect(26, 17, 4, 4), kEye);
    c.fill(rect(14, 27, 12, 3), rgb(255, 220, 80));
}

void hero10(Canvas& c) {  // Beach ball: wedges show it rolling
    discBase(c, kWhite);
    const Color wedge[3] = {rgb(240, 70, 76), rgb(56, 128, 240), rgb(255, 204, 54)};
    // Steps of two skip every second sixth of the disc, which stays white. The coloured wedges
    // start at -90, 30 and 150 degrees, and i / 2 picks colours 0, 1 and 2.
    for (int i = 0; i < 6; i += 2) {
        float a0 = i * kPi / 3 - kPi / 2, a1 = a0 + kPi / 3;
        // The corners lie at radius 30, well outside the disc's 18, so the curved outer edge comes
        // from the clip rather than from the polygon.
        c.fillClipped(polygon({{20, 20},
                               Vec2{20, 20} + polar(30, a0),
                               Vec2{20, 20} + polar(30, (a0 + a1) / 2),
                               Vec2{20, 20} + polar(30, a1)}),
                      discBody(), solid(wedge[i / 2]));
    }
    // Covers the point where the wedges meet.
    c.fill(circle({20, 20}, 4), kWhite);
    c.fill(ring({20, 20}, 4, 0.6f), rgb(200, 200, 200));
    c.fill(arc({20, 20}, 14, kPi * 1.1f, kPi * 1.4f, 1.2f), withAlpha(kWhite, 0.7f));
}

void hero11(Canvas& c) {  // Smiley: a rolling green face
    Color green = rgb(122, 220, 78);
    discBase(c, green);
    // The circle starts at y = 13 and extends below the disc, so the clipped shade has a curved
    // upper edge.
    c.fillClipped(circle({20, 30}, 17), discBody(), solid(darker(green, 0.1f)));
    eye(c, {14, 16}, 2.6f, 3.6f);
    eye(c, {26, 16}, 2.6f, 3.6f);
    c.fill(arc({20, 20}, 9, kPi * 0.15f, kPi * 0.85f, 1.5f), kEye);
    cheeks(c, 24, rgb(255, 130, 90));
}

void hero12(Canvas& c) {  // Donut: icing, sprinkles and a hole
    discBase(c, rgb(228, 166, 100));
    c.fill(offset(circle({20, 20}, 14.5f), 0), rgb(255, 128, 188));
    // A wavy icing edge.
    for (int i = 0; i < 10; ++i) {
        // Ten bumps, 36 degrees apart, are centred on the icing's edge. They reach radius 16.9, so
        // a strip of dough remains visible inside the 18 point body.
        c.fill(circle(Vec2{20, 20} + polar(14.5f, i * kPi / 5 + 0.2f), 2.4f), rgb(255, 128, 188));
    }
    const Color sprinkle[4] = {kWhite, rgb(255, 230, 80), rgb(100, 220, 255), rgb(130, 240, 140)};
    Random rng(12);
    // Each sprinkle gets its own sector of about 0.45 radians. The jitter of 0.15 is less than
    // half of that, so neighbours cannot swap places. The order of the random calls shapes the
    // picture: adding one in the middle moves everything after it.
    for (int i = 0; i < 14; ++i) {
        float a = i * 2 * kPi / 14 + rng.range(-0.15f, 0.15f);
        float r = rng.range(8.5f, 13.5f);
        Vec2 at = Vec2{20, 20} + polar(r, a);
        // Half a turn is enough, because a segment drawn both ways from its centre looks the same
        // when reversed.
        Vec2 d = polar(1.4f, rng.range(0, kPi));
        c.fill(segment(at - d, at + d, 0.7f), sprinkle[i % 4]);
    }
    c.fill(circle({20, 20}, 6.5f), darker(rgb(228, 166, 100), 0.55f));
    // Has to come last, as it cuts through all the layers. The dark circle of radius 6.5 is left
    // as a 1.5 point ring around the hole.
    c.erase(circle({20, 20}, 5));
}

void hero13(Canvas& c) {  // Panda: white with black patches and ears
    squareBase(c, rgb(246, 246, 240));
    const Color ink = rgb(40, 40, 48);
    // The ears are circles centred near the corners, trimmed to the body so that the rim stays
    // unbroken.
    c.fillClipped(circle({5, 5}, 7), squareBody(), solid(ink));
    c.fillClipped(circle({35, 5}, 7), squareBody(), solid(ink));
    c.fill(ellipse({13.5f, 18.5f}, 5, 6), ink);
    c.fill(ellipse({26.5f, 18.5f}, 5, 6), ink);
    c.fill(circle({14.5f, 17.5f}, 2), kWhite);
    c.fill(circle({25.5f, 17.5f}, 2), kWhite);
    c.fill(ellipse({20, 26}, 2.6f, 1.8f), ink);
    c.fill(arc({20, 26.5f}, 3, kPi * 0.25f, kPi * 0.75f, 0.8f), ink);
}

void hero14(Canvas& c) {  // Watermelon: rind, red flesh and seeds that show it rolling
    discBase(c, rgb(64, 170, 72));
    // Painted from the outside in, each smaller circle leaving a ring of the one below: 2.5 points
    // of green rind inside the rim, then 1.5 of pale rind.
    c.fill(circle({20, 20}, 15.5f), rgb(214, 250, 190));
    c.fill(circle({20, 20}, 14), rgb(246, 70, 88));
    for (int i = 0; i < 7; ++i) {
        // Seed 0 sits in the centre and the other six form a circle of radius 8.5, which is why
        // the angle is divided by 6 and not 7.
        const Vec2 at = Vec2{20, 20} + polar(i == 0 ? 0 : 8.5f, i * 2 * kPi / 6 + 0.3f);
        c.fill(ellipse(at, 1.3f, 2), rgb(40, 26, 30));
    }
    c.fill(arc({20, 20}, 11, kPi * 1.1f, kPi * 1.45f, 1.1f), withAlpha(kWhite, 0.6f));
}

void hero15(Canvas& c) {  // Lava: dark rock with glowing cracks
    squareBase(c, rgb(70, 34, 36));
    const Color glow = rgb(255, 120, 40);
    const std::vector<Vec2> crack1{{4, 30}, {11, 26}, {15, 31}, {22, 27}};
    const std::vector<Vec2> crack2{{26, 4}, {24, 10}, {30, 13}, {36, 11}};
    // Both cracks are drawn twice, first as a wide translucent glow and then as a thin bright core
    // on top.
    for (const auto* crack : {&crack1, &crack2}) {
        c.fillClipped(polyline(*crack, 1.8f), squareBody(), solid(withAlpha(glow, 0.4f)));
        c.fillClipped(polyline(*crack, 0.8f), squareBody(), solid(rgb(255, 214, 90)));
    }
    c.fill(roundRect(9, 15, 8, 5, 2.5f), glow);
    c.fill(roundRect(23, 15, 8, 5, 2.5f), glow);
    c.fill(rect(11, 16, 4, 2.5f), rgb(255, 236, 150));
    c.fill(rect(25, 16, 4, 2.5f), rgb(255, 236, 150));
    c.fill(roundRect(15, 25, 10, 2, 1), glow);
}

void hero16(Canvas& c) {  // King: gold with a crown and a shine
    const Color gold = rgb(255, 196, 40);
    squareBase(c, gold);
    // The diagonal shine goes on before the crown and the face, so it does not lighten them.
    c.fillClipped(polygon({{38, 4}, {38, 14}, {14, 38}, {4, 38}}), squareBody(),
                  solid(withAlpha(kWhite, 0.22f)));
    const Color crown = rgb(230, 50, 90);
    c.fill(polygon({{10, 11}, {10, 4}, {15, 8}, {20, 3}, {25, 8}, {30, 4}, {30, 11}}), crown);
    // The jewels repeat the coordinates of the crown's three peaks, so the two must be changed
    // together.
    for (Vec2 jewel : {Vec2{10, 4}, Vec2{20, 3}, Vec2{30, 4}})
        c.fill(circle(jewel, 1.4f), rgb(120, 240, 255));
    eye(c, {14, 19}, 2.5f, 3.4f);
    eye(c, {26, 19}, 2.5f, 3.4f);
    smile(c, {20, 23}, 4.5f, 1.1f);
    cheeks(c, 26, rgb(255, 120, 60));
}

void hero17(Canvas& c) {  // Galaxy: a night disc with a swirl of stars
    const Color night = rgb(52, 30, 110);
    discBase(c, night);
    // The last gradient stop equals the base colour, so the glow fades into the disc without a
    // visible edge.
    c.fillClipped(
        circle({20, 20}, 18), discBody(),
        radial({20, 20}, 18, {{0, rgb(120, 80, 220)}, {0.55f, rgb(70, 40, 150)}, {1, night}}));
    // The pink arc takes the lower half and the blue one the upper, with gaps at the left and
    // right.
    c.fill(arc({20, 20}, 10, kPi * 0.1f, kPi * 0.9f, 1.4f), withAlpha(rgb(255, 140, 230), 0.7f));
    c.fill(arc({20, 20}, 10, kPi * 1.1f, kPi * 1.9f, 1.4f), withAlpha(rgb(140, 220, 255), 0.7f));
    c.fill(star({20, 20}, 5, 2.2f, 4, 0), kWhite);
    Random rng(17);
    for (int i = 0; i < 9; ++i) {
        // The small stars' centres keep between radius 6 and 15.5, around the large star and
        // inside the disc.
        const Vec2 at = Vec2{20, 20} + polar(rng.range(6, 15.5f), rng.range(0, 2 * kPi));
        c.fill(circle(at, rng.range(0.5f, 1.1f)), withAlpha(kWhite, rng.range(0.6f, 1)));
    }
}

}  // namespace

// The position in the table decides the file name: draw[0] becomes hero1.png. Reordering it would
// give a file another picture while its disc flag in kHeroImages stays the same, so a square could
// end up rolling. Another hero needs a longer array, a higher loop bound and an entry in
// kHeroImages.
std::vector<ArtItem> heroImages() {
    void (*const draw[17])(Canvas&) = {hero1,  hero2,  hero3,  hero4,  hero5,  hero6,
                                       hero7,  hero8,  hero9,  hero10, hero11, hero12,
                                       hero13, hero14, hero15, hero16, hero17};
    std::vector<ArtItem> items;
    for (int i = 0; i < 17; ++i) {
        // Copied so that the lambda holds the function pointer itself and not a reference to the
        // local table.
        auto fn = draw[i];
        items.push_back({"hero" + std::to_string(i + 1) + ".png", 40, 40,
                         [fn](Canvas& c, const ArtContext&) { fn(c); }});
    }
    return items;
}

}  // namespace assetgen
