// Scans of a real pane: kind, search and size filters, bundles, the recursive search tree,
// stale results, and the unfiltered children of expanded folder rows.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "PaneFixture.h"
#include "platform/Path.h"

using panetest::ShownView;
using testsupport::TempDir;

namespace {
// sub/, Photos.app/, .hidden/, a.png, b.txt, x.app (a file)
void MakeMixedFolder(const TempDir& dir) {
    dir.MakeDir("sub");
    dir.MakeDir("Photos.app");
    dir.MakeDir(".hidden");
    dir.WriteFile("a.png");
    dir.WriteFile("b.txt");
    dir.WriteFile("x.app");
}
} // namespace

// Each case reloads the same folder with only the kind set changed, so a row left over from the
// previous case would break the next list. Photos.app is a folder and x.app is a file, yet Apps
// keeps both: the kind comes from the extension. Folders keeps "sub" but not Photos.app, so a
// bundle does not count as a folder. Images plus Folders keeps the rows of either kind. ".hidden"
// is in no list because hidden entries are off by default.
TEST(PaneScan, KindFiltersChooseFoldersBundlesAndFiles) {
    TempDir dir;
    MakeMixedFolder(dir);
    struct Case { std::set<FileTypeFilter> types; QStringList rows; };
    const Case cases[] = {
        {{FileTypeFilter::All}, {"..", "a.png", "b.txt", "Photos.app", "sub", "x.app"}},
        {{FileTypeFilter::Folders}, {"..", "sub"}},
        {{FileTypeFilter::Apps}, {"..", "Photos.app", "x.app"}},
        {{FileTypeFilter::Images}, {"..", "a.png"}},
        {{FileTypeFilter::Images, FileTypeFilter::Folders}, {"..", "a.png", "sub"}},
    };
    ShownView v;
    for (const Case& c : cases) {
        v.view.PaneFor(false).FilterTypes = c.types;
        ASSERT_TRUE(v.Load(dir.Path()));
        EXPECT_EQ(v.Names(), c.rows) << "types " << c.types.size();
    }
}

// The uppercase "PHOTO" still matches "photo-folder", "photo.jpg" and "Photos.app", so matching
// ignores case and treats folders, bundles and files alike. "other" and "notes.txt" drop out,
// while ".." stays although it does not match.
TEST(PaneScan, SearchAppliesToFoldersBundlesAndFiles) {
    TempDir dir;
    dir.MakeDir("Photos.app");
    dir.MakeDir("photo-folder");
    dir.MakeDir("other");
    dir.WriteFile("photo.jpg");
    dir.WriteFile("notes.txt");
    ShownView v;
    v.view.PaneFor(false).FilterSearch = QStringLiteral("PHOTO");
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "photo-folder", "photo.jpg", "Photos.app"}));
}

// Only presence is checked here; the first test shows that ".hidden" is left out when
// ShowHiddenFiles keeps its default.
TEST(PaneScan, HiddenEntriesOnlyWhenShown) {
    TempDir dir;
    MakeMixedFolder(dir);
    ShownView v;
    v.view.ShowHiddenFiles = true;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_TRUE(v.Names().contains(".hidden"));
}

// With Small, "sub" drops out because its size is unknown, while the bundle Photos.app and the
// files all stay. Adding a size of 10 for "sub" to FolderSizes and rescanning then lets it
// through, so the filter reads known sizes from the pane rather than measuring them.
TEST(PaneScan, SizeFilterHidesFoldersOfUnknownSizeButNotBundles) {
    TempDir dir;
    MakeMixedFolder(dir);
    ShownView v;
    v.view.PaneFor(false).FilterSize = int(SizeRangeFilter::Small);
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "a.png", "b.txt", "Photos.app", "x.app"}));
    // A size the pane already knows lets the folder through.
    v.view.PaneFor(false).FolderSizes.insert(dir("sub"), 10);
    ASSERT_TRUE(v.Rescan());
    EXPECT_TRUE(v.Names().contains("sub"));
}

// "small" holds a 3000-byte file and "empty-ish" holds a 1-byte file. With a minimum of 2000, only
// "small" passes, yet both computed sizes are written to FolderSizes, including the one for the
// folder that was filtered out. The -1 default of value() tells a missing entry apart from a real
// size.
TEST(PaneScan, SizeFilterComputesUnknownSizesWhenAlwaysCalculating) {
    TempDir dir;
    dir.WriteFile("small/a.txt", QByteArray(3000, 'x'));
    dir.WriteFile("empty-ish/b.txt", "1");
    ShownView v;
    v.view.AlwaysCalculateFolderSizes = true;
    auto& pane = v.view.PaneFor(false);
    pane.FilterSize = int(SizeRangeFilter::Custom);
    pane.FilterSizeCustomMin = 2000;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "small"}));
    // The computed sizes reach the pane.
    EXPECT_EQ(pane.FolderSizes.value(dir("small"), -1), 3000);
    EXPECT_EQ(pane.FolderSizes.value(dir("empty-ish"), -1), 1);
}

