// A skin list from elsewhere (the player's writable copy): the shop built on
// it, every skin chosen or bought with diamonds read from the input too.
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"
#include "ui/Shop2HeroLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine& e = fuzz::engineOnce();
    zelvor::GameManager* gm = zelvor::GameManager::shared();
    // Purchases are written; no need to wait for the disk each time.
    static const bool noDisk = [] {
        engine::setAtomicWriteHook([](const std::string&) { return false; });
        return true;
    }();
    (void)noDisk;
    {
        engine::AutoreleasePool pool;
        bool ok = false;
        engine::Dictionary* skins =
            engine::readPlistString(std::string(reinterpret_cast<const char*>(data), size), &ok);
        engine::Array* list = skins->arrayForKey("skins");
        if (ok && list) {
            gm->setSkinsDict(skins);
            engine::UserDefault* store = e.director->getUserDefault();
            const int owned = size > 0 ? (data[0] == 0xFF ? 2147483647 : data[0]) : 0;
            store->setIntegerForKey("countDiamonds", owned);
            engine::Scene* scene = zelvor::Shop2HeroLayer::createScene();
            auto* shop = scene && !scene->getChildren().empty()
                             ? dynamic_cast<zelvor::Shop2HeroLayer*>(scene->getChildren().front())
                             : nullptr;
            if (shop) {
                size_t n = 0;
                for (const auto& item : *list) {
                    auto* entry = dynamic_cast<engine::Dictionary*>(item.get());
                    engine::String* name = entry ? entry->stringForKey("name") : nullptr;
                    if (name && ++n <= 16)
                        shop->selectSkin(name->getString());
                }
                if (store->getIntegerForKey("countDiamonds", 0) < 0)
                    std::abort();  // buying never leaves a debt
            }
            gm->setSkinsDict(engine::Dictionary::create());
        }
    }
    e.director->step(false);
    return 0;
}
