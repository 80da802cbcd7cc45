// Level elements on screen: one block holding all nine kinds, drawn by the
// software renderer in each level skin. The pictures are written to
// <build>/screenshots/elements_<skin>.png for a look by eye; the checks below
// hold the parts whose colours and extents are fixed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"

using engine::Vec2;

namespace {

namespace fs = std::filesystem;

constexpr int kW = 960, kH = 640;
constexpr float kBlockHeight = 460;
const engine::Color4B kBackground(50, 171, 183, 255);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace

class ElementScreenshots : public ::testing::Test {
  protected:
    void SetUp() override {
        writable_ = testing_support::makeTempFolder("element-shots");
        decoder_ = std::make_unique<engine::SdlAssetDecoder>();
        device_ = engine::SdlRenderDevice::createOffscreen(kW, kH);
        ASSERT_NE(device_, nullptr);
        engine::EngineConfig config;
        config.resourceRoot = testing_support::builtResources();
        config.writablePath = writable_;
        config.decoder = decoder_.get();
        config.renderDevice = device_.get();
        director_ = std::make_unique<engine::Director>(config);
        director_->setView(std::make_unique<engine::View>("elements", engine::Rect(0, 0, kW, kH)));
        director_->getFileUtils()->addSearchPath("ipad");
        zelvor::seedRandom(3);
    }

    void TearDown() override {
        zelvor::GameManager::purge();
        director_.reset();
        device_.reset();
        decoder_.reset();
        std::error_code ec;
        fs::remove_all(writable_, ec);
    }

    void add(engine::Node* block, int code, Vec2 a, Vec2 b, bool flip = false) {
        zelvor::BaseElementNode* e = zelvor::createElementOfKind(code);
        ASSERT_NE(e, nullptr);
        e->setNeedFlip(flip);
        e->initWithPoints(a, b);
        block->addChild(e, 10);
        e->initLines();
    }

    // One block of every kind, as the block assembly would lay it out.
    engine::Scene* blockScene() {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::ColorLayer::create(kBackground));
        zelvor::BlockNode* block = zelvor::BlockNode::create();
        block->setPosition(0, 0);
        scene->addChild(block);
        add(block, zelvor::kKindRectWall, {0, 0}, {40, kBlockHeight}, true);
        add(block, zelvor::kKindRectWall, {920, 0}, {960, kBlockHeight}, false);
        add(block, zelvor::kKindLine, {40, 60}, {920, 60});
        add(block, zelvor::kKindRect, {100, 150}, {260, 210});
        add(block, zelvor::kKindRect2, {320, 150}, {440, 270});
        add(block, zelvor::kKindLineWall, {500, 60}, {500, 260});
        add(block, zelvor::kKindJump, {200, 60}, {200, 80});
        add(block, zelvor::kKindTriangle, {600, 60}, {600, 90});
        add(block, zelvor::kKindTriangle, {650, 260}, {650, 230});
        add(block, zelvor::kKindTriangle, {780, 160}, {750, 160});
        add(block, zelvor::kKindTriangle, {820, 160}, {850, 160});
        add(block, zelvor::kKindTeleport, {120, 330}, {420, 400});
        add(block, zelvor::kKindDiamond, {700, 380}, {700, 400});
        return scene;
    }

    // The pixel at design point (x, y), y up from the bottom.
    Rgb at(int x, int y) const {
        const uint8_t* p = shot_.pixel(x, kH - 1 - y);
        return {p[0], p[1], p[2]};
    }
    bool isBackground(int x, int y) const {
        const Rgb c = at(x, y);
        return std::abs(c.r - kBackground.r) + std::abs(c.g - kBackground.g) +
                   std::abs(c.b - kBackground.b) <
               6;
    }

    std::string writable_;
    std::unique_ptr<engine::SdlAssetDecoder> decoder_;
    std::unique_ptr<engine::SdlRenderDevice> device_;
    std::unique_ptr<engine::Director> director_;
    engine::Image shot_;
};

