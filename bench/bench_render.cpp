// Drawing a play-like frame through the software renderer at 1136 × 640:
// background tiles, ~150 sprites from one atlas, a few labels. Reports
// milliseconds and draw calls per frame. Goal: under 4 ms and under 15 draw
// calls.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/render/Texture.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kTile = 128;
constexpr int kSprites = 150;
constexpr int kAtlas = 512;
constexpr int kFrame = 48;  // atlas frames are 48 × 48, ten to a row
constexpr int kFramesPerRow = kAtlas / kFrame;
constexpr int kFrames = kFramesPerRow * kFramesPerRow;

// Opaque noise-ish tile and an atlas of frames with soft (alpha) edges, so
// the blitter does real blending work.
Image makeImage(int size, bool alphaEdges, uint8_t seed) {
    Image img;
    img.width = img.height = size;
    img.rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 7 + seed);
            p[1] = static_cast<uint8_t>(y * 5 + seed);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            int a = 255;
            if (alphaEdges) {
                const int fx = x % kFrame, fy = y % kFrame;
                const int edge = std::min({fx, fy, kFrame - 1 - fx, kFrame - 1 - fy});
                a = std::min(255, edge * 40);
            }
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return img;
}

struct Quad {
    float cx, cy, w, h, degrees;
    int frame;
    uint8_t opacity;
};

// Sprites are drawn at their image's size (one point per pixel) unless an
// action scales them; every fifth is turned (hero, particles), every seventh
// scaled, every tenth fading.
std::vector<Quad> playLikeSprites() {
    std::vector<Quad> quads;
    for (int i = 0; i < kSprites; ++i) {
        const float x = static_cast<float>((i * 97) % kWidth);
        const float y = static_cast<float>((i * 53) % kHeight);
        const float scale = i % 7 == 0 ? 0.5f + static_cast<float>(i % 3) * 0.35f : 1.0f;
        const float degrees = i % 5 == 0 ? static_cast<float>(i * 7 % 360) : 0.0f;
        const auto opacity = static_cast<uint8_t>(i % 10 == 0 ? 160 : 255);
        quads.push_back({x, y, kFrame * scale, kFrame * scale, degrees, i % kFrames, opacity});
    }
    return quads;
}

void pushQuad(std::vector<Vertex>& out, float cx, float cy, float w, float h, float degrees,
              float u0, float v0, float u1, float v1, Color4B tint) {
    const float a = degrees / kDegreesPerRadian;
    const float c = std::cos(a), s = std::sin(a);
    auto corner = [&](float lx, float ly, float u, float v) {
        return Vertex{cx + lx * c - ly * s, cy + lx * s + ly * c, u, v, tint};
    };
    const Vertex tl = corner(-w / 2, -h / 2, u0, v0), tr = corner(w / 2, -h / 2, u1, v0);
    const Vertex bl = corner(-w / 2, h / 2, u0, v1), br = corner(w / 2, h / 2, u1, v1);
    // The renderer's corner order for a quad.
    out.insert(out.end(), {bl, br, tl, tl, br, tr});
}

void reportFrame(benchmark::State& state, double seconds, int drawCalls) {
    state.counters["ms_per_frame"] =
        benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["draw_calls"] = drawCalls;
}

