/*
 * Turns a plain text table of blocks into the dictionary form of a block library. readBlockTable
 * parses and checks the text, stopping at the first error with its path and line number.
 * libraryFromTable then builds real element nodes from the parsed blocks and has the game manager
 * save each block, as the editor would. The manager's current library and element list are shared
 * state, so they are swapped out for the work and put back afterwards.
 */
#include "tools/blocks/BlockTable.h"

#include <fstream>
#include <set>
#include <sstream>

#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/core/RefPtr.h"
#include "engine/scene/Scene.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

// The kinds a library block may hold (rect walls are the game's own).
const std::set<std::string>& libraryKinds() {
    static const std::set<std::string> kinds = {"line",     "rect",  "triangle", "jump",
                                                "teleport", "rect2", "lineWall", "diamond"};
    return kinds;
}

// Accepts a word only if all of it is an integer. For "12x" stoi gives 12 but used is 2 of 3
// characters, so it is refused. stoi throws when there are no digits or the value does not fit an
// int, and a line that has run out of words fails before that.
bool readInt(std::istringstream& in, int& out) {
    std::string word;
    if (!(in >> word))
        return false;
    size_t used = 0;
    try {
        out = std::stoi(word, &used);
    } catch (...) {
        return false;
    }
    return used == word.size();
}

}  // namespace

bool readBlockTable(const std::string& path, std::vector<TableBlock>& blocks, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read it";
        return false;
    }
    // Cleared only once the file is open, so an unreadable path leaves the caller's blocks as they
    // were. Later errors leave the blocks read so far.
    blocks.clear();
    std::set<std::string> names;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Blank and comment lines count too, so the number matches what a text editor shows.
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream line(text);
        std::string word;
        if (!(line >> word))
            continue;
        if (word == "block") {
            TableBlock block;
            block.line = number;
            if (!(line >> block.name)) {
                error = where + "a block needs a name";
                return false;
            }
            if (std::string extra; line >> extra) {
                error = where + "a block name is one word";
                return false;
            }
            if (!names.insert(block.name).second) {
                error = where + "a second block named '" + block.name + "'";
                return false;
            }
            blocks.push_back(block);
            continue;
        }
        if (!libraryKinds().count(word)) {
            error = where + "'" + word + "' is no element kind of the library";
            return false;
        }
        // Elements belong to the latest block line, so blocks.back() below needs at least one
        // block.
        if (blocks.empty()) {
            error = where + "an element before the first block";
            return false;
        }
        TableElement e;
        e.kind = word;
        e.line = number;
        if (!readInt(line, e.x1) || !readInt(line, e.y1) || !readInt(line, e.x2) ||
            !readInt(line, e.y2)) {
            error = where + word + " needs four whole numbers: x1 y1 x2 y2";
            return false;
        }
        if (std::string extra; line >> extra) {
            error = where + "more than four numbers";
            return false;
        }
        if (e.x1 == e.x2 && e.y1 == e.y2) {
            error = where + "both points are the same: the game would build nothing";
            return false;
        }
        // Both ends, 0 and 960, are allowed. y has no limit here.
        if (e.x1 < 0 || e.x1 > 960 || e.x2 < 0 || e.x2 > 960) {
            error = where + "x runs from 0 to 960";
            return false;
        }
        blocks.back().elements.push_back(e);
    }
    if (blocks.empty()) {
        error = path + ": no blocks";
        return false;
    }
    return true;
}

engine::Dictionary* libraryFromTable(const std::vector<TableBlock>& blocks) {
    GameManager* gm = GameManager::shared();
    // Holds references to the manager's current library and elements, so they survive being
    // replaced and can be restored at the end.
    engine::RefPtr<engine::Dictionary> keepLibrary(gm->getDataDict());
    engine::RefPtr<engine::Array> keepElements(gm->getElements());

    engine::Dictionary* library = engine::Dictionary::create();
    library->setObject(engine::Array::create(), "blocks");
    // The new library must be in place before the loop, because saveBlock is given only a name and
    // works through the manager.
    gm->setDataDict(library);
    for (const TableBlock& block : blocks) {
        // The editor's canvas: elements in block coordinates, in table order.
        engine::RefPtr<engine::Layer> canvas(engine::Layer::create());
        // A fresh array for each block keeps the previous block's elements out of this one.
        gm->setElements(engine::Array::create());
        for (const TableElement& e : block.elements) {
            const ElementKindInfo* kind = elementKindForName(e.kind);
            BaseElementNode* element = kind ? createElementOfKind(kind->code) : nullptr;
            if (!element)
                continue;
            element->initWithPoints(
                engine::Vec2(static_cast<float>(e.x1), static_cast<float>(e.y1)),
                engine::Vec2(static_cast<float>(e.x2), static_cast<float>(e.y2)));
            canvas->addChild(element);
            element->initLines();
            gm->getElements()->addObject(element);
        }
        // Runs after the element loop, when the manager's list holds the whole block.
        gm->saveBlock(block.name);
        canvas->cleanup();
    }
    gm->setElements(keepElements.get());
    gm->setDataDict(keepLibrary.get());
    return library;
}

}  // namespace zelvor