TEST_F(ElementScreenshots, OneBlockOfEveryKindInEachLevelSkin) {
    const fs::path out = fs::path(testing_support::builtResources()).parent_path() / "screenshots";
    fs::create_directories(out);
    bool first = true;
    for (const std::string skin : {"skin1", "skin2", "skin3"}) {
        SCOPED_TRACE(skin);
        zelvor::GameManager::shared()->setSkin(skin);
        if (first)
            director_->runWithScene(blockScene());
        else
            director_->replaceScene(blockScene());
        first = false;
        // Long enough for particles, pulses and a rock of the diamond.
        for (int f = 0; f < 20; ++f)
            director_->step(true);
        ASSERT_TRUE(device_->readPixels(shot_));
        ASSERT_EQ(shot_.width, kW);
        const std::string file = (out / ("elements_" + skin + ".png")).string();
        EXPECT_TRUE(decoder_->encodePng(shot_, file)) << file;

        // The rect: a 3-point light frame around the dark fill.
        EXPECT_EQ(at(101, 180), (Rgb{196, 255, 255}));
        EXPECT_EQ(at(180, 180), (Rgb{2, 59, 88}));
        EXPECT_EQ(at(258, 208), (Rgb{196, 255, 255}));
        // The white line wall, 25 points thick along its line.
        EXPECT_EQ(at(500, 160), (Rgb{255, 255, 255}));
        // Both side walls cover their whole column and 20 points more, no further:
        // the wall image is scaled to that height, and its content size (the
        // box) must not stretch it again.
        for (int x : {10, 30, 930, 950}) {
            SCOPED_TRACE("wall column " + std::to_string(x));
            for (int y : {5, 230, 455, 470})
                EXPECT_FALSE(isBackground(x, y)) << "y " << y;
            for (int y : {490, 600})
                EXPECT_TRUE(isBackground(x, y)) << "y " << y;
        }
        // The ground image hangs below its line, not above it.
        EXPECT_FALSE(isBackground(480, 50));
        EXPECT_TRUE(isBackground(480, 75));
        // Images show where their elements stand.
        EXPECT_FALSE(isBackground(380, 210)) << "rect2";
        EXPECT_FALSE(isBackground(200, 66)) << "jump pad";
        EXPECT_FALSE(isBackground(600, 70)) << "thorn up";
        EXPECT_FALSE(isBackground(650, 250)) << "thorn down";
        EXPECT_FALSE(isBackground(770, 160)) << "thorn left";
        EXPECT_FALSE(isBackground(830, 160)) << "thorn right";
        EXPECT_FALSE(isBackground(120, 330)) << "teleport entrance";
        EXPECT_FALSE(isBackground(420, 400)) << "teleport exit";
        EXPECT_FALSE(isBackground(700, 380)) << "diamond";
        // Above the block nothing is drawn.
        EXPECT_TRUE(isBackground(480, 560));
    }
}

TEST_F(ElementScreenshots, TurnedElementsComeOutAsSdlDrawsThem) {
    // Elements as the editor shows them mid-motion: diamonds swung to many
    // angles, walls along slopes, spikes each way, over a block of every
    // kind. Drawn straight into the pixels (turned quads by our own code)
    // and through SDL, the frames must be the same bytes.
    engine::Scene* scene = blockScene();
    auto* block = dynamic_cast<zelvor::BlockNode*>(scene->getChildren().back());
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 24; ++i) {
        const float x = 60.0f + 37.5f * static_cast<float>(i), y = 440.0f + (i % 3) * 40.3f;
        add(block, zelvor::kKindDiamond, {x, y}, {x, y + 20});
        add(block, zelvor::kKindLineWall, {x, 100.0f + i}, {x + 9.0f * (i % 5) - 18, 140.0f + i});
    }
    director_->runWithScene(scene);
    director_->step(true);
    int turned = 0;
    for (auto* diamond : block->getChildren()) {
        if (diamond->getName() != "diamond")
            continue;
        for (engine::Node* sprite : diamond->getChildren()) {
            sprite->stopAllActions();
            sprite->setRotation(-20.0f + 1.7f * static_cast<float>(turned++));
        }
    }
    ASSERT_GT(turned, 20);
    engine::Image pictures[2];
    for (bool direct : {false, true}) {
        device_->setDirectDrawing(direct);
        director_->drawScene();
        ASSERT_TRUE(device_->readPixels(pictures[direct ? 1 : 0]));
    }
    ASSERT_EQ(pictures[0].rgba.size(), pictures[1].rgba.size());
    size_t differ = 0;
    for (size_t i = 0; i < pictures[0].rgba.size(); i += 4)
        differ += std::memcmp(&pictures[0].rgba[i], &pictures[1].rgba[i], 4) != 0;
    EXPECT_EQ(differ, 0u) << "pixels that differ";
}
