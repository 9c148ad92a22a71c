#pragma once
// A time as the file system keeps it: whole seconds since the epoch and the nanoseconds
// past them, as statx gives it. Holds every date a file system stores, to the nanosecond,
// and compares as the instants do; nothing here can overflow. Converted to local time only
// where a date is shown or bucketed.
#include <QDateTime>
#include <compare>
#include <cstdint>
#include <limits>

namespace platform {

struct FileTime {
    int64_t sec = 0;
    uint32_t nsec = 0;   // 0 .. 999 999 999

    friend constexpr auto operator<=>(const FileTime&, const FileTime&) = default;

    static constexpr FileTime Min() { return {std::numeric_limits<int64_t>::min(), 0}; }
    static constexpr FileTime Max() { return {std::numeric_limits<int64_t>::max(), 999999999}; }

    // A QDateTime's instant (whole milliseconds; an invalid one reads as the epoch).
    static FileTime FromDateTime(const QDateTime& t);
    // The instant moved by a number of seconds, held at the ends of the range.
    FileTime AddSeconds(int64_t seconds) const;
    // In local time. QDateTime holds some 292 million years either side of 1970; a time
    // beyond that reads as the last (or first) instant it holds.
    QDateTime ToLocalDateTime() const;
};

} // namespace platform
