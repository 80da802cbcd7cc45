// A real run drawn twice, frame after frame: once straight into the pixels
// (with every shortcut the direct drawing takes from one frame to the next:
// rows left as the last frame drew them, kept pictures, pictures in pages)
// and once through SDL's own blitter. Every frame must be the same bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "app/EntryHook.h"
#include "common/Helpers.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/render/Image.h"
#include "game/GameManager.h"
#include "host/Runner.h"
#include "tools/validate/Autopilot.h"

namespace {

using namespace engine;

// Hands every call to both devices; the game sees the first.
class TwinDevice : public RenderDevice {
  public:
    TwinDevice(SdlRenderDevice& ours, SdlRenderDevice& sdl) : ours_(ours), sdl_(sdl) {}

    int pixelWidth() const override { return ours_.pixelWidth(); }
    int pixelHeight() const override { return ours_.pixelHeight(); }
    TextureId createTexture(const Image& image) override {
        // Small pictures go into the same pages on both devices (SDL then
        // draws from the pages), so that one id and place name the same texels.
        sdl_.setDirectDrawing(true);
        const TextureId theirs = sdl_.createTexture(image);
        sdl_.setDirectDrawing(false);
        return same(ours_.createTexture(image), theirs);
    }
    void destroyTexture(TextureId id) override {
        ours_.destroyTexture(id);
        sdl_.destroyTexture(id);
    }
    TexturePlace placeOf(TextureId id) const override { return ours_.placeOf(id); }
    TextureId createRenderTarget(int width, int height) override {
        return same(ours_.createRenderTarget(width, height),
                    sdl_.createRenderTarget(width, height));
    }
    void beginFrame(const Color4B& clear) override {
        ours_.beginFrame(clear);
        sdl_.beginFrame(clear);
    }
    void setRenderTarget(TextureId target, const Color4B* clear) override {
        ours_.setRenderTarget(target, clear);
        sdl_.setRenderTarget(target, clear);
    }
    void draw(const DrawBatch& batch) override {
        ours_.draw(batch);
        sdl_.draw(batch);
    }
    void setScissor(const PixelRect* rect) override {
        ours_.setScissor(rect);
        sdl_.setScissor(rect);
    }
    void endFrame() override {
        ours_.endFrame();
        sdl_.endFrame();
    }
    bool readPixels(Image& out) override { return ours_.readPixels(out); }

  private:
    // Both devices number their textures alike, so that one id names both.
    TextureId same(TextureId a, TextureId b) {
        EXPECT_EQ(a, b) << "the devices numbered a texture differently";
        return a;
    }
    SdlRenderDevice& ours_;
    SdlRenderDevice& sdl_;
};

}  // namespace

TEST(SdlRenderDevice, ARealRunDrawnStraightIntoThePixelsMatchesSdlFrameByFrame) {
    // An autopilot run at half the common window size (the design area is
    // stretched over it, so pictures are scaled too): the start overlay, the
    // climb with the camera now still, now moving, dust, the turning hero
    // and the score changing.
    constexpr int kW = 568, kH = 320;
    constexpr long kFrames = 300;
    auto ours = SdlRenderDevice::createOffscreen(kW, kH);
    auto sdl = SdlRenderDevice::createOffscreen(kW, kH);
    ASSERT_TRUE(ours && sdl);
    sdl->setDirectDrawing(false);
    TwinDevice twin(*ours, *sdl);
    const std::string writable = testing_support::makeTempFolder("run-frames");
    SdlAssetDecoder decoder;
    EngineConfig config;
    config.resourceRoot = testing_support::builtResources();
    config.writablePath = writable;
    config.decoder = &decoder;
    config.renderDevice = &twin;
    long framesLeftAlone = 0, framesDrawnWhole = 0, differingFrames = 0;
    {
        Director director(config);
        director.setView(std::make_unique<View>("run", Rect(0, 0, kW, kH), 1.0f));
        zelvor::host::registerHostMethods(director, false);
        zelvor::seedRandom(7);
        zelvorEntryHook();
        Application* app = zelvorApplication();
        ASSERT_TRUE(app && app->didFinishLaunching());
        zelvor::host::startScene(director, zelvor::host::StartScene::Play);
        zelvor::Autopilot pilot;
        Image mine, theirs;
        for (long frame = 1; frame <= kFrames; ++frame) {
            pilot.onFrame(director);
            director.step(true);
            ASSERT_TRUE(ours->readPixels(mine));
            ASSERT_TRUE(sdl->readPixels(theirs));
            ASSERT_EQ(mine.rgba.size(), theirs.rgba.size());
            if (mine.rgba != theirs.rgba && differingFrames++ < 3) {
                size_t i = 0;
                while (std::memcmp(&mine.rgba[i], &theirs.rgba[i], 4) == 0)
                    i += 4;
                const int x = static_cast<int>(i / 4 % kW), y = static_cast<int>(i / 4 / kW);
                ADD_FAILURE() << "frame " << frame << " differs first at " << x << "," << y;
            }
            const int alone = ours->rowsLeftAlone();
            framesLeftAlone += alone > 0;
            framesDrawnWhole += alone == 0;
        }
        zelvor::GameManager::purge();
    }
    std::error_code ec;
    std::filesystem::remove_all(writable, ec);
    EXPECT_EQ(differingFrames, 0);
    // Both ways of drawing a frame were taken, many times.
    EXPECT_GT(framesLeftAlone, kFrames / 5);
    EXPECT_GT(framesDrawnWhole, kFrames / 10);
}
