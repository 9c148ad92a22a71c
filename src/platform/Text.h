#pragma once
// "Ordinal ignoring case": each UTF-16 unit upper-cased on its own with the invariant
// simple mapping, then compared by value. Locale-free and the same on every thread.
#include <QString>
#include <QStringView>

namespace platform {

inline char16_t UpperUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    const char32_t u = QChar::toUpper(char32_t(c));
    return u <= 0xFFFF ? char16_t(u) : c;
}

inline int CompareOrdinalIgnoreCase(QStringView a, QStringView b) {
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperUnit(a[i].unicode()), y = UpperUnit(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) {
    return a.size() == b.size() && CompareOrdinalIgnoreCase(a, b) == 0;
}

inline bool StartsWithOrdinalIgnoreCase(QStringView s, QStringView prefix) {
    return s.size() >= prefix.size() && EqualsOrdinalIgnoreCase(s.left(prefix.size()), prefix);
}

inline bool EndsWithOrdinalIgnoreCase(QStringView s, QStringView suffix) {
    return s.size() >= suffix.size() && EqualsOrdinalIgnoreCase(s.right(suffix.size()), suffix);
}

// Position of needle in haystack ignoring case ordinally, or -1. An empty needle is found at 0.
inline qsizetype IndexOfOrdinalIgnoreCase(QStringView haystack, QStringView needle, qsizetype from = 0) {
    const qsizetype n = needle.size(), h = haystack.size();
    if (n == 0) return from <= h ? from : -1;
    for (qsizetype i = from; i + n <= h; ++i) {
        qsizetype k = 0;
        while (k < n && UpperUnit(haystack[i + k].unicode()) == UpperUnit(needle[k].unicode())) ++k;
        if (k == n) return i;
    }
    return -1;
}

inline QString ToUpperOrdinal(QStringView s) {
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) out[i] = QChar(UpperUnit(s[i].unicode()));
    return out;
}

// Strict weak order for sorted containers keyed by names.
struct OrdinalIgnoreCaseLess {
    bool operator()(QStringView a, QStringView b) const { return CompareOrdinalIgnoreCase(a, b) < 0; }
};

} // namespace platform
