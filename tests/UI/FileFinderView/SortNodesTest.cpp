// Row order: keys, directions, ties and folders first; header clicks that change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PaneFixture.h"
#include "Services/Settings.h"

using panetest::ShownView;
using Node = FileFinderView::FsNode;

namespace {
// "name/" is a folder; "name:size:time" a file.
FileFinderView::NodeList Rows(const QStringList& specs) {
    // Builds one row per spec under "/f/": "c:5" is a file named c of 5 bytes and time 0, "x:0:5"
    // a file whose time is 5 seconds and 0 nanoseconds, and "big/" a folder of size 0 whose path
    // matches the FolderSizeMap key used in OrderTable.
    FileFinderView::NodeList rows;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(u':');
        const bool dir = parts[0].endsWith(u'/');
        const QString name = dir ? parts[0].chopped(1) : parts[0];
        const int64_t size = parts.size() > 1 ? parts[1].toLongLong() : 0;
        const platform::FileTime time{parts.size() > 2 ? parts[2].toLongLong() : 0, 0};
        rows.push_back(std::make_shared<const Node>(FileEntry(QStringLiteral("/f/") + name, dir, size, time), false));
    }
    return rows;
}

// The rows' names in list order, for comparing with an expected order.
QStringList Order(const FileFinderView::NodeList& rows) {
    QStringList out;
    for (const auto& r : rows) out << r->Info.Name().toString();
    return out;
}
} // namespace

TEST(SortNodes, OrderTable) {
    // Only /f/big has a known folder size, so in the size cases any other folder counts as 0.
    const FileFinderView::FolderSizeMap sizes{{QStringLiteral("/f/big"), 500}};
    struct Case { const char* what; QStringList rows; QString key; bool ascending; bool foldersFirst; QStringList expected; };
    // Names compare case-insensitively by code unit, so "b" and "B" tie and keep input order, and
    // "FILE1" < "FILE10" < "FILE2"; with folders first only plain folders move up, so the bundle
    // m.app sorts among the files; size ties break by ascending name in both directions; dates
    // have no name tie-break; a key other than exactly "size" or "date" sorts by name.
    const Case cases[] = {
        {"equal names keep input order", {"b", "B", "a"}, "name", true, false, {"a", "b", "B"}},
        {"equal names keep input order descending", {"b", "B", "a"}, "name", false, false, {"b", "B", "a"}},
        {"ordinal, not natural", {"file2", "file10", "File1"}, "name", true, false, {"File1", "file10", "file2"}},
        {"folders first keeps bundles among files", {"a/", "Z/", "m.app/", "b", "y"}, "name", false, true, {"Z", "a", "y", "m.app", "b"}},
        {"size ties by name ascending", {"c:5", "a:5", "b:9"}, "size", true, false, {"a", "c", "b"}},
        {"size ties by name ascending also descending", {"c:5", "a:5", "b:9"}, "size", false, false, {"b", "a", "c"}},
        {"folders without a size are empty", {"dir/", "f:10", "g:0"}, "size", false, false, {"f", "dir", "g"}},
        {"known folder sizes count", {"big/", "f:10"}, "size", false, false, {"big", "f"}},
        {"dates ascending, ties in input order", {"x:0:5", "y:0:3", "z:0:5"}, "date", true, false, {"y", "x", "z"}},
        {"dates descending, ties in input order", {"x:0:5", "y:0:3", "z:0:5"}, "date", false, false, {"x", "z", "y"}},
        {"a capital key sorts by name", {"b:1", "a:2"}, "Size", true, false, {"a", "b"}},
        {"an unknown key sorts by name", {"b:0:1", "a:0:2"}, "", false, false, {"b", "a"}},
    };
    for (const Case& c : cases) {
        const auto rows = Rows(c.rows);
        const auto before = Order(rows);
        // SortNodes returns a new list; the second check proves its argument keeps its order.
        EXPECT_EQ(Order(FileFinderView::SortNodes(rows, c.key, c.ascending, c.foldersFirst, &sizes)), c.expected) << c.what;
        EXPECT_EQ(Order(rows), before) << "input unchanged: " << c.what;
    }
}

