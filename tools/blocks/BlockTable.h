#pragma once
// The block library's source: a plain-text table of hand-made blocks, turned
// into the property list the game ships by the editor's own save, so every
// block's records and border types are exactly what saving it in the block
// editor would write.
//
//   # comment
//   block NAME
//     KIND X1 Y1 X2 Y2        one element; KIND is a library kind name
//
// Coordinates are design points at k = 1 from the block's bottom-left corner,
// x from 0 to 960; the side walls (x 0-40 and 920-960) are the game's own.

#include <string>
#include <vector>

#include "engine/data/Value.h"

namespace zelvor {

struct TableElement {
    std::string kind;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int line = 0;
};

struct TableBlock {
    std::string name;
    std::vector<TableElement> elements;
    int line = 0;
};

// False with a one-line `error` naming the file and line at fault.
bool readBlockTable(const std::string& path, std::vector<TableBlock>& blocks, std::string& error);

// The library dictionary ("blocks"), each block saved through the game
// manager's saveBlock from elements built as the editor builds them. Needs
// the live engine at k = 1; leaves the game manager's library and element
// array as they were. Autoreleased.
engine::Dictionary* libraryFromTable(const std::vector<TableBlock>& blocks);

}  // namespace zelvor
