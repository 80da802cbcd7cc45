// The screens playing together adds, in a running engine against the test
// server on 127.0.0.1: the boards over the start screen, their pages and the
// player's own row, and nothing at all without a server.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "OnlineTestServer.h"
#include "engine/backend/curl/CurlHttpClient.h"
#include "engine/data/FileUtils.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Label.h"
#include "game/GameManager.h"
#include "online/Ghost.h"
#include "online/OnlineClient.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/BoardsLayer.h"
#include "ui/GameOverLayer.h"
#include "ui/NameLayer.h"

namespace {

using testing_support::EngineFixture;
using zelvor::testing::OnlineTestServer;

std::string record(int score, int n) {
    return "# zelvor best run: score " + std::to_string(score) + "\n# seed: " + std::to_string(n) +
           "\n# simulation: 1\n5 touch down 480 400\n6 touch up 480 400\n";
}

class OnlineScreens : public EngineFixture {
  protected:
    void TearDown() override {
        if (zelvor::GameManager* gm = zelvor::GameManager::existing())
            gm->setOnline(nullptr);
        if (director())
            director()->setHttpClient(nullptr);
        client_.reset();
        http_.reset();
        EngineFixture::TearDown();
    }

    // The game's client, as the host makes it when a server is set.
    zelvor::OnlineClient& goOnline(const std::string& url, const std::string& name) {
        http_ = std::make_unique<engine::CurlHttpClient>(true);
        director()->setHttpClient(http_.get());
        client_ = std::make_unique<zelvor::OnlineClient>(
            *http_,
            zelvor::OnlineClient::Setup{url, director()->getFileUtils(), name, "2027-01-04"});
        zelvor::GameManager::shared()->setOnline(client_.get());
        client_->start();
        return *client_;
    }
    // Frames as a host runs them: the frame, then the client's turn.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            step();
            if (client_)
                client_->tick();
        }
    }
    bool hasLabel(const std::string& text) {
        return findNode([&](engine::Node* n) {
                   auto* l = dynamic_cast<engine::Label*>(n);
                   return l && l->getString() == text;
               }) != nullptr;
    }

    std::unique_ptr<engine::CurlHttpClient> http_;
    std::unique_ptr<zelvor::OnlineClient> client_;
};

TEST_F(OnlineScreens, TheBoardsShowTheProvenRunsInPagesWithThePlayersOwnRow) {
    OnlineTestServer server;
    // Ten other players' runs, sent as other games would send them.
    for (int i = 1; i <= 10; ++i) {
        const std::string folder = testing_support::makeTempFolder("other");
        engine::FileUtils files;
        files.setWritablePath(folder);
        engine::CurlHttpClient http(true);
        zelvor::OnlineClient other(http, {server.url(), &files, "P" + std::to_string(i), ""});
        other.start();
        other.submit(record(100 - 2 * i, i), zelvor::RunKind::Best);
        for (int f = 0; f < 6; ++f) {
            http.deliver();
            other.tick();
        }
    }
    boot();
    zelvor::OnlineClient& client = goOnline(server.url(), "Ada");
    client.submit(record(91, 99), zelvor::RunKind::Best);
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    frames(8);
    EXPECT_TRUE(hasLabel("BOARDS (B)"));
    EXPECT_TRUE(hasLabel("DAILY CLIMB (C)"));

    keyDown(engine::KeyCode::B);
    keyUp(engine::KeyCode::B);
    frames(3);
    auto* boards = find<zelvor::BoardsLayer>();
    ASSERT_NE(boards, nullptr);
    EXPECT_EQ(boards->rowText(0), "#1 P1 98");
    EXPECT_EQ(boards->rowText(4), "#5 Ada 91");  // after 98, 96, 94 and 92
    EXPECT_EQ(boards->youText(), "You: #5 of 11");

    keyDown(engine::KeyCode::PageDown);
    frames(2);
    EXPECT_EQ(boards->getOffset(), 8);
    EXPECT_EQ(boards->rowText(0), "#9 P8 84");
    EXPECT_EQ(boards->rowText(3), "");
    EXPECT_EQ(boards->youText(), "You: #5 of 11") << "the player's row stays shown";
    keyDown(engine::KeyCode::PageDown);  // past the last page: stays
    frames(2);
    EXPECT_EQ(boards->getOffset(), 8);

    keyDown(engine::KeyCode::RightArrow);  // Today: no daily run yet
    frames(2);
    EXPECT_EQ(boards->getTab(), zelvor::BoardKind::Today);
    EXPECT_EQ(boards->rowText(0), "");
    EXPECT_TRUE(hasLabel("No proven climb today yet"));

    keyDown(engine::KeyCode::Escape);
    frames(1);
    EXPECT_EQ(find<zelvor::BoardsLayer>(), nullptr);
    EXPECT_EQ(find<zelvor::BoardsLayer>(), nullptr) << "Escape closed the boards, nothing else";
}