namespace {
// Names that agree on long stretches and differ in case, in letters beyond ASCII and in
// length, plus folders, bundles, and sizes and times that often tie.
std::vector<FileEntry> RandomEntries(size_t n, unsigned seed) {
    // Seeded, so each n yields the same entries on every run and a failure can be reproduced.
    std::mt19937 random(seed);
    // Stems come in pairs equal after uppercasing, plus an empty stem, so many names tie and
    // stability decides their order.
    const QStringList stems{"report", "Report", "IMG_2024-01-01_", "img_2024-01-01_", "\u00e9t\u00e9", "\u00c9T\u00c9", "a", ""};
    std::vector<FileEntry> out;
    for (size_t i = 0; i < n; ++i) {
        QString name = stems[int(random() % uint32_t(stems.size()))] + QString::number(random() % 2000);
        if (random() % 3 == 0) name += QStringLiteral(".txt");
        // Kinds 0 and 1 are folders, kind 0 also ending in ".app"; kinds 2 to 9 are files.
        const uint32_t kind = random() % 10;
        if (kind == 0) name += QStringLiteral(".app");
        // Seconds from far before 1970 to far past 2262 (beyond 64-bit nanoseconds), and
        // nanoseconds that alone tell some of them apart.
        static const int64_t kSeconds[] = {INT64_MIN, -11670868800, -1, 0, 1, 1700000000, 10428091200, INT64_MAX};
        // Nanoseconds are 0, 499999999 or 999999998.
        const platform::FileTime time{kSeconds[random() % 8], uint32_t(random() % 3) * 499999999u};
        // Sizes from 0 to 49, so equal sizes are common.
        out.emplace_back(QStringLiteral("/f/") + name, kind < 2, int64_t(random() % 50), time);
    }
    return out;
}

// The order defined the plain way: one stable sort on one thread, then folders first.
FileFinderView::NodeList Reference(const FileFinderView::NodeList& rows, const QString& key, bool ascending, bool foldersFirst,
                                   const FileFinderView::FolderSizeMap& sizes) {
    // Keys are computed once per row; the sort then moves indexes only, so equal rows keep their
    // input positions.
    struct Row {
        std::u16string name;
        int64_t size;
        platform::FileTime time;
    };
    std::vector<Row> keys;
    for (const auto& r : rows) {
        std::u16string name;
        // Uppercasing each UTF-16 unit and comparing the units gives the case-insensitive ordinal
        // order the table test expects.
        for (QChar c : r->Info.Name()) name.push_back(platform::UpperUnit(c.unicode()));
        // A folder's size comes from the map, 0 when absent, never from its own entry.
        keys.push_back({name, r->Info.isDir ? sizes.value(r->Path(), 0) : r->Info.size, r->Info.MTime()});
    }
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const bool byDate = key == u"date", bySize = key == u"size";
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        const Row &a = keys[i], &b = keys[j];
        // Dates compare FileTime directly with no further key, so equal times keep input order in
        // both directions.
        if (byDate) return ascending ? a.time < b.time : b.time < a.time;
        if (bySize) {
            // Size ties fall back to ascending name even when sorting descending.
            if (a.size != b.size) return ascending ? a.size < b.size : b.size < a.size;
            return a.name < b.name;
        }
        return ascending ? a.name < b.name : b.name < a.name;
    });
    // Partitioning after the sort moves plain folders ahead while each group keeps its sorted
    // order; bundles stay with the files.
    if (foldersFirst) std::stable_partition(order.begin(), order.end(), [&](size_t i) { return rows[i]->IsPlainFolder(); });
    FileFinderView::NodeList out;
    for (size_t i : order) out.push_back(rows[i]);
    return out;
}
} // namespace

// Big lists are sorted by several threads at once; the order is exactly the plain one.
TEST(SortNodes, BigListsSortExactlyAsOneStableSort) {
    // Three and four threads' worth of rows: merges of odd and even numbers of slices.
    for (const size_t n : {size_t(3000), size_t(50000), size_t(70000)}) {
        // Seeding with n makes the three lists differ from each other yet stay repeatable.
        const std::vector<FileEntry> entries = RandomEntries(n, unsigned(n));
        FileFinderView::NodeList rows;
        FileFinderView::FolderSizeMap sizes;
        for (const FileEntry& e : entries) {
            rows.push_back(std::make_shared<const Node>(e, false));
            // Only folders reached at an odd list size get a map entry, of 0 to 59 bytes, so sized
            // and unsized folders mix.
            if (e.isDir && rows.size() % 2) sizes.insert(e.path, int64_t(rows.size() % 60));
        }
        for (const QString key : {"name", "size", "date"})
            for (const bool ascending : {true, false})
                for (const bool foldersFirst : {false, true}) {
                    // Big lists in fewer ways: the reference is slow.
                    if (n > 3000 && foldersFirst != ascending) continue;
                    if (n > 50000 && key != u"name") continue;
                    const auto got = FileFinderView::SortNodes(rows, key, ascending, foldersFirst, &sizes);
                    const auto want = Reference(rows, key, ascending, foldersFirst, sizes);
                    // Sizes are checked first because std::equal with three iterators reads as
                    // many elements of want as got has.
                    ASSERT_EQ(got.size(), want.size());
                    // Compares the shared pointers themselves: the sort must return the very same
                    // nodes in the reference order.
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
                        << n << " rows by " << key.toStdString() << (ascending ? " ascending" : " descending")
                        << (foldersFirst ? ", folders first" : "");
                }
    }
}

