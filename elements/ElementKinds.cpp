/*
 * Keeps one constant table that ties each element kind's name, code and tag to a function that
 * creates it. The lookups scan it from the start and return pointers into it, which callers never
 * free, and creation by code goes through the same lookup.
 */
#include "elements/ElementKinds.h"

#include <array>

#include "elements/DiamondElementNode.h"
#include "elements/JumpElementNode.h"
#include "elements/LineElementNode.h"
#include "elements/LineWallElementNode.h"
#include "elements/Rect2ElementNode.h"
#include "elements/RectElementNode.h"
#include "elements/RectWallElementNode.h"
#include "elements/TeleportElementNode.h"
#include "elements/TriangleElementNode.h"

namespace zelvor {

namespace {

// Each T::create returns its own pointer type; this wrapper converts it to the base type so that
// all of them fit the table's one function pointer type.
template <typename T>
BaseElementNode* createAs() {
    return T::create();
}

// Keep the array size equal to the number of rows: a missing row would leave a zeroed entry whose
// null name elementKindForName would then compare.
constexpr std::array<ElementKindInfo, 9> kKinds{{
    {"line", kKindLine, kTagLine, &createAs<LineElementNode>},
    {"rect", kKindRect, kTagRect, &createAs<RectElementNode>},
    {"triangle", kKindTriangle, kTagTriangle, &createAs<TriangleElementNode>},
    {"jump", kKindJump, kTagJump, &createAs<JumpElementNode>},
    {"teleport", kKindTeleport, kTagTeleport, &createAs<TeleportElementNode>},
    {"rect2", kKindRect2, kTagRect2, &createAs<Rect2ElementNode>},
    {"lineWall", kKindLineWall, kTagLineWall, &createAs<LineWallElementNode>},
    {"rectWall", kKindRectWall, kTagRectWall, &createAs<RectWallElementNode>},
    {"diamond", kKindDiamond, kTagDiamond, &createAs<DiamondElementNode>},
}};

}  // namespace

const ElementKindInfo* elementKinds(int* count) {
    if (count)
        *count = static_cast<int>(kKinds.size());
    return kKinds.data();
}

const ElementKindInfo* elementKindForCode(int code) {
    for (const ElementKindInfo& kind : kKinds)
        if (kind.code == code)
            return &kind;
    return nullptr;
}

const ElementKindInfo* elementKindForName(const std::string& name) {
    for (const ElementKindInfo& kind : kKinds)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

// The editor tool codes 15 to 17 have no row, so they give null here.
BaseElementNode* createElementOfKind(int code) {
    const ElementKindInfo* kind = elementKindForCode(code);
    return kind ? kind->create() : nullptr;
}

// "triangle" gives 13, while "rectWall" and an unknown name both give 12.
int kindCodeForLibraryName(const std::string& name) {
    const ElementKindInfo* kind = elementKindForName(name);
    if (!kind || kind->code == kKindRectWall)
        return kKindRect;
    return kind->code;
}

}  // namespace zelvor
