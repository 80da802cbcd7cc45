/*
 * Answers the HTTP API for players, runs, boards and blocks, and sends the web page's files when a
 * folder is open. A POST is first judged by its headers, then its body is read under a limit, then
 * the address and player rate limits are passed, and only then does its handler turn to its own
 * work with the store or the engine. Handlers run on a pool of threads, so the rate limiters and
 * the board cache guard their maps with a mutex. The constructor registers the routes; bind must
 * succeed before serve, which runs until stop is called.
 */
#include "server/Service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/Simulation.h"
#include "server/Rules.h"

namespace zelvor::server {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The largest file of the web build's folder that is sent (read whole).
constexpr uintmax_t kMaxWebFileBytes = 64u << 20;

// dump throws on a string that is not valid UTF-8, so text from a client must be checked before it
// is put in an answer.
void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void fail(httplib::Response& res, int status, const std::string& message) {
    answer(res, status, json{{"error", message}});
}

// A missing number is sent as null, so a client can tell it from a real 0.
json optionalInt(const std::optional<int>& v) {
    return v ? json(*v) : json(nullptr);
}

json runJson(const RunRow& r) {
    return json{{"run", r.id},
                {"status", r.status},
                {"score", optionalInt(r.score)},
                {"height", optionalInt(r.height)},
                {"diamonds", optionalInt(r.diamonds)},
                {"board", r.board},
                {"reason", r.reason.empty() ? json(nullptr) : json(r.reason)}};
}

json pageJson(const std::string& board, const BoardPage& page) {
    // Starting from json::array() makes an empty page "[]"; a default json value would be null.
    json entries = json::array();
    for (const BoardEntry& e : page.entries) {
        entries.push_back({{"rank", e.rank},
                           {"player", e.player},
                           {"name", e.name},
                           {"score", e.score},
                           {"run", e.run},
                           {"at", isoTime(e.at)}});
    }
    return json{{"board", board}, {"total", page.total}, {"entries", entries}};
}

json blockJson(const BlockRow& b) {
    return json{{"code", b.code},
                {"name", b.name},
                {"player", b.player},
                {"playerName", b.playerName},
                {"height", b.height},
                {"fewestTaps", b.fewestTaps},
                {"up", b.up},
                {"down", b.down},
                {"at", isoTime(b.created)}};
}

// Whole days, in the count dateText and dailySeed take: 1800000000000000 microseconds are
// 1800000000 seconds, and 20833 full days.
long long today() {
    return nowMicros() / 1000000 / 86400;
}

// The bearer token of a request, when it looks like one of ours.
std::string bearer(const httplib::Request& req) {
    // The search from position 0 tests for the prefix at the start of the header. The token must
    // have the form randomHex(32) gives, 64 lower-case digits; anything else comes back empty, and
    // the caller then skips the store.
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0)
        return {};
    std::string token = header.substr(prefix.size());
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
        return {};
    return token;
}

// A request's query value within bounds: the default when absent, nullopt
// (with the answer written) when bad.
std::optional<long> queryNumber(const httplib::Request& req, httplib::Response& res,
                                const char* key, long low, long high, long fallback) {
    if (!req.has_param(key))
        return fallback;
    const std::string value = req.get_param_value(key);
    // Twelve characters leave ample room for the bounds used here, the largest being 1000000.
    // Longer text is refused unparsed, even when it is only padded with zeros.
    if (auto n = value.size() <= 12 ? parseBounded(value, low, high) : std::nullopt)
        return n;
    fail(res, 400,
         std::string("?") + key + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high));
    return std::nullopt;
}

// The limit for a request's body, by its path; 0 for none expected.
size_t bodyLimit(const httplib::Request& req) {
    // With a limit of 0, a GET that declares a body of even one byte is refused before routing.
    // The paths below are compared whole, so a vote under /v1/blocks/ gets the small JSON limit,
    // not the block limit.
    if (req.method != "POST")
        return 0;
    if (req.path == "/v1/runs")
        return kMaxRecordBytes;
    if (req.path == "/v1/blocks")
        return kMaxBlockBytes;
    return kMaxJsonBytes;
}

}  // namespace

