// The SDL render device as a wrapper of SDL's renderer: offscreen and window
// devices, blending, scissor, render targets, draw calls and the overlay,
// read back pixel by pixel.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

// Draws small, known shapes through an SdlRenderDevice and compares the pixels read back, as well
// as its draw call count, with values worked out by hand. A test makes its own device, puts its
// draws between beginFrame and endFrame, and takes a copy of the picture with readBack. Texture id
// 0 stands for plain vertex colours when drawing, for the frame itself as a render target, and for
// failure when a texture is created. The window tests also bring up SDL's video subsystem, and the
// device must be gone before its window is destroyed.
TEST(SdlRenderDevice, OffscreenNeedsNoVideoAndReadsBackItsSize) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    auto device = SdlRenderDevice::createOffscreen(64, 48);
    ASSERT_TRUE(device);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_TRUE(device->isSoftware());
    EXPECT_EQ(device->pixelWidth(), 64);
    EXPECT_EQ(device->pixelHeight(), 48);
    device->beginFrame({10, 20, 30, 255});
    device->endFrame();
    const Image img = readBack(*device);
    ASSERT_EQ(img.width, 64);
    ASSERT_EQ(img.height, 48);
    // RGBA byte order, exactly.
    EXPECT_EQ(at(img, 0, 0), Color4B(10, 20, 30, 255));
    // The last pixel of the last row, so a wrong row length or a fill that stops short shows here
    // though the first pixel is right.
    EXPECT_EQ(at(img, 63, 47), Color4B(10, 20, 30, 255));

    EXPECT_FALSE(SdlRenderDevice::createOffscreen(0, 48));
}

TEST(SdlRenderDevice, GradientCornersTakeTheirVertexColours) {
    auto device = SdlRenderDevice::createOffscreen(64, 48);
    ASSERT_TRUE(device);
    const Color4B top{255, 200, 0, 255}, bottom{0, 40, 255, 255};
    device->beginFrame(Color4B::BLACK);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 64, 48, top, bottom));
    device->endFrame();
    const Image img = readBack(*device);
    // Colours are sampled at pixel centres, half a pixel inside the edge, so the corners are not
    // the exact vertex colours. Row 0 lies 0.5/48 of the way down, which makes red about 252
    // instead of 255, hence the tolerance.
    EXPECT_TRUE(near(at(img, 0, 0), top, 6));
    EXPECT_TRUE(near(at(img, 63, 0), top, 6));
    EXPECT_TRUE(near(at(img, 0, 47), bottom, 6));
    EXPECT_TRUE(near(at(img, 63, 47), bottom, 6));
    // The centre of row 24 is 24.5/48, or 51%, of the way down: red is about 125, green 118 and
    // blue 130, within 8 of the rounded middle.
    EXPECT_TRUE(near(at(img, 32, 24), {128, 120, 128, 255}, 8));
}

TEST(SdlRenderDevice, BlendModesAndStraightAlphaTextures) {
    auto device = SdlRenderDevice::createOffscreen(60, 20);
    ASSERT_TRUE(device);
    // The colour is stored at full strength beside its alpha, not multiplied by it. If the device
    // took it as premultiplied, the tinted square below would come out too bright.
    const TextureId halfWhite = device->createTexture(solidImage(4, 4, {255, 255, 255, 128}));
    ASSERT_NE(halfWhite, 0u);
    const Color4B bg{0, 0, 200, 255};
    const Color4B src{200, 100, 0, 128};
    device->beginFrame(bg);
    // Alpha 128 is about 0.502, so red gives 200 × 0.502 = 100, green 50, and the blue background
    // keeps 200 × 0.498 = 100.
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, src, src));
    // The same source, but the background is not dimmed: blue stays at 200 while red and green
    // gain 100 and 50.
    draw(*device, 0, BlendMode::Additive, rectQuad(20, 0, 40, 20, src, src));
    const Color4B green{0, 255, 0, 255};
    // Texel times vertex colour is (0, 255, 0) at alpha 128, so green becomes 128 and the blue
    // beneath falls to 100.
    draw(*device, halfWhite, BlendMode::Alpha, rectQuad(40, 0, 60, 20, green, green));
    device->endFrame();
    const Image img = readBack(*device);
    // src·a + dst·(1 − a)
    EXPECT_TRUE(near(at(img, 10, 10), {100, 50, 100, 255}, 3));
    // src·a + dst
    EXPECT_TRUE(near(at(img, 30, 10), {100, 50, 200, 255}, 3));
    // white at half alpha, tinted green, over blue
    EXPECT_TRUE(near(at(img, 50, 10), {0, 128, 100, 255}, 3));
}

