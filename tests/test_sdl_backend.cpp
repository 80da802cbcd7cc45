// The SDL desktop backend: the software render device (pixels read back),
// image and text decoding, sound without a device, the mapping of SDL input
// to touches, keys and text, and the desktop loop's start and failure paths.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlAudioDevice.h"
#include "engine/backend/sdl/SdlInput.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SurfaceLayers.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/input/EventListener.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temp folder, removed at the end.
class TempDir {
  public:
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // with the same hint apart within one process. The folder exists once the constructor returns.
    explicit TempDir(const std::string& hint) {
        path_ =
            fs::temp_directory_path() / ("zelvor-sdl-" + hint + "-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(counter()++));
        fs::create_directories(path_);
    }
    // The error_code form of remove_all does not report a failed removal by throwing, which in a
    // destructor would end the program. What cannot be removed is left behind silently.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Only joins the names and creates nothing, so tests also use it for paths that must not
    // exist, such as "missing.png".
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    fs::path path_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, because the pointer from getenv may no longer be valid
        // after the setenv or unsetenv below.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    // Empty means the variable was not set before, so the destructor unsets it. A variable that
    // was set to an empty string is a different case and is put back as such.
    std::optional<std::string> old_;
};

// Collects log lines for one scope.
class LogCapture {
  public:
    // The sink holds a pointer to this object, so the capture has to stay in place while it is
    // installed. The sink it replaces is kept and put back by the destructor, so nested captures
    // must end in reverse order, as scopes do.
    LogCapture() {
        previous_ = setLogSink([this](LogPriority, const std::string& tag, const std::string& msg) {
            lines.push_back(tag + ": " + msg);
        });
    }
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines;

  private:
    LogSink previous_;
};

// Stores the colour in RGBA order just as given, without multiplying it by alpha. The size is
// widened before the multiplication, so the byte count is not computed in int.
Image solidImage(int w, int h, Color4B c) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return img;
}

Color4B at(const Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::string str(Color4B c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

::testing::AssertionResult near(Color4B got, Color4B want, int tolerance) {
    // The largest difference of the four channels decides, alpha included. The bytes are promoted
    // to int before subtracting, so 10 - 12 gives -2 and not 254. With (100, 50, 97, 255) against
    // (100, 50, 100, 255) the distance is 3, which passes a tolerance of 3.
    const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g),
                            std::abs(got.b - want.b), std::abs(got.a - want.a)});
    if (d <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << str(got) << ", want " << str(want) << " ±" << tolerance;
}

// Two triangles covering the pixel rectangle, texture 0..1 across it.
std::vector<Vertex> rectQuad(float x0, float y0, float x1, float y1, Color4B top, Color4B bottom) {
    // The corners go top-left, top-right, bottom-left, then top-right, bottom-right, bottom-left.
    // Both triangles share the falling diagonal's opposite, from top-right to bottom-left. As y
    // grows downwards, y0 is the top edge and takes v = 0 and the `top` colour.
    return {{x0, y0, 0, 0, top}, {x1, y0, 1, 0, top},    {x0, y1, 0, 1, bottom},
            {x1, y0, 1, 0, top}, {x1, y1, 1, 1, bottom}, {x0, y1, 0, 1, bottom}};
}

// A w × h quad turned by `degrees` (clockwise on screen, y down) about its centre.
std::vector<Vertex> turnedQuad(Vec2 centre, float w, float h, float degrees, Color4B tint) {
    const float a = degrees / kDegreesPerRadian;
    const float c = std::cos(a), s = std::sin(a);
    // Rotates an offset from the centre and moves it into place. With y pointing down, this
    // formula turns clockwise: at 90° the offset (10, 0) becomes (0, 10), which is below the
    // centre. Texture coordinates stay with their corner, so the picture turns along.
    auto corner = [&](float lx, float ly, float u, float v) {
        return Vertex{centre.x + lx * c - ly * s, centre.y + lx * s + ly * c, u, v, tint};
    };
    const Vertex tl = corner(-w / 2, -h / 2, 0, 0), tr = corner(w / 2, -h / 2, 1, 0);
    const Vertex bl = corner(-w / 2, h / 2, 0, 1), br = corner(w / 2, h / 2, 1, 1);
    return {tl, tr, bl, tr, br, bl};
}

void draw(SdlRenderDevice& d, TextureId tex, BlendMode blend, const std::vector<Vertex>& v) {
    d.drawTriangles(tex, blend, v.data(), static_cast<int>(v.size()));
}

// A failed read is noted with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with whatever image it got.
Image readBack(SdlRenderDevice& d) {
    Image out;
    EXPECT_TRUE(d.readPixels(out));
    return out;
}

}  // namespace

// --- the software render device ----------------------------------------------

TEST(SdlRenderDevice, OffscreenNeedsNoVideoAndReadsBackItsSize) {
    // The test needs SDL's video part to be off when it starts, so tests that switch it on must
    // switch it off again. The second check after creation proves that the offscreen device did
    // not start it.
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
    // (63, 47) is the last pixel of a 64 × 48 image, so a row or column lost at the far edge would
    // show here.
    EXPECT_EQ(at(img, 63, 47), Color4B(10, 20, 30, 255));

    // A size of zero gives no device rather than an empty one, so callers must test the result.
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
    // Pixels are sampled at their centres, so a corner pixel is already half a pixel into the
    // gradient: 0.5 / 48 of a range of 255 is about 2.7, which the tolerance of 6 has to allow.
    EXPECT_TRUE(near(at(img, 0, 0), top, 6));
    EXPECT_TRUE(near(at(img, 63, 0), top, 6));
    EXPECT_TRUE(near(at(img, 0, 47), bottom, 6));
    EXPECT_TRUE(near(at(img, 63, 47), bottom, 6));
    // Half way down, each channel is the mean of its ends: (255 + 0) / 2 = 127.5, (200 + 40) / 2 =
    // 120 and (0 + 255) / 2 = 127.5.
    EXPECT_TRUE(near(at(img, 32, 24), {128, 120, 128, 255}, 8));
}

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
    // Texture times tint, channel by channel: 240 · 255/255 = 240, 200 · 128/255 ≈ 100 and 160 ·
    // 64/255 ≈ 40 for the light half. The dark half has half of each texture value and so ends at
    // (120, 50, 20).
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
    // Which half wins on the seam depends on rounding, so both are accepted. What is ruled out is
    // a third colour, such as the background or a blend of the two.
    EXPECT_TRUE(near(c, left, 4) || near(c, right, 4)) << "centre " << str(c);
    const float a = degrees / kDegreesPerRadian;
    int inside = 0, outside = 0;
    for (int y = 0; y < 80; y += 2) {
        for (int x = 0; x < 96; x += 2) {
            // Back into the quad's own axes.
            const float dx = x + 0.5f - centre.x, dy = y + 0.5f - centre.y;
            // The inverse of the rotation in turnedQuad: it turns the pixel's offset back by 30°,
            // so that lx and ly can be held against the plain half width 20 and half height 14.
            const float lx = dx * std::cos(a) + dy * std::sin(a);
            const float ly = -dx * std::sin(a) + dy * std::cos(a);
            // Pixels within 2 of an edge, or of the seam in the next condition, are not judged,
            // since rasterising may round them either way. Beyond that band the expected colour is
            // certain.
            const float margin = 2.0f;
            const bool in = std::abs(lx) < w / 2 - margin && std::abs(ly) < h / 2 - margin;
            const bool out = std::abs(lx) > w / 2 + margin || std::abs(ly) > h / 2 + margin;
            if (in && std::abs(lx) > margin) {
                ++inside;
                EXPECT_TRUE(near(at(img, x, y), lx < 0 ? left : right, 4)) << x << "," << y;
            } else if (out) {
                ++outside;
                // Outside the quad nothing is blended, so the background must be untouched and no
                // tolerance is given.
                EXPECT_EQ(at(img, x, y), background) << x << "," << y;
            }
        }
    }
    // Guards against a slip in the geometry that would skip all the checks. The judged inside is
    // about 32 × 24 pixels, and a step of 2 in both directions leaves some 190 samples; outside
    // there are about 1500.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 500);
}

TEST(SdlRenderDevice, BlendModesAndStraightAlphaTextures) {
    auto device = SdlRenderDevice::createOffscreen(60, 20);
    ASSERT_TRUE(device);
    const TextureId halfWhite = device->createTexture(solidImage(4, 4, {255, 255, 255, 128}));
    ASSERT_NE(halfWhite, 0u);
    const Color4B bg{0, 0, 200, 255};
    // At alpha 128 the source counts for about half: 200 · 128/255 ≈ 100 and 100 · 128/255 ≈ 50.
    // Alpha blending also halves the blue background, 200 · 127/255 ≈ 100, while additive blending
    // leaves it at 200.
    const Color4B src{200, 100, 0, 128};
    device->beginFrame(bg);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, src, src));
    draw(*device, 0, BlendMode::Additive, rectQuad(20, 0, 40, 20, src, src));
    const Color4B green{0, 255, 0, 255};
    // Here the alpha comes from the texture and the colour from the vertices: white times green
    // gives green at alpha 128. Had the texture been taken as premultiplied, green would come out
    // near 255 instead of 128.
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
    // The rectangle is x, y, width, height with its far edges excluded: columns 10 to 29 and rows
    // 5 to 14. The reads below take the first pixel inside and the first outside on each side.
    const PixelRect clip{10, 5, 20, 10};
    device->setScissor(&clip);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 40, 30, Color4B::WHITE, Color4B::WHITE));
    // An empty rectangle and a null pointer mean opposite things: the first hides everything, the
    // second lifts the limit. Were they mixed up, the red quad would paint over the white one.
    const PixelRect empty{0, 0, 0, 0};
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
    // The colour passed here clears the target as it is selected. Starting from alpha 0 matters,
    // because the right half is never drawn on and must let the blue through later.
    device->setRenderTarget(target, &transparent);
    EXPECT_EQ(device->pixelWidth(), 40);
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, red, red));
    // Target 0 is the frame itself, and the null colour means it is not cleared again. The blue
    // from beginFrame must still be there for the picture to be drawn over.
    device->setRenderTarget(0, nullptr);
    draw(*device, target, BlendMode::Alpha, rectQuad(0, 0, 40, 20, Color4B::WHITE, Color4B::WHITE));
    device->endFrame();
    const Image img = readBack(*device);
    EXPECT_TRUE(near(at(img, 5, 10), red, 2));
    // The target's right half has alpha 0, so drawing it back changes nothing there. An opaque
    // black copy would show a target that lost its alpha.
    EXPECT_TRUE(near(at(img, 35, 10), blue, 2));
}