TEST_F(OnlineScreens, ARowIsWatchedByKeysOrATapAndADownServerLeavesTheBoardsUsable) {
    auto server = std::make_unique<OnlineTestServer>();
    for (int i = 1; i <= 3; ++i)
        server->listRun("P" + std::to_string(i), record(50 - i, i), 50 - i);
    boot();
    zelvor::OnlineClient& client = goOnline(server->url(), "Ada");
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    frames(4);
    keyDown(engine::KeyCode::B);
    frames(3);
    auto* boards = find<zelvor::BoardsLayer>();
    ASSERT_NE(boards, nullptr);
    ASSERT_EQ(boards->rowText(2), "#3 P3 47");

    // Down, Down, Up: the second row; Enter fetches its run for the host.
    for (engine::KeyCode key : {engine::KeyCode::DownArrow, engine::KeyCode::DownArrow,
                                engine::KeyCode::UpArrow, engine::KeyCode::Enter}) {
        keyDown(key);
        frames(1);
    }
    EXPECT_EQ(boards->getSelectedRow(), 1);
    EXPECT_TRUE(hasLabel("Fetching P2's run...")) << "the answer comes with the next frame";
    EXPECT_FALSE(client.takeWatch());
    frames(1);
    std::optional<zelvor::OnlineClient::WatchRecord> watch = client.takeWatch();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->name, "P2");
    EXPECT_EQ(watch->record, record(48, 2));
    EXPECT_FALSE(client.takeWatch()) << "taken once";

    // A tap on a row watches that one.
    auto* first = dynamic_cast<engine::Label*>(findNode([](engine::Node* n) {
        auto* l = dynamic_cast<engine::Label*>(n);
        return l && l->getString() == "P1";
    }));
    ASSERT_NE(first, nullptr);
    tap(centreOf(first));
    frames(1);
    watch = client.takeWatch();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->name, "P1");
    EXPECT_EQ(boards->getSelectedRow(), 0);

    // The server goes away: the row says why in one line, and the boards
    // still turn to the other tab.
    server.reset();
    keyDown(engine::KeyCode::DownArrow);
    keyDown(engine::KeyCode::Enter);
    frames(2);
    EXPECT_FALSE(client.takeWatch());
    EXPECT_EQ(client.watchLine().rfind("Cannot watch: ", 0), 0u) << client.watchLine();
    EXPECT_TRUE(hasLabel(client.watchLine()));
    keyDown(engine::KeyCode::RightArrow);
    frames(2);
    EXPECT_EQ(boards->getTab(), zelvor::BoardKind::Today);
    EXPECT_EQ(find<zelvor::BoardsLayer>(), boards);
}

TEST_F(OnlineScreens, TheBoardsSayWhoseRunIsRacedAndOGoesBackToOnesOwnBest) {
    OnlineTestServer server;
    boot();
    goOnline(server.url(), "Ada");
    zelvor::GhostPath path;
    path.points = {{10, 20}, {11, 21}};
    ASSERT_TRUE(zelvor::GhostNode::raceThis(path, "Cleo"));
    const std::string kept = writable() + zelvor::kRaceGhostFile;
    ASSERT_TRUE(std::filesystem::exists(kept));
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    frames(2);
    keyDown(engine::KeyCode::B);
    frames(2);
    EXPECT_TRUE(hasLabel("Racing Cleo's run   O: race your own best"));

    keyDown(engine::KeyCode::O);
    frames(1);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(zelvor::GhostNode::racedName(), "");
    EXPECT_FALSE(hasLabel("Racing Cleo's run   O: race your own best"));
    EXPECT_NE(find<zelvor::BoardsLayer>(), nullptr) << "O closes nothing";
}