// The old folder and old bundle are filtered out by Today just like the old file. Only the entries
// made during the test pass.
TEST(PaneScan, DateFilterAppliesToFoldersAndBundles) {
    TempDir dir;
    testsupport::SetMTime(dir.MakeDir("old"), 946684800);  // 2000-01-01
    testsupport::SetMTime(dir.MakeDir("Old.app"), 946684800);
    testsupport::SetMTime(dir.WriteFile("old.txt"), 946684800);
    dir.MakeDir("new");
    dir.MakeDir("New.app");
    ShownView v;
    v.view.PaneFor(false).FilterDate = int(DateRangeFilter::Today);
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "new", "New.app"}));
}

// Rows alike in the sort's keys come as the folder is listed: folders, then bundles, then
// files newest first and equal times by name; the same with a filter that keeps every row
// (read another way), in both directions, chosen by header clicks.
TEST(PaneScan, AlikeRowsComeInTheListedOrderFilteredOrNot) {
    TempDir dir;
    constexpr qint64 t = 1600000000;  // 2020, so the "older" filter keeps every row
    struct Made { const char* name; bool folder; qint64 at; };
    // Five entries share time t: the folder, the bundle and three files. Some file names differ
    // only in case (B.txt and b.txt, N.txt and n.txt), so ties appear under both the date key and
    // a case-ignoring name key.
    for (const Made& m : {Made{"old.txt", false, t - 100}, {"n.txt", false, t - 50}, {"dir", true, t}, {"Z.app", true, t},
                          {"b.txt", false, t}, {"a.txt", false, t}, {"B.txt", false, t}, {"N.txt", false, t + 50},
                          {"new.txt", false, t + 100}})
        testsupport::SetMTime(m.folder ? dir.MakeDir(m.name) : dir.WriteFile(m.name), m.at);
    using Source = FileFinderView::FileDataSource;
    struct Case { int column; bool ascending; QStringList rows; };
    const Case cases[] = {
        {Source::DateColumn, true, {"..", "old.txt", "n.txt", "dir", "Z.app", "B.txt", "a.txt", "b.txt", "N.txt", "new.txt"}},
        {Source::DateColumn, false, {"..", "new.txt", "N.txt", "dir", "Z.app", "B.txt", "a.txt", "b.txt", "n.txt", "old.txt"}},
        {Source::NameColumn, true, {"..", "a.txt", "B.txt", "b.txt", "dir", "N.txt", "n.txt", "new.txt", "old.txt", "Z.app"}},
        {Source::NameColumn, false, {"..", "Z.app", "old.txt", "new.txt", "N.txt", "n.txt", "dir", "B.txt", "b.txt", "a.txt"}},
    };
    ShownView v;
    // With FoldersFirst off, "dir" falls between "b.txt" and "N.txt" by name instead of leading
    // the list.
    v.view.FoldersFirst = false;
    ASSERT_TRUE(v.Load(dir.Path()));
    QHeaderView* header = v.Outline()->header();
    for (const bool filtered : {false, true}) {
        // The filtered pass must give exactly the same lists as the unfiltered one, so filtering
        // must not disturb the order of tied rows.
        v.view.PaneFor(false).FilterDate = int(filtered ? DateRangeFilter::Older : DateRangeFilter::All);
        for (const Case& c : cases) {
            // The click lands 10 px into the column's header section, halfway down the header.
            const QPoint at(header->sectionViewportPosition(c.column) + 10, header->height() / 2);
            // A first click on a column sorts it ascending, the next one flips it.
            for (int clicks = 0; clicks < 2 && (v.view.SortKey != (c.column == Source::DateColumn ? "date" : "name") ||
                                                v.view.SortAscending != c.ascending);
                 ++clicks) {
                // The count is read before the click, so WaitForReload waits for the reload this
                // click causes and not an earlier one. The loop makes at most two clicks. For
                // example, going from name ascending to name descending takes one click, and going
                // from date descending to name ascending also takes one.
                const int before = v.reloads[0];
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                ASSERT_TRUE(v.WaitForReload(false, before));
            }
            EXPECT_EQ(v.Names(), c.rows) << (filtered ? "filtered " : "") << c.column << (c.ascending ? " ascending" : " descending");
        }
    }
}