TEST(SdlRenderDevice, EachDrawTrianglesIsOneDrawCall) {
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
    // The pointer is good, but two vertices make no whole triangle, so this counts as nothing to
    // draw, as does a count of 0.
    device->drawTriangles(tex, BlendMode::Alpha, quad.data(), 2);
    const TextureId gone = device->createTexture(solidImage(2, 2, Color4B::WHITE));
    device->destroyTexture(gone);
    draw(*device, gone, BlendMode::Alpha, quad);
    EXPECT_EQ(device->drawCalls(), 3);
    // A partial triangle is dropped, the whole ones drawn.
    device->drawTriangles(tex, BlendMode::Alpha, quad.data(), 4);
    // Four vertices hold one whole triangle and one vertex over: the call counts once, from 3 to
    // 4, and not once for each triangle.
    EXPECT_EQ(device->drawCalls(), 4);
    device->endFrame();
    device->beginFrame(Color4B::BLACK);
    // The counter restarts in beginFrame and not in endFrame, so it can still be read after a
    // frame has ended.
    EXPECT_EQ(device->drawCalls(), 0);
    device->endFrame();

    // An image without pixels gives id 0. In a draw that same 0 stands for no texture at all, so a
    // caller has to check it to notice the failure.
    EXPECT_EQ(device->createTexture(Image{}), 0u);
}

// A quad as the renderer sends it: corners bottom-left, bottom-right,
// top-left, top-right as triangles (a, b, c) (c, b, d), each corner showing
// the texture corner `uv[i]` (0 or 1 each).
std::vector<Vertex> mappedQuad(float x0, float y0, float x1, float y1, const float uv[4][2],
                               Color4B tint) {
    // Screen y grows downwards, so the two bottom corners take y1, the larger value. The entries
    // of `uv` follow the order bl, br, tl, tr; swapping the first two and the last two of them
    // mirrors the picture without moving the quad.
    const Vertex bl{x0, y1, uv[0][0], uv[0][1], tint}, br{x1, y1, uv[1][0], uv[1][1], tint};
    const Vertex tl{x0, y0, uv[2][0], uv[2][1], tint}, tr{x1, y0, uv[3][0], uv[3][1], tint};
    return {bl, br, tl, tl, br, tr};
}

TEST(SdlRenderDevice, ScaledTurnedAndMirroredQuadsShowTheSamePictureEveryFrame) {
    // Four quarters of four colours, scaled up one and a half times, upright,
    // mirrored (walls) and turned half round. (Quarter turns are left to SDL.)
    Image tex = solidImage(20, 20, Color4B::WHITE);
    // Indexed by row first, then by column, so the lookups below have to swap the order of u and
    // v. The colours all differ, so each mapping of the corners gives a picture of its own.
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
    // Only green is changed by the tint, and the division rounds down: 250 · 128 / 255 = 125.49
    // becomes 125. The pixels are compared exactly, so this rounding is part of what is expected.
    auto tinted = [&](Color4B c) {
        return Color4B(c.r, static_cast<uint8_t>(c.g * 128 / 255), c.b, 255);
    };
    for (const Case& c : cases) {
        // A new device for each case, so that the count of one kept picture at the end belongs to
        // this case alone.
        auto device = SdlRenderDevice::createOffscreen(50, 40);
        ASSERT_TRUE(device);
        const TextureId id = device->createTexture(tex);
        // Crossing the left edge, as the background's tiles do.
        const auto quad = mappedQuad(-4, 4, 26, 34, c.uv, tint);
        Image first;
        // Three frames, because the way of drawing changes in between: the scaled picture is kept
        // by the second frame and can be reused in the third. All three must give the same bytes.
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
            // The quad's right edge is at 26, so x = 30 must keep the clear colour.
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

TEST(SdlRenderDevice, DrawingStraightIntoThePixelsMatchesSdlsBlitterExactly) {
    // A play frame in small: a gradient column across the screen, a faded
    // scaled tile crossing both edges at fractions of a pixel, a mirrored
    // wall with see-through texels, solid and see-through fills, a turned
    // quad that SDL draws in between, and a scissor.
    constexpr int W = 70, H = 50;
    Image column = solidImage(1, H, Color4B::WHITE);
    // The factors keep each channel within a byte over all 50 rows: at y = 49 they give 245, 53
    // and 139. Every row differs from the next, so an error of one row shows.
    for (int y = 0; y < H; ++y) {
        const uint8_t c[4] = {static_cast<uint8_t>(5 * y), static_cast<uint8_t>(200 - 3 * y),
                              static_cast<uint8_t>(90 + y), 255};
        std::copy_n(c, 4, column.pixel(0, y));
    }
    Image seeThroughColumn = column;
    // One texel with alpha 100 is enough to make the column no longer opaque, so it cannot be
    // copied without blending. Frame 2 draws this version.
    seeThroughColumn.pixel(0, 7)[3] = 100;
    Image tile = solidImage(30, 20, Color4B::WHITE);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Clear texels at the left, and a clear stretch wider than a short gap.
            const bool clear = x < 3 || (y >= 5 && y < 9 && x >= 8 && x < 22);
            // The largest value of the sloping part is at x = 26, y = 19: 9 · 26 + 19 = 253, still
            // within a byte. A row therefore runs from clear through many alphas to the opaque
            // last three columns.
            const uint8_t alpha = clear ? 0 : x > 26 ? 255 : static_cast<uint8_t>(9 * x + y);
            const uint8_t c[4] = {static_cast<uint8_t>(8 * x), static_cast<uint8_t>(12 * y),
                                  static_cast<uint8_t>(255 - 7 * x), alpha};
            std::copy_n(c, 4, tile.pixel(x, y));
        }
    }
    Image opaqueTile = tile;
    // Starts at the first alpha byte and steps over whole pixels, so the colours stay as they are.
    // It gives the same tile with no texel to blend.
    for (size_t i = 3; i < opaqueTile.rgba.size(); i += 4)
        opaqueTile.rgba[i] = 255;
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const float mirrored[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

    // Draws the same four frames on a device of its own, with direct drawing on or off. Nothing
    // else depends on `direct`, so a difference between the two results can only come from the way
    // of drawing.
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
            // Shifts by 0, 0.37, 0.74 and 1.11 pixels over the four frames, so edges fall on other
            // fractions of a pixel each time and rounding is tried from several sides.
            const float scroll = 0.37f * static_cast<float>(frame);
            device->beginFrame({20, 30, 40, 255});
            // Frame 3 leaves the column out, so that blending onto the bare clear colour is
            // compared too.
            if (frame != 3)
                draw(*device, frame == 2 ? col2 : col, BlendMode::Alpha,
                     mappedQuad(0, 0, W, H, upright, Color4B::WHITE));
            draw(*device, tex, BlendMode::Alpha,
                 mappedQuad(-2.5f, -7.25f + scroll, 45.5f, 28.6f + scroll, upright,
                            {255, 255, 255, 100}));
            draw(*device, tex, BlendMode::Alpha,
                 mappedQuad(50, 10.5f, 62.7f, 54.2f, mirrored, Color4B::WHITE));
            // A 30 × 20 tile stretched to 45 × 30, a scale of 1.5 in both directions, with no
            // alpha to blend.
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
                // The copies start at -3.5, 14.5, 32.5 and 50.5 and are 30 wide, so they overlap,
                // the first crosses the left edge and the last ends at 80.5, beyond the width of
                // 70.
                const float x = -3.5f + 18.0f * static_cast<float>(i), y = 22.7f - scroll;
                draw(*device, i == 1 ? solid : tex, BlendMode::Alpha,
                     mappedQuad(x, y, x + 30, y + 20, upright, tints[i]));
            }
            // Sits between draws of the direct kind, so the order has to hold across the change:
            // earlier quads must already be in the pixels when SDL blends this one, and later ones
            // must come on top.
            draw(*device, tex, BlendMode::Alpha, turnedQuad({35, 25}, 16, 12, 30, Color4B::WHITE));
            const PixelRect clip{10, 12, 30, 20};
            // Limits the next two draws to columns 10 to 39 and rows 12 to 31. Both quads reach
            // beyond it, so the clipping must happen in the middle of a fill and of a scaled copy.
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
    for (size_t f = 0; f < sdl.size(); ++f) {
        // Counts all the pixels that differ but reports only the first three of a frame: the
        // counter is raised behind the &&, so it moves only when the pixels are unequal.
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(sdl[f], x, y) != at(ours[f], x, y) && differing++ < 3)
                    ADD_FAILURE() << "frame " << f << " at " << x << "," << y << ": SDL "
                                  << str(at(sdl[f], x, y)) << ", ours " << str(at(ours[f], x, y));
        EXPECT_EQ(differing, 0) << "frame " << f;
    }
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
    // The alpha byte runs from 40 to 219, so no texel is quite clear or quite solid and what lies
    // beneath always matters. The remainder keeps the colour below 24 bits, out of the alpha byte.
    // Another salt changes both alpha and colour.
    auto paintTile = [&](uint32_t salt) {
        for (int i = 0; i < W * H; ++i)
            tile[i] = uint32_t(40 + (i * 7 + salt) % 180) << 24 |
                      (uint32_t(i) * 2654435761u + salt) % 0xFFFFFFu;
    };
    paintTile(0);
    // Every fifth texel is clear and the rest have alpha 0xC0, so the layers beneath show through
    // the moving panel in two ways.
    for (size_t i = 0; i < panel.size(); ++i)
        panel[i] = (i % 5 == 0 ? 0x00u : 0xC0u) << 24 | uint32_t(i * 40503u) % 0xFFFFFFu;
    struct Frame {
        int panelX;
        bool bar;
        // Names the content of the texels. The tile stays at the same address for the whole test,
        // so this number is the only sign that its pixels have changed.
        uint64_t tileSource;
        // What drewFromKept must say after this frame. The pixels must be right in either case;
        // this column checks that the short cut is taken when it should be, and not otherwise.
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
    // Queues the layers from the back to the front, and later ones cover earlier ones. The panel
    // and the bar come last, so the three layers that stay still form an unbroken group at the
    // bottom, which is what can be kept.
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
    // `ours` is not wiped between frames. A pixel that the kept picture failed to cover would
    // still hold the frame before and differ from `fresh`.
    std::vector<uint32_t> ours(W * H), fresh(W * H);
    for (size_t i = 0; i < std::size(frames); ++i) {
        // Frames 5 to 7 all paint with the same salt, so the texels really change only at frame 5.
        // Frame 5 must draw anew, frame 6 sees the same layers again and still draws in full, and
        // frame 7 starts from a kept picture.
        if (frames[i].tileSource == 2)
            paintTile(99);
        queue(kept, frames[i]);
        kept.draw({ours.data(), W, W, H});
        EXPECT_EQ(kept.drewFromKept(), frames[i].fromKept) << "frame " << i;
        // An object that has seen no earlier frame has nothing to start from, so it gives the
        // plain drawing to compare with. The check on drewFromKept below confirms that.
        SurfaceLayers once;
        queue(once, frames[i]);
        once.draw({fresh.data(), W, W, H});
        EXPECT_EQ(once.drewFromKept(), false);
        EXPECT_TRUE(ours == fresh) << "frame " << i;
    }
}

