#include "platform/FileTime.h"

namespace platform {

namespace {
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kNsPerMs = 1000000;
// The seconds whose milliseconds fit QDateTime, less a day on each side so that moving to
// any zone's local time stays inside too.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMaxShownSeconds = std::numeric_limits<int64_t>::max() / kMsPerSecond - kSecondsPerDay;
constexpr int64_t kMinShownSeconds = std::numeric_limits<int64_t>::min() / kMsPerSecond + kSecondsPerDay;
} // namespace

FileTime FileTime::FromDateTime(const QDateTime& t) {
    if (!t.isValid()) return {};
    const int64_t ms = t.toMSecsSinceEpoch();
    // Floor division: a time before 1970 keeps its sub-second part positive.
    int64_t sec = ms / kMsPerSecond, rest = ms % kMsPerSecond;
    if (rest < 0) {
        --sec;
        rest += kMsPerSecond;
    }
    return {sec, uint32_t(rest * kNsPerMs)};
}

FileTime FileTime::AddSeconds(int64_t seconds) const {
    int64_t moved = 0;
    if (__builtin_add_overflow(sec, seconds, &moved)) return seconds < 0 ? Min() : Max();
    return {moved, nsec};
}

QDateTime FileTime::ToLocalDateTime() const {
    if (sec > kMaxShownSeconds) return QDateTime::fromMSecsSinceEpoch(kMaxShownSeconds * kMsPerSecond);
    if (sec < kMinShownSeconds) return QDateTime::fromMSecsSinceEpoch(kMinShownSeconds * kMsPerSecond);
    return QDateTime::fromMSecsSinceEpoch(sec * kMsPerSecond + int64_t(nsec) / kNsPerMs);
}

} // namespace platform
