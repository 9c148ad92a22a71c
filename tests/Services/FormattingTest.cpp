/*
 * Checks how FileScannerService formats file sizes and modification dates under several default
 * locales. The formatters take no locale argument, so each case sets the process-wide default with
 * QLocale::setDefault before calling them. FormatDate is always given a fixed "now", which decides
 * Today, Yesterday and the current year without reading the clock. The daylight-saving and UTC
 * expectations hold only when the tests run in the Europe/Berlin zone.
 */
#include "Services/FileScannerService.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
// Finnish separates hours and minutes with a dot.
const QLocale kFinnish(QLocale::Finnish, QLocale::Finland);
// Builds a QDateTime in local time; the hour defaults to 12 and the minute to 0, so Local(2026, 1,
// 1) is noon on 1 January.
QDateTime Local(int y, int mo, int d, int h = 12, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
}

TEST(Formatting, SizesInEachLocale) {
    // Below 1024 the count stays in bytes with no decimals, negatives included; from 1024 up it
    // shows one decimal, and GB is the largest unit. For example, 1048575 / 1024 = 1023.999 rounds
    // to 1024.0 but stays in KB, and INT64_MAX / 2^30 rounds to 8589934592.0 GB.
    const struct { int64_t bytes; const char* english; const char* german; } cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {-5000, "-5000 B", "-5000 B"},
        {1024, "1.0 KB", "1,0 KB"},
        {1536, "1.5 KB", "1,5 KB"},
        {1048575, "1024.0 KB", "1024,0 KB"},
        {1048576, "1.0 MB", "1,0 MB"},
        {1073741823, "1024.0 MB", "1024,0 MB"},
        {10737418240LL, "10.0 GB", "10,0 GB"},
        {2199023255552LL, "2048.0 GB", "2048,0 GB"},
        {INT64_MAX, "8589934592.0 GB", "8589934592,0 GB"},
    };
    for (const auto& c : cases) {
        // The default locale is process-wide, so it is set again for each case; otherwise the
        // German setting from the previous pass would carry over.
        QLocale::setDefault(kEnglish);
        EXPECT_EQ(FileScannerService::FormatSize(c.bytes), QString::fromUtf8(c.english)) << c.bytes;
        QLocale::setDefault(kGerman);
        EXPECT_EQ(FileScannerService::FormatSize(c.bytes), QString::fromUtf8(c.german)) << c.bytes;
    }
}

TEST(Formatting, DatesInEachLocale) {
    // Ten minutes past midnight, so 23:59 on the same date is still "Today": the choice follows
    // the calendar date, not hours elapsed.
    const QDateTime now = Local(2026, 6, 15, 0, 10);
    // "Today" and "Yesterday" stay in English in every locale, while month names and the time
    // separator follow the locale. Dates outside the current year show the year instead of the
    // time. A null Finnish entry leaves the Finnish month text unchecked.
    const struct { QDateTime t; const char* english; const char* german; const char* finnish; } cases[] = {
        {Local(2026, 6, 15, 9, 5), "Today 09:05", "Today 09:05", "Today 09.05"},
        {Local(2026, 6, 15, 23, 59), "Today 23:59", "Today 23:59", "Today 23.59"},
        {Local(2026, 6, 14, 23, 50), "Yesterday 23:50", "Yesterday 23:50", "Yesterday 23.50"},
        {Local(2026, 6, 14, 0, 0), "Yesterday 00:00", "Yesterday 00:00", "Yesterday 00.00"},
        {Local(2026, 3, 7, 14, 30), "Mar 7, 14:30", "März 7, 14:30", nullptr},
        {Local(2026, 11, 2, 8, 0), "Nov 2, 08:00", "Nov. 2, 08:00", nullptr},
        {Local(2023, 12, 31, 10, 0), "Dec 31, 2023", "Dez. 31, 2023", nullptr},
        {Local(2031, 1, 5, 10, 0), "Jan 5, 2031", "Jan. 5, 2031", nullptr},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(kEnglish);
        EXPECT_EQ(FileScannerService::FormatDate(c.t, now), QString::fromUtf8(c.english));
        QLocale::setDefault(kGerman);
        EXPECT_EQ(FileScannerService::FormatDate(c.t, now), QString::fromUtf8(c.german));
        QLocale::setDefault(kFinnish);
        const QString finnish = FileScannerService::FormatDate(c.t, now);
        if (c.finnish) {
            EXPECT_EQ(finnish, QString::fromUtf8(c.finnish));
        } else if (c.t.date().year() == 2026) {
            EXPECT_TRUE(finnish.endsWith(c.t.toString(QStringLiteral("HH.mm")))) << finnish.toStdString();
        }
    }
}

TEST(Formatting, YesterdayIsThePreviousCalendarDate) {
    const QDateTime janFirst = Local(2026, 1, 1, 18, 45);
    EXPECT_EQ(FileScannerService::FormatDate(janFirst, Local(2026, 1, 2, 9, 0)), u"Yesterday 18:45");
    // Two calendar dates back, so the month-and-day form is used even though the time is less than
    // two days earlier.
    EXPECT_EQ(FileScannerService::FormatDate(janFirst, Local(2026, 1, 3, 9, 0)), u"Jan 1, 18:45");
    EXPECT_EQ(FileScannerService::FormatDate(Local(2025, 12, 31, 23, 0), Local(2026, 1, 1, 0, 5)), u"Yesterday 23:00");
    // Europe/Berlin: after the 23-hour 29 March, and late on the 25-hour 25 October.
    EXPECT_EQ(FileScannerService::FormatDate(Local(2026, 3, 29, 1, 15), Local(2026, 3, 30, 0, 30)), u"Yesterday 01:15");
    // Across the 25-hour day, 28.5 hours have passed, yet the date is one day back, so it is
    // "Yesterday".
    EXPECT_EQ(FileScannerService::FormatDate(Local(2026, 10, 24, 20, 0), Local(2026, 10, 25, 23, 30)), u"Yesterday 20:00");
    // Here 24 h 10 min have passed on the 25-hour day, yet the date is the same, so it is "Today".
    EXPECT_EQ(FileScannerService::FormatDate(Local(2026, 10, 25, 0, 20), Local(2026, 10, 25, 23, 30)), u"Today 00:20");
}

TEST(Formatting, ConvertsToLocalTimeFirst) {
    // 22:30 UTC on 14 June is 00:30 on 15 June in local time. If the value were not converted
    // first, it would read as "Yesterday 22:30".
    const QDateTime utc(QDate(2026, 6, 14), QTime(22, 30), Qt::UTC); // 00:30 on 15 June in Berlin
    EXPECT_EQ(FileScannerService::FormatDate(utc, Local(2026, 6, 15, 9, 0)), u"Today 00:30");
}
