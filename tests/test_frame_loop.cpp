// The frame clock every host's loop asks, and the host session that runs
// each frame's host work.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/director/FrameClock.h"
#include "engine/scene/Scene.h"
#include "host/Session.h"

namespace {

using engine::FrameClock;
using engine::kMaxCatchUpFrames;

// Seconds in one frame at sixty a second. The tests state times in frames and multiply by this.
constexpr double kFrame = 1.0 / 60;

TEST(FrameClock, SpendsRealTimeInWholeFramesAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::vector<double> elapsed;  // real time added at each look, in frames
        std::vector<long> due;
    };
    // Each look adds its time to what the last one left over. In "leftovers add up", 1.4 spends 1
    // and keeps 0.4, then 1.8 spends 1 and keeps 0.8, then 2.2 spends 2. After the 30-frame stall
    // the next look owes just 1, so the part beyond the cap is dropped and not kept.
    const Case cases[] = {
        {"a display at the frame rate", {1, 1, 1}, {1, 1, 1}},
        {"a faster display waits for whole frames", {0.5, 0.5, 0.5, 0.5}, {0, 1, 0, 1}},
        {"leftovers add up", {1.4, 1.4, 1.4}, {1, 1, 2}},
        {"a stall is made up only in part", {30, 1}, {kMaxCatchUpFrames, 1}},
        {"nothing passed, nothing due", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // A new clock for each case, so no leftover time leaks from one case into the next.
        FrameClock clock;
        for (size_t i = 0; i < c.elapsed.size(); ++i)
            EXPECT_EQ(clock.due(c.elapsed[i] * kFrame, kFrame), c.due[i])
                << c.what << ", look " << i;
    }
}

TEST(FrameClock, ALimitHoldsFramesBackForLaterAndStopLetsTheTimeGo) {
    FrameClock clock;
    // The third argument caps this one look: 3 frames have passed, 2 are handed out and 1 stays
    // owed.
    EXPECT_EQ(clock.due(3 * kFrame, kFrame, 2), 2);
    // The frame held back is still owed.
    EXPECT_EQ(clock.due(0, kFrame), 1);
    // A limit of 0 hands out nothing but still counts the time, so half a frame is in hand and
    // half is left to wait.
    EXPECT_EQ(clock.due(0.5 * kFrame, kFrame, 0), 0);
    EXPECT_NEAR(clock.untilNext(kFrame), 0.5 * kFrame, 1e-12);
    // Back from the background: the time away is not played.
    clock.stop();
    EXPECT_EQ(clock.pending(), 0);
    // Had stop() kept the earlier half frame, 0.5 + 0.9 would make a whole frame due here.
    EXPECT_EQ(clock.due(0.9 * kFrame, kFrame), 0);
}

TEST(FrameClock, ADirectorWithoutAnIntervalRunsAtSixtyFrames) {
    FrameClock clock;
    // An interval of 0 or below is taken as a sixtieth of a second. One second is then 60 frames,
    // which the catch-up cap cuts down.
    EXPECT_EQ(clock.due(1.0, 0), kMaxCatchUpFrames);
    EXPECT_EQ(clock.due(kFrame * 1.01, -1), 1);
    // The look before spent 1 of its 1.01 frames, so 0.01 is in hand and 0.99 is left to wait.
    EXPECT_NEAR(clock.untilNext(0), kFrame * 0.99, 1e-9);
}

// The order of one frame's host work, as each part sees it.
class HostSessionOrder : public testing_support::EngineFixture {
  protected:
    struct Recorder : zelvor::host::FrameRecorder {
        std::function<void(engine::Director&)> onFrame;
        int detached = 0;
        void afterFrame(engine::Director& d) override { onFrame(d); }
        void detach() override { ++detached; }
    };
};

TEST_F(HostSessionOrder, InputThenAutopilotThenStepThenTraceLineThenRecorder) {
    using namespace zelvor::host;
    boot();
    runScene(engine::Scene::create());
    // Frames already run while booting and entering the scene; now() subtracts them so that the
    // expected texts count from 0.
    const long before = static_cast<long>(director()->getTotalFrames());

    std::vector<std::string> lines;
    TraceWriter trace;
    trace.openSink([&](const std::string& line) { lines.push_back(line); });
    InputScript script = parseInputScript("2 touch down 10 20\n3 touch up 10 20\n").script;
    HostSession session(trace, script);
    session.attach(*director(), nullptr, false);

    std::vector<std::string> seen;
    auto now = [&] { return static_cast<long>(director()->getTotalFrames()) - before; };
    // A touch that begins is noted as "input 1", another phase as "input 0".
    director()->setInputObserver([&](const engine::Director::InputEvent& e) {
        seen.push_back("input " + std::to_string(e.phase == engine::TouchPhase::Began) + " in " +
                       std::to_string(now()));
    });
    session.setAutopilot(
        [&](engine::Director&) { seen.push_back("autopilot after " + std::to_string(now())); });
    Recorder recorder;
    // By the time the recorder is called, the newest trace line must already carry the session's
    // current frame number.
    recorder.onFrame = [&](engine::Director&) {
        const std::string frame = "\"frame\":" + std::to_string(session.frames());
        seen.push_back("recorder after " + std::to_string(now()) +
                       (!lines.empty() && lines.back().find(frame) != std::string::npos
                            ? " and its line"
                            : " without its line"));
    };
    session.setRecorder(&recorder);
    for (int i = 0; i < 3; ++i)
        session.runFrame(false);

    // In the second frame the autopilot still reads a count of 1, while the touch scripted for
    // frame 2 arrives with the count at 2, so it is delivered inside the step. The recorder comes
    // last and finds the line written.
    const std::vector<std::string> want = {
        "autopilot after 0",
        "recorder after 1 and its line",  //
        "autopilot after 1",
        "input 1 in 2",
        "recorder after 2 and its line",
        "autopilot after 2",
        "input 0 in 3",
        "recorder after 3 and its line",
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(session.frames(), 3);
    EXPECT_EQ(lines.size(), 3u);

    // Let go: the recorder is told, the trace hears no more of the director.
    session.detach();
    EXPECT_EQ(recorder.detached, 1);
    // The observer holds references to this test's locals, so it is taken off before the director
    // runs on.
    director()->setInputObserver(nullptr);
    director()->replaceScene(engine::Scene::create());
    step(2);
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