TEST(SurfaceLayers, SeenRunsCoverEveryTexelThatShowsAndStepOverLongClearGaps) {
    // Rows of a 40-texel picture: '#' shows (any alpha above 0), '.' is clear.
    struct Case {
        const char* row;
        // Pairs of begin and end columns, the end excluded. "...##" shows texels 3 and 4 and so
        // gives {3, 5}.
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
    // Shown texels alternate between alpha 255 and alpha 1, so the faintest visible one must
    // count. Clear texels are white with alpha 0: their colour must not make them count as shown.
    std::vector<uint32_t> pixels;
    for (const Case& c : cases)
        for (int x = 0; x < w; ++x)
            pixels.push_back(c.row[x] == '#' ? (x % 2 ? 0x01FFFFFFu : 0xFF000000u) : 0x00FFFFFFu);
    const SurfaceLayers::Runs runs =
        SurfaceLayers::seenRuns(pixels.data(), w, w, static_cast<int>(std::size(cases)));
    // One entry more than there are rows, so that the runs of row r lie from first[r] up to
    // first[r + 1], for the last row too. A row that is all clear has two equal entries.
    ASSERT_EQ(runs.first.size(), std::size(cases) + 1);
    for (size_t r = 0; r < std::size(cases); ++r) {
        // Each run takes two places in `bounds`, hence the factor 2. Row 3 has the runs 0 to 17
        // and 38 to 40, so its two entries differ by 2 and four bounds are copied.
        const std::vector<int32_t> got(runs.bounds.begin() + 2 * runs.first[r],
                                       runs.bounds.begin() + 2 * runs.first[r + 1]);
        EXPECT_EQ(got, cases[r].bounds) << "row " << r << " " << cases[r].row;
    }
}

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
                // Unsigned arithmetic, so the large product wraps in a defined way and gives the
                // same picture on every run. The salt makes pictures of equal size differ.
                const uint32_t v = (static_cast<uint32_t>(x * 31 + y * 17) + salt) * 2654435761u;
                // Every seventh diagonal is clear; the other texels get 60 to 255, since the
                // remainder is at most 195. The pictures therefore need real blending.
                const uint8_t alpha = (x + y) % 7 == 0 ? 0 : static_cast<uint8_t>(60 + v % 196);
                const uint8_t c[4] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                      static_cast<uint8_t>(v >> 24), alpha};
                std::copy_n(c, 4, img.pixel(x, y));
            }
        return img;
    };
    auto frames = [&](bool direct, int& calls, size_t& paged) {
        std::vector<Image> shots;
        // Created before the pool, the renderer and the textures, so it is destroyed after them.
        // Textures released at the end of the lambda still find their device.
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
        // Six pictures from 9 × 7 to 24 × 12 pixels, each with its own salt, so one fetched from
        // the wrong place in a shared page would show.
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
            // Starts are 14 apart while the pictures grow from 9 to 24 wide, so from the third on
            // each one reaches under its right neighbour. Their order then matters even when they
            // are drawn in one call.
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
            // The backdrop again at half its size, from x = 90 to 170 and so across the right
            // edge. After the exchange in frame 3 this scaled copy must change along with the full
            // one.
            quad(backdrop.get(), 90, 50, W / 2.0f, H / 2.0f, Color4B::WHITE);
            renderer.flush({20, 30, 40, 255});
            shots.push_back(readBack(*device));
        }
        // Both numbers are read after the last frame, so the calls are those of one frame and not
        // the sum of six.
        calls = renderer.getDrawCallsLastFrame();
        paged = device->pagedCount();
        return shots;
    };
    int sdlCalls = 0, ourCalls = 0;
    size_t sdlPaged = 0, ourPaged = 0;
    const std::vector<Image> sdl = frames(false, sdlCalls, sdlPaged);
    const std::vector<Image> ours = frames(true, ourCalls, ourPaged);
    EXPECT_EQ(sdlPaged, 0u);
    // The backdrop and the six small pictures. The old backdrop is no longer counted, as the new
    // one has taken its place.
    EXPECT_EQ(ourPaged, 7u);
    EXPECT_EQ(sdlCalls, 7);  // one a texture (the turned quad joins its own)
    // A frame has nine quads from seven textures. Once all seven lie in one page they count as one
    // texture, and with the same blend mode they go out in a single call.
    EXPECT_EQ(ourCalls, 1);
    ASSERT_EQ(sdl.size(), 6u);
    ASSERT_EQ(ours.size(), 6u);
    for (size_t f = 0; f < sdl.size(); ++f) {
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(sdl[f], x, y) != at(ours[f], x, y) && differing++ < 3)
                    ADD_FAILURE() << "frame " << f << " at " << x << "," << y << ": SDL "
                                  << str(at(sdl[f], x, y)) << ", ours " << str(at(ours[f], x, y));
        EXPECT_EQ(differing, 0) << "frame " << f;
    }
    EXPECT_NE(sdl[2].rgba, sdl[3].rgba);  // the new backdrop shows
}

TEST(SdlRenderDevice, KeptPicturesGoWhenTheirQuadsAreNoLongerDrawn) {
    auto device = SdlRenderDevice::createOffscreen(40, 40);
    ASSERT_TRUE(device);
    const TextureId id = device->createTexture(solidImage(4, 4, {10, 200, 30, 255}));
    const float upright[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    // The 30 × 30 quad is the same in all three frames and is kept. The other is 10, 11 and then
    // 12 wide, so no size comes twice, and the count below must be 1.
    for (int frame = 0; frame < 3; ++frame) {
        device->beginFrame(Color4B::BLACK);
        draw(*device, id, BlendMode::Alpha, mappedQuad(0, 0, 30, 30, upright, Color4B::WHITE));
        // A quad that changes size every frame is never kept.
        draw(*device, id, BlendMode::Alpha,
             mappedQuad(0, 0, 10.0f + frame, 10, upright, Color4B::WHITE));
        device->endFrame();
    }
    EXPECT_EQ(device->bakedCount(), 1u);
    // With nothing drawn, the kept picture must be dropped after a while, or a long game would
    // gather them without end. The test asks only that it happens within 200 frames, not at which
    // one.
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
    // The middle of texel 1 out of 3: (1 + 0.5) / 3 = 0.5. All four corners take this same point,
    // so the whole quad shows one texel and none of its neighbours.
    const float centre = 1.5f / 3;
    const float onTexel[4][2] = {
        {centre, centre}, {centre, centre}, {centre, centre}, {centre, centre}};
    for (const Color4B tint : {Color4B(2, 59, 88, 255), Color4B(196, 255, 255, 120)}) {
        device->beginFrame({40, 80, 120, 255});
        draw(*device, id, BlendMode::Alpha, mappedQuad(2, 2, 18, 18, onTexel, tint));
        draw(*device, 0, BlendMode::Alpha, rectQuad(22, 2, 38, 18, tint, tint));
        device->endFrame();
        const Image img = readBack(*device);
        // The left quad has the texture and the right one has none. White times the tint is the
        // tint, so both must give the same value, also after blending at alpha 120.
        EXPECT_EQ(at(img, 10, 10), at(img, 30, 10)) << str(tint);
        // Column 20 is between the quads, which end at 18 and begin at 22, so it proves that
        // neither spreads beyond its edges.
        EXPECT_EQ(at(img, 20, 10), Color4B(40, 80, 120, 255));
        // An opaque tint must arrive exactly. For the see-through one no fixed value is given; it
        // only has to match the untextured quad.
        if (tint.a == 255) {
            EXPECT_EQ(at(img, 10, 10), tint);
        }
    }
}

TEST(SdlRenderDevice, OverlayIsDrawnLastAndNotCounted) {
    auto device = SdlRenderDevice::createOffscreen(20, 20);
    ASSERT_TRUE(device);
    const Color4B green{0, 255, 0, 255};
    // Starts at a value the counter cannot have, so an overlay that was never called would be
    // noticed.
    int seenCalls = -1;
    device->setOverlay([&](SdlRenderDevice& d) {
        seenCalls = d.drawCalls();
        draw(d, 0, BlendMode::Alpha, rectQuad(0, 0, 5, 5, green, green));
    });
    device->beginFrame(Color4B::BLACK);
    const PixelRect clip{10, 10, 10, 10};
    device->setScissor(&clip);  // the overlay is not clipped by the game's scissor
    draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 20, 20, Color4B::WHITE, Color4B::WHITE));
    device->endFrame();
    // The overlay runs within endFrame, after the game's one quad has been counted. Its own quad
    // goes through the same drawing function, yet the count read afterwards is still 1.
    EXPECT_EQ(seenCalls, 1);
    EXPECT_EQ(device->drawCalls(), 1);
    const Image img = readBack(*device);
    // (2, 2) lies outside the scissor, which starts at (10, 10), so green here shows that the
    // limit was lifted for the overlay.
    EXPECT_EQ(at(img, 2, 2), green);
    EXPECT_EQ(at(img, 15, 15), Color4B::WHITE);
    device->setOverlay(nullptr);
}

TEST(SdlRenderDevice, WindowRendererWorksWithoutARealDisplay) {
    // SDL chooses its video driver when the video part starts, so the variable must be set before
    // SDL_InitSubSystem.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 120, 80, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        // Lives in a block of its own, so the renderer is gone before its window is destroyed
        // below.
        auto device = SdlRenderDevice::createForWindow(window);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->pixelWidth(), 120);
        EXPECT_EQ(device->pixelHeight(), 80);
        const Color4B red{255, 0, 0, 255};
        device->beginFrame(Color4B::BLACK);
        draw(*device, 0, BlendMode::Alpha, rectQuad(0, 0, 60, 80, red, red));
        // Read before endFrame, because SDL does not promise what the back buffer holds once a
        // frame has been presented.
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
    for (int x = 0; x < 6; ++x)
        tile.pixel(x, 1)[3] = static_cast<uint8_t>(40 * x);
    const Color4B red{255, 0, 0, 255}, faded{0, 0, 255, 120};
    // One way of drawing for both devices, so their results can be compared byte for byte. The
    // picture is read before endFrame, and it is the frame itself, without the window's scaling or
    // bars.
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
        // The 60 × 40 frame fits a 120 × 100 window at min(120 / 60, 100 / 40) = 2. It fills 120 ×
        // 80 and leaves 20 rows, 10 for each bar. From here on the device gives the frame's size
        // and not the window's.
        device->setLetterbox(60, 40);
        EXPECT_EQ(device->pixelWidth(), 60);
        EXPECT_EQ(device->pixelHeight(), 40);
        const Image got = drawFrame(*device);
        EXPECT_EQ(got.rgba, want.rgba);
        EXPECT_EQ(device->pagedCount(), 1u);  // drawn straight into the frame's pixels
        // In the window: twice the size, bars of 10 above and below.
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        ASSERT_NE(shown, nullptr);
        // Finds the pixel through the pitch, as rows may be padded, and reads it as four bytes.
        // SDL_GetRGB then undoes the surface's own channel order; alpha is set to 255 because the
        // format need not have one.
        auto windowPixel = [&](int x, int y) {
            Uint32 p = 0;
            std::memcpy(&p, static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch + x * 4,
                        4);
            Uint8 r, g, b;
            SDL_GetRGB(p, shown->format, &r, &g, &b);
            return Color4B(r, g, b, 255);
        };
        EXPECT_EQ(windowPixel(60, 5), Color4B::BLACK);  // a bar
        // Window pixel (2, 12) is 2 rows below the bar, so it shows frame pixel (1, 1), inside the
        // red quad. (100, 80) shows frame pixel (50, 35), where nothing was drawn over the clear
        // colour.
        EXPECT_EQ(windowPixel(2, 12), red);
        EXPECT_EQ(windowPixel(100, 80), (Color4B{20, 30, 40, 255}));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- images and text -----------------------------------------------------------

