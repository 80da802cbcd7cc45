/*
 * Turns the text form of scripted input into events, hands them to the director frame by frame,
 * and writes single events back as script lines. readInputScript loads a file and passes its text
 * to parseInputScript, which cuts it into lines, lets parseLine append at most one event for each,
 * and sorts the events by frame once the last line is read. queueFrame then walks the sorted
 * events with a cursor, so it depends on that sort and on frames being asked for in increasing
 * order. Errors travel up as strings, where empty means success.
 */
#include "host/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/AtomicFile.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "host/Options.h"
#include "host/Trace.h"

namespace zelvor::host {

namespace {

constexpr const char* kBlanks = " \t";
constexpr const char* kKeyNames =
    "A-Z 0-9 SPACE ALT CTRL SHIFT ESC ENTER DEL BACKSPACE HOME END LEFT RIGHT UP DOWN PAGEUP "
    "PAGEDOWN F1 F11 PLUS MINUS SLASH";

// An empty or all-blank view comes back empty. The result points into the caller's characters, so
// it lasts only as long as they do.
std::string_view trimRight(std::string_view s) {
    const size_t end = s.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view trimLeft(std::string_view s) {
    const size_t start = s.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// Splits off the next blank-separated word.
std::string_view nextWord(std::string_view& rest) {
    rest = trimLeft(rest);
    const size_t end = rest.find_first_of(kBlanks);
    // For the last word end is npos and substr takes all that is left. The blank after a word
    // stays at the front of rest until the next call trims it; once rest has run out the word is
    // empty, which callers read as missing.
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return word;
}

bool parseFrame(std::string_view word, long& frame) {
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    // The whole word must be used up: "12a" stops ptr at the 'a' and fails, though frame already
    // holds 12 by then, so a caller must not use frame after false. A number too large for a long
    // fails through ec.
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), frame);
    return ec == std::errc() && ptr == word.data() + word.size() && frame >= 1 &&
           frame <= kMaxFrames;
}

bool parseCoordinate(std::string_view word, float& out) {
    if (word.empty())
        return false;
    double value = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // from_chars takes no leading '+'; a plain number is what we write anyway.
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars reads "inf" and "nan" as numbers, hence isfinite. A NaN would also slip past the
    // size check below, since comparing it with 1e7 is false.
    if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(value)) {
        return false;
    }
#else
    // Without a float from_chars: strtod, held to what from_chars would take
    // (no sign '+', no blanks, no hexadecimal).
    if (word.find_first_not_of("0123456789.-eE") != std::string_view::npos ||
        (word[0] != '-' && word[0] != '.' && (word[0] < '0' || word[0] > '9'))) {
        return false;
    }
    // strtod needs a terminating zero, which a view into the middle of the script does not have.
    const std::string text(word);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "1.2.3" passes the character check above but stops strtod after "1.2", so the end pointer
    // must be compared too.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return false;
#endif
    // Far beyond any window, and beyond what a float holds exactly.
    if (std::fabs(value) > 1e7)
        return false;
    // Written only after the last check, so a refused word leaves out as the caller had it.
    out = static_cast<float>(value);
    return true;
}

// Well-formed UTF-8 without overlong forms, surrogates or code points past
// U+10FFFF: what a text box may be given.
bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only begin overlong forms, so starting the range at C2 already rules
            // those out, and two-byte sequences need no check of cp later.
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop reads s[i + j]. E2 82 at the very end gives 0 + 2 >= 2 and is
        // refused instead of being read past the view.
        if (i + extra >= s.size())
            return false;  // cut short
        for (int j = 1; j <= extra; ++j) {
            const unsigned char d = static_cast<unsigned char>(s[i + j]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds its low six bits. E2 82 AC goes from 0x02 to 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone does not rule out overlong forms after E0 or F0, surrogates after ED
        // or values too high after F4, so the decoded number decides. E0 80 80 decodes to 0, below
        // 0x800, and is refused.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

bool hasControlCharacters(std::string_view s) {
    // Bytes from 0x80 up pass, as they belong to UTF-8 characters and are isUtf8's to judge.
    // Without the cast a signed char would make them negative and so count them as below 0x20.
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7f;
    });
}

}  // namespace

