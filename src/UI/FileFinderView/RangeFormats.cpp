/*
 * Converts custom range bounds between three forms: the setting texts that are stored, the texts
 * and unit indexes the range sheets show, and optional date and byte values. Dates are written and
 * read only as fixed "yyyy-MM-dd", and sizes are stored as plain decimal byte counts. For the size
 * sheet, FormatSizeForDialog picks the largest unit that divides the count exactly.
 * ParseSizeFromDialog reads the typed number through ParseInvariantNumber, multiplies it by the
 * unit's factor, and clamps at the int64 maximum.
 */
#include "UI/FileFinderView/RangeFormats.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace finder {

QString SizeUnitTitle(int unit) {
    static const char* const kTitles[kSizeUnitCount] = {"B", "KB", "MB", "GB"};
    // An index outside 0..3 gives an empty title rather than reading past the table.
    return unit >= 0 && unit < kSizeUnitCount ? QString::fromLatin1(kTitles[unit]) : QString();
}

QString FormatDateSetting(const std::optional<QDate>& date) {
    // Anything outside year 1..9999 is written as "" so that every written date has four year
    // digits and matches the parse pattern.
    if (!date || !date->isValid() || *date < kMinStorableDate || *date > kMaxStorableDate) return {};
    // Fixed Gregorian digits, whatever the locale, so the text always reads back.
    return QString::asprintf("%04d-%02d-%02d", date->year(), date->month(), date->day());
}

std::optional<QDate> ParseDateSetting(const QString& text) {
    static const QRegularExpression kPattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = kPattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // The pattern admits impossible dates such as "2023-02-30"; QDate rejects them, and isValid
    // turns them into nothing.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString FormatSizeSetting(const std::optional<int64_t>& bytes) {
    return bytes ? QString::number(*bytes) : QString();
}

std::optional<int64_t> ParseSizeSetting(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    // toLongLong accepts a leading sign and sets ok to false on overflow, so "-5" and a 20-digit
    // number both give no bound.
    if (!ok || v < 0) return std::nullopt;
    return int64_t(v);
}

DialogSize FormatSizeForDialog(const std::optional<int64_t>& bytes) {
    if (!bytes) return {QString(), kSizeUnitMB};
    const int64_t v = *bytes;
    // Units are tried from GB down to KB. For example, 3145728 is below 1073741824 but divides
    // 1048576 exactly, so it shows as "3" MB. 1536 divides no unit and 0 passes no v >= f test, so
    // both fall through to bytes.
    for (int unit = kSizeUnitCount - 1; unit >= 1; --unit) {
        const int64_t f = kSizeUnitFactors[unit];
        if (v >= f && v % f == 0) return {QString::number(v / f), unit};
    }
    return {QString::number(v), 0};
}

namespace {

// Strips one currency sign (the invariant "¤") from either end.
void StripCurrency(QString& t) {
    static const QChar kCurrency(0x00A4);
    // Only one sign is stripped, from the start or else from the end; "¤5¤" keeps its trailing
    // sign and fails the pattern.
    if (t.startsWith(kCurrency)) t = t.mid(1).trimmed();
    else if (t.endsWith(kCurrency)) t.chop(1), t = t.trimmed();
}

// The number as typed, or nothing. Infinity stands for a value beyond the double range.
std::optional<double> ParseInvariantNumber(QString t) {
    t = t.trimmed();
    bool negative = false;
    // Accounting parentheses make the value negative: "(5)" gives -5.
    if (t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    StripCurrency(t);
    bool signSeen = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        // A sign inside parentheses flips the flag again, so "(-5)" gives 5.
        negative = negative != t.startsWith(u'-');
        signSeen = true;
        t = t.mid(1).trimmed();
    } else if (t.endsWith(u'+') || t.endsWith(u'-')) {
        negative = negative != t.endsWith(u'-');
        signSeen = true;
        t.chop(1);
        t = t.trimmed();
    }
    // The currency sign may sit outside the sign: in "-¤5", the first strip sees "-" at the front,
    // so the sign is stripped only here.
    if (signSeen) StripCurrency(t);

    // Every part of the pattern is optional, so "" and "." match it; the digit check below rejects
    // them.
    static const QRegularExpression kNumber(QStringLiteral("^(?:[0-9][0-9,]*)?(?:\\.[0-9]*)?(?:[eE][+-]?[0-9]+)?$"));
    if (!kNumber.match(t).hasMatch()) return std::nullopt;
    QString digits = t;
    digits.remove(u',');
    const qsizetype exp = digits.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = exp < 0 ? QStringView(digits) : QStringView(digits).left(exp);
    // Only the part before the exponent is checked, so "e5" is rejected even though its exponent
    // has digits.
    if (!std::any_of(mantissa.begin(), mantissa.end(), [](QChar c) { return c.isDigit(); })) return std::nullopt;

    std::string s = digits.toStdString();
    // The string is not empty here, because the mantissa holds a digit. ".5" becomes "0.5".
    if (s.front() == '.') s.insert(s.begin(), '0');
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: a huge value (any positive exponent) or one next to zero.
        const size_t e = s.find_first_of("eE");
        // The pattern requires digits after e/E, so s[e + 1] exists. Here "1e400" gives infinity
        // and "1e-400" gives 0.
        const bool tiny = e != std::string::npos && s[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

std::optional<int64_t> ParseSizeFromDialog(const QString& text, int unit) {
    if (unit < 0 || unit >= kSizeUnitCount) return std::nullopt;
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<double> number = ParseInvariantNumber(text);
    // "-0" gives -0.0, which is not below zero, so it yields a bound of 0 bytes.
    if (!number || std::isnan(*number) || *number < 0) return std::nullopt;
    // For example, "1.5" in MB (unit 2) gives 1.5 × 1048576 = 1572864 bytes.
    const double bytes = *number * double(kSizeUnitFactors[unit]);
    // 2^63 is the first value that does not fit.
    if (bytes >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // Fractions of a byte are dropped: "0.5" in B gives 0. Infinity was already clamped above.
    return int64_t(std::trunc(bytes));
}

} // namespace finder
