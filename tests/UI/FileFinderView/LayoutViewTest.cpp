// The browser view's construction, toolbar, layout pass and splitters on a shown window.
#include <gtest/gtest.h>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "WindowFixture.h"
#include "platform/UserDefaults.h"

#include <QScrollBar>

using platform::Frame;
using windowtest::WindowedView;

namespace {

// With nothing stored, a fresh view starts with a 196-point sidebar, an even pane split and an
// ascending sort by name. Of the toggles only the sidebar is on, so the right pane and the left
// accent bar stay hidden until dual pane is switched on.
TEST(LayoutView, DefaultsWithoutStoredPreferences) {
    WindowedView w;
    FileFinderView& v = *w.view;
    EXPECT_TRUE(v.ShowSidebar);
    EXPECT_EQ(v.SidebarWidth, 196);
    EXPECT_EQ(v.PaneSplitRatio, 0.5f);
    EXPECT_EQ(v.SortKey, "name");
    EXPECT_TRUE(v.SortAscending);
    EXPECT_EQ(v.LeftOutline()->RowHeight(), FileFinderView::kListRowHeight);
    EXPECT_TRUE(v.LeftOutline()->header()->isSectionHidden(FileFinderView::FileDataSource::IconColumn));
    // Both panes start with the single All filter rather than an empty set.
    for (const bool right : {false, true}) EXPECT_EQ(v.PaneFor(right).FilterTypes, (std::set{FileTypeFilter::All}));
    EXPECT_TRUE(v.SidebarButton->isChecked());
    // The "styledOn" property follows the checked state here: on for the sidebar toggle, off for
    // the three unchecked toggles below.
    EXPECT_TRUE(v.SidebarButton->property("styledOn").toBool());
    for (QToolButton* b : {v.DualPaneButton, v.IconPreviewButton, v.HoverPreviewButton}) {
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
        EXPECT_FALSE(b->property("styledOn").toBool());
    }
    EXPECT_TRUE(v.Sidebar->isVisible());
    EXPECT_FALSE(v.RightScrollView()->isVisible());
    EXPECT_FALSE(v.LeftAccentBar->isVisible());
    // The date popup holds 14 entries with the custom range last at index 13; the size popup holds
    // 8.
    EXPECT_EQ(v.DatePopup->count(), 14);
    EXPECT_EQ(v.SizePopup->count(), 8);
    EXPECT_EQ(v.DatePopup->itemText(13), "Custom Range…");
    EXPECT_EQ(v.SizePopup->itemText(2), "Medium (10–100 MB)");
    // The left outline has the first focus.
    EXPECT_TRUE(v.LeftOutline()->hasFocus());
}

// Stored values are clamped when the view is built: sidebar widths to 140…420 and ratios to
// 0.15…0.85. A stored value of zero or below falls back to the default (196 or 0.5), and an
// in-range value such as 250 or 0.3 is kept. The ratio cases reuse the field named width for the
// expected ratio.
TEST(LayoutView, StoredWidthAndRatioAreClamped) {
    struct Case { float stored, width; };
    // Each case builds a new window after storing, because the stored value is read while the view
    // is constructed.
    for (const Case c : {Case{1000, 420}, {50, 140}, {0, 196}, {-3, 196}, {250, 250}}) {
        Settings::SetSidebarWidth(c.stored);
        WindowedView w;
        EXPECT_EQ(w.view->SidebarWidth, c.width) << c.stored;
    }
    for (const Case c : {Case{0.9f, 0.85f}, {0.1f, 0.15f}, {0, 0.5f}, {-1, 0.5f}, {0.3f, 0.3f}}) {
        Settings::SetPaneSplitRatio(c.stored);
        WindowedView w;
        EXPECT_EQ(w.view->PaneSplitRatio, c.width) << c.stored;
    }
}

// The five toolbar buttons sit 100 points apart from x = 8, each 96 wide, which leaves a 4-point
// gap. Frames use a bottom-up y axis, so 700 − 50 + 4 = 654 puts them 4 points above the bottom
// edge of the 50-point toolbar at the top of the 700-point window.
TEST(LayoutView, ToolbarItems) {
    WindowedView w;
    FileFinderView& v = *w.view;
    struct Item { QToolButton* button; double x; const char* title; const char* tooltip; bool checkable; };
    const Item items[] = {
        {v.ResetFiltersButton, 8, "Reset Filters", "Reset all filters", false},
        {v.SidebarButton, 108, "Sidebar", "Toggle sidebar", true},
        {v.DualPaneButton, 208, "Dual Pane", "Toggle dual pane", true},
        {v.IconPreviewButton, 308, "Icon Preview", "Toggle icon previews", true},
        {v.HoverPreviewButton, 408, "Hover Preview", "Toggle hover preview", true},
    };
    for (const Item& i : items) {
        EXPECT_EQ(w.FrameOf(i.button), (Frame{i.x, 700 - 50 + 4, 96, 38})) << i.title;
        EXPECT_EQ(i.button->text(), i.title);
        EXPECT_EQ(i.button->toolTip(), i.tooltip);
        EXPECT_EQ(i.button->isCheckable(), i.checkable);
        // NoFocus keeps a click on a toolbar button from taking focus away from the outline.
        EXPECT_EQ(i.button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(i.button->icon().isNull());
    }
    // ContentTint gives a colour only to tinted toggles; a plain button such as Reset Filters
    // yields an invalid QColor.
    EXPECT_EQ(FileFinderView::ContentTint(v.SidebarButton), QColor(0, 122, 255));
    EXPECT_EQ(FileFinderView::ContentTint(v.IconPreviewButton), QColor(48, 176, 199));
    EXPECT_FALSE(FileFinderView::ContentTint(v.ResetFiltersButton).isValid());
    EXPECT_EQ(v.SearchBox->placeholderText(), "Search…");
    EXPECT_EQ(v.RecursiveCheckbox->text(), "Include subfolders");
    EXPECT_EQ(v.RecursiveCheckbox->toolTip(), "Search inside subfolders recursively");
    // Stacking: the toolbar and the filter bar draw over everything else.
    const QList<QWidget*> kids = v.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(kids.indexOf(v.ToolbarView), kids.size() - 1);
    EXPECT_EQ(kids.indexOf(v.FilterBarView), kids.size() - 2);
    // The sidebar splitter sits just under the two bars, above the sidebar and the panes, so that
    // it receives drags along their shared edge.
    EXPECT_EQ(kids.indexOf(v.SidebarSplitterView), kids.size() - 3);
    EXPECT_LT(kids.indexOf(v.StatusLabel), kids.indexOf(v.LeftScrollView()));
    EXPECT_LT(kids.indexOf(v.RightScrollView()), kids.indexOf(v.PaneSplitterView));
}

// At 1000×700 the bands stack down from the top: toolbar 650–700, filter bar 612–650, path bar
// 586–612 and the list 28–586. The status label is inset 8 points on each side (196 + 8 = 204 and
// 804 − 16 = 788). The 10-point sidebar splitter straddles x = 196, starting 4 points left of the
// edge.
TEST(LayoutView, FramesForWindowSizes) {
    WindowedView w(1000, 700);
    FileFinderView& v = *w.view;
    EXPECT_EQ(w.FrameOf(v.ToolbarView), (Frame{0, 650, 1000, 50}));
    EXPECT_EQ(w.FrameOf(v.FilterBarView), (Frame{0, 612, 1000, 38}));
    EXPECT_EQ(w.FrameOf(v.PathBar), (Frame{196, 586, 804, 26}));
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()), (Frame{196, 28, 804, 558}));
    EXPECT_EQ(w.FrameOf(v.StatusLabel), (Frame{204, 6, 788, 16}));
    EXPECT_EQ(w.FrameOf(v.Sidebar), (Frame{0, 0, 196, 612}));
    EXPECT_EQ(w.FrameOf(v.SidebarSplitterView), (Frame{192, 0, 10, 612}));
    // The search box runs from 520 to 8 points short of the checkbox: 520 + 339 + 8 = 867, and 867
    // + 125 + 8 = 1000.
    EXPECT_EQ(w.FrameOf(v.SearchBox), (Frame{520, 663, 339, 24}));
    EXPECT_EQ(w.FrameOf(v.RecursiveCheckbox), (Frame{867, 667, 125, 16}));
    EXPECT_EQ(w.FrameOf(v.TypeStripScrollView), (Frame{199, 612, 793, 38}));
    EXPECT_EQ(w.FrameOf(v.DatePopup), (Frame{8, 619, 86, 24}));
    EXPECT_EQ(w.FrameOf(v.SizePopup), (Frame{102, 619, 86, 24}));
    // The name column fills what the other columns leave.
    QHeaderView* header = v.LeftOutline()->header();
    EXPECT_EQ(header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3), v.LeftOutline()->viewport()->width());

    // In dual mode the 804-point pane area splits at 0.5 into 402 on the left, a 1-point divider
    // at 598, and 401 on the right. The lists shrink from 558 to 552 points so that the 2-point
    // accent bars fit at 582. The divider and its 10-point splitter (598 − 4 = 594) run from 28 up
    // to the filter bar, which includes the path bar.
    v.DualPaneButton->click();
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()), (Frame{196, 28, 402, 552}));
    EXPECT_EQ(w.FrameOf(v.RightScrollView()), (Frame{599, 28, 401, 552}));
    EXPECT_EQ(w.FrameOf(v.PaneDividerLine), (Frame{598, 28, 1, 584}));
    EXPECT_EQ(w.FrameOf(v.PaneSplitterView), (Frame{594, 28, 10, 584}));
    EXPECT_EQ(w.FrameOf(v.LeftAccentBar), (Frame{196, 582, 402, 2}));
    EXPECT_EQ(w.FrameOf(v.RightAccentBar), (Frame{599, 582, 401, 2}));
    // Only the active pane shows its accent bar, and the left pane is active after the switch.
    EXPECT_TRUE(v.LeftAccentBar->isVisible());
    EXPECT_FALSE(v.RightAccentBar->isVisible());

    // The narrowest window keeps an 80-point search field; every pass follows the size.
    w.Resize(661, 400);
    EXPECT_EQ(w.FrameOf(v.SearchBox), (Frame{520, 363, 80, 24}));
    EXPECT_EQ(w.FrameOf(v.ToolbarView), (Frame{0, 350, 661, 50}));
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()).width, 232); // P = 465: 465 * 0.5 = 232.5, halves to even
}

