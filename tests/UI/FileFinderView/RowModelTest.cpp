// The visible rows of a pane on real trees: expanding and collapsing one row, a subtree or
// everything at once gives the rows of a plain depth-first walk, row look-ups agree with the
// rows, and the selection stays with its entries wherever they move.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <functional>

#include "PaneFixture.h"
#include "WindowHost.h"

using panetest::ShownView;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// Three levels of folders "d0".."d2" with files "f0".."f3" in each, a hidden folder, a
// folder link back to the top and a top-level file.
struct TreeFixture {
    TempDir dir;
    ShownView v;
    TreeFixture() {
        std::function<void(const QString&, int)> fill = [&](const QString& at, int depth) {
            for (int f = 0; f < 4; ++f) dir.WriteFile(at + QStringLiteral("/f%1.txt").arg(f), "x");
            if (depth == 3) return;
            for (int d = 0; d < 3; ++d) fill(at + QStringLiteral("/d%1").arg(d), depth + 1);
        };
        fill(QStringLiteral("t"), 0);
        dir.WriteFile("t/.hidden/h.txt");
        dir.Symlink(dir("t"), "t/d1/loop");
        EXPECT_TRUE(v.Load(dir("t")));
    }
    FileFinderView::FileOutlineView* O() { return v.Outline(); }

    // What a depth-first walk shows with the given folders open ("" is the top): names in
    // name order, indented two spaces a level, hidden entries left out.
    QStringList Walk(const std::function<bool(const QString&)>& open) {
        QStringList out{".."};
        std::function<void(const QString&, int)> walk = [&](const QString& rel, int level) {
            QStringList names;
            for (const QString& name : ListNames(P(rel)))
                if (!name.startsWith(u'.')) names << name;
            std::sort(names.begin(), names.end());
            for (const QString& name : names) {
                const QString child = rel.isEmpty() ? name : rel + u'/' + name;
                out << QString(level * 2, u' ') + name;
                if (QFileInfo(P(child)).isDir() && open(child)) walk(child, level + 1);
            }
        };
        walk(QString(), 0);
        return out;
    }
    static QStringList ListNames(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    // The full path of an entry below the shown folder.
    QString P(const QString& rel) { return rel.isEmpty() ? dir("t") : dir("t/" + rel); }
    // Every row's item is found at that row, and nothing else is.
    void ExpectLookUpsAgree() {
        for (int r = 0; r < O()->NumberOfRows(); ++r) ASSERT_EQ(O()->RowForItem(O()->ItemAtRow(r).get()), r) << r;
    }
    int RowOf(const QString& path) { return ::RowOf(O(), path); }
    QStringList SelectedPaths() {
        QStringList paths;
        for (int r : O()->SelectedRows()) paths << O()->ItemAtRow(r)->Path();
        return paths;
    }
    void RunMenuItem(const QString& title) {
        QMenu* menu = O()->RetainMenu(O()->BuildSelectionMenu());
        ASSERT_TRUE(menu);
        QAction* action = panetest::MenuItem(menu, title);
        ASSERT_TRUE(action) << title.toStdString();
        const int before = O()->NumberOfRows();
        action->trigger();
        // The command runs after the menu's action, posted to the main thread.
        WaitFor([&] { return O()->NumberOfRows() != before; }, 2000);
    }
};

}  // namespace