// Entries sorted before they become rows: equal rows put folders before files.
TEST(SortNodes, EntriesSortAsTheirRowsWithFoldersFirstOnTies) {
    const std::vector<FileEntry> entries = RandomEntries(40000, 7);
    // Folders are placed before files, each group in entry order, so a stable sort of these rows
    // puts folders first among equal rows, which is the order SortEntries must match.
    FileFinderView::NodeList foldersThenFiles;
    for (const bool folders : {true, false})
        for (const FileEntry& e : entries)
            if (e.isDir == folders) foldersThenFiles.push_back(std::make_shared<const Node>(e, false));
    for (const QString key : {"name", "size", "date"})
        for (const bool ascending : {true, false}) {
            // With foldersFirst false and no size map, only tie order separates folders from files
            // here.
            const auto want = FileFinderView::SortNodes(foldersThenFiles, key, ascending, false, nullptr);
            // SortEntries consumes a copy of the entries and returns nodes built from them.
            const auto got = FileFinderView::SortEntries(std::vector<FileEntry>(entries), key, ascending, false, nullptr);
            ASSERT_EQ(got.size(), want.size());
            // New nodes cannot be compared by pointer, so path, kind, time and size are compared,
            // and none may be a parent link.
            const bool same = std::equal(got.begin(), got.end(), want.begin(), [](const auto& a, const auto& b) {
                return a->Path() == b->Path() && a->Info.isDir == b->Info.isDir && a->Info.MTime() == b->Info.MTime() &&
                       a->Info.size == b->Info.size && !a->IsParentLink;
            });
            EXPECT_TRUE(same) << key.toStdString() << (ascending ? " ascending" : " descending");
        }
}

TEST(SortNodes, HeaderClickSortsAndRescansOnlyThatPane) {
    testsupport::TempDir dir;
    dir.WriteFile("a.txt", "12345");
    dir.WriteFile("b.txt", "1");
    ShownView v;
    // Dual pane is set before loading, so both panes hold the same folder and keep their own
    // reload counts in reloads[0] and reloads[1].
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir.Path(), false));
    ASSERT_TRUE(v.Load(dir.Path(), true));
    auto* right = v.Outline(true);
    right->show();
    const int leftBefore = v.reloads[0], rightBefore = v.reloads[1];
    auto* header = right->header();
    // Ten pixels into the Size section, at half the header's height, puts the click on that
    // column's title.
    const int x = header->sectionViewportPosition(FileFinderView::FileDataSource::SizeColumn) + 10;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_TRUE(v.WaitForReload(true, rightBefore));
    EXPECT_EQ(v.view.SortKey, QStringLiteral("size"));
    EXPECT_TRUE(v.view.SortAscending);
    EXPECT_EQ(Settings::SortKey(), QStringLiteral("size"));
    // a.txt has 5 bytes and b.txt 1, so ascending size puts b.txt first; ".." stays at the top.
    EXPECT_EQ(v.Names(true), (QStringList{"..", "b.txt", "a.txt"}));
    // The left pane's reload count is unchanged: only the clicked pane rescans.
    EXPECT_EQ(v.reloads[0], leftBefore);
    EXPECT_EQ(header->sortIndicatorSection(), int(FileFinderView::FileDataSource::SizeColumn));

    // The same header again flips the direction.
    const int again = v.reloads[1];
    // A second click on the same section flips to descending, which the view and Settings both
    // record.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_TRUE(v.WaitForReload(true, again));
    EXPECT_FALSE(v.view.SortAscending);
    EXPECT_FALSE(Settings::SortAscending());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(v.Names(true), (QStringList{"..", "a.txt", "b.txt"}));
}
