/*
 * Table-driven checks of FileScannerService's name matching. GlobMatches compares a whole name
 * against a pattern where only "*" is a wildcard. NameMatchesSearch adds stars at both ends, so
 * plain text behaves as a substring search. NameSearch::MatchesBytes applies the same rules to
 * raw, possibly non-UTF-8, names. Case is ignored letter by letter, and accented names can be
 * matched by their unaccented base letters.
 */
#include "Services/FileScannerService.h"

#include <gtest/gtest.h>

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}

TEST(NameSearch, GlobTable) {
    // "*" matches any run, including an empty one, and "?" is literal. Case folding maps one
    // character to one: "ß" never equals "SS", while dotless "ı" matches "I". "aaa" fails
    // "a*a*a*a", which needs four a's.
    const struct { const char* text; const char* pattern; bool matches; } cases[] = {
        {"", "", true},          {"", "*", true},         {"", "***", true},       {"", "a", false},
        {"", "?", false},        {"a", "", false},        {"abc", "abc", true},    {"ABC", "abc", true},
        {"abc", "a*c", true},    {"ac", "a*c", true},     {"abcd", "a*c", false},  {"abc", "*", true},
        {"abc", "a?c", false},   {"a?c", "a?c", true},    {"abc", "*b*", true},    {"aXbXc", "a*b*c", true},
        {"aaa", "a*a*a*a", false}, {"mississippi", "m*iss*ppi", true}, {"ß", "ß", true},
        {"straße", "STRASSE", false}, {"éa", "ÉA", true}, {"ı", "I", true}, {"x.pdf.zip", "*.PDF*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileScannerService::GlobMatches(U(c.text), U(c.pattern)), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(NameSearch, SearchTable) {
    const struct { const char* name; const char* search; bool matches; } cases[] = {
        {"Report.pdf", "rep*rt", true},      // stars added at both ends
        {"x.pdf", "*.PDF", true},
        {"x.pdf.zip", "*.PDF", true},        // the trailing star is added
        {"x.pdfzip", "*.pdf*", true},
        {"abc", "a?c", false},               // "?" is an ordinary character, no star: substring
        {"xa?cy", "a?c", true},
        {"abc", "a?c*", false},              // and in a glob too
        {"cat.txt", " cat", false},          // spaces count
        {"my cat.txt", " cat", true},
        {"anything", "", true},
        {"REPORT", "port", true},
        {"café.txt", "cafe", true},          // decomposed: é begins with a plain e
        {"cafe.txt", "café", false},
        {"cafe\xcc\x81.txt", "café", true},  // already decomposed on disk
        {"café.txt", "CAFÉ", true},
        {"café.txt", "caf*.txt", true},
        {"résumé", "r*s*m", true},
        {"Ωmega", "ωMEGA", true},
        {"a*b", "a*b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileScannerService::NameMatchesSearch(U(c.name), U(c.search)), c.matches) << c.name << " / " << c.search;
}

// Raw byte names must match exactly as their decoded form would. A byte that is not valid UTF-8
// matches no search letter, yet the text after it can still match.
TEST(NameSearch, RawNamesMatchLikeDecodedOnes) {
    const struct { std::string raw; const char* search; bool matches; } cases[] = {
        {"Report.pdf", "rep*rt", true}, {"report", "PORT", true}, {"re\xe9port", "port", true},
        {"re\xe9port", "rep", false},   {"caf\xc3\xa9", "cafe", true}, {"\xc4\xb1x", "ix", true},
        {"plain", "*", true},           {"x.txt", "a?c", false},
    };
    for (const auto& c : cases) {
        // The search is prepared once from its text and then applied to raw bytes without building
        // a QString.
        const FileScannerService::NameSearch search(U(c.search));
        EXPECT_EQ(search.MatchesBytes(c.raw), c.matches) << c.raw << " / " << c.search;
    }
}
