#pragma once
// What a run's frames cost, for the summary's "timing" object: the director's
// step without its drawing, the drawing itself and the autopilot's search,
// each timed apart so that one does not hide in another.

#include <optional>
#include <string>
#include <vector>

namespace zelvor::host {

struct TimingSummary {
    double stepUsMean = 0;  // microseconds
    double stepUsP99 = 0;
    std::optional<double> drawMsMedian;  // milliseconds; only when every frame was drawn
    std::optional<double> drawMsP99;
    std::optional<int> drawCallsMax;        // over the frames drawn, if any
    std::optional<double> autopilotUsMean;  // only when the autopilot played
};

class FrameTimer {
  public:
    FrameTimer() = default;
    // A run of at most `frames` frames keeps only the slowest hundredth of
    // its steps (all the 99th percentile can need) and running sums, so that
    // an hour of play holds no growing record.
    explicit FrameTimer(long frames);
    void addStep(double seconds);
    // A drawn frame; its time counts only in runs that draw every frame (a
    // lone screenshot frame also uploads every texture and says little).
    void addDraw(double seconds, int drawCalls, bool timed);
    void addAutopilot(double seconds) {
        autopilotSum_ += seconds;
        ++autopilotCount_;
    }
    TimingSummary summary() const;

  private:
    // Every step, or (with a frame bound) the slowest ones, smallest on top.
    std::vector<double> steps_;
    size_t slowestKept_ = 0;  // 0: every step is kept
    double stepSum_ = 0;
    size_t stepCount_ = 0;
    double autopilotSum_ = 0;
    size_t autopilotCount_ = 0;
    std::vector<double> draws_;
    std::optional<int> drawCallsMax_;
};

// The summary's `"timing":{...}` member (without a leading comma).
std::string timingJson(const TimingSummary& timing);

}  // namespace zelvor::host
