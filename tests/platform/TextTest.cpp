/*
 * Checks the ordinal case-insensitive helpers: each UTF-16 unit is upper-cased on its own and
 * compared by code value, with no locale or natural-number ordering.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(OrdinalIgnoreCase, ComparesUpperCasedUnitsByValue) {
    struct { const char16_t* a; const char16_t* b; int sign; } cases[] = {
        {u"abc", u"ABC", 0},
        {u"file10", u"file2", -1},        // no natural number order
        {u"a", u"B", -1},
        {u"_", u"a", 1},                  // '_' (0x5F) sorts after 'A' (0x41) once upper-cased
        {u"\u00e9", u"\u00c9", 0},        // é and É
        {u"ab", u"abc", -1},
        {u"stra\u00dfe", u"STRASSE", 1},  // ß has no one-unit upper case: unchanged
    };
    for (auto& c : cases) {
        // Only the sign of the result is compared, so any magnitude is accepted.
        const int r = CompareOrdinalIgnoreCase(QStringView(c.a), QStringView(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << QString::fromUtf16(c.a).toStdString();
    }
}

TEST(OrdinalIgnoreCase, SearchesAndAffixes) {
    EXPECT_EQ(IndexOfOrdinalIgnoreCase(u"My Report.PDF", u"report"), 3);
    // An empty needle is found at index 0, and a needle longer than the text is not found.
    EXPECT_EQ(IndexOfOrdinalIgnoreCase(u"abc", u""), 0);
    EXPECT_EQ(IndexOfOrdinalIgnoreCase(u"abc", u"abcd"), -1);
    EXPECT_TRUE(EndsWithOrdinalIgnoreCase(u"Safari.APP", u".app"));
    EXPECT_TRUE(StartsWithOrdinalIgnoreCase(u"README", u"read"));
    EXPECT_FALSE(EqualsOrdinalIgnoreCase(u"a", u"ab"));
    EXPECT_EQ(ToUpperOrdinal(u"jpg\u00e9"), QStringLiteral("JPG\u00c9"));
}
