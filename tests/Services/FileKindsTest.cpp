/*
 * Tests the static helpers FileScannerService uses to classify and filter entries: GetFileType for
 * the kind from a name, MatchesSize for size buckets and custom ranges, and MatchesDate for date
 * buckets. Each case calls a helper directly with fixed inputs, so nothing is scanned and no disk
 * is read. The date tests pass an explicit now, so their results do not depend on the clock. The
 * daylight-saving cases hold only when the local time zone changes on the dates the comment above
 * that test names.
 */
#include "Services/FileScannerService.h"

#include <gtest/gtest.h>

namespace {
// Builds a local wall-clock time. The default of noon keeps date-only calls away from day
// boundaries.
QDateTime Local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }
// Reorders MatchesDate's arguments so that now comes before the optional start and end dates,
// which lets the bucket tests leave those dates out.
bool Date(const QDateTime& t, DateRangeFilter f, const QDateTime& now, std::optional<QDate> start = {}, std::optional<QDate> end = {}) {
    return FileScannerService::MatchesDate(t, f, start, end, now);
}
} // namespace

TEST(FileKinds, KindFromLastExtensionIgnoringCase) {
    // Only the last extension counts, and its case is ignored: backup.tar.gz is an archive. A
    // leading dot still marks an extension (".zip"). A trailing dot or a dot only in the folder
    // part gives Other. Full-width letters are not folded to ASCII. Folders are classified by
    // extension too, which is how Tool.app becomes Apps.
    const struct { const char* path; bool dir; FileTypeFilter kind; } cases[] = {
        {"/p/photo.JPG", false, FileTypeFilter::Images},  {"/p/photo.jpg", false, FileTypeFilter::Images},
        {"/p/README", false, FileTypeFilter::Other},      {"/p/trailing.", false, FileTypeFilter::Other},
        {"/p/backup.tar.gz", false, FileTypeFilter::Archives}, {"/p/.zip", false, FileTypeFilter::Archives},
        {"/p/Deck.KeyNote", false, FileTypeFilter::Documents}, {"/p/a.pdf", false, FileTypeFilter::PDFs},
        {"/p/x.Mkv", false, FileTypeFilter::Videos},      {"/p/s.aiff", false, FileTypeFilter::Audio},
        {"/p/Tool.app", true, FileTypeFilter::Apps},      {"/p/pics.jpg", true, FileTypeFilter::Images},
        {"/p/a.jpgx", false, FileTypeFilter::Other},      {"/p.jpg/noext", false, FileTypeFilter::Other},
        {"/p/a.ｊｐｇ", false, FileTypeFilter::Other},
    };
    for (const auto& c : cases) {
        const FileEntry e(QString::fromUtf8(c.path), c.dir, 0, {});
        // Streaming the path into the message names the row that failed.
        EXPECT_EQ(FileScannerService::GetFileType(e), c.kind) << c.path;
    }
}

