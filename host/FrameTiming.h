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
    void addStep(double seconds) { steps_.push_back(seconds); }
    // A drawn frame; its time counts only in runs that draw every frame (a
    // lone screenshot frame also uploads every texture and says little).
    void addDraw(double seconds, int drawCalls, bool timed);
    void addAutopilot(double seconds) { autopilot_.push_back(seconds); }
    TimingSummary summary() const;

  private:
    std::vector<double> steps_, draws_, autopilot_;
    std::optional<int> drawCallsMax_;
};

// The summary's `"timing":{...}` member (without a leading comma).
std::string timingJson(const TimingSummary& timing);

}  // namespace zelvor::host
