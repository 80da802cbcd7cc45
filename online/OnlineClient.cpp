/*
 * Sends finished runs to the run server, follows their checking, and fetches boards and records to
 * watch. A run goes from submit into a queue saved on disk, then sendNext posts the front one,
 * pollStatus asks until it is decided, and fetchRank turns a proven run into a place on a board.
 * start() must come first, because it loads the player and the queue, and tick() must be called
 * every frame, because retries, status questions and new scenes wait on its frame counter. Without
 * a valid player, sendNext turns to registration, whose success calls sendNext again.
 */
#include "online/OnlineClient.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "common/Helpers.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Json.h"
#include "engine/director/Director.h"
#include "game/Daily.h"
#include "game/GameManager.h"
#include "online/SharedBlocks.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/BoardsLayer.h"
#include "ui/OnlineEntries.h"

namespace zelvor {

namespace {

// Frames (1/60 s) a failed send waits before the next try: 5 s, doubling up to 5 min.
constexpr long kFirstRetryFrames = 5 * 60;
// 18000 frames. It also caps the wait a server asks for in retryLater.
constexpr long kLongestRetryFrames = 5 * 60 * 60;
// A queued run's status is asked after a second, then twice as long each
// time up to half a minute, this many times (about seven minutes in all).
constexpr int kStatusPolls = 18;
constexpr long kFirstStatusPollFrames = 60;
constexpr long kLongestStatusPollFrames = 30 * 60;

constexpr double kTimeoutSeconds = 10;

// Cuts blanks and tabs at both ends only. Text made of nothing else gives an empty string, which
// nameAllowed then refuses.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A name the server takes: 1 to 20 letters, digits, spaces, '-' and '_'.
bool nameAllowed(const std::string& name) {
    if (name.empty() || name.size() > 20)
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '_';
    });
}

// A JSON scalar as text: ids may come as numbers or strings.
std::string idText(const engine::JsonValue* v) {
    if (!v)
        return {};
    if (v->isString())
        return v->asString();
    // Below 9.0e15 a double still holds whole numbers exactly, so the id keeps its digits. 42.0
    // becomes "42", while 1.5 or a negative number gives an empty id.
    if (v->isNumber() && v->asNumber() >= 0 && v->asNumber() < 9.0e15 &&
        v->asNumber() == static_cast<double>(static_cast<long long>(v->asNumber()))) {
        return std::to_string(static_cast<long long>(v->asNumber()));
    }
    return {};
}

// Only rank and score are required. The other fields fall back to an empty text or "?", so a row
// without a name is still listed.
bool readEntry(const engine::JsonValue& v, BoardEntry& e) {
    if (!v.isObject())
        return false;
    const auto rank = v.integer("rank"), score = v.integer("score");
    if (!rank || !score)
        return false;
    e.rank = *rank;
    e.score = *score;
    e.player = idText(v.find("player"));
    e.name = shortLine(v.stringOr("name", "?"));
    e.run = idText(v.find("run"));
    e.at = shortLine(v.stringOr("at", ""));
    return true;
}

// The row of `player` in a board's answer, if it is there; `total` (if
// given) gets the board's length.
std::optional<BoardEntry> ownRow(const engine::HttpResponse& r, const std::string& player,
                                 long long* total = nullptr) {
    if (r.status != 200)
        return std::nullopt;
    const auto body = engine::JsonValue::parse(r.body);
    const engine::JsonValue* entries = body ? body->find("entries") : nullptr;
    if (!entries)
        return std::nullopt;
    // Set before the rows are searched, so the caller learns the length even when the player has
    // no row.
    if (const auto t = body->integer("total"); t && total)
        *total = *t;
    for (const engine::JsonValue& v : entries->items()) {
        BoardEntry e;
        if (readEntry(v, e) && e.player == player)
            return e;
    }
    return std::nullopt;
}

}  // namespace

// Makes server text fit for one line of the screen or the log: at most 80 bytes, with line breaks
// and other control bytes turned into spaces.
std::string shortLine(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= 80)
            break;
        out += c < 0x20 ? ' ' : static_cast<char>(c);
    }
    return out;
}

