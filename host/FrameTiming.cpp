#include "host/FrameTiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace zelvor::host {

namespace {

double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Nearest rank: the smallest sample with at least `fraction` of all at or
// below it (the median of an even count is the lower middle).
double percentile(std::vector<double> v, double fraction) {
    if (v.empty())
        return 0;
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(v.size())));
    const size_t index = rank == 0 ? 0 : std::min(rank, v.size()) - 1;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(index), v.end());
    return v[index];
}

std::string fixed(double value, int decimals) {
    char buf[48];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

std::string orNull(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : "null";
}

}  // namespace

void FrameTimer::addDraw(double seconds, int drawCalls, bool timed) {
    if (timed)
        draws_.push_back(seconds);
    drawCallsMax_ = std::max(drawCallsMax_.value_or(0), drawCalls);
}

TimingSummary FrameTimer::summary() const {
    TimingSummary t;
    t.stepUsMean = mean(steps_) * 1e6;
    t.stepUsP99 = percentile(steps_, 0.99) * 1e6;
    if (!draws_.empty()) {
        t.drawMsMedian = percentile(draws_, 0.5) * 1e3;
        t.drawMsP99 = percentile(draws_, 0.99) * 1e3;
    }
    t.drawCallsMax = drawCallsMax_;
    if (!autopilot_.empty())
        t.autopilotUsMean = mean(autopilot_) * 1e6;
    return t;
}

std::string timingJson(const TimingSummary& t) {
    return "\"timing\":{\"stepUsMean\":" + fixed(t.stepUsMean, 1) +
           ",\"stepUsP99\":" + fixed(t.stepUsP99, 1) +
           ",\"drawMsMedian\":" + orNull(t.drawMsMedian, 3) +
           ",\"drawMsP99\":" + orNull(t.drawMsP99, 3) +
           ",\"drawCallsMax\":" + (t.drawCallsMax ? std::to_string(*t.drawCallsMax) : "null") +
           ",\"autopilotUsMean\":" + orNull(t.autopilotUsMean, 1) + "}";
}

}  // namespace zelvor::host