// A token bucket for each key: it starts full with perMinute_ tokens, each allowed call takes one,
// and time refills it evenly. A burst up to the full bucket therefore passes at once. retryAfter
// is written only when the call is refused.
bool RateLimiter::allow(const std::string& key, int* retryAfter) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Forget full buckets now and then, so that a crowd of addresses costs
    // no memory after it has gone.
    if (buckets_.size() > 100000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double seconds = std::chrono::duration<double>(now - it->second.at).count();
            // Sixty seconds refill even an empty bucket, so one idle for longer can go: the key
            // would start again with the same full bucket. The sweep must stay before try_emplace,
            // whose iterator it could otherwise erase.
            it = seconds > 60 ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(key);
    Bucket& b = it->second;
    const double rate = perMinute_ / 60.0;
    if (fresh) {
        b.tokens = perMinute_;
    } else {
        const double seconds = std::chrono::duration<double>(now - b.at).count();
        // Fractions of a token are kept, so frequent calls lose none of their refill, and the cap
        // stops a long pause from saving up more than one minute's worth.
        b.tokens = std::min<double>(perMinute_, b.tokens + seconds * rate);
    }
    b.at = now;
    // A refusal takes no token, and its wait is rounded up to whole seconds, at least 1. At 30 a
    // minute the rate is 0.5 a second, so with 0.2 tokens left the wait is 0.8 / 0.5 = 1.6, told
    // as 2.
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    *retryAfter = std::max(1, static_cast<int>((1 - b.tokens) / rate + 0.999));
    return false;
}

// A kept page serves while the caller's count equals the one it was stored with and its age is
// within ttl_. The count drops pages after a new replay; the age bounds how long other changes
// stay unseen. The body is returned as a copy made under the lock, so a later clear cannot touch
// it.
std::optional<std::string> BoardCache::find(const std::string& key, long verified) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(key);
    if (it == pages_.end() || it->second.verified != verified ||
        Clock::now() - it->second.made > ttl_)
        return std::nullopt;
    return it->second.body;
}

void BoardCache::keep(const std::string& key, long verified, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a handful of pages are read by crowds; the rest need no keeping.
    if (pages_.size() > 1000)
        pages_.clear();
    // This replaces an outdated page under the same key, so a page that find has turned down needs
    // no removal of its own.
    pages_[key] = {std::move(body), verified, Clock::now()};
}

Service::Service(Store& store, EngineWorker& engine, const HeldGame& held, ServiceOptions options)
    : store_(store),
      engine_(engine),
      held_(held),
      options_(options),
      perPlayer_(options.writesPerPlayer),
      perAddress_(options.writesPerAddress),
      http_(std::make_unique<httplib::Server>()) {
    // Copied into the lambda by value, because the server calls it later, when it starts to
    // listen. The library takes ownership of the pool it returns.
    const int threads = options_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_read_timeout(options_.readTimeoutSeconds, 0);
    http_->set_write_timeout(options_.readTimeoutSeconds, 0);
    http_->set_keep_alive_timeout(options_.readTimeoutSeconds);
    // This is the largest of the limits that bodyLimit gives; the smaller ones are enforced by the
    // handlers in routes().
    http_->set_payload_max_length(kMaxRecordBytes);
    // An answer goes out at once, not after the client's delayed ACK.
    http_->set_tcp_nodelay(true);
    // A client keeps its connection: no reconnecting every few requests.
    http_->set_keep_alive_max_count(100000);
    // Setting this callback replaces the library's default one, so SO_REUSEADDR has to be set
    // here: it lets a restarted server take its port while old connections still linger. The
    // socket is remembered for bind, which has no other way to reach it.
    http_->set_socket_options([this](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_ = sock;
    });
    // The handlers capture this, so the Service must stay at its address for as long as the server
    // may call them.
    routes();
}

Service::~Service() = default;

