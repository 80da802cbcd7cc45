/*
 * Turns the command line into an Options value, or into one message saying what is wrong with it.
 * parseOptions first looks for help and version, then walks the arguments and finds each flag in
 * one of two tables: switchFlags maps a name to a bool member, valueFlags to a function that
 * checks the value and stores it. Such a function returns an empty string on success, and the
 * first message ends the parse. quoted makes foreign text fit to be shown in these messages and in
 * those of the input script.
 */
#include "host/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "game/Daily.h"

namespace zelvor::host {

namespace {

// Whole decimal number, nothing else (no sign, no spaces).
template <typename T>
bool parseWhole(const std::string& text, T& out) {
    // from_chars takes a '-' for signed types, so the first character is checked by hand.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // ptr stops at the first character that is no digit, so "12 " fails, and a number too large
    // for T fails through ec instead of wrapping round.
    return ec == std::errc() && ptr == end;
}

bool parseWindow(const std::string& text, int& w, int& h) {
    // "1136x640" splits at index 4 into 1136 and 640. A second x, as in "1x2x3", leaves "2x3" for
    // the height, which parseWhole refuses. On false w and h may already have been overwritten.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    if (!parseWhole(text.substr(0, x), w) || !parseWhole(text.substr(x + 1), h))
        return false;
    return w >= 1 && h >= 1 && w <= kMaxWindowSide && h <= kMaxWindowSide;
}

bool parseScene(const std::string& text, StartScene& scene) {
    // These are the names startSceneName writes, so what one gives the other can read; a new scene
    // has to go into both.
    static const std::map<std::string, StartScene> names = {
        {"splash", StartScene::Splash},
        {"play", StartScene::Play},
        {"shop", StartScene::Shop},
        {"editor", StartScene::Editor},
    };
    auto it = names.find(text);
    if (it == names.end())
        return false;
    scene = it->second;
    return true;
}

// A flag that takes a value: reads it into the options, or says what is wrong.
using ValueFlag = std::function<std::string(const std::string& value, Options& o)>;

// Shared by the flags that take a path. Only an empty value is refused, as from "--trace=";
// whether the path exists is not looked at here.
std::string fileFlag(const std::string& flag, const std::string& value, std::string& out,
                     const char* what) {
    if (value.empty())
        return flag + " needs " + what;
    out = value;
    return {};
}

const std::map<std::string, ValueFlag>& valueFlags() {
    static const std::map<std::string, ValueFlag> flags = {
        {"--window",
         [](const std::string& v, Options& o) -> std::string {
             if (!parseWindow(v, o.windowWidth, o.windowHeight)) {
                 return "--window wants WxH in points, each side 1 to " +
                        std::to_string(kMaxWindowSide) + ", e.g. 1136x640 (got " + quoted(v) + ")";
             }
             // Tells a size that was asked for from the default, even when the two are equal.
             o.windowGiven = true;
             return {};
         }},
        {"--frames",
         [](const std::string& v, Options& o) -> std::string {
             // Read into a local, so a bad value leaves o.frames alone. Since 0 is refused, the
             // check at the end of parseOptions can take o.frames == 0 to mean that no --frames
             // was given.
             long n = 0;
             if (!parseWhole(v, n) || n < 1 || n > kMaxFrames) {
                 return "--frames wants a whole number of frames from 1 to " +
                        std::to_string(kMaxFrames) + " (got " + quoted(v) + ")";
             }
             o.frames = n;
             return {};
         }},
        {"--scene",
         [](const std::string& v, Options& o) -> std::string {
             if (!parseScene(v, o.scene)) {
                 return "--scene wants splash, play, shop or editor (got " + quoted(v) + ")";
             }
             o.sceneGiven = true;
             return {};
         }},
        {"--seed",
         [](const std::string& v, Options& o) -> std::string {
             // The type sets the upper limit: 4294967295 still fits, while 4294967296 makes
             // from_chars report a number out of range.
             uint32_t seed = 0;
             if (!parseWhole(v, seed)) {
                 return "--seed wants a whole number from 0 to 4294967295 (got " + quoted(v) + ")";
             }
             o.seed = seed;
             return {};
         }},
        {"--library",
         [](const std::string& v, Options& o) {
             return fileFlag("--library", v, o.libraryFile, "a property list file");
         }},
        {"--resources",
         [](const std::string& v, Options& o) {
             return fileFlag("--resources", v, o.resourcesDir, "a folder");
         }},
        {"--writable",
         [](const std::string& v, Options& o) {
             return fileFlag("--writable", v, o.writableDir, "a folder");
         }},
        {"--input",
         [](const std::string& v, Options& o) {
             return fileFlag("--input", v, o.inputFile, "an input script file");
         }},
        {"--trace",
         [](const std::string& v, Options& o) {
             return fileFlag("--trace", v, o.traceFile, "a file to write");
         }},
        {"--screenshot",
         [](const std::string& v, Options& o) {
             return fileFlag("--screenshot", v, o.screenshotFile, "a PNG file to write");
         }},
        {"--replay",
         [](const std::string& v, Options& o) {
             return fileFlag("--replay", v, o.replayFile, "a recorded run's file or 'best'");
         }},
        {"--server",
         [](const std::string& v, Options& o) -> std::string {
             // Nothing but a plain http(s) address: no spaces, no control
             // characters, no user name in it.
             const bool scheme = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
             const bool plain = std::all_of(v.begin(), v.end(), [](unsigned char c) {
                 return c > 0x20 && c < 0x7f && c != '@';
             });
             if (!scheme || !plain || v.size() > 200 || v.find("//") + 2 >= v.size())
                 return "--server wants a server's address, http://HOST:PORT (got " + quoted(v) +
                        ")";
             o.server = v;
             return {};
         }},
        {"--player",
         [](const std::string& v, Options& o) -> std::string {
             // Works on a copy without the spaces at either end, so "  Al " is kept as "Al" and
             // the limit of 20 counts only what remains. The message still shows the value as it
             // was typed.
             std::string name = v;
             while (!name.empty() && name.front() == ' ')
                 name.erase(name.begin());
             while (!name.empty() && name.back() == ' ')
                 name.pop_back();
             const bool ok = !name.empty() && name.size() <= 20 &&
                             std::all_of(name.begin(), name.end(), [](unsigned char c) {
                                 // isalnum is undefined for negative values, which is why the
                                 // lambda takes its bytes as unsigned char.
                                 return std::isalnum(c) || c == ' ' || c == '-' || c == '_';
                             });
             if (!ok)
                 return "--player wants a name of 1 to 20 letters, digits, spaces, - or _ (got " +
                        quoted(v) + ")";
             o.player = name;
             return {};
         }},
        {"--today",
         [](const std::string& v, Options& o) -> std::string {
             if (!isDate(v))
                 return "--today wants a date, YYYY-MM-DD (got " + quoted(v) + ")";
             o.today = v;
             return {};
         }},
    };
    return flags;
}

const std::map<std::string, bool Options::*>& switchFlags() {
    // Pointers to members let a single statement in parseOptions set any switch. A plain --help,
    // -h or --version is caught before this table is used, but "--help=x" is not, and finds its
    // entry here to be told that it takes no value.
    static const std::map<std::string, bool Options::*> flags = {
        {"--headless", &Options::headless},
        {"--summary", &Options::summary},
        {"--draw-every-frame", &Options::drawEveryFrame},
        {"--autopilot", &Options::autopilot},
        {"--help", &Options::help},
        {"--version", &Options::version},
        {"--verbose", &Options::verbose},
        {"-h", &Options::help},
    };
    return flags;
}

}  // namespace

const char* startSceneName(StartScene scene) {
    switch (scene) {
        case StartScene::Splash:
            return "splash";
        case StartScene::Play:
            return "play";
        case StartScene::Shop:
            return "shop";
        case StartScene::Editor:
            return "editor";
    }
    return "splash";
}

// Control characters become '?', so a newline inside an argument cannot break a message over two
// lines, and at most 60 bytes of the text are kept, with "..." to mark the cut.
std::string quoted(const std::string& text) {
    constexpr size_t kMax = 60;
    std::string out = "'";
    size_t i = 0;
    for (; i < text.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (i < text.size()) {
        // Never leave half a UTF-8 character before the cut.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) {
            out.pop_back();
        }
        // The loop above has taken off trailing continuation bytes, and this takes the lead byte
        // they belonged to. A character that ended exactly at the cut goes too, since nothing here
        // tells a whole one from a half. ASCII before the cut stays, and the opening quote stops
        // the loop at the latest.
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
            out.pop_back();
        out += "...";
    }
    return out + "'";
}

// On an error the options hold whatever the flags before the bad one have set, so a caller must
// look at the error first.
OptionsResult parseOptions(const std::vector<std::string>& args) {
    OptionsResult result;
    Options& o = result.options;
    // A pass of its own, so help is given even when other arguments are wrong. It matches wherever
    // the word stands, also in the place of another flag's value.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return result;
        }
    }
    // Comes after the search for help, so with both flags given help wins.
    for (const std::string& arg : args) {
        if (arg == "--version") {
            o.version = true;
            return result;
        }
    }
    // Flags are taken from left to right, so when one that takes a value is given twice, the later
    // value replaces the earlier.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Split at the first '=' only, so the value may hold more of them: "--library=a=b" gives
        // the value "a=b". Arguments with a single dash are not split.
        if (arg.rfind("--", 0) == 0) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        // Handled outside the tables, whose flags take one value or none. i + 2 has to be a valid
        // index: with the flag at 0 there must be at least 3 arguments. The form with '=' is
        // refused, as it has room for one value only.
        if (name == "--export-block") {
            // Two values: the block's name and the file to write.
            if (inlineValue || i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty()) {
                result.error = "--export-block needs a block name and a file (see --help)";
                return result;
            }
            o.exportBlockName = args[i + 1];
            o.exportBlockFile = args[i + 2];
            // Passes over the two values; the loop's own ++i then moves on from the last of them.
            i += 2;
            continue;
        }
        if (auto it = switchFlags().find(name); it != switchFlags().end()) {
            if (inlineValue) {
                result.error = name + " takes no value (got " + quoted(arg) + ")";
                return result;
            }
            o.*(it->second) = true;
            continue;
        }
        auto it = valueFlags().find(name);
        if (it == valueFlags().end()) {
            result.error = (arg.rfind("-", 0) == 0 ? "unknown flag " : "unexpected argument ") +
                           quoted(name) + " (see --help)";
            return result;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like: "--seed --headless" tries to
            // read "--headless" as the seed and fails with the message of --seed. The ++i keeps
            // the loop from reading the value as a flag of its own.
            value = args[++i];
        } else {
            result.error = name + " needs a value (see --help)";
            return result;
        }
        if (std::string error = it->second(value, o); !error.empty()) {
            result.error = error;
            return result;
        }
    }
    // Checked only after the loop, because --frames or --replay may stand behind --headless.
    if (o.headless && o.frames == 0 && o.replayFile.empty()) {
        result.error = "--headless needs --frames N, the number of frames to run";
    }
    return result;
}

