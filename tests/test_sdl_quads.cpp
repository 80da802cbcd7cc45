// Quads the software render device draws itself: copies, fills of one
// texel, and the pictures it keeps of scaled, turned and mirrored quads.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/backend/sdl/ScreenQuad.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

TEST(SdlRenderDevice, TintedTurnedQuadLandsWhereTheTurnPutsIt) {
    // Left half of the texture light, right half dark; tinted, turned 30°.
    // (Not grey: a swap of red and blue on upload must show.)
    Image tex = solidImage(16, 16, {240, 200, 160, 255});
    for (int y = 0; y < 16; ++y) {
        for (int x = 8; x < 16; ++x) {
            uint8_t* p = tex.pixel(x, y);
            p[0] = 120;
            p[1] = 100;
            p[2] = 80;
        }
    }
    const Color4B tint{255, 128, 64, 255};
    const Color4B left{240, 100, 40, 255}, right{120, 50, 20, 255};
    const Color4B background{0, 0, 80, 255};
    const Vec2 centre{48, 40};
    const float w = 40, h = 28, degrees = 30;

    auto device = SdlRenderDevice::createOffscreen(96, 80);
    ASSERT_TRUE(device);
    const TextureId id = device->createTexture(tex);
    ASSERT_NE(id, 0u);
    device->beginFrame(background);
    draw(*device, id, BlendMode::Alpha, turnedQuad(centre, w, h, degrees, tint));
    device->endFrame();
    const Image img = readBack(*device);

    // The centre sits on the seam between the halves: one or the other.
    const Color4B c = at(img, 48, 40);
    EXPECT_TRUE(near(c, left, 4) || near(c, right, 4)) << "centre " << str(c);
    const float a = degrees / kDegreesPerRadian;
    int inside = 0, outside = 0;
    for (int y = 0; y < 80; y += 2) {
        for (int x = 0; x < 96; x += 2) {
            // Back into the quad's own axes.
            const float dx = x + 0.5f - centre.x, dy = y + 0.5f - centre.y;
            const float lx = dx * std::cos(a) + dy * std::sin(a);
            const float ly = -dx * std::sin(a) + dy * std::cos(a);
            const float margin = 2.0f;
            const bool in = std::abs(lx) < w / 2 - margin && std::abs(ly) < h / 2 - margin;
            const bool out = std::abs(lx) > w / 2 + margin || std::abs(ly) > h / 2 + margin;
            if (in && std::abs(lx) > margin) {
                ++inside;
                EXPECT_TRUE(near(at(img, x, y), lx < 0 ? left : right, 4)) << x << "," << y;
            } else if (out) {
                ++outside;
                EXPECT_EQ(at(img, x, y), background) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 500);
}

TEST(SdlRenderDevice, ScaledTurnedAndMirroredQuadsShowTheSamePictureEveryFrame) {
    // Four quarters of four colours, scaled up one and a half times, upright,
    // mirrored (walls) and turned half round. (Quarter turns are left to SDL.)
    Image tex = solidImage(20, 20, Color4B::WHITE);
    const Color4B texel[2][2] = {{{250, 0, 0, 255}, {0, 250, 0, 255}},
                                 {{0, 0, 250, 255}, {250, 250, 250, 255}}};  // [y][x]
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            std::copy_n(&texel[y / 10][x / 10].r, 4, tex.pixel(x, y));
    // Texture corners for the screen corners bl, br, tl, tr.
    struct Case {
        const char* name;
        float uv[4][2];
    };
    const Case cases[] = {
        {"upright", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
        {"mirrored", {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {"upside down", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"half turn", {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
    };
    const Color4B tint{255, 128, 255, 255};
    auto tinted = [&](Color4B c) {
        return Color4B(c.r, static_cast<uint8_t>(c.g * 128 / 255), c.b, 255);
    };
    for (const Case& c : cases) {
        auto device = SdlRenderDevice::createOffscreen(50, 40);
        ASSERT_TRUE(device);
        const TextureId id = device->createTexture(tex);
        // Crossing the left edge, as the background's tiles do.
        const auto quad = mappedQuad(-4, 4, 26, 34, c.uv, tint);
        Image first;
        for (int frame = 1; frame <= 3; ++frame) {
            device->beginFrame(Color4B::BLACK);
            draw(*device, id, BlendMode::Alpha, quad);
            device->endFrame();
            const Image img = readBack(*device);
            // Each quarter of the rectangle shows the texel its corner maps to.
            const int corner[4][2] = {{2, 30}, {22, 30}, {2, 8}, {22, 8}};  // bl br tl tr
            for (int i = 0; i < 4; ++i) {
                const Color4B want =
                    tinted(texel[static_cast<int>(c.uv[i][1])][static_cast<int>(c.uv[i][0])]);
                EXPECT_EQ(at(img, corner[i][0], corner[i][1]), want)
                    << c.name << ", frame " << frame << ", corner " << i;
            }
            EXPECT_EQ(at(img, 30, 20), Color4B::BLACK) << c.name << ": nothing beyond it";
            if (frame == 1) {
                first = img;
            } else {
                EXPECT_TRUE(img.rgba == first.rgba) << c.name << ", frame " << frame;
            }
        }
        EXPECT_EQ(device->bakedCount(), 1u) << c.name << ": kept after its second frame";
    }
}

TEST(SdlRenderDevice, KeptPicturesGoWhenTheirQuadsAreNoLongerDrawn) {
    auto device = SdlRenderDevice::createOffscreen(40, 40);
    ASSERT_TRUE(device);
    const TextureId id = device->createTexture(solidImage(4, 4, {10, 200, 30, 255}));
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int frame = 0; frame < 3; ++frame) {
        device->beginFrame(Color4B::BLACK);
        draw(*device, id, BlendMode::Alpha, mappedQuad(0, 0, 30, 30, upright, Color4B::WHITE));
        // A quad that changes size every frame is never kept.
        draw(*device, id, BlendMode::Alpha,
             mappedQuad(0, 0, 10.0f + frame, 10, upright, Color4B::WHITE));
        device->endFrame();
    }
    EXPECT_EQ(device->bakedCount(), 1u);
    for (int frame = 0; frame < 200; ++frame) {
        device->beginFrame(Color4B::BLACK);
        device->endFrame();
    }
    EXPECT_EQ(device->bakedCount(), 0u);
}

TEST(SdlRenderDevice, AQuadOfOneTexelIsFilledAsAPlainColourQuad) {
    // A white texel in the middle of other colours, as colour layers use the
    // atlas's; solid and see-through tints against untextured quads.
    Image tex = solidImage(3, 3, {90, 10, 10, 255});
    std::fill_n(tex.pixel(1, 1), 4, uint8_t(255));
    auto device = SdlRenderDevice::createOffscreen(40, 20);
    ASSERT_TRUE(device);
    const TextureId id = device->createTexture(tex);
    const float centre = 1.5f / 3;
    const float onTexel[4][2] = {
        {centre, centre}, {centre, centre}, {centre, centre}, {centre, centre}};
    for (const Color4B tint : {Color4B(2, 59, 88, 255), Color4B(196, 255, 255, 120)}) {
        device->beginFrame({40, 80, 120, 255});
        draw(*device, id, BlendMode::Alpha, mappedQuad(2, 2, 18, 18, onTexel, tint));
        draw(*device, 0, BlendMode::Alpha, rectQuad(22, 2, 38, 18, tint, tint));
        device->endFrame();
        const Image img = readBack(*device);
        EXPECT_EQ(at(img, 10, 10), at(img, 30, 10)) << str(tint);
        EXPECT_EQ(at(img, 20, 10), Color4B(40, 80, 120, 255));
        if (tint.a == 255) {
            EXPECT_EQ(at(img, 10, 10), tint);
        }
    }
}

TEST(ScreenQuad, ReadsUprightRectanglesInEveryWayButQuarterTurns) {
    // Corners a, b, c, d as the renderer sends them: bottom left, bottom
    // right, top left, top right of the picture, here on a 20 × 10 output
    // rectangle at (4, 6) of a 16 × 8 texture.
    struct Case {
        const char* name;
        float uv[4][2];
        bool textured = true;
        bool read;
        int orientation = 0;
    };
    const Case cases[] = {
        {"upright", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, true, true, 0},
        {"mirrored", {{1, 1}, {0, 1}, {1, 0}, {0, 0}}, true, true, 1},
        {"half turned", {{1, 0}, {0, 0}, {1, 1}, {0, 1}}, true, true, 4},
        {"upside down", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, true, true, 5},
        {"a quarter turn", {{1, 1}, {1, 0}, {0, 1}, {0, 0}}, true, false},
        {"between texels", {{0, 1}, {0.55f, 1}, {0, 0}, {0.55f, 0}}, true, false},
        {"past the texture", {{0, 1.5f}, {1, 1.5f}, {0, 0}, {1, 0}}, true, false},
        {"no texture", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = mappedQuad(4, 6, 24, 16, c.uv, Color4B::WHITE);
        ScreenQuad q{};
        ASSERT_EQ(readScreenQuad(v.data(), c.textured ? 16 : 0, c.textured ? 8 : 0, q), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(std::tuple(q.x, q.y, q.w, q.h), std::tuple(4.f, 6.f, 20.f, 10.f));
        EXPECT_EQ(q.orientation, c.orientation);
        EXPECT_FALSE(q.singleTexel);
        if (c.textured) {
            EXPECT_EQ(std::tuple(q.sx, q.sy, q.sw, q.sh), std::tuple(0, 0, 16, 8));
        }
    }

    // One texel everywhere: which one.
    const float onTexel[4][2] = {{0.4f, 0.6f}, {0.4f, 0.6f}, {0.4f, 0.6f}, {0.4f, 0.6f}};
    ScreenQuad q{};
    ASSERT_TRUE(readScreenQuad(mappedQuad(0, 0, 5, 5, onTexel, Color4B::WHITE).data(), 16, 8, q));
    EXPECT_TRUE(q.singleTexel);
    EXPECT_EQ(std::tuple(q.sx, q.sy), std::tuple(6, 4));

    // Not such quads: corners of two colours, a turned rectangle, and four
    // corners of a rectangle whose first and last are not opposite.
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    auto gradient = mappedQuad(0, 0, 5, 5, upright, Color4B::WHITE);
    gradient[0].color = gradient[1].color = Color4B::BLACK;
    EXPECT_FALSE(readScreenQuad(gradient.data(), 16, 8, q));
    EXPECT_FALSE(readScreenQuad(turnedQuad({20, 20}, 10, 6, 30, Color4B::WHITE).data(), 16, 8, q));
    auto crossed = mappedQuad(0, 0, 5, 5, upright, Color4B::WHITE);
    std::swap(crossed[2], crossed[3]);
    EXPECT_FALSE(readScreenQuad(crossed.data(), 16, 8, q));
}

TEST(SdlRenderDevice, TurnedQuadsDrawnByOurOwnCodeComeOutAsSdlDrawsThem) {
    // Many quads turned by every sort of angle, at fractions of a pixel,
    // some partly off the output, tinted, faded, added, from a picture of its
    // own, from part of a larger one, and from a small one kept in a page;
    // over a backdrop of every colour. Drawn into the pixels (our triangles)
    // and through SDL, the frames must be the same bytes.
    constexpr int W = 96, H = 72;
    Image big = solidImage(40, 30, Color4B::WHITE);
    Image small = solidImage(9, 7, Color4B::WHITE);
    uint32_t seed = 77;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (Image* img : {&big, &small}) {
        for (size_t i = 0; i < img->rgba.size(); ++i) {
            img->rgba[i] = static_cast<uint8_t>(next());
        }
        for (size_t i = 3; i < img->rgba.size(); i += 16) {
            img->rgba[i] = i % 32 == 3 ? 0 : 255;  // clear and opaque texels too
        }
    }
    Image opaque = big;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) {
        opaque.rgba[i] = 255;
    }
    Image backdrop = solidImage(W, H, Color4B::WHITE);
    for (size_t i = 0; i < backdrop.rgba.size(); ++i) {
        backdrop.rgba[i] = static_cast<uint8_t>(next());
    }
    const float whole[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    std::vector<Image> frames;
    for (bool direct : {true, false}) {
        auto device = SdlRenderDevice::createOffscreen(W, H);
        ASSERT_TRUE(device);
        device->setDirectDrawing(direct);
        const TextureId ids[] = {device->createTexture(big), device->createTexture(small),
                                 device->createTexture(opaque)};
        const TextureId back = device->createTexture(backdrop);
        seed = 5;
        device->beginFrame(Color4B::BLACK);
        draw(*device, back, BlendMode::Alpha, mappedQuad(0, 0, W, H, whole, Color4B::WHITE));
        for (int i = 0; i < 120; ++i) {
            const Vec2 centre{static_cast<float>(next() % 1100) / 10 - 7,
                              static_cast<float>(next() % 860) / 10 - 7};
            const float w = 3 + static_cast<float>(next() % 400) / 10;
            const float h = 3 + static_cast<float>(next() % 300) / 10;
            const float degrees = static_cast<float>(next() % 3600) / 10;
            const uint8_t shade[] = {255, 255, 200, 90};
            const Color4B tint{shade[next() % 4], shade[next() % 4], shade[next() % 4],
                               shade[next() % 4]};
            auto quad = turnedQuad(centre, w, h, degrees, tint);
            if (i % 5 == 1) {
                // Part of the picture: texels 8..31 across, 4..20 down.
                for (Vertex& v : quad) {
                    v.u = (8 + v.u * 24) / 40;
                    v.v = (4 + v.v * 16) / 30;
                }
            }
            if (i % 7 == 3) {
                quad[3].color = Color4B(255, 40, 40, 200);  // corners of two colours
            }
            const BlendMode blend = i % 6 == 4 ? BlendMode::Additive : BlendMode::Alpha;
            // Every other one as the renderer sends it: from the page the
            // picture is kept in, if any.
            const TextureId id = ids[i % 3];
            const TexturePlace place = i % 2 ? device->placeOf(id) : TexturePlace{id};
            for (Vertex& v : quad) {
                v.u = place.u0 + v.u * place.su;
                v.v = place.v0 + v.v * place.sv;
            }
            draw(*device, place.page, blend, quad);
        }
        device->endFrame();
        frames.push_back(readBack(*device));
    }
    ASSERT_EQ(frames[0].rgba.size(), frames[1].rgba.size());
    size_t differ = 0;
    for (size_t i = 0; i < frames[0].rgba.size(); i += 4) {
        differ += std::memcmp(&frames[0].rgba[i], &frames[1].rgba[i], 4) != 0;
    }
    EXPECT_EQ(differ, 0u) << "pixels that differ";
}