TEST(SdlAssetDecoder, PngRoundTripKeepsStraightAlphaExactly) {
    TempDir dir("png");
    Image img = solidImage(5, 3, {0, 0, 0, 0});
    const Color4B samples[] = {{200, 100, 50, 64}, {255, 255, 255, 1}, {1, 2, 3, 255},
                               {90, 180, 45, 128}, {0, 0, 0, 0},       {17, 0, 250, 200}};
    // Runs on across the rows instead of starting again at each one. The rows are 5 wide and the
    // samples 6, so each row begins with another sample and a mix-up of rows would change the
    // bytes.
    int i = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x, ++i) {
            const Color4B c = samples[i % 6];
            uint8_t* p = img.pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    SdlAssetDecoder decoder;
    const std::string path = dir.file("round.png");
    ASSERT_TRUE(decoder.encodePng(img, path));
    Image back;
    std::string error;
    ASSERT_TRUE(decoder.decodeImage(path, back, error)) << error;
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    // An exact comparison, as PNG loses nothing and stores straight alpha. Even the colour under
    // alpha 1 must survive, which a premultiplied step in between would round away for most
    // colours.
    EXPECT_EQ(back.rgba, img.rgba);
}

TEST(SdlAssetDecoder, BadImagesFailWithAReason) {
    TempDir dir("bad");
    SdlAssetDecoder decoder;
    Image out = solidImage(1, 1, Color4B::WHITE);
    std::string error;
    EXPECT_FALSE(decoder.decodeImage(dir.file("missing.png"), out, error));
    EXPECT_FALSE(error.empty());

    const std::string junk = dir.file("junk.png");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the decoder opens the file.
    std::ofstream(junk) << "this is not an image";
    error.clear();
    EXPECT_FALSE(decoder.decodeImage(junk, out, error));
    EXPECT_FALSE(error.empty());

    // Set up only now, so messages from the decodes above cannot be counted. Each failed encodePng
    // must write exactly one line, since its bool result carries no reason.
    LogCapture log;
    EXPECT_FALSE(decoder.encodePng(Image{}, dir.file("empty.png")));
    EXPECT_FALSE(decoder.encodePng(solidImage(2, 2, Color4B::WHITE), dir.file("no/such/dir.png")));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(SdlAssetDecoder, TextIsWhiteGlyphsThatGrowWithTheSize) {
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty()) << "fonts-liberation missing";
    FontSpec font;
    font.font = "Helvetica";
    font.isSystemFont = true;
    // Zero lets the first size pass with any picture that is not empty. After that each size is
    // compared with the one before it, so both measures must grow from 12 to 24 to 48.
    int lastW = 0, lastH = 0;
    for (float size : {12.0f, 24.0f, 48.0f}) {
        font.size = size;
        Image img;
        std::string error;
        ASSERT_TRUE(decoder.renderText(font, "Score 42", img, error)) << error;
        EXPECT_GT(img.width, lastW) << size;
        EXPECT_GT(img.height, lastH) << size;
        // At one pixel per point the line is about as high as the size.
        EXPECT_GE(img.height, size);
        EXPECT_LT(img.height, size * 1.6f);
        // Counts fully opaque pixels. Without this check, text made of nothing but faint edge
        // pixels would pass the colour check above.
        int solid = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const Color4B c = at(img, x, y);
                if (c.a > 0) {
                    ASSERT_EQ(c.rgb(), Color3B::WHITE) << x << "," << y;
                }
                solid += c.a == 255;
            }
        }
        EXPECT_GT(solid, 0) << size;
        lastW = img.width;
        lastH = img.height;
    }
}

TEST(SdlAssetDecoder, EmptyTextHasTheLineHeightAndOutlinesAddToTheSize) {
    SdlAssetDecoder decoder;
    FontSpec font;
    font.font = "Arial";  // a bare face name counts as a system font
    font.size = 20;
    Image plain, empty, outlined;
    std::string error;
    ASSERT_TRUE(decoder.renderText(font, "Hg", plain, error)) << error;
    ASSERT_TRUE(decoder.renderText(font, "", empty, error)) << error;
    // The height comes from the font and not from the glyphs, so an empty label takes up the same
    // line as a full one.
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, plain.height);
    EXPECT_TRUE(empty.rgba.empty());

    font.outline = 2;
    ASSERT_TRUE(decoder.renderText(font, "Hg", outlined, error)) << error;
    // At least, and not exactly: 2 pixels on each side add 4, and the outlined font may round its
    // own measures upwards.
    EXPECT_GE(outlined.width, plain.width + 2 * font.outline);
    EXPECT_GE(outlined.height, plain.height + 2 * font.outline);
}

TEST(SdlAssetDecoder, MeasuredTextHasTheSizeOfTheRenderedText) {
    // A label takes its size from the measure and its pixels from the render.
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty());
    FontSpec font;
    font.font = "Helvetica";
    font.isSystemFont = true;
    // Covers no text, a single glyph, letters that reach below the line, spaces at both ends and
    // characters of more than one byte. With three sizes and two outlines that makes 42
    // combinations.
    for (const char* text : {"", "0", "1699", "Score 42", "Hg jy", "  wide  ", "Übergröße ø"}) {
        for (float size : {11.0f, 32.0f, 64.0f}) {
            for (int outline : {0, 2}) {
                font.size = size;
                font.outline = outline;
                Image img;
                // -1 is no possible size, so a measure that succeeds without setting its results
                // cannot match the image.
                int w = -1, h = -1;
                std::string error;
                ASSERT_TRUE(decoder.renderText(font, text, img, error)) << error;
                ASSERT_TRUE(decoder.measureText(font, text, w, h, error)) << error;
                EXPECT_EQ(w, img.width) << '"' << text << "\" " << size << " " << outline;
                EXPECT_EQ(h, img.height) << '"' << text << "\" " << size << " " << outline;
            }
        }
    }
    FontSpec missing;
    missing.font = "/no/such/font.ttf";
    int w = 0, h = 0;
    std::string error;
    // Measuring must fail for the same reason as rendering does, and name the font as well, since
    // a label may be measured long before it is drawn.
    EXPECT_FALSE(decoder.measureText(missing, "x", w, h, error));
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos);
}

TEST(SdlAssetDecoder, FontsAreOpenedOncePerFileSizeAndOutline) {
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty());
    FontSpec byFile;
    byFile.font = decoder.systemFontPath();  // the same face as a TTF file
    byFile.size = 16;
    FontSpec bySystemName = byFile;
    bySystemName.font = "Helvetica";
    bySystemName.isSystemFont = true;
    Image img;
    std::string error;
    ASSERT_TRUE(decoder.renderText(byFile, "a", img, error)) << error;
    ASSERT_TRUE(decoder.renderText(bySystemName, "b", img, error)) << error;
    ASSERT_TRUE(decoder.renderText(byFile, "c", img, error)) << error;
    // The second render used the system name and the third went back to the path. A count of 1
    // shows that both lead to one entry, and that asking again does not open the file again.
    EXPECT_EQ(decoder.openFontCount(), 1u);
    byFile.outline = 1;
    ASSERT_TRUE(decoder.renderText(byFile, "d", img, error)) << error;
    byFile.size = 17;
    ASSERT_TRUE(decoder.renderText(byFile, "e", img, error)) << error;
    // Each of the two steps changes one part of the key: first the outline at size 16, then the
    // size with that outline. Both open a font of their own and the first one remains.
    EXPECT_EQ(decoder.openFontCount(), 3u);

    FontSpec missing;
    missing.font = "/no/such/font.ttf";
    error.clear();
    EXPECT_FALSE(decoder.renderText(missing, "x", img, error));
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos);
}

// --- sound ---------------------------------------------------------------------

namespace {

// A short 16-bit mono tone.
void writeWav(const std::string& path) {
    // A tenth of a second: 22050 / 10 = 2205 samples of two bytes, so 4410 bytes of sound.
    const int rate = 22050, samples = rate / 10;
    std::ofstream f(path, std::ios::binary);
    // Writes the number as it lies in memory. WAV wants the low byte first, so this is right on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The size of all that follows this field: 36 bytes of remaining header and 4410 of sound,
    // 4446 in total. The whole file is 8 bytes longer, for "RIFF" and the field itself.
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    // The format block: its length of 16 bytes, plain PCM, one channel, the sample rate, the bytes
    // per second (22050 · 2 = 44100), the bytes per sample and the bits per sample. The order and
    // widths are fixed by the format.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // A sine of height 8000, well within 16 bits. The angle grows by 0.1 a sample, so one wave
        // takes about 63 samples, which is near 350 Hz. The value becomes signed first and then
        // keeps its bits as unsigned.
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
    }
}

}  // namespace

TEST(SdlAudioDevice, WithoutAnyDeviceItIsSilentAndSaysSoOnce) {
    TempDir dir("nosound");
    const std::string wav = dir.file("tap.wav");
    writeWav(wav);
    ScopedEnv driver("SDL_AUDIODRIVER", "zelvor-no-such-driver");
    // Installed before the device is created, because the one expected message comes out while it
    // is being opened.
    LogCapture log;
    {
        SdlAudioDevice audio;
        EXPECT_FALSE(audio.isOpen());
        audio.preloadEffect(wav);
        // 0 is the id of a sound that does not play. With no device, a good file and a missing one
        // give the same answer, and neither adds to the log.
        EXPECT_EQ(audio.playEffect(wav, false, 1, 0, 1), 0u);
        EXPECT_EQ(audio.playEffect(dir.file("missing.wav"), true, 1, 0, 1), 0u);
        audio.playBackgroundMusic(wav, true);
        audio.setBackgroundMusicVolume(0.5f);
        audio.setEffectsVolume(2.0f);
        EXPECT_FALSE(audio.isMusicPlaying());
        EXPECT_EQ(audio.cachedEffectCount(), 0u);
    }
    // One line for the whole block, although seven calls followed the failed opening: the game
    // goes on silently instead of filling the log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("sound is off"), std::string::npos) << log.lines[0];
    // The block has ended and the device with it, so a failed opening must not leave SDL's audio
    // part switched on.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SdlAudioDevice, PlaysCachedEffectsAndMusicOnTheDummyDevice) {
    TempDir dir("sound");
    const std::string wav = dir.file("tap.wav");
    writeWav(wav);
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    LogCapture log;
    SdlAudioDevice audio;
    // The log is asked whether it has a line first, since the device might fail to open without
    // writing one.
    ASSERT_TRUE(audio.isOpen()) << (log.lines.empty() ? "" : log.lines[0]);
    audio.preloadEffect(wav);
    EXPECT_EQ(audio.cachedEffectCount(), 1u);
    EXPECT_NE(audio.playEffect(wav, false, 1, -0.5f, 0.8f), 0u);
    EXPECT_NE(audio.playEffect(wav, true, 1, 1.0f, 1.0f), 0u);
    // Preloading and two plays of one path leave a single entry, so the file is decoded once
    // however it is played.
    EXPECT_EQ(audio.cachedEffectCount(), 1u);

    // A missing sound is reported once, however often it is asked for.
    const std::string missing = dir.file("missing.mp3");
    EXPECT_EQ(audio.playEffect(missing, false, 1, 0, 1), 0u);
    EXPECT_EQ(audio.playEffect(missing, false, 1, 0, 1), 0u);
    // Two failed plays but one line: the device remembers that this path failed. The plays before
    // it must have logged nothing, or the count would be higher.
    EXPECT_EQ(log.lines.size(), 1u);

    audio.setBackgroundMusicVolume(0.25f);
    audio.setEffectsVolume(0.5f);
    audio.playBackgroundMusic(wav, true);
    EXPECT_TRUE(audio.isMusicPlaying());
}

