// Stored and typed forms of the custom date and size ranges.
#include "UI/FileFinderView/RangeFormats.h"

#include <gtest/gtest.h>
#include <limits>

using namespace finder;

namespace {

TEST(RangeSheetFormats, DatesRoundTripWithFourDigitYears) {
    // Each date, including year 999 and the leap day of 2000, must format to exactly ten
    // characters and parse back to the same QDate, so the stored form is a fixed-width
    // year-month-day text.
    for (const QDate d : {QDate(2024, 3, 10), QDate(1999, 12, 31), QDate(2000, 2, 29), QDate(999, 1, 5), QDate(9999, 12, 31)}) {
        const QString text = FormatDateSetting(d);
        EXPECT_EQ(text.size(), 10) << text.toStdString();
        EXPECT_EQ(ParseDateSetting(text), d) << text.toStdString();
    }
    EXPECT_EQ(FormatDateSetting(QDate(2024, 3, 1)), "2024-03-01");
    // Years below 1000 are zero-padded to four digits, which keeps the ten-character width checked
    // above.
    EXPECT_EQ(FormatDateSetting(QDate(999, 1, 5)), "0999-01-05");
    // No date and an invalid QDate both store as empty text.
    EXPECT_EQ(FormatDateSetting(std::nullopt), "");
    EXPECT_EQ(FormatDateSetting(QDate()), "");
}

TEST(RangeSheetFormats, DateTextsThatDoNotParse) {
    // Parsing is strict: two-digit years, unpadded months, surrounding spaces, other separators, a
    // time suffix, 29 February of a non-leap year, month 13 and year 0 all give no date.
    for (const char* text : {"", "24-03-10", "2024-3-10", " 2024-03-10", "2024-03-10 ", "2024/03/10", "2023-02-29",
                             "2024-13-01", "0000-01-01", "3/10/2024", "2024-03-10T00:00"})
        EXPECT_FALSE(ParseDateSetting(QString::fromUtf8(text))) << text;
}

TEST(RangeSheetFormats, StoredSizes) {
    // Stored sizes are plain byte counts; surrounding spaces and a leading plus are accepted,
    // while a minus, decimals, digit grouping, letters and values past the int64_t range give no
    // value.
    EXPECT_EQ(ParseSizeSetting("10485760"), 10485760);
    EXPECT_EQ(ParseSizeSetting("  42 "), 42);
    EXPECT_EQ(ParseSizeSetting("+7"), 7);
    EXPECT_EQ(ParseSizeSetting("0"), 0);
    for (const char* text : {"", "  ", "-5", "1.5", "1,024", "abc", "99999999999999999999"})
        EXPECT_FALSE(ParseSizeSetting(QString::fromUtf8(text))) << text;
    EXPECT_EQ(FormatSizeSetting(1610612736), "1610612736");
    EXPECT_EQ(FormatSizeSetting(std::nullopt), "");
}

TEST(RangeSheetFormats, SizeShownInLargestExactUnit) {
    struct Case { std::optional<int64_t> bytes; DialogSize expected; };
    // The dialog shows the largest unit that divides the bytes exactly, with units indexed 0 B, 1
    // KB, 2 MB, 3 GB: 1610612736 = 1536 × 1048576 gives "1536" in MB, 2048 gives "2" in KB, and
    // 1536 is not a whole number of KB, so it stays in bytes; no value gives empty text with MB.
    const Case cases[] = {
        {std::nullopt, {"", 2}},
        {10485760, {"10", 2}},
        {1500, {"1500", 0}},
        {1536, {"1536", 0}},
        {2048, {"2", 1}},
        {2097152, {"2", 2}},
        {1073741824LL * 3, {"3", 3}},
        {1610612736, {"1536", 2}},
        {0, {"0", 0}},
        {512, {"512", 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSizeForDialog(c.bytes), c.expected) << c.bytes.value_or(-1);
}

TEST(RangeSheetFormats, SizeTyped) {
    struct Case { const char* text; int unit; std::optional<int64_t> expected; };
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    // Typed text is multiplied by the unit's factor: "1.5" in GB is 1.5 × 1073741824 = 1610612736
    // and "2.5E-1" in KB is 256; commas group digits, a leading or trailing plus and a leading
    // U+00A4 are skipped, results past int64_t clamp to its maximum, tiny ones truncate to 0, and
    // unit 4 is out of range.
    const Case cases[] = {
        {"1.5", 3, 1610612736},
        {"1,024", 1, 1048576},
        {" 10 ", 2, 10485760},
        {"7", 0, 7},
        {"+3", 1, 3072},
        {"3+", 1, 3072},
        {"1e3", 0, 1000},
        {"2.5E-1", 1, 256},
        {".5", 1, 512},
        {"0.0001", 0, 0}, // truncated toward zero
        {"\u00a4" "12", 0, 12},
        {"-5", 0, std::nullopt},
        {"5-", 0, std::nullopt},
        {"(5)", 0, std::nullopt},
        {"abc", 0, std::nullopt},
        {"", 2, std::nullopt},
        {"   ", 2, std::nullopt},
        {"1.2.3", 0, std::nullopt},
        {"e5", 0, std::nullopt},
        {"nan", 0, std::nullopt},
        {"inf", 0, std::nullopt},
        {"10000000000", 3, kMax},
        {"1e400", 0, kMax},
        {"1e-400", 3, 0},
        {"5", 4, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSizeFromDialog(QString::fromUtf8(c.text), c.unit), c.expected) << c.text << " unit " << c.unit;
}

} // namespace
