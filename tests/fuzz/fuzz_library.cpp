// A block library from elsewhere: read, checked against the limits, and every
// block built by the game's own block assembly, as stored and mirrored.
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine& e = fuzz::engineOnce();
    zelvor::GameManager* gm = zelvor::GameManager::shared();
    {
        engine::AutoreleasePool pool;
        bool ok = false;
        engine::Dictionary* library =
            engine::readPlistString(std::string(reinterpret_cast<const char*>(data), size), &ok);
        std::string why;
        engine::Array* blocks = library->arrayForKey("blocks");
        if (ok && blocks && zelvor::GameManager::isLibraryWithinLimits(library, why)) {
            gm->setDataDict(library);
            engine::Layer* level = engine::Layer::create();
            size_t built = 0;
            for (const auto& item : *blocks) {
                auto* block = dynamic_cast<engine::Dictionary*>(item.get());
                if (!block || ++built > 8)
                    continue;
                for (bool mirrored : {false, true}) {
                    zelvor::BlockNode* node = zelvor::BlockNode::create();
                    node->setPosition(0, 0);  // built at once, as the first block
                    node->initWithArray(block->arrayForKey("elements"), mirrored);
                    level->addChild(node);
                }
            }
            level->removeAllChildren();
            gm->getElements()->removeAllObjects();
            gm->setDataDict(engine::Dictionary::create());
        }
    }
    e.director->step(false);  // drains the frame's release pool
    return 0;
}
