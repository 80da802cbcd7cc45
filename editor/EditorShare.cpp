// Blocks shared by file: a block exported as a block library holding only
// it, and such a file imported into the library. Part of InterfaceLayer.
#include <string>

#include "editor/InterfaceLayer.h"
#include "editor/LevelOpenLayer.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "engine/data/XmlText.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

const engine::Color3B kErrorText(255, 120, 110);

// The file's name for a message: its last part, as the name box would show it.
std::string shownPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return engine::utf8Prefix(last, InterfaceLayer::kNameMaxLength);
}

// Why a block file read from elsewhere is not one good block; "" when it is.
std::string blockFileProblem(const engine::Dictionary* file, bool parsed) {
    if (!parsed)
        return "not a readable block file";
    const engine::Array* blocks = file->arrayForKey("blocks");
    if (!blocks)
        return "no \"blocks\" array in it";
    if (blocks->count() != 1)
        return "it holds " + std::to_string(blocks->count()) + " blocks, not one";
    auto* block = dynamic_cast<const engine::Dictionary*>(blocks->getObjectAtIndex(0));
    if (!block)
        return "its block is not a dictionary";
    if (!block->stringForKey("name"))
        return "its block has no name";
    if (!block->arrayForKey("elements"))
        return "its block has no elements";
    if (!block->stringForKey("downType") || !block->stringForKey("upType"))
        return "its block has no border types";
    std::string why;
    if (!GameManager::isLibraryWithinLimits(file, why))
        return why;
    return "";
}

}  // namespace

std::string InterfaceLayer::exportLibraryBlock(const std::string& name, const std::string& path) {
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(GameManager::shared()->getDataDict(), "blocks", name);
    if (!block)
        return "no block called \"" + engine::utf8Prefix(name, kNameMaxLength) + "\"";
    engine::Dictionary* file = engine::Dictionary::create();
    engine::Array* blocks = engine::Array::create();
    blocks->addObject(block);
    file->setObject(blocks, "blocks");
    engine::WriteFailure why = engine::WriteFailure::None;
    if (!engine::writePlistFile(file, path, &why, kBlockFileLimit))
        return shownPath(path) + ": could not write it";
    return "";
}

bool InterfaceLayer::importBlockFile(const std::string& path) {
    std::string bytes;
    const engine::ReadResult read = engine::readRegularFile(path, bytes, kBlockFileLimit);
    if (read != engine::ReadResult::Ok) {
        showNotice(
            shownPath(path) + ": " +
                (read == engine::ReadResult::Missing ? std::string("no such file")
                                                     : engine::describe(read, kBlockFileLimit)),
            kErrorText);
        return false;
    }
    bool parsed = false;
    engine::RefPtr<engine::Dictionary> file(engine::readPlistString(std::move(bytes), &parsed));
    if (const std::string problem = blockFileProblem(file.get(), parsed); !problem.empty()) {
        showNotice(shownPath(path) + ": " + problem, kErrorText);
        return false;
    }
    auto* block =
        static_cast<engine::Dictionary*>(file->arrayForKey("blocks")->getObjectAtIndex(0));
    GameManager* gm = GameManager::shared();
    if (!gm->getDataDict())
        gm->setDataDict(engine::Dictionary::create());
    engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks");
    if (!blocks) {
        blocks = engine::Array::create();
        gm->getDataDict()->setObject(blocks, "blocks");
    }
    if (blocks->count() >= GameManager::kMaxLibraryBlocks) {
        showNotice("The library already holds " + std::to_string(blocks->count()) + " blocks",
                   kErrorText);
        return false;
    }
    // Its own name where it is free, else the first free "name (N)".
    std::string base = engine::utf8Prefix(block->stringForKey("name")->getString(), kNameMaxLength);
    if (base.empty())
        base = "imported";
    std::string name = base;
    for (int n = 2; GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = engine::utf8Prefix(base, kNameMaxLength - suffix.size()) + suffix;
    }
    block->setString(name, "name");
    blocks->addObject(block);
    if (session)
        session->libraryChanges.push_back({LibraryChange::Kind::Import, "", name, 0, nullptr});
    return libraryChanged("Imported \"" + name + "\" \xe2\x80\x94 " +
                          std::to_string(blocks->count()) + " blocks");
}

}  // namespace zelvor
