// The level's art: for each skin the surfaces, hazards, pads, teleports and background tile,
// and the two diamonds. Coordinates in points, y down, origin at the image's top left.

#include <cmath>

#include "Art.h"
#include "Palette.h"

namespace assetgen {

namespace {

// --- surfaces ---------------------------------------------------------------------

void groundLine(Canvas& c, const SkinPalette& p, int skin) {
    const float w = c.width(), h = c.height();
    c.fill(rect(0, 0, w, h), linear({0, 3}, {0, h}, {{0, p.mid}, {0.45f, p.body}, {1, p.deep}}));
    // The pattern repeats every 32 points (960 = 30 repeats), so any cut looks the same.
    for (float x = 0; x < w; x += 32) {
        if (skin == 0) {
            // Ocean: a row of rounded tiles.
            c.fill(roundRect(x + 3, 7, 26, 8, 3), withAlpha(p.mid, 0.55f));
            c.fill(roundRect(x + 5, 8, 10, 1.5f, 0.75f), withAlpha(p.edge, 0.22f));
        } else if (skin == 1) {
            // Sunset: hanging scallops with a dot.
            c.fill(circle({x + 16, 4}, 11) & rect(x, 4, 32, 16), withAlpha(p.mid, 0.6f));
            c.fill(circle({x + 16, 10}, 2), withAlpha(p.edge, 0.55f));
        } else {
            // Night: slanted stripes and a neon stud.
            for (float s = 0; s < 32; s += 16) {
                c.fill(polygon({{x + s, 20}, {x + s + 6, 20}, {x + s + 14, 5}, {x + s + 8, 5}}),
                       withAlpha(p.mid, 0.45f));
            }
            c.fill(circle({x + 4, 12}, 1.3f), withAlpha(p.spring, 0.8f));
        }
    }
    // The rim the hero runs on, with a shadow under its lip.
    c.fill(rect(0, 3, w, 2), withAlpha(p.deep, 0.55f));
    c.fill(rect(0, 0, w, 3), p.edge);
    c.fill(rect(0, 0, w, 1), p.glow);
    c.fill(rect(0, h - 1.5f, w, 1.5f), withAlpha(p.deep, 0.9f));
}

void cube(Canvas& c, const SkinPalette& p, int skin) {
    // Nine-slice: corners and rims live in the outer 20 points, the middle is one flat colour.
    c.fill(roundRect(0, 0, 60, 60, 7), p.edge);
    c.fill(roundRect(4, 4, 52, 52, 4), p.body);
    c.fill(rect(6, 4, 48, 3), withAlpha(p.mid, 0.9f));         // top bevel
    c.fill(rect(6, 53, 48, 3), withAlpha(p.deep, 0.9f));       // bottom bevel
    c.fill(rect(0.5f, 8, 1.5f, 44), withAlpha(p.glow, 0.7f));  // shine on the left rim
    c.fill(rect(8, 0.5f, 44, 1.2f), withAlpha(p.glow, 0.8f));  // and on the top rim
    const Vec2 corners[4] = {{11, 11}, {49, 11}, {11, 49}, {49, 49}};
    for (int i = 0; i < 4; ++i) {
        Vec2 q = corners[i];
        if (skin == 0) {
            c.fill(circle(q, 2.4f), p.mid);
            c.fill(circle(q + Vec2{-0.6f, -0.6f}, 1.1f), withAlpha(p.edge, 0.8f));
        } else if (skin == 1) {
            float sx = i % 2 == 0 ? 1.f : -1.f, sy = i < 2 ? 1.f : -1.f;
            c.fill(polygon({q + Vec2{-4 * sx, -4 * sy}, q + Vec2{3 * sx, -4 * sy},
                            q + Vec2{-4 * sx, 3 * sy}}),
                   withAlpha(p.edge, 0.75f));
        } else {
            float sx = i % 2 == 0 ? 1.f : -1.f, sy = i < 2 ? 1.f : -1.f;
            c.fill(polyline({q + Vec2{0, 5 * sy}, q, q + Vec2{5 * sx, 0}}, 0.9f),
                   withAlpha(p.spring, 0.9f));
        }
    }
}

void wall(Canvas& c, const SkinPalette& p, int skin) {
    // Stretched vertically to any height, so every detail runs top to bottom. The left edge
    // faces the level (the left wall is drawn mirrored).
    const float h = c.height();
    c.fill(rect(0, 0, 40, h), linear({3, 0}, {40, 0}, {{0, p.mid}, {0.35f, p.body}, {1, p.deep}}));
    if (skin == 0) {
        for (float x : {15.0f, 27.0f}) {
            c.fill(rect(x, 0, 1.4f, h), withAlpha(p.deep, 0.9f));
            c.fill(rect(x + 1.4f, 0, 1.0f, h), withAlpha(p.mid, 0.8f));
        }
    } else if (skin == 1) {
        c.fill(rect(12, 0, 12, h), withAlpha(p.mid, 0.55f));
        c.fill(rect(12, 0, 1.5f, h), withAlpha(p.edge, 0.45f));
        c.fill(rect(30, 0, 2, h), withAlpha(p.deep, 0.6f));
    } else {
        c.fill(rect(14, 0, 1.2f, h), withAlpha(p.spring, 0.75f));
        c.fill(rect(12, 0, 5.2f, h), withAlpha(p.spring, 0.12f));
        c.fill(rect(26, 0, 8, h), withAlpha(p.deep, 0.45f));
    }
    c.fill(rect(0, 0, 4, h), p.edge);
    c.fill(rect(0, 0, 1.3f, h), p.glow);
    c.fill(rect(4, 0, 1.5f, h), withAlpha(p.deep, 0.5f));
    c.fill(rect(38, 0, 2, h), withAlpha(p.deep, 0.9f));
}

// --- hazards and pads -----------------------------------------------------------------

void thornBacking(Canvas& c, const SkinPalette& p) {
    Shape tri = polygon({{0, 25}, {32, 25}, {16, 0}});
    c.fill(tri, p.hazardDark);
}

void thorn(Canvas& c, const SkinPalette& p) {
    // The slanted sides are inset from the backing, which shows as a dark rim; the base stays
    // on the bottom edge. Two facets catch the light.
    const float side = 2.6f, tip = 4.1f;  // a 2.2 point inset of sides at this slope
    Shape tri = polygon({{side, 25}, {32 - side, 25}, {16, tip}});
    Shape left = tri & rect(0, 0, 16, 25);
    Shape right = tri & rect(16, 0, 16, 25);
    c.fill(right, p.hazard);
    c.fill(left, p.hazardLight);
    c.fill(segment({16, 4}, {16, 22.5f}, 0.35f), withAlpha(p.glow, 0.35f));
    c.fill(rect(2, 22.5f, 28, 2.5f) & tri, withAlpha(p.hazardDark, 0.3f));
}

void tramplin(Canvas& c, const SkinPalette& p) {
    // Base plate, coil and cap with an arrow; it stands on its bottom edge.
    c.fill(polygon({{2, 20}, {38, 20}, {35, 15}, {5, 15}}), p.springDark);
    c.fill(rect(2, 19, 36, 1), darker(p.springDark, 0.45f));
    c.fill(polyline({{8, 15}, {12, 10}, {16, 15}, {20, 10}, {24, 15}, {28, 10}, {32, 15}}, 1.1f),
           lighter(p.springDark, 0.45f));
    Shape cap = roundRect(0, 3, 40, 8, 4);
    c.fill(offset(cap, 0.8f), darker(p.springDark, 0.3f));
    c.fill(cap, p.spring);
    c.fill(roundRect(3, 3.8f, 34, 2, 1), withAlpha(lighter(p.spring, 0.7f), 0.95f));
    c.fill(rect(1, 9, 38, 2) & cap, withAlpha(p.springDark, 0.55f));
    c.fill(polyline({{15, 9}, {20, 5.6f}, {25, 9}}, 1.1f), withAlpha(p.springDark, 0.9f));
}

void tramplinBacking(Canvas& c, const SkinPalette& p) {
    // A beam and two chevrons above the pad; it is squashed and released over and over.
    Color light = lighter(p.spring, 0.35f);
    c.fill(roundRect(7, 0, 26, 32, 13), linear({0, 32}, {0, 0},
                                               {{0, withAlpha(light, 0.12f)},
                                                {0.4f, withAlpha(light, 0.4f)},
                                                {1, withAlpha(light, 0)}}));
    auto chevron = [&](float y, float alpha) {
        c.fill(polyline({{9, y + 8}, {20, y}, {31, y + 8}}, 2.2f), withAlpha(light, alpha));
    };
    chevron(13, 0.9f);
    chevron(3, 0.6f);
}

// --- teleports ----------------------------------------------------------------------

// Rings are white so that the game's tint shows through; shades of grey keep their shape.
void teleportIn(Canvas& c) {
    Vec2 o{42, 42};
    Image& img = c.image();
    c.fill(circle(o, 30), radial(o, 30,
                                 {{0, withAlpha(kWhite, 0)},
                                  {0.6f, withAlpha(kWhite, 0.1f)},
                                  {1, withAlpha(kWhite, 0.35f)}}));
    for (int i = 0; i < 12; ++i) {
        float a0 = i * 2 * kPi / 12;
        c.fill(arc(o, 34, a0, a0 + 0.36f, 4.2f), kWhite);
    }
    c.fill(ring(o, 24.5f, 1.6f), withAlpha(kWhite, 0.85f));
    for (int i = 0; i < 6; ++i) {
        float a = i * 2 * kPi / 6 + 0.26f;
        Vec2 tip = o + polar(19, a), l = o + polar(27.5f, a - 0.14f),
             r = o + polar(27.5f, a + 0.14f);
        c.fill(polygon({tip, l, r}), withAlpha(kWhite, 0.75f));
    }
    dropShadow(img, c.scale(), ring(o, 34, 4.5f), withAlpha(kWhite, 0.45f), {0, 0}, 2.5f);
}

void teleportOut(Canvas& c) {
    Vec2 o{42, 42};
    Image& img = c.image();
    c.fill(circle(o, 27), radial(o, 27, {{0, withAlpha(kWhite, 0.3f)}, {1, withAlpha(kWhite, 0)}}));
    c.fill(ring(o, 37, 1.8f), kWhite);
    for (int i = 0; i < 8; ++i) {
        float a0 = i * 2 * kPi / 8 + 0.1f;
        c.fill(arc(o, 30, a0, a0 + 0.55f, 3.2f), withAlpha(kWhite, 0.95f));
    }
    for (int i = 0; i < 16; ++i) {
        c.fill(circle(o + polar(21.5f, i * 2 * kPi / 16), 1.4f), withAlpha(kWhite, 0.8f));
    }
    dropShadow(img, c.scale(), ring(o, 37, 2.0f), withAlpha(kWhite, 0.4f), {0, 0}, 2.0f);
}

void teleportInCenter(Canvas& c, const SkinPalette& p) {
    Vec2 o{17, 17};
    c.fill(circle(o, 17), radial(o, 17,
                                 {{0, withAlpha(p.portal, 0.95f)},
                                  {0.45f, withAlpha(p.portal, 0.7f)},
                                  {1, withAlpha(p.portal, 0)}}));
    // A swirl drawn into the entrance.
    for (int i = 0; i < 3; ++i) {
        float a = i * 2 * kPi / 3;
        c.fill(arc(o, 8.5f, a, a + 1.5f, 1.3f), withAlpha(p.glow, 0.85f));
        c.fill(arc(o, 12.5f, a + 0.7f, a + 1.7f, 0.9f), withAlpha(p.glow, 0.5f));
    }
    c.fill(circle(o, 4.5f), p.glow);
    c.fill(circle(o, 2.2f), kWhite);
}

void teleportOutCenter(Canvas& c, const SkinPalette& p) {
    Vec2 o{17, 17};
    c.fill(circle(o, 17), radial(o, 17,
                                 {{0, withAlpha(p.portal, 0.95f)},
                                  {0.45f, withAlpha(p.portal, 0.6f)},
                                  {1, withAlpha(p.portal, 0)}}));
    c.fill(star(o, 15, 3.2f, 4, 0), withAlpha(p.glow, 0.9f));
    c.fill(star(o, 9, 2.2f, 4, kPi / 4), withAlpha(p.glow, 0.6f));
    c.fill(circle(o, 3.6f), kWhite);
}

void teleportParticle(Canvas& c) {
    Vec2 o{7, 7};
    c.fill(circle(o, 7), radial(o, 7, {{0, kWhite}, {0.35f, kWhite}, {1, withAlpha(kWhite, 0)}}));
}

// --- background tiles ------------------------------------------------------------------

// Draws a shape three times, a tile's height apart, so that what crosses the top or bottom
// edge comes back in on the other side and the tile repeats without a seam.
template <class F>
void wrapped(float tileHeight, F draw) {
    for (float dy : {-tileHeight, 0.0f, tileHeight}) {
        draw(dy);
    }
}

void backgroundOcean(Canvas& c, const SkinPalette& p) {
    const float w = c.width(), h = c.height();
    Random rng(0x0CEA9u);
    // Long soft swells.
    for (int band = 0; band < 4; ++band) {
        float y0 = band * h / 4 + 40;
        std::vector<Vec2> wave;
        for (float x = -10; x <= w + 10; x += 8) {
            wave.push_back({x, y0 + 9 * std::sin(x / w * 2 * kPi * 3 + band)});
        }
        wrapped(h, [&](float dy) {
            std::vector<Vec2> moved;
            for (Vec2 v : wave) {
                moved.push_back({v.x, v.y + dy});
            }
            c.fill(polyline(moved, 1.6f), withAlpha(p.sky, 0.22f));
        });
    }
    // Bubbles rising: rings with a glint, and small dots.
    for (int i = 0; i < 46; ++i) {
        Vec2 at{rng.range(20, w - 20), rng.range(0, h)};
        float r = rng.range(5, 22);
        float alpha = rng.range(0.35f, 0.7f);
        wrapped(h, [&](float dy) {
            Vec2 q{at.x, at.y + dy};
            c.fill(ring(q, r, std::max(1.0f, r * 0.08f)), withAlpha(p.sky, alpha));
            c.fill(circle(q, r), withAlpha(p.sky, alpha * 0.12f));
            c.fill(arc(q, r * 0.62f, kPi * 1.08f, kPi * 1.42f, std::max(0.8f, r * 0.07f)),
                   withAlpha(p.sky, alpha));
        });
    }
    for (int i = 0; i < 110; ++i) {
        Vec2 at{rng.range(5, w - 5), rng.range(0, h)};
        float r = rng.range(1.2f, 3.2f);
        float alpha = rng.range(0.3f, 0.6f);
        wrapped(h, [&](float dy) {
            c.fill(circle({at.x, at.y + dy}, r), withAlpha(p.sky, alpha));
        });
    }
}

void backgroundSunset(Canvas& c, const SkinPalette& p) {
    // Drawn faintly over the HUD's gradient: bold diagonal bands and low suns warm it up.
    const float w = c.width(), h = c.height();
    const float period = 128;  // divides the tile height along the diagonal
    c.fillAll([&](Vec2 q) {
        float t = std::fmod(q.x + q.y + 10 * period, period) / period;
        float band = smoothstep(0.0f, 0.04f, t) * (1 - smoothstep(0.46f, 0.5f, t));
        return withAlpha(p.sky, 0.25f + 0.55f * band);
    });
    Random rng(0x5E75u);
    for (int i = 0; i < 7; ++i) {
        Vec2 at{rng.range(60, w - 60), rng.range(0, h)};
        float r = rng.range(40, 90);
        wrapped(h, [&](float dy) {
            Vec2 o{at.x, at.y + dy};
            // A low sun, light at the top, sinking into coral, cut by widening bands.
            Shape sun = circle(o, r);
            for (int s = 1; s <= 3; ++s) {
                sun = sun - rect(o.x - r, o.y + r * (0.05f + 0.24f * s), 2 * r, r * 0.05f * s);
            }
            c.fill(sun, linear({0, o.y - r}, {0, o.y + r},
                               {{0, withAlpha(p.glow, 0.85f)}, {1, withAlpha(p.edge, 0.85f)}}));
        });
    }
}

void backgroundNight(Canvas& c, const SkinPalette& p) {
    const float w = c.width(), h = c.height();
    // A violet veil with slow nebulae, then stars.
    const int cell = 64;  // noise cell in points: 512 / 64 = 8 cells wrap the tile
    const int periodY = static_cast<int>(h) / cell;
    c.fillAll([&](Vec2 q) {
        float n = fbm(q.x / cell, q.y / cell, 77u, 3, 0, periodY);
        Color veil = mix(p.sky, p.mid, smoothstep(0.45f, 0.8f, n));
        return withAlpha(veil, 0.28f + 0.18f * smoothstep(0.4f, 0.85f, n));
    });
    Random rng(0x51A55u);
    for (int i = 0; i < 260; ++i) {
        Vec2 at{rng.range(2, w - 2), rng.range(0, h)};
        float r = rng.range(0.6f, 1.7f);
        float alpha = rng.range(0.35f, 0.95f);
        wrapped(h, [&](float dy) {
            c.fill(circle({at.x, at.y + dy}, r), withAlpha(p.glow, alpha));
        });
    }
    for (int i = 0; i < 16; ++i) {
        Vec2 at{rng.range(20, w - 20), rng.range(0, h)};
        float r = rng.range(4, 8);
        wrapped(h, [&](float dy) {
            Vec2 o{at.x, at.y + dy};
            c.fill(circle(o, r * 1.6f),
                   radial(o, r * 1.6f, {{0, withAlpha(p.glow, 0.35f)}, {1, withAlpha(p.glow, 0)}}));
            c.fill(star(o, r, r * 0.22f, 4, 0), withAlpha(kWhite, 0.9f));
        });
    }
}

}  // namespace

// --- diamonds ------------------------------------------------------------------------

void drawGem(Canvas& c, float x, float y, float w, float h, Color outlineColor, float ow) {
    auto at = [&](float u, float v) { return Vec2{x + u * w, y + v * h}; };
    Vec2 t0 = at(0.25f, 0), t2 = at(0.75f, 0);
    Vec2 g0 = at(0, 0.36f), g1 = at(0.3f, 0.36f), g2 = at(0.7f, 0.36f), g3 = at(1, 0.36f);
    Vec2 tip = at(0.5f, 1);
    Shape gem = polygon({t0, t2, g3, tip, g0});
    const Color lightest = rgb(255, 214, 236), light = rgb(255, 156, 206), mid = rgb(246, 62, 152),
                dark = rgb(176, 0, 96), deep = rgb(128, 0, 72);
    if (ow > 0) {
        c.fill(offset(gem, ow), outlineColor);
    }
    c.fill(gem, mid);
    c.fill(polygon({t0, t2, g2, g1}), lightest);
    c.fill(polygon({t0, g1, g0}), light);
    c.fill(polygon({t2, g3, g2}), mid);
    c.fill(polygon({g0, g1, tip}), mid);
    c.fill(polygon({g1, g2, tip}), light);
    c.fill(polygon({g2, g3, tip}), dark);
    c.fill(segment(g0, g3, 0.35f) & gem, withAlpha(deep, 0.35f));
    // A glint on the table.
    Vec2 s = at(0.36f, 0.17f);
    c.fill(star(s, w * 0.14f, w * 0.03f, 4, 0), withAlpha(kWhite, 0.95f));
}

namespace {

void diamondLevel(Canvas& c) {
    // Shown at 0.7 over any skin: a white rim and a soft glow keep it readable.
    drawGem(c, 5, 4, 34, 30, kWhite, 1.6f);
    dropShadow(c.image(), c.scale(),
               offset(polygon({{13.5f, 4}, {30.5f, 4}, {39, 14.8f}, {22, 34}, {5, 14.8f}}), 1.5f),
               withAlpha(rgb(255, 120, 200), 0.7f), {0, 0}, 2.2f);
}

void diamondIcon(Canvas& c) {
    drawGem(c, 2, 2, 36, 30, rgb(120, 0, 70), 1.5f);
}

}  // namespace

std::vector<ArtItem> levelFrames() {
    std::vector<ArtItem> items;
    for (int s = 0; s < 3; ++s) {
        const SkinPalette& p = kSkinPalettes[s];
        std::string skin(p.name);
        auto add = [&](const char* suffix, int w, int h, auto draw, bool tiles = false) {
            items.push_back(
                {skin + suffix, w, h, [draw](Canvas& c, const ArtContext&) { draw(c); }, tiles});
        };
        add("_groundline.png", 960, 20, [&p, s](Canvas& c) { groundLine(c, p, s); });
        add("_thorn.png", 32, 25, [&p](Canvas& c) { thorn(c, p); });
        add("_thornBacking.png", 32, 25, [&p](Canvas& c) { thornBacking(c, p); });
        add("_tramplin.png", 40, 20, [&p](Canvas& c) { tramplin(c, p); });
        add("_tramplinBacking.png", 40, 32, [&p](Canvas& c) { tramplinBacking(c, p); });
        add("_teleportIn.png", 84, 84, [](Canvas& c) { teleportIn(c); });
        add("_teleportInCenter.png", 34, 34, [&p](Canvas& c) { teleportInCenter(c, p); });
        add("_teleportOut.png", 84, 84, [](Canvas& c) { teleportOut(c); });
        add("_teleportOutCenter.png", 34, 34, [&p](Canvas& c) { teleportOutCenter(c, p); });
        add("_teleportParticle.png", 14, 14, [](Canvas& c) { teleportParticle(c); });
        add("_cube.png", 60, 60, [&p, s](Canvas& c) { cube(c, p, s); });
        add("_wall.png", 40, 200, [&p, s](Canvas& c) { wall(c, p, s); });
        add(
            "_backgroundTexture.png", 960, 512,
            [&p, s](Canvas& c) {
                if (s == 0) {
                    backgroundOcean(c, p);
                } else if (s == 1) {
                    backgroundSunset(c, p);
                } else {
                    backgroundNight(c, p);
                }
            },
            true);
    }
    items.push_back({"diamond2.png", 40, 34, [](Canvas& c, const ArtContext&) { diamondIcon(c); }});
    items.push_back(
        {"diamond4.png", 44, 38, [](Canvas& c, const ArtContext&) { diamondLevel(c); }});
    return items;
}

}  // namespace assetgen