// Sixty files plus ".." give 61 rows, too many for a 400-point window, so the vertical scroller
// appears and narrows the viewport. The header sections must still add up to that narrower width.
TEST(LayoutView, NameColumnFollowsTheVerticalScroller) {
    testsupport::TempDir dir;
    for (int i = 0; i < 60; ++i) dir.WriteFile(QStringLiteral("file%1.txt").arg(i));
    WindowedView w(900, 400);
    FileFinderView& v = *w.view;
    v.SetFolder(dir.Path(), true);
    // The listing arrives after SetFolder returns, so the test polls until every row is present.
    ASSERT_TRUE(testsupport::WaitFor([&] { return v.LeftOutline()->NumberOfRows() == 61; }));
    // Pending events are run so that the column layout reacts to the scroller before anything is
    // measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(v.LeftOutline()->verticalScrollBar()->isVisible());
    QHeaderView* header = v.LeftOutline()->header();
    // The date column stays fully visible once the scroller takes its room.
    EXPECT_EQ(header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3), v.LeftOutline()->viewport()->width());
}

// Clicking the sidebar toggle updates the view flag, the stored setting and the button styling
// together. The list then takes the full 820-point width and a height of 560 − 50 − 38 − 26 − 28 =
// 418.
TEST(LayoutView, HidingTheSidebarMovesThePanesToTheEdge) {
    WindowedView w(820, 560);
    FileFinderView& v = *w.view;
    v.SidebarButton->click();
    EXPECT_FALSE(v.ShowSidebar);
    EXPECT_FALSE(Settings::ShowSidebar());
    EXPECT_FALSE(v.SidebarButton->property("styledOn").toBool());
    // Visibility changes are checked only after pending events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(v.Sidebar->isVisible());
    EXPECT_FALSE(v.SidebarSplitterView->isVisible());
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()), (Frame{0, 28, 820, 418}));
    EXPECT_EQ(w.FrameOf(v.PathBar), (Frame{0, 446, 820, 26}));
    EXPECT_EQ(v.SidebarWidth, 196); // kept for the next show
    // Showing the sidebar again uses the kept 196-point width, so the list moves back to x = 196.
    v.SetSidebarVisible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.Sidebar->isVisible());
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()).x, 196);
}

