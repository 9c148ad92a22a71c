// Icon preview mode on a shown window: row heights, the icon column, the stored setting,
// the kept selection and the thumbnail caches that start over.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FsNode.h"
#include "WindowFixture.h"
#include "WindowHost.h"
#include "platform/Dispatch.h"

using Outline = FileFinderView::FileOutlineView;
using Source = FileFinderView::FileDataSource;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {
// Lays the items out first so that visualRect reports the height of the current rows rather than
// geometry left over from before a switch; it measures row 0 in the name column, so the outline
// must hold at least one row.
int ShownRowHeight(Outline* o) {
    o->doItemsLayout();
    return o->visualRect(o->model()->index(0, Source::NameColumn)).height();
}

// Twelve files padded to two digits (f00 to f11) and one folder with a single child; the tests
// wait for 14 rows and expand row 13, the folder, which adds its child as row 14.
struct Tree {
    TempDir dir;
    Tree() {
        for (int i = 0; i < 12; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')));
        dir.WriteFile("zz/inner.txt");
    }
};
} // namespace

TEST(IconPreview, ButtonSwitchesRowsAndIconColumnAndStoresTheMode) {
    Tree t;
    windowtest::WindowedView w;
    FileFinderView& v = *w.view;
    Outline* o = v.LeftOutline();
    v.SetFolder(t.dir.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return o->NumberOfRows() == 14; }));
    // The plain mode: rows 30 high and the icon column hidden.
    EXPECT_EQ(ShownRowHeight(o), 30);
    EXPECT_TRUE(o->header()->isSectionHidden(Source::IconColumn));

    // One click changes four things checked here: the view's flag, the stored setting, the
    // button's checked state and its "styledOn" property used for styling.
    v.IconPreviewButton->click();
    EXPECT_TRUE(v.PreviewImages);
    EXPECT_TRUE(Settings::PreviewImages());
    EXPECT_TRUE(v.IconPreviewButton->isChecked());
    EXPECT_TRUE(v.IconPreviewButton->property("styledOn").toBool());
    // Both outlines change, including the right one, although dual-pane mode is never turned on in
    // this test.
    for (Outline* each : {v.LeftOutline(), v.RightOutline()}) {
        EXPECT_EQ(each->RowHeight(), 96);
        EXPECT_FALSE(each->header()->isSectionHidden(Source::IconColumn));
        EXPECT_EQ(each->header()->sectionSize(Source::IconColumn), 96);
    }
    EXPECT_EQ(ShownRowHeight(o), 96);

    // A new view reads the mode back.
    {
        // Built after the setting was stored, so it must start in preview mode; the scope ends it
        // before the second click.
        windowtest::WindowedView again;
        EXPECT_TRUE(again.view->PreviewImages);
        EXPECT_EQ(again.view->LeftOutline()->RowHeight(), 96);
        EXPECT_TRUE(again.view->IconPreviewButton->isChecked());
    }

    // The second click reverses every change and puts back the 30-high rows and the hidden icon
    // column.
    v.IconPreviewButton->click();
    EXPECT_FALSE(v.PreviewImages);
    EXPECT_FALSE(Settings::PreviewImages());
    EXPECT_FALSE(v.IconPreviewButton->property("styledOn").toBool());
    EXPECT_EQ(ShownRowHeight(o), 30);
    EXPECT_TRUE(o->header()->isSectionHidden(Source::IconColumn));
}

TEST(IconPreview, SwitchKeepsRowsExpansionAndSelectionAndScrollsToIt) {
    Tree t;
    windowtest::WindowedView w;
    FileFinderView& v = *w.view;
    Outline* o = v.LeftOutline();
    v.SetFolder(t.dir.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return o->NumberOfRows() == 14; }));
    // Expanding the folder at row 13 adds its one child, giving 15 rows.
    o->ExpandItem(o->ItemAtRow(13).get());
    ASSERT_EQ(o->NumberOfRows(), 15);
    const std::vector<int> selected{9, 10, 14};  // two files and the expanded folder's child
    o->SelectRows(selected);
    // A shared pointer to row 0's item; comparing it after the switch shows the rows were kept,
    // not rebuilt by a rescan.
    const auto first = o->ItemAtRow(0);

    v.SetIconPreview(true);
    EXPECT_EQ(o->NumberOfRows(), 15);
    EXPECT_EQ(o->ItemAtRow(0), first);  // no rescan: the same rows
    EXPECT_EQ(o->SelectedRows(), selected);
    // At 96 per row, row 9 starts about 864 down, so it intersects the viewport only if the switch
    // scrolled to the selection.
    const QRect shown = o->visualRect(o->model()->index(9, Source::NameColumn));
    EXPECT_EQ(shown.height(), 96);
    EXPECT_TRUE(o->viewport()->rect().intersects(shown));

    v.SetIconPreview(false);
    EXPECT_EQ(o->SelectedRows(), selected);
    EXPECT_EQ(o->NumberOfRows(), 15);
}

