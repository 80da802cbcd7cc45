/*
 * Connects a running session to an online server: it owns the HTTP client and the OnlineClient,
 * and stands between the session and the run recorder. start creates the clients and makes them
 * known to the director and the GameManager; keepRuns must follow before a run can be watched, as
 * it supplies the session. From then on afterFrame sends each frame either to the watched run or
 * to the recorder, and then ticks the client. detach takes the shared pointers back before the
 * client is freed.
 */
#include "host/OnlineHost.h"

#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "engine/net/HttpClient.h"
#include "game/GameManager.h"
#include "host/BestRun.h"
#include "host/Options.h"
#include "host/Trace.h"
#include "host/Watch.h"
#include "online/OnlineClient.h"

namespace zelvor::host {

std::string onlineServer(const Options& options, engine::Director& director) {
    if (!options.server.empty())
        return options.server;
    return director.getUserDefault()->getStringForKey(kOnlineServerKey, "");
}

// Lets the client reach the recorder, which is not owned and may be null: a fresh start then does
// nothing and the record so far is empty.
class OnlineHost::Keeper : public RunKeeper {
  public:
    explicit Keeper(RunRecorder* recorder) : recorder_(recorder) {}
    void freshStart(uint32_t seed) override {
        if (recorder_)
            recorder_->restart(seed);
    }
    std::string recordSoFar(int score) override {
        return recorder_ ? recorder_->tryRecord(score) : std::string();
    }

  private:
    RunRecorder* recorder_;
};

std::unique_ptr<OnlineHost> OnlineHost::start(const std::string& server, const Options& options,
                                              const LibraryIdentity& library,
                                              engine::Director& director,
                                              std::unique_ptr<engine::HttpClient> http) {
    if (server.empty() || !http)
        return nullptr;
    std::unique_ptr<OnlineHost> host(new OnlineHost());
    host->director_ = &director;
    host->library_ = library;
    host->http_ = std::move(http);
    director.setHttpClient(host->http_.get());
    engine::UserDefault* store = director.getUserDefault();
    // Only a server given by the flag is stored, and only if it differs from the stored one, so an
    // unchanged server costs no write.
    if (!options.server.empty() && store->getStringForKey(kOnlineServerKey, "") != server) {
        store->setStringForKey(kOnlineServerKey, server);
        store->flush();
    }
    OnlineClient::Setup s;
    s.server = server;
    s.files = director.getFileUtils();
    s.name = !options.player.empty() ? options.player : store->getStringForKey("playerName", "");
    s.today = options.today;
    host->client_ = std::make_unique<OnlineClient>(*host->http_, s);
    GameManager::shared()->setOnline(host->client_.get());
    return host;
}

void OnlineHost::keepRuns(HostSession& session, RunRecorder* recorder) {
    recorder_ = recorder;
    session_ = &session;
    TraceWriter* trace = &session.trace();
    if (trace->isOpen()) {
        // Captures the session's trace as a plain pointer, so the session must outlive the
        // client's events.
        client_->setEventObserver([trace](const OnlineEvent& e) {
            trace->writeEvent("online", ",\"action\":" + jsonString(e.action) +
                                            ",\"status\":" + std::to_string(e.status) +
                                            ",\"detail\":" + jsonString(e.detail));
        });
    }
    keeper_ = std::make_unique<Keeper>(recorder);
    client_->setRunKeeper(keeper_.get());
    if (recorder) {
        OnlineClient* client = client_.get();
        recorder->setKeptObserver([client](const std::string& text) { client->bestRunKept(text); });
    }
    session.setRecorder(this);
    // Started last, once the observer, the keeper and the recorder's callback are in place to hear
    // what it does.
    client_->start();
}

OnlineHost::~OnlineHost() {
    detach();
}

void OnlineHost::afterFrame(engine::Director& director) {
    if (watch_) {
        // A watched run is not the player's: the recorder hears none of it.
        watch_->afterFrame(director);
        if (watch_->done())
            endWatch();
    } else if (recorder_) {
        recorder_->afterFrame(director);
    }
    // detach frees the client, so a frame after it ends here.
    if (!client_)
        return;
    client_->tick();
    if (!watch_) {
        if (auto w = client_->takeWatch())
            startWatch(w->record, w->name);
    }
}

void OnlineHost::startWatch(const std::string& record, const std::string& name) {
    if (!session_ || !director_)
        return;
    std::string why;
    watch_ = RunWatch::begin(record, name, library_, *director_, *session_, why);
    if (!watch_) {
        client_->watchRefused(why);
        return;
    }
    client_->watchEvent(name);
}

void OnlineHost::endWatch() {
    watch_->end();
    watch_.reset();
    client_->watchEvent("left");
    // The player's random draws are theirs again: the fresh start screen's
    // seed is the next of them, as a daily try's is. The client makes the
    // scene after this frame, and the recorder keeps the runs from it as
    // runs of their own.
    client_->leaveWatch(nextRandom32());
}

void OnlineHost::noteBackground(long frame) {
    if (recorder_)
        recorder_->noteBackground(frame);
}

// Runs again from the destructor after an earlier call, so each step tests its pointer first.
void OnlineHost::detach() {
    if (watch_) {
        watch_->end();
        watch_.reset();
    }
    if (recorder_) {
        // This callback holds the client as a plain pointer and must be gone before
        // client_.reset() below.
        recorder_->setKeptObserver(nullptr);
        recorder_->detach();
    }
    recorder_ = nullptr;
    if (GameManager* gm = GameManager::existing();
        gm && client_ && gm->getOnline() == client_.get())
        gm->setOnline(nullptr);
    // As with the GameManager above, the pointer is cleared only if it is still this host's, so
    // one set later by someone else stays.
    if (director_ && http_ && director_->getHttpClient() == http_.get())
        director_->setHttpClient(nullptr);
    director_ = nullptr;
    client_.reset();
}

}  // namespace zelvor::host
