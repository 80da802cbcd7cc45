/*
 * Draws a library of blocks as one PNG contact sheet. The library is first reduced to small
 * records, whose number and tallest height fix the grid and so the picture size, and then a
 * software-drawn game of that size is made. Each record becomes two caption lines, a scaled node
 * holding a gradient and a real BlockNode, and up to two coloured bars. The scene is stepped long
 * enough for the longest block to build before the pixels are read back and encoded.
 */
#include "tools/validate/BlockSheet.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/Helpers.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/render/Image.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "tools/validate/HeadlessGame.h"

namespace zelvor {

namespace {

constexpr float kScale = 0.25f;  // a 960-point block is 240 pixels wide
constexpr int kColumns = 6;
constexpr int kGap = 20;
constexpr int kCaption = 44;  // two lines of text above each block
constexpr int kHeader = 48;
constexpr float kBlockWidth = 960;

// What the layout needs from one library entry. The elements pointer is borrowed from the loaded
// library, which has to outlive these records.
struct Thumb {
    std::string name, down, up;
    engine::Array* elements = nullptr;
    int height = 0;  // the rects' top, as the block assembly measures it
};

// A null dictionary and a missing key both give an empty string, so callers need no checks of
// their own.
std::string text(const engine::Dictionary* dict, const std::string& key) {
    const engine::String* s = dict ? dict->stringForKey(key) : nullptr;
    return s ? s->getString() : std::string();
}

// Starts from 0, so a block with no elements, or with rects only below zero, has height 0. Other
// kinds of element don't count, however high they reach.
int rectTop(engine::Array* elements) {
    int top = 0;
    if (!elements)
        return top;
    for (const auto& item : *elements) {
        auto* e = dynamic_cast<engine::Dictionary*>(item.get());
        if (!e || text(e, "name") != "rect" || !e->stringForKey("y1") || !e->stringForKey("y2"))
            continue;
        // Both corners are compared because either may be the upper one.
        top = std::max({top, e->stringForKey("y1")->intValue(), e->stringForKey("y2")->intValue()});
    }
    return top;
}

engine::Label* caption(const std::string& s, float size, const engine::Color4B& colour) {
    engine::Label* label = engine::Label::createWithTTF(s, kFontFile, size);
    if (!label)
        return nullptr;
    // Anchored at the top left, so callers place text by its upper edge and it hangs down into the
    // caption space.
    label->setAnchorPoint(engine::Vec2(0, 1));
    label->setTextColor(colour);
    return label;
}

// A short bar on the wall a border type names, at the bottom (down) or top (up).
void addMarker(engine::Node* parent, const std::string& side, float y, float x0, float width,
               const engine::Color4B& colour) {
    // A missing or different border type simply gets no bar.
    if (side != "left" && side != "right")
        return;
    engine::ColorLayer* bar = engine::ColorLayer::create(colour, 6, 28);
    if (!bar)
        return;
    // The bar is 6 wide, so either way it stands 2 pixels clear of the thumbnail, inside the gap
    // between columns.
    bar->setPosition(side == "left" ? x0 - 8 : x0 + width + 2, y);
    parent->addChild(bar, 5);
}

}  // namespace

bool renderBlockSheet(const std::string& resources, const std::string& libraryPath,
                      const std::string& outPng, int* count, std::string& error) {
    // The library decides the picture's size, so it is read before the engine starts.
    engine::RefPtr<engine::Dictionary> library;
    std::vector<Thumb> thumbs;
    {
        // Temporaries from reading are released at the end of this scope; the library outlives it
        // through the reference declared outside.
        engine::AutoreleasePool pool;
        bool ok = false;
        library = engine::readPlistFile(libraryPath, &ok);
        engine::Array* blocks = library ? library->arrayForKey("blocks") : nullptr;
        if (!ok || !blocks) {
            error = "'" + libraryPath +
                    "': " + (ok ? "no \"blocks\" array in it" : "not a property list");
            return false;
        }
        for (const auto& item : *blocks) {
            auto* block = dynamic_cast<engine::Dictionary*>(item.get());
            if (!block)
                continue;
            Thumb t;
            t.name = text(block, "name");
            t.down = text(block, "downType");
            t.up = text(block, "upType");
            t.elements = block->arrayForKey("elements");
            t.height = rectTop(t.elements);
            thumbs.push_back(t);
        }
    }
    if (thumbs.empty()) {
        error = "'" + libraryPath + "' has no blocks to draw";
        return false;
    }

    int tallest = 0;
    for (const Thumb& t : thumbs)
        tallest = std::max(tallest, t.height);
    // 960 * 0.25 + 2 * 20 = 280 pixels a column, so six columns make a sheet 6 * 280 + 20 = 1700
    // wide.
    const int cellW = static_cast<int>(kBlockWidth * kScale) + 2 * kGap;
    const int cellH = kCaption + static_cast<int>(static_cast<float>(tallest) * kScale) + kGap;
    // At least 1, since an empty library has already returned; the division for the rows relies on
    // that.
    const int columns = std::min(kColumns, static_cast<int>(thumbs.size()));
    // Rounds up: 13 blocks in 6 columns give (13 + 5) / 6 = 3 rows.
    const int rows = (static_cast<int>(thumbs.size()) + columns - 1) / columns;
    const int width = columns * cellW + kGap;
    const int height = kHeader + rows * cellH + kGap;

    HeadlessGame game(resources, width, height, HeadlessGame::Drawing::Software);
    if (!game.ok()) {
        error = game.error();
        return false;
    }
    engine::Director& director = game.director();
    GameManager* gm = GameManager::shared();
    // Set before the loop, which reads the gradient colours from the manager.
    gm->setSkin("skin1");

    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::ColorLayer::create(engine::Color4B(18, 22, 30, 255)));
    char title[200];
    std::snprintf(title, sizeof title,
                  "zelvor block library: %zu blocks   (bars: orange = down type, green = up type)",
                  thumbs.size());
    if (engine::Label* head = caption(title, 22, engine::Color4B(255, 255, 255, 255))) {
        head->setPosition(kGap, static_cast<float>(height) - 12);
        scene->addChild(head, 2);
    }

