/*
 * Matches file names against search text without regard to case: as a substring, or as a wildcard
 * pattern when the search holds '*'. The search is decomposed to NFD and uppercased unit by unit
 * once, when NameSearch is built. A name is decomposed only when it holds a character at or above
 * U+00C0, and a raw all-ASCII byte name is matched straight from its bytes. Glob and Contains are
 * templates over two views that hand out uppercased UTF-16 units by index.
 */
#include "Services/FileScannerService.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <QVarLengthArray>

namespace {

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Latin-1 below U+00C0 has no canonical decomposition, so such text is already NFD.
bool NeedsDecomposition(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0xC0) return true;
    return false;
}

QString Decomposed(QStringView s) {
    return NeedsDecomposition(s) ? s.toString().normalized(QString::NormalizationForm_D) : s.toString();
}

struct Utf16Units {
    QStringView s;
    qsizetype size() const { return s.size(); }
    char16_t upper(qsizetype i) const { return platform::UpperUnit(s[i].unicode()); }
};

// Uppercases only a to z; every other byte here is ASCII and stays as it is.
struct AsciiUnits {
    std::string_view s;
    qsizetype size() const { return qsizetype(s.size()); }
    char16_t upper(qsizetype i) const {
        const char c = s[size_t(i)];
        return char16_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
};

// The table M[i][j] = "the first i text units match the first j pattern units", one row
// kept at a time.
template <typename Units>
bool Glob(const Units& text, std::u16string_view upperPattern) {
    // '*' is the only wildcard and stands for any run of units, the empty run included. Example:
    // for text "ab" and pattern "A*", the row is [false, true, true] after "a" and [false, false,
    // true] after "b", so the text matches.
    const size_t m = upperPattern.size();
    QVarLengthArray<bool, 128> row(qsizetype(m + 1));
    row[0] = true;
    // For the empty text, only a pattern prefix made wholly of stars matches.
    for (size_t j = 1; j <= m; ++j) row[qsizetype(j)] = row[qsizetype(j - 1)] && upperPattern[j - 1] == u'*';
    for (qsizetype i = 1; i <= text.size(); ++i) {
        const char16_t t = text.upper(i - 1);
        bool diagonal = row[0]; // M[i-1][j-1]
        row[0] = false;
        for (size_t j = 1; j <= m; ++j) {
            const bool above = row[qsizetype(j)]; // M[i-1][j]
            if (upperPattern[j - 1] == u'*') row[qsizetype(j)] = above || row[qsizetype(j - 1)];
            else row[qsizetype(j)] = diagonal && t == upperPattern[j - 1];
            diagonal = above;
        }
    }
    return row[qsizetype(m)];
}

template <typename Units>
bool Contains(const Units& text, std::u16string_view upperNeedle) {
    const qsizetype n = qsizetype(upperNeedle.size()), h = text.size();
    // An empty needle, as an empty search gives, matches every name.
    if (n == 0) return true;
    for (qsizetype i = 0; i + n <= h; ++i) {
        if (text.upper(i) != upperNeedle[0]) continue;
        qsizetype k = 1;
        while (k < n && text.upper(i + k) == upperNeedle[size_t(k)]) ++k;
        if (k == n) return true;
    }
    return false;
}

std::u16string UpperUnits(QStringView s) {
    std::u16string out(size_t(s.size()), u'\0');
    for (qsizetype i = 0; i < s.size(); ++i) out[size_t(i)] = platform::UpperUnit(s[i].unicode());
    return out;
}

} // namespace

FileScannerService::NameSearch::NameSearch(QStringView search) {
    QString s = Decomposed(search);
    glob_ = s.contains(u'*');
    if (glob_) {
        // Wrapping the pattern in stars lets a glob match anywhere in the name: "a*b" becomes
        // "*a*b*".
        if (!s.startsWith(u'*')) s.prepend(u'*');
        if (!s.endsWith(u'*')) s.append(u'*');
    }
    pattern_ = UpperUnits(s);
}

template <typename Units>
bool FileScannerService::NameSearch::MatchUnits(const Units& name) const {
    return glob_ ? Glob(name, pattern_) : Contains(name, pattern_);
}

bool FileScannerService::NameSearch::Matches(QStringView name) const {
    // A name with nothing to decompose is matched from the view itself, with no copy.
    if (!NeedsDecomposition(name)) return MatchUnits(Utf16Units{name});
    const QString d = Decomposed(name);
    return MatchUnits(Utf16Units{d});
}

bool FileScannerService::NameSearch::MatchesBytes(std::string_view rawName) const {
    // ASCII names, the usual case, need neither decoding nor decomposition.
    if (IsAscii(rawName)) return MatchUnits(AsciiUnits{rawName});
    return Matches(platform::DecodePath(rawName));
}

bool FileScannerService::NameMatchesSearch(QStringView name, QStringView search) {
    return NameSearch(search).Matches(name);
}

// Unlike NameSearch, neither side is decomposed and the pattern is not wrapped in stars, so the
// pattern must cover the whole text.
bool FileScannerService::GlobMatches(QStringView text, QStringView pattern) {
    return Glob(Utf16Units{text}, UpperUnits(pattern));
}
