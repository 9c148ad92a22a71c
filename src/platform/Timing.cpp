/*
 * Keeps one process-wide scale in a relaxed atomic. Ms applies it to delays, and storing a scale
 * of zero or below makes every delay 0 ms.
 */
#include "platform/Timing.h"

#include <atomic>
#include <cmath>

namespace platform::timing {

namespace {
std::atomic<double> g_scale{1.0};
}

double Scale() { return g_scale.load(std::memory_order_relaxed); }
void SetScale(double scale) { g_scale.store(scale > 0 ? scale : 0.0, std::memory_order_relaxed); }

int Ms(double seconds) {
    const double ms = seconds * 1000.0 * Scale();
    return ms <= 0 ? 0 : int(std::lround(ms));
}

} // namespace platform::timing
