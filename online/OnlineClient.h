#pragma once
// The game's side of playing together: the player it registered as, the runs
// it sends to be proven (queued in the data folder until the server has taken
// them), the boards and the day's climb. Everything goes through the engine's
// HttpClient and is heard in later frames; nothing here ever waits. Screens
// read its state every frame; none of them is told anything directly, so a
// screen may come and go while a request is out.
//
// The host makes one only when a server is set; without it nothing online
// shows and nothing is sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/net/HttpClient.h"
#include "online/OnlineStore.h"

namespace zelvor {

class SharedBlocks;

// What the network did, for the runner's trace.
struct OnlineEvent {
    // "register", "submit", "status", "board", "daily", "record", "watch"
    std::string action;
    int status = 0;      // the HTTP status; 0 when no answer came
    std::string detail;  // a short word or line: "queued", "verified", the error
};

enum class BoardKind { AllTime, Today };

// Where the host keeps the run being played (its recorder), so that a daily
// try can be sent as a record of its own.
class RunKeeper {
  public:
    virtual ~RunKeeper() = default;
    // The play scene has just been started afresh from `seed`: what is kept
    // from now on is a run of its own whose first frame is the next one.
    virtual void freshStart(uint32_t seed) = 0;
    // The run since its start as a record ending with `score`; "" when
    // nothing is being kept.
    virtual std::string recordSoFar(int score) = 0;
};

struct BoardEntry {
    long long rank = 0;
    std::string player;
    std::string name;
    long long score = 0;
    std::string run;
    std::string at;
};

struct BoardPage {
    bool loading = false;
    bool loaded = false;
    std::string error;  // one short line when the last request failed
    std::string date;   // Today: the day it lists
    long long total = 0;
    int offset = 0;
    std::vector<BoardEntry> entries;
    std::optional<BoardEntry> you;  // the player's own row, wherever it is
};

// 5120 as "5,120".
std::string groupedNumber(long long n);
// What a server sent, made fit for a screen: one line of at most 80 bytes.
std::string shortLine(const std::string& text);
// Only plain ids go into a path: 1 to 64 letters, digits, '-' and '_'.
bool plainId(const std::string& id);
// The rows of a JSON array that `read` makes sense of (it returns false for
// the others), at most `most` of them.
template <typename Row, typename Read>
std::vector<Row> readRows(const engine::JsonValue& array, size_t most, Read read) {
    std::vector<Row> rows;
    for (const engine::JsonValue& v : array.items()) {
        if (rows.size() >= most)
            break;
        Row row;
        if (read(v, row))
            rows.push_back(std::move(row));
    }
    return rows;
}

class OnlineClient {
  public:
    struct Setup {
        std::string server;  // "http://127.0.0.1:8000", without a trailing '/'
        // The data folder's keeper: the player and the queue are read from
        // its folder and written through it (never while another game holds it).
        const engine::FileUtils* files = nullptr;
        std::string name;   // a name given up front (--player), used without asking
        std::string today;  // the UTC date to play ("YYYY-MM-DD"); empty: the clock's
    };
    // Rows on a board page.
    static constexpr int kPageRows = 8;

    OnlineClient(engine::HttpClient& http, Setup setup);
    ~OnlineClient();
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    void setEventObserver(std::function<void(const OnlineEvent&)> fn) { observer_ = std::move(fn); }

    // Reads the player and the queue, asks for the day's climb and sends what
    // the queue holds.
    void start();
    // After every frame: starts the fresh scene asked for, and sends what is due again (a failed
    // send waits a while, longer each time, or as long as the server's Retry-After says).
    void tick();

    const std::string& server() const { return setup_.server; }
    // The platform says the network is back: what waits after a failed send
    // goes at the next frame rather than at the end of its wait.
    void networkBack();

    // --- the player
    bool hasPlayer() const { return player_.valid(); }
    const std::string& playerName() const { return player_.name; }
    const std::string& playerId() const { return player_.id; }
    // True when an online action waits for the player to choose a name.
    bool needsName() const { return needsName_; }
    // A registration is out, its answer not come yet.
    bool isRegistering() const { return registering_; }
    // Why the last registration failed ("" when none did).
    const std::string& registerError() const { return registerError_; }
    // Why the last name was not taken ("" when none was refused).
    const std::string& nameError() const { return nameError_; }
    // Registers under `name` (trimmed); what waited for a player goes on then.
    void chooseName(const std::string& name);
    // Called by an online action that needs a player: registers with the name
    // given up front, or asks for one.
    void ensurePlayer();

    // --- runs
    // Keeps the record in the queue (in the data folder) and sends it.
    void submit(const std::string& record, RunKind kind, const std::string& date = {});
    // One short line on what happened to the last run sent ("" before any).
    const std::string& submissionLine() const { return line_; }
    size_t queuedRuns() const { return queue_.runs.size(); }
    const RunQueue& queue() const { return queue_; }