TEST_F(OnlineScreens, WithoutAServerNothingOnlineShowsOrOpens) {
    boot();
    runScene(zelvor::PlayInterfaceLayer::createScene(true));
    frames(3);
    EXPECT_FALSE(hasLabel("BOARDS (B)"));
    EXPECT_FALSE(hasLabel("DAILY CLIMB (C)"));
    for (engine::KeyCode key : {engine::KeyCode::B, engine::KeyCode::C}) {
        keyDown(key);
        keyUp(key);
        frames(2);
    }
    EXPECT_EQ(find<zelvor::BoardsLayer>(), nullptr);
}

}  // namespace

namespace {

// A game over with no name chosen yet, and its best run to send.
class NameAsked : public OnlineScreens {
  protected:
    zelvor::OnlineClient& gameOverToSend() {
        boot();
        director()->getFileUtils()->addSearchPath("ipad");  // the game over card's art
        zelvor::OnlineClient& client = goOnline(server_.url(), "");
        runScene(zelvor::PlayInterfaceLayer::createScene(true));
        frames(2);
        if (auto* hud = find<zelvor::PlayInterfaceLayer>())
            hud->showGameOver();
        client.submit(record(7, 1), zelvor::RunKind::Best);
        frames(2);
        return client;
    }
    OnlineTestServer server_;
};

// The name box can take a name twice (its Enter or a blur of the page's
// field, and its OK): one player is registered, not two.
TEST_F(NameAsked, ANameTakenTwiceRegistersOnePlayer) {
    zelvor::OnlineClient& client = gameOverToSend();
    client.chooseName("Ada");
    client.chooseName("Ada");
    frames(30);
    EXPECT_EQ(server_.playerCount(), 1u);
    EXPECT_EQ(client.playerName(), "Ada");
}

TEST_F(NameAsked, ARunToSendAsksForTheNameAndTheNamesKeysRetryNothing) {
    zelvor::OnlineClient& client = gameOverToSend();
    auto* asking = find<zelvor::NameLayer>();
    ASSERT_NE(asking, nullptr) << "the run to send is the first online action";
    EXPECT_TRUE(hasLabel("Will send once you choose a name"));
    ASSERT_NE(asking->getBox(), nullptr);
    ASSERT_TRUE(asking->getBox()->hasFocus());
    const engine::Scene* over = director()->getRunningScene();

    // A space in the name and the Enter that takes it stay with the box:
    // neither retries the run under it, also when the box has let go of the
    // focus before the key comes (the web page's text field does that).
    asking->getBox()->insertText("Ada L");
    keyDown(engine::KeyCode::Space);
    keyUp(engine::KeyCode::Space);
    asking->getBox()->setFocus(false);
    keyDown(engine::KeyCode::Enter);
    keyUp(engine::KeyCode::Enter);
    frames(90);  // past any scene change a retry would start
    EXPECT_EQ(director()->getRunningScene(), over);
    EXPECT_NE(find<zelvor::GameOverLayer>(), nullptr);
    EXPECT_EQ(client.playerName(), "Ada L");
    EXPECT_EQ(find<zelvor::NameLayer>(), nullptr) << "closed once registered";
    ASSERT_EQ(server_.runs().size(), 1u);
    EXPECT_EQ(server_.runs()[0].record, record(7, 1));
}

TEST_F(NameAsked, EscapePutsTheNameQuestionAwayAndTheRunWaits) {
    zelvor::OnlineClient& client = gameOverToSend();
    ASSERT_NE(find<zelvor::NameLayer>(), nullptr);
    for (int i = 0; i < 2; ++i) {  // the box lets go, then the question goes
        keyDown(engine::KeyCode::Escape);
        keyUp(engine::KeyCode::Escape);
        frames(1);
    }
    EXPECT_EQ(find<zelvor::NameLayer>(), nullptr);
    frames(10);
    EXPECT_EQ(find<zelvor::NameLayer>(), nullptr) << "asked once over this screen";
    EXPECT_EQ(client.queuedRuns(), 1u);
    EXPECT_TRUE(server_.runs().empty());
}

}  // namespace
