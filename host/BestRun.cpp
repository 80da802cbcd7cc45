/*
 * Turns a played run into text and back, and collects that text while the game runs. A record is a
 * header of '#' lines (seed, window, library, settings, frames) followed by the input events as
 * script lines. RunRecorder gathers events through the director's input observer from attach() on,
 * counting frames from the last restart(). After each frame it compares the stored best scores
 * with the ones it knows and writes a record when one has risen. The parser reads the header
 * itself and leaves the events to the input script parser.
 */
#include "host/BestRun.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/UserDefault.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"

namespace zelvor::host {

namespace {

// True only when the number takes up the whole text: "12a" fails because the conversion stops at
// the 'a', and so do a leading space, a '+' and a value too large for T. `out` may be changed even
// then (to 12 here), so callers must go by the result. A minus sign passes for signed types, which
// is why callers check ranges themselves.
template <typename T>
bool parseWhole(std::string_view text, T& out, int base = 10) {
    if (text.empty())
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Dropping '\r' as well lets a record with Windows line ends parse. The result is a view into the
// caller's text and lives no longer than it.
std::string_view trim(std::string_view s) {
    const size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

// A skin name as the skin list spells them; anything else is not ours.
bool isSkinName(std::string_view name) {
    // The name is written into the comma-separated settings line, so a comma or a space in it
    // would break the split in parseSettings.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Padded with zeros to eight digits (0x1a2b gives "00001a2b"), since parseLibrary takes no other
// length.
std::string hex8(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", v);
    return buffer;
}

bool parseLibrary(std::string_view v, LibraryIdentity& out) {
    // "NAME, crc32 HEX, N bytes", read from the right: the name is free text.
    const size_t crcAt = v.rfind(", crc32 ");
    if (crcAt == std::string_view::npos || crcAt == 0)
        return false;
    out.name = std::string(v.substr(0, crcAt));
    // 8 is the length of ", crc32 "; what is left reads like "00001a2b, 5120 bytes".
    std::string_view rest = v.substr(crcAt + 8);
    const size_t comma = rest.find(", ");
    if (comma == std::string_view::npos)
        return false;
    std::string_view size = rest.substr(comma + 2);
    // 6 is the length of " bytes". A text of just " bytes" passes here but leaves an empty number,
    // which parseWhole refuses.
    if (size.size() < 6 || size.substr(size.size() - 6) != " bytes")
        return false;
    return rest.substr(0, comma).size() == 8 && parseWhole(rest.substr(0, comma), out.crc32, 16) &&
           parseWhole(size.substr(0, size.size() - 6), out.size);
}

// Gathers the items into a map first, so their order does not matter, unknown keys are ignored and
// the last of two equal keys counts. Each item is split at its first space: "highScore 42" gives
// the key "highScore" and the value "42". On failure `out` may be partly filled.
bool parseSettings(std::string_view v, StoredSettings& out) {
    std::map<std::string, std::string, std::less<>> values;
    while (!v.empty()) {
        const size_t comma = v.find(',');
        const std::string_view item = trim(v.substr(0, comma));
        // Without another comma the rest becomes empty, which ends the loop after this item.
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
        const size_t space = item.find(' ');
        if (space == std::string_view::npos)
            return false;
        values[std::string(item.substr(0, space))] = std::string(trim(item.substr(space + 1)));
    }
    // False for a missing key, so called alone it makes the key required; behind a values.count()
    // check the key is optional but must still be valid when present. Negative numbers are refused
    // for every key read through it.
    auto whole = [&](const char* key, int& to) {
        auto it = values.find(key);
        return it != values.end() && parseWhole(std::string_view(it->second), to) && to >= 0;
    };
    int sounds = 0;
    if (!whole("countDiamonds", out.countDiamonds) || !whole("highScore", out.highScore) ||
        !whole("enabledSounds", sounds) || sounds > 1) {
        return false;
    }
    out.enabledSounds = sounds == 1;
    auto skin = values.find("currentSkin");
    if (skin == values.end() || !isSkinName(skin->second))
        return false;
    out.currentSkin = skin->second;
    // Written only for a player who used the assist.
    if (values.count("gameSpeed") && !whole("gameSpeed", out.gameSpeed))
        return false;
    if (values.count("assistHighScore") && !whole("assistHighScore", out.assistHighScore))
        return false;
    return true;
}

// Compares with what startSceneName gives, the same function formatRecordedRun writes with, so the
// spelling cannot drift between the two.
bool parseScene(std::string_view v, StartScene& out) {
    for (StartScene s : {StartScene::Splash, StartScene::Play, StartScene::Shop}) {
        if (v == startSceneName(s)) {
            out = s;
            return true;
        }
    }
    return false;  // the editor's sessions are not kept
}

// The library's CRC-32 (zlib's: the IEEE polynomial, reflected). The web
// build has no zlib without emscripten's downloaded ports, so it works the
// same sum out by itself; a record made on the page names the library with
// the desktop's numbers, which the server checks.
uint32_t crc32Of(const std::string& bytes) {
#ifndef __EMSCRIPTEN__
    // With a null buffer zlib returns the starting value for a new sum.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    return static_cast<uint32_t>(crc);
#else
    // Starting from all ones and inverting at the end is part of the sum zlib computes; leaving
    // out either would give other numbers than the desktop's.
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in exactly when a 1 is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
#endif
}

}  // namespace

// Fills `out` only when the whole file was read; otherwise `error` says why and `out` is left as
// it was.
bool identifyLibrary(const std::string& path, LibraryIdentity& out, std::string& error) {
    std::string bytes;
    const engine::ReadResult read = engine::readRegularFile(path, bytes, engine::kMaxLibraryBytes);
    if (read != engine::ReadResult::Ok) {
        // Only a failed or missing read is explained through errno; the other results, such as
        // those about the size limit, have their own words in describe().
        error = quoted(path) + ": " +
                (read == engine::ReadResult::Failed || read == engine::ReadResult::Missing
                     ? "cannot read it (" + std::string(std::strerror(errno)) + ")"
                     : engine::describe(read, engine::kMaxLibraryBytes));
        return false;
    }
    // The folder is left out, so the same library in another place has the same identity.
    out.name = std::filesystem::path(path).filename().string();
    out.crc32 = crc32Of(bytes);
    out.size = bytes.size();
    return true;
}

std::string describeLibrary(const LibraryIdentity& library) {
    return quoted(library.name) + " (crc32 " + hex8(library.crc32) + ", " +
           std::to_string(library.size) + " bytes)";
}

// The names and the layout of the header lines must match what parseRecordedRun and its helpers
// look for, so change both sides together. Lines for newer values appear only when they differ
// from the default: a run at speed 100 has no speed line, and a run start of 0 must be left out
// because the parser accepts only 1 and up.
std::string formatRecordedRun(const RecordedRun& run, const std::vector<ScriptEvent>& events) {
    const StoredSettings& s = run.settings;
    std::string text =
        "# zelvor best run: score " + std::to_string(run.score) +
        " (replay: zelvor --replay FILE, or --replay best)\n"
        "# simulation: " +
        std::to_string(run.simulation) + "\n# seed: " + std::to_string(run.seed) +
        "\n# window: " + std::to_string(run.windowWidth) + "x" + std::to_string(run.windowHeight) +
        "\n# scene: " + startSceneName(run.scene) + "\n# library: " + run.library.name +
        ", crc32 " + hex8(run.library.crc32) + ", " + std::to_string(run.library.size) +
        " bytes\n# settings: countDiamonds " + std::to_string(s.countDiamonds) + ", highScore " +
        std::to_string(s.highScore) + ", enabledSounds " + (s.enabledSounds ? "1" : "0") +
        ", currentSkin " + s.currentSkin +
        (s.gameSpeed != 100 || s.assistHighScore != 0
             ? ", gameSpeed " + std::to_string(s.gameSpeed) + ", assistHighScore " +
                   std::to_string(s.assistHighScore)
             : std::string()) +
        (run.speed != 100 ? "\n# speed: " + std::to_string(run.speed) : std::string()) +
        (run.runStarts > 0 ? "\n# run starts: " + std::to_string(run.runStarts) : std::string()) +
        "\n# frames: " + std::to_string(run.frames) + "\n";
    // An event for which scriptLine gives no text is left out rather than written as a blank line.
    for (const ScriptEvent& e : events) {
        const std::string line = scriptLine(e);
        if (!line.empty())
            text += line + "\n";
    }
    return text;
}

// Reads the header first and then gives the same text to the input script parser. The first bad
// header line ends the work with an error naming its line; lines with an unknown key are skipped,
// so someone's own notes do no harm. The script is filled in only when both steps succeed, so
// check the result's error before using the run.
RecordedRunResult parseRecordedRun(std::string_view text) {
    RecordedRunResult result;
    RecordedRun& run = result.run;
    // The values double as indexes into kNames and seen, so a new field needs its name at the same
    // position, before Count. It also becomes required unless the check after the loop exempts it.
    enum Field {
        Seed,
        Window,
        Scene,
        Library,
        Settings,
        Frames,
        Simulation,
        Speed,
        RunStarts,
        Count
    };
    static const char* const kNames[Count] = {"seed",       "window",   "scene",
                                              "library",    "settings", "frames",
                                              "simulation", "speed",    "run starts"};
    // Runs kept before the simulation line was written have none.
    run.simulation = 0;
    bool seen[Count] = {};
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // The last line may lack a newline: find then gives npos, min cuts it to the text's size,
        // and start ends up past the end, which stops the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty())
            continue;
        if (line[0] != '#')
            break;  // the header ends with the first event
        line = trim(line.substr(1));
        // 23 is the length of this prefix, and the score ends at the next space, before "(replay:
        // ...". The score is not checked or required: an unreadable one does not refuse the
        // record.
        if (line.rfind("zelvor best run: score ", 0) == 0) {
            std::string_view score = line.substr(23);
            score = score.substr(0, score.find(' '));
            parseWhole(score, run.score);
            continue;
        }
        // The first ": " splits the line, so a value, such as a library name, may contain another
        // one.
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            continue;  // a comment of someone's own
        const std::string_view key = line.substr(0, colon), value = trim(line.substr(colon + 2));
        const auto* name = std::find(std::begin(kNames), std::end(kNames), key);
        if (name == std::end(kNames))
            continue;
        const Field field = static_cast<Field>(name - std::begin(kNames));
        bool ok = false;
        switch (field) {
            case Seed:
                ok = parseWhole(value, run.seed);
                break;
            case Window: {
                const size_t x = value.find('x');
                // Both sides must be from 1 to kMaxWindowSide: "1280x720" gives 1280 and 720,
                // while "1280x" fails on the empty height.
                ok = x != std::string_view::npos &&
                     parseWhole(value.substr(0, x), run.windowWidth) &&
                     parseWhole(value.substr(x + 1), run.windowHeight) && run.windowWidth >= 1 &&
                     run.windowHeight >= 1 && run.windowWidth <= kMaxWindowSide &&
                     run.windowHeight <= kMaxWindowSide;
                break;
            }
            case Scene:
                ok = parseScene(value, run.scene);
                break;
            case Library:
                ok = parseLibrary(value, run.library);
                break;
            case Settings:
                ok = parseSettings(value, run.settings);
                break;
            case Frames:
                ok = parseWhole(value, run.frames) && run.frames >= 1 && run.frames <= kMaxFrames;
                break;
            case Simulation:
                // 0 stands for a record without this line, so a written 0 is refused.
                ok = parseWhole(value, run.simulation) && run.simulation >= 1;
                break;
            case Speed:
                ok = parseWhole(value, run.speed) && run.speed >= 1 && run.speed <= 100;
                break;
            case RunStarts:
                ok = parseWhole(value, run.runStarts) && run.runStarts >= 1 &&
                     run.runStarts <= kMaxFrames;
                break;
            case Count:
                break;
        }
        if (!ok) {
            // A field present but unreadable is an error even when the field is optional.
            result.error = "line " + std::to_string(lineNumber) + ": a bad " + kNames[field] +
                           " in the header: " + quoted(std::string(value));
            return result;
        }
        seen[field] = true;
    }
    for (int f = 0; f < Count; ++f) {
        // Simulation, speed and the run's start are newer than the rest.
        if (!seen[f] && f != Simulation && f != Speed && f != RunStarts) {
            result.error = std::string("not a recorded run (its header has no ") + kNames[f] + ")";
            return result;
        }
    }
    // The whole text goes in, header included, so the script parser has to pass over '#' lines as
    // comments.
    InputScriptResult script = parseInputScript(text);
    if (!script.ok()) {
        result.error = script.error;
        return result;
    }
    result.script = std::move(script.script);
    return result;
}

RunRecorder::RunRecorder(RecordedRun header, std::string fileName, std::string assistFileName)
    : header_(std::move(header)),
      fileName_(std::move(fileName)),
      assistFileName_(std::move(assistFileName)) {}

// The observer set in attach() captures `this`, so it must be gone from the director before the
// recorder is. The director has to outlive an attached recorder.
RunRecorder::~RunRecorder() {
    detach();
}

// The bests stored now are the mark to beat: with 40 stored, a run is kept from 41 on. Call it
// before the first input that the record should hold, since earlier events are not seen.
void RunRecorder::attach(engine::Director& director) {
    director_ = &director;
    best_ = director.getUserDefault()->getIntegerForKey("highScore", 0);
    assistBest_ = director.getUserDefault()->getIntegerForKey(settings_keys::kAssistHighScore, 0);
    director.setInputObserver([this](const engine::Director::InputEvent& in) {
        ScriptEvent e;
        // Frames count from the last restart: with an offset of 500, a touch at total frame 512 is
        // recorded at frame 12.
        e.frame = static_cast<long>(director_->getTotalFrames()) - frameOffset_;
        switch (in.kind) {
            case engine::Director::InputEvent::Kind::Touch:
                switch (in.phase) {
                    case engine::TouchPhase::Began:
                        e.kind = ScriptEvent::Kind::TouchDown;
                        break;
                    case engine::TouchPhase::Moved:
                        e.kind = ScriptEvent::Kind::TouchMove;
                        break;
                    case engine::TouchPhase::Ended:
                        e.kind = ScriptEvent::Kind::TouchUp;
                        break;
                    case engine::TouchPhase::Cancelled:
                        e.kind = ScriptEvent::Kind::TouchCancel;
                        break;
                }
                // Keeps the id within the range 0 to kMaxTouchId whatever the platform hands over.
                e.id = std::clamp(in.id, 0, kMaxTouchId);
                e.point = in.point;
                break;
            case engine::Director::InputEvent::Kind::Key:
                // A key without a name reaches nothing but a text box.
                if (in.key == engine::KeyCode::Unknown)
                    return;
                e.kind = in.pressed ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
                e.key = in.key;
                break;
            default:
                // Typing, the wheel and the pointer reach only the editor,
                // whose sessions are not kept.
                return;
        }
        events_.push_back(std::move(e));
    });
}

// Can be called again without effect, so the destructor may follow an explicit detach.
void RunRecorder::detach() {
    if (director_)
        director_->setInputObserver(nullptr);
    director_ = nullptr;
}

// Takes the director's own frame count, not one counted from the restart; the offset is subtracted
// here. The event is appended at once, so call it in step with the input to keep the events in
// frame order.
void RunRecorder::noteBackground(long frame) {
    ScriptEvent e;
    e.frame = frame - frameOffset_;
    e.kind = ScriptEvent::Kind::Background;
    events_.push_back(std::move(e));
}

// The run up to this moment, with the best score known so far and without the extra frames that
// keep() and tryRecord() add at the end.
std::string RunRecorder::recordSoFar(const engine::Director& director) const {
    RecordedRun header = header_;
    header.score = best_;
    header.frames = static_cast<long>(director.getTotalFrames()) - frameOffset_;
    return formatRecordedRun(header, events_);
}

// Begins a new record at the current frame. Everything a replay starts from has to be taken afresh
// here, together: with the old settings or seed in the header, the new events would be played into
// a different game. Does nothing while detached.
void RunRecorder::restart(uint32_t seed) {
    if (!director_)
        return;
    frameOffset_ = static_cast<long>(director_->getTotalFrames());
    events_.clear();
    header_.seed = seed;
    header_.scene = StartScene::Play;
    // The window may have changed shape since (a phone turned).
    const engine::Size design = director_->getWinSize();
    header_.windowWidth = static_cast<int>(design.width);
    header_.windowHeight = static_cast<int>(design.height);
    // The run before may have changed the stored settings, the best score for one, and a replay
    // needs them as they are when this run begins.
    header_.settings = readSettings(*director_->getUserDefault());
    best_ = director_->getUserDefault()->getIntegerForKey("highScore", 0);
    assistBest_ = director_->getUserDefault()->getIntegerForKey(settings_keys::kAssistHighScore, 0);
}

// Gives the text of the current try for any score, best or not, and writes nothing. The speed is
// the one in the header, whereas keep() is told it.
std::string RunRecorder::tryRecord(int score) const {
    RecordedRun header = header_;
    header.score = score;
    // With an offset of 500, a try that began at frame 520 gives 20. A try noted before the
    // restart, say at 480, would give -20 and counts as 0, for which the line is left out.
    header.runStarts = std::max(0L, runStarts_ - frameOffset_);
    header.frames = (director_ ? static_cast<long>(director_->getTotalFrames()) : 0) -
                    frameOffset_ + kReplayTailFrames;
    return formatRecordedRun(header, events_);
}

// Meant to run after each frame, once the game has had its chance to store a new score. It learns
// of a new best by polling the store, so the event list must still be that of the run which set
// it: a restart() in between takes the new best as its mark and nothing is kept.
void RunRecorder::afterFrame(engine::Director& director) {
    // A run starts with a try (the start screen's tap, or a restart).
    if (GameManager* game = GameManager::existing(); game && game->getCountTry() != tries_) {
        tries_ = game->getCountTry();
        runStarts_ = static_cast<long>(director.getTotalFrames());
    }
    engine::UserDefault* store = director.getUserDefault();
    const int stored = store->getIntegerForKey("highScore", 0);
    if (stored > best_) {
        // Raised before the write, so a failed write is not tried again on every later frame.
        best_ = stored;
        // The speed is 100 because PlayerSettings::recordScore stores under "highScore" only for
        // runs at normal speed.
        keep(director, fileName_, stored, 100);
    }
    // An assisted run's best is its own, marked with its speed.
    const int assisted = store->getIntegerForKey(settings_keys::kAssistHighScore, 0);
    if (assisted > assistBest_) {
        assistBest_ = assisted;
        // The speed is read from the store now, so it must still be the one the run was played at.
        keep(director, assistFileName_, assisted, PlayerSettings(*store).gameSpeed());
    }
}

// Works on a copy of the header, so that later records of the same session do not inherit this
// score and speed. The frame count runs kReplayTailFrames past the present one, which lets a
// replay go on a little after the best was stored.
void RunRecorder::keep(engine::Director& director, const std::string& name, int score, int speed) {
    RecordedRun header = header_;
    header.score = score;
    header.speed = speed;
    header.runStarts = std::max(0L, runStarts_ - frameOffset_);
    header.frames = static_cast<long>(director.getTotalFrames()) - frameOffset_ + kReplayTailFrames;
    const std::string text = formatRecordedRun(header, events_);
    // A text over the limit is given up before any write, so a record kept earlier stays as it is.
    // Both kinds of failure share complained_, so at most one warning is logged in the recorder's
    // life.
    if (text.size() > engine::kMaxStoreBytes) {
        if (!complained_)
            engine::log(engine::LogPriority::Warn, "replay",
                        "the best run is too long to keep for a replay");
        complained_ = true;
        return;
    }
    const engine::FileUtils* files = director.getFileUtils();
    const std::string path = files->getWritablePath() + name;
    if (engine::WriteFailure why; !files->writeWritableFile(name, text, &why)) {
        // A read-only folder was told of at the start.
        if (!complained_ && !files->isWritableReadOnly())
            engine::log(engine::LogPriority::Warn, "replay",
                        path + ": cannot keep the best run (" +
                            (why == engine::WriteFailure::DiskFull      ? "the disk is full"
                             : why == engine::WriteFailure::NotWritable ? "not writable"
                                                                        : "cannot write it") +
                            ")");
        complained_ = true;
        return;
    }
    engine::log(engine::LogPriority::Info, "replay", "the best run is kept in " + path);
    // The listener hears only of normal-speed bests and only after the file was written; an
    // assisted best goes to its file alone.
    if (kept_ && name == fileName_)
        kept_(text);
}

// Puts a record's settings into the store in `folder`, for a game that is to start from them. The
// pool comes first so that it is destroyed last, after the store.
bool storeRecordedSettings(const std::string& folder, const StoredSettings& s) {
    engine::AutoreleasePool pool;
    engine::UserDefault store(folder);
    store.setIntegerForKey("countDiamonds", s.countDiamonds);
    store.setIntegerForKey("highScore", s.highScore);
    store.setBoolForKey("enabledSounds", s.enabledSounds);
    store.setStringForKey("currentSkin", s.currentSkin);
    // The same condition as in formatRecordedRun: for a player who never used the assist neither
    // key is written, and both read as their defaults, 100 and 0.
    if (s.gameSpeed != 100 || s.assistHighScore != 0) {
        store.setIntegerForKey(settings_keys::kGameSpeed, s.gameSpeed);
        store.setIntegerForKey(settings_keys::kAssistHighScore, s.assistHighScore);
    }
    // The store ends with this function, so the result is the caller's one chance to learn that
    // the settings were not written.
    return store.flushAndWait();
}

}  // namespace zelvor::host
