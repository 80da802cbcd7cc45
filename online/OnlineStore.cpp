/*
 * Keeps the registered player and the queue of unsent runs as two small text files in the data
 * folder, each opening with a line that names its format. Loading takes a folder, reads the whole
 * file and checks it as it parses; a file that makes no sense is moved aside with a log line and
 * the caller gets an empty player or queue. Saving builds the whole text anew and hands it to
 * FileUtils, so the layout written by each save must stay the one its load accepts.
 */
#include "online/OnlineStore.h"

#include <charconv>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"

namespace zelvor {

namespace {

std::string pathIn(const std::string& folder, const char* name) {
    // Without this an empty folder would give "/name", a path at the root of the disk.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The file's text; empty when missing. Damaged (unreadable, too large, not a
// regular file): kept aside with one log line.
bool readStoreFile(const std::string& path, std::string& text) {
    const engine::ReadResult read =
        engine::readRegularFile(path, text, engine::kMaxLibraryBytes * 4);
    if (read == engine::ReadResult::Ok)
        return true;
    // A missing file is the ordinary first start, so it is neither logged nor moved.
    if (read != engine::ReadResult::Missing) {
        const std::string aside = engine::moveAside(path);
        engine::log(engine::LogPriority::Warn, "online",
                    path + ": " + engine::describe(read, engine::kMaxLibraryBytes * 4) +
                        (aside.empty() ? "" : "; kept aside as " + aside));
    }
    text.clear();
    return false;
}

// For text that was read but not understood. It is moved away because the next save writes under
// the same name and would replace it.
void damaged(const std::string& path, const std::string& why) {
    const std::string aside = engine::moveAside(path);
    engine::log(engine::LogPriority::Warn, "online",
                path + ": " + why + "; starting afresh" +
                    (aside.empty() ? "" : " (kept aside as " + aside + ")"));
}

bool parseNumber(std::string_view text, uint64_t& out) {
    if (text.empty())
        return false;
    // The whole text must be digits that fit: "12x" stops early, "-1" is no unsigned number, and
    // too large a value sets an error.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A value kept on one line: no line breaks in it.
bool oneLine(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

OnlinePlayer loadPlayer(const std::string& folder) {
    const std::string path = pathIn(folder, kPlayerFile);
    std::string text;
    if (!readStoreFile(path, text))
        return {};
    OnlinePlayer p;
    size_t start = 0;
    bool header = false;
    while (start < text.size()) {
        // A last line without a newline is still read: find gives npos, and min turns that into
        // the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!header) {
            header = line == "zelvor online player 1";
            if (!header)
                break;
            continue;
        }
        // Only the first space splits, so "name Ann Lee" gives the value "Ann Lee". Unknown keys
        // are skipped.
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, space);
        const std::string value(line.substr(space + 1));
        if (key == "server")
            p.server = value;
        else if (key == "player")
            p.id = value;
        else if (key == "token")
            p.token = value;
        else if (key == "name")
            p.name = value;
    }
    if (!header || !p.valid()) {
        damaged(path, "not a player file");
        return {};
    }
    return p;
}

bool savePlayer(const engine::FileUtils& files, const OnlinePlayer& player) {
    // A line break inside a value would end its line early, and loadPlayer would read the rest as
    // another key.
    if (!player.valid() || !oneLine(player.server) || !oneLine(player.id) ||
        !oneLine(player.token) || !oneLine(player.name)) {
        return false;
    }
    const std::string text = "zelvor online player 1\nserver " + player.server + "\nplayer " +
                             player.id + "\ntoken " + player.token + "\nname " + player.name + "\n";
    // The token is the player's only credential: for its owner's eyes alone.
    return files.writeWritableFile(kPlayerFile, text, nullptr, 0600);
}

bool forgetPlayer(const engine::FileUtils& files) {
    if (files.isWritableReadOnly())
        return false;
    const std::string path = pathIn(files.getWritablePath(), kPlayerFile);
    std::string text;
    if (!readStoreFile(path, text))
        return true;
    return !engine::moveAside(path).empty();
}

const char* runKindName(RunKind kind) {
    return kind == RunKind::Daily ? "daily" : "best";
}

// "zelvor online queue 1\nnext N\n" then per run
// "run ID KIND DATE|- BYTES\n" and the record's bytes and a newline.
RunQueue loadQueue(const std::string& folder) {
    const std::string path = pathIn(folder, kQueueFile);
    std::string text;
    RunQueue queue;
    if (!readStoreFile(path, text))
        return queue;
    // One bad line drops the whole queue, runs already read included: each record's length tells
    // where the next run line starts, so nothing after a bad one can be placed.
    const auto bad = [&](const std::string& why) {
        damaged(path, why);
        return RunQueue();
    };
    size_t at = 0;
    // The views point into `text`, which must not change while they are in use. Here a line
    // without its newline is refused.
    const auto line = [&](std::string_view& out) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        out = std::string_view(text.data() + at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view l;
    if (!line(l) || l != "zelvor online queue 1")
        return bad("not a queue file");
    if (!line(l) || l.rfind("next ", 0) != 0 || !parseNumber(l.substr(5), queue.nextId))
        return bad("a bad queue header");
    while (at < text.size()) {
        if (!line(l) || l.rfind("run ", 0) != 0)
            return bad("a bad run line");
        std::string_view fields[4];
        std::string_view rest = l.substr(4);
        for (int i = 0; i < 4; ++i) {
            const size_t space = rest.find(' ');
            // "run 3 best - 120" gives "3", "best", "-" and "120". The last field takes all that
            // is left, so a fifth word makes its number fail.
            fields[i] = i == 3 ? rest : rest.substr(0, space);
            if (i < 3) {
                if (space == std::string_view::npos)
                    return bad("a bad run line");
                rest = rest.substr(space + 1);
            }
        }
        QueuedRun run;
        uint64_t bytes = 0;
        // The order matters: `bytes` is compared with what is left before it is subtracted, or the
        // unsigned result would wrap. With 10 bytes left, a record of 9 and its newline fits; one
        // of 10 does not.
        if (!parseNumber(fields[0], run.id) || !parseNumber(fields[3], bytes) ||
            (fields[1] != "best" && fields[1] != "daily") || bytes > text.size() - at ||
            text.size() - at - bytes < 1 || text[at + bytes] != '\n') {
            return bad("a bad run line");
        }
        run.kind = fields[1] == "daily" ? RunKind::Daily : RunKind::Best;
        run.date = fields[2] == "-" ? std::string() : std::string(fields[2]);
        // Taken by count, not by line, so a record may hold newlines itself.
        run.record = text.substr(at, bytes);
        at += bytes + 1;
        // Keeps the next id above those in the queue: "next 3" with a run 5 becomes 6.
        if (run.id >= queue.nextId)
            queue.nextId = run.id + 1;
        queue.runs.push_back(std::move(run));
    }
    return queue;
}

bool saveQueue(const engine::FileUtils& files, const RunQueue& queue) {
    std::string text = "zelvor online queue 1\nnext " + std::to_string(queue.nextId) + "\n";
    for (const QueuedRun& run : queue.runs) {
        // A space or line break would upset the fields of the run line, so such a date is written
        // as "-", which loads as empty.
        const std::string date =
            run.date.empty() || !oneLine(run.date) || run.date.find(' ') != std::string::npos
                ? std::string("-")
                : run.date;
        text += "run " + std::to_string(run.id) + " " + runKindName(run.kind) + " " + date + " " +
                std::to_string(run.record.size()) + "\n" + run.record + "\n";
    }
    return files.writeWritableFile(kQueueFile, text);
}

}  // namespace zelvor
