// Small pictures packed into shared pages: drawn in one call and as their
// own textures would be, their places freed and taken again.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/backend/sdl/PagePacker.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

TEST(SdlRenderDevice, SmallPicturesShareAPageAndComeOutAsTheirOwnTexturesWould) {
    // Labels and icons through the renderer: a see-through backdrop over the
    // whole output (so that the frames after the first start from a kept
    // picture of it), small pictures plain, faded, tinted and turned a
    // quarter moving over it, the same backdrop scaled. Then the backdrop is let go and another of
    // its size takes its place in the page: the frames after show the new texels, never the kept
    // picture or the scaled copy of the old ones.
    constexpr int W = 160, H = 100;
    auto picture = [](int w, int h, uint32_t salt) {
        Image img = solidImage(w, h, Color4B::WHITE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = (static_cast<uint32_t>(x * 31 + y * 17) + salt) * 2654435761u;
                const uint8_t alpha = (x + y) % 7 == 0 ? 0 : static_cast<uint8_t>(60 + v % 196);
                const uint8_t c[4] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                      static_cast<uint8_t>(v >> 24), alpha};
                std::copy_n(c, 4, img.pixel(x, y));
            }
        return img;
    };
    auto frames = [&](bool direct, int& calls, size_t& paged) {
        std::vector<Image> shots;
        auto device = SdlRenderDevice::createOffscreen(W, H);
        EXPECT_TRUE(device);
        if (!device)
            return shots;
        device->setDirectDrawing(direct);
        AutoreleasePool pool;
        Renderer renderer;
        renderer.setDevice(device.get());
        renderer.setViewGeometry({W, H}, 1, 1);
        RefPtr<Texture2D> backdrop = Texture2D::createWithImage(picture(W, H, 1));
        std::vector<RefPtr<Texture2D>> small;
        for (int i = 0; i < 6; ++i)
            small.emplace_back(Texture2D::createWithImage(picture(9 + 3 * i, 7 + i, 10 + i)));
        auto quad = [&](Texture2D* t, float x, float y, float w, float h, Color4B c) {
            // World space: y up, corners bottom-left, bottom-right, top-left, top-right.
            const WorldVertex q[4] = {{{x, y}, 0, 1, c},
                                      {{x + w, y}, 1, 1, c},
                                      {{x, y + h}, 0, 0, c},
                                      {{x + w, y + h}, 1, 0, c}};
            renderer.addQuad(t, BlendMode::Alpha, q);
        };
        for (int frame = 0; frame < 6; ++frame) {
            if (frame == 3) {
                backdrop.reset();
                pool.drain();  // the old backdrop is gone before the new one is made
                backdrop = Texture2D::createWithImage(picture(W, H, 99));
            }
            quad(backdrop.get(), 0, 0, W, H, Color4B::WHITE);
            const Color4B tints[] = {
                Color4B::WHITE, {255, 255, 255, 120}, {90, 200, 250, 255}, Color4B::WHITE};
            for (size_t i = 0; i < small.size(); ++i) {
                // They move: only the backdrop under them stays the same.
                const float x = 4.0f + 14.0f * static_cast<float>(i) + static_cast<float>(frame);
                const float y = 10.0f;
                quad(small[i].get(), x, y, static_cast<float>(small[i]->getPixelsWide()),
                     static_cast<float>(small[i]->getPixelsHigh()), tints[i % 4]);
            }
            // A quarter turn: the corners go round by one.
            const Color4B white = Color4B::WHITE;
            const WorldVertex turned[4] = {{{20, 60}, 1, 1, white},
                                           {{20 + 12, 60}, 1, 0, white},
                                           {{20, 60 + 9}, 0, 1, white},
                                           {{20 + 12, 60 + 9}, 0, 0, white}};
            renderer.addQuad(small[0].get(), BlendMode::Alpha, turned);
            quad(backdrop.get(), 90, 50, W / 2.0f, H / 2.0f, Color4B::WHITE);
            renderer.flush({20, 30, 40, 255});
            shots.push_back(readBack(*device));
        }
        calls = renderer.getDrawCallsLastFrame();
        paged = device->pagedCount();
        return shots;
    };
    int sdlCalls = 0, ourCalls = 0;
    size_t sdlPaged = 0, ourPaged = 0;
    const std::vector<Image> sdl = frames(false, sdlCalls, sdlPaged);
    const std::vector<Image> ours = frames(true, ourCalls, ourPaged);
    EXPECT_EQ(sdlPaged, 0u);
    EXPECT_EQ(ourPaged, 7u);
    EXPECT_EQ(sdlCalls, 7);  // one a texture (the turned quad joins its own)
    EXPECT_EQ(ourCalls, 1);
    ASSERT_EQ(sdl.size(), 6u);
    ASSERT_EQ(ours.size(), 6u);
    expectSameFrames(sdl, ours, W, H);
    EXPECT_NE(sdl[2].rgba, sdl[3].rgba);  // the new backdrop shows
}

TEST(PagePacker, PicturesGoOnShelvesOfTheirHeightWithAClearTexelBetweenThem) {
    PagePacker packer(64);
    EXPECT_FALSE(packer.place(10, 10)) << "no page yet";
    EXPECT_EQ(packer.addPage(), 0);
    auto at = [&](int w, int h) {
        const auto p = packer.place(w, h);
        return p ? std::tuple(p->page, p->x, p->y) : std::tuple(-1, -1, -1);
    };
    // Heights 8 apart: 10 high takes a shelf of 16.
    EXPECT_EQ(at(10, 10), std::tuple(0, 0, 0));
    EXPECT_EQ(at(10, 12), std::tuple(0, 11, 0));
    // Too tall for that shelf, and one too short for a shelf twice its height.
    EXPECT_EQ(at(10, 30), std::tuple(0, 0, 16));
    EXPECT_EQ(at(10, 3), std::tuple(0, 0, 48));
    EXPECT_EQ(at(10, 10), std::tuple(0, 22, 0));
    EXPECT_EQ(at(60, 10), std::tuple(-1, -1, -1)) << "the page is full below";
    EXPECT_EQ(at(64, 1), std::tuple(-1, -1, -1)) << "wider than a page with its margin";
    EXPECT_EQ(packer.addPage(), 1);
    EXPECT_EQ(at(60, 10), std::tuple(1, 0, 0));

    // Given back, two neighbours' places join: a picture as wide as both fits.
    packer.release({0, 0, 0}, 10, 10);
    packer.release({0, 11, 0}, 10, 12);
    EXPECT_EQ(at(21, 9), std::tuple(0, 0, 0));
    EXPECT_EQ(at(1, 9), std::tuple(0, 33, 0));
}