// 0.15 s of a tone, 8 kHz mono MP3 (made with lame for this test).
const unsigned char kToneMp3[] = {
    0xff, 0xe3, 0x18, 0xc4, 0x00, 0x0a, 0xd8, 0x76, 0xe1, 0xb9, 0x43, 0x00, 0x02, 0xfd, 0x09, 0x76,
    0xdb, 0x60, 0x1d, 0xdd, 0xdd, 0xdd, 0xcd, 0x11, 0x11, 0x11, 0x10, 0xbf, 0xdd, 0xfd, 0x00, 0xc0,
    0xc1, 0xfd, 0x02, 0x00, 0x40, 0x10, 0xc4, 0xe0, 0xff, 0x04, 0x37, 0x72, 0xfe, 0x18, 0xe0, 0x37,
    0xe9, 0x0c, 0x72, 0xef, 0xe7, 0x3a, 0x7d, 0xdd, 0x2a, 0x0c, 0x09, 0x20, 0x12, 0xa8, 0xd3, 0xb5,
    0x29, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x59, 0x4b, 0xff, 0xe3, 0x18, 0xc4, 0x0f, 0x10, 0xd8, 0xf6,
    0xa8, 0xc9, 0x9a, 0x28, 0x00, 0xa4, 0xb1, 0xbf, 0xee, 0xc1, 0x1f, 0xf5, 0xdd, 0x01, 0x86, 0x86,
    0x5c, 0xd2, 0x57, 0x2e, 0xe2, 0xac, 0x40, 0x39, 0x86, 0xd6, 0xd0, 0x14, 0x70, 0x4c, 0x99, 0xce,
    0x80, 0xa0, 0x08, 0x02, 0x24, 0x1e, 0x0f, 0x7f, 0xf8, 0x88, 0x74, 0x3a, 0x63, 0x09, 0x14, 0xef,
    0xf2, 0xa2, 0x20, 0xa8, 0x2a, 0x22, 0x3d, 0xff, 0x82, 0xb5, 0xff, 0xed, 0xcd, 0x35, 0x14, 0xd3,
    0xff, 0xe3, 0x18, 0xc4, 0x06, 0x0d, 0xe1, 0x1e, 0xb0, 0x01, 0x94, 0x38, 0x00, 0x72, 0x7c, 0xbc,
    0x02, 0xe6, 0x40, 0xc2, 0x01, 0x20, 0xc8, 0x84, 0x96, 0x80, 0xa6, 0xf1, 0xdc, 0x78, 0x00, 0x00,
    0x80, 0x77, 0xe1, 0x97, 0x2b, 0xff, 0xf8, 0x3b, 0x38, 0x82, 0x18, 0xdf, 0xff, 0xe4, 0x09, 0x89,
    0xcb, 0xb3, 0xfe, 0x81, 0x01, 0x42, 0x64, 0xff, 0xfd, 0x24, 0x28, 0xff, 0xff, 0x4e, 0x85, 0x49,
    0x68, 0x18, 0xff, 0xb1, 0x24, 0x60, 0x15, 0x2f, 0xff, 0xe3, 0x18, 0xc4, 0x09, 0x0f, 0x81, 0x3e,
    0xb4, 0x01, 0x8d, 0x38, 0x00, 0xf0, 0xb9, 0x03, 0xa4, 0x60, 0x03, 0x9d, 0xfe, 0x23, 0x03, 0xa1,
    0x58, 0x8c, 0x3e, 0x35, 0xff, 0xf1, 0xd1, 0xa9, 0x41, 0xd4, 0x24, 0x71, 0x2f, 0xff, 0xf2, 0xa1,
    0x50, 0x54, 0x24, 0x12, 0x7f, 0xfc, 0xb0, 0x54, 0x2a, 0x01, 0x09, 0x29, 0xff, 0xfc, 0xb0, 0xf5,
    0x80, 0x46, 0x28, 0x0c, 0xff, 0xff, 0xad, 0x63, 0x46, 0x16, 0x4c, 0x41, 0x4d, 0x45, 0x33, 0x2e,
    0xff, 0xe3, 0x18, 0xc4, 0x06, 0x00, 0x00, 0x03, 0x48, 0x01, 0xc0, 0x00, 0x00, 0x31, 0x30, 0x30,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
};