TEST(RowModel, ExpandAllRecursivelyShowsTheWholeTreeAndKeepsTheSelection) {
    TreeFixture t;
    const QString d2 = t.P("d2"), inner = t.P("d0/f1.txt"), file = t.P("f3.txt");
    t.O()->ExpandItem(t.O()->ItemAtRow(t.RowOf(t.P("d0"))).get());
    t.O()->SelectRows({t.RowOf(inner), t.RowOf(d2), t.RowOf(file)});
    const auto current = t.O()->ItemAtRow(t.RowOf(file));
    t.O()->selectionModel()->setCurrentIndex(t.O()->model()->index(t.RowOf(file), 1), QItemSelectionModel::NoUpdate);

    t.RunMenuItem("Expand all folders recursively");
    // Every folder is open but the link, which would lead round for ever.
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString& rel) { return !rel.endsWith(u"loop"); }));
    t.ExpectLookUpsAgree();
    EXPECT_EQ(t.SelectedPaths(), (QStringList{inner, d2, file}));
    EXPECT_EQ(t.O()->ItemAtRow(t.O()->currentIndex().row()), current);

    t.RunMenuItem("Collapse all folders");
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString&) { return false; }));
    t.ExpectLookUpsAgree();
    EXPECT_EQ(t.SelectedPaths(), (QStringList{d2, file}));
    // Inner folders were closed as well: opening d0 shows its folders closed.
    const int d0 = t.RowOf(t.P("d0"));
    QTest::mouseClick(t.O()->viewport(), Qt::LeftButton, {}, t.O()->DisclosureRect(d0).center());
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString& rel) { return rel == u"d0"; }));
}

TEST(RowModel, ExpandAllOpensTheFirstLevelAndReopensWhatWasOpenInside) {
    TreeFixture t;
    t.O()->SelectRows({t.RowOf(t.P("f0.txt"))});
    // d1/d0 opened by hand, then d1 closed again: it is remembered, not shown.
    t.O()->ExpandItem(t.O()->ItemAtRow(t.RowOf(t.P("d1"))).get());
    t.O()->ExpandItem(t.O()->ItemAtRow(t.RowOf(t.P("d1/d0"))).get());
    t.O()->CollapseItem(t.O()->ItemAtRow(t.RowOf(t.P("d1"))).get());
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString&) { return false; }));

    t.RunMenuItem("Expand all folders");
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString& rel) { return !rel.contains(u'/') || rel == u"d1/d0"; }));
    t.ExpectLookUpsAgree();
    EXPECT_EQ(t.SelectedPaths(), QStringList{t.P("f0.txt")});
}

// Alt on the triangle opens or closes a whole subtree; the rows around it keep their
// entries and the selection below it moves with its row.
TEST(RowModel, AltClickOnTheTriangleOpensAndClosesTheSubtree) {
    TreeFixture t;
    const QString top = t.P("f0.txt"), below = t.P("d2");
    t.O()->SelectRows({t.RowOf(top), t.RowOf(below)});

    const int d1 = t.RowOf(t.P("d1"));
    QTest::mouseClick(t.O()->viewport(), Qt::LeftButton, Qt::AltModifier, t.O()->DisclosureRect(d1).center());
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString& rel) { return rel.startsWith(u"d1") && !rel.endsWith(u"loop"); }));
    t.ExpectLookUpsAgree();
    EXPECT_EQ(t.SelectedPaths(), (QStringList{below, top}));

    QTest::mouseClick(t.O()->viewport(), Qt::LeftButton, Qt::AltModifier, t.O()->DisclosureRect(d1).center());
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString&) { return false; }));
    EXPECT_EQ(t.SelectedPaths(), (QStringList{below, top}));
    // Closed with everything inside: a plain click opens d1 alone.
    QTest::mouseClick(t.O()->viewport(), Qt::LeftButton, {}, t.O()->DisclosureRect(d1).center());
    EXPECT_EQ(t.v.Names(), t.Walk([](const QString& rel) { return rel == u"d1"; }));
    t.ExpectLookUpsAgree();
}

// A big folder has its entries read by several threads; its rows are still every entry
// once, in order, below their folder.
TEST(RowModel, ExpandingABigFolderShowsEveryEntryOnce) {
    TempDir dir;
    QStringList expected{"..", "big"};
    for (int i = 0; i < 5000; ++i) {
        const QString name = QStringLiteral("n%1").arg(i, 5, 10, QChar(u'0'));
        dir.WriteFile("big/" + name);
        expected << "  " + name;
    }
    dir.MakeDir("big/sub");
    expected << "  sub";
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    QTest::mouseClick(v.Outline()->viewport(), Qt::LeftButton, {}, v.Outline()->DisclosureRect(1).center());
    EXPECT_EQ(v.Names(), expected);
    EXPECT_TRUE(v.Outline()->DataSource()->IsItemExpandable(v.Outline()->ItemAtRow(5002).get()));
}
