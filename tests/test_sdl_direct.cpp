// Drawing straight into the output's pixels: the same pixels as SDL's
// blitter, layers drawn row by row, and a kept picture of a frame's first layers.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/backend/sdl/PixelRows.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

TEST(SdlRenderDevice, DrawingStraightIntoThePixelsMatchesSdlsBlitterExactly) {
    // A play frame in small: a gradient column across the screen, a faded
    // scaled tile crossing both edges at fractions of a pixel, a mirrored
    // wall with see-through texels, solid and see-through fills, a turned
    // quad that SDL draws in between, and a scissor.
    constexpr int W = 70, H = 50;
    Image column = solidImage(1, H, Color4B::WHITE);
    for (int y = 0; y < H; ++y) {
        const uint8_t c[4] = {static_cast<uint8_t>(5 * y), static_cast<uint8_t>(200 - 3 * y),
                              static_cast<uint8_t>(90 + y), 255};
        std::copy_n(c, 4, column.pixel(0, y));
    }
    Image seeThroughColumn = column;
    seeThroughColumn.pixel(0, 7)[3] = 100;
    Image tile = solidImage(30, 20, Color4B::WHITE);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Clear texels at the left, and a clear stretch wider than a short gap.
            const bool clear = x < 3 || (y >= 5 && y < 9 && x >= 8 && x < 22);
            const uint8_t alpha = clear ? 0 : x > 26 ? 255 : static_cast<uint8_t>(9 * x + y);
            const uint8_t c[4] = {static_cast<uint8_t>(8 * x), static_cast<uint8_t>(12 * y),
                                  static_cast<uint8_t>(255 - 7 * x), alpha};
            std::copy_n(c, 4, tile.pixel(x, y));
        }
    }
    Image opaqueTile = tile;
    for (size_t i = 3; i < opaqueTile.rgba.size(); i += 4)
        opaqueTile.rgba[i] = 255;
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const float mirrored[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

    auto frames = [&](bool direct) {
        auto device = SdlRenderDevice::createOffscreen(W, H);
        EXPECT_TRUE(device);
        std::vector<Image> shots;
        if (!device)
            return shots;
        device->setDirectDrawing(direct);
        const TextureId col = device->createTexture(column);
        const TextureId col2 = device->createTexture(seeThroughColumn);
        const TextureId tex = device->createTexture(tile);
        const TextureId solid = device->createTexture(opaqueTile);
        for (int frame = 0; frame < 4; ++frame) {
            const float scroll = 0.37f * static_cast<float>(frame);
            device->beginFrame({20, 30, 40, 255});
            if (frame != 3)
                draw(*device, frame == 2 ? col2 : col, BlendMode::Alpha,
                     mappedQuad(0, 0, W, H, upright, Color4B::WHITE));
            draw(*device, tex, BlendMode::Alpha,
                 mappedQuad(-2.5f, -7.25f + scroll, 45.5f, 28.6f + scroll, upright,
                            {255, 255, 255, 100}));
            draw(*device, tex, BlendMode::Alpha,
                 mappedQuad(50, 10.5f, 62.7f, 54.2f, mirrored, Color4B::WHITE));
            draw(*device, solid, BlendMode::Alpha,
                 mappedQuad(30, 30, 30 + 45, 30 + 30, upright, {255, 200, 90, 255}));
            draw(*device, 0, BlendMode::Alpha,
                 rectQuad(3.6f, 40.2f, 33.9f, 44.8f, {9, 60, 90, 255}, {9, 60, 90, 255}));
            draw(*device, 0, BlendMode::Alpha,
                 rectQuad(20, 5, 66, 25.5f, {250, 240, 10, 130}, {250, 240, 10, 130}));
            // Copies at their own size (labels, buttons): plain, tinted, faded.
            const Color4B tints[] = {
                Color4B::WHITE, {120, 255, 40, 255}, {255, 255, 255, 150}, {90, 200, 250, 77}};
            for (int i = 0; i < 4; ++i) {
                const float x = -3.5f + 18.0f * static_cast<float>(i), y = 22.7f - scroll;
                draw(*device, i == 1 ? solid : tex, BlendMode::Alpha,
                     mappedQuad(x, y, x + 30, y + 20, upright, tints[i]));
            }
            draw(*device, tex, BlendMode::Alpha, turnedQuad({35, 25}, 16, 12, 30, Color4B::WHITE));
            const PixelRect clip{10, 12, 30, 20};
            device->setScissor(&clip);
            draw(*device, 0, BlendMode::Alpha,
                 rectQuad(0, 0, 40, 60, {200, 10, 10, 90}, {200, 10, 10, 90}));
            draw(*device, tex, BlendMode::Alpha,
                 mappedQuad(5, 14, 5 + 45, 14 + 30, upright, {255, 255, 255, 160}));
            device->setScissor(nullptr);
            device->endFrame();
            shots.push_back(readBack(*device));
        }
        return shots;
    };
    const std::vector<Image> sdl = frames(false), ours = frames(true);
    ASSERT_EQ(sdl.size(), 4u);
    ASSERT_EQ(ours.size(), 4u);
    expectSameFrames(sdl, ours, W, H);
    // The frames differ from each other, so the comparison saw real drawing.
    EXPECT_NE(sdl[0].rgba, sdl[1].rgba);
}

