#pragma once
// Progress from a worker reaches the main thread at most once per interval: the first
// report passes, later ones pass only when the interval has gone by since the last one
// that passed. Excess reports are dropped on the worker without posting anything.
#include <cstdint>

namespace progressclock {

// Milliseconds of the monotonic clock.
int64_t NowMs();
// Tests: a clock that moves only when told, so throttling is checked without real time.
void UseManualClock(int64_t startMs);
void AdvanceManualClock(int64_t ms);
void UseSteadyClock();

} // namespace progressclock

class ProgressThrottle {
public:
    // The interval is one of the timing constants, in seconds (scaled like every delay).
    explicit ProgressThrottle(double intervalSeconds);
    bool Pass();

private:
    int64_t intervalMs_;
    int64_t last_ = 0;
    bool first_ = true;
};
