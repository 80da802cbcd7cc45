/*
 * Turns uneven real time into whole frames, keeping the remainder.
 */
#include "engine/director/FrameClock.h"

#include <algorithm>

namespace engine {

long FrameClock::due(double elapsedSeconds, double interval, long limit) {
    const double step = usable(interval);
    pending_ = std::min(pending_ + elapsedSeconds, kMaxCatchUpFrames * step);
    long frames = static_cast<long>(pending_ / step);
    if (limit >= 0)
        frames = std::min(frames, limit);
    // At 1/60 s, 0.04 s pending gives 2 frames and leaves about 0.0067 s.
    pending_ -= static_cast<double>(frames) * step;
    return frames;
}

}  // namespace engine