TEST(SdlAudioDevice, PlaysMp3EffectsAndMusic) {
    TempDir dir("mp3");
    const std::string mp3 = dir.file("tone.mp3");
    // Written through a temporary that closes with this statement, so the whole tone is in the
    // file before it is played.
    std::ofstream(mp3, std::ios::binary)
        .write(reinterpret_cast<const char*>(kToneMp3), sizeof kToneMp3);
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    LogCapture log;
    SdlAudioDevice audio;
    ASSERT_TRUE(audio.isOpen());
    EXPECT_NE(audio.playEffect(mp3, false, 1, 0, 1), 0u);
    EXPECT_EQ(audio.cachedEffectCount(), 1u);
    audio.playBackgroundMusic(mp3, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    // The text after << is evaluated only when the check fails, and then there is at least one
    // line, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// --- input ---------------------------------------------------------------------

namespace {

// One record for all three kinds of input, so that a single list keeps them in the order they
// arrived. Only the fields of its own kind mean anything; the others hold their defaults.
struct Recorded {
    enum Kind { Touch, Key, Text } kind;
    TouchPhase phase = TouchPhase::Began;
    int id = 0;
    Vec2 point;
    KeyCode key = KeyCode::Unknown;
    bool pressed = false;
    std::string text;
};

// Stands where the director's input would be and writes down each call, so tests can check how
// many events came through, in what order and with which values.
class RecordingSink : public InputSink {
  public:
    void touch(TouchPhase phase, int id, Vec2 p) override {
        events.push_back({Recorded::Touch, phase, id, p, KeyCode::Unknown, false, {}});
    }
    void key(KeyCode k, bool pressed) override {
        events.push_back({Recorded::Key, TouchPhase::Began, 0, {}, k, pressed, {}});
    }
    void text(const std::string& t) override {
        events.push_back({Recorded::Text, TouchPhase::Began, 0, {}, KeyCode::Unknown, false, t});
    }
    std::vector<Recorded> events;
};

// Starts from an all-zero event and sets only what the test needs. `which` is 0 for a normal
// mouse; SDL_TOUCH_MOUSEID there marks an event that SDL made up from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// `state` holds the buttons that are down during the motion. The default is a drag with the left
// button; 0 means the mouse moves with no button held.
SDL_Event mouseMotion(int x, int y, Uint32 state = SDL_BUTTON_LMASK, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as parts of the window, from 0 to 1, and not in pixels as for the
// mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Takes both the key's meaning (`sym`) and its place on the keyboard (`scancode`), which differ on
// other layouts. `repeat` marks the presses the system sends while a key is held.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// The ASSERT on the kind leaves only this helper, so the fields of the wrong kind are not
// compared, while the calling test carries on.
void expectTouch(const Recorded& r, TouchPhase phase, int id, Vec2 p) {
    ASSERT_EQ(r.kind, Recorded::Touch);
    EXPECT_EQ(r.phase, phase);
    EXPECT_EQ(r.id, id);
    EXPECT_NEAR(r.point.x, p.x, 0.01f);
    EXPECT_NEAR(r.point.y, p.y, 0.01f);
}

}  // namespace

TEST(SdlInput, MouseDragBecomesOneTouchInDesignPointsUnderExactFit) {
    struct Case {
        const char* name;
        float frameW, frameH, zoom;
        int windowW, windowH;  // what the window really is, in SDL's coordinates
    };
    // A 1280 × 720 frame is not one of the game's widths: 1136 × 640 is
    // stretched over it. The same frame zoomed, or in a window the window
    // manager made bigger, maps the same way.
    const Case cases[] = {
        {"as asked", 1280, 720, 1.0f, 1280, 720},
        {"zoomed", 1280, 720, 0.5f, 640, 360},
        {"resized", 1280, 720, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view("t", Rect(0, 0, c.frameW, c.frameH), c.zoom);
        view.setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
        RecordingSink sink;
        SdlInput input(sink, view);
        input.setWindowSize(c.windowW, c.windowH);
        // The ratio of the real window to the frame: 1 as asked, 0.5 zoomed and 1.5 resized. The
        // test points are given in frame pixels and scaled by this, so all three cases must end in
        // the same design points.
        const float sx = c.windowW / 1280.0f, sy = c.windowH / 720.0f;
        auto wx = [&](float x) { return static_cast<int>(x * sx); };
        auto wy = [&](float y) { return static_cast<int>(y * sy); };
        EXPECT_TRUE(input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, wx(0), wy(0))));
        EXPECT_TRUE(input.handle(mouseMotion(wx(640), wy(360))));
        EXPECT_TRUE(input.handle(mouseMotion(wx(320), wy(540))));
        EXPECT_TRUE(input.handle(mouseButton(SDL_MOUSEBUTTONUP, wx(1280), wy(720))));
        ASSERT_EQ(sink.events.size(), 4u);
        // The y axis is turned over: the window's top-left corner is (0, 640) in design points.
        // The frame's middle (640, 360) becomes 640 · 1136/1280 = 568 and (1 - 360/720) · 640 =
        // 320.
        expectTouch(sink.events[0], TouchPhase::Began, 0, {0, 640});
        expectTouch(sink.events[1], TouchPhase::Moved, 0, {568, 320});
        // Three quarters down the window is one quarter up in the design: (1 - 540/720) · 640 =
        // 160.
        expectTouch(sink.events[2], TouchPhase::Moved, 0, {284, 160});
        expectTouch(sink.events[3], TouchPhase::Ended, 0, {1136, 0});
        EXPECT_FALSE(input.mouseDown());
    }
}

TEST(SdlInput, OnlyTheLeftButtonOfTheRealMouseIsATouch) {
    View view("t", Rect(0, 0, 960, 640));
    RecordingSink sink;
    SdlInput input(sink, view);
    input.handle(mouseMotion(10, 10, 0));  // hovering
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    input.handle(mouseButton(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT));
    // What SDL fakes from a touch screen is not the mouse.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    input.handle(mouseMotion(20, 20, SDL_BUTTON_LMASK, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(sink.events.empty());

    // A second press while down is not a second touch; a release we never
    // saw (the button is up in a motion event) ends the touch.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 40));
    // This press must be swallowed: a second Began with the same id would leave the game with a
    // touch that ends only once.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 40));
    input.handle(mouseMotion(110, 40, 0));
    input.handle(mouseMotion(120, 40, 0));
    ASSERT_EQ(sink.events.size(), 2u);
    expectTouch(sink.events[0], TouchPhase::Began, 0, {100, 600});
    // Ended where the motion without a button was seen, at x = 110, and y is 640 - 40 = 600. The
    // motion to 120 finds no touch any more and gives no event.
    expectTouch(sink.events[1], TouchPhase::Ended, 0, {110, 600});
}

TEST(SdlInput, FingersAreTouchesWithSmallIdsOfTheirOwn) {
    View view("t", Rect(0, 0, 1280, 720));
    view.setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
    RecordingSink sink;
    SdlInput input(sink, view);
    // One id needs more than 32 bits and one is negative, so passing SDL's ids on as int would not
    // do; they have to be mapped to small numbers.
    const SDL_FingerID a = 0x7fffffff12345LL, b = -3;
    input.handle(finger(SDL_FINGERDOWN, a, 0.5f, 0.5f));
    input.handle(finger(SDL_FINGERDOWN, b, 0.0f, 1.0f));
    input.handle(finger(SDL_FINGERMOTION, a, 0.25f, 0.75f));
    input.handle(finger(SDL_FINGERUP, a, 0.25f, 0.75f));
    // 1 was given back when finger a went up, and the lowest free id is used first. Finger b keeps
    // its 2 throughout. The mouse has id 0, so fingers start at 1.
    input.handle(finger(SDL_FINGERDOWN, 99, 1.0f, 0.0f));       // takes the freed id
    input.handle(finger(SDL_FINGERMOTION, 12345, 0.1f, 0.1f));  // never went down
    // Six events went in and five came out: the motion of a finger that never went down is dropped
    // and does not start a touch.
    ASSERT_EQ(sink.events.size(), 5u);
    expectTouch(sink.events[0], TouchPhase::Began, 1, {568, 320});
    expectTouch(sink.events[1], TouchPhase::Began, 2, {0, 0});
    expectTouch(sink.events[2], TouchPhase::Moved, 1, {284, 160});
    expectTouch(sink.events[3], TouchPhase::Ended, 1, {284, 160});
    expectTouch(sink.events[4], TouchPhase::Began, 1, {1136, 640});
    // Fingers b and 99 are still down; a has gone up, and the unknown one was not taken in.
    EXPECT_EQ(input.fingersDown(), 2u);

    // Going to the background mid-gesture cancels what is down.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
    // Clears what came before, the mouse press included, so that the three events below are the
    // cancels alone: two fingers and the mouse.
    sink.events.clear();
    input.cancelAll();
    ASSERT_EQ(sink.events.size(), 3u);
    for (const Recorded& r : sink.events) {
        EXPECT_EQ(r.phase, TouchPhase::Cancelled);
    }
    EXPECT_EQ(input.fingersDown(), 0u);
    EXPECT_FALSE(input.mouseDown());
}

TEST(SdlInput, KeysMapToTheEngineCodesAndOthersAreNotDelivered) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        KeyCode want;
    };
    const Case cases[] = {
        {SDLK_w, SDL_SCANCODE_W, KeyCode::W},
        {SDLK_w, SDL_SCANCODE_Z, KeyCode::W},  // W where an AZERTY keyboard has it
        {SDLK_f, SDL_SCANCODE_F, KeyCode::F},
        {SDLK_r, SDL_SCANCODE_R, KeyCode::R},
        {SDLK_d, SDL_SCANCODE_D, KeyCode::D},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KeyCode::Space},
        {SDLK_LALT, SDL_SCANCODE_LALT, KeyCode::LeftAlt},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KeyCode::Enter},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KeyCode::Escape},
        {SDLK_0, SDL_SCANCODE_0, KeyCode::Digit0},
        {SDLK_1, SDL_SCANCODE_1, KeyCode::Digit1},
        {SDLK_7, SDL_SCANCODE_7, KeyCode::Digit7},
        {SDLK_9, SDL_SCANCODE_9, KeyCode::Digit9},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, KeyCode::Digit1},  // AZERTY's main-row 1
        {SDLK_KP_1, SDL_SCANCODE_KP_1, KeyCode::Unknown},   // the keypad is not the main row
        {SDLK_RALT, SDL_SCANCODE_RALT, KeyCode::Unknown},
        {SDLK_q, SDL_SCANCODE_Q, KeyCode::Q},
        {SDLK_z, SDL_SCANCODE_Z, KeyCode::Z},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KeyCode::Ctrl},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KeyCode::Ctrl},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, KeyCode::Ctrl},  // Command on a Mac
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KeyCode::Shift},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KeyCode::Delete},
        {SDLK_HOME, SDL_SCANCODE_HOME, KeyCode::Home},
        {SDLK_END, SDL_SCANCODE_END, KeyCode::End},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
        {SDLK_F1, SDL_SCANCODE_F1, KeyCode::F1},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KeyCode::Plus},  // + without Shift
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KeyCode::Minus},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KeyCode::Slash},
        {SDLK_TAB, SDL_SCANCODE_TAB, KeyCode::Unknown},
        {SDLK_F5, SDL_SCANCODE_F5, KeyCode::Unknown},
    };
    View view("t", Rect(0, 0, 960, 640));
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        // Letters follow the key's meaning and the main-row digits follow its place, so W is found
        // where the layout puts it and the 1 key works even where it types an ampersand.
        EXPECT_EQ(keyCodeFromSdl(c.sym, c.scancode), c.want);
        RecordingSink sink;
        // A fresh input for each key, so that one held or left over from the case before cannot
        // affect this one.
        SdlInput input(sink, view);
        input.handle(keyEvent(SDL_KEYDOWN, c.sym, c.scancode));
        input.handle(keyEvent(SDL_KEYDOWN, c.sym, c.scancode, true));  // held: no second press
        input.handle(keyEvent(SDL_KEYUP, c.sym, c.scancode));
        // A key the engine has no code for must not reach the sink at all, not even as Unknown.
        if (c.want == KeyCode::Unknown) {
            EXPECT_TRUE(sink.events.empty());
            continue;
        }
        // Three events went in but two come out: the repeat is dropped, leaving one press and one
        // release.
        ASSERT_EQ(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[0].key, c.want);
        EXPECT_TRUE(sink.events[0].pressed);
        EXPECT_EQ(sink.events[1].key, c.want);
        EXPECT_FALSE(sink.events[1].pressed);
    }
}

TEST(SdlInput, TypedTextGoesThroughAsUtf8) {
    View view("t", Rect(0, 0, 960, 640));
    RecordingSink sink;
    SdlInput input(sink, view);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds its text in a fixed array, so the copy is limited to its size. The ö takes
    // two bytes in UTF-8, and both must arrive untouched.
    SDL_strlcpy(e.text.text, "blöck", sizeof e.text.text);
    EXPECT_TRUE(input.handle(e));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The result tells the caller whether the event was used. False leaves it to the caller, and
    // the sink must have heard nothing of it.
    EXPECT_FALSE(input.handle(quit));  // not input: the loop's business
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].text, "blöck");
}

// --- a scene drawn through the engine onto the software device ---------------

namespace {

// Counts the texts it is asked to measure.
struct CountingDecoder : SdlAssetDecoder {
    bool measureText(const FontSpec& font, const std::string& text, int& width, int& height,
                     std::string& error) override {
        // Counts first and then leaves the work to the real decoder, so sizes are right and only
        // the number of calls is observed.
        ++measured;
        return SdlAssetDecoder::measureText(font, text, width, height, error);
    }
    int measured = 0;
};

// Brings up a director on an offscreen device with one pixel to a point. If the device cannot be
// made the pointer stays null, so each test checks it before using the engine.
struct EngineOnSoftware {
    explicit EngineOnSoftware(int w, int h) : dir("engine") {
        device = SdlRenderDevice::createOffscreen(w, h);
        EngineConfig config;
        config.writablePath = dir.path().string();
        // The director is given the address of a member, as it is for the device below, so this
        // object has to stay where it was created.
        config.decoder = &decoder;
        config.renderDevice = device.get();
        director = std::make_unique<Director>(config);
        director->setView(
            std::make_unique<View>("t", Rect(0, 0, static_cast<float>(w), static_cast<float>(h))));
    }
    ~EngineOnSoftware() { director.reset(); }  // the director's textures go before the device

    // Members are destroyed from the last to the first, so the order here matters: the director
    // goes before the device and decoder it points to, and the folder goes last.
    TempDir dir;
    CountingDecoder decoder;
    std::unique_ptr<SdlRenderDevice> device;
    std::unique_ptr<Director> director;
};

}  // namespace

TEST(SdlBackendScene, ScreenshotOfGradientTurnedSpriteAndLabel) {
    EngineOnSoftware engine(240, 160);
    ASSERT_TRUE(engine.device);
    Scene* scene = Scene::create();
    const Color4B top{255, 0, 0, 255}, bottom{0, 0, 255, 255};
    scene->addChild(GradientLayer::create(top, bottom));
    Sprite* sprite = Sprite::createWithTexture(
        Texture2D::createWithImage(solidImage(24, 24, {200, 200, 200, 255})));
    ASSERT_NE(sprite, nullptr);
    // Engine points have y upwards. At half the height of 160 the flip makes no difference, so the
    // sprite's centre is read at row 80 of the picture.
    sprite->setPosition(60, 80);
    sprite->setRotation(30);
    // Multiplies the grey texture: 200 stays in red and blue, and green drops to 0. That colour is
    // expected at the sprite's centre.
    sprite->setColor({255, 0, 255});
    scene->addChild(sprite);
    Label* label = Label::createWithSystemFont("HI", "Helvetica", 40);
    ASSERT_NE(label, nullptr);
    label->setPosition(180, 80);
    scene->addChild(label);
    engine.director->runWithScene(scene);
    engine.director->step();

    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    ASSERT_EQ(shot.width, 240);
    EXPECT_TRUE(near(at(shot, 0, 0), top, 8));
    EXPECT_TRUE(near(at(shot, 239, 0), top, 8));
    EXPECT_TRUE(near(at(shot, 0, 159), bottom, 8));
    EXPECT_TRUE(near(at(shot, 239, 159), bottom, 8));
    EXPECT_TRUE(near(at(shot, 60, 80), {200, 0, 200, 255}, 4)) << "sprite centre";
    // A 24-point square turned 30° reaches ~16 points from its centre along
    // the diagonal that is now horizontal, but not its unturned corner.
    const Color4B unturnedCorner = at(shot, 60 + 11, 80 - 11);
    EXPECT_FALSE(near(unturnedCorner, {200, 0, 200, 255}, 20)) << str(unturnedCorner);
    int whiteish = 0;
    for (int y = 60; y < 100; ++y) {
        for (int x = 150; x < 210; ++x) {
            const Color4B c = at(shot, x, y);
            // All three channels must be bright. The gradient runs from red to blue and has no
            // green, so it cannot pass, and what is counted is the label's white.
            whiteish += c.r > 230 && c.g > 230 && c.b > 230;
        }
    }
    EXPECT_GT(whiteish, 40) << "the label's glyphs";

    // A screenshot file is the same picture.
    const std::string file = engine.dir.file("shot.png");
    ASSERT_TRUE(engine.decoder.encodePng(shot, file));
    Image again;
    std::string error;
    ASSERT_TRUE(engine.decoder.decodeImage(file, again, error)) << error;
    // Goes through the PNG file and back, and must not lose a single byte.
    EXPECT_EQ(again.rgba, shot.rgba);
}