TEST(FileKinds, SizeBuckets) {
    // Binary units: MB is 2^20 bytes and GB is 2^30 bytes.
    constexpr int64_t MB = 1048576, GB = 1073741824;
    // Each bucket's lower bound is inclusive and its upper bound exclusive: Small is below 10 MB,
    // Medium below 100 MB, Large below 1 GB, Huge includes 100 GB - 1, and Gigantic starts at 100
    // GB. A negative length counts as Small, and out-of-range filter values (8, -1) pass
    // everything, as All does.
    const struct { int64_t length; SizeRangeFilter filter; bool passes; } cases[] = {
        {10 * MB - 1, SizeRangeFilter::Small, true},  {10 * MB, SizeRangeFilter::Small, false},
        {10 * MB, SizeRangeFilter::Medium, true},     {100 * MB - 1, SizeRangeFilter::Medium, true},
        {100 * MB, SizeRangeFilter::Large, true},     {GB, SizeRangeFilter::Large, false},
        {GB, SizeRangeFilter::VeryLarge, true},       {10 * GB, SizeRangeFilter::Huge, true},
        {100 * GB, SizeRangeFilter::Gigantic, true},  {100 * GB - 1, SizeRangeFilter::Huge, true},
        {100 * GB - 1, SizeRangeFilter::Gigantic, false}, {-5, SizeRangeFilter::Small, true},
        {7, SizeRangeFilter(8), true},                {7, SizeRangeFilter(-1), true},
        {0, SizeRangeFilter::All, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileScannerService::MatchesSize(c.length, c.filter, std::nullopt, std::nullopt), c.passes)
            << c.length << " " << int(c.filter);

    // With Custom, both bounds are inclusive and a missing bound leaves that side open.
    auto custom = [](int64_t length, std::optional<int64_t> lo, std::optional<int64_t> hi) {
        return FileScannerService::MatchesSize(length, SizeRangeFilter::Custom, lo, hi);
    };
    EXPECT_TRUE(custom(100, 100, std::nullopt));
    EXPECT_FALSE(custom(99, 100, std::nullopt));
    // An upper bound of 0 still admits an empty file.
    EXPECT_TRUE(custom(0, std::nullopt, 0));
    EXPECT_FALSE(custom(1, std::nullopt, 0));
    EXPECT_TRUE(custom(5, 5, 5));
    EXPECT_TRUE(custom(123456789, std::nullopt, std::nullopt));
}

TEST(FileKinds, InstantBuckets) {
    const QDateTime now = Local(2026, 6, 15, 12, 0);
    // Rolling windows include their edge: exactly 3600 seconds back passes and one more second
    // fails.
    EXPECT_TRUE(Date(now.addSecs(-3600), DateRangeFilter::LastHour, now));
    EXPECT_FALSE(Date(now.addSecs(-3601), DateRangeFilter::LastHour, now));
    EXPECT_TRUE(Date(now.addSecs(-3 * 3600), DateRangeFilter::Last3Hours, now));
    EXPECT_FALSE(Date(now.addSecs(-3 * 3600 - 1), DateRangeFilter::Last3Hours, now));
    // ThisWeek is the last 7 × 86400 seconds, not the calendar week.
    EXPECT_TRUE(Date(now.addSecs(-7 * 86400), DateRangeFilter::ThisWeek, now));
    EXPECT_FALSE(Date(now.addSecs(-7 * 86400 - 1), DateRangeFilter::ThisWeek, now));
    // A time in the future passes ThisWeek.
    EXPECT_TRUE(Date(now.addDays(1), DateRangeFilter::ThisWeek, now));
    EXPECT_TRUE(Date(now.addSecs(-30 * 86400), DateRangeFilter::Last30Days, now));
    EXPECT_FALSE(Date(now.addSecs(-30 * 86400 - 1), DateRangeFilter::Last30Days, now));
    EXPECT_TRUE(Date(now.addYears(-20), DateRangeFilter::All, now));
    // Out-of-range filter values (14, -3) accept any time, as All does.
    EXPECT_TRUE(Date(now.addYears(-20), DateRangeFilter(14), now));
    EXPECT_TRUE(Date(now.addYears(-20), DateRangeFilter(-3), now));
}

TEST(FileKinds, CalendarBuckets) {
    // Half past midnight separates the calendar day from the last 24 hours. 14 June 00:05 is 24 h
    // 25 min back yet counts as Yesterday, while 15 June 00:01 is 29 minutes back and does not.
    const QDateTime now = Local(2026, 6, 15, 0, 30);
    // Yesterday is the previous date, not the last 24 hours.
    EXPECT_TRUE(Date(Local(2026, 6, 14, 0, 5), DateRangeFilter::Yesterday, now));
    EXPECT_TRUE(Date(Local(2026, 6, 14, 23, 59, 59), DateRangeFilter::Yesterday, now));
    EXPECT_FALSE(Date(Local(2026, 6, 15, 0, 1), DateRangeFilter::Yesterday, now));
    EXPECT_FALSE(Date(Local(2026, 6, 13, 23, 59), DateRangeFilter::Yesterday, now));
    // Today covers the whole current date, including times later than now.
    EXPECT_TRUE(Date(Local(2026, 6, 15, 23, 59), DateRangeFilter::Today, now));
    EXPECT_FALSE(Date(Local(2026, 6, 14, 23, 59), DateRangeFilter::Today, now));
    EXPECT_TRUE(Date(Local(2026, 6, 1, 0, 0), DateRangeFilter::ThisMonth, now));
    EXPECT_FALSE(Date(Local(2026, 5, 31, 23, 59), DateRangeFilter::ThisMonth, now));
    EXPECT_FALSE(Date(Local(2025, 6, 15), DateRangeFilter::ThisMonth, now));
    EXPECT_TRUE(Date(Local(2026, 1, 1, 0, 0), DateRangeFilter::ThisYear, now));
    EXPECT_FALSE(Date(Local(2025, 12, 31, 23, 59), DateRangeFilter::ThisYear, now));
    EXPECT_TRUE(Date(Local(2026, 12, 31, 23, 59), DateRangeFilter::ThisYear, now));
    // Older: everything outside the current month, the future and other years' June included.
    EXPECT_FALSE(Date(now, DateRangeFilter::Older, now));
    EXPECT_FALSE(Date(Local(2026, 6, 1, 0, 0), DateRangeFilter::Older, now));
    EXPECT_TRUE(Date(Local(2025, 6, 15), DateRangeFilter::Older, now));
    EXPECT_TRUE(Date(Local(2026, 7, 1, 0, 0), DateRangeFilter::Older, now));
    EXPECT_TRUE(Date(Local(2026, 5, 31, 23, 59), DateRangeFilter::Older, now));
}

TEST(FileKinds, MonthStepsClampTheDay) {
    const QDateTime now = Local(2026, 5, 31, 10, 0);   // back 3 months: 28 Feb 2026 10:00
    EXPECT_TRUE(Date(Local(2026, 2, 28, 10, 0), DateRangeFilter::Last3Months, now));
    // Counting back by months keeps the time of day, and the bound is inclusive: 10:00 on the
    // clamped day passes and one second earlier fails.
    EXPECT_FALSE(Date(Local(2026, 2, 28, 9, 59, 59), DateRangeFilter::Last3Months, now));
    const QDateTime leap = Local(2028, 5, 31, 10, 0);  // 29 Feb 2028
    EXPECT_TRUE(Date(Local(2028, 2, 29, 10, 0), DateRangeFilter::Last3Months, leap));
    // In a leap year the clamp lands on 29 February, so 28 February falls outside the window.
    EXPECT_FALSE(Date(Local(2028, 2, 28, 23, 0), DateRangeFilter::Last3Months, leap));
    const QDateTime aug = Local(2026, 8, 31, 8, 0);    // back 6 months: 28 Feb; back 12: 31 Aug 2025
    EXPECT_TRUE(Date(Local(2026, 2, 28, 8, 0), DateRangeFilter::Last6Months, aug));
    EXPECT_FALSE(Date(Local(2026, 2, 28, 7, 59), DateRangeFilter::Last6Months, aug));
    // Counting back 12 months from 31 August needs no clamp.
    EXPECT_TRUE(Date(Local(2025, 8, 31, 8, 0), DateRangeFilter::Last12Months, aug));
    EXPECT_FALSE(Date(Local(2025, 8, 31, 7, 59), DateRangeFilter::Last12Months, aug));
}

TEST(FileKinds, CustomRangeComparesDates) {
    const QDateTime now = Local(2026, 6, 15);
    const QDate day(2026, 3, 10);
    // Custom compares calendar dates only: the end date is included up to 23:59:59, and the next
    // midnight is excluded.
    EXPECT_TRUE(Date(Local(2026, 3, 10, 0, 0), DateRangeFilter::Custom, now, day, day));
    EXPECT_TRUE(Date(Local(2026, 3, 10, 23, 59, 59), DateRangeFilter::Custom, now, day, day));
    EXPECT_FALSE(Date(Local(2026, 3, 11, 0, 0), DateRangeFilter::Custom, now, day, day));
    EXPECT_FALSE(Date(Local(2026, 3, 9, 23, 59), DateRangeFilter::Custom, now, day, day));
    // A missing start or end date opens that side of the range.
    EXPECT_TRUE(Date(Local(1990, 1, 1), DateRangeFilter::Custom, now, std::nullopt, day));
    EXPECT_TRUE(Date(Local(2099, 1, 1), DateRangeFilter::Custom, now, day, std::nullopt));
    EXPECT_TRUE(Date(Local(2099, 1, 1), DateRangeFilter::Custom, now, std::nullopt, std::nullopt));
    EXPECT_FALSE(Date(Local(2026, 3, 9), DateRangeFilter::Custom, now, day, std::nullopt));
}

// Europe/Berlin: 29 March 2026 has 23 hours, 25 October 2026 has 25.
TEST(FileKinds, YesterdayAcrossDaylightSavingChanges) {
    const QDateTime afterShortDay = Local(2026, 3, 30, 0, 30); // 24 hours earlier is 28 March 23:30
    EXPECT_TRUE(Date(Local(2026, 3, 29, 10, 0), DateRangeFilter::Yesterday, afterShortDay));
    // 28 March 23:45 lies within 24 hours of now but on the date two days back, so it fails.
    EXPECT_FALSE(Date(Local(2026, 3, 28, 23, 45), DateRangeFilter::Yesterday, afterShortDay));
    const QDateTime endOfLongDay = Local(2026, 10, 25, 23, 30); // 24 hours earlier is 25 October 00:30
    EXPECT_TRUE(Date(Local(2026, 10, 24, 12, 0), DateRangeFilter::Yesterday, endOfLongDay));
    // 01:00 on the current date is within 24 hours of now, but it is today, not yesterday.
    EXPECT_FALSE(Date(Local(2026, 10, 25, 1, 0), DateRangeFilter::Yesterday, endOfLongDay));
    EXPECT_TRUE(Date(Local(2026, 10, 25, 0, 0), DateRangeFilter::Today, endOfLongDay));
    // The hour that repeats belongs to that day.
    const QDateTime repeated = QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 10, 25), QTime(0, 0)).toSecsSinceEpoch() + 3 * 3600);
    EXPECT_EQ(repeated.time(), QTime(2, 0));
    EXPECT_TRUE(Date(repeated, DateRangeFilter::Today, endOfLongDay));
    // Rolling windows count real hours: 3 hours before 03:30 on the short day is 23:30 the day before.
    const QDateTime shortDay = Local(2026, 3, 29, 3, 30);
    EXPECT_TRUE(Date(Local(2026, 3, 28, 23, 30), DateRangeFilter::Last3Hours, shortDay));
    // The edge is inclusive to the minute: 23:29 is more than three real hours back.
    EXPECT_FALSE(Date(Local(2026, 3, 28, 23, 29), DateRangeFilter::Last3Hours, shortDay));
    // A month step keeps the local time of day across the change.
    const QDateTime summer = Local(2026, 6, 29, 1, 0);
    // Three months before 29 June 01:00 is 29 March 01:00 local time, which is before that day's
    // change. The window keeps the wall-clock time rather than a count of hours.
    EXPECT_TRUE(Date(Local(2026, 3, 29, 1, 0), DateRangeFilter::Last3Months, summer));
    EXPECT_FALSE(Date(Local(2026, 3, 29, 0, 59), DateRangeFilter::Last3Months, summer));
}
