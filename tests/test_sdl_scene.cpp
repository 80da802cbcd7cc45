// Scenes drawn through the engine onto the software render device.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

namespace {

// Counts the texts it is asked to measure.
struct CountingDecoder : SdlAssetDecoder {
    bool measureText(const FontSpec& font, const std::string& text, int& width, int& height,
                     std::string& error) override {
        // Counts before passing the call on, so a measurement that fails is counted too.
        ++measured;
        return SdlAssetDecoder::measureText(font, text, width, height, error);
    }
    int measured = 0;
};

// A director that draws onto an offscreen device, with a temporary folder as its writable path.
// The director is given plain pointers to the decoder and the device, so both must outlive it. The
// members are declared in that order, since they are destroyed from last to first.
struct EngineOnSoftware {
    explicit EngineOnSoftware(int w, int h) : dir("engine") {
        device = SdlRenderDevice::createOffscreen(w, h);
        EngineConfig config;
        config.writablePath = dir.path().string();
        config.decoder = &decoder;
        config.renderDevice = device.get();
        director = std::make_unique<Director>(config);
        // The view is as large as the device, so one point is one pixel until a test sets another
        // design size. Points count upwards from the bottom and picture rows downwards from the
        // top.
        director->setView(
            std::make_unique<View>("t", Rect(0, 0, static_cast<float>(w), static_cast<float>(h))));
    }
    ~EngineOnSoftware() { director.reset(); }  // the director's textures go before the device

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
    sprite->setPosition(60, 80);
    sprite->setRotation(30);
    // The tint multiplies the grey texture: 200 in red and blue is kept and green drops to 0,
    // which gives the (200, 0, 200) expected at the centre.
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
    // The probe is 15.6 from the centre on a diagonal. Measured along the sides of the turned
    // square it is 15.6 × cos 15° = 15 out, beyond the half side of 12, so it must show the
    // background.
    EXPECT_FALSE(near(unturnedCorner, {200, 0, 200, 255}, 20)) << str(unturnedCorner);
    // The gradient and the tinted sprite have no green, so only the label can bring all three
    // channels above 230.
    int whiteish = 0;
    for (int y = 60; y < 100; ++y) {
        for (int x = 150; x < 210; ++x) {
            const Color4B c = at(shot, x, y);
            whiteish += c.r > 230 && c.g > 230 && c.b > 230;
        }
    }
    EXPECT_GT(whiteish, 40) << "the label's glyphs";

    // A screenshot file is the same picture.
    const std::string file = engine.dir.file("shot.png");
    // PNG keeps every byte, so the file read back can be compared without a tolerance.
    ASSERT_TRUE(engine.decoder.encodePng(shot, file));
    Image again;
    std::string error;
    ASSERT_TRUE(engine.decoder.decodeImage(file, again, error)) << error;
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
    // Anchored at its left edge, the text always starts at x = 10 and grows to the right, so the
    // columns checked below follow from its width alone.
    label->setAnchorPoint({0, 0.5f});
    label->setPosition(10, 40);
    scene->addChild(label);
    engine.director->runWithScene(scene);
    engine.director->step();
    const float narrow = label->getContentSize().width;
    // Taken after the size has been read, so measuring the first text is already in the count.
    const int measured = engine.decoder.measured;
    label->setString("1000");
    engine.director->step(false);
    label->setString("10000");
    EXPECT_EQ(engine.decoder.measured, measured) << "nothing read the size";
    const float wide = label->getContentSize().width;
    // One measurement for two changes: "1000" was replaced before anything asked for its size, so
    // only "10000" is measured.
    EXPECT_EQ(engine.decoder.measured, measured + 1);
    EXPECT_GT(wide, narrow * 3);
    engine.director->step();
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
    // Five digits share the width, so the last one begins at about 80% of it. A picture still
    // showing the old text would have no ink there.
    const int lastDigit = 10 + static_cast<int>(wide * 0.8f);
    EXPECT_GT(inkIn(lastDigit, 10 + static_cast<int>(wide)), 20) << "the fifth digit is drawn";
    EXPECT_EQ(inkIn(12 + static_cast<int>(wide), 240), 0) << "nothing beyond the text";
}

TEST(SdlBackendScene, TheTiledFadeShowsNoSeamsBetweenTilesThatHaveNotStartedShrinking) {
    // 160 points drawn 190 pixels wide in twelve columns: tile edges fall
    // between pixels, and cut to whole pixels they once left a pixel of the
    // next scene between tiles.
    constexpr int W = 190, H = 100;
    EngineOnSoftware engine(W, H);
    ASSERT_TRUE(engine.device);
    // 160 points over 190 pixels is a scale of 1.1875. A twelfth of the width is 15.83 pixels, so
    // the first tile edges fall at 15.83 and 31.67, inside a pixel.
    engine.director->getView()->setDesignResolutionSize(160, H, ResolutionPolicy::ExactFit);
    const Color4B white{255, 255, 255, 255}, black{0, 0, 0, 255};
    Scene* out = Scene::create();
    // Plain white going out and plain black coming in: a pixel in the untouched area that is not
    // white can only be a gap between tiles.
    out->addChild(GradientLayer::create(white, white));
    engine.director->runWithScene(out);
    engine.director->step();
    Scene* in = Scene::create();
    in->addChild(GradientLayer::create(black, black));
    engine.director->replaceScene(TransitionFadeTR::create(1.0f, in));
    engine.director->step();
    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    // The lower-left tiles start shrinking first: look above and right of them.
    int seams = 0;
    // Each pixel that is not white raises the count, but only the first 12 are reported one by
    // one, so a broken fade does not flood the output.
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
    for (int i = 0; i < 60; ++i) {
        // The frames start at x = 0, 8, 16 and 24 of one texture, so the sprites differ in their
        // texture coordinates but not in their texture, which lets them share a draw.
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
    // The renderer keeps its own count, which must agree with the device's.
    EXPECT_EQ(engine.director->getRenderer()->getDrawCallsLastFrame(), 1);
    Image shot;
    ASSERT_TRUE(engine.device->readPixels(shot));
    // The first tile is centred at point (8, 20). Rows count from the top, so in a picture 200
    // high that is row 180.
    EXPECT_TRUE(near(at(shot, 8, 200 - 20), {0, 200, 0, 255}, 2));
}