TEST(SdlRenderDevice, ScissorLimitsDrawingAndAnEmptyOneHidesAll) {
    auto device = SdlRenderDevice::createOffscreen(40, 30);
    ASSERT_TRUE(device);
    device->beginFrame(Color4B::BLACK);
    // Position, then size: columns 10 to 29 and rows 5 to 14 are inside. The checks below take the
    // first and last pixel inside and their neighbours just outside.
    const PixelRect clip{10, 5, 20, 10};
    device->setScissor(&clip);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 40, 30, Color4B::WHITE, Color4B::WHITE));
    const PixelRect empty{0, 0, 0, 0};
    // A rectangle without area is not the same as a null pointer: it lets nothing through, while
    // null lifts the clip. If the two were mixed up, the red quad would cover the white one.
    device->setScissor(&empty);
    const Color4B red{255, 0, 0, 255};
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 40, 30, red, red));
    device->setScissor(nullptr);
    device->endFrame();
    const Image img = readBack(*device);
    EXPECT_EQ(at(img, 10, 5), Color4B::WHITE);
    EXPECT_EQ(at(img, 29, 14), Color4B::WHITE);
    EXPECT_EQ(at(img, 9, 5), Color4B::BLACK);
    EXPECT_EQ(at(img, 30, 14), Color4B::BLACK);
    EXPECT_EQ(at(img, 10, 4), Color4B::BLACK);
    EXPECT_EQ(at(img, 10, 15), Color4B::BLACK);
}

TEST(SdlRenderDevice, RenderTargetKeepsItsTransparencyWhenDrawnBack) {
    auto device = SdlRenderDevice::createOffscreen(40, 20);
    ASSERT_TRUE(device);
    const TextureId target = device->createRenderTarget(40, 20);
    ASSERT_NE(target, 0u);
    const Color4B blue{0, 0, 255, 255}, red{255, 0, 0, 255};
    device->beginFrame(blue);
    const Color4B transparent{0, 0, 0, 0};
    // The clear colour is applied to the target, not to the frame, so the target starts at alpha 0
    // while the blue frame stays as it was.
    device->setRenderTarget(target, &transparent);
    EXPECT_EQ(device->pixelWidth(), 40);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, red, red));
    // Id 0 goes back to the frame, and the null clear keeps the blue already in it, which the last
    // check relies on.
    device->setRenderTarget(0, nullptr);
    draw(*device, target, BlendMode::Alpha, rectQuad(0, 0, 40, 20, Color4B::WHITE, Color4B::WHITE));
    device->endFrame();
    const Image img = readBack(*device);
    EXPECT_TRUE(near(at(img, 5, 10), red, 2));
    // The right half of the target was never drawn on, so its alpha is still 0 and blue shows
    // through. A target that lost its alpha would give black here.
    EXPECT_TRUE(near(at(img, 35, 10), blue, 2));
}

TEST(SdlRenderDevice, EachBatchIsOneDrawCall) {
    auto device = SdlRenderDevice::createOffscreen(32, 32);
    ASSERT_TRUE(device);
    const TextureId tex = device->createTexture(solidImage(2, 2, Color4B::WHITE));
    const auto quad = rectQuad(0, 0, 8, 8, Color4B::WHITE, Color4B::WHITE);
    device->beginFrame(Color4B::BLACK);
    for (int i = 0; i < 3; ++i) {
        draw(*device, tex, BlendMode::Alpha, quad);  // same texture, same blend: still three
    }
    EXPECT_EQ(device->drawCalls(), 3);
    // Nothing to draw is no draw call: no vertices, a stray pair, a texture
    // that is gone.
    device->drawTriangles(tex, BlendMode::Alpha, quad.data(), 0);
    device->drawTriangles(tex, BlendMode::Alpha, quad.data(), 2);
    const TextureId gone = device->createTexture(solidImage(2, 2, Color4B::WHITE));
    device->destroyTexture(gone);
    // No texture is created between the destroy and this draw, so the id cannot have been handed
    // out again and must be unknown to the device.
    draw(*device, gone, BlendMode::Alpha, quad);
    EXPECT_EQ(device->drawCalls(), 3);
    // A partial triangle is dropped, the whole ones drawn.
    device->drawTriangles(tex, BlendMode::Alpha, quad.data(), 4);
    // Four vertices make one whole triangle and one left over, so the call still counts and 3
    // becomes 4.
    EXPECT_EQ(device->drawCalls(), 4);
    device->endFrame();
    device->beginFrame(Color4B::BLACK);
    // The count belongs to one frame: beginFrame sets it back to 0, while endFrame leaves it
    // readable.
    EXPECT_EQ(device->drawCalls(), 0);
    device->endFrame();

    EXPECT_EQ(device->createTexture(Image{}), 0u);
}

