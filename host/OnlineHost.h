#pragma once
// Playing together: when a server is set (--server, or the one kept in the
// store), the run gets the platform's HttpClient (libcurl on the desktop,
// where a headless run waits for each answer before the next frame; fetch on
// the web page), the game's OnlineClient, the best runs and daily tries sent
// from the recorder, trace events for what the network did, and the board's
// runs the player watches. Without a
// server none of it exists.

#include <memory>
#include <string>

#include "host/BestRun.h"
#include "host/Session.h"

namespace engine {
class Director;
class HttpClient;
}  // namespace engine

namespace zelvor {
class OnlineClient;
}

namespace zelvor::host {

struct Options;
class RunRecorder;
class RunWatch;

// The store's key for the server last played with.
inline constexpr const char* kOnlineServerKey = "onlineServer";

// The server to play with: --server's, else the stored one; "" for none.
std::string onlineServer(const Options& options, engine::Director& director);

class OnlineHost : public FrameRecorder {
  public:
    // Plays with `server` (onlineServer's; not empty) through `http`, the
    // platform's client; --player and --today come from `options`, and
    // `library` is the block library the game plays (a watched run's must
    // be it). Made before the first scene, so that its start screen shows
    // what is online.
    static std::unique_ptr<OnlineHost> start(const std::string& server, const Options& options,
                                             const LibraryIdentity& library,
                                             engine::Director& director,
                                             std::unique_ptr<engine::HttpClient> http);
    // Sends the runs `recorder` (may be null) keeps, and hears the trace of
    // `session`: this stands in the session for the recorder and passes
    // every frame on to it.
    void keepRuns(HostSession& session, RunRecorder* recorder);
    ~OnlineHost() override;

    void afterFrame(engine::Director& director) override;
    void noteBackground(long frame) override;
    void detach() override;

    OnlineClient* client() const { return client_.get(); }
    // The board's run being watched, if any.
    const RunWatch* watching() const { return watch_.get(); }

  private:
    OnlineHost() = default;
    void startWatch(const std::string& record, const std::string& name);
    void endWatch();
    class Keeper;
    std::unique_ptr<engine::HttpClient> http_;
    std::unique_ptr<OnlineClient> client_;
    std::unique_ptr<Keeper> keeper_;
    RunRecorder* recorder_ = nullptr;
    engine::Director* director_ = nullptr;
    HostSession* session_ = nullptr;
    LibraryIdentity library_;
    std::unique_ptr<RunWatch> watch_;
};

}  // namespace zelvor::host