    // --- the run being played (plain: the host owns it)
    void setRunKeeper(RunKeeper* keeper) { keeper_ = keeper; }
    // Starts a new play scene from `seed` (no transition), as the runner's
    // `--scene play --seed` starts one: made after this frame, it runs from
    // the next.
    void startAfresh(uint32_t seed);
    // The day's climb: every try starts the play scene from the day's seed.
    void startDailyTry();
    // Back to ordinary runs, from a fresh seed.
    void leaveDaily(uint32_t seed);
    bool inDaily() const { return daily_mode_; }
    // The game over of a run: a daily try is sent as its record.
    void runEnded(int score);
    // A best run kept by the host's recorder (sent unless it is the very
    // record a daily try just sent).
    void bestRunKept(const std::string& record);

    // --- the daily climb
    // The day's date and seed: the server's once it has said, else from the
    // clock (offline, the seed is the same function of the date).
    const std::string& today() const { return today_; }
    uint32_t todaySeed() const;

    // --- boards
    void requestBoard(BoardKind kind, int offset);
    const BoardPage& board(BoardKind kind) const {
        return kind == BoardKind::AllTime ? allTime_ : daily_;
    }

    // --- a listed run's record, for watching it
    void requestRecord(const std::string& run);
    // The record once it has come (then `recordRun()` is its run), else empty.
    const std::string& record() const { return record_; }
    const std::string& recordRun() const { return recordRun_; }
    const std::string& recordError() const { return recordError_; }
    bool recordLoading() const { return recordLoading_; }

    // --- watching a listed run
    // Where the boards were when a row was chosen, to open them there again.
    struct BoardsPlace {
        BoardKind tab = BoardKind::AllTime;
        int offset = 0;
        int row = 0;
    };
    struct WatchRecord {
        std::string record, name;
    };
    // Fetches the run of `entry` to watch; the host plays it once it has come.
    void watch(const BoardEntry& entry, BoardsPlace from);
    // The record asked for, once, when it has come (the host takes it).
    std::optional<WatchRecord> takeWatch();
    // Whose run is being fetched ("" when none).
    const std::string& watchFetching() const { return watchWanted_ ? watchName_ : none_; }
    // One short line on why the last row could not be watched ("" when it could).
    const std::string& watchLine() const { return watchLine_; }
    // The host could not play the record (another version, another library...).
    void watchRefused(const std::string& why);
    // The host started or left the watch (for the trace).
    void watchEvent(const std::string& detail) { report("watch", 0, detail); }
    // After the watch: a fresh start screen from `seed` (the day's seed in
    // the daily climb) with the boards open where they were.
    void leaveWatch(uint32_t seed);
    // --- the editor's shared blocks, and what they need of the client
    SharedBlocks& sharedBlocks() { return *blocks_; }
    engine::HttpRequest requestTo(const std::string& method, const std::string& path) const {
        return request(method, path);
    }
    // Sends `r`, with the player's token when `asPlayer` and there is a player.
    void sendRequest(engine::HttpRequest r, bool asPlayer, engine::HttpCallback done);
    // One line on why an answer is no success.
    static std::string failureLine(const engine::HttpResponse& r) { return errorOf(r); }
    void noteEvent(const std::string& action, int status, const std::string& detail) {
        report(action, status, detail);
    }

  private:
    engine::HttpRequest request(const std::string& method, const std::string& path) const;
    void report(const std::string& action, int status, const std::string& detail);
    void send(const std::string& method, const std::string& path, std::string body,
              std::function<void(const engine::HttpResponse&)> done, bool auth);
    void registerPlayer(const std::string& name);
    void sendNext();
    void pollStatus(const std::string& run, RunKind kind, const std::string& date, int left);
    void fetchRank(RunKind kind, const std::string& date);
    void retryLater(const engine::HttpResponse& r);
    void setLine(const std::string& line);
    void makeFreshScene(uint32_t seed);
    static std::string errorOf(const engine::HttpResponse& r);

    engine::HttpClient& http_;
    Setup setup_;
    RunKeeper* keeper_ = nullptr;
    bool daily_mode_ = false;
    std::optional<uint32_t> freshSeed_;
    std::string lastSubmitted_;
    std::function<void(const OnlineEvent&)> observer_;
    OnlinePlayer player_;
    RunQueue queue_;
    bool started_ = false;
    bool registering_ = false;
    bool needsName_ = false;
    std::string nameError_;
    std::string registerError_;
    bool sending_ = false;
    long frame_ = 0;
    long retryAt_ = 0;  // the frame a waiting queue is sent again; 0: not waiting
    int failures_ = 0;  // in a row, for the wait before the next try
    long pollAt_ = 0;   // a run's status asked again at this frame
    std::function<void()> poll_;
    std::string line_;
    std::string today_;
    std::optional<uint32_t> serverSeed_;
    BoardPage allTime_, daily_;
    std::string record_, recordRun_, recordError_;
    bool recordLoading_ = false;
    bool watchWanted_ = false;
    std::string watchName_, watchLine_;
    const std::string none_;
    BoardsPlace watchPlace_;
    std::optional<BoardsPlace> reopenBoards_;
    std::unique_ptr<SharedBlocks> blocks_;
};

}  // namespace zelvor