TEST(SurfaceLayers, AFrameLikeTheLastStartsFromItsKeptPictureWithTheSamePixels) {
    // A dimmed screen behind a moving panel: a gradient column, a see-through
    // tile over all of it and a dimming fill stay; the panel moves; an opaque
    // bar across the screen comes and goes; then the tile's texels change at
    // the same address under a new source. Every frame must come out as a
    // fresh drawing of its layers would make it.
    constexpr int W = 37, H = 29;
    std::vector<uint32_t> rows(H), tile(W * H), panel(12 * 8);
    for (int y = 0; y < H; ++y)
        rows[y] = 0xFF000000u | uint32_t(7 * y) << 16 | uint32_t(200 - 5 * y) << 8 | 90;
    auto paintTile = [&](uint32_t salt) {
        for (int i = 0; i < W * H; ++i)
            tile[i] = uint32_t(40 + (i * 7 + salt) % 180) << 24 |
                      (uint32_t(i) * 2654435761u + salt) % 0xFFFFFFu;
    };
    paintTile(0);
    for (size_t i = 0; i < panel.size(); ++i)
        panel[i] = (i % 5 == 0 ? 0x00u : 0xC0u) << 24 | uint32_t(i * 40503u) % 0xFFFFFFu;
    struct Frame {
        int panelX;
        bool bar;
        uint64_t tileSource;
        bool fromKept;
    };
    const Frame frames[] = {
        {5, true, 1, false},   // nothing seen before
        {7, true, 1, false},   // the three still layers are kept, not the rows the bar hides
        {9, false, 1, true},   // ... and drawn from: the bar's rows are drawn whole
        {9, false, 1, false},  // all of it still: kept again, with the panel
        {9, false, 1, true},  {9, false, 2, false},  // new texels at the same address
        {9, false, 2, false}, {9, false, 2, true},
    };
    const SurfaceLayers::Rect all{0, 0, W, H};
    auto queue = [&](SurfaceLayers& layers, const Frame& f) {
        layers.clear(20, 30, 40, 255);
        layers.column(0, 0, W, H, rows.data(), all, 1);
        layers.copy(0, 0, tile.data(), W, W, H, all, true, f.tileSource);
        layers.fill({0, 0, W, H}, all, 0, 0, 0, 120, true);
        layers.copy(f.panelX, 4, panel.data(), 12, 12, 8, all, true, 3);
        if (f.bar)
            layers.fill({0, 20, W, 5}, all, 250, 10, 60, 255, false);
    };
    SurfaceLayers kept;
    std::vector<uint32_t> ours(W * H), fresh(W * H);
    for (size_t i = 0; i < std::size(frames); ++i) {
        if (frames[i].tileSource == 2)
            paintTile(99);
        queue(kept, frames[i]);
        kept.draw({ours.data(), W, W, H});
        EXPECT_EQ(kept.drewFromKept(), frames[i].fromKept) << "frame " << i;
        SurfaceLayers once;
        queue(once, frames[i]);
        once.draw({fresh.data(), W, W, H});
        EXPECT_EQ(once.drewFromKept(), false);
        EXPECT_TRUE(ours == fresh) << "frame " << i;
    }
}

TEST(SurfaceLayers, RowsAsTheLastFrameDrewThemAreLeftAloneUntilSomethingDrawsOverThem) {
    // Four bands of 16 rows: a gradient column and a picture over part of it
    // stay (too little to be worth a kept picture), a small see-through
    // square moves. Between frames the target is scribbled on, once
    // in a few rows it is told of, once all over; a later pass draws over one
    // band. Every frame must come out as a fresh drawing of its first pass.
    constexpr int W = 40, H = 64;
    std::vector<uint32_t> rows(H), picture(W * H);
    for (int y = 0; y < H; ++y)
        rows[y] = 0xFF000000u | uint32_t(3 * y) << 16 | uint32_t(250 - 2 * y) << 8 | 77;
    for (int i = 0; i < W * H; ++i)
        picture[i] = uint32_t(i % 3 ? 0 : 90 + i % 150) << 24 | (uint32_t(i) * 2654435761u) >> 8;
    const SurfaceLayers::Rect all{0, 0, W, H};
    auto queue = [&](SurfaceLayers& layers, int squareY) {
        layers.clear(20, 30, 40, 255);
        layers.column(0, 0, W, H, rows.data(), all, 1);
        layers.copy(7, 9, picture.data(), W, W - 12, H - 20, all, false, 2);
        layers.fill({5, squareY, 6, 6}, all, 250, 60, 10, 200, true);
    };
    SurfaceLayers layers;
    std::vector<uint32_t> ours(W * H), fresh(W * H);
    auto scribble = [&](int y0, int y1) {
        std::fill(ours.begin() + y0 * W, ours.begin() + y1 * W, 0xFF00FF00u);
    };
    struct Frame {
        int squareY;
        std::function<void()> before;  // done to the target after the last frame
        int leftAlone;
    };
    const Frame frames[] = {
        {2, nullptr, 0},  // nothing known yet
        {2, nullptr, H},  // all as before
        {2, nullptr, H},
        {3, nullptr, H - 7},  // the rows the square left and took
        {3,
         [&] {
             scribble(20, 23);
             layers.forgetRows(20, 23);
         },
         H - 3},
        {3,
         [&] {
             scribble(0, H);
             layers.forgetOutput();
         },
         0},
        {3,
         [&] {
             layers.fill({0, 40, W, 3}, all, 1, 2, 3, 255, false);  // a second pass
             layers.draw({ours.data(), W, W, H});
         },
         H - 3},
        {40, nullptr, H - 12},  // to another band
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        if (frames[i].before)
            frames[i].before();
        queue(layers, frames[i].squareY);
        layers.draw({ours.data(), W, W, H});
        EXPECT_EQ(layers.rowsLeftAlone(), frames[i].leftAlone) << "frame " << i;
        SurfaceLayers once;
        queue(once, frames[i].squareY);
        once.draw({fresh.data(), W, W, H});
        EXPECT_TRUE(ours == fresh) << "frame " << i;
    }
}