// Drag performs a press, move and release on a splitter strip, with the target given as an x in
// view coordinates. The move event is built by hand so that it carries the held left button in its
// buttons state.
void Drag(QWidget* strip, FileFinderView* view, int toX) {
    const QPoint start(strip->width() / 2, strip->height() / 2);
    QTest::mousePress(strip, Qt::LeftButton, {}, start);
    // The target keeps the press point's height mapped into view coordinates, so the drag is
    // purely horizontal, and is then mapped back into the strip's own coordinates.
    const QPoint target = strip->mapFrom(view, QPoint(toX, strip->mapTo(view, start).y()));
    QMouseEvent move(QEvent::MouseMove, target, strip->mapToGlobal(target), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
}

// A drag to x = 50 clamps to the 140 minimum and a drag to 600 clamps to the 420 maximum. The
// clamped width is stored on release, and the list's frame follows it.
TEST(LayoutView, SidebarSplitterClampsAndStoresOnRelease) {
    WindowedView w;
    FileFinderView& v = *w.view;
    Drag(v.SidebarSplitterView, &v, 50);
    EXPECT_EQ(v.SidebarWidth, 140);
    EXPECT_EQ(Settings::SidebarWidth(), 140);
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()).x, 140);
    Drag(v.SidebarSplitterView, &v, 600);
    EXPECT_EQ(v.SidebarWidth, 420);
    EXPECT_EQ(Settings::SidebarWidth(), 420);
    Drag(v.SidebarSplitterView, &v, 250);
    EXPECT_EQ(Settings::SidebarWidth(), 250);
    EXPECT_EQ(w.FrameOf(v.Sidebar).width, 250);
}

