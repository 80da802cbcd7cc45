// zelvor_blocks: writes the block library property list from the block table.
//
//   zelvor_blocks [--resources DIR] TABLE.txt OUT.plist
//
// Each block is built on an editor canvas and saved with the game's own
// saveBlock, so its border types and element records are the editor's.

#include <cstdio>
#include <string>
#include <vector>

#include "common/Helpers.h"
#include "engine/core/Log.h"
#include "engine/data/Plist.h"
#include "game/GameManager.h"
#include "tools/blocks/BlockTable.h"
#include "tools/validate/HeadlessGame.h"

int main(int argc, char** argv) {
    std::string resources;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--resources" && i + 1 < argc) {
            resources = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zelvor_blocks: unknown argument '%s'\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2 || resources.empty()) {
        std::fprintf(stderr, "usage: zelvor_blocks --resources DIR TABLE.txt OUT.plist\n");
        return 2;
    }

    std::vector<zelvor::TableBlock> blocks;
    std::string error;
    if (!zelvor::readBlockTable(files[0], blocks, error)) {
        std::fprintf(stderr, "zelvor_blocks: %s\n", error.c_str());
        return 2;
    }
    engine::setLogSink([](engine::LogPriority p, const std::string& tag, const std::string& m) {
        if (p >= engine::LogPriority::Warn)
            std::fprintf(stderr, "zelvor_blocks: %s: %s\n", tag.c_str(), m.c_str());
    });
    zelvor::HeadlessGame game(resources, 960, 640);
    if (!game.ok()) {
        std::fprintf(stderr, "zelvor_blocks: %s\n", game.error().c_str());
        return 2;
    }
    zelvor::GameManager::shared();
    engine::Dictionary* library = zelvor::libraryFromTable(blocks);
    if (!engine::writePlistFile(library, files[1])) {
        std::fprintf(stderr, "zelvor_blocks: cannot write '%s'\n", files[1].c_str());
        return 1;
    }
    std::printf("Wrote %zu blocks to %s\n", blocks.size(), files[1].c_str());
    return 0;
}