// Written out by hand and not built from the tables above, so a new flag, a changed default or
// another limit has to be entered here as well. Only the program's name is filled in.
std::string helpText(const std::string& program) {
    return "usage: " + program +
           " [flags]\n"
           "\n"
           "Plays zelvor in a window, or runs it headless frame by frame for replays,\n"
           "traces and screenshots.\n"
           "\n"
           "  --window WxH       window (frame) size in points             default 960x640\n"
           "  --headless         no window, no audio device; frames run as fast as they can\n"
           "  --frames N         stop after N frames (required with --headless but for a\n"
           "                     replay, which runs its recorded frames)\n"
           "  --scene NAME       first scene: splash, play, shop or editor  default splash\n"
           "  --library FILE     read the block library from FILE instead of the resources\n"
           "  --resources DIR    resource root                    default the built resources\n"
           "  --writable DIR     settings store and writable copies  default the user's folder\n"
           "  --seed N           seed all randomness (0 to 4294967295)   default system random\n"
           "  --input FILE       scripted input, one event per line:\n"
           "                       <frame> touch down|move|up <x> <y>\n"
           "                       <frame> key down|up <KEY>       (A-Z 0-9 SPACE ENTER ESC\n"
           "                                                    F11 ..., see docs/runner.md)\n"
           "                       <frame> text <utf-8 text>\n"
           "                     frames count from 1; points are design points, origin\n"
           "                     bottom left; '#' starts a comment\n"
           "  --trace FILE       one JSON line per frame, events before their frame's line\n"
           "  --screenshot FILE  PNG of the last frame\n"
           "  --replay FILE      play a recorded run exactly as it went: its seed, window,\n"
           "                     scene and input; 'best' is the best run, kept as\n"
           "                     best-run.txt in the writable folder\n"
           "  --server URL       play online with the server at URL (http://HOST:PORT);\n"
           "                     kept for the next start           default the stored one\n"
           "  --player NAME      the online player's name, without asking\n"
           "  --today DATE       the day whose daily climb is played (YYYY-MM-DD, UTC)\n"
           "  --summary          one JSON line on stdout at exit\n"
           "  --draw-every-frame headless: draw every frame with the software renderer (for\n"
           "                     the summary's timing), not only the last\n"
           "  --autopilot        play the run with the climbing search's taps (after any\n"
           "                     scripted input of the same frame)\n"
           "  --verbose          debug and info lines on stderr (default: warnings and\n"
           "                     errors only)\n"
           "  --export-block NAME FILE  write the block NAME of the editor's library to FILE\n"
           "                     (a .zelvor-block file the editor imports), and exit\n"
           "  --version          the version, and exit\n"
           "  --help             this text\n"
           "\n"
           "A bad flag, an unreadable file or a malformed input line stops the run before\n"
           "the first frame with one line naming it, and exit status 2.\n";
}

}  // namespace zelvor::host