// The device alone, fed the batches the renderer would send.
void BM_PlayFrameDevice(benchmark::State& state) {
    auto device = SdlRenderDevice::createOffscreen(kWidth, kHeight);
    SdlAssetDecoder decoder;
    if (!device) {
        state.SkipWithError("no software device");
        return;
    }
    const TextureId tile = device->createTexture(makeImage(kTile, false, 30));
    const TextureId atlas = device->createTexture(makeImage(kAtlas, true, 90));
    struct Text {
        TextureId id;
        int w, h;
        float x, y;
    };
    std::vector<Text> texts;
    const char* lines[] = {"1234", "Best: 98765", "Tap to jump", "x 12"};
    for (int i = 0; i < 4; ++i) {
        FontSpec font;
        font.font = "Helvetica";
        font.isSystemFont = true;
        font.size = i == 0 ? 64 : 28;
        Image img;
        std::string error;
        if (!decoder.renderText(font, lines[i], img, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        texts.push_back({device->createTexture(img), img.width, img.height,
                         static_cast<float>(40 + i * 250), static_cast<float>(30 + (i % 2) * 60)});
    }

    std::vector<Vertex> background, sprites;
    const Color4B white = Color4B::WHITE;
    for (int y = 0; y < kHeight; y += kTile) {
        for (int x = 0; x < kWidth; x += kTile) {
            pushQuad(background, x + kTile / 2.0f, y + kTile / 2.0f, kTile, kTile, 0, 0, 0, 1, 1,
                     white);
        }
    }
    for (const Quad& q : playLikeSprites()) {
        const float u0 = static_cast<float>((q.frame % kFramesPerRow) * kFrame) / kAtlas;
        const float v0 = static_cast<float>((q.frame / kFramesPerRow) * kFrame) / kAtlas;
        const float d = static_cast<float>(kFrame) / kAtlas;
        pushQuad(sprites, q.cx, q.cy, q.w, q.h, q.degrees, u0, v0, u0 + d, v0 + d,
                 {255, 255, 255, q.opacity});
    }

    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        device->beginFrame(Color4B::BLACK);
        device->drawTriangles(tile, BlendMode::Alpha, background.data(),
                              static_cast<int>(background.size()));
        device->drawTriangles(atlas, BlendMode::Alpha, sprites.data(),
                              static_cast<int>(sprites.size()));
        for (const Text& t : texts) {
            std::vector<Vertex> v;
            pushQuad(v, t.x + t.w / 2.0f, t.y + t.h / 2.0f, static_cast<float>(t.w),
                     static_cast<float>(t.h), 0, 0, 0, 1, 1, white);
            device->drawTriangles(t.id, BlendMode::Alpha, v.data(), static_cast<int>(v.size()));
        }
        device->endFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    reportFrame(state, seconds, device->drawCalls());
}
BENCHMARK(BM_PlayFrameDevice)->Unit(benchmark::kMillisecond);

// The same frame as a scene: visited, queued, batched by the renderer and
// drawn on the software device.
void BM_PlayFrameScene(benchmark::State& state) {
    auto device = SdlRenderDevice::createOffscreen(kWidth, kHeight);
    SdlAssetDecoder decoder;
    if (!device) {
        state.SkipWithError("no software device");
        return;
    }
    const std::filesystem::path writable =
        std::filesystem::temp_directory_path() / "zelvor-bench-render";
    std::filesystem::create_directories(writable);
    {
        EngineConfig config;
        config.writablePath = writable.string();
        config.decoder = &decoder;
        config.renderDevice = device.get();
        Director director(config);
        director.setView(std::make_unique<View>("bench", Rect(0, 0, kWidth, kHeight)));

        Scene* scene = Scene::create();
        Texture2D* tile = Texture2D::createWithImage(makeImage(kTile, false, 30));
        SpriteBatchNode* tiles = SpriteBatchNode::createWithTexture(tile, 64);
        for (int y = 0; y < kHeight; y += kTile) {
            for (int x = 0; x < kWidth; x += kTile) {
                Sprite* s = Sprite::createWithTexture(tile);
                s->setAnchorPoint({0, 0});
                s->setPosition(static_cast<float>(x), static_cast<float>(y));
                tiles->addChild(s);
            }
        }
        scene->addChild(tiles);
        Texture2D* atlas = Texture2D::createWithImage(makeImage(kAtlas, true, 90));
        Node* level = Node::create();
        for (const Quad& q : playLikeSprites()) {
            const Rect frame(static_cast<float>((q.frame % kFramesPerRow) * kFrame),
                             static_cast<float>((q.frame / kFramesPerRow) * kFrame), kFrame,
                             kFrame);
            Sprite* s = Sprite::createWithSpriteFrame(SpriteFrame::create(atlas, frame));
            s->setPosition(q.cx, kHeight - q.cy);
            s->setScaleX(q.w / kFrame);
            s->setScaleY(q.h / kFrame);
            s->setRotation(q.degrees);
            s->setOpacity(q.opacity);
            level->addChild(s);
        }
        scene->addChild(level);
        const char* lines[] = {"1234", "Best: 98765", "Tap to jump", "x 12"};
        for (int i = 0; i < 4; ++i) {
            Label* l = Label::createWithSystemFont(lines[i], "Helvetica", i == 0 ? 64.0f : 28.0f);
            if (!l) {
                state.SkipWithError("no label");
                return;
            }
            l->setPosition(static_cast<float>(120 + i * 250),
                           static_cast<float>(560 - (i % 2) * 60));
            scene->addChild(l);
        }
        director.runWithScene(scene);
        director.step();  // first frame: scene starts, textures uploaded

        double seconds = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            director.step();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        reportFrame(state, seconds, director.getRenderer()->getDrawCallsLastFrame());
    }
    std::error_code ec;
    std::filesystem::remove_all(writable, ec);
}
BENCHMARK(BM_PlayFrameScene)->Unit(benchmark::kMillisecond);

}  // namespace
