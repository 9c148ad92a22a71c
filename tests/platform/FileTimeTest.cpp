// File times: the instant of a QDateTime, ordering to the nanosecond, moves that cannot
// overflow, and local times for every value a file system may hand back.
#include "Services/FileScannerService.h"
#include "platform/FileTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::FileTime;

TEST(FileTime, InstantsOfDateTimesRoundDown) {
    const struct { qint64 ms; FileTime want; } cases[] = {
        {0, {0, 0}}, {1500, {1, 500000000}}, {-1, {-1, 999000000}}, {-1000, {-1, 0}}, {-1001, {-2, 999000000}},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTime::FromDateTime(QDateTime::fromMSecsSinceEpoch(c.ms, Qt::UTC)), c.want) << c.ms;
    EXPECT_EQ(FileTime::FromDateTime(QDateTime()), FileTime{});
    // Seconds first, then the nanoseconds within them.
    EXPECT_LT((FileTime{-1, 999999999}), (FileTime{0, 0}));
    EXPECT_LT((FileTime{5, 0}), (FileTime{5, 1}));
    EXPECT_LT(FileTime::Min(), (FileTime{INT64_MIN, 1}));
}

TEST(FileTime, MovesHoldAtTheEnds) {
    EXPECT_EQ((FileTime{10, 5}).AddSeconds(-20), (FileTime{-10, 5}));
    EXPECT_EQ(FileTime::Max().AddSeconds(1), FileTime::Max());
    EXPECT_EQ((FileTime{INT64_MAX - 3, 7}).AddSeconds(INT64_MAX), FileTime::Max());
    EXPECT_EQ(FileTime::Min().AddSeconds(-1), FileTime::Min());
    EXPECT_EQ((FileTime{INT64_MIN + 3, 7}).AddSeconds(-7 * 86400), FileTime::Min());
}

// The test main runs in Europe/Berlin, on summer time in June.
TEST(FileTime, LocalTimesOfFarDates) {
    const QDateTime y2300 = (FileTime{10428091200, 123456789}).ToLocalDateTime();
    EXPECT_EQ(y2300.toString(Qt::ISODateWithMs), "2300-06-15T14:00:00.123");
    EXPECT_EQ((FileTime{-1, 999999999}).ToLocalDateTime().toString(Qt::ISODateWithMs), "1970-01-01T00:59:59.999");
    // Past what QDateTime holds (some 292 million years): the last instant it holds.
    for (const FileTime t : {FileTime::Max(), FileTime{9223372036854775LL, 0}}) {
        const QDateTime local = t.ToLocalDateTime();
        ASSERT_TRUE(local.isValid()) << t.sec;
        EXPECT_GT(local.date().year(), 292000000) << t.sec;
        EXPECT_FALSE(FileScannerService::FormatDate(local).isEmpty());
    }
    const QDateTime first = FileTime::Min().ToLocalDateTime();
    ASSERT_TRUE(first.isValid());
    EXPECT_LT(first.date().year(), -292000000);
    // Years the column shows as they are.
    const QDateTime now = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
    EXPECT_EQ(FileScannerService::FormatDate(y2300, now), "Jun 15, 2300");
    EXPECT_EQ(FileScannerService::FormatDate((FileTime{-11670868800, 0}).ToLocalDateTime(), now), "Mar 1, 1600");
}

// The ends of the range fall in the buckets their dates belong to.
TEST(FileTime, BucketsAtTheEndsOfTheRange) {
    const QDateTime now = QDateTime::currentDateTime();
    auto in = [&](FileTime t, DateRangeFilter f, std::optional<QDate> from = {}, std::optional<QDate> to = {}) {
        return FileScannerService::MatchesDate(t, f, from, to, now);
    };
    for (DateRangeFilter f : {DateRangeFilter::LastHour, DateRangeFilter::ThisWeek, DateRangeFilter::Last30Days,
                              DateRangeFilter::Last12Months, DateRangeFilter::Older}) {
        EXPECT_TRUE(in(FileTime::Max(), f)) << int(f);
        EXPECT_EQ(in(FileTime::Min(), f), f == DateRangeFilter::Older) << int(f);
    }
    EXPECT_FALSE(in(FileTime::Max(), DateRangeFilter::ThisYear));
    EXPECT_TRUE(in(FileTime::Max(), DateRangeFilter::Custom, QDate(9999, 12, 31)));
    EXPECT_FALSE(in(FileTime::Max(), DateRangeFilter::Custom, std::nullopt, QDate(9999, 12, 31)));
    EXPECT_TRUE(in(FileTime::Min(), DateRangeFilter::Custom, std::nullopt, QDate(1, 1, 1)));
}
