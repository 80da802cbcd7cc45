#pragma once
// Playing together on this machine: when a server is set (--server, or the
// one kept in the store), the run gets an HttpClient (libcurl; a headless
// run waits for each answer before the next frame), the game's OnlineClient,
// the best runs and daily tries sent from the recorder, and trace events for
// what the network did, and the board's runs the player watches. Without a
// server none of it exists.

#include <memory>
#include <string>

#include "host/BestRun.h"
#include "host/Session.h"

namespace engine {
class CurlHttpClient;
class Director;
}  // namespace engine

namespace zelvor {
class OnlineClient;
}

namespace zelvor::host {

class RunRecorder;
class RunWatch;
struct RunSetup;

// The store's key for the server last played with.
inline constexpr const char* kOnlineServerKey = "onlineServer";

// The server to play with: --server's, else the stored one; "" for none
// (and always for a replay, which plays offline in a folder of its own).
std::string onlineServer(const RunSetup& setup, engine::Director& director);

class OnlineHost : public FrameRecorder {
  public:
    // Null when no server is set. `wait`: each answer is waited for before
    // the next frame (headless). Made before the first scene, so that its
    // start screen shows what is online.
    static std::unique_ptr<OnlineHost> start(const RunSetup& setup, engine::Director& director,
                                             bool wait);
    // Sends the runs `recorder` (may be null) keeps, and hears the trace of
    // `session`: this stands in the session for the recorder and passes
    // every frame on to it.
    void keepRuns(HostSession& session, RunRecorder* recorder);
    ~OnlineHost() override;

    void afterFrame(engine::Director& director) override;
    void detach() override;

    OnlineClient* client() const { return client_.get(); }
    // The board's run being watched, if any.
    const RunWatch* watching() const { return watch_.get(); }

  private:
    OnlineHost() = default;
    void startWatch(const std::string& record, const std::string& name);
    void endWatch();
    class Keeper;
    std::unique_ptr<engine::CurlHttpClient> http_;
    std::unique_ptr<OnlineClient> client_;
    std::unique_ptr<Keeper> keeper_;
    RunRecorder* recorder_ = nullptr;
    engine::Director* director_ = nullptr;
    HostSession* session_ = nullptr;
    LibraryIdentity library_;
    std::unique_ptr<RunWatch> watch_;
};

}  // namespace zelvor::host