int Service::bind(const std::string& host, int port) {
    // Port 0 asks the system for a free port, and the return value is then the way to learn which.
    // A failed bind gives -1 in both cases.
    const int bound =
        port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    // The library listens with a short queue of waiting connections; a
    // crowd connecting at once would wait a second for a retry. Listening
    // again on the socket only makes the queue longer.
    if (bound > 0 && listening_ >= 0)
        ::listen(listening_, 1024);
    return bound;
}

void Service::serve() {
    // Blocks the calling thread until the server stops, so stop has to come from another thread or
    // from a handler.
    http_->listen_after_bind();
}

void Service::stop() {
    http_->stop();
}

void Service::routes() {
    // The helper lambdas below are locals that the handlers outlive, so they are captured by
    // value, never by reference.
    httplib::Server& http = *http_;
    const int requestSeconds = options_.requestSeconds;

    // Before any body is read: what cannot be taken is refused here, so a
    // large body is never read past its limit.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Content-Length counts the encoded bytes and would say nothing about the size after
        // decoding, so the limits below would not hold for an encoded body.
        if (req.has_header("Content-Encoding")) {
            fail(res, 400, "send the body as it is, without a Content-Encoding");
            // The body has not been read at this point. Closing keeps its bytes from being taken
            // for the next request on the same connection.
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        const size_t limit = bodyLimit(req);
        if (req.has_header("Content-Length")) {
            const std::string length = req.get_header_value("Content-Length");
            // A length that is negative, not a number or above 2^40 gives nullopt and is refused
            // like one that is too large: 5000 declared for a vote exceeds 4096 and gets 413. A
            // chunked body declares no length, passes here, and is counted in readBody instead.
            const auto n = parseBounded(length, 0, 1L << 40);
            if (!n || static_cast<size_t>(*n) > limit) {
                fail(res, 413,
                     "the body is too large: at most " + std::to_string(limit) + " bytes here");
                res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A client that asks first ("Expect: 100-continue", as curl does for a
    // large body) hears the refusal before it sends anything.
    http.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
        // A request without a Content-Length reads as empty text, which is no number, so here it
        // is refused, unlike in the handler above.
        const auto n = parseBounded(req.get_header_value("Content-Length"), 0, 1L << 40);
        if (n && static_cast<size_t>(*n) <= bodyLimit(req))
            return 100;
        fail(res, 413,
             "the body is too large: at most " + std::to_string(bodyLimit(req)) + " bytes here");
        res.set_header("Connection", "close");
        return 413;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Answers written by fail already have a body and are left alone. The messages below serve
        // errors the library raises itself, such as a path that matches no route.
        if (!res.body.empty())
            return;
        const char* message = res.status == 404   ? "no such thing here"
                              : res.status == 413 ? "the body is too large"
                              : res.status == 414 ? "the address is too long"
                              : res.status == 400 ? "a request this server cannot read"
                                                  : "something went wrong";
        fail(res, res.status, message);
    });
    http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown";
            // The exception arrives as a pointer, and rethrowing it is the way to reach its text.
            // One that is not a std::exception is logged as "unknown".
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            // Cutting at the first line break keeps one failure to one line of the log.
            if (const size_t nl = what.find('\n'); nl != std::string::npos)
                what.erase(nl);
            std::fprintf(stderr, "zelvor_server: %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                         what.c_str());
            // Whatever a handler throws becomes this one answer; the exception's own text goes to
            // stderr and not to the client.
            fail(res, 503, "the server cannot reach its data just now; try again shortly");
            res.set_header("Retry-After", "5");
        });

    // Reads a body up to its limit and within the request's time; false
    // (with the answer written) when it is too large or too slow.
    auto readBody = [requestSeconds](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader, std::string& body) {
        const size_t limit = bodyLimit(req);
        // The deadline covers the whole body. The read timeout applies to each wait for data, so a
        // client sending a few bytes at a time could stay within it for very long.
        const auto deadline = Clock::now() + std::chrono::seconds(requestSeconds);
        bool tooLarge = false, tooSlow = false;
        const bool read = reader([&](const char* data, size_t size) {
            // Checked before appending, so body never grows past the limit. Returning false makes
            // the reader stop and report failure.
            if (body.size() + size > limit) {
                tooLarge = true;
                return false;
            }
            if (Clock::now() > deadline) {
                tooSlow = true;
                return false;
            }
            body.append(data, size);
            return true;
        });
        // A read that failed with neither flag set, for example on a timeout or a dropped
        // connection, is also answered with 408.
        if (tooLarge || tooSlow || !read) {
            res.set_header("Connection", "close");
            if (tooLarge)
                fail(res, 413,
                     "the body is too large: at most " + std::to_string(limit) + " bytes");
            else
                fail(res, 408, "the body came too slowly");
            return false;
        }
        return true;
    };

    // False, with the answer written, when the address has written too often.
    auto fromAddress = [this](const httplib::Request& req, httplib::Response& res) {
        int retry = 0;
        // One token is taken for each call, whether or not the request later succeeds.
        if (perAddress_.allow("a " + req.remote_addr, &retry))
            return true;
        res.set_header("Retry-After", std::to_string(retry));
        fail(res, 429,
             "too many requests from this address; try again in " + std::to_string(retry) + " s");
        return false;
    };
    // The player a write comes from, with both rate limits passed; nullopt
    // with the answer written otherwise.
    auto writer = [this, fromAddress](const httplib::Request& req,
                                      httplib::Response& res) -> std::optional<Player> {
        // The address is charged before the token is looked up, so requests with unknown tokens
        // also use up its allowance and cannot cause lookups without end.
        if (!fromAddress(req, res))
            return std::nullopt;
        int retry = 0;
        const std::string token = bearer(req);
        std::optional<Player> player = token.empty() ? std::nullopt : store_.playerForToken(token);
        if (!player) {
            fail(res, 401, "sign in first: no or unknown player token");
            return std::nullopt;
        }
        // The player is known only now, so this limit comes last. It follows the player from one
        // address to another, and a request refused here has still cost its address a token.
        if (!perPlayer_.allow("p " + player->id, &retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            fail(
                res, 429,
                "too many requests from this player; try again in " + std::to_string(retry) + " s");
            return std::nullopt;
        }
        return player;
    };
    // A write's body and its player, or nullopt with the answer written.
    auto write = [readBody, writer](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader,
                                    std::string& body) -> std::optional<Player> {
        // The body is read first, even for a write that is then refused: with nothing left unread,
        // a 401 or 429 can leave the connection open for the next request.
        if (!readBody(req, res, reader, body))
            return std::nullopt;
        return writer(req, res);
    };

    http.Post("/v1/players", [this, readBody, fromAddress](const httplib::Request& req,
                                                           httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
        std::string body;
        // A new player has no token yet, so this route uses the address limit alone instead of
        // write.
        if (!readBody(req, res, reader, body))
            return;
        if (!fromAddress(req, res))
            return;
        // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
        // falls into the 400 below. The is_object test must come before the key is looked up.
        const json in = json::parse(body, nullptr, false);
        if (!in.is_object() || !in.contains("name") || !in["name"].is_string()) {
            fail(res, 400, "send {\"name\": NAME}");
            return;
        }
        const std::optional<std::string> name = cleanName(in["name"].get<std::string>());
        if (!name) {
            fail(res, 400, "a name is 1 to 20 letters, digits, spaces, '-' or '_'");
            return;
        }
        auto [player, token] = store_.createPlayer(*name);
        // This is the one answer that carries the token, so the client has to keep it.
        answer(res, 201, json{{"player", player.id}, {"name", player.name}, {"token", token}});
    });

    http.Post("/v1/runs", [this, write](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
        std::string body;
        const std::optional<Player> player = write(req, res, reader, body);
        if (!player)
            return;
        // The record is stored as text just as it came, so it must be storable before anything
        // else is done with it.
        if (!isStorableText(body)) {
            fail(res, 400, "a run record is UTF-8 text without NUL bytes");
            return;
        }
        const host::RecordedRunResult record = host::parseRecordedRun(body);
        bool conflict = false;
        // An empty text means the record is accepted. Otherwise a conflict gives 409, a record
        // that parsed but is refused 422, and one that could not be parsed 400.
        if (std::string why = checkRecord(record, held_, &conflict); !why.empty()) {
            fail(res, conflict ? 409 : record.ok() ? 422 : 400, why);
            return;
        }
        // A daily climb: the play scene from the seed of today or of
        // yesterday (a run may arrive by the end of the next UTC day).
        std::string board = "all";
        // Read once, so that both candidates belong to the same moment even when midnight passes.
        // On day 20834 a play run with the seed of day 20833 goes to "daily/2027-01-15"; one
        // matching neither seed goes to "all".
        const long long day = today();
        for (long long d : {day, day - 1}) {
            if (record.run.scene == host::StartScene::Play && record.run.seed == dailySeed(d)) {
                board = "daily/" + dateText(d);
                break;
            }
        }
        const Store::Submission s = store_.submitRun(player->id, body, board, options_.queueLimit);
        if (s.what == Store::Submitted::QueueFull) {
            res.set_header("Retry-After", "30");
            fail(res, 503, "the verification queue is full; send the run again later");
            return;
        }
        // The engine is woken only for a run that was added to the queue; a run already known
        // gives it no new work.
        if (s.what == Store::Submitted::Queued)
            engine_.wake();
        // 202 tells the client to ask again later: the run is new, or known and still queued. A
        // known run with any other status gets 200 and that status.
        answer(res, s.what == Store::Submitted::Queued || s.run.status == "queued" ? 202 : 200,
               json{{"run", s.run.id}, {"status", s.run.status}});
    });

    // The pattern must match the whole path, so an id of another length or with capitals never
    // reaches the store, and "/record" needs the route of its own below.
    http.Get(R"(/v1/runs/([0-9a-f]{16}))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 const std::optional<RunRow> run = store_.run(req.matches[1]);
                 if (!run)
                     return fail(res, 404, "no such run");
                 answer(res, 200, runJson(*run));
             });

    http.Get(R"(/v1/runs/([0-9a-f]{16})/record)",
             [this](const httplib::Request& req, httplib::Response& res) {
                 const std::optional<std::string> record = store_.record(req.matches[1]);
                 if (!record)
                     return fail(res, 404, "no such run");
                 res.set_content(*record, "text/plain; charset=utf-8");
             });

    // Shared by the route for the whole board and the one for a day. The name becomes part of the
    // cache key, so callers pass one they have fixed or checked.
    auto board = [this](const std::string& name, const httplib::Request& req,
                        httplib::Response& res) {
        const auto limit = queryNumber(req, res, "limit", 1, kMaxListLimit, 20);
        if (!limit)
            return;
        const auto offset = queryNumber(req, res, "offset", 0, kMaxListOffset, 0);
        if (!offset)
            return;
        // A page around a player is built anew for each request and does not use offset, though a
        // bad offset has already been refused.
        if (req.has_param("around")) {
            const std::string player = req.get_param_value("around");
            if (player.size() != 16 ||
                player.find_first_not_of("0123456789abcdef") != std::string::npos)
                return fail(res, 400, "?around takes a player id");
            const std::optional<BoardPage> page = store_.boardAround(name, player, *limit);
            if (!page)
                return fail(res, 404, "that player has no score on this board");
            return answer(res, 200, pageJson(name, *page));
        }
        // The spaces keep the numbers apart: without them limit 2 with offset 10 and limit 21 with
        // offset 0 would both end in "210".
        const std::string key = name + " " + std::to_string(*limit) + " " + std::to_string(*offset);
        // The count is read before the store. If a replay finishes during the query, the page is
        // filed under the old count and the next request misses it; read afterwards, the count
        // could mark an older page as current.
        const long verified = engine_.replayed();
        if (std::optional<std::string> kept = boards_.find(key, verified))
            return res.set_content(*kept, "application/json");
        std::string body = pageJson(name, store_.board(name, *limit, *offset)).dump();
        // The response takes its copy here, before the body is moved into the cache.
        res.set_content(body, "application/json");
        boards_.keep(key, verified, std::move(body));
    };
    http.Get("/v1/boards/all", [board](const httplib::Request& req, httplib::Response& res) {
        board("all", req, res);
    });
    http.Get(R"(/v1/boards/daily/(\d{4}-\d{2}-\d{2}))",
             [board](const httplib::Request& req, httplib::Response& res) {
                 const std::string date = req.matches[1];
                 // The pattern checks digits and dashes alone, so 2027-02-30 gets this far and is
                 // refused here.
                 if (!parseDate(date))
                     return fail(res, 400, "not a date: " + date);
                 board("daily/" + date, req, res);
             });

    http.Get("/v1/daily", [this](const httplib::Request&, httplib::Response& res) {
        // The date and the seed come from the same reading, so they agree even when the day
        // changes during the request.
        const long long day = today();
        char crc[16];
        // Eight digits with leading zeros and the closing NUL take 9 of the 16 characters.
        std::snprintf(crc, sizeof crc, "%08x", held_.library.crc32);
        answer(res, 200,
               json{{"date", dateText(day)},
                    {"seed", dailySeed(day)},
                    {"simulation", kSimulationVersion},
                    {"library", held_.library.name + ", crc32 " + crc + ", " +
                                    std::to_string(held_.library.size) + " bytes"}});
    });

    http.Post("/v1/blocks", [this, write](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
        std::string body;
        const std::optional<Player> player = write(req, res, reader, body);
        if (!player)
            return;
        if (!isStorableText(body))
            return fail(res, 400, "a block library is UTF-8 text without NUL bytes");
        // The engine's thread reads the block: its objects are that thread's.
        const std::optional<BlockVerdict> verdict =
            engine_.checkBlock(body, std::chrono::seconds(options_.blockCheckSeconds));
        if (!verdict) {
            res.set_header("Retry-After", "10");
            return fail(res, 503, "the block checker is busy; send it again later");
        }
        if (!verdict->readable)
            return fail(res, 400, "send a block library holding one block: " + verdict->reason);
        const std::string& code = verdict->code;
        // Asked before climbable, so a block already stored is answered with its row and not
        // judged again. If the row is not found, the request goes on as for a new block.
        if (verdict->known) {
            if (const std::optional<BlockRow> known = store_.block(code))
                return answer(res, 200, blockJson(*known));
        }
        if (!verdict->climbable)
            return fail(res, 422, "not climbable: " + verdict->reason);
        BlockRow row;
        row.code = code;
        // A name inside the file that cleanName refuses does not cost the player the upload; the
        // block is called "Block" instead.
        row.name = cleanName(verdict->name).value_or("Block");
        row.player = player->id;
        row.height = verdict->height;
        row.fewestTaps = verdict->fewestTaps;
        row.created = nowMicros();
        const bool added = store_.addBlock(row, body);
        // The row is read back because the one built here lacks the player's name and the votes.
        // If addBlock reports nothing added, as when the same elements arrived twice at once, the
        // answer shows the row already kept, with 200 instead of 201.
        const std::optional<BlockRow> kept = store_.block(code);
        if (!kept)
            return fail(res, 503, "the block could not be kept; send it again");
        answer(res, added ? 201 : 200, blockJson(*kept));
    });

    http.Get("/v1/blocks", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string sort = req.has_param("sort") ? req.get_param_value("sort") : "new";
        if (sort != "new" && sort != "top")
            return fail(res, 400, "?sort is new or top");
        const auto limit = queryNumber(req, res, "limit", 1, kMaxListLimit, 20);
        if (!limit)
            return;
        const auto offset = queryNumber(req, res, "offset", 0, kMaxListOffset, 0);
        if (!offset)
            return;
        // total is sent beside the rows, so a client can tell whether a further offset is worth
        // asking for.
        auto [total, rows] = store_.blocks(sort == "top", *limit, *offset);
        json list = json::array();
        for (const BlockRow& b : rows)
            list.push_back(blockJson(b));
        answer(res, 200, json{{"total", total}, {"blocks", list}});
    });

    // The pattern is wider than the alphabet blockCode uses: a code with I, L, O or U gets as far
    // as the store and ends as "no such block".
    http.Get(R"(/v1/blocks/([0-9A-Z]{4}-[0-9A-Z]{4}))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 const std::optional<std::string> file = store_.blockFile(req.matches[1]);
                 if (!file)
                     return fail(res, 404, "no such block");
                 res.set_content(*file, "application/x-plist");
             });

    http.Post(
        R"(/v1/blocks/([0-9A-Z]{4}-[0-9A-Z]{4})/vote)",
        [this, write](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
            std::string body;
            const std::optional<Player> player = write(req, res, reader, body);
            if (!player)
                return;
            const json in = json::parse(body, nullptr, false);
            // The value must be a real boolean; 1, "true" and null are refused, not converted.
            if (!in.is_object() || !in.contains("up") || !in["up"].is_boolean())
                return fail(res, 400, "send {\"up\": true} or {\"up\": false}");
            const std::string code = req.matches[1];
            // The player's id comes from the token and not from the body, so a client cannot name
            // another player as the voter. An unknown code gives no counts.
            const auto counts = store_.vote(code, player->id, in["up"].get<bool>());
            if (!counts)
                return fail(res, 404, "no such block");
            answer(res, 200, json{{"code", code}, {"up", counts->first}, {"down", counts->second}});
        });

    http.Get("/v1/health", [this](const httplib::Request&, httplib::Response& res) {
        // The queue's length is asked of the store, so if that throws, the exception handler
        // answers 503 here too.
        answer(res, 200,
               json{{"ok", true}, {"queued", store_.queued()}, {"simulation", kSimulationVersion}});
    });

    // The page and its files, when a folder was given: everything outside
    // /v1 (whose unknown paths stay the API's 404).
    if (options_.web.isOpen()) {
        // The lookahead excludes "/v1" and what lies under "/v1/", yet lets names such as "/v10"
        // or "/v1.html" through as files.
        http.Get(R"(/(?!v1(?:/|$)).*)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     const std::optional<WebFile> file =
                         options_.web.find(req.path, req.get_header_value("Accept-Encoding"));
                     // The size is tested before reading because the whole file is held in memory
                     // for each request.
                     if (!file || file->size > kMaxWebFileBytes)
                         return fail(res, 404, "no such file here");
                     // The page reads this from its own timing: it came from a Zelvor
                     // server, whose API is at the same origin.
                     res.set_header("Server-Timing", "zelvor-server");
                     // Asked again each visit; an unchanged file costs a 304.
                     res.set_header("Cache-Control", "no-cache");
                     res.set_header("ETag", file->etag);
                     // The same path may be sent in different encodings, so a cache must keep them
                     // apart by the request's Accept-Encoding.
                     res.set_header("Vary", "Accept-Encoding");
                     // Compared as one exact text: a list of tags or "*" does not match and gets
                     // the whole file. The headers above are set first so that the 304 carries
                     // them too.
                     if (req.get_header_value("If-None-Match") == file->etag) {
                         res.status = 304;
                         return;
                     }
                     std::ifstream in(file->path, std::ios::binary);
                     std::string body(static_cast<size_t>(file->size), '\0');
                     // The read must yield the full size found earlier, so a file that has
                     // vanished or shrunk since then ends as a 404 and not as a body padded with
                     // NULs.
                     if (!in.read(body.data(), static_cast<std::streamsize>(body.size())))
                         return fail(res, 404, "no such file here");
                     // Set only after the read has succeeded, since the JSON of a failure is not
                     // encoded.
                     if (!file->encoding.empty())
                         res.set_header("Content-Encoding", file->encoding);
                     res.status = 200;
                     res.set_content(std::move(body), file->type.c_str());
                 });
    }
}

}  // namespace zelvor::server
