// Type selection rules and validation of saved filters.
#include "UI/FileFinderView/FilterSelection.h"

#include <gtest/gtest.h>

using namespace finder;
using F = FileTypeFilter;

namespace {

// Picking a preset while All is on replaces All, and turning off the last remaining preset brings
// All back.
TEST(FilterBarRules, TypeClicks) {
    TypeSet types{F::All};
    CustomTypeSet customs;
    ToggleType(types, customs, F::Images);
    ToggleType(types, customs, F::Videos);
    EXPECT_EQ(types, (TypeSet{F::Images, F::Videos}));
    ToggleType(types, customs, F::Images);
    EXPECT_EQ(types, (TypeSet{F::Videos}));
    ToggleType(types, customs, F::Videos);
    EXPECT_EQ(types, (TypeSet{F::All}));

    // Turning on a custom kind while All is on clears the preset set, leaving the custom kind
    // alone.
    ToggleCustomType(types, customs, "Receipts");
    EXPECT_TRUE(types.empty());
    EXPECT_EQ(customs, (CustomTypeSet{"Receipts"}));
    EXPECT_FALSE(TypeButtonOn(types, F::All));
    EXPECT_TRUE(CustomTypeButtonOn(types, customs, "Receipts"));
    // Presets and custom kinds can be on together; dropping the custom kind leaves PDFs.
    ToggleType(types, customs, F::PDFs);
    ToggleCustomType(types, customs, "Receipts");
    EXPECT_EQ(types, (TypeSet{F::PDFs}));
    ToggleCustomType(types, customs, "Receipts");
    ToggleType(types, customs, F::PDFs);
    // Here both PDFs and Receipts end up off, so the selection falls back to All and the custom
    // set is cleared.
    ToggleCustomType(types, customs, "Receipts"); // the last custom kind off: All again
    EXPECT_EQ(types, (TypeSet{F::All}));
    EXPECT_TRUE(customs.isEmpty());

    ToggleCustomType(types, customs, "A");
    ToggleType(types, customs, F::Audio);
    // Choosing All clears every preset and custom kind.
    ToggleType(types, customs, F::All);
    EXPECT_EQ(types, (TypeSet{F::All}));
    EXPECT_TRUE(customs.isEmpty());
}

TEST(FilterBarRules, ButtonLooksAndStoredForms) {
    // All alongside other values (from a hand-edited store) shows only All as on.
    const TypeSet mixed{F::All, F::Images};
    EXPECT_TRUE(TypeButtonOn(mixed, F::All));
    EXPECT_FALSE(TypeButtonOn(mixed, F::Images));
    EXPECT_FALSE(CustomTypeButtonOn(mixed, {"X"}, "X"));
    EXPECT_EQ(FormatTypes({F::All}), "0");
    // Images is stored as 2 and Videos as 4, and the output is ascending whatever order the set
    // was built in; custom names come back sorted.
    EXPECT_EQ(FormatTypes({F::Videos, F::Images}), "2,4");
    EXPECT_EQ(FormatCustomTypes({"b", "a"}), (QStringList{"a", "b"}));
}

// The third argument lists presets to drop, and the fourth lists custom kinds that still exist;
// anything outside them is removed.
TEST(FilterBarRules, Prune) {
    TypeSet types{F::Images, F::Videos};
    CustomTypeSet customs{"Gone", "Kept"};
    PruneTypeSelections(types, customs, {F::Images}, {"Kept"});
    EXPECT_EQ(types, (TypeSet{F::Videos}));
    EXPECT_EQ(customs, (CustomTypeSet{"Kept"}));

    types = {F::Images};
    customs = {"Gone"};
    PruneTypeSelections(types, customs, {F::Images}, {});
    // When pruning empties every selection, All takes over.
    EXPECT_EQ(types, (TypeSet{F::All}));
    EXPECT_TRUE(customs.isEmpty());
}

TEST(FilterBarRules, ActiveFilters) {
    PaneFilterValues v;
    EXPECT_FALSE(HasActiveFilters(v, false));
    EXPECT_TRUE(HasActiveFilters(v, true)); // the checkbox alone counts
    v.search = "  ";
    EXPECT_FALSE(HasActiveFilters(v, false));
    v.search = "x";
    EXPECT_TRUE(HasActiveFilters(v, false));
    v = {};
    v.types = {F::Images};
    EXPECT_TRUE(HasActiveFilters(v, false));
    v = {};
    // Date bucket 13 and size bucket 7 are the highest values accepted, and any nonzero bucket
    // counts as active.
    v.date = 13;
    EXPECT_TRUE(HasActiveFilters(v, false));
    v = {};
    v.size = 7;
    EXPECT_TRUE(HasActiveFilters(v, false));
}

// One bad entry rejects the whole stored set, even with a valid search: an empty item, 12, a
// non-number, a lone comma, a negative number, or a trailing comma.
TEST(FilterBarRules, StoredFiltersThatReset) {
    const QSet<QString> known{"Receipts"};
    const char* badTypes[] = {"2,,4", "2,12", "x", ",", "-1", "2, 9,"};
    for (const char* t : badTypes) {
        StoredFilters s;
        s.types = t;
        s.search = "q";
        EXPECT_FALSE(ValidateStoredFilters(s, known, {})) << t;
    }
    StoredFilters s;
    s.types = "0";
    // Date runs from 0 to 13 and size from 0 to 7, so 14, −1 and 8 are rejected.
    s.date = 14;
    EXPECT_FALSE(ValidateStoredFilters(s, known, {}));
    s.date = -1;
    EXPECT_FALSE(ValidateStoredFilters(s, known, {}));
    s.date = 0;
    s.size = 8;
    EXPECT_FALSE(ValidateStoredFilters(s, known, {}));
}

TEST(FilterBarRules, StoredFiltersAccepted) {
    const QSet<QString> known{"Receipts", "Logs"};
    StoredFilters s;
    // Spaces and a leading plus are accepted, and an unknown custom kind ("Gone") is dropped
    // silently instead of rejecting the set.
    s.types = " 2 ,+4";
    s.search = "report";
    s.date = 5;
    s.size = 3;
    s.customTypes = {"Gone", "Logs"};
    auto v = ValidateStoredFilters(s, known, {});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->types, (TypeSet{F::Images, F::Videos}));
    EXPECT_EQ(v->customTypes, (CustomTypeSet{"Logs"}));
    EXPECT_EQ(v->search, "report");
    EXPECT_EQ(v->date, 5);
    EXPECT_EQ(v->size, 3);
    EXPECT_FALSE(v->dateFrom || v->dateTo || v->sizeMin || v->sizeMax);

