#pragma once
// A collision segment in level coordinates with its line type.

#include "engine/core/Math.h"

namespace zelvor {

enum LineType : int {
    kLineSolid = 23,
    kLineDeadly = 24,
    kLineSpring = 25,
    kLineTeleportIn = 26,
    kLineTeleportOut = 27,
    kLinePickup = 28,
};

struct Line {
    engine::Vec2 p1;
    engine::Vec2 p2;
    int type = kLineSolid;

    Line(const engine::Vec2& a, const engine::Vec2& b, int t) : p1(a), p2(b), type(t) {}
    Line(const Line&) = default;
    Line(Line&&) = default;
    Line& operator=(const Line&) = default;
    Line& operator=(Line&&) = default;
};

}  // namespace zelvor
