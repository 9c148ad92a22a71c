/*
 * Keeps a pane's file-type selection consistent and converts a pane's filters between their edited
 * and stored forms. The toggle and prune functions edit a TypeSet of built-in types and a
 * CustomTypeSet of custom names together, and each finishes through EnsureNotEmpty. TypeButtonOn
 * and CustomTypeButtonOn read that pair for display, with All switching every other button off.
 * FormatTypes and FormatCustomTypes produce the stored text. ValidateStoredFilters reads it back,
 * either rejecting the record as a whole or returning values pruned against hidden types and known
 * custom names.
 */
#include "UI/FileFinderView/FilterSelection.h"

#include "UI/FileFinderView/RangeFormats.h"

namespace finder {

namespace {
// An empty selection in both sets is replaced by All, so every edit leaves at least one type
// chosen.
void EnsureNotEmpty(TypeSet& types, const CustomTypeSet& customs) {
    if (types.empty() && customs.isEmpty()) types.insert(FileTypeFilter::All);
}
constexpr int kCustomDate = int(DateRangeFilter::Custom);
constexpr int kCustomSize = int(SizeRangeFilter::Custom);
} // namespace

void ToggleType(TypeSet& types, CustomTypeSet& customs, FileTypeFilter type) {
    // Choosing All drops every other selection, built-in and custom alike, instead of toggling All
    // off.
    if (type == FileTypeFilter::All) {
        types.clear();
        customs.clear();
        types.insert(FileTypeFilter::All);
        return;
    }
    // Any other type ends All first; erase returns 0 for an absent type, which is then added,
    // otherwise it stays removed. E.g. {All} plus Images gives {Images}; {Images} plus Images
    // gives {}, then {All}.
    types.erase(FileTypeFilter::All);
    if (!types.erase(type)) types.insert(type);
    EnsureNotEmpty(types, customs);
}

void ToggleCustomType(TypeSet& types, CustomTypeSet& customs, const QString& name) {
    types.erase(FileTypeFilter::All);
    // QSet::remove returns false for a name not selected, so the same call toggles it on or off.
    if (!customs.remove(name)) customs.insert(name);
    EnsureNotEmpty(types, customs);
}

void PruneTypeSelections(TypeSet& types, CustomTypeSet& customs, const std::set<FileTypeFilter>& hidden,
                         const QSet<QString>& known) {
    for (auto it = types.begin(); it != types.end();) {
        // All is never pruned even if it is listed in hidden, so the fallback cannot itself be
        // removed.
        if (*it != FileTypeFilter::All && hidden.count(*it)) it = types.erase(it);
        else ++it;
    }
    for (auto it = customs.begin(); it != customs.end();) {
        if (!known.contains(*it)) it = customs.erase(it);
        else ++it;
    }
    EnsureNotEmpty(types, customs);
}

bool TypeButtonOn(const TypeSet& types, FileTypeFilter type) {
    // While All is in the set, only the All button shows as on, whatever else the set holds.
    return types.count(FileTypeFilter::All) ? type == FileTypeFilter::All : types.count(type) > 0;
}

bool CustomTypeButtonOn(const TypeSet& types, const CustomTypeSet& customs, const QString& name) {
    return !types.count(FileTypeFilter::All) && customs.contains(name);
}

QString FormatTypes(const TypeSet& types) {
    QStringList parts;
    // Each type as its integer value, in the set's ascending order: types with values 1 and 3 give
    // "1,3".
    for (FileTypeFilter t : types) parts << QString::number(int(t));
    return parts.join(u',');
}

QStringList FormatCustomTypes(const CustomTypeSet& customs) {
    QStringList names(customs.begin(), customs.end());
    names.sort(); // any order reads back; a stable one keeps the stored text from churning
    return names;
}

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

bool HasActiveFilters(const PaneFilterValues& v, bool recursive) {
    // A non-blank search, a selection without All, or a date or size bucket other than 0 counts as
    // active; otherwise the recursive flag decides.
    if (!IsBlank(v.search) || !v.types.count(FileTypeFilter::All) || v.date != 0 || v.size != 0) return true;
    return recursive;
}

std::optional<PaneFilterValues> ValidateStoredFilters(const StoredFilters& stored, const QSet<QString>& knownCustomNames,
                                                      const std::set<FileTypeFilter>& hidden) {
    // An undefined date or size bucket rejects the whole record, not just that filter.
    if (!IsDefinedDateRangeFilter(stored.date) || !IsDefinedSizeRangeFilter(stored.size)) return std::nullopt;

    CustomTypeSet customs;
    // Unknown custom names are dropped silently, unlike a bad built-in type value.
    for (const QString& name : stored.customTypes)
        if (knownCustomNames.contains(name)) customs.insert(name);

    TypeSet types;
    // An empty type string means only custom types were chosen: All is added only when no known
    // custom name survived.
    if (stored.types.isEmpty()) {
        if (customs.isEmpty()) types.insert(FileTypeFilter::All);
    } else {
        // KeepEmptyParts makes a stray comma yield an empty piece, which fails toInt: "1,,2" gives
        // nullopt.
        for (const QString& piece : stored.types.split(u',', Qt::KeepEmptyParts)) {
            bool ok = false;
            const int value = piece.trimmed().toInt(&ok, 10);
            if (!ok || !IsDefinedFileTypeFilter(value)) return std::nullopt;
            types.insert(FileTypeFilter(value));
        }
    }
    if (types.empty() && customs.isEmpty()) return std::nullopt;

    PaneFilterValues v;
    v.date = stored.date;
    v.size = stored.size;
    // A custom range with neither bound readable falls back to bucket 0; one readable bound is
    // enough to keep it.
    if (v.date == kCustomDate) {
        v.dateFrom = ParseDateSetting(stored.dateFrom);
        v.dateTo = ParseDateSetting(stored.dateTo);
        if (!v.dateFrom && !v.dateTo) v.date = 0;
    }
    if (v.size == kCustomSize) {
        v.sizeMin = ParseSizeSetting(stored.sizeMin);
        v.sizeMax = ParseSizeSetting(stored.sizeMax);
        if (!v.sizeMin && !v.sizeMax) v.size = 0;
    }
    v.types = std::move(types);
    v.customTypes = std::move(customs);
    // Pruning runs last, so a type hidden since it was stored is dropped, and All returns if
    // nothing is left.
    PruneTypeSelections(v.types, v.customTypes, hidden, knownCustomNames);
    v.search = stored.search;
    return v;
}

} // namespace finder
