#pragma once
// The block editor running headless: a small block library of the test's own,
// the editor scene, and drags given in canvas units.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "elements/BaseElementNode.h"
#include "engine/data/Value.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "ui/CustomMenuItemImage.h"

namespace editor_fixture {

// One element dictionary: key/value pairs as stored in the library.
using Fields = std::vector<std::pair<std::string, std::string>>;
struct BlockRecord {
    std::string name;
    std::vector<Fields> elements;
};

inline Fields element(const std::string& kind, int x1, int y1, int x2, int y2) {
    return {{"name", kind},
            {"x1", std::to_string(x1)},
            {"y1", std::to_string(y1)},
            {"x2", std::to_string(x2)},
            {"y2", std::to_string(y2)}};
}

inline engine::Dictionary* makeLibrary(const std::vector<BlockRecord>& blocks) {
    auto* root = engine::Dictionary::create();
    auto* array = engine::Array::create();
    for (const BlockRecord& record : blocks) {
        auto* block = engine::Dictionary::create();
        block->setString(record.name, "name");
        block->setString("left", "downType");
        block->setString("left", "upType");
        auto* elements = engine::Array::create();
        for (const Fields& fields : record.elements) {
            auto* e = engine::Dictionary::create();
            for (const auto& [key, value] : fields)
                e->setString(value, key);
            elements->addObject(e);
        }
        block->setObject(elements, "elements");
        array->addObject(block);
    }
    root->setObject(array, "blocks");
    return root;
}

// Builds the library once the engine runs (objects need its release pool).
using LibraryFn = std::function<engine::Dictionary*()>;
inline LibraryFn blocksOf(std::vector<BlockRecord> blocks) {
    return [blocks] { return makeLibrary(blocks); };
}

class EditorFixture : public testing_support::EngineFixture {
  protected:
    // Boots a w × h window, swaps in the library and runs the editor scene.
    // With a design size the window shows it stretched (exact fit).
    void startEditor(int w = 960, int h = 640, const LibraryFn& library = nullptr,
                     engine::Size design = engine::Size()) {
        boot(w, h);
        director()->setMinTextSize(minTextSize);
        if (design.width > 0)
            director()->getView()->setDesignResolutionSize(design.width, design.height,
                                                           engine::ResolutionPolicy::ExactFit);
        // The image folder the application picks for these widths.
        director()->getFileUtils()->addSearchPath(w == 2048 ? "ipadhd" : "ipad");
        gm()->setDataDict(library ? library() : makeLibrary({}));
        // Every case starts as a clean first start, unless it is about the
        // recovery copy an earlier editor left.
        if (!keepRecovery)
            std::filesystem::remove(std::filesystem::path(writable()) /
                                    zelvor::InterfaceLayer::kRecoveryFile);
        runScene(zelvor::InterfaceLayer::createScene());
        toolbar = find<zelvor::InterfaceLayer>();
        ASSERT_NE(toolbar, nullptr);
        canvas = toolbar->getCanvas();
        ASSERT_NE(canvas, nullptr);
    }

    static zelvor::GameManager* gm() { return zelvor::GameManager::shared(); }
    static int mode() { return gm()->getCurrentEditorMode(); }
    static void setMode(int m) { gm()->setCurrentEditorMode(m); }

    std::vector<zelvor::BaseElementNode*> elements() const {
        std::vector<zelvor::BaseElementNode*> out;
        for (const auto& item : *gm()->getElements())
            if (auto* e = dynamic_cast<zelvor::BaseElementNode*>(item.get()))
                out.push_back(e);
        return out;
    }
    std::vector<std::string> elementNames() const {
        std::vector<std::string> out;
        for (auto* e : elements())
            out.push_back(e->getName());
        return out;
    }
    std::vector<zelvor::BaseElementNode*> guides() const {
        std::vector<zelvor::BaseElementNode*> out;
        for (const auto& item : *gm()->getTestElements())
            if (auto* e = dynamic_cast<zelvor::BaseElementNode*>(item.get()))
                out.push_back(e);
        return out;
    }

    // A tap on one of the toolbar's buttons, or into its name box.
    void tapOn(const engine::Node* node) { tap(centreOf(node)); }
    void tapNameBox() { tapOn(toolbar->getNameBox()); }

    // A canvas point in window design points, where a touch must land.
    engine::Vec2 win(engine::Vec2 canvasPoint) const {
        return canvas->convertToWorldSpace(canvasPoint);
    }

    // A whole drag in canvas units: down, each point moved to, up; one frame each.
    void drag(engine::Vec2 from, const std::vector<engine::Vec2>& through) {
        touchDown(win(from));
        step();
        engine::Vec2 last = from;
        for (const engine::Vec2& p : through) {
            touchMove(win(p));
            step();
            last = p;
        }
        touchUp(win(last));
        step();
    }
    void drag(engine::Vec2 from, engine::Vec2 to) {
        drag(from, std::vector<engine::Vec2>{(from + to) / 2, to});
    }
    // Keys held together: all down in one frame, up in the next, last first.
    void chord(std::vector<engine::KeyCode> keys) {
        for (engine::KeyCode k : keys)
            keyDown(k);
        step();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            keyUp(*it);
        step();
    }
    void press(engine::KeyCode key) {
        keyDown(key);
        step();
        keyUp(key);
        step();
    }

    zelvor::InterfaceLayer* toolbar = nullptr;
    zelvor::LevelLayer* canvas = nullptr;
    bool keepRecovery = false;
    // The host's smallest readable text (a phone's), 0 for a desktop's.
    float minTextSize = 0;
};

}  // namespace editor_fixture
