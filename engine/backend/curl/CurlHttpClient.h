#pragma once
// The desktop's requests: libcurl's multi interface, driven from deliver()
// without ever waiting on the network (a window's frame never does), or,
// for the headless runner, waiting there until every request has finished.

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/net/HttpClient.h"

namespace engine {

class CurlHttpClient : public HttpClient {
  public:
    // `waitForAnswers`: deliver() first waits for every request in flight.
    explicit CurlHttpClient(bool waitForAnswers);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(HttpRequest request, HttpCallback done) override;
    void deliver() override;
    size_t pending() const override { return transfers_.size(); }
    void cancelAll() override;

    struct Transfer;

  private:
    void finish(Transfer& t, int curlCode);
    void progress(int waitMs);

    bool wait_;
    void* multi_ = nullptr;                            // CURLM*
    std::deque<std::unique_ptr<Transfer>> transfers_;  // in the order sent
};

}  // namespace engine