TEST(SdlRenderDevice, ABatchDrawsItsQuadsAndTrianglesInOrderAndNoRunPastItsVertices) {
    // Red quad, a green triangle over its top left half, a blue quad over the
    // right half of both; then a run that claims more quads than there are
    // corners. The offscreen device copies and fills the quads itself and
    // hands the triangle to SDL in between.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "drawn into the pixels" : "through SDL");
        auto device = SdlRenderDevice::createOffscreen(40, 20);
        ASSERT_TRUE(device);
        device->setDirectDrawing(direct);
        const Color4B red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
        std::vector<Vertex> v = rectQuad(0, 0, 20, 20, red, red);
        for (const Vertex& corner :
             {Vertex{0, 0, 0, 0, green}, Vertex{20, 0, 0, 0, green}, Vertex{0, 20, 0, 0, green}}) {
            v.push_back(corner);
        }
        const auto right = rectQuad(10, 0, 40, 20, blue, blue);
        v.insert(v.end(), right.begin(), right.end());
        // The runs take their vertices from v one after another, so their order must match the
        // order in which v was filled. The third run uses up the last vertices, and the fourth
        // must draw nothing instead of reading past the end.
        const DrawRun runs[] = {{DrawRun::Kind::Quads, 1},
                                {DrawRun::Kind::Triangles, 1},
                                {DrawRun::Kind::Quads, 1},
                                {DrawRun::Kind::Quads, 2}};
        device->beginFrame(Color4B::BLACK);
        device->draw({0, BlendMode::Alpha, v, runs});
        device->endFrame();
        // Four runs in one batch still count as a single draw call.
        EXPECT_EQ(device->drawCalls(), 1);
        const Image img = readBack(*device);
        // The triangle covers the points where x + y is below 20. (2, 2) is inside it; (8, 17)
        // adds up to 25 and stays red; (12, 2) is inside it too but is blue, because the later
        // quad wins.
        EXPECT_EQ(at(img, 2, 2), green);
        EXPECT_EQ(at(img, 8, 17), red);
        EXPECT_EQ(at(img, 12, 2), blue);
        EXPECT_EQ(at(img, 38, 18), blue);
    }
}

TEST(SdlRenderDevice, OverlayIsDrawnLastAndNotCounted) {
    auto device = SdlRenderDevice::createOffscreen(20, 20);
    ASSERT_TRUE(device);
    const Color4B green{0, 255, 0, 255};
    // Starts at a value no count can have, so the check for 1 also proves that the overlay ran.
    int seenCalls = -1;
    device->setOverlay([&](SdlRenderDevice& d) {
        seenCalls = d.drawCalls();
        draw(d, 0, BlendMode::Alpha, rectQuad(0, 0, 5, 5, green, green));
    });
    device->beginFrame(Color4B::BLACK);
    // The clip leaves only columns and rows 10 to 19, and the overlay draws in 0 to 4, so its
    // green can appear only if the clip no longer applies.
    const PixelRect clip{10, 10, 10, 10};
    device->setScissor(&clip);  // the overlay is not clipped by the game's scissor
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, Color4B::WHITE, Color4B::WHITE));
    device->endFrame();
    EXPECT_EQ(seenCalls, 1);
    EXPECT_EQ(device->drawCalls(), 1);
    const Image img = readBack(*device);
    EXPECT_EQ(at(img, 2, 2), green);
    EXPECT_EQ(at(img, 15, 15), Color4B::WHITE);
    // The callback refers to seenCalls, which is destroyed before the device, so it is taken out
    // while both are alive.
    device->setOverlay(nullptr);
}