    // Empty types with a custom kind that still exists: only that kind.
    s = {};
    s.customTypes = {"Receipts"};
    v = ValidateStoredFilters(s, known, {});
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->types.empty());
    EXPECT_EQ(v->customTypes, (CustomTypeSet{"Receipts"}));
    // ... and when every saved custom kind disappeared: All.
    s.customTypes = {"Gone"};
    v = ValidateStoredFilters(s, known, {});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->types, (TypeSet{F::All}));

    // A hidden preset drops out; when it was the only one, All.
    s = {};
    s.types = "2";
    v = ValidateStoredFilters(s, known, {F::Images});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->types, (TypeSet{F::All}));
}

// A Custom bucket with no readable bound falls back to 0; with one readable bound it stays, and
// the unreadable bound is simply left unset.
TEST(FilterBarRules, StoredCustomRanges) {
    StoredFilters s;
    s.types = "0";
    s.date = 13;
    s.size = 7;
    auto v = ValidateStoredFilters(s, {}, {});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->date, 0); // no readable bound: Any Date for this run
    EXPECT_EQ(v->size, 0);

    s.dateFrom = "2024-03-01";
    s.dateTo = "garbage";
    s.sizeMax = "1048576";
    v = ValidateStoredFilters(s, {}, {});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->date, 13);
    EXPECT_EQ(v->dateFrom, QDate(2024, 3, 1));
    EXPECT_FALSE(v->dateTo);
    EXPECT_EQ(v->size, 7);
    EXPECT_FALSE(v->sizeMin);
    EXPECT_EQ(v->sizeMax, 1048576);

    // Bounds of a bucket that is not Custom stay unset.
    s.date = 3;
    s.size = 1;
    v = ValidateStoredFilters(s, {}, {});
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->dateFrom || v->sizeMax);
}

} // namespace