    // Declared after the game, so these references are dropped before it on return.
    std::vector<engine::RefPtr<BlockNode>> built;
    size_t longest = 0;
    for (size_t i = 0; i < thumbs.size(); ++i) {
        const Thumb& t = thumbs[i];
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        const float left = static_cast<float>(kGap + column * cellW + kGap / 2);
        const float top = static_cast<float>(height - kHeader - row * cellH);
        const float blockH = static_cast<float>(t.height) * kScale;
        // Heights grow upwards, so blocks of a row share their top edge and shorter ones leave
        // space below.
        const float bottom = top - kCaption - blockH;

        if (engine::Label* name = caption(t.name.empty() ? "(no name)" : t.name, 17,
                                          engine::Color4B(255, 255, 255, 255))) {
            name->setPosition(left, top);
            scene->addChild(name, 2);
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s -> %s   height %d", t.down.c_str(), t.up.c_str(),
                      t.height);
        if (engine::Label* types = caption(line, 13, engine::Color4B(170, 200, 210, 255))) {
            types->setPosition(left, top - 21);
            scene->addChild(types, 2);
        }

        // Children use full block coordinates, 960 wide, and this node alone shrinks them.
        engine::Node* thumb = engine::Node::create();
        thumb->setPosition(left, bottom);
        thumb->setScale(kScale);
        scene->addChild(thumb, 1);
        engine::GradientLayer* sky =
            engine::GradientLayer::create(gm->getSkinColorUp(), gm->getSkinColorDown());
        sky->setContentSize(engine::Size(kBlockWidth, static_cast<float>(t.height)));
        thumb->addChild(sky, 0);
        BlockNode* block = BlockNode::create();
        // Off the ground, so it gets no ground line: a block as it stands in a run.
        block->setPosition(0, 1);
        block->initWithArray(t.elements, false);
        thumb->addChild(block, 10);
        built.emplace_back(block);
        longest = std::max(longest, t.elements ? t.elements->count() : size_t{0});

        addMarker(scene, t.down, bottom, left, kBlockWidth * kScale,
                  engine::Color4B(255, 160, 40, 255));
        // Lowered by the bar's own 28 so that its top meets the block's. The parent is the scene,
        // so the bar isn't scaled down.
        addMarker(scene, t.up, bottom + blockH - 28, left, kBlockWidth * kScale,
                  engine::Color4B(110, 240, 120, 255));
    }

    director.runWithScene(scene);
    // One element per frame and block; a few more so pads and teleports show particles.
    for (size_t frame = 0; frame < longest + 12; ++frame)
        director.step(false);
    // With a longest block of 30 elements this is step 43, after 42 in the loop.
    director.step(true);

    engine::Image image;
    // A failed read skips the encoding, and both failures give the same message.
    if (!game.software()->readPixels(image) || !game.decoder().encodePng(image, outPng)) {
        error = "cannot write '" + outPng + "'";
        return false;
    }
    // Written only on success; after a failure the caller's value is unchanged.
    if (count)
        *count = static_cast<int>(thumbs.size());
    return true;
}

}  // namespace zelvor
