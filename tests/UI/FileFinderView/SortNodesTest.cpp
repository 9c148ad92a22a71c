// Row order: keys, directions, ties and folders first; header clicks that change it.
#include <gtest/gtest.h>

#include "PaneFixture.h"
#include "Services/Settings.h"

using panetest::ShownView;
using Node = FileFinderView::FsNode;

namespace {
// "name/" is a folder; "name:size:time" a file.
FileFinderView::NodeList Rows(const QStringList& specs) {
    FileFinderView::NodeList rows;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(u':');
        const bool dir = parts[0].endsWith(u'/');
        const QString name = dir ? parts[0].chopped(1) : parts[0];
        const int64_t size = parts.size() > 1 ? parts[1].toLongLong() : 0;
        const int64_t time = parts.size() > 2 ? parts[2].toLongLong() : 0;
        rows.push_back(std::make_shared<const Node>(FileEntry(QStringLiteral("/f/") + name, dir, size, time), false));
    }
    return rows;
}

QStringList Order(const FileFinderView::NodeList& rows) {
    QStringList out;
    for (const auto& r : rows) out << r->Info.Name().toString();
    return out;
}
} // namespace

TEST(SortNodes, OrderTable) {
    const FileFinderView::FolderSizeMap sizes{{QStringLiteral("/f/big"), 500}};
    struct Case { const char* what; QStringList rows; QString key; bool ascending; bool foldersFirst; QStringList expected; };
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
        EXPECT_EQ(Order(FileFinderView::SortNodes(rows, c.key, c.ascending, c.foldersFirst, &sizes)), c.expected) << c.what;
        EXPECT_EQ(Order(rows), before) << "input unchanged: " << c.what;
    }
}

TEST(SortNodes, HeaderClickSortsAndRescansOnlyThatPane) {
    testsupport::TempDir dir;
    dir.WriteFile("a.txt", "12345");
    dir.WriteFile("b.txt", "1");
    ShownView v;
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir.Path(), false));
    ASSERT_TRUE(v.Load(dir.Path(), true));
    auto* right = v.Outline(true);
    right->show();
    const int leftBefore = v.reloads[0], rightBefore = v.reloads[1];
    auto* header = right->header();
    const int x = header->sectionViewportPosition(FileFinderView::FileDataSource::SizeColumn) + 10;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_TRUE(v.WaitForReload(true, rightBefore));
    EXPECT_EQ(v.view.SortKey, QStringLiteral("size"));
    EXPECT_TRUE(v.view.SortAscending);
    EXPECT_EQ(Settings::SortKey(), QStringLiteral("size"));
    EXPECT_EQ(v.Names(true), (QStringList{"..", "b.txt", "a.txt"}));
    EXPECT_EQ(v.reloads[0], leftBefore);
    EXPECT_EQ(header->sortIndicatorSection(), int(FileFinderView::FileDataSource::SizeColumn));

    // The same header again flips the direction.
    const int again = v.reloads[1];
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_TRUE(v.WaitForReload(true, again));
    EXPECT_FALSE(v.view.SortAscending);
    EXPECT_FALSE(Settings::SortAscending());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(v.Names(true), (QStringList{"..", "a.txt", "b.txt"}));
}
