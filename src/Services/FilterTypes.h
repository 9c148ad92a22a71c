#pragma once
// The filter vocabulary shared by the filter bar, the scanner and the saved settings:
// three enumerations persisted as integers, their labels, and user-defined kinds.
#include <QString>
#include <QStringList>
#include <array>

enum class FileTypeFilter : int {
    All = 0,
    Folders = 1,
    Images = 2,
    PDFs = 3,
    Videos = 4,
    Audio = 5,
    Archives = 6,
    Apps = 7,
    Documents = 8,
    Other = 9,
};

enum class DateRangeFilter : int {
    All = 0,
    LastHour = 1,
    Last3Hours = 2,
    Today = 3,
    Yesterday = 4,
    ThisWeek = 5,
    ThisMonth = 6,
    Last30Days = 7,
    Last3Months = 8,
    Last6Months = 9,
    Last12Months = 10,
    ThisYear = 11,
    Older = 12,
    Custom = 13,
};

enum class SizeRangeFilter : int {
    All = 0,
    Small = 1,
    Medium = 2,
    Large = 3,
    VeryLarge = 4,
    Huge = 5,
    Gigantic = 6,
    Custom = 7,
};

inline constexpr int kFileTypeFilterCount = 10;
inline constexpr int kDateRangeFilterCount = 14;
inline constexpr int kSizeRangeFilterCount = 8;

// Saved integers are validated on reading: only these are real values.
constexpr bool IsDefinedFileTypeFilter(int v) { return v >= 0 && v < kFileTypeFilterCount; }
constexpr bool IsDefinedDateRangeFilter(int v) { return v >= 0 && v < kDateRangeFilterCount; }
constexpr bool IsDefinedSizeRangeFilter(int v) { return v >= 0 && v < kSizeRangeFilterCount; }

// Every value in order, for building buttons and menus.
constexpr std::array<FileTypeFilter, kFileTypeFilterCount> AllFileTypeFilters() {
    std::array<FileTypeFilter, kFileTypeFilterCount> a{};
    for (int i = 0; i < kFileTypeFilterCount; ++i) a[size_t(i)] = FileTypeFilter(i);
    return a;
}
constexpr std::array<DateRangeFilter, kDateRangeFilterCount> AllDateRangeFilters() {
    std::array<DateRangeFilter, kDateRangeFilterCount> a{};
    for (int i = 0; i < kDateRangeFilterCount; ++i) a[size_t(i)] = DateRangeFilter(i);
    return a;
}
constexpr std::array<SizeRangeFilter, kSizeRangeFilterCount> AllSizeRangeFilters() {
    std::array<SizeRangeFilter, kSizeRangeFilterCount> a{};
    for (int i = 0; i < kSizeRangeFilterCount; ++i) a[size_t(i)] = SizeRangeFilter(i);
    return a;
}

// The texts shown for each value; an undefined value has an empty label.
QString Label(FileTypeFilter filter);
QString Label(DateRangeFilter filter);
QString Label(SizeRangeFilter filter);

// A kind the user defines in the preferences: a name and dot-prefixed extensions.
struct CustomTypeFilter {
    QString Name;
    QStringList Extensions;

    // A file matches when its extension (".pdf") equals one of Extensions, ignoring case.
    bool Matches(QStringView extension) const;
    bool operator==(const CustomTypeFilter&) const = default;
};