// Ids are put into request paths without escaping, so one with a slash, a question mark or a space
// must not pass.
bool plainId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::string groupedNumber(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one with
        // 6 left and one with 3 left, giving 1,234,567. The i > 0 test keeps 123 from becoming
        // ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

OnlineClient::OnlineClient(engine::HttpClient& http, Setup setup)
    : http_(http), setup_(std::move(setup)), blocks_(std::make_unique<SharedBlocks>(*this)) {
    // The request paths start with a slash, so the ones at the server's end are dropped to avoid a
    // double slash.
    while (!setup_.server.empty() && setup_.server.back() == '/')
        setup_.server.pop_back();
    today_ = isDate(setup_.today) ? setup_.today : utcDate(std::time(nullptr));
}

OnlineClient::~OnlineClient() {
    // The callbacks of requests still on their way hold this client's pointer, so they are
    // cancelled before its members go.
    http_.cancelAll();
}

// Until the server's daily answer is in, or when it cannot be used, the seed is worked out from
// the date, so the daily climb can be played offline.
uint32_t OnlineClient::todaySeed() const {
    return serverSeed_ ? *serverSeed_ : dailySeed(today_);
}

engine::HttpRequest OnlineClient::request(const std::string& method,
                                          const std::string& path) const {
    engine::HttpRequest r;
    r.method = method;
    r.url = setup_.server + path;
    r.timeoutSeconds = kTimeoutSeconds;
    return r;
}

void OnlineClient::report(const std::string& action, int status, const std::string& detail) {
    if (observer_)
        observer_({action, status, detail});
}

// Tries the most exact reason first: the transport's error when there was no answer, then the
// "error" text of a JSON body, then the bare status number.
std::string OnlineClient::errorOf(const engine::HttpResponse& r) {
    if (!r.answered())
        return shortLine(r.error);
    if (auto body = engine::JsonValue::parse(r.body)) {
        const std::string e = body->stringOr("error", "");
        if (!e.empty())
            return shortLine(e);
    }
    return "the server answered " + std::to_string(r.status);
}

void OnlineClient::send(const std::string& method, const std::string& path, std::string body,
                        std::function<void(const engine::HttpResponse&)> done, bool auth) {
    engine::HttpRequest r = request(method, path);
    r.body = std::move(body);
    // With no valid player the request still goes out, only without the header. The server then
    // decides what to answer.
    if (auth && player_.valid())
        r.headers.emplace_back("Authorization", "Bearer " + player_.token);
    http_.send(std::move(r), std::move(done));
}

// For callers that build the whole request themselves. The token is added under the same rule as
// in send.
void OnlineClient::sendRequest(engine::HttpRequest r, bool asPlayer, engine::HttpCallback done) {
    if (asPlayer && player_.valid())
        r.headers.emplace_back("Authorization", "Bearer " + player_.token);
    http_.send(std::move(r), std::move(done));
}

// Later calls do nothing, so the player and the queue are not read over newer ones in memory.
void OnlineClient::start() {
    if (started_)
        return;
    started_ = true;
    player_ = loadPlayer(setup_.files->getWritablePath());
    // A player of another server is no player here.
    if (player_.valid() && player_.server != setup_.server)
        player_ = OnlinePlayer();
    queue_ = loadQueue(setup_.files->getWritablePath());

    send(
        "GET", "/v1/daily", {},
        [this](const engine::HttpResponse& r) {
            // The detail for an answer other than 200. The branches below replace it for a 200.
            std::string detail = errorOf(r);
            if (r.status == 200) {
                if (auto body = engine::JsonValue::parse(r.body)) {
                    const std::string date = body->stringOr("date", "");
                    const auto seed = body->integer("seed");
                    // The seed must fit in 32 bits before the cast. Date and seed are taken
                    // together or not at all, since a seed from one day with another day's date
                    // would send runs to the wrong board.
                    if (isDate(date) && seed && *seed >= 0 && *seed <= 0xffffffffLL) {
                        today_ = date;
                        serverSeed_ = static_cast<uint32_t>(*seed);
                        detail = date;
                    } else {
                        detail = "not a daily climb";
                    }
                } else {
                    detail = "not JSON";
                }
            }
            report("daily", r.status, detail);
        },
        false);
    // Runs left from an earlier session go out now. Without a player this begins a registration or
    // asks for a name.
    if (!queue_.runs.empty())
        sendNext();
}

void OnlineClient::tick() {
    ++frame_;
    blocks_->tick();
    if (freshSeed_) {
        const uint32_t seed = *freshSeed_;
        // Emptied before the scene is made, so that a fresh start asked for meanwhile is kept for
        // the next tick.
        freshSeed_.reset();
        makeFreshScene(seed);
    }
    if (retryAt_ != 0 && frame_ >= retryAt_) {
        // Zero means no retry is waiting. It is cleared before the send so that a new wait set by
        // a failure is not wiped out.
        retryAt_ = 0;
        sendNext();
    }
    if (pollAt_ != 0 && frame_ >= pollAt_) {
        pollAt_ = 0;
        // The function is moved out before it is called, because pollStatus may store the next
        // question in poll_.
        if (auto poll = std::move(poll_)) {
            poll_ = nullptr;
            poll();
        }
    }
}

// Only brings a waiting retry forward to the next tick. With none waiting there is nothing to
// hurry, and the failure count stays, so another failure still waits longer.
void OnlineClient::networkBack() {
    if (retryAt_ != 0)
        retryAt_ = frame_ + 1;
}

void OnlineClient::ensurePlayer() {
    if (player_.valid() || registering_)
        return;
    const std::string given = trimmed(setup_.name);
    // The name from the setup is used without asking, unless the server has refused one:
    // nameError_ is then set, and sending the same name again would fail the same way.
    if (!given.empty() && nameAllowed(given) && nameError_.empty()) {
        registerPlayer(given);
        return;
    }
    needsName_ = true;
}

void OnlineClient::chooseName(const std::string& name) {
    // One registration at a time: a name box's Enter and its OK, or a blur
    // of the page's field and a tap, may both take the same name.
    if (registering_)
        return;
    const std::string clean = trimmed(name);
    if (!nameAllowed(clean)) {
        nameError_ = "1 to 20 letters, digits, spaces, - or _";
        needsName_ = true;
        return;
    }
    nameError_.clear();
    needsName_ = false;
    // Kept so that ensurePlayer can register again under this name when the server no longer knows
    // the token.
    setup_.name = clean;
    registerPlayer(clean);
}

// Ends in one of three ways: a saved player and the queue moving on, a refused name that the
// player must change, or a later retry. The retry comes back here through sendNext and
// ensurePlayer while a run is waiting.
void OnlineClient::registerPlayer(const std::string& name) {
    registering_ = true;
    send(
        "POST", "/v1/players", "{\"name\":" + engine::jsonQuoted(name) + "}",
        [this, name](const engine::HttpResponse& r) {
            // Cleared before anything else, whatever the answer, or no later registration could
            // begin.
            registering_ = false;
            registerError_.clear();
            if (r.status == 201 || r.status == 200) {
                auto body = engine::JsonValue::parse(r.body);
                OnlinePlayer p;
                p.server = setup_.server;
                p.name = name;
                if (body) {
                    p.id = idText(body->find("player"));
                    p.token = body->stringOr("token", "");
                }
                // The token goes into a header and a file of one line each.
                const bool tokenOk =
                    p.token.size() <= 512 &&
                    std::all_of(p.token.begin(), p.token.end(),
                                [](unsigned char c) { return c > 0x20 && c < 0x7f; });
                // The id is checked here only for line breaks, which would spoil the saved file.
                // fetchRank and requestBoard ask plainId before they put it in a path.
                if (p.valid() && tokenOk && p.id.find_first_of("\r\n") == std::string::npos) {
                    player_ = p;
                    // When saving fails the player still counts for this session.
                    if (!savePlayer(*setup_.files, player_))
                        engine::log(engine::LogPriority::Warn, "online",
                                    "cannot keep the player in the data folder");
                    report("register", r.status, "registered");
                    if (!queue_.runs.empty())
                        sendNext();
                    return;
                }
                registerError_ = "the server's answer was not a player";
                report("register", r.status, "not a player");
                setLine("Will send when online");
                retryLater(r);
                return;
            }
            registerError_ = errorOf(r);
            report("register", r.status, errorOf(r));
            if (r.status == 400 || r.status == 409 || r.status == 422) {
                // The server did not take the name: the player chooses another.
                nameError_ = errorOf(r);
                needsName_ = true;
                return;
            }
            setLine(r.answered() ? "Will send later" : "Will send when online");
            retryLater(r);
        },
        false);
}

void OnlineClient::setLine(const std::string& line) {
    line_ = line;
}

// Sets the one retry timer that registration and run sending share. A successful submit sets
// failures_ back to 0, and each call here raises it.
void OnlineClient::retryLater(const engine::HttpResponse& r) {
    // 300 frames at first, then 600, 1200 and so on. The seventh failure in a row would give 19200
    // and is cut to 18000. The bound of 10 keeps the shift from overflowing.
    long wait = kFirstRetryFrames << std::min(failures_, 10);
    wait = std::min(wait, kLongestRetryFrames);
    // A wait named by the server replaces our own, held between one second and five minutes: 30
    // gives 1800 frames, 0 gives 60, and 600 gives 18000.
    if (r.retryAfterSeconds >= 0)
        wait =
            std::clamp<long>(static_cast<long>(r.retryAfterSeconds) * 60, 60, kLongestRetryFrames);
    ++failures_;
    retryAt_ = frame_ + wait;
}

void OnlineClient::startAfresh(uint32_t seed) {
    // Made after the frame: the scene that asked runs its last frame with
    // the game's registry still its own, and the new one starts clean, as
    // the runner's first scene does.
    freshSeed_ = seed;
}

void OnlineClient::makeFreshScene(uint32_t seed) {
    engine::Director* director = engine::Director::getInstance();
    if (!director)
        return;
    // Seeded before the scene is created, so that random draws made while it is built already
    // follow from this seed.
    seedRandom(seed);
    // The counts every play level and hero share start where a new
    // process starts them: the try plays as the runner's first scene does.
    PlayLevelLayer::resetMaintenanceCounter();
    HeroNode::resetDustCounter();
    director->replaceScene(PlayInterfaceLayer::createScene(true));
    // Called after the scene is replaced, with the same seed that was given to the random draws.
    if (keeper_)
        keeper_->freshStart(seed);
    // Back from a watched run: the boards as they were left.
    if (const auto place = std::exchange(reopenBoards_, std::nullopt)) {
        if (BoardsLayer* boards = openBoards(GameManager::shared()->getPlayInterfaceLayer()))
            boards->showPlace(*place);
    }
}

// The mode is set at once, though the scene comes with the next tick. Each try of a day starts
// from the same seed.
void OnlineClient::startDailyTry() {
    daily_mode_ = true;
    startAfresh(todaySeed());
}

void OnlineClient::leaveDaily(uint32_t seed) {
    daily_mode_ = false;
    startAfresh(seed);
}

void OnlineClient::runEnded(int score) {
    // The line is about this run from now on: empty unless it is sent.
    line_.clear();
    if (!daily_mode_ || !keeper_)
        return;
    // An empty record means there is nothing to send, and the line stays empty.
    const std::string record = keeper_->recordSoFar(score);
    if (!record.empty())
        submit(record, RunKind::Daily, today_);
}

// runEnded may already have queued this run as a daily one. The records are compared as whole
// texts, so the order of the two calls must be runEnded first for the daily date to be kept.
void OnlineClient::bestRunKept(const std::string& record) {
    // A daily try that set a new best is one run: it goes once.
    if (record == lastSubmitted_)
        return;
    submit(record, RunKind::Best);
}

// The run is queued and saved before it is sent, so it survives a lost connection or the program
// closing. A date is kept for daily runs only.
void OnlineClient::submit(const std::string& record, RunKind kind, const std::string& date) {
    lastSubmitted_ = record;
    QueuedRun run;
    // The number marks the run for as long as it is queued. sendNext's callback looks it up by
    // this, since positions shift when runs are added or dropped.
    run.id = queue_.nextId++;
    run.kind = kind;
    run.date = kind == RunKind::Daily ? date : std::string();
    run.record = record;
    // A newer best run holds everything an older one that is still waiting
    // does: the older one goes. Past the queue's bound the oldest goes.
    if (kind == RunKind::Best) {
        std::erase_if(queue_.runs, [](const QueuedRun& q) { return q.kind == RunKind::Best; });
    }
    queue_.runs.push_back(std::move(run));
    while (queue_.runs.size() > kMaxQueuedRuns)
        queue_.runs.erase(queue_.runs.begin());
    if (!saveQueue(*setup_.files, queue_))
        engine::log(engine::LogPriority::Warn, "online", "cannot keep the run to send later");
    setLine("Sending...");
    // With another run on its way this one waits its turn in the queue. With a retry waiting, the
    // send is left to the timer, so new runs do not cut the wait short.
    if (!sending_ && retryAt_ == 0)
        sendNext();
    else if (retryAt_ != 0)
        setLine("Will send when online");
}

// One run at a time, oldest first. It can be called freely: it does nothing while a send is under
// way or the queue is empty.
void OnlineClient::sendNext() {
    if (sending_ || queue_.runs.empty())
        return;
    if (!player_.valid()) {
        // Either starts registering, whose success comes back here, or sets needsName_. The run
        // stays queued in both cases.
        ensurePlayer();
        if (needsName_)
            setLine("Will send once you choose a name");
        return;
    }
    sending_ = true;
    const QueuedRun& run = queue_.runs.front();
    const uint64_t id = run.id;
    send(
        "POST", "/v1/runs", run.record,
        [this, id](const engine::HttpResponse& r) {
            sending_ = false;
            // The run may have left the queue while its answer was on the way, for instance when
            // submit replaced it with a newer best. Each use of this position is therefore checked
            // against the end.
            auto at = std::find_if(queue_.runs.begin(), queue_.runs.end(),
                                   [id](const QueuedRun& q) { return q.id == id; });
            std::string runId;
            if (r.ok()) {
                if (auto body = engine::JsonValue::parse(r.body))
                    runId = idText(body->find("run"));
            }
            // Success needs a run id as well as a good status. Without an id the run stays queued
            // and takes the retry path at the bottom.
            if (r.ok() && !runId.empty()) {
                failures_ = 0;
                report("submit", r.status, "queued");
                RunKind kind = RunKind::Best;
                std::string date;
                if (at != queue_.runs.end()) {
                    kind = at->kind;
                    date = at->date;
                    queue_.runs.erase(at);
                    if (!saveQueue(*setup_.files, queue_))
                        engine::log(engine::LogPriority::Warn, "online",
                                    "cannot take the sent run out of the queue");
                }
                setLine("Sent - checking...");
                // The id becomes part of a path. If it does not pass, the run counts as sent but
                // its checking is not followed.
                if (plainId(runId))
                    pollStatus(runId, kind, date, kStatusPolls);
                sendNext();
                return;
            }
            if (r.status == 401) {
                // The server does not know our token (a new server, a wiped
                // database): register again, then send.
                report("submit", r.status, errorOf(r));
                // The run is not taken out of the queue, so it goes again under the new token once
                // registration succeeds.
                forgetPlayer(*setup_.files);
                player_ = OnlinePlayer();
                setLine("Will send later");
                ensurePlayer();
                return;
            }
            if (r.status == 400 || r.status == 409 || r.status == 413 || r.status == 422) {
                // Refused for what it is: sending it again changes nothing.
                const std::string why = errorOf(r);
                report("submit", r.status, why);
                engine::log(engine::LogPriority::Warn, "online",
                            "the server refused a run: " + why);
                if (at != queue_.runs.end()) {
                    queue_.runs.erase(at);
                    saveQueue(*setup_.files, queue_);
                }
                setLine(shortLine("Not listed: " + why));
                // The refused run is gone, so it cannot block the ones behind it.
                sendNext();
                return;
            }
            // No answer, a server error, too many requests, a busy queue or an
            // answer we cannot read: it stays queued and goes again later.
            report("submit", r.status, r.ok() ? "not a run" : errorOf(r));
            setLine(r.answered()
                        ? (r.status == 429 || r.status == 503 ? "Server busy - will send later"
                                                              : "Will send later")
                        : "Will send when online");
            retryLater(r);
        },
        true);
}

// Asks once how the checking stands, with `left` counting the questions still allowed, this one
// included. An answer that cannot be read is treated like an undecided one: it uses up a question
// and does not end the asking.
void OnlineClient::pollStatus(const std::string& run, RunKind kind, const std::string& date,
                              int left) {
    send(
        "GET", "/v1/runs/" + run, {},
        [this, run, kind, date, left](const engine::HttpResponse& r) {
            std::string status;
            std::optional<long long> score;
            std::string reason;
            if (r.status == 200) {
                if (auto body = engine::JsonValue::parse(r.body)) {
                    status = body->stringOr("status", "");
                    score = body->integer("score");
                    reason = body->stringOr("reason", "");
                }
            }
            report("status", r.status, status.empty() ? errorOf(r) : status);
            if (status == "verified") {
                setLine("Sent - proven" + (score ? " " + std::to_string(*score) : std::string()));
                fetchRank(kind, date);
                return;
            }
            if (status == "rejected") {
                setLine(shortLine("Not listed: " +
                                  (reason.empty() ? std::string("rejected") : reason)));
                return;
            }
            if (left > 1) {
                poll_ = [this, run, kind, date, left] { pollStatus(run, kind, date, left - 1); };
                // With 18 left nothing has been asked before, so the wait is 60 frames, then 120,
                // 240, 480 and 960. The next would be 1920 and is cut to 1800, which holds for the
                // rest. The 17 waits add up to 391 seconds.
                const int asked = kStatusPolls - left;
                pollAt_ = frame_ + std::min(kLongestStatusPollFrames,
                                            kFirstStatusPollFrames << std::min(asked, 10));
            } else {
                setLine("Sent - being checked");
            }
        },
        false);
}

// Replaces the proven line with the player's place. When the request fails or the row is missing,
// the line with the score stays.
void OnlineClient::fetchRank(RunKind kind, const std::string& date) {
    if (!plainId(player_.id))
        return;
    // A daily run without a proper date is looked up on the all-time board instead, since the date
    // is part of the path.
    const bool daily = kind == RunKind::Daily && isDate(date);
    const std::string path = (daily ? "/v1/boards/daily/" + date : std::string("/v1/boards/all")) +
                             "?around=" + player_.id;
    send(
        "GET", path, {},
        [this, daily](const engine::HttpResponse& r) {
            report("board", r.status, r.status == 200 ? "around" : errorOf(r));
            if (const auto own = ownRow(r, player_.id))
                setLine("Sent - proven #" + groupedNumber(own->rank) +
                        (daily ? " today" : " of all time"));
        },
        false);
}

void OnlineClient::requestBoard(BoardKind kind, int offset) {
    BoardPage& page = kind == BoardKind::AllTime ? allTime_ : daily_;
    // One page request per board at a time, so two answers cannot overwrite each other's offset
    // and rows.
    if (page.loading)
        return;
    offset = std::max(0, offset);
    page.loading = true;
    page.error.clear();
    const std::string base =
        kind == BoardKind::AllTime ? std::string("/v1/boards/all") : "/v1/boards/daily/" + today_;
    // Captured for the callback, because the server's daily answer may change today_ while this
    // request is on its way. The page must carry the date that was asked for.
    const std::string date = kind == BoardKind::AllTime ? std::string() : today_;
    send(
        "GET", base + "?limit=" + std::to_string(kPageRows) + "&offset=" + std::to_string(offset),
        {},
        [this, kind, offset, date](const engine::HttpResponse& r) {
            BoardPage& p = kind == BoardKind::AllTime ? allTime_ : daily_;
            p.loading = false;
            std::optional<engine::JsonValue> body;
            if (r.status == 200)
                body = engine::JsonValue::parse(r.body);
            const engine::JsonValue* entries = body ? body->find("entries") : nullptr;
            const auto total = body ? body->integer("total") : std::nullopt;
            // On a bad answer only the error is set. Rows loaded earlier stay in the page.
            if (!entries || !entries->isArray() || !total) {
                p.error = r.status == 200 ? "the server's answer was not a board" : errorOf(r);
                report("board", r.status, p.error);
                return;
            }
            p.loaded = true;
            p.offset = offset;
            p.date = date;
            p.total = std::max(0LL, *total);
            p.entries = readRows<BoardEntry>(*entries, kPageRows, readEntry);
            for (const BoardEntry& e : p.entries) {
                // This page may already hold the player's row. The separate request below finds it
                // when it stands on another page.
                if (player_.valid() && e.player == player_.id)
                    p.you = e;
            }
            report("board", r.status, std::to_string(p.entries.size()) + " rows");
        },
        false);
    // The player's own row, wherever it stands.
    if (player_.valid() && plainId(player_.id)) {
        send(
            "GET", base + "?around=" + player_.id, {},
            [this, kind](const engine::HttpResponse& r) {
                BoardPage& p = kind == BoardKind::AllTime ? allTime_ : daily_;
                long long total = 0;
                // The two answers may come in either order, and both may set the row and the
                // total. If this one fails, the page is left as it is, with no error shown.
                if (const auto own = ownRow(r, player_.id, &total)) {
                    p.you = own;
                    p.total = std::max(p.total, total);
                }
            },
            false);
    }
}

// Fetches the recorded run for watch. The old record and error are cleared first, so takeWatch
// cannot hand out the run asked for before.
void OnlineClient::requestRecord(const std::string& run) {
    record_.clear();
    recordError_.clear();
    recordRun_ = run;
    if (!plainId(run)) {
        recordError_ = "not a run";
        return;
    }
    recordLoading_ = true;
    engine::HttpRequest r = request("GET", "/v1/runs/" + run + "/record");
    r.contentType.clear();
    http_.send(std::move(r), [this, run](const engine::HttpResponse& resp) {
        // An answer for an earlier choice is dropped, or it would be played under the name of the
        // run chosen since.
        if (run != recordRun_)
            return;
        recordLoading_ = false;
        if (resp.status == 200 && !resp.body.empty()) {
            record_ = resp.body;
            report("record", resp.status, std::to_string(resp.body.size()) + " bytes");
        } else {
            recordError_ = errorOf(resp);
            report("record", resp.status, recordError_);
            // Only a run somebody is waiting to watch gets a message. The wish is dropped with it,
            // so takeWatch stops waiting.
            if (watchWanted_) {
                watchWanted_ = false;
                watchRefused(recordError_);
            }
        }
    });
}

// Notes the name and the place in the boards, then asks for the record. The run itself is picked
// up later through takeWatch.
void OnlineClient::watch(const BoardEntry& entry, BoardsPlace from) {
    watchName_ = entry.name;
    watchLine_.clear();
    watchWanted_ = true;
    watchPlace_ = from;
    requestRecord(entry.run);
    // An id that plainId refuses sets the error inside requestRecord without a request, so no
    // callback will report it.
    if (!recordError_.empty()) {
        watchWanted_ = false;
        watchRefused(recordError_);
    }
}

// Meant to be asked repeatedly: it gives nothing until the record is in, then hands it over once.
std::optional<OnlineClient::WatchRecord> OnlineClient::takeWatch() {
    if (!watchWanted_ || recordLoading_ || record_.empty())
        return std::nullopt;
    watchWanted_ = false;
    WatchRecord w{std::move(record_), watchName_};
    // A moved-from string may hold anything, so it is emptied outright. An empty record_ is what
    // the test above reads as not ready.
    record_.clear();
    return w;
}

void OnlineClient::watchRefused(const std::string& why) {
    watchLine_ = shortLine("Cannot watch: " + why);
    // Status 0, as this report is not itself an answer from the server.
    report("watch", 0, watchLine_);
}

// The given seed is used only outside the daily mode. A daily climb starts again from todaySeed().
void OnlineClient::leaveWatch(uint32_t seed) {
    watchLine_.clear();
    // makeFreshScene takes this place once and opens the boards there after the new scene is made.
    reopenBoards_ = watchPlace_;
    // The day's climb goes on where it was being played.
    if (daily_mode_)
        startDailyTry();
    else
        leaveDaily(seed);
}

}  // namespace zelvor
