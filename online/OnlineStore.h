#pragma once
// What the game keeps of its online life in its data folder, each file
// replaced atomically: the player it registered as (with its token, readable
// by its owner alone) and the queue of runs not yet taken by the server.
// A damaged file is kept aside and reads as empty.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class FileUtils;
}

namespace zelvor {

inline constexpr const char* kPlayerFile = "online-player.txt";
inline constexpr const char* kQueueFile = "online-queue.txt";
// The most runs the queue keeps; past it the oldest best run makes room
// (a newer best beats it anyway).
inline constexpr size_t kMaxQueuedRuns = 32;

struct OnlinePlayer {
    std::string server;  // the server that knows this player
    std::string id;
    std::string token;
    std::string name;
    bool valid() const { return !server.empty() && !id.empty() && !token.empty(); }
};

// Read from the data folder `folder`: empty when there is no file (or it
// was damaged: then kept aside). Written through `files`, the data folder's
// one way in, so a folder another game holds is never written.
OnlinePlayer loadPlayer(const std::string& folder);
bool savePlayer(const engine::FileUtils& files, const OnlinePlayer& player);
// The player is forgotten (the server no longer knows its token).
bool forgetPlayer(const engine::FileUtils& files);

enum class RunKind { Best, Daily };
const char* runKindName(RunKind kind);

struct QueuedRun {
    uint64_t id = 0;  // in the order queued, never reused
    RunKind kind = RunKind::Best;
    std::string date;  // a daily try's day; empty for a best run
    std::string record;
};

struct RunQueue {
    uint64_t nextId = 1;
    std::vector<QueuedRun> runs;  // oldest first
};

RunQueue loadQueue(const std::string& folder);
bool saveQueue(const engine::FileUtils& files, const RunQueue& queue);

}  // namespace zelvor
