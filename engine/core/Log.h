#pragma once
// One log line with a priority and a tag. The sink is the process's stderr
// unless a test or the runner installs its own.

#include <functional>
#include <string>

namespace engine {

enum class LogPriority { Debug, Info, Warn, Error };

void log(LogPriority priority, const std::string& tag, const std::string& message);
// The line the default sink writes, without its newline: "W/tag: message".
std::string formatLogLine(LogPriority priority, const std::string& tag, const std::string& message);

using LogSink =
    std::function<void(LogPriority, const std::string& tag, const std::string& message)>;
// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// A call that can only be a programming mistake (adding a child that has a
// parent, running an action on a node being destroyed). A debug build stops
// at once, where the mistake is; a release build writes one error line the
// first time `once` is seen clear, then carries on without the call.
void reportMisuse(bool& once, const std::string& tag, const std::string& what);

// Lines below this priority are dropped before any sink sees them (Debug, all
// lines, unless a program says otherwise). Returns the previous threshold.
LogPriority setLogThreshold(LogPriority lowest);

}  // namespace engine