TEST(SdlBackendScene, ALabelChangedBetweenDrawsShowsItsNewText) {
    // Changes on frames that are not drawn are only measured, and only when
    // the size is read; the next drawn frame shows the newest text at its size.
    EngineOnSoftware engine(240, 80);
    ASSERT_TRUE(engine.device);
    Scene* scene = Scene::create();
    Label* label = Label::createWithSystemFont("1", "Helvetica", 40);
    ASSERT_NE(label, nullptr);
    // Anchored at the middle of its left edge, so the text always begins at x = 10 and a longer
    // one grows to the right only.
    label->setAnchorPoint({0, 0.5f});
    label->setPosition(10, 40);
    scene->addChild(label);
    engine.director->runWithScene(scene);
    engine.director->step();
    const float narrow = label->getContentSize().width;
    const int measured = engine.decoder.measured;
    label->setString("1000");
    // false runs a frame without drawing it. The label has changed by then, but since nobody reads
    // its size, no text may be measured.
    engine.director->step(false);
    label->setString("10000");
    EXPECT_EQ(engine.decoder.measured, measured) << "nothing read the size";
    const float wide = label->getContentSize().width;
    // Exactly one more, although the text changed twice: "1000" was replaced before its size was
    // ever read, and only "10000" is measured.
    EXPECT_EQ(engine.decoder.measured, measured + 1);
    EXPECT_GT(wide, narrow * 3);
    engine.director->step();
    // The drawn size must equal the size measured earlier, or the layout would jump when the text
    // is finally rendered.
    EXPECT_EQ(label->getContentSize().width, wide);

    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    auto inkIn = [&shot](int x0, int x1) {
        int ink = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = x0; x < x1; ++x)
                ink += at(shot, x, y).r > 128;
        return ink;
    };
    // Digits in this font are equally wide, so the fifth of five begins at 4/5 = 0.8 of the width,
    // counted from the label's left edge at 10.
    const int lastDigit = 10 + static_cast<int>(wide * 0.8f);
    EXPECT_GT(inkIn(lastDigit, 10 + static_cast<int>(wide)), 20) << "the fifth digit is drawn";
    // Starts two pixels after the text's end, to leave room for soft edges. Ink further right
    // would mean that the label was drawn at the wrong size.
    EXPECT_EQ(inkIn(12 + static_cast<int>(wide), 240), 0) << "nothing beyond the text";
}

TEST(SdlBackendScene, TheTiledFadeShowsNoSeamsBetweenTilesThatHaveNotStartedShrinking) {
    // 160 points drawn 190 pixels wide in twelve columns: tile edges fall
    // between pixels, and cut to whole pixels they once left a pixel of the
    // next scene between tiles.
    constexpr int W = 190, H = 100;
    EngineOnSoftware engine(W, H);
    ASSERT_TRUE(engine.device);
    // Each point becomes 190 / 160 = 1.1875 pixels. A twelfth of the width is about 15.83 pixels,
    // so most tile edges do not fall on whole pixels.
    engine.director->getView()->setDesignResolutionSize(160, H, ResolutionPolicy::ExactFit);
    // White over black gives the strongest contrast: even a thin gap, or one that is only partly
    // covered, pulls a pixel below 253 and counts as a seam.
    const Color4B white{255, 255, 255, 255}, black{0, 0, 0, 255};
    Scene* out = Scene::create();
    out->addChild(GradientLayer::create(white, white));
    engine.director->runWithScene(out);
    engine.director->step();
    Scene* in = Scene::create();
    in->addChild(GradientLayer::create(black, black));
    engine.director->replaceScene(TransitionFadeTR::create(1.0f, in));
    // A single step, so the fade has just begun and the tiles far from its starting corner are
    // still at full size.
    engine.director->step();
    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    // The lower-left tiles start shrinking first: look above and right of them.
    int seams = 0;
    // The upper half, from a quarter of the width on. All the pixels with a seam are counted, but
    // only the first twelve are written out.
    for (int y = 0; y < H / 2; ++y)
        for (int x = W / 4; x < W; ++x)
            if (!near(at(shot, x, y), white, 2) && seams++ < 12)
                ADD_FAILURE() << x << "," << y << " " << str(at(shot, x, y));
    EXPECT_EQ(seams, 0);
    // The fade has begun: the first tile shows the next scene around it.
    EXPECT_TRUE(near(at(shot, 0, H - 1), black, 2));
}

TEST(SdlBackendScene, BatchNodeOfManyTilesIsOneDrawCall) {
    EngineOnSoftware engine(320, 200);
    ASSERT_TRUE(engine.device);
    Scene* scene = Scene::create();
    Texture2D* tiles = Texture2D::createWithImage(solidImage(32, 32, {0, 200, 0, 255}));
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(tiles, 64);
    ASSERT_NE(batch, nullptr);
    // Ten columns and six rows of 8 × 8 sprites, using four different parts of one texture.
    // Different frames must not split the batch as long as the texture is the same.
    for (int i = 0; i < 60; ++i) {
        Sprite* s = Sprite::createWithSpriteFrame(
            SpriteFrame::create(tiles, Rect(static_cast<float>(i % 4) * 8, 0, 8, 8)));
        s->setPosition(static_cast<float>(8 + (i % 10) * 30),
                       static_cast<float>(20 + (i / 10) * 30));
        batch->addChild(s);
    }
    scene->addChild(batch);
    engine.director->runWithScene(scene);
    engine.director->step();
    EXPECT_EQ(engine.device->drawCalls(), 1);
    // The renderer's own count must agree with the device's, so no call is lost or added between
    // the two.
    EXPECT_EQ(engine.director->getRenderer()->getDrawCallsLastFrame(), 1);
    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    // The first sprite is at (8, 20) with y upwards, which is row 200 - 20 = 180 of the picture.
    EXPECT_TRUE(near(at(shot, 8, 200 - 20), {0, 200, 0, 255}, 2));
}

// --- the desktop loop ------------------------------------------------------------

namespace {

// A small game that counts how often the desktop loop calls each of its hooks, so the tests can
// check the start, the frames and the changes between background and foreground.
class CountingApp : public Application {
  public:
    SurfaceAttributes surfaceAttributes() const override {
        ++attributesAsked;
        return {};
    }
    bool didFinishLaunching() override {
        ++launches;
        Director* d = Director::getInstance();
        if (!d) {
            return false;
        }
        // A view that is already there comes from the window size in the options and is left
        // alone. Without one the app makes its own of 320 × 200, as a game would.
        if (!d->getView()) {
            d->setView(std::make_unique<View>("zelvor test", Rect(0, 0, 320, 200)));
        }
        frameSize = d->getView()->getFrameSize();
        // The two widths that the tests below ask for. They get a design size of 1136 × 640
        // stretched over the frame, so input has to be converted and not just passed on.
        if (frameSize.width == 1280 || frameSize.width == 1420) {
            d->getView()->setDesignResolutionSize(1136, 640, ResolutionPolicy::ExactFit);
        }
        scene = Scene::create();
        // An interval of 0 calls this on every update, so `frames` counts the frames the scene
        // really ran.
        scene->schedule([this](float) { ++frames; }, 0, "count");
        d->runWithScene(scene);
        // Returned after the scene has been set up, so a launch told to fail leaves a scene ready
        // to run, and the loop must still not run it.
        return launchResult;
    }
    // As the game does: the frame loop stops in the background.
    void didEnterBackground() override {
        ++backgrounds;
        Director::getInstance()->stopAnimation();
    }
    void willEnterForeground() override {
        ++foregrounds;
        Director::getInstance()->startAnimation();
    }

    bool launchResult = true;
    mutable int attributesAsked = 0;
    int launches = 0, backgrounds = 0, foregrounds = 0, frames = 0;
    Size frameSize;
    Scene* scene = nullptr;
};

}  // namespace

TEST(SdlPlatform, RunsWholeFramesAndStopsCleanly) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("desktop");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.maxFrames = 4;
    options.showDrawCalls = true;
    int afterLaunch = 0;
    options.afterLaunch = [&](Director& d) {
        ++afterLaunch;
        // The hook runs after the launch and before the first frame, which makes it the place to
        // install listeners and queue events.
        EXPECT_EQ(d.getTotalFrames(), 0u);
    };
    EXPECT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(app.attributesAsked, 1);
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(afterLaunch, 1);
    EXPECT_EQ(app.frames, 4);
    EXPECT_EQ(app.frameSize, Size(320, 200));
    // Everything is taken down when runDesktop returns: SDL's video part is off and no director is
    // left. Later tests rely on starting from this state.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(Director::getInstance(), nullptr);
}

