// zelvor_validate: proves that every block of a block library can be climbed,
// with the game's own hero, elements and collision pass, and that its border
// types are what the editor's save computes. Or draws the library.
//
//   zelvor_validate [--resources DIR] [--library FILE] [--quiet] [--no-replay]
//   zelvor_validate [--resources DIR] [--library FILE] --sheet FILE.png
//
// Exit status: 0 all blocks pass, 1 a block fails, 2 bad command line or files.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Helpers.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "game/GameManager.h"
#include "tools/validate/BlockSheet.h"
#include "tools/validate/HeadlessGame.h"
#include "tools/validate/LibraryValidator.h"
#include "tools/validate/Report.h"
#include "tools/validate/Workers.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string resources;
    std::string library;
    std::string sheet;
    bool quiet = false;
    bool verbose = false;
    bool replay = true;
    int jobs = 0;  // 0: every core
    // Filled by each --block, so the option can be repeated; left empty, the whole library is
    // checked.
    std::vector<std::string> only;
};

const char* kUsage =
    "usage: zelvor_validate [--resources DIR] [--library FILE] [--block NAME]... "
    "[--quiet|--verbose]\n"
    "                       [--no-replay] [--jobs N]\n"
    "       zelvor_validate [--resources DIR] [--library FILE] --sheet FILE.png\n"
    "Checks that every block of the block library can be climbed and carries the border\n"
    "types the editor would save (exit 1 when one fails), or draws every block into one\n"
    "picture. The library is the resource plists/zelvor_levelDict.plist unless --library.\n"
    "Blocks are checked side by side on N cores (all of them unless --jobs).\n";

