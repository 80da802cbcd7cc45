#pragma once
// The web page's requests: the browser's fetch, by the page's script
// (zelvor_net_* in host/web/library_zelvor.js). A request runs while the
// page goes on drawing; deliver() hands over, at the start of a frame, the
// answers that have come since. A page cannot wait, so it never does: a
// request's answer is always heard in a later frame. The limits are the
// desktop's: the whole exchange within the request's timeout, the answer cut
// off past its size cap, no redirect followed, only http and https.

#include <cstdint>
#include <deque>

#include "engine/net/HttpClient.h"

namespace engine {

class FetchHttpClient : public HttpClient {
  public:
    FetchHttpClient() = default;
    ~FetchHttpClient() override;
    FetchHttpClient(const FetchHttpClient&) = delete;
    FetchHttpClient& operator=(const FetchHttpClient&) = delete;

    void send(HttpRequest request, HttpCallback done) override;
    void deliver() override;
    size_t pending() const override { return transfers_.size(); }
    void cancelAll() override;

  private:
    struct Transfer {
        int id = 0;  // the page's name for it; 0 when it never started
        HttpCallback done;
        HttpResponse response;
        bool finished = false;
    };
    // Reads the page's answer of `t` into it, once the page has one.
    static bool collect(Transfer& t);

    int nextId_ = 1;
    std::deque<Transfer> transfers_;  // in the order sent
};

}  // namespace engine
