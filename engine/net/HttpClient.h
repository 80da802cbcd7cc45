#pragma once
// Requests to a web server, asynchronous: the game sends a request and hears
// its answer in a later frame, from deliver(), on the game's own thread. A
// request never blocks the frame that sends it. Each platform has a backend
// (libcurl on the desktop, the browser's fetch on the web); game code sees
// only this interface.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // absolute, http:// or https://
    // Extra header lines, name and value ("Authorization", "Bearer ...").
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent for POST and PUT
    std::string contentType = "application/json";
    // The whole exchange, connecting included; past it the request fails.
    double timeoutSeconds = 10;
    // A larger answer is cut off and the request fails: a server that
    // answers with megabytes of junk costs no more than this.
    size_t maxResponseBytes = 1u << 20;
};

struct HttpResponse {
    // The HTTP status; 0 when no answer came (then `error` says why).
    int status = 0;
    std::string body;
    // One line a person can act on: "cannot connect to 127.0.0.1:8000",
    // "no answer within 10 s", "the answer is over 1 MiB".
    std::string error;
    // A 429's or 503's Retry-After in seconds; -1 when none was given.
    int retryAfterSeconds = -1;
    bool answered() const { return status != 0; }
    bool ok() const { return status >= 200 && status < 300; }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Starts `request`. `done` is called once, from a later deliver(), with
    // the answer or the failure; never from inside send().
    virtual void send(HttpRequest request, HttpCallback done) = 0;
    // Calls the callbacks of the requests that have finished since the last
    // call, in the order they were sent. A client made to wait (the headless
    // runner's) first waits for every request in flight, so that what a run
    // does stays a function of its input and the server's answers.
    virtual void deliver() = 0;
    // Requests sent whose callbacks have not been called yet.
    virtual size_t pending() const = 0;
    // Forgets every request in flight; their callbacks are never called.
    virtual void cancelAll() = 0;
};

}  // namespace engine
