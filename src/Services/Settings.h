#pragma once
// Every preference and remembered value, one static getter/setter pair per key of the
// user defaults. Getters read the store every time; setters write and flush before they
// return. Main thread only.
#include "Services/FilterTypes.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

class Settings {
public:
    Settings() = delete;

    static QString LastFolder();
    static void SetLastFolder(const QString& value);
    static QString RightFolder();
    static void SetRightFolder(const QString& value);
    static bool DualPane();
    static void SetDualPane(bool value);

    // "name", "size" or "date"; absent or empty reads "name".
    static QString SortKey();
    static void SetSortKey(const QString& value);
    // Stored as "true"/"false"; false only for exactly "false".
    static bool SortAscending();
    static void SetSortAscending(bool value);
    static bool FoldersFirst();
    static void SetFoldersFirst(bool value);
    static bool ShowHiddenFiles();
    static void SetShowHiddenFiles(bool value);
    static bool PreviewImages();
    static void SetPreviewImages(bool value);
    static bool HoverPreview();
    static void SetHoverPreview(bool value);
    // True until it is first written.
    static bool ShowSidebar();
    static void SetShowSidebar(bool value);
    static bool AlwaysCalculateFolderSizes();
    static void SetAlwaysCalculateFolderSizes(bool value);

    static float SidebarWidth();
    static void SetSidebarWidth(float value);
    static float PaneSplitRatio();
    static void SetPaneSplitRatio(float value);
    static float ImagePopoverWidth();
    static void SetImagePopoverWidth(float value);
    static float PdfPopoverWidth();
    static void SetPdfPopoverWidth(float value);

    // The stored width and ratio as the layout uses them: not positive (or unset) gives the
    // default, anything else is clamped.
    static float ResolveSidebarWidth(float stored);
    static float ResolveSidebarWidth() { return ResolveSidebarWidth(SidebarWidth()); }
    static float ResolvePaneSplitRatio(float stored);
    static float ResolvePaneSplitRatio() { return ResolvePaneSplitRatio(PaneSplitRatio()); }
    static constexpr float kDefaultSidebarWidth = 196.0f;
    static constexpr float kMinSidebarWidth = 140.0f;
    static constexpr float kMaxSidebarWidth = 420.0f;
    static constexpr float kDefaultPaneSplitRatio = 0.5f;
    static constexpr float kMinPaneSplitRatio = 0.15f;
    static constexpr float kMaxPaneSplitRatio = 0.85f;

    // Left pane's filters.
    static QString FilterSearch();
    static void SetFilterSearch(const QString& value);
    static int FilterDate();
    static void SetFilterDate(int value);
    static int FilterSize();
    static void SetFilterSize(int value);
    // FileTypeFilter integers joined with ","; empty means never stored.
    static QString FilterTypes();
    static void SetFilterTypes(const QString& value);
    static QStringList FilterCustomTypes();
    static void SetFilterCustomTypes(const QStringList& value);
    // "yyyy-MM-dd"; empty = open end.
    static QString FilterDateCustomFrom();
    static void SetFilterDateCustomFrom(const QString& value);
    static QString FilterDateCustomTo();
    static void SetFilterDateCustomTo(const QString& value);
    // Decimal byte counts; empty = no bound.
    static QString FilterSizeCustomMin();
    static void SetFilterSizeCustomMin(const QString& value);
    static QString FilterSizeCustomMax();
    static void SetFilterSizeCustomMax(const QString& value);
    static bool SearchRecursive();
    static void SetSearchRecursive(bool value);

    // Right pane's filters, same formats.
    static bool RightSearchRecursive();
    static void SetRightSearchRecursive(bool value);
    static QString RightFilterSearch();
    static void SetRightFilterSearch(const QString& value);
    static int RightFilterDate();
    static void SetRightFilterDate(int value);
    static int RightFilterSize();
    static void SetRightFilterSize(int value);
    static QString RightFilterTypes();
    static void SetRightFilterTypes(const QString& value);
    static QStringList RightFilterCustomTypes();
    static void SetRightFilterCustomTypes(const QStringList& value);
    static QString RightFilterDateCustomFrom();
    static void SetRightFilterDateCustomFrom(const QString& value);
    static QString RightFilterDateCustomTo();
    static void SetRightFilterDateCustomTo(const QString& value);
    static QString RightFilterSizeCustomMin();
    static void SetRightFilterSizeCustomMin(const QString& value);
    static QString RightFilterSizeCustomMax();
    static void SetRightFilterSizeCustomMax(const QString& value);

    // One "Name|.ext,.ext" line per filter.
    static QList<CustomTypeFilter> CustomTypeFilters();
    static void SetCustomTypeFilters(const QList<CustomTypeFilter>& value);
    // Kinds hidden from the filter bar; never contains All.
    static std::set<FileTypeFilter> HiddenTypeFilters();
    static void SetHiddenTypeFilters(const std::set<FileTypeFilter>& value);
    static QStringList Bookmarks();
    static void SetBookmarks(const QStringList& value);

    // Per-folder column layouts under "ColumnLayout:" + folder path; nullopt when nothing
    // is stored or the key is empty.
    static std::optional<QString> GetColumnLayout(const QString& key);
    static void SetColumnLayout(const QString& key, const QString& value);

    static bool NoUpdateReminders();
    static void SetNoUpdateReminders(bool value);
    // The stored text; nullopt when checks are not postponed.
    static std::optional<QString> NextTimeToCheckUpdates();
    static void SetNextTimeToCheckUpdates(const QString& value);
    // The postponement as a local time, to the second: written in the current locale's
    // short date (with a four-digit year) and long time when the locale's parser reads that
    // back, else as "yyyy-MM-ddTHH:mm:ss"; either form is read. Text that does not parse
    // is treated as absent.
    static std::optional<QDateTime> NextTimeToCheckUpdatesTime();
    static void SetNextTimeToCheckUpdatesTime(const QDateTime& localTime);
    static QString UpdateCheckTimeFormat();
    // Whether the locale's own date parser may be handed text of this format; where it may
    // not (its day-period texts differ in length), the postponement is stored and read in
    // the ISO form only.
    static bool LocaleParserSafe(const QLocale& locale, const QString& format);

    // The list formats, also used by the preferences window and tests.
    static QList<CustomTypeFilter> ParseCustomTypeFilters(const QString& stored);
    static QString FormatCustomTypeFilters(const QList<CustomTypeFilter>& filters);
    static std::set<FileTypeFilter> ParseHiddenTypeFilters(const QString& stored);
    static QString FormatHiddenTypeFilters(const std::set<FileTypeFilter>& filters);
    // One entry per line; entries holding line feeds are escaped (Settings.cpp).
    static QStringList ParseLines(const QString& stored);
    static QString FormatLines(const QStringList& entries);
};
