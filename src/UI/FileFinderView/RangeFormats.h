#pragma once
// Conversions between the custom ranges' stored texts, the range sheets' texts and values.
// Dates are stored as "yyyy-MM-dd" with a four-digit year, so they always read back.
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace finder {

// Size units of the size sheet, by pop-up index: B, KB, MB, GB.
inline constexpr int kSizeUnitCount = 4;
inline constexpr int64_t kSizeUnitFactors[kSizeUnitCount] = {1, 1024, 1048576, 1073741824};
inline constexpr int kSizeUnitMB = 2;
QString SizeUnitTitle(int unit);

// Only dates whose year fits four digits can be stored; the sheets' pickers keep to these.
inline const QDate kMinStorableDate{1, 1, 1};
inline const QDate kMaxStorableDate{9999, 12, 31};

// "yyyy-MM-dd"; an absent date (or one that cannot be written with four digits) is "".
QString FormatDateSetting(const std::optional<QDate>& date);
// Exactly "yyyy-MM-dd" (no surrounding white space), a real calendar date; else nothing.
std::optional<QDate> ParseDateSetting(const QString& text);

// A decimal byte count; "" for none.
QString FormatSizeSetting(const std::optional<int64_t>& bytes);
// A decimal integer with optional sign and surrounding white space; nothing when empty,
// unreadable or negative.
std::optional<int64_t> ParseSizeSetting(const QString& text);

struct DialogSize {
    QString text;
    int unit = kSizeUnitMB;
    bool operator==(const DialogSize&) const = default;
};
// The largest unit that shows the bound exactly; no bound shows as "" in MB.
DialogSize FormatSizeForDialog(const std::optional<int64_t>& bytes);
// A number as typed (invariant notation: "." decimal point, "," grouping, sign in front or
// behind, parentheses for negatives, exponent) times the unit. Empty, unreadable or
// negative text is no bound; a product beyond 64 bits is the largest value.
std::optional<int64_t> ParseSizeFromDialog(const QString& text, int unit);

} // namespace finder
