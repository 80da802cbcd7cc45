#pragma once
// The element kinds: kind name (as stored in the block library and set as
// the node name), kind code (what creators ask for) and node tag. One table
// shared by the block assembly, the editor and the game manager.

#include <string>

namespace zelvor {

class BaseElementNode;

enum ElementKind : int {
    kKindLine = 11,
    kKindRect = 12,
    kKindTriangle = 13,
    kKindJump = 14,
    kModeDelete = 15,  // editor tools, not element kinds
    kModeMove = 16,
    kModeScale = 17,
    kKindTeleport = 18,
    kKindRect2 = 19,
    kKindLineWall = 20,
    kKindRectWall = 21,
    kKindDiamond = 22,
    kModeSelect = 23,  // the editor's select tool
};

enum ElementTag : int {
    kTagLine = 29,
    kTagLineWall = 30,
    kTagRect = 31,
    kTagRect2 = 32,
    kTagRectWall = 33,
    kTagTriangle = 34,
    kTagJump = 35,
    kTagTeleport = 36,
    kTagDiamond = 37,
};

struct ElementKindInfo {
    const char* name;
    int code;
    int tag;
    BaseElementNode* (*create)();
};

// The nine kinds, in the order of the kind table.
const ElementKindInfo* elementKinds(int* count);
// The entry for a kind code; null for codes that are no element kind.
const ElementKindInfo* elementKindForCode(int code);
// The entry for a kind name (exact); null when unknown.
const ElementKindInfo* elementKindForName(const std::string& name);
// Creates an element of that kind code (autoreleased); null for other codes.
BaseElementNode* createElementOfKind(int code);
// The kind code the block assembly builds for a library entry's "name":
// the listed kinds by name, anything else (rect walls included) as a rect.
// Rect walls are only made by the block assembly itself, for the side walls.
int kindCodeForLibraryName(const std::string& name);

}  // namespace zelvor
