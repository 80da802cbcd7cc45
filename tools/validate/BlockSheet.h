#pragma once
// A picture of a whole block library: every block as the game builds it (its
// elements, side walls and images in the first level skin), a thumbnail
// each, under its name, its border types and its height. Drawn by the
// software renderer, so it needs no display.

#include <string>

namespace zelvor {

// Draws the library at `libraryPath` into the PNG `outPng`. False with a
// one-line `error` when the library cannot be read or the picture written.
// `count` (if given) gets the number of blocks drawn.
bool renderBlockSheet(const std::string& resources, const std::string& libraryPath,
                      const std::string& outPng, int* count, std::string& error);

}  // namespace zelvor
