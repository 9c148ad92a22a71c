/*
 * Sorts files into kinds by extension, tests sizes against the size buckets, and turns a date
 * bucket into a window of instants. The extension table is built once, and both its keys and the
 * looked-up extension are upper-cased, so case does not matter. A DateWindow is meant to be built
 * once per listing from a single "now", so every entry is tested against the same bounds;
 * MatchesDate instead builds a fresh window on every call and suits single tests.
 */
#include "Services/FileScannerService.h"

#include "platform/Text.h"

#include <QHash>

namespace {

// Keys are upper-cased unit by unit, so look-ups ignore case ordinally.
const QHash<QString, FileTypeFilter>& ExtensionTable() {
    // The lambda runs only on the first call; later calls return the same table. If an extension
    // were listed under two kinds, the later row would win, because insert replaces the existing
    // value.
    static const QHash<QString, FileTypeFilter> table = [] {
        const struct { FileTypeFilter kind; std::initializer_list<const char*> extensions; } rows[] = {
            {FileTypeFilter::Images, {".jpg", ".jpeg", ".png", ".gif", ".heic", ".webp", ".avif", ".tiff", ".tif", ".bmp", ".svg", ".ico"}},
            {FileTypeFilter::PDFs, {".pdf"}},
            {FileTypeFilter::Videos, {".mp4", ".mov", ".avi", ".mkv", ".m4v", ".wmv", ".flv", ".vid"}},
            {FileTypeFilter::Audio, {".mp3", ".m4a", ".wav", ".aac", ".flac", ".ogg", ".aiff"}},
            {FileTypeFilter::Archives, {".zip", ".rar", ".7z", ".tar", ".gz", ".dmg", ".pkg", ".xip"}},
            {FileTypeFilter::Apps, {".app"}},
            {FileTypeFilter::Documents, {".doc", ".docx", ".txt", ".rtf", ".pages", ".odt", ".xls", ".xlsx", ".csv", ".ppt",
                                         ".pptx", ".keynote", ".numbers", ".md", ".html", ".json"}},
        };
        QHash<QString, FileTypeFilter> t;
        for (const auto& row : rows)
            for (const char* e : row.extensions) t.insert(platform::ToUpperOrdinal(QString::fromLatin1(e)), row.kind);
        return t;
    }();
    return table;
}

using platform::FileTime;

constexpr int64_t kSecondsPerHour = 3600;
// This is a fixed 86,400 seconds. The rolling windows therefore count elapsed time, so Last30Days
// always reaches back exactly 2,592,000 seconds, whatever daylight-saving days fall in between.
constexpr int64_t kSecondsPerDay = 24 * kSecondsPerHour;

FileTime StartOfDay(QDate d) { return FileTime::FromDateTime(d.startOfDay(Qt::LocalTime)); }

} // namespace

FileTypeFilter FileScannerService::GetFileTypeOfExtension(QStringView extension) {
    // The longest extension in the table has eight units (".keynote", ".numbers").
    if (extension.size() < 2 || extension.size() > 8) return FileTypeFilter::Other;
    // Both sides are upper-cased the same way, so ".JPG" and ".jpg" both find Images. ".zshrc"
    // passes the length test but has no row, so it gives Other.
    return ExtensionTable().value(platform::ToUpperOrdinal(extension), FileTypeFilter::Other);
}

FileTypeFilter FileScannerService::GetFileType(const FileEntry& entry) { return GetFileTypeOfExtension(entry.Extension()); }

bool FileScannerService::MatchesSize(int64_t length, SizeRangeFilter filter, std::optional<int64_t> minimum,
                                     std::optional<int64_t> maximum) {
    // These are binary units: MB is 1,048,576 bytes. Each bucket includes its lower bound and
    // excludes its upper one, so exactly 10 * MB (10,485,760 bytes) is Medium, not Small.
    constexpr int64_t MB = 1024 * 1024, GB = 1024 * MB;
    switch (filter) {
    case SizeRangeFilter::All: return true;
    case SizeRangeFilter::Small: return length < 10 * MB;
    case SizeRangeFilter::Medium: return length >= 10 * MB && length < 100 * MB;
    case SizeRangeFilter::Large: return length >= 100 * MB && length < GB;
    case SizeRangeFilter::VeryLarge: return length >= GB && length < 10 * GB;
    case SizeRangeFilter::Huge: return length >= 10 * GB && length < 100 * GB;
    case SizeRangeFilter::Gigantic: return length >= 100 * GB;
    // Unlike the buckets, both custom bounds are inclusive. An absent bound leaves that side open,
    // so with neither set every length passes.
    case SizeRangeFilter::Custom: return (!minimum || length >= *minimum) && (!maximum || length <= *maximum);
    }
    // This is reached only for a value outside the enumerators, which then filters nothing.
    return true;
}

