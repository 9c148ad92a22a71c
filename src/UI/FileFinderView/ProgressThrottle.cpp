/*
 * Pass lets a report through only when enough time has gone by since the last one that passed.
 * NowMs reads either a test-controlled atomic counter or the steady clock.
 */
#include "UI/FileFinderView/ProgressThrottle.h"

#include "platform/Timing.h"

#include <atomic>
#include <chrono>

namespace progressclock {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manualNow{0};
} // namespace

int64_t NowMs() {
    if (g_manual.load(std::memory_order_acquire)) return g_manualNow.load(std::memory_order_acquire);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The start time is stored before the flag, so a reader that sees the flag also sees the start
// time.
void UseManualClock(int64_t startMs) {
    g_manualNow.store(startMs, std::memory_order_release);
    g_manual.store(true, std::memory_order_release);
}

void AdvanceManualClock(int64_t ms) { g_manualNow.fetch_add(ms, std::memory_order_acq_rel); }

void UseSteadyClock() { g_manual.store(false, std::memory_order_release); }

} // namespace progressclock

ProgressThrottle::ProgressThrottle(double intervalSeconds) : intervalMs_(platform::timing::Ms(intervalSeconds)) {}

// Example: with a 100 ms interval, the first report passes at 1000. One at 1050 is dropped, and
// one at 1100 passes and becomes the new last time.
bool ProgressThrottle::Pass() {
    const int64_t now = progressclock::NowMs();
    if (!first_ && now - last_ < intervalMs_) return false;
    first_ = false;
    last_ = now;
    return true;
}