TEST(SdlPlatform, AGamepadPluggedInWhileTheGameRunsTapsPausesAndGoesBack) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // The dummy driver's window never has the focus, and SDL hears a pad
    // only for a focused window unless told otherwise.
    ScopedEnv background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    TempDir dir("gamepad");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.maxFrames = 1200;  // ends itself once the pad has done its part

    // What the director's input hears, as words.
    std::vector<std::string> heard;
    options.afterLaunch = [&](Director& d) {
        d.setInputObserver([&](const Director::InputEvent& e) {
            // A touch phase other than Began is noted as "tap up", and a key other than P as
            // "ESC". An event that does not belong here therefore adds a word too many and fails
            // the comparison.
            if (e.kind == Director::InputEvent::Kind::Touch)
                heard.push_back(std::string(e.phase == TouchPhase::Began ? "tap down" : "tap up") +
                                " " + std::to_string(e.id));
            else if (e.kind == Director::InputEvent::Kind::Key)
                heard.push_back(std::string(e.key == KeyCode::P ? "P" : "ESC") +
                                (e.pressed ? " down" : " up"));
        });
    };
    // A virtual pad is plugged in, pressed, pulled out and plugged in again.
    // Each step waits for the last to be heard.
    enum Step { Plug, Press, Release, Unplug };
    struct Action {
        Step step;
        SDL_GameControllerButton button;
    };
    const std::vector<Action> actions = {
        {Plug, SDL_CONTROLLER_BUTTON_INVALID},  {Press, SDL_CONTROLLER_BUTTON_A},
        {Release, SDL_CONTROLLER_BUTTON_A},     {Press, SDL_CONTROLLER_BUTTON_START},
        {Release, SDL_CONTROLLER_BUTTON_START}, {Press, SDL_CONTROLLER_BUTTON_B},
        {Release, SDL_CONTROLLER_BUTTON_B},     {Unplug, SDL_CONTROLLER_BUTTON_INVALID},
        {Plug, SDL_CONTROLLER_BUTTON_INVALID},  {Press, SDL_CONTROLLER_BUTTON_X},
        {Release, SDL_CONTROLLER_BUTTON_X},     {Unplug, SDL_CONTROLLER_BUTTON_INVALID},
    };
    // More frames than one burst: the loop reads SDL's events in between.
    const unsigned long kGap = kMaxCatchUpFrames + 1;
    // `next` is the action to do next, and `heardBefore` the number of words heard when the last
    // one was done. More words than that mean the last action has arrived.
    size_t next = 0, heardBefore = 0;
    unsigned long lastFrame = 0;
    int device = -1;
    SDL_Joystick* pad = nullptr;
    options.beforeFrame = [&](Director& d) {
        // The frame about to run, since the total counts those already finished.
        const unsigned long frame = d.getTotalFrames() + 1;
        if (next == actions.size()) {
            // After the last action the game runs on for another gap, so that late or doubled
            // events would still be heard before it quits.
            if (frame >= lastFrame + kGap)
                d.requestQuit();
            return;
        }
        // Plugging in and pulling out are not heard by the game, so after those only the gap is
        // waited for. A press or release must be heard before the next action, or two could fall
        // into one reading of the pad.
        const bool previousHeard = next == 0 || actions[next - 1].step == Plug ||
                                   actions[next - 1].step == Unplug || heard.size() > heardBefore;
        if (!previousHeard || frame < lastFrame + kGap)
            return;
        const Action& a = actions[next++];
        heardBefore = heard.size();
        lastFrame = frame;
        switch (a.step) {
            case Plug: {
                SDL_VirtualJoystickDesc desc;
                SDL_zero(desc);
                // SDL checks this field to know which form of the structure it was given, so it is
                // set after the structure has been zeroed.
                desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
                desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
                desc.naxes = SDL_CONTROLLER_AXIS_MAX;
                desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
                desc.name = "zelvor test pad";
                device = SDL_JoystickAttachVirtualEx(&desc);
                // Inside a lambda an ASSERT leaves only this call. The run then goes on to its
                // frame limit, and the test is marked as failed.
                ASSERT_GE(device, 0) << SDL_GetError();
                pad = SDL_JoystickOpen(device);
                ASSERT_NE(pad, nullptr) << SDL_GetError();
                break;
            }
            case Press:
            case Release:
                // Sets the state of the virtual pad and sends nothing itself. The change becomes
                // an event when SDL next reads its pads, which is why the steps wait.
                SDL_JoystickSetVirtualButton(pad, a.button, a.step == Press ? 1 : 0);
                break;
            case Unplug:
                // The handle is closed before the device behind it is removed. The next Plug fills
                // both `pad` and `device` anew.
                SDL_JoystickClose(pad);
                pad = nullptr;
                SDL_JoystickDetachVirtual(device);
                break;
        }
    };
    EXPECT_EQ(runDesktop(app, options), 0);
    // A and X both tap with id 100, Start is the P key and B is Escape. The second tap comes after
    // the pad was pulled out and plugged in again, so the new one must have been found too.
    const std::vector<std::string> expected = {"tap down 100", "tap up 100", "P down",
                                               "P up",         "ESC down",   "ESC up",
                                               "tap down 100", "tap up 100"};
    EXPECT_EQ(heard, expected);
    // If a press were never heard, the steps would stop there and the frame limit would end the
    // run. This check tells that case from one of wrong words.
    EXPECT_EQ(next, actions.size()) << "the pad's steps did not all happen";
}

TEST(SdlPlatform, AGivenWindowSizeIsTheFrameTheAppSees) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("window");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.windowWidth = 1280;
    options.windowHeight = 720;
    options.maxFrames = 1;
    EXPECT_EQ(runDesktop(app, options), 0);
    // The app found a view already set and did not make its own, so it sees the asked 1280 × 720
    // and not 320 × 200.
    EXPECT_EQ(app.frameSize, Size(1280, 720));
}

namespace {

void push(SDL_Event e) {
    // SDL_PushEvent copies the event into its queue, so passing the address of the parameter is
    // enough. It returns 1 when the event was added, 0 when a filter took it and a negative number
    // on an error.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

}  // namespace

TEST(SdlPlatform, WindowInputReachesTheGameAsTouchesAndKeys) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("input");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.windowWidth = 1420;  // not a width class: 1136 × 640 shown over it
    options.windowHeight = 800;
    options.maxFrames = 3;
    std::vector<std::pair<char, Vec2>> touches;
    std::vector<std::pair<KeyCode, bool>> keys;
    // Adds its listeners first and then queues all the events. They wait in SDL's queue until the
    // loop starts reading, so no listener can miss one.
    options.afterLaunch = [&](Director& d) {
        auto* t = EventListenerTouchOneByOne::create();
        t->onTouchBegan = [&](Touch* touch) {
            touches.push_back({'b', touch->getLocation()});
            return true;
        };
        t->onTouchMoved = [&](Touch* touch) { touches.push_back({'m', touch->getLocation()}); };
        t->onTouchEnded = [&](Touch* touch) { touches.push_back({'e', touch->getLocation()}); };
        t->onTouchCancelled = [&](Touch* touch) { touches.push_back({'c', touch->getLocation()}); };
        d.getEventDispatcher()->addEventListenerWithFixedPriority(t, 1);
        auto* k = EventListenerKeyboard::create();
        k->onKeyPressed = [&](KeyCode key) { keys.push_back({key, true}); };
        k->onKeyReleased = [&](KeyCode key) { keys.push_back({key, false}); };
        d.getEventDispatcher()->addEventListenerWithFixedPriority(k, 1);

        push(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
        // The middle of the 1420 × 800 window, so it must arrive as the middle of the design,
        // (568, 320).
        push(mouseMotion(710, 400));
        push(mouseButton(SDL_MOUSEBUTTONUP, 1420, 800));
        push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        // Tab has no engine code, so it must leave no trace among the keys: only W is expected,
        // pressed and released.
        push(keyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB));
        push(keyEvent(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
        // A drag cut short by switching away.
        push(mouseButton(SDL_MOUSEBUTTONDOWN, 355, 200));
        // Sends the app to the background while the mouse button is still down. The open touch
        // must be cancelled, or the game would wait for an end that never comes.
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    };
    ASSERT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    // The last drag starts at 355 / 1420 = a quarter across and 200 / 800 = a quarter down, which
    // is (284, 480) with y upwards. It ends in 'c' at the same point, since the mouse did not
    // move.
    const std::vector<std::pair<char, Vec2>> want = {
        {'b', {0, 640}}, {'m', {568, 320}}, {'e', {1136, 0}}, {'b', {284, 480}}, {'c', {284, 480}}};
    ASSERT_EQ(touches.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(touches[i].first, want[i].first) << i;
        EXPECT_NEAR(touches[i].second.x, want[i].second.x, 0.01f) << i;
        EXPECT_NEAR(touches[i].second.y, want[i].second.y, 0.01f) << i;
    }
    const std::vector<std::pair<KeyCode, bool>> wantKeys = {{KeyCode::W, true},
                                                            {KeyCode::W, false}};
    EXPECT_EQ(keys, wantKeys);
}

TEST(SdlPlatform, AReplayHearsNoneOfThePlayersInputAndEscapeEndsIt) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    TempDir dir("replay");
    CountingApp app;
    DesktopOptions options;
    options.writablePath = dir.path().string();
    options.replay = true;
    // Only an upper limit, should Escape not work. The check on the frames below tells the two
    // endings apart.
    options.maxFrames = 600;
    int heard = 0;
    options.afterLaunch = [&](Director& d) {
        // Counts whatever reaches the director's input, whether touch or key. The mouse, W and
        // finger events queued next must all stop before it, and so must the Escape pushed later.
        d.setInputObserver([&](const Director::InputEvent&) { ++heard; });
        push(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
        push(keyEvent(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
        push(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
        // Losing the focus and being minimised would send a normal game to the background, where
        // its loop stops. A replay has to run on to its end.
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    };
    options.beforeFrame = [&](Director& d) {
        // Late enough for the queued input to have been read first, so the zero counts below mean
        // that it was ignored and not that it was still waiting.
        if (d.getTotalFrames() == 10)
            push(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    };
    ASSERT_EQ(runDesktop(app, options), 0);
    EXPECT_EQ(heard, 0) << "the player's input reached a replay";
    EXPECT_EQ(app.backgrounds, 0) << "a replay went to the background by itself";
    EXPECT_GE(app.frames, 10);
    // The loop may finish a few frames before it reads the Escape, so the limit is loose, but 30
    // is still far below the 600 at which it would stop by itself.
    EXPECT_LT(app.frames, 30) << "Escape did not end the replay";
}

TEST(SdlPlatform, NoDisplayOrAFailedLaunchEndsWithItsOwnCode) {
    {
        ScopedEnv video("SDL_VIDEODRIVER", "zelvor-no-such-driver");
        CountingApp app;
        LogCapture log;
        EXPECT_EQ(runDesktop(app, DesktopOptions{}), kDesktopNoDisplay);
        // The display is tried before the game is launched, so a missing one must leave the app
        // untouched and give one line in the log.
        EXPECT_EQ(app.launches, 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        // No display server at all: SDL would fall back to drawing nowhere.
        ScopedEnv video("SDL_VIDEODRIVER", nullptr);
        // Both variables that point SDL to a display server are removed, and a null value unsets
        // them instead of making them empty. They come back at the end of the block.
        ScopedEnv x11("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        CountingApp app;
        DesktopOptions options;
        options.maxFrames = 2;  // should a display turn up after all, still end
        LogCapture log;
        EXPECT_EQ(runDesktop(app, options), kDesktopNoDisplay);
        EXPECT_EQ(app.launches, 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        ScopedEnv video("SDL_VIDEODRIVER", "dummy");
        ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
        TempDir dir("failed");
        CountingApp app;
        // The display works this time, so the failure can only come from the app itself and must
        // have a code of its own.
        app.launchResult = false;
        DesktopOptions options;
        options.writablePath = dir.path().string();
        LogCapture log;
        EXPECT_EQ(runDesktop(app, options), kDesktopLaunchFailed);
        EXPECT_EQ(log.lines.size(), 1u);
        // A failed launch ends before the first frame, although the app had already given the
        // director a scene.
        EXPECT_EQ(app.frames, 0);
    }
}