// False with a message for a bad command line.
bool parse(int argc, char** argv, Options& o, std::string& error, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value. It captures i by reference and moves it
        // on, so the loop does not read the value as an option of its own. Whatever follows is
        // taken, dashes or not: "--library --quiet" sets the library to "--quiet".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad argument later in the line still wins:
            // "--help --foo" ends with the error and status 2, not with the usage and 0.
            help = true;
        } else if (arg == "--resources") {
            if (!value(o.resources))
                return false;
        } else if (arg == "--library") {
            if (!value(o.library))
                return false;
        } else if (arg == "--sheet") {
            if (!value(o.sheet))
                return false;
        } else if (arg == "--block") {
            std::string name;
            if (!value(name))
                return false;
            o.only.push_back(name);
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--no-replay") {
            o.replay = false;
        } else if (arg == "--jobs") {
            std::string n;
            if (!value(n))
                return false;
            char* end = nullptr;
            // strtol sets errno on overflow but does not clear it on success, so an older error
            // would otherwise reject a good number.
            errno = 0;
            const long jobs = std::strtol(n.c_str(), &end, 10);
            // The whole text has to be the number: for "8x" strtol stops at the x, so *end is not
            // the terminator and the value is refused. The upper bound also keeps the cast to int
            // below within range.
            if (n.empty() || *end != '\0' || errno != 0 || jobs < 1 || jobs > 1024) {
                error = "--jobs needs a number of workers from 1 to 1024, not '" + n + "'";
                return false;
            }
            o.jobs = static_cast<int>(jobs);
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    bool help = false;
    if (!parse(argc, argv, options, error, help)) {
        std::fprintf(stderr, "zelvor_validate: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.resources.empty())
        options.resources = engine::FileUtils::defaultResourceRoot(ZELVOR_DEFAULT_RESOURCES,
                                                                   argc > 0 ? argv[0] : nullptr);
    const std::string libraryPath =
        options.library.empty()
            ? (fs::path(options.resources) / "plists/zelvor_levelDict.plist").string()
            : options.library;
    // With an error_code the filesystem calls report failure by returning false instead of
    // throwing, so an unreadable path ends in the same message as a missing one.
    std::error_code ec;
    if (!fs::is_regular_file(libraryPath, ec)) {
        std::fprintf(stderr, "zelvor_validate: %s '%s': no such file\n",
                     options.library.empty() ? "block library" : "--library", libraryPath.c_str());
        return 2;
    }
    // Checked before any drawing, so a mistyped folder fails at once. A bare "sheet.png" has an
    // empty parent path, which means the current folder and needs no check.
    if (!options.sheet.empty()) {
        fs::path folder = fs::path(options.sheet).parent_path();
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            std::fprintf(stderr, "zelvor_validate: --sheet '%s': no folder '%s' to write it in\n",
                         options.sheet.c_str(), folder.string().c_str());
            return 2;
        }
    }

    // The engine's warnings while loading a bad file belong in our one line.
    std::string firstWarning;
    // The sink keeps a reference to firstWarning and stores just the first message of Warn or
    // above; the others are dropped. firstWarning is declared before the game, so it is destroyed
    // after it and can still take what the engine logs while shutting down.
    engine::setLogSink(
        [&firstWarning](engine::LogPriority p, const std::string& tag, const std::string& message) {
            if (p >= engine::LogPriority::Warn && firstWarning.empty())
                firstWarning = tag + ": " + message;
        });
    const auto started = std::chrono::steady_clock::now();
    // A fixed seed starts the random source in the same state on each run, so two runs over one
    // library can be compared.
    zelvor::seedRandom(1);

    if (!options.sheet.empty()) {
        std::string sheetError;
        int count = 0;
        if (!zelvor::renderBlockSheet(options.resources, libraryPath, options.sheet, &count,
                                      sheetError)) {
            std::fprintf(stderr, "zelvor_validate: --sheet: %s\n", sheetError.c_str());
            // The exit status hangs on the wording of the message: one that contains "property
            // list" counts as a bad file (2), any other as a failure (1). Rewording that message
            // in renderBlockSheet would change the status.
            return sheetError.find("property list") != std::string::npos ? 2 : 1;
        }
        std::printf("Drew %d blocks of %s into %s\n", count, libraryPath.c_str(),
                    options.sheet.c_str());
        return 0;
    }

    zelvor::HeadlessGame game(options.resources, 960, 640);
    if (!game.ok()) {
        std::fprintf(stderr, "zelvor_validate: %s\n", game.error().c_str());
        return 2;
    }
    bool ok = false;
    engine::RefPtr<engine::Dictionary> library(engine::readPlistFile(libraryPath, &ok));
    // ok is tested first, so the dictionary is not touched when the file could not be parsed.
    if (!ok || !library->arrayForKey("blocks")) {
        std::fprintf(stderr, "zelvor_validate: '%s': %s%s\n", libraryPath.c_str(),
                     ok ? "no \"blocks\" array in it" : "not a property list",
                     ok || firstWarning.empty() ? "" : (" (" + firstWarning + ")").c_str());
        return 2;
    }

    zelvor::GameManager* gm = zelvor::GameManager::shared();
    // The manager and the validator get the same dictionary, and the manager has it before the
    // first block is built.
    gm->setDataDict(library.get());

    zelvor::ValidatorOptions validatorOptions;
    validatorOptions.replay = options.replay;
    validatorOptions.only = options.only;
    validatorOptions.workers = options.jobs > 0 ? options.jobs : zelvor::availableCores();
    std::vector<zelvor::BlockReport> reports;
    {
        // The validator needs a live director for as long as it exists, so it lives in a scope
        // inside the game's lifetime. The reports are declared outside and survive it.
        zelvor::LibraryValidator validator(game.director());
        reports = validator.validate(library.get(), validatorOptions);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    bool allPassed = true;
    std::string body;
    for (const zelvor::BlockReport& r : reports) {
        // Passing is worked out over all reports, including those --quiet keeps out of the output.
        allPassed = allPassed && r.passed();
        if (!options.quiet || !r.passed())
            body += zelvor::formatBlock(r, options.verbose);
    }
    // With no reports the loop above leaves allPassed true, and a run that checked nothing would
    // exit with 0.
    if (reports.empty())
        allPassed = false;
    std::printf("Block library %s: %zu blocks\n%s", libraryPath.c_str(), reports.size(),
                body.c_str());
    const std::string tally = zelvor::formatReport(reports);
    // Just the closing line of the full report is wanted, as the blocks are printed already. The
    // search starts at size - 2 to step over the final newline: in "a\nb\n" (size 4) it starts at
    // index 2, finds the newline at 1, and printing from 2 gives "b\n".
    const size_t last = tally.rfind('\n', tally.size() - 2);
    std::printf("%s", last == std::string::npos ? tally.c_str() : tally.c_str() + last + 1);
    std::printf("checked in %.1f s\n", seconds);
    return allPassed ? 0 : 1;
}
