// Menu art: the studio splash, the jump trail, the round and pill buttons, the score panel and
// the shop card. Coordinates in points, y down.

#include <cmath>

#include "Art.h"
#include "ImageIO.h"
#include "Palette.h"

namespace assetgen {

namespace {

// Each lip colour is the darker shade drawn a few points below a face, so the two are passed as a
// pair: kNavy with kButtonLip, kMagenta with kMagentaLip, kOffFace with kOffLip.
const Color kButtonLip = rgb(1, 30, 48);
const Color kOffFace = rgb(74, 100, 116);
const Color kOffLip = rgb(40, 58, 70);
const Color kMagentaLip = rgb(130, 0, 70);

// A round button: a face on a darker lip, a light inner rim. Returns the face's centre.
Vec2 roundButton(Canvas& c, Color face, Color lip, Color rim) {
    // The canvas is taken as square, since radius, lip drop and centre come from the width alone.
    // Icons must be placed on the returned point, not on the middle of the canvas: at size 84 the
    // drop is 3.78, so the face sits 1.89 higher, at y 40.11.
    float size = c.width();
    // The 2.5 points of margin also have to hold half the lip drop above the face and below the
    // lip. At size 84 that leaves 0.61 at both ends; from about 111 upward the drop exceeds 5 and
    // the circles would run off the canvas.
    float r = size / 2 - 2.5f;
    float drop = size * 0.045f;
    Vec2 o{size / 2, size / 2 - drop / 2};
    c.fill(circle(o + Vec2{0, drop}, r), lip);
    c.fill(circle(o, r), face);
    // The rim scales with the button but is kept at one point or more: size 48 gives 0.86 and
    // becomes 1, size 84 gives 1.51.
    c.fill(ring(o, r * 0.86f, std::max(1.0f, size * 0.018f)), withAlpha(rim, 0.85f));
    // A soft sheen across the top half.
    c.fillClipped(circle(o, r * 0.8f), rect(0, 0, size, o.y - r * 0.15f),
                  linear({0, o.y - r}, {0, o.y},
                         {{0, withAlpha(kWhite, 0.16f)}, {1, withAlpha(kWhite, 0.0f)}}));
    return o;
}

// A pill button with a lip. Returns the face's centre.
Vec2 pillButton(Canvas& c, Color face, Color lip, Color rim) {
    // Face and lip are the same shape, five points apart, inside a margin of two. On a 150 by 72
    // pill fh is 63, so the face spans y 2 to 65, the lip ends at 70, and the returned centre is
    // at y 33.5 instead of 36.
    float w = c.width(), h = c.height();
    float drop = 5;
    float fh = h - drop - 4;
    // A corner radius of half the height turns both ends into half circles. The rim further down
    // is inset by four points and takes its radius from its own smaller height for the same
    // reason.
    c.fill(roundRect(2, 2 + drop, w - 4, fh, fh / 2), lip);
    c.fill(roundRect(2, 2, w - 4, fh, fh / 2), face);
    c.fill(outline(roundRect(6, 6, w - 12, fh - 8, (fh - 8) / 2), 0.9f), withAlpha(rim, 0.8f));
    c.fillClipped(roundRect(2, 2, w - 4, fh, fh / 2), rect(0, 0, w, 2 + fh * 0.45f),
                  solid(withAlpha(kWhite, 0.1f)));
    return {w / 2, 2 + fh / 2};
}

// --- icons on the buttons (white, centred on o, sized by the unit u = 1 on an 84 button) ---

void pauseIcon(Canvas& c, Vec2 o, float u) {
    // The bars cover -10 to -3 and 3 to 10 units, which keeps the pair symmetric about o.
    c.fill(roundRect(o.x - 10 * u, o.y - 13 * u, 7 * u, 26 * u, 2.5f * u), kWhite);
    c.fill(roundRect(o.x + 3 * u, o.y - 13 * u, 7 * u, 26 * u, 2.5f * u), kWhite);
}

void homeIcon(Canvas& c, Vec2 o, float u) {
    // Maps icon units to canvas points, so the corners below are offsets from o that grow with u.
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    Shape roof = polyline({p(-18, -1), p(0, -17), p(18, -1)}, 3.6f * u);
    Shape house = roundRect(o.x - 12 * u, o.y - 6 * u, 24 * u, 22 * u, 2.5f * u);
    Shape door = roundRect(o.x - 4.5f * u, o.y + 4 * u, 9 * u, 13 * u, 2 * u);
    // The door is cut from the house before the roof is joined, so the cut can't touch the roof.
    // It reaches y 17, one unit past the house's lower edge at 16, which leaves the doorway open
    // at the bottom.
    c.fill(roof | (house - door), kWhite);
}

void speakerIcon(Canvas& c, Vec2 o, float u, bool on) {
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    Shape body = offset(polygon({p(-17, -6), p(-9, -6), p(1, -15), p(1, 15), p(-9, 6), p(-17, 6)}),
                        1.5f * u);
    c.fill(body, kWhite);
    // Both states use the space right of the cone: waves of radius 9 and 16 around (1, 0), or a
    // cross between x 8 and 20. The body is already drawn, so it is the same in both images.
    if (on) {
        c.fill(arc(p(1, 0), 9 * u, -0.9f, 0.9f, 2.2f * u), kWhite);
        c.fill(arc(p(1, 0), 16 * u, -0.85f, 0.85f, 2.2f * u), kWhite);
    } else {
        c.fill(segment(p(8, -7), p(20, 7), 2.4f * u) | segment(p(8, 7), p(20, -7), 2.4f * u),
               kWhite);
    }
}

void backIcon(Canvas& c, Vec2 o, float u) {
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    // The shaft starts at x -13, just inside the arrow tip at -14, so the two strokes merge
    // without a gap.
    c.fill(segment(p(-13, 0), p(15, 0), 3.6f * u) |
               polyline({p(-1, -13), p(-14, 0), p(-1, 13)}, 3.6f * u),
           kWhite);
}

void retryIcon(Canvas& c, Vec2 o, float u) {
    // The arc runs from -63 to 243 degrees, a sweep of 306, and leaves a gap of 54 beside the
    // arrow head.
    c.fill(arc(o, 12 * u, -kPi * 0.35f, kPi * 1.35f, 3.2f * u), kWhite);
    // This repeats the radius and start angle of the arc above; change them together or the head
    // comes off the stroke.
    Vec2 end = o + polar(12 * u, -kPi * 0.35f);
    // Arrow head at the open end, pointing along the turn.
    c.fill(offset(polygon({end + Vec2{-7 * u, -5.5f * u}, end + Vec2{7.5f * u, -7.5f * u},
                           end + Vec2{3 * u, 6.5f * u}}),
                  0.8f * u),
           kWhite);
}

void playIcon(Canvas& c, Vec2 o, float u) {
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    c.fill(offset(polygon({p(-8, -14), p(14, 0), p(-8, 14)}), 2.5f * u), kWhite);
}

void gearIcon(Canvas& c, Vec2 o, float u) {
    // Eight teeth round a ring, a hole in the middle.
    Shape teeth = ring(o, 11 * u, 4.5f * u);
    for (int i = 0; i < 8; ++i) {
        const float a = kPi * 2 * static_cast<float>(i) / 8;
        // A tooth starts at radius 12, within the stroke of the ring at radius 11, so the union
        // shows no seam. The teeth stand 45 degrees apart.
        teeth = teeth | segment(o + polar(12 * u, a), o + polar(17 * u, a), 3.4f * u);
    }
    c.fill(teeth, kWhite);
}

void checkIcon(Canvas& c, Vec2 o, float u) {
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    c.fill(polyline({p(-11, 1), p(-3, 9), p(12, -9)}, 3.4f * u), kWhite);
}

void crossIcon(Canvas& c, Vec2 o, float u) {
    auto p = [&](float x, float y) { return Vec2{o.x + x * u, o.y + y * u}; };
    c.fill(segment(p(-9, -9), p(9, 9), 3.4f * u) | segment(p(-9, 9), p(9, -9), 3.4f * u), kWhite);
}

// An on/off switch: a pill track and its knob at one end.
void switchImage(Canvas& c, bool on) {
    // The track is h - 6 high and the knob keeps three points clear of it. On a 72 by 40 canvas r
    // is 14, so the knob's centre is at x 53 when on and 19 when off, mirrored about the middle,
    // at y 19.
    const float w = c.width(), h = c.height();
    const Color track = on ? kMagenta : kOffFace;
    c.fill(roundRect(2, 4, w - 4, h - 6, (h - 6) / 2), on ? kMagentaLip : kOffLip);
    c.fill(roundRect(2, 2, w - 4, h - 6, (h - 6) / 2), track);
    const float r = (h - 6) / 2 - 3;
    const Vec2 knob{on ? w - 2 - 3 - r : 2 + 3 + r, 2 + (h - 6) / 2};
    c.fill(circle(knob, r), kWhite);
}

void starIcon(Canvas& c, Vec2 o, float u, Color color) {
    c.fill(offset(star(o, 15 * u, 6.6f * u, 5, 0), 1.6f * u), color);
}

// A button label in the display font, centred vertically on y, starting at x (points).
void label(Canvas& c, const ArtContext& ctx, const std::string& text, float x, float y,
           float size) {
    // The font is opened at the pixel size, points times the canvas scale, so the glyphs are
    // rendered at final resolution and don't have to be stretched.
    Font font(ctx.fontPath, static_cast<int>(std::lround(size * c.scale())));
    // A font that can't be used drops the word but not the image: the button is still produced
    // with its face and icon.
    if (!font.ok()) {
        return;
    }
    Image t = font.render(text);
    // The text position is in pixels here. Half the rendered height is taken off after y is
    // scaled, because t.height() is already in pixels.
    drawText(c.image(), t, static_cast<int>(std::lround(x * c.scale())),
             static_cast<int>(std::lround(y * c.scale() - t.height() / 2.0f)), kWhite);
}

// Renders the word just to measure it and converts the width back to points. The font size has to
// be rounded as in label, or the measured and drawn widths would differ. An unusable font counts
// as width 0.
float textWidth(const ArtContext& ctx, const std::string& text, float size, float scale) {
    Font font(ctx.fontPath, static_cast<int>(std::lround(size * scale)));
    return font.ok() ? font.render(text).width() / scale : 0.0f;
}

// Icon and word, centred together on the pill.
void pillContent(Canvas& c, const ArtContext& ctx, Vec2 o, const std::string& word,
                 const std::function<void(Vec2)>& icon) {
    // The icon is given a fixed 30 point slot whatever it really covers, so the spacing of the
    // word doesn't depend on the icon chosen.
    const float size = 27, iconWidth = 30, gap = 8;
    float tw = textWidth(ctx, word, size, c.scale());
    // Centres slot, gap and word as one block. With o.x at 75 and a word 62 wide the block is 100
    // wide: it starts at 25, the icon is centred at 40 and the word runs from 63 to 125.
    float x0 = o.x - (iconWidth + gap + tw) / 2;
    icon({x0 + iconWidth / 2, o.y});
    label(c, ctx, word, x0 + iconWidth + gap, o.y + 1, size);
}

// --- the images ----------------------------------------------------------------------------

void splash(Canvas& c, const ArtContext& ctx) {
    // Shown centred on white. A tilted square, the game's hero, leaps beside the name.
    const Color navy = kNavy, teal = kHudBottom;
    Vec2 m{86, 118};
    auto tilted = [&](Vec2 centre, float half, float angle, float radius) {
        std::vector<Vec2> pts;
        // The sign choices walk round the square: top left, top right, bottom right, bottom left.
        // Another order would make the polygon cross itself.
        for (int i = 0; i < 4; ++i) {
            pts.push_back(
                centre +
                rotate(Vec2{(i == 0 || i == 3) ? -half : half, (i < 2) ? -half : half}, angle));
        }
        // The offset rounds the corners by growing the outline, so the visible square is larger
        // than `half` says: 38 with a radius of 8 reaches 46 from the centre to a side.
        return offset(polygon(pts), radius);
    };
    // Painted back to front: the teal copy, the magenta square, then the small white one. They
    // share the angle 0.26, about 15 degrees, and have to keep doing so to read as one tilted
    // object.
    c.fill(tilted(m + Vec2{9, 10}, 38, 0.26f, 8), withAlpha(teal, 0.9f));
    c.fill(tilted(m, 38, 0.26f, 8), kMagenta);
    c.fill(tilted(m + Vec2{-2, -4}, 15, 0.26f, 4), withAlpha(kWhite, 0.95f));
    // Motion marks under the leap.
    c.fill(segment({20, 188}, {44, 188}, 3), withAlpha(teal, 0.6f));
    c.fill(segment({52, 196}, {66, 196}, 3), withAlpha(teal, 0.4f));

    // The word "mivo", drawn as monoline strokes.
    const float hw = 8, top = 96, base = 160;
    Shape word =
        segment({178, top}, {178, base}, hw) | arc({200, top + 22}, 22, kPi, 2 * kPi, hw) |
        segment({222, top + 22}, {222, base}, hw) | arc({244, top + 22}, 22, kPi, 2 * kPi, hw) |
        segment({266, top + 22}, {266, base}, hw) | segment({300, top}, {300, base}, hw) |
        polyline({{330, top}, {356, base}, {382, top}}, hw) | ring({428, 128}, 32 - hw * 0.0f, hw);
    c.fill(word, navy);
    c.fill(circle({300, 72}, 9.5f), kMagenta);

    Font font(ctx.fontPath, static_cast<int>(std::lround(20 * c.scale())));
    if (font.ok()) {
        // Letter-spaced by hand: one glyph at a time.
        const std::string letters = "GAMES";
        const float spacing = 12;
        std::vector<Image> glyphs;
        float total = 0;
        for (char ch : letters) {
            glyphs.push_back(font.render(std::string(1, ch)));
            total += glyphs.back().width() / c.scale();
        }
        // Spacing goes between letters, not after the last one: five glyphs have four gaps, 48
        // points in total.
        total += spacing * (letters.size() - 1);
        float x = 322 - total / 2;
        for (const Image& g : glyphs) {
            // Rounding happens just for the pixel position. x itself advances in unrounded points,
            // so errors don't add up along the word.
            drawText(c.image(), g, static_cast<int>(std::lround(x * c.scale())),
                     static_cast<int>(std::lround(182 * c.scale())), teal);
            x += g.width() / c.scale() + spacing;
        }
    }
}

void tale(Canvas& c) {
    // The jump trail's texture: white, soft at the sides, fading along its length.
    c.fillAll([&](Vec2 q) {
        // Distance from the centre line, 1 at x 8 and 0 at both sides. The 8 here and the 16 below
        // match the 16 by 16 size given in menuImages, so a new size needs new numbers.
        float across = 1 - std::fabs(q.x - 8) / 8;
        // Full strength is reached at 0.75, so the middle four points, x 6 to 10, are solid and
        // the softness lies outside them.
        float soft = smoothstep(0.0f, 0.75f, across);
        // Falls from 1 at the top to 0.45 at the bottom, so the far end stays faintly visible.
        float along = 1 - 0.55f * (q.y / 16);
        return withAlpha(kWhite, soft * along);
    });
}

// A card: a white face on a soft shadow with a pink band of `band` points at the top.
void panelFace(Canvas& c, float band) {
    // The face covers y 4 to h - 10 and its shadow sits eight points lower, ending at h - 2. The
    // gradient's end points repeat the face's edges and must follow if those move.
    const float w = c.width(), h = c.height();
    Shape face = roundRect(4, 4, w - 8, h - 14, 26);
    c.fill(roundRect(4, 12, w - 8, h - 14, 26), withAlpha(rgb(0, 70, 90), 0.55f));
    c.fill(face, linear({0, 4}, {0, h - 10}, {{0, rgb(255, 255, 255)}, {1, rgb(230, 246, 244)}}));
    // Clipping the band to the face makes it follow the rounded upper corners.
    c.fillClipped(rect(0, 0, w, band), face, solid(rgb(255, 234, 245)));
    // This line is not clipped. It fits because both callers put the band's edge, 76 or 64, below
    // the corners, which end at y 30; a shallower band would let the line stick out at the sides.
    c.fill(rect(4, band, w - 8, 1.5f), withAlpha(kMagenta, 0.18f));
    c.fill(outline(face, 1.4f), rgb(150, 214, 212));
    // Inset by six points with radius 20 instead of 26, so its corners stay concentric with the
    // face's.
    c.fill(outline(roundRect(10, 10, w - 20, h - 26, 20), 0.7f), withAlpha(kIce, 0.9f));
}

void scorePanel(Canvas& c) {
    const float w = c.width();
    // The diamond row sits in the pink band.
    panelFace(c, 76);
    // A dotted rule between this run and the best.
    for (float x = 70; x <= w - 70; x += 11) {
        // At a width of 360 the dots run from 70 to 290 in steps of 11, 21 of them, so the last
        // lands exactly on the limit and the row is symmetric.
        c.fill(circle({x, 192}, 1.6f), withAlpha(kNavy, 0.22f));
    }
    // Two small gems in the band's corners.
    drawGem(c, 24, 28, 22, 19, rgb(120, 0, 70), 1.0f);
    // The gem is 22 wide, so w - 46 leaves 24 points on the right, as on the left.
    drawGem(c, w - 46, 28, 22, 19, rgb(120, 0, 70), 1.0f);
}

void shopCard(Canvas& c) {
    // Tinted and faded by the shop, so drawn near white; the frame leaves a gap to the next row.
    const float w = c.width();
    // The heights are taken from the width too, so this card fits a square canvas.
    c.fill(roundRect(4, 8, w - 8, w - 10, 16), rgb(196, 214, 214));
    c.fill(roundRect(4, 4, w - 8, w - 10, 16), kWhite);
    c.fill(outline(roundRect(9, 9, w - 18, w - 20, 12), 0.8f), rgb(214, 228, 228));
}

}  // namespace

// Pairs an output path and a size in points with the function that paints it. Nothing is painted
// while the list is built. The painters use fixed coordinates in many places, so a size can't be
// changed here alone.
std::vector<ArtItem> menuImages() {
    std::vector<ArtItem> items;
    items.push_back({"splash_mivo.png", 480, 240, splash});
    items.push_back({"tale.png", 16, 16, [](Canvas& c, const ArtContext&) { tale(c); }});
    items.push_back({"menus/buttonPause.png", 48, 48, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         // The icons are designed for an 84 point button. 48 / 84 scales them down
                         // and 1.15 makes them slightly bolder again: u is about 0.66 and the bars
                         // are 17 points high.
                         pauseIcon(c, o, 48.0f / 84 * 1.15f);
                     }});
    items.push_back({"menus/buttonMenu.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         homeIcon(c, o, 1);
                     }});
    items.push_back({"menus/btn_sound1.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kOffFace, kOffLip, rgb(170, 190, 200));
                         // The same shift is used for the sounding version below, so the speaker
                         // stays in place when one image replaces the other.
                         speakerIcon(c, o + Vec2{-2, 0}, 1, false);
                     }});
    items.push_back({"menus/btn_sound2.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         speakerIcon(c, o + Vec2{-2, 0}, 1, true);
                     }});
    items.push_back({"menus/buttonBkg2.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         // The current hero is shown on the face; a gem says "shop".
                         Vec2 o = roundButton(c, rgb(250, 253, 253), rgb(150, 0, 84), kMagenta);
                         c.fill(ring(o, 31, 2.2f), withAlpha(kMagenta, 0.9f));
                         // The disc separates the gem from the face. It overhangs the edge of the
                         // round face but stays on the canvas, reaching x 78 and about y 76 of 84.
                         c.fill(circle(o + Vec2{25, 25}, 11), kWhite);
                         drawGem(c, o.x + 16.5f, o.y + 18.5f, 17, 14, rgb(120, 0, 70), 1.0f);
                     }});
    items.push_back({"menus/buttonRateGame.png", 150, 72, [](Canvas& c, const ArtContext& ctx) {
                         Vec2 o = pillButton(c, kNavy, kButtonLip, kIce);
                         // The inner lambda captures c by reference, which holds because
                         // pillContent calls it before returning.
                         pillContent(c, ctx, o, "RATE",
                                     [&](Vec2 at) { starIcon(c, at, 0.95f, kGold); });
                     }});
    items.push_back({"menus/buttonRetry.png", 150, 72, [](Canvas& c, const ArtContext& ctx) {
                         Vec2 o = pillButton(c, kMagenta, kMagentaLip, rgb(255, 170, 214));
                         pillContent(c, ctx, o, "RETRY", [&](Vec2 at) { retryIcon(c, at, 1); });
                     }});
    items.push_back(
        {"menus/scoreBkg.png", 360, 320, [](Canvas& c, const ArtContext&) { scorePanel(c); }});
    items.push_back({"menus/buttonSkinShopBkg.png", 120, 120,
                     [](Canvas& c, const ArtContext&) { shopCard(c); }});
    items.push_back({"menus/buttonBack.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         backIcon(c, o, 1);
                     }});
    items.push_back({"menus/buttonResume.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kMagenta, kMagentaLip, rgb(255, 170, 214));
                         // The triangle's centre of mass lies left of its origin, so it is nudged
                         // right to look centred.
                         playIcon(c, o + Vec2{2, 0}, 1);
                     }});
    items.push_back({"menus/buttonRestart.png", 84, 84, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         retryIcon(c, o, 1.2f);
                     }});
    items.push_back({"menus/buttonSettings.png", 48, 48, [](Canvas& c, const ArtContext&) {
                         Vec2 o = roundButton(c, kNavy, kButtonLip, kIce);
                         gearIcon(c, o, 48.0f / 84 * 1.15f);
                     }});
    items.push_back({"menus/buttonYes.png", 150, 72, [](Canvas& c, const ArtContext& ctx) {
                         Vec2 o = pillButton(c, kMagenta, kMagentaLip, rgb(255, 170, 214));
                         pillContent(c, ctx, o, "YES", [&](Vec2 at) { checkIcon(c, at, 1); });
                     }});
    items.push_back({"menus/buttonNo.png", 150, 72, [](Canvas& c, const ArtContext& ctx) {
                         Vec2 o = pillButton(c, kNavy, kButtonLip, kIce);
                         pillContent(c, ctx, o, "NO", [&](Vec2 at) { crossIcon(c, at, 1); });
                     }});
    items.push_back({"menus/buttonOpenPage.png", 150, 72, [](Canvas& c, const ArtContext& ctx) {
                         Vec2 o = pillButton(c, kMagenta, kMagentaLip, rgb(255, 170, 214));
                         pillContent(c, ctx, o, "OPEN",
                                     [&](Vec2 at) { starIcon(c, at, 0.95f, kGold); });
                     }});
    items.push_back(
        {"menus/switchOn.png", 72, 40, [](Canvas& c, const ArtContext&) { switchImage(c, true); }});
    items.push_back({"menus/switchOff.png", 72, 40,
                     [](Canvas& c, const ArtContext&) { switchImage(c, false); }});
    // The returned centre is dropped: this pill gets neither icon nor word.
    items.push_back({"menus/buttonValue.png", 112, 44,
                     [](Canvas& c, const ArtContext&) { pillButton(c, kNavy, kButtonLip, kIce); }});
    items.push_back({"menus/settingsBkg.png", 560, 520,
                     // The score panel's face, its band for the title.
                     [](Canvas& c, const ArtContext&) { panelFace(c, 64); }});
    return items;
}

}  // namespace assetgen
