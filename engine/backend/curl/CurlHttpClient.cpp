/*
 * Runs HTTP requests through libcurl's multi interface. send builds a Transfer and hands it to the
 * multi handle; progress moves the network work along and passes completed handles to finish,
 * which turns libcurl's result into a status or an error text. Callbacks run only from deliver,
 * even for requests that could not be started. In waiting mode deliver blocks until each queued
 * transfer has finished.
 */
#include "engine/backend/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>

namespace engine {

namespace {

// Uses a larger unit only when it divides evenly, so the text stays exact: 2097152 gives "2 MiB",
// but 1536 gives "1536 bytes".
std::string sizeText(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// "http://127.0.0.1:8000/v1/x" -> "127.0.0.1:8000", for messages.
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// One request from send until its callback has run. libcurl holds its address as callback data and
// private pointer, so it stays behind a unique_ptr and never moves. Its easy handle must leave the
// multi handle before it is destroyed.
struct CurlHttpClient::Transfer {
    HttpRequest request;
    HttpCallback done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse response;
    bool finished = false;
    bool tooLarge = false;

    ~Transfer() {
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // Tested before appending, so the stored body never passes the limit; exactly
        // maxResponseBytes is still accepted.
        if (t->response.body.size() + bytes > t->request.maxResponseBytes) {
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->response.body.append(data, bytes);
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // libcurl passes one header line at a time without a terminating zero, so the length has
        // to be given.
        std::string line(data, bytes);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "retry-after") {
                const std::string value = line.substr(colon + 1);
                int seconds = 0;
                bool digits = false;
                for (char c : value) {
                    if (c >= '0' && c <= '9') {
                        digits = true;
                        // Capping at a day after each digit keeps a long number from overflowing
                        // int. "120" builds up as 1, 12, 120; a value starting with a letter, such
                        // as a date, stops the loop with no digits and sets nothing.
                        seconds = std::min(seconds * 10 + (c - '0'), 24 * 3600);
                    } else if (digits || (c != ' ' && c != '\t')) {
                        break;
                    }
                }
                if (digits)
                    t->response.retryAfterSeconds = seconds;
            }
        }
        return bytes;
    }
};

CurlHttpClient::CurlHttpClient(bool waitForAnswers) : wait_(waitForAnswers) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    // Easy handles have to be detached before the multi handle is cleaned up.
    cancelAll();
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::send(HttpRequest request, HttpCallback done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    const HttpRequest& r = t->request;
    CURL* easy = curl_easy_init();
    t->easy = easy;
    if (!easy || !multi_) {
        // Queued as already finished, so the caller hears of the failure from the next deliver and
        // not from inside send.
        t->finished = true;
        t->response.error = "cannot start a request";
        transfers_.push_back(std::move(t));
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // Only the web's two schemes, and no redirect elsewhere.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // At least 1 ms, because libcurl reads a total timeout of 0 as no limit; 0.0004 s would
    // otherwise round to 0.
    const long timeoutMs = std::max(1L, std::lround(r.timeoutSeconds * 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "zelvor");
    if (r.method == "POST" || r.method == "PUT") {
        // libcurl keeps this pointer without copying the data, so it must point into the
        // Transfer's own request, which outlives the sending. The explicit size lets the body
        // contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        // POSTFIELDS has already made this a POST with a body; for PUT only the method word
        // changes.
        if (r.method == "PUT")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        t->headers = curl_slist_append(t->headers, ("Content-Type: " + r.contentType).c_str());
        // No "Expect: 100-continue" round trip before a record.
        t->headers = curl_slist_append(t->headers, "Expect:");
    } else if (r.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    for (const auto& [name, value] : r.headers)
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    if (t->headers)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    // Lets progress find the Transfer again from the easy handle in a completion message.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        t->finished = true;
        t->response.error = "cannot start a request";
    }
    transfers_.push_back(std::move(t));
}

void CurlHttpClient::finish(Transfer& t, int code) {
    t.finished = true;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    HttpResponse& r = t.response;
    if (code == CURLE_OK) {
        long status = 0;
        // An answer such as 404 or 500 also counts as CURLE_OK here and keeps its body; the error
        // text is for transfers that failed.
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = static_cast<int>(status);
        return;
    }
    r.status = 0;
    // Drops what arrived before the failure, so a partial body is not handed out.
    r.body.clear();
    const std::string host = hostOf(t.request.url);
    // Comes first because the abort in onBody reaches here only as a general write error.
    if (t.tooLarge) {
        r.error = "the answer of " + host + " is over " + sizeText(t.request.maxResponseBytes);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", t.request.timeoutSeconds);
        r.error = "no answer from " + host + " within " + seconds + " s";
    } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
        r.error = "cannot reach " + host;
    } else {
        r.error = host + ": " + curl_easy_strerror(static_cast<CURLcode>(code));
    }
}

void CurlHttpClient::progress(int waitMs) {
    auto* multi = static_cast<CURLM*>(multi_);
    if (!multi)
        return;
    if (waitMs > 0) {
        // Not past the moment libcurl next has work of its own (a
        // connection to start, a timeout): waiting on no socket at all would
        // sleep the whole time.
        long due = -1;
        // -1 means libcurl has no timer set, and 0 means it wants to act now, which skips the
        // poll. With waitMs 50 and due 20 the wait is at most 20 ms.
        curl_multi_timeout(multi, &due);
        if (due >= 0 && due < waitMs)
            waitMs = static_cast<int>(due);
        if (waitMs > 0)
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // The result is passed by value because finish removes the handle, after which msg is no
        // longer valid.
        if (t && !t->finished)
            finish(*t, msg->data.result);
    }
}

void CurlHttpClient::deliver() {
    progress(0);
    if (wait_) {
        const auto unfinished = [this] {
            return std::any_of(transfers_.begin(), transfers_.end(),
                               [](const auto& t) { return !t->finished; });
        };
        // The total timeout set on each transfer in send bounds this loop.
        while (unfinished())
            progress(50);
    }
    if (transfers_.empty())
        return;  // every frame without a request: nothing to hand out
    // Callbacks may send new requests: those wait for the next call.
    std::deque<std::unique_ptr<Transfer>> done;
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if ((*it)->finished) {
            // Taken out of transfers_ before any callback runs, so a callback may call send or
            // cancelAll without disturbing this loop; answers already moved to done are still
            // delivered.
            done.push_back(std::move(*it));
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : done) {
        if (t->done)
            t->done(t->response);
    }
}

// Drops the finished but undelivered transfers too, and no callback is called for what is dropped.
// Finished ones need no detaching, since they have left the multi handle or never joined it.
void CurlHttpClient::cancelAll() {
    for (auto& t : transfers_) {
        if (!t->finished && t->easy && multi_)
            curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    }
    transfers_.clear();
}

}  // namespace engine
