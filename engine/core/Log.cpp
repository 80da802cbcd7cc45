/*
 * Drops lines below a shared threshold and hands the rest to the installed sink, or formatted to
 * stderr when there is none; both settings live in function-local statics for the whole process.
 */
#include "engine/core/Log.h"

#include <cassert>
#include <cstdio>
#include <utility>

namespace engine {

namespace {
// Built on first use, so a line logged while another file's globals are being constructed still
// finds it ready.
LogSink& sink() {
    static LogSink s;
    return s;
}
LogPriority& threshold() {
    static LogPriority lowest = LogPriority::Debug;
    return lowest;
}
const char* priorityName(LogPriority p) {
    switch (p) {
        case LogPriority::Debug:
            return "D";
        case LogPriority::Info:
            return "I";
        case LogPriority::Warn:
            return "W";
        case LogPriority::Error:
            return "E";
    }
    return "?";
}
}  // namespace

void log(LogPriority priority, const std::string& tag, const std::string& message) {
    // Compares by enumerator order: with the threshold at Warn, Info is dropped and Warn passes.
    if (priority < threshold())
        return;
    if (sink()) {
        sink()(priority, tag, message);
        return;
    }
    std::fprintf(stderr, "%s\n", formatLogLine(priority, tag, message).c_str());
}

std::string formatLogLine(LogPriority priority, const std::string& tag,
                          const std::string& message) {
    return std::string(priorityName(priority)) + "/" + tag + ": " + message;
}

void reportMisuse(bool& once, const std::string& tag, const std::string& what) {
    if (!once)
        log(LogPriority::Error, tag, what + " (a mistake in the code; ignored)");
    once = true;
    // A negated string literal is false, so this fails whenever asserts are compiled in; the line
    // is logged first because the abort ends the process.
    assert(!"a call that can only be a mistake; see the line above");
}

LogSink setLogSink(LogSink s) {
    return std::exchange(sink(), std::move(s));
}

LogPriority setLogThreshold(LogPriority lowest) {
    return std::exchange(threshold(), lowest);
}

}  // namespace engine