// FilterTypes is emptied so that only the custom kind applies. Its ".eml" extension matches
// "mail.EML" whatever the case, and "doc.pdf" drops out.
TEST(PaneScan, CustomKindsMatchExtensionsIgnoringCase) {
    TempDir dir;
    dir.WriteFile("mail.EML");
    dir.WriteFile("doc.pdf");
    ShownView v;
    v.view.CustomTypeFilters = {CustomTypeFilter{QStringLiteral("Mail"), {QStringLiteral(".eml")}}};
    auto& pane = v.view.PaneFor(false);
    pane.FilterTypes = {};
    pane.FilterCustomTypes = {QStringLiteral("Mail")};
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "mail.EML"}));
}

// This loads the real filesystem root, so the assertion runs over whatever the root holds, and no
// row may be a parent link.
TEST(PaneScan, RootHasNoParentRow) {
    ShownView v;
    ASSERT_TRUE(v.Load(QStringLiteral("/")));
    for (int r = 0; r < v.Outline()->NumberOfRows(); ++r) EXPECT_FALSE(v.Outline()->ItemAtRow(r)->IsParentLink);
}

// The folder is locked with mode 0 after its contents were written. Loading it still succeeds, but
// shows only the ".." row.
TEST(PaneScan, UnreadableFolderShowsOnlyParentRow) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir dir;
    const QString locked = dir.MakeDir("locked");
    dir.WriteFile("locked/a.txt");
    dir.MakeDir("locked/sub");
    testsupport::Chmod(locked, 0);
    ShownView v;
    ASSERT_TRUE(v.Load(locked));
    EXPECT_EQ(v.Names(), QStringList{".."});
    testsupport::Chmod(locked, 0755);
}

// "c" holds no match and is left out, as are "notes.txt" and "other.txt". "Report-top.md" matches
// regardless of case. Names() indents two spaces per level, so "a", "  b" and "    report.txt"
// form the path down to the match.
TEST(PaneScan, RecursiveSearchShowsOnlyFoldersLeadingToMatches) {
    TempDir dir;
    dir.WriteFile("a/b/report.txt");
    dir.WriteFile("a/b/other.txt");
    dir.WriteFile("a/notes.txt");
    dir.WriteFile("c/nothing.txt");
    dir.WriteFile("Report-top.md");
    ShownView v;
    auto& pane = v.view.PaneFor(false);
    pane.FilterSearch = QStringLiteral("report");
    pane.SearchRecursive = true;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "a", "  b", "    report.txt", "Report-top.md"}));
    // The tree fills the children cache, so collapsing and expanding again uses it.
    EXPECT_EQ(pane.ChildrenCache.count(dir("a/b")), 1u);
    EXPECT_EQ(pane.ChildrenCache.count(dir.Path()), 0u);
    // Collapsing "a" hides both nested rows. Expanding it again brings back "b" still expanded,
    // with its match, from the cache.
    v.Outline()->CollapseItem(v.Outline()->ItemAtRow(1).get());
    EXPECT_EQ(v.Names(), (QStringList{"..", "a", "Report-top.md"}));
    v.Outline()->ExpandItem(v.Outline()->ItemAtRow(1).get());
    EXPECT_EQ(v.Names(), (QStringList{"..", "a", "  b", "    report.txt", "Report-top.md"}));
}

// A recursive search with no match leaves only "..". A search of spaces then counts as no search
// at all, giving the plain listing with "a" collapsed.
TEST(PaneScan, RecursiveWithoutMatchOrWithBlankSearch) {
    TempDir dir;
    dir.WriteFile("a/x.txt");
    ShownView v;
    auto& pane = v.view.PaneFor(false);
    pane.SearchRecursive = true;
    pane.FilterSearch = QStringLiteral("zzz");
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), QStringList{".."});
    pane.FilterSearch = QStringLiteral("  ");
    ASSERT_TRUE(v.Rescan());
    EXPECT_EQ(v.Names(), (QStringList{"..", "a"}));
}

// This calls the builder directly, without a view. The root "/r/" ends in a separator, and
// "/elsewhere/g.txt" lies outside it and is dropped. "/r/a/f.txt" becomes the folder row "/r/a",
// and the parent link points at "/".
TEST(PaneScan, BuildRecursiveTreeToleratesTrailingSeparatorAndOutsiders) {
    std::vector<FileEntry> files{FileEntry("/r/a/f.txt", false, 1, {2, 0}), FileEntry("/elsewhere/g.txt", false, 1, {1, 0}),
                                 FileEntry("/r/h.txt", false, 1, {1, 0})};
    const auto result = FileFinderView::BuildRecursiveVirtualTree("/r/", files, "name", true, false, {}, {});
    QStringList top;
    for (const auto& n : result.Rows) top << (n->IsParentLink ? QStringLiteral("..") : n->Path());
    EXPECT_EQ(top, (QStringList{"..", "/r/a", "/r/h.txt"}));
    EXPECT_EQ(result.Rows[0]->Path(), QStringLiteral("/"));
    ASSERT_TRUE(result.Tree.has_value());
    ASSERT_EQ(result.Tree->count("/r/a"), 1u);
    EXPECT_EQ(result.Tree->at("/r/a").size(), 1u);
}

