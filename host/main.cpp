// The desktop host: starts the game in a window, or headless as a runner.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "host/Desktop.h"
#include "host/ExportBlock.h"
#include "host/Options.h"
#include "host/Runner.h"
#include "host/VerifyProcess.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

// Each stage either returns an exit status or falls through to the next. Flags that don't parse
// and a run that can't be prepared both give 2, with one line on stderr; a launched mode's own
// result is passed on.
int main(int argc, char** argv) {
    // Drops the program name. With argc 0 the range starts at argv itself, so it is empty rather
    // than starting past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The editor's Verify runs the block validator in a copy of this program.
    if (!args.empty() && args[0] == "--verify-block")
        return zelvor::host::runVerifyChild(args);
    const zelvor::host::OptionsResult parsed = zelvor::host::parseOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "zelvor: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.version) {
        std::printf("zelvor %s\n", ZELVOR_VERSION);
        return 0;
    }
    // A player's terminal hears of warnings and errors only.
    if (!parsed.options.verbose)
        engine::setLogThreshold(engine::LogPriority::Warn);
    // Tested after the version, so with both set only the version is printed.
    if (parsed.options.help) {
        // Keeps the last part of the path: "/opt/bin/zelvor" gives "zelvor".
        const std::string program =
            argc > 0 && argv[0] ? fs::path(argv[0]).filename().string() : "zelvor";
        std::fputs(zelvor::host::helpText(program).c_str(), stdout);
        return 0;
    }

    zelvor::host::RunSetup setup;
    std::string error;
    if (!zelvor::host::prepareRun(parsed.options,
                                  engine::FileUtils::defaultResourceRoot(
                                      ZELVOR_DEFAULT_RESOURCES, argc > 0 ? argv[0] : nullptr),
                                  setup, error)) {
        std::fprintf(stderr, "zelvor: %s\n", error.c_str());
        return 2;
    }
    // From here the options are read from setup, not parsed. An export name wins over headless.
    if (!setup.options.exportBlockName.empty())
        return zelvor::host::exportBlock(setup, stdout, stderr);
    if (setup.options.headless)
        return zelvor::host::runHeadless(setup, stdout, stderr);
    return zelvor::host::runWindow(setup, stdout, stderr);
}
