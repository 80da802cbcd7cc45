#pragma once
// Pictures of the built resources, for whoever draws the next skin and for the README:
// "contact-sheet.png" (every atlas frame and image, labelled) and "level-skins.png" (a mock
// block in each level skin, side by side).

#include <string>

namespace assetgen {

// Reads the 1x resources under `resourceRoot`; false (with a message) when something is
// missing or cannot be written.
bool makeSheets(const std::string& resourceRoot, const std::string& fontPath,
                const std::string& outDir);

}  // namespace assetgen