TEST(PaneScan, StaleResultIsDropped) {
    TempDir first, second;
    first.WriteFile("old.txt");
    second.WriteFile("new.txt");
    ShownView v;
    // The first scan finishes while its completion is still queued; the second load
    // cancels it, so it must never be installed.
    v.view.SetFolder(first.Path(), true);
    // Waiting for the pool without processing events leaves the first scan finished, with its
    // completion still queued on the main thread.
    ASSERT_TRUE(platform::ScanPool().WaitForDone(std::chrono::seconds(10)));
    const int before = v.reloads[0];
    v.view.SetFolder(second.Path(), true);
    ASSERT_TRUE(v.WaitForReload(false, before));
    // After the second load has reloaded, the pool is drained and events are flushed, so a queued
    // completion from the first scan would have run by now. The count rising by exactly one shows
    // it was dropped.
    ASSERT_TRUE(platform::ScanPool().WaitForDone(std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(v.reloads[0], before + 1);
    EXPECT_EQ(v.Names(), (QStringList{"..", "new.txt"}));
}

TEST(PaneScan, ChildrenListUnfilteredAndCached) {
    TempDir dir;
    dir.WriteFile("sub/a.png");
    dir.WriteFile("sub/b.txt");
    dir.WriteFile("sub/.dot");
    dir.MakeDir("sub/inner");
    ShownView v;
    // The filter keeps only folders at the top level, so the files inside "sub" are hidden there.
    v.view.PaneFor(false).FilterTypes = {FileTypeFilter::Folders};
    ASSERT_TRUE(v.Load(dir.Path()));
    ASSERT_EQ(v.Names(), (QStringList{"..", "sub"}));
    // Expanding lists "sub" unfiltered (a.png, b.txt, inner), yet ".dot" stays hidden, so the
    // hidden-entry setting still applies to children.
    v.Outline()->ExpandItem(v.Outline()->ItemAtRow(1).get());
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "  a.png", "  b.txt", "  inner"}));
    // Rows are listed once per scan: the cache keeps the first listing.
    dir.WriteFile("sub/c.txt");
    // "c.txt" was written after the first expansion, yet the row count stays at 5: "..", "sub" and
    // its three cached children.
    v.Outline()->CollapseItem(v.Outline()->ItemAtRow(1).get());
    v.Outline()->ExpandItem(v.Outline()->ItemAtRow(1).get());
    EXPECT_EQ(v.Outline()->NumberOfRows(), 5);
    // The ".." row and files are not expandable.
    const auto* source = v.Outline()->DataSource();
    // Row 0 is "..", row 2 is "a.png" and row 4 is "inner".
    EXPECT_FALSE(source->IsItemExpandable(v.Outline()->ItemAtRow(0).get()));
    EXPECT_FALSE(source->IsItemExpandable(v.Outline()->ItemAtRow(2).get()));
    EXPECT_TRUE(source->IsItemExpandable(v.Outline()->ItemAtRow(4).get()));
}

TEST(PaneScan, DisclosureClickAndArrowKeysExpandAndCollapse) {
    TempDir dir;
    dir.WriteFile("sub/inner/deep.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    auto* outline = v.Outline();
    // DisclosureRect(1) is the triangle of "sub". Clicking it expands the folder without selecting
    // any row.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->DisclosureRect(1).center());
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "  inner"}));
    EXPECT_TRUE(v.Selected().empty());  // the triangle does not select
    outline->SelectRows({2});
    outline->setFocus();
    // With "inner" selected, Right expands it.
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "  inner", "    deep.txt"}));
    // Left collapses; Left again goes to the parent row.
    QTest::keyClick(outline, Qt::Key_Left);
    // The first Left collapsed "inner". This second one moves the selection up to "sub" at row 1,
    // and the next Left collapses "sub".
    QTest::keyClick(outline, Qt::Key_Left);
    EXPECT_EQ(v.Selected(), std::vector<int>{1});
    QTest::keyClick(outline, Qt::Key_Left);
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub"}));
    // Re-expanding shows the inner folder as it was left.
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "  inner"}));
}
