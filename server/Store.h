#pragma once
// What the server keeps, as operations: players, runs and their queue, the
// boards, shared blocks and their votes. Every operation takes a connection
// from the pool for as long as it runs; every value is bound.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"

namespace zelvor::server {

struct Player {
    std::string id;
    std::string name;
};

struct RunRow {
    std::string id, player, board, status, reason;
    std::optional<int> score, height, diamonds;
    int replays = 0;
};

struct BoardEntry {
    long rank = 0;
    std::string player, name, run;
    int score = 0;
    long long at = 0;
};

struct BoardPage {
    long total = 0;
    std::vector<BoardEntry> entries;
};

struct BlockRow {
    std::string code, name, player;
    std::string playerName;  // the sharer's listed name (read, never written)
    int height = 0, fewestTaps = 0, up = 0, down = 0;
    long long created = 0;
};

// What a replay made of a run.
struct RunVerdict {
    bool verified = false;
    int score = 0, height = 0, diamonds = 0;
    std::string reason;  // when rejected
};

class Store {
  public:
    // `engine`: the store of the engine's thread, on connections of its own.
    explicit Store(Database& db, bool engine = false) : db_(db), engine_(engine) {}

    // --- players
    // A new player: its id and token (only the token's hash is kept).
    std::pair<Player, std::string> createPlayer(const std::string& name);
    std::optional<Player> playerForToken(const std::string& token);

    // --- runs
    enum class Submitted { Queued, Again, QueueFull };
    struct Submission {
        Submitted what = Submitted::Queued;
        RunRow run;
    };
    // Keeps a run in the queue (committed before it returns), or finds the
    // same record sent before by the same player.
    Submission submitRun(const std::string& player, const std::string& record,
                         const std::string& board, long queueLimit);
    std::optional<RunRow> run(const std::string& id);
    std::optional<std::string> record(const std::string& id);
    long queued();
    // Claims the oldest queued run that no one else is replaying, replays it
    // with `replay` and keeps the verdict, committed; false when none waits.
    // On PostgreSQL the claim is a row lock held until the verdict commits,
    // so a worker that dies gives its run back at once; on SQLite one
    // process replays.
    bool replayNext(const std::function<RunVerdict(const std::string& record)>& replay);

    // --- boards
    BoardPage board(const std::string& board, long limit, long offset);
    // The page of `limit` entries with the player's in the middle; nullopt
    // when the player has no entry on the board.
    std::optional<BoardPage> boardAround(const std::string& board, const std::string& player,
                                         long limit);

    // --- blocks
    std::optional<BlockRow> block(const std::string& code);
    std::optional<std::string> blockFile(const std::string& code);
    // False when the code was there already (the row is left as it was).
    bool addBlock(const BlockRow& row, const std::string& file);
    std::pair<long, std::vector<BlockRow>> blocks(bool top, long limit, long offset);
    // The player's vote replaces an earlier one; the block's counts after it,
    // or nullopt for no such block.
    std::optional<std::pair<int, int>> vote(const std::string& code, const std::string& player,
                                            bool up);

  private:
    bool sqlite() const { return !db_.postgres(); }
    soci::connection_pool& pool() { return engine_ ? db_.workerPool() : db_.pool(); }
    Database& db_;
    bool engine_;
};

}  // namespace zelvor::server
