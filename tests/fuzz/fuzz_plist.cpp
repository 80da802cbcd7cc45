// The property-list reader every stored file goes through, and the writer
// after it: whatever the reader takes, the writer writes a file the reader
// takes again, and from then on reading and writing change nothing. (The
// first write may differ: it leaves out what XML cannot hold, and two keys
// that then read the same become one.)
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        return true;
    }();
    (void)quiet;
    engine::AutoreleasePool pool;
    bool ok = false;
    engine::Dictionary* d =
        engine::readPlistString(std::string(reinterpret_cast<const char*>(data), size), &ok);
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
