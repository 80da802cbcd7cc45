/*
 * Collects frame costs in seconds and turns them into means, medians and 99th percentiles only
 * when a summary is asked for. Given a frame bound, the steps go through a small heap of the
 * slowest ones, and their percentile is counted back from the slowest; timed draws are all kept.
 */
#include "host/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "host/Trace.h"

namespace zelvor::host {

namespace {

// Nearest rank: the place (from 0) of the smallest of `count` samples with at
// least `fraction` of all at or below it (the median of an even count is the
// lower middle).
size_t rankIndex(size_t count, double fraction) {
    // For 240 samples at 0.99, 237.6 rounds up to rank 238, which is index 237.
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(count)));
    return rank == 0 ? 0 : std::min(rank, count) - 1;
}

// Takes a copy because nth_element reorders it; only the wanted place needs to be right, so no
// full sort is done.
double percentile(std::vector<double> v, double fraction) {
    if (v.empty())
        return 0;
    const size_t index = rankIndex(v.size(), fraction);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(index), v.end());
    return v[index];
}

constexpr double kStepPercentile = 0.99;

std::string orNull(const std::optional<double>& v, int decimals) {
    return v ? fixedText(*v, decimals) : "null";
}

}  // namespace

FrameTimer::FrameTimer(long frames) {
    if (frames > 0) {
        const auto n = static_cast<size_t>(frames);
        // A bound of 240 keeps 240 - 237 = 3 steps. A bound of zero or less leaves 0, which keeps
        // every step.
        slowestKept_ = n - rankIndex(n, kStepPercentile);
    }
}

void FrameTimer::addStep(double seconds) {
    stepSum_ += seconds;
    ++stepCount_;
    if (slowestKept_ == 0 || steps_.size() < slowestKept_) {
        steps_.push_back(seconds);
        if (slowestKept_ != 0)
            std::push_heap(steps_.begin(), steps_.end(), std::greater<>());
    } else if (seconds > steps_.front()) {
        // With std::greater the front is the smallest kept step. pop_heap moves it to the back,
        // where the slower one overwrites it, and push_heap restores the order.
        std::pop_heap(steps_.begin(), steps_.end(), std::greater<>());
        steps_.back() = seconds;
        std::push_heap(steps_.begin(), steps_.end(), std::greater<>());
    }
}

void FrameTimer::addDraw(double seconds, int drawCalls, bool timed) {
    if (timed)
        draws_.push_back(seconds);
    // Untimed draws count here too, and a frame with 0 draw calls still sets the value, so it
    // prints as 0 and not null.
    drawCallsMax_ = std::max(drawCallsMax_.value_or(0), drawCalls);
}

TimingSummary FrameTimer::summary() const {
    TimingSummary t;
    t.stepUsMean = stepCount_ == 0 ? 0 : stepSum_ / static_cast<double>(stepCount_) * 1e6;
    if (slowestKept_ == 0 || stepCount_ == 0) {
        t.stepUsP99 = percentile(steps_, kStepPercentile) * 1e6;
    } else {
        // The wanted step is this many from the slowest; all of those are kept.
        const size_t fromSlowest = stepCount_ - rankIndex(stepCount_, kStepPercentile);
        std::vector<double> slowest(steps_);
        std::sort(slowest.begin(), slowest.end(), std::greater<>());
        // After 150 steps of a 240-frame bound the index is 148, so the second slowest of the
        // three kept is taken. The result is exact only while the steps stay within the bound;
        // past it, `min` keeps the index inside the vector.
        t.stepUsP99 = slowest[std::min(fromSlowest, slowest.size()) - 1] * 1e6;
    }
    if (!draws_.empty()) {
        t.drawMsMedian = percentile(draws_, 0.5) * 1e3;
        t.drawMsP99 = percentile(draws_, 0.99) * 1e3;
    }
    t.drawCallsMax = drawCallsMax_;
    if (autopilotCount_ > 0)
        t.autopilotUsMean = autopilotSum_ / static_cast<double>(autopilotCount_) * 1e6;
    return t;
}

std::string timingJson(const TimingSummary& t) {
    // The step figures are plain numbers, 0 when no step was timed; the others print null when
    // unset.
    return "\"timing\":{\"stepUsMean\":" + fixedText(t.stepUsMean, 3) +
           ",\"stepUsP99\":" + fixedText(t.stepUsP99, 3) +
           ",\"drawMsMedian\":" + orNull(t.drawMsMedian, 3) +
           ",\"drawMsP99\":" + orNull(t.drawMsP99, 3) +
           ",\"drawCallsMax\":" + (t.drawCallsMax ? std::to_string(*t.drawCallsMax) : "null") +
           ",\"autopilotUsMean\":" + orNull(t.autopilotUsMean, 3) + "}";
}

}  // namespace zelvor::host
