/*
 * Gives the text shown for each value of the type, date and size filters, and tests an extension
 * against a user-defined list of extensions. Each Label overload switches over every enumerator,
 * and a value outside them yields an empty QString.
 */
#include "Services/FilterTypes.h"

#include "platform/Text.h"

QString Label(FileTypeFilter filter) {
    switch (filter) {
    case FileTypeFilter::All: return QStringLiteral("All Types");
    case FileTypeFilter::Folders: return QStringLiteral("Folders");
    case FileTypeFilter::Images: return QStringLiteral("Images");
    case FileTypeFilter::PDFs: return QStringLiteral("PDFs");
    case FileTypeFilter::Videos: return QStringLiteral("Videos");
    case FileTypeFilter::Audio: return QStringLiteral("Audio");
    case FileTypeFilter::Archives: return QStringLiteral("Archives");
    case FileTypeFilter::Apps: return QStringLiteral("Apps");
    case FileTypeFilter::Documents: return QStringLiteral("Documents");
    case FileTypeFilter::Other: return QStringLiteral("Other");
    }
    return QString();
}

QString Label(DateRangeFilter filter) {
    switch (filter) {
    case DateRangeFilter::All: return QStringLiteral("Any Date");
    case DateRangeFilter::LastHour: return QStringLiteral("Last Hour");
    case DateRangeFilter::Last3Hours: return QStringLiteral("Last 3 Hours");
    case DateRangeFilter::Today: return QStringLiteral("Today");
    case DateRangeFilter::Yesterday: return QStringLiteral("Yesterday");
    case DateRangeFilter::ThisWeek: return QStringLiteral("This Week");
    case DateRangeFilter::ThisMonth: return QStringLiteral("This Month");
    case DateRangeFilter::Last30Days: return QStringLiteral("Last 30 Days");
    case DateRangeFilter::Last3Months: return QStringLiteral("Last 3 Months");
    case DateRangeFilter::Last6Months: return QStringLiteral("Last 6 Months");
    case DateRangeFilter::Last12Months: return QStringLiteral("Last 12 Months");
    case DateRangeFilter::ThisYear: return QStringLiteral("This Year");
    case DateRangeFilter::Older: return QStringLiteral("Older");
    case DateRangeFilter::Custom: return QStringLiteral("Custom Range…");
    }
    return QString();
}

QString Label(SizeRangeFilter filter) {
    switch (filter) {
    case SizeRangeFilter::All: return QStringLiteral("Any Size");
    // The sizes named in these labels are the bucket bounds that MatchesSize tests, in binary
    // megabytes and gigabytes.
    case SizeRangeFilter::Small: return QStringLiteral("Small (<10 MB)");
    case SizeRangeFilter::Medium: return QStringLiteral("Medium (10–100 MB)");
    case SizeRangeFilter::Large: return QStringLiteral("Large (100 MB–1 GB)");
    case SizeRangeFilter::VeryLarge: return QStringLiteral("Very Large (1–10 GB)");
    case SizeRangeFilter::Huge: return QStringLiteral("Huge (10–100 GB)");
    case SizeRangeFilter::Gigantic: return QStringLiteral("Gigantic (>100 GB)");
    case SizeRangeFilter::Custom: return QStringLiteral("Custom Range…");
    }
    return QString();
}

bool CustomTypeFilter::Matches(QStringView extension) const {
    // An empty extension never matches, even against an empty entry in Extensions.
    if (extension.isEmpty()) return false;
    // This is a linear scan that compares whole strings, ignoring case ordinally. The stored
    // entries must therefore have the same form as the extension passed: either both include the
    // dot or neither does.
    for (const QString& e : Extensions)
        if (platform::EqualsOrdinalIgnoreCase(e, extension)) return true;
    return false;
}
