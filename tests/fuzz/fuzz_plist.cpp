// The property-list reader every stored file goes through, and the writer
// after it: whatever the reader takes, the writer writes a file the reader
// takes again, and from then on reading and writing change nothing. (The
// first write may differ: it leaves out what XML cannot hold, and two keys
// that then read the same become one.) And the node count that guards the
// reader's memory never comes out below what the parser really builds.
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"

namespace {

// The reader's parse options (engine/data/Plist.cpp).
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

size_t nodesBelow(const pugi::xml_node& node) {
    size_t n = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        ++n;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        n += 1 + nodesBelow(c);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    pugi::xml_document doc;
    // Shallow inputs only: the count walk recurses.
    if (size < 4096 && doc.load_buffer(text.data(), text.size(), kParseOptions) &&
        nodesBelow(doc) > engine::countPlistNodes(text))
        std::abort();
    engine::AutoreleasePool pool;
    bool ok = false;
    engine::Dictionary* d = engine::readPlistString(std::move(text), &ok);
    if (!ok)
        return 0;
    const std::string written = engine::writePlistString(d);
    if (written.empty())
        std::abort();  // the reader took it, so it nests shallowly enough to write
    bool again = false;
    const std::string rewritten =
        engine::writePlistString(engine::readPlistString(written, &again));
    bool third = false;
    if (!again || rewritten.empty() ||
        engine::writePlistString(engine::readPlistString(rewritten, &third)) != rewritten || !third)
        std::abort();
    return 0;
}