TEST(SurfaceLayers, SeenRunsCoverEveryTexelThatShowsAndStepOverLongClearGaps) {
    // Rows of a 40-texel picture: '#' shows (any alpha above 0), '.' is clear.
    struct Case {
        const char* row;
        std::vector<int32_t> bounds;
    };
    // A clear gap of up to 16 texels is blended through; 17 is stepped over.
    const Case cases[] = {
        {"........................................", {}},
        {"########################################", {0, 40}},
        {"...##...................................", {3, 5}},
        {"##..............#.....................##", {0, 17, 38, 40}},
        {"#.................#.....................", {0, 1, 18, 19}},
        {"#................#......................", {0, 18}},
        {"..#.#.#..................#######........", {2, 7, 25, 32}},
    };
    const int w = 40;
    std::vector<uint32_t> pixels;
    for (const Case& c : cases)
        for (int x = 0; x < w; ++x)
            pixels.push_back(c.row[x] == '#' ? (x % 2 ? 0x01FFFFFFu : 0xFF000000u) : 0x00FFFFFFu);
    const SurfaceLayers::Runs runs =
        SurfaceLayers::seenRuns(pixels.data(), w, w, static_cast<int>(std::size(cases)));
    ASSERT_EQ(runs.first.size(), std::size(cases) + 1);
    for (size_t r = 0; r < std::size(cases); ++r) {
        const std::vector<int32_t> got(runs.bounds.begin() + 2 * runs.first[r],
                                       runs.bounds.begin() + 2 * runs.first[r + 1]);
        EXPECT_EQ(got, cases[r].bounds) << "row " << r << " " << cases[r].row;
    }
}

TEST(PixelRows, EveryWidthBlendsToTheSameBytesAsOnePixelAtATime) {
    // Texels of every alpha (and runs of clear and of opaque ones, which the
    // wide code skips or copies whole), rows of every length up to a few
    // blocks, starting anywhere.
    std::vector<uint32_t> src(300), dst(300);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (size_t i = 0; i < src.size(); ++i) {
        const uint32_t r = next();
        const uint32_t kind = (i / 16) % 4;  // blocks: clear, opaque, mixed, mixed
        const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : (r >> 24);
        src[i] = a << 24 | (next() & 0xFFFFFF);
        dst[i] = next();
    }
    using pixelrows::Width;
    const uint8_t tints[][4] = {{255, 255, 255, 255}, {200, 90, 255, 140}, {0, 255, 17, 0}};
    for (Width width : {Width::Four, Width::Eight}) {
        if (!pixelrows::available(width)) {
            continue;
        }
        SCOPED_TRACE(width == Width::Four ? "four" : "eight");
        for (int start : {0, 1, 3, 5}) {
            for (int n = 0; n < 40; ++n) {
                SCOPED_TRACE(testing::Message() << "start " << start << ", " << n << " pixels");
                const uint32_t* s = src.data() + start + n * 5;
                auto both = [&](auto draw) {
                    std::vector<uint32_t> one(dst.begin() + start, dst.begin() + start + 45);
                    std::vector<uint32_t> wide = one;
                    draw(Width::One, one.data());
                    draw(width, wide.data());
                    return one == wide;
                };
                EXPECT_TRUE(both([&](Width w, uint32_t* d) { pixelrows::blend(w, d, s, n); }));
                EXPECT_TRUE(both(
                    [&](Width w, uint32_t* d) { pixelrows::blendOver(w, d, s, n, 0x80C0A040u); }));
                EXPECT_TRUE(both([&](Width w, uint32_t* d) {
                    pixelrows::blendFill(w, d, n, 0x60301008u, 0x60u);
                }));
                for (const auto& tint : tints) {
                    for (bool blend : {false, true}) {
                        EXPECT_TRUE(both([&](Width w, uint32_t* d) {
                            pixelrows::tinted(w, d, s, n, tint, blend);
                        }));
                    }
                }
            }
        }
    }
}
