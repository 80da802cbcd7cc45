// The sprite atlas's frame list: every frame it names is made a sprite.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/scene/Sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine& e = fuzz::engineOnce();
    const std::string dir = fuzz::scratchFolder() + "atlas/";
    // Runs for the first input only; the folder and the empty picture file stay for the inputs
    // after it.
    static const bool made = [&dir] {
        std::filesystem::create_directories(dir);
        fuzz::writeInput(dir + "allSkins.png", nullptr, 0);  // the decoder makes it up
        return true;
    }();
    (void)made;
    fuzz::writeInput(dir + "allSkins.plist", data, size);
    engine::FileUtils* files = e.director->getFileUtils();
    // The engine is shared by all inputs, so its resource root is put back below; otherwise the
    // next input would start with this folder as its root.
    const std::string root = files->getResourceRoot();
    files->setResourceRoot(dir);
    {
        // The pool closes with this block, before the root is restored and the frame is stepped.
        engine::AutoreleasePool pool;
        engine::SpriteFrameCache* frames = e.director->getSpriteFrameCache();
        // Frames left from an earlier input could otherwise answer for names this one does not
        // define.
        frames->removeAll();
        if (frames->addSpriteFramesWithFile("allSkins.plist", "allSkins.png")) {
            bool ok = false;
            engine::Dictionary* list = engine::readPlistFile(dir + "allSkins.plist", &ok);
            if (engine::Dictionary* names = list->dictionaryForKey("frames"))
                for (const auto& [name, value] : *names)
                    if (engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name))
                        sprite->setScale(0.5f);
        }
        frames->removeAll();
    }
    files->setResourceRoot(root);
    e.director->step(false);
    return 0;
}
