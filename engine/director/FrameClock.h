#pragma once
// Real time in, whole frames out: where a host's clock becomes the fixed
// simulation frames of the director's interval. The host adds the real time
// since it last looked and runs as many frames as the clock says are due;
// the game never sees a variable time step.
//
// After a stall (a busy machine, a breakpoint, a dragged window) at most
// kMaxCatchUpFrames are made up at once and the rest of the stall is let go:
// a game that falls a moment behind real time is better than a burst of
// frames nobody saw. A host that plays slower or faster than real time
// scales the time it adds.

namespace engine {

inline constexpr int kMaxCatchUpFrames = 5;
// The interval of a director that names none.
inline constexpr double kDefaultFrameInterval = 1.0 / 60;

class FrameClock {
  public:
    // Adds `elapsedSeconds` of real time and returns the whole frames of
    // `interval` now due: at most kMaxCatchUpFrames, and at most `limit` when
    // it is not negative. Time not spent on frames waits for the next call.
    long due(double elapsedSeconds, double interval, long limit = -1);

    // The game stopped (in the background, between runs): the time that
    // passes now is never made up.
    void stop() { pending_ = 0; }

    // Real time until the next frame is due.
    double untilNext(double interval) const { return usable(interval) - pending_; }

    double pending() const { return pending_; }

  private:
    static double usable(double interval) {
        return interval > 0 ? interval : kDefaultFrameInterval;
    }

    double pending_ = 0;  // real time not yet simulated, in seconds
};

}  // namespace engine
