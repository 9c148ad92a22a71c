#pragma once
// The filter bar's rules, free of widgets: type selection, the stored forms of a pane's
// filters and their validation when read back at launch.
#include "Services/FilterTypes.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>

namespace finder {

using TypeSet = std::set<FileTypeFilter>;
using CustomTypeSet = QSet<QString>;

// Selection rule kept by every edit: All excludes everything else, and a selection never
// ends up empty.
void ToggleType(TypeSet& types, CustomTypeSet& customs, FileTypeFilter type);
void ToggleCustomType(TypeSet& types, CustomTypeSet& customs, const QString& name);
void PruneTypeSelections(TypeSet& types, CustomTypeSet& customs, const std::set<FileTypeFilter>& hidden,
                         const QSet<QString>& known);

// Whether a type button shows as on for the pane's selection.
bool TypeButtonOn(const TypeSet& types, FileTypeFilter type);
bool CustomTypeButtonOn(const TypeSet& types, const CustomTypeSet& customs, const QString& name);

// "FilterTypes": the values in decimal joined with ",".
QString FormatTypes(const TypeSet& types);
QStringList FormatCustomTypes(const CustomTypeSet& customs);

// A pane's filter values as the filter bar edits them.
struct PaneFilterValues {
    QString search;
    TypeSet types{FileTypeFilter::All};
    CustomTypeSet customTypes;
    int32_t date = 0;
    int32_t size = 0;
    std::optional<QDate> dateFrom, dateTo;
    std::optional<int64_t> sizeMin, sizeMax;
};

bool IsBlank(const QString& text);
bool HasActiveFilters(const PaneFilterValues& v, bool recursive);

// A pane's filters exactly as stored under its keys.
struct StoredFilters {
    int date = 0;
    int size = 0;
    QString types;
    QStringList customTypes;
    QString search;
    QString dateFrom, dateTo, sizeMin, sizeMax;
};

// Validates filters read back at launch. Nothing when they must be reset to the defaults
// (an undefined bucket, an unreadable type list, or no selection at all).
std::optional<PaneFilterValues> ValidateStoredFilters(const StoredFilters& stored, const QSet<QString>& knownCustomNames,
                                                      const std::set<FileTypeFilter>& hidden);

} // namespace finder
