// The settings store as the game finds it in the writable folder at start.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzEngine.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/UserDefault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This target does not start the shared engine, whose constructor silences the log for the
    // others, so it does so itself, once.
    static const bool quiet = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string dir = fuzz::scratchFolder() + "store/";
    std::error_code ec;
    // The folder is emptied for each input, so nothing an earlier store left there can affect this
    // one.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    fuzz::writeInput(dir + engine::UserDefault::kFileName, data, size);
    // Declared before the store, so it is destroyed after it.
    engine::AutoreleasePool pool;
    engine::UserDefault store(dir);
    volatile int sum = store.getIntegerForKey("countDiamonds", 0) / 2 +
                       store.getIntegerForKey("highScore", 0) / 2 +
                       store.getIntegerForKey("openScrollY", 0) / 2;
    (void)sum;
    (void)store.getBoolForKey("enabledSounds", true);
    (void)store.getStringForKey("currentSkin", "hero1");
    return 0;
}
