// The desktop host: starts the game in a window, or headless as a runner.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/Desktop.h"
#include "host/Options.h"
#include "host/Runner.h"

namespace {

namespace fs = std::filesystem;

// The resources this build made; an installed copy keeps them in a folder
// "resources" next to the program.
std::string defaultResources(const char* argv0) {
    std::error_code ec;
#ifdef ZELVOR_DEFAULT_RESOURCES
    if (fs::is_directory(ZELVOR_DEFAULT_RESOURCES, ec))
        return ZELVOR_DEFAULT_RESOURCES;
#endif
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty())
        program = fs::absolute(argv0 ? argv0 : "zelvor", ec);
    return (program.parent_path() / "resources").string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const zelvor::host::OptionsResult parsed = zelvor::host::parseOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "zelvor: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        const std::string program =
            argc > 0 && argv[0] ? fs::path(argv[0]).filename().string() : "zelvor";
        std::fputs(zelvor::host::helpText(program).c_str(), stdout);
        return 0;
    }

    zelvor::host::RunSetup setup;
    std::string error;
    if (!zelvor::host::prepareRun(parsed.options, defaultResources(argc > 0 ? argv[0] : nullptr),
                                  setup, error)) {
        std::fprintf(stderr, "zelvor: %s\n", error.c_str());
        return 2;
    }
    if (setup.options.headless)
        return zelvor::host::runHeadless(setup, stdout, stderr);
    return zelvor::host::runWindow(setup, stdout, stderr);
}