struct InputScriptParser {
    // Events of one frame keep their order in the script.
    static void sortByFrame(InputScript& script) {
        // The script may give its frames in any order. A plain sort could swap a down and an up of
        // the same frame, and the director would then get the release before the press.
        std::stable_sort(
            script.events_.begin(), script.events_.end(),
            [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    }

    // Empty when the line is good (or holds no event); else what is wrong.
    static std::string parseLine(std::string_view raw, int lineNumber, InputScript& script) {
        // trimRight does not count '\r' as a blank, so if left in place it would make the control
        // character check refuse the line, unless a comment had cut it off.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);  // CRLF files
        // Without a '#' find gives npos and the whole line is kept. The cut comes before the other
        // checks, so a comment may hold any bytes at all.
        std::string_view line = raw.substr(0, raw.find('#'));
        line = trimRight(line);
        if (trimLeft(line).empty())
            return {};
        if (hasControlCharacters(line))
            return "control characters in the line";

        // Filled in word by word and moved into the script only when its line has proved good; a
        // return with an error drops it.
        ScriptEvent event;
        event.line = lineNumber;
        std::string_view rest = line;
        const std::string_view frameWord = nextWord(rest);
        if (!parseFrame(frameWord, event.frame)) {
            return "the line must start with a frame number from 1 to " +
                   std::to_string(kMaxFrames) + ", not " + quoted(std::string(frameWord));
        }
        const std::string_view what = nextWord(rest);
        if (what == "background") {
            event.kind = ScriptEvent::Kind::Background;
            if (const std::string_view extra = nextWord(rest); !extra.empty()) {
                return "unexpected " + quoted(std::string(extra)) + " after the event";
            }
            script.events_.push_back(std::move(event));
            return {};
        }
        if (what == "text") {
            // The text is the whole rest of the line with its inner blanks: "5 text a  b" types "a
            // b". Blanks after it went with the trimRight above.
            const std::string_view text = trimLeft(rest);
            if (text.empty())
                return "text needs something to type";
            if (!isUtf8(text))
                return "the text is not valid UTF-8";
            event.kind = ScriptEvent::Kind::Text;
            event.text = std::string(text);
            script.events_.push_back(std::move(event));
            return {};
        }
        if (what == "drop") {
            const std::string_view file = trimLeft(rest);
            if (file.empty())
                return "drop needs the path of the file dropped";
            if (!isUtf8(file))
                return "the path is not valid UTF-8";
            event.kind = ScriptEvent::Kind::Drop;
            event.text = std::string(file);
            script.events_.push_back(std::move(event));
            return {};
        }
        if (what == "wheel" || what == "hover") {
            const bool wheel = what == "wheel";
            event.kind = wheel ? ScriptEvent::Kind::Wheel : ScriptEvent::Kind::Hover;
            std::string_view words[4];
            const int count = wheel ? 4 : 2;
            for (int i = 0; i < count; ++i)
                words[i] = nextWord(rest);
            // nextWord gives empty words once the line has run out, so if the last word wanted is
            // there, those before it are too.
            if (words[count - 1].empty())
                return wheel ? "wheel needs <dx> <dy> <x> <y>" : "hover needs <x> <y>";
            float values[4] = {};
            for (int i = 0; i < count; ++i)
                if (!parseCoordinate(words[i], values[i]))
                    return "bad number " + quoted(std::string(words[i]));
            // "10 wheel 0 -1 480 320" gives values {0, -1, 480, 320}: scroll becomes (0, -1) and
            // point (480, 320).
            if (wheel) {
                event.scroll = engine::Vec2(values[0], values[1]);
                event.point = engine::Vec2(values[2], values[3]);
            } else {
                event.point = engine::Vec2(values[0], values[1]);
            }
            if (const std::string_view extra = nextWord(rest); !extra.empty()) {
                return "unexpected " + quoted(std::string(extra)) + " after the event";
            }
            script.events_.push_back(std::move(event));
            return {};
        }
        // The kinds without a phase have returned by now. An unknown event gets this far as well
        // and is refused in the last else below.
        const std::string_view phase = nextWord(rest);
        if (what == "touch") {
            if (phase == "down") {
                event.kind = ScriptEvent::Kind::TouchDown;
            } else if (phase == "move") {
                event.kind = ScriptEvent::Kind::TouchMove;
            } else if (phase == "up") {
                event.kind = ScriptEvent::Kind::TouchUp;
            } else if (phase == "cancel") {
                event.kind = ScriptEvent::Kind::TouchCancel;
            } else {
                return "touch wants down, move, up or cancel, not " + quoted(std::string(phase));
            }
            const std::string_view xWord = nextWord(rest);
            const std::string_view yWord = nextWord(rest);
            if (xWord.empty() || yWord.empty())
                return "touch needs two coordinates <x> <y>";
            if (!parseCoordinate(xWord, event.point.x)) {
                return "bad x coordinate " + quoted(std::string(xWord));
            }
            if (!parseCoordinate(yWord, event.point.y)) {
                return "bad y coordinate " + quoted(std::string(yWord));
            }
            if (const std::string_view idWord = nextWord(rest); !idWord.empty()) {
                // Without this word event.id keeps its default 0. from_chars takes a '-', so "-1"
                // is read and then turned away by the range check, while "7x" fails because ptr
                // stops at the x. The range also makes the later cast to int exact.
                long id = -1;
                auto [ptr, ec] = std::from_chars(idWord.data(), idWord.data() + idWord.size(), id);
                if (ec != std::errc() || ptr != idWord.data() + idWord.size() || id < 0 ||
                    id > kMaxTouchId) {
                    return "the touch id after <x> <y> is a whole number from 0 to " +
                           std::to_string(kMaxTouchId) + ", not " + quoted(std::string(idWord));
                }
                event.id = static_cast<int>(id);
            }
        } else if (what == "key") {
            if (phase == "down") {
                event.kind = ScriptEvent::Kind::KeyDown;
            } else if (phase == "up") {
                event.kind = ScriptEvent::Kind::KeyUp;
            } else {
                return "key wants down or up, not " + quoted(std::string(phase));
            }
            const std::string_view name = nextWord(rest);
            if (name.empty())
                return std::string("key needs a key name (") + kKeyNames + ")";
            event.key = engine::keyCodeFromName(std::string(name));
            if (event.key == engine::KeyCode::Unknown) {
                return "unknown key name " + quoted(std::string(name)) + " (keys: " + kKeyNames +
                       ")";
            }
        } else {
            return "unknown event " + quoted(std::string(what)) +
                   " (touch, key, text, wheel, hover, drop or background)";
        }
        // Only touch and key reach this point, perhaps with words left over: "5 key down A B" is
        // refused here for the B.
        if (const std::string_view extra = nextWord(rest); !extra.empty()) {
            return "unexpected " + quoted(std::string(extra)) + " after the event";
        }
        script.events_.push_back(std::move(event));
        return {};
    }
};

// Gives either the full script or an error with an empty script: events of the good lines before a
// bad one are thrown away. Lines are numbered from 1, blank and comment lines included, so that
// the number in a message matches an editor's.
InputScriptResult parseInputScript(std::string_view text) {
    InputScriptResult result;
    int lineNumber = 0;
    size_t start = 0;
    // start may equal the size, which is the empty line after a final newline. "1 background\n"
    // has its newline at 12 and size 13, so the second round sees an empty line at 13 and breaks.
    // An empty text takes the same way to an empty script without an error.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        ++lineNumber;
        const std::string_view line = text.substr(start, end - start);
        if (std::string error = InputScriptParser::parseLine(line, lineNumber, result.script);
            !error.empty()) {
            result.error = "line " + std::to_string(lineNumber) + ": " + error + ": " +
                           quoted(std::string(trimRight(line.substr(0, line.find('\r')))));
            result.script = InputScript();
            return result;
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    // parseLine appends in script order, and the cursor of queueFrame would lose events that stand
    // behind a later frame.
    InputScriptParser::sortByFrame(result.script);
    return result;
}

InputScriptResult readInputScript(const std::string& path) {
    std::error_code ec;
    // With an error_code the check does not throw; if it fails it says false, and the read below
    // reports the trouble.
    if (std::filesystem::is_directory(path, ec)) {
        InputScriptResult result;
        result.error = "--input " + quoted(path) + ": a folder, not a file";
        return result;
    }
    std::string text;
    const engine::ReadResult read = engine::readRegularFile(path, text, engine::kMaxStoreBytes);
    if (read != engine::ReadResult::Ok) {
        InputScriptResult result;
        result.error = "--input " + quoted(path) + ": " +
                       (read == engine::ReadResult::Failed || read == engine::ReadResult::Missing
                            ? "cannot read it (" + std::string(std::strerror(errno)) + ")"
                            : engine::describe(read, engine::kMaxStoreBytes));
        return result;
    }
    InputScriptResult result = parseInputScript(text);
    if (!result.ok())
        result.error = "--input " + quoted(path) + ": " + result.error;
    return result;
}

// Must use the words parseLine looks for, so a new kind of event needs a case here, in parseLine
// and in queueFrame.
std::string scriptLine(const ScriptEvent& e) {
    // Coordinates as the shortest text of the double the float widens to:
    // read back as a double and narrowed, that is the float again, exactly.
    auto number = [](float v) {
        // v == 0 holds for negative zero as well, so that is written as 0 and not as -0.
        const double wide = v == 0 ? 0.0 : static_cast<double>(v);
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, wide);
        return ec == std::errc() ? std::string(buffer, end) : std::string("0");
#else
        if (std::isnan(wide))
            return std::string("nan");
        if (std::isinf(wide))
            return std::string(wide < 0 ? "-inf" : "inf");
        return shortestDoubleText(wide);
#endif
    };
    const std::string frame = std::to_string(e.frame) + " ";
    auto touch = [&](const char* phase) {
        std::string line =
            frame + "touch " + phase + " " + number(e.point.x) + " " + number(e.point.y);
        // parseLine gives a touch without an id the id 0, so leaving it out reads back the same.
        if (e.id != 0)
            line += " " + std::to_string(e.id);
        return line;
    };
    switch (e.kind) {
        case ScriptEvent::Kind::TouchDown:
            return touch("down");
        case ScriptEvent::Kind::TouchMove:
            return touch("move");
        case ScriptEvent::Kind::TouchUp:
            return touch("up");
        case ScriptEvent::Kind::TouchCancel:
            return touch("cancel");
        case ScriptEvent::Kind::KeyDown:
        case ScriptEvent::Kind::KeyUp: {
            const std::string name = engine::keyCodeName(e.key);
            if (name.empty())
                return {};
            return frame + "key " + (e.kind == ScriptEvent::Kind::KeyDown ? "down " : "up ") + name;
        }
        case ScriptEvent::Kind::Text: {
            // Any blank at either end would be trimmed when the line is read back, so the sizes
            // are compared: " hi" has 3 characters and 2 after trimming, and gives an empty
            // string.
            const std::string_view text = trimRight(trimLeft(e.text));
            if (text.empty() || text.size() != e.text.size() ||
                e.text.find('#') != std::string::npos || hasControlCharacters(e.text) ||
                !isUtf8(e.text)) {
                return {};
            }
            return frame + "text " + e.text;
        }
        case ScriptEvent::Kind::Wheel:
            return frame + "wheel " + number(e.scroll.x) + " " + number(e.scroll.y) + " " +
                   number(e.point.x) + " " + number(e.point.y);
        case ScriptEvent::Kind::Hover:
            return frame + "hover " + number(e.point.x) + " " + number(e.point.y);
        case ScriptEvent::Kind::Background:
            return frame + "background";
        case ScriptEvent::Kind::Drop:
            if (e.text.empty() || trimLeft(e.text).size() != e.text.size() ||
                trimRight(e.text).size() != e.text.size() ||
                e.text.find('#') != std::string::npos || hasControlCharacters(e.text))
                return {};
            return frame + "drop " + e.text;
    }
    return {};
}

void InputScript::queueFrame(long frame, engine::Director& director, engine::Application* app) {
    // The cursor only moves forward. With events at 3, 5, 5 and 8, a call for frame 5 skips the 3,
    // queues both 5s and stops at the 8; a second call for 5 queues nothing. add() does not sort,
    // so events added out of frame order would be passed over here.
    while (next_ < events_.size() && events_[next_].frame < frame)
        ++next_;
    for (; next_ < events_.size() && events_[next_].frame == frame; ++next_) {
        const ScriptEvent& e = events_[next_];
        switch (e.kind) {
            case ScriptEvent::Kind::TouchDown:
                director.queueTouch(engine::TouchPhase::Began, e.id, e.point);
                break;
            case ScriptEvent::Kind::TouchMove:
                director.queueTouch(engine::TouchPhase::Moved, e.id, e.point);
                break;
            case ScriptEvent::Kind::TouchUp:
                director.queueTouch(engine::TouchPhase::Ended, e.id, e.point);
                break;
            case ScriptEvent::Kind::TouchCancel:
                director.queueTouch(engine::TouchPhase::Cancelled, e.id, e.point);
                break;
            case ScriptEvent::Kind::Background:
                // Gone and back between two frames, as a recording saw it.
                if (app) {
                    // Called right here, ahead of the touches and keys of this frame, which only
                    // go into the director's queue. The foreground call comes last so that the
                    // frame runs with the application back in front.
                    app->didEnterBackground();
                    app->willEnterForeground();
                }
                break;
            case ScriptEvent::Kind::KeyDown:
                director.queueKey(e.key, true);
                break;
            case ScriptEvent::Kind::KeyUp:
                director.queueKey(e.key, false);
                break;
            case ScriptEvent::Kind::Text:
                director.queueText(e.text);
                break;
            case ScriptEvent::Kind::Wheel:
                director.queueWheel(e.scroll, e.point);
                break;
            case ScriptEvent::Kind::Hover:
                director.queueMouseMove(e.point);
                break;
            case ScriptEvent::Kind::Drop:
                director.queueFileDrop(e.text);
                break;
        }
    }
}

}  // namespace zelvor::host