bool FileScannerService::MatchesDate(const FileTime& t, DateRangeFilter filter, std::optional<QDate> start,
                                     std::optional<QDate> end, const QDateTime& now) {
    // A new window is built on each call. To test many entries, build one DateWindow and call
    // Contains, as the listing does.
    return DateWindow(filter, start, end, now).Contains(t);
}

bool FileScannerService::MatchesDate(const QDateTime& t, DateRangeFilter filter, std::optional<QDate> start,
                                     std::optional<QDate> end, const QDateTime& now) {
    return MatchesDate(FileTime::FromDateTime(t), filter, start, end, now);
}

// Every bucket is a range of instants: calendar buckets run from the start of their first
// local day to the start of the day after, so a local date compares exactly, across
// daylight-saving changes too.
FileScannerService::DateWindow::DateWindow(DateRangeFilter filter, std::optional<QDate> start, std::optional<QDate> end,
                                           const QDateTime& nowIn) {
    // The time is converted to local first, so today and the month start are local dates whatever
    // time zone nowIn carries.
    const QDateTime now = nowIn.toLocalTime();
    const QDate today = now.date();
    const FileTime nowTime = FileTime::FromDateTime(now);
    // Both ends are local midnights, so Today on a 25-hour day spans 25 hours of instants.
    auto days = [&](QDate first, QDate afterLast) {
        from_ = StartOfDay(first);
        to_ = StartOfDay(afterLast);
    };
    const QDate monthStart(today.year(), today.month(), 1);
    switch (filter) {
    case DateRangeFilter::All: all_ = true; break;
    case DateRangeFilter::LastHour: from_ = nowTime.AddSeconds(-kSecondsPerHour); break;
    case DateRangeFilter::Last3Hours: from_ = nowTime.AddSeconds(-3 * kSecondsPerHour); break;
    case DateRangeFilter::Today: days(today, today.addDays(1)); break;
    // The previous calendar date, also on days of 23 or 25 hours.
    case DateRangeFilter::Yesterday: days(today.addDays(-1), today); break;
    // Rolling windows: entries dated in the future pass.
    case DateRangeFilter::ThisWeek: from_ = nowTime.AddSeconds(-7 * kSecondsPerDay); break;
    case DateRangeFilter::Last30Days: from_ = nowTime.AddSeconds(-30 * kSecondsPerDay); break;
    case DateRangeFilter::ThisMonth: days(monthStart, monthStart.addMonths(1)); break;
    // Calendar months back, day clamped to the target month's length.
    case DateRangeFilter::Last3Months: from_ = FileTime::FromDateTime(now.addMonths(-3)); break;
    case DateRangeFilter::Last6Months: from_ = FileTime::FromDateTime(now.addMonths(-6)); break;
    case DateRangeFilter::Last12Months: from_ = FileTime::FromDateTime(now.addMonths(-12)); break;
    case DateRangeFilter::ThisYear: days(QDate(today.year(), 1, 1), QDate(today.year() + 1, 1, 1)); break;
    case DateRangeFilter::Older:
        // Older is the complement of This Month. With outside_ set, Contains passes times before
        // the month's first midnight and times at or after the next month's first midnight, so
        // future dates pass too.
        days(monthStart, monthStart.addMonths(1));
        outside_ = true;
        break;
    case DateRangeFilter::Custom:
        // An absent or invalid date leaves that side open. With both sides open, every time
        // passes.
        if (start && start->isValid()) from_ = StartOfDay(*start);
        // The end date counts as a whole day: an end of 5 March sets to_ at the start of 6 March,
        // and to_ itself is excluded.
        if (end && end->isValid()) to_ = StartOfDay(end->addDays(1));
        break;
    // Values outside the enumerators filter nothing.
    default: all_ = true; break;
    }
}
