/*
 * Sends HTTP requests through functions that the web page supplies and hands the answers to
 * callbacks when the engine asks for them. send() starts a request under a new id and queues a
 * Transfer; deliver() polls the queue, takes over what has finished and runs the callbacks.
 * Nothing is reported until deliver() is called, not even a request refused at once. The page's
 * record of a request is dropped after its answer is read, or by cancelAll().
 */
#include "engine/backend/web/FetchHttpClient.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

extern "C" {
// host/web/library_zelvor.js
void zelvor_net_send(int id, const char* method, const char* url, const char* headers,
                     const char* body, int bodyBytes, double timeoutMs, double maxBytes);
// 0 while the request runs; 1 once its answer or its failure is in.
int zelvor_net_done(int id);
// The caller below takes 0 to mean that there is no answer, only an error line.
int zelvor_net_status(int id);
int zelvor_net_retry_after(int id);
int zelvor_net_body_size(int id);
// No size is passed, so `into` must have room for zelvor_net_body_size() bytes.
void zelvor_net_copy_body(int id, char* into);
// The failure's line; its size first, then copied with its terminating NUL.
int zelvor_net_error_size(int id);
void zelvor_net_copy_error(int id, char* into, int size);
// Stops the request if it still runs and forgets it.
void zelvor_net_forget(int id);
}

namespace engine {

namespace {

// "http://127.0.0.1:8000/v1/x" -> "127.0.0.1:8000", for messages.
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// rfind() from position 0 can match only at the start, which makes this a prefix test. Case
// matters.
bool webScheme(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

// Requests still running are stopped and their callbacks are not called.
FetchHttpClient::~FetchHttpClient() {
    cancelAll();
}

void FetchHttpClient::send(HttpRequest request, HttpCallback done) {
    Transfer t;
    t.done = std::move(done);
    if (!webScheme(request.url)) {
        // Queued as already finished, so the caller hears of the refusal from deliver() like any
        // other failure and not from inside send().
        t.finished = true;
        t.response.error = hostOf(request.url) + ": only http and https addresses are asked";
        transfers_.push_back(std::move(t));
        return;
    }
    // Header lines for the page, "name\nvalue\n" each: neither may hold a
    // line break, so the split is unambiguous (fetch refuses such a header
    // anyway).
    std::string headers;
    // A pair with a line break in it is left out, and the request goes on without it.
    const auto add = [&headers](const std::string& name, const std::string& value) {
        if (name.find_first_of("\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            return;
        headers += name + "\n" + value + "\n";
    };
    const bool withBody = request.method == "POST" || request.method == "PUT";
    if (withBody)
        add("Content-Type", request.contentType);
    for (const auto& [name, value] : request.headers)
        add(name, value);
    t.id = nextId_++;
    // At least one millisecond: 0.0004 s would round to 0 and is sent as 1, while 1.5 s is sent as
    // 1500.
    const double timeoutMs = std::max(1.0, std::round(request.timeoutSeconds * 1000));
    // A length of -1 means no body, which differs from an empty POST body of length 0. The
    // pointers refer to `request` and `headers`, which end with this function.
    zelvor_net_send(t.id, request.method.c_str(), request.url.c_str(), headers.c_str(),
                    withBody ? request.body.data() : nullptr,
                    withBody ? static_cast<int>(request.body.size()) : -1, timeoutMs,
                    static_cast<double>(request.maxResponseBytes));
    transfers_.push_back(std::move(t));
}

// True once the response is complete. A finished transfer returns early, because its id has been
// forgotten and must not be asked about again.
bool FetchHttpClient::collect(Transfer& t) {
    if (t.finished)
        return true;
    if (!zelvor_net_done(t.id))
        return false;
    HttpResponse& r = t.response;
    r.status = zelvor_net_status(t.id);
    r.retryAfterSeconds = zelvor_net_retry_after(t.id);
    // Any status counts as an answer, so a 404 arrives with its body and no error text.
    if (r.status != 0) {
        r.body.resize(static_cast<size_t>(std::max(0, zelvor_net_body_size(t.id))));
        if (!r.body.empty())
            zelvor_net_copy_body(t.id, r.body.data());
    } else {
        const int size = zelvor_net_error_size(t.id);
        // One byte more for the NUL, cut off again afterwards: a 7-character line uses a buffer of
        // 8.
        std::string error(static_cast<size_t>(std::max(0, size)) + 1, '\0');
        zelvor_net_copy_error(t.id, error.data(), static_cast<int>(error.size()));
        error.resize(static_cast<size_t>(std::max(0, size)));
        r.error = std::move(error);
    }
    zelvor_net_forget(t.id);
    t.finished = true;
    return true;
}

void FetchHttpClient::deliver() {
    // Callbacks may send new requests: those wait for the next call.
    std::deque<Transfer> done;
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (collect(*it)) {
            done.push_back(std::move(*it));
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
    // Finished transfers have left transfers_ by now, so a callback can change that queue freely.
    // One that calls cancelAll() does not stop the others collected in this round.
    for (Transfer& t : done) {
        if (t.done)
            t.done(t.response);
    }
}

void FetchHttpClient::cancelAll() {
    for (const Transfer& t : transfers_) {
        // Finished transfers have nothing left to stop on the page. They are dropped with the
        // rest, without their callbacks.
        if (t.id != 0 && !t.finished)
            zelvor_net_forget(t.id);
    }
    transfers_.clear();
}

}  // namespace engine