TEST(IconPreview, SwitchDropsEveryThumbnailAndTheRequestsInFlight) {
    // Launched in icon-preview mode, with the pictures' requests waiting at the gate.
    TempDir dir;
    for (int i = 0; i < 3; ++i) dir.WriteFile(QStringLiteral("p%1.png").arg(i), testsupport::PngBytes());
    Settings::SetPreviewImages(true);
    windowtest::WindowedView w;
    FileFinderView& v = *w.view;
    ASSERT_TRUE(v.PreviewImages);
    // Holds the thumbnail gate so the three requests stay in flight until gate.Release().
    BusyPool gate(platform::ThumbnailGate(), 1);
    v.SetFolder(dir.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return v.PaneFor(false).ThumbnailsInFlight.size() == 3; }));
    // Fake entries in the right pane prove that both panes are emptied, not only the one that
    // asked.
    v.PaneFor(true).ThumbnailCache.insert(QStringLiteral("/x.png"), QImage(4, 4, QImage::Format_RGB32));
    v.PaneFor(true).ThumbnailsInFlight.insert(QStringLiteral("/y.png"), v.ThumbnailGeneration);
    // The generation must grow and the old cancellation token must be cancelled by the switch.
    const quint64 generation = v.ThumbnailGeneration;
    const auto old = v.ThumbnailCancellation;
    ASSERT_TRUE(old);

    // The first switch, through the toolbar button.
    v.IconPreviewButton->click();
    EXPECT_FALSE(v.PreviewImages);
    EXPECT_GT(v.ThumbnailGeneration, generation);
    EXPECT_TRUE(old->IsCancelled());
    for (bool right : {false, true}) {
        EXPECT_TRUE(v.PaneFor(right).ThumbnailCache.isEmpty());
        EXPECT_TRUE(v.PaneFor(right).ThumbnailsInFlight.isEmpty());
    }
    // Letting the old requests finish after the switch must not refill the cache; 30 ms gives them
    // time to land if they were going to.
    gate.Release();
    QTest::qWait(30);
    EXPECT_TRUE(v.PaneFor(false).ThumbnailCache.isEmpty()) << "nothing asked before the switch is kept";
}

TEST(IconPreview, RightSelectionIsRestoredOnlyInDualMode) {
    Tree t;
    windowtest::WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(t.dir.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return v.LeftOutline()->NumberOfRows() == 14; }));
    v.DualPaneButton->click();
    Outline* r = v.RightOutline();
    ASSERT_TRUE(WaitFor([&] { return r->NumberOfRows() == 14; }));
    // Rows that the taller rows push out of view: the switch brings the first one back.
    const std::vector<int> selected{11, 12};
    r->SelectRows(selected);
    r->scrollToTop();
    const QModelIndex first = r->model()->index(11, Source::NameColumn);
    v.IconPreviewButton->click();
    EXPECT_EQ(r->SelectedRows(), selected);
    EXPECT_EQ(ShownRowHeight(r), 96);
    EXPECT_TRUE(r->viewport()->rect().intersects(r->visualRect(first)));

    // In single-pane mode the right outline is left alone: neither its selection nor its
    // scroll position is touched.
    v.DualPaneButton->click();
    ASSERT_FALSE(v.DualPane);
    r->SelectRows(selected);
    r->scrollToTop();
    v.IconPreviewButton->click();
    // A scroll value still at 0 shows the hidden right outline was not scrolled to its selection.
    EXPECT_EQ(r->verticalScrollBar()->value(), 0);
    EXPECT_EQ(r->SelectedRows(), selected);
}
