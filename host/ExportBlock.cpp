/*
 * Settles on one block library by trying its sources in turn, looks the named block up in it, and
 * writes that block as the sole entry of a new dictionary's "blocks" array. Having no library at
 * all and having no such block end alike, in the same message and status 2.
 */
#include "host/ExportBlock.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/InterfaceLayer.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "game/GameManager.h"

namespace zelvor::host {

namespace {

// The library the editor would start from: --library, else the designer's
// saved copy when it reads, else the shipped one.
engine::Dictionary* editorLibrary(const RunSetup& setup) {
    if (setup.library)
        return setup.library.get();
    std::string writable =
        setup.writable.empty() ? engine::FileUtils::defaultWritablePath() : setup.writable;
    // The file name is appended as plain text, so "/data" without the slash would give
    // "/datazelvor_levelDict.plist". An empty folder stays empty, which makes the name relative.
    if (!writable.empty() && writable.back() != '/')
        writable += '/';
    std::error_code ec;
    const std::string saved = writable + "zelvor_levelDict.plist";
    bool ok = false;
    // With `ec` passed, a failing check does not throw and counts as no saved copy. A copy that
    // does not parse, or has no "blocks" array, also falls through to the shipped library.
    if (std::filesystem::exists(saved, ec)) {
        engine::Dictionary* copy = engine::readPlistFile(saved, &ok);
        if (ok && copy->arrayForKey("blocks"))
            return copy;
    }
    engine::Dictionary* shipped =
        engine::readPlistFile(setup.resources + "/plists/zelvor_levelDict.plist", &ok);
    return ok ? shipped : nullptr;
}

}  // namespace

int exportBlock(const RunSetup& setup, std::FILE* out, std::FILE* err) {
    // Declared first so that it outlives every use of the dictionaries and arrays obtained below.
    engine::AutoreleasePool pool;
    const Options& o = setup.options;
    engine::Dictionary* library = editorLibrary(setup);
    engine::Dictionary* block =
        library ? GameManager::getObjectForTypeAndName(library, "blocks", o.exportBlockName)
                : nullptr;
    if (!block) {
        std::fprintf(err, "zelvor: --export-block: no block called %s in the library\n",
                     quoted(o.exportBlockName).c_str());
        return 2;
    }
    engine::Dictionary* file = engine::Dictionary::create();
    engine::Array* blocks = engine::Array::create();
    blocks->addObject(block);
    file->setObject(blocks, "blocks");
    // The limit is the editor's own constant, so a change to it there applies here too.
    if (!engine::writePlistFile(file, o.exportBlockFile, nullptr,
                                InterfaceLayer::kBlockFileLimit)) {
        std::fprintf(err, "zelvor: --export-block: cannot write %s\n",
                     quoted(o.exportBlockFile).c_str());
        return 2;
    }
    std::fprintf(out, "zelvor: %s written to %s\n", quoted(o.exportBlockName).c_str(),
                 quoted(o.exportBlockFile).c_str());
    return 0;
}

}  // namespace zelvor::host