TEST(SdlRenderDevice, WindowRendererWorksWithoutARealDisplay) {
    // SDL picks its video driver during initialisation, so the variable has to be set before that
    // call.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 120, 80, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto device = SdlRenderDevice::createForWindow(window);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->pixelWidth(), 120);
        EXPECT_EQ(device->pixelHeight(), 80);
        const Color4B red{255, 0, 0, 255};
        device->beginFrame(Color4B::BLACK);
        draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 60, 80, red, red));
        // SDL does not promise that a renderer's contents survive being presented, so the pixels
        // are read before endFrame.
        const Image img = readBack(*device);  // before the frame is shown
        EXPECT_EQ(at(img, 10, 10), red);
        EXPECT_EQ(at(img, 100, 10), Color4B::BLACK);
        device->endFrame();
        EXPECT_EQ(device->drawCalls(), 1);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(SdlRenderDevice, ASoftwareWindowDrawsItsFramesInMemoryAndShowsThemInItsBars) {
    // No GPU: SDL's software renderer. The frame (half the window's size) is
    // drawn as an offscreen device draws it, and shown scaled in the window.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 120, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    Image tile = solidImage(6, 4, {30, 200, 90, 255});
    // Row 1 gets the alphas 0, 40, 80 up to 200, so the comparison also covers transparent and
    // partly transparent texels.
    for (int x = 0; x < 6; ++x)
        tile.pixel(x, 1)[3] = static_cast<uint8_t>(40 * x);
    const Color4B red{255, 0, 0, 255}, faded{0, 0, 255, 120};
    auto drawFrame = [&](SdlRenderDevice& device) {
        const TextureId tex = device.createTexture(tile);
        device.beginFrame({20, 30, 40, 255});
        draw(device, 0, BlendMode::Alpha, rectQuad(0, 0, 30, 40, red, red));
        draw(device, 0, BlendMode::Alpha, rectQuad(10, 5, 50, 20, faded, faded));
        draw(device, tex, BlendMode::Alpha,
             rectQuad(35, 25, 41, 29, Color4B::WHITE, Color4B::WHITE));
        Image shot = readBack(device);
        device.endFrame();
        return shot;
    };
    auto offscreen = SdlRenderDevice::createOffscreen(60, 40);
    ASSERT_TRUE(offscreen);
    const Image want = drawFrame(*offscreen);
    {
        auto device = SdlRenderDevice::createForWindow(window);
        ASSERT_TRUE(device);
        if (!device->isSoftware())
            GTEST_SKIP() << "the dummy driver gave an accelerated renderer";
        EXPECT_TRUE(device->drawsFramesInMemory());
        // The scale is the smaller of 120/60 and 100/40, which is 2. The picture fills 120 by 80
        // pixels and leaves 20 rows for the bars.
        device->setLetterbox(60, 40);
        EXPECT_EQ(device->pixelWidth(), 60);
        EXPECT_EQ(device->pixelHeight(), 40);
        const Image got = drawFrame(*device);
        EXPECT_EQ(got.rgba, want.rgba);
        EXPECT_EQ(device->pagedCount(), 1u);  // drawn straight into the frame's pixels
        // In the window: twice the size, bars of 10 above and below.
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        ASSERT_NE(shown, nullptr);
        auto windowPixel = [&](int x, int y) {
            Uint32 p = 0;
            // Rows are pitch bytes apart, which may be more than the width times 4. The copy
            // assumes four bytes per pixel, and SDL_GetRGB then sorts out the channel order.
            std::memcpy(&p, static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch + x * 4,
                        4);
            Uint8 r, g, b;
            SDL_GetRGB(p, shown->format, &r, &g, &b);
            return Color4B(r, g, b, 255);
        };
        EXPECT_EQ(windowPixel(60, 5), Color4B::BLACK);  // a bar
        EXPECT_EQ(windowPixel(2, 12), red);
        // Less the bar and halved, (100, 80) is frame pixel (50, 35), which lies outside both
        // quads and the tile, so it has the clear colour.
        EXPECT_EQ(windowPixel(100, 80), (Color4B{20, 30, 40, 255}));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
