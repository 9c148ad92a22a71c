#pragma once
// Listing a folder's files through the name, kind, date and size filters, the tests
// themselves, and the size and date texts of the browser. Static and stateless: safe on
// any thread.
#include "Services/FileEntry.h"
#include "Services/FilterTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

class FileScannerService {
public:
    FileScannerService() = delete;

    // The files of folder (its whole subtree when recursive) that pass every filter,
    // newest first; equal times in ordinal path order. Hidden names (and, below folder,
    // hidden folders) are left out unless showHidden. Symlinked folders are never entered;
    // a subfolder that cannot be read is logged and skipped. Empty when folder is not an
    // existing, readable folder, or when stop is requested.
    static std::vector<FileEntry> GetFiles(const QString& folder, const QString& search, FileTypeFilter type,
                                           DateRangeFilter date, SizeRangeFilter size, std::optional<QDate> customFrom,
                                           std::optional<QDate> customTo, std::optional<int64_t> minSize,
                                           std::optional<int64_t> maxSize, bool recursive, bool showHidden,
                                           std::stop_token stop = {});

    // The kind from the extension of the entry's name (folders included: "X.app" is Apps).
    static FileTypeFilter GetFileType(const FileEntry& entry);
    static FileTypeFilter GetFileTypeOfExtension(QStringView extension);
    static bool MatchesSize(int64_t length, SizeRangeFilter filter, std::optional<int64_t> minimum,
                            std::optional<int64_t> maximum);
    // The date-bucket test for a time t against now, on local calendar dates where the
    // bucket is a calendar one.
    static bool MatchesDate(const platform::FileTime& t, DateRangeFilter filter, std::optional<QDate> start,
                            std::optional<QDate> end, const QDateTime& now);
    static bool MatchesDate(const QDateTime& t, DateRangeFilter filter, std::optional<QDate> start,
                            std::optional<QDate> end, const QDateTime& now);

    // Name search on decomposed (NFD) text: with a "*" a wildcard match anywhere in the
    // name, otherwise a substring ignoring case ordinally.
    static bool NameMatchesSearch(QStringView name, QStringView search);
    // Whole text against whole pattern; "*" matches any run, everything else one unit
    // ignoring case ordinally ("?" included).
    static bool GlobMatches(QStringView text, QStringView pattern);

    static QString FormatSize(int64_t bytes);
    static QString FormatDate(const QDateTime& t);
    static QString FormatDate(const QDateTime& t, const QDateTime& now);

    // The date test prepared once for many entries: an interval of instants, from_
    // included and to_ not (or its complement), either end open when absent.
    class DateWindow {
    public:
        DateWindow(DateRangeFilter filter, std::optional<QDate> start, std::optional<QDate> end, const QDateTime& now);
        bool Contains(const platform::FileTime& t) const {
            return all_ || (((!from_ || t >= *from_) && (!to_ || t < *to_)) != outside_);
        }
    private:
        bool all_ = false;
        bool outside_ = false;
        std::optional<platform::FileTime> from_, to_;
    };

    // The name search prepared once for many names; also takes raw file-name bytes.
    class NameSearch {
    public:
        explicit NameSearch(QStringView search);
        bool Matches(QStringView name) const;
        bool MatchesBytes(std::string_view rawName) const;
    private:
        template <typename Units> bool MatchUnits(const Units& name) const;
        std::u16string pattern_;   // NFD, upper-cased unit by unit (stars added for globs)
        bool glob_ = false;
    };
};