// Dragging the divider to 196 + 300 sets the ratio to 300 / 804 of the pane area, and the ratio is
// stored on release.
TEST(LayoutView, PaneSplitterMovesTheDividerAndStoresTheRatio) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.DualPaneButton->click();
    Drag(v.PaneSplitterView, &v, 196 + 300);
    EXPECT_FLOAT_EQ(v.PaneSplitRatio, 300.0f / 804);
    EXPECT_FLOAT_EQ(Settings::PaneSplitRatio(), 300.0f / 804);
    EXPECT_EQ(w.FrameOf(v.PaneDividerLine).x, 496);
    // Each pane keeps 200 points.
    Drag(v.PaneSplitterView, &v, 990);
    // A drag to x = 990 would leave the right pane about 10 points, so the divider stops at the
    // point where the right pane keeps 200.
    EXPECT_EQ(w.FrameOf(v.RightScrollView()).width, 200);

    // A pane area narrower than 401 points is split in half whatever the drag; the release
    // still stores the unchanged ratio.
    w.Resize(560, 500);
    const float before = v.PaneSplitRatio;
    // The stored ratio is removed first, so the check below shows that the release writes the
    // ratio again rather than leaving an old value in place.
    platform::UserDefaults::Standard().Remove(QStringLiteral("PaneSplitRatio"));
    Drag(v.PaneSplitterView, &v, 250);
    EXPECT_EQ(v.PaneSplitRatio, before);
    EXPECT_EQ(Settings::PaneSplitRatio(), before);
    // At 560 wide the pane area is 560 − 196 = 364, below 401, so it is halved to 182 whatever the
    // drag asked for.
    EXPECT_EQ(w.FrameOf(v.LeftScrollView()).width, 182);
}

// Control-L moves focus to the search field and selects its whole text; the same key with Shift
// added does not move focus.
TEST(LayoutView, KeyEquivalentFocusesTheSearchField) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SearchBox->setText("abc");
    v.LeftOutline()->setFocus();
    QTest::keyClick(v.LeftOutline(), Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(v.SearchBox->hasFocus());
    QTest::keyClick(v.LeftOutline(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(v.SearchBox->hasFocus());
    EXPECT_EQ(v.SearchBox->selectedText(), "abc");
}

// Each click keeps the view flag, the stored setting and the button styling in step.
TEST(LayoutView, HoverPreviewButtonStoresItsState) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.HoverPreviewButton->click();
    EXPECT_TRUE(v.HoverPreview);
    EXPECT_TRUE(Settings::HoverPreview());
    EXPECT_TRUE(v.HoverPreviewButton->property("styledOn").toBool());
    v.HoverPreviewButton->click();
    EXPECT_FALSE(Settings::HoverPreview());
    EXPECT_FALSE(v.HoverPreviewButton->property("styledOn").toBool());
}

} // namespace
