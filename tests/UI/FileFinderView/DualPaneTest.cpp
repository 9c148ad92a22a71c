// Switching dual mode on and off on a shown window, and what the left pane takes over
// from the right one.
#include <gtest/gtest.h>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FsNode.h"
#include "WindowFixture.h"
#include "WindowHost.h"
#include "platform/FolderWatcher.h"
#include "platform/UserDefaults.h"

using F = FileTypeFilter;
using windowtest::WindowedView;

namespace {

// Starting with no right folder, the first switch-on shows the left folder in the right pane as
// well, but only for display: nothing is stored for the right pane and its history stays empty.
TEST(DualPane, FirstSwitchOnShowsTheLeftFolderWithTheLeftPaneActive) {
    testsupport::TempDir dir;
    dir.WriteFile("a.txt");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.Path(), true);
    v.DualPaneButton->click();
    EXPECT_TRUE(v.DualPane);
    EXPECT_TRUE(Settings::DualPane());
    EXPECT_TRUE(v.DualPaneButton->property("styledOn").toBool());
    EXPECT_EQ(v.RightFolder(), dir.Path());
    EXPECT_TRUE(Settings::RightFolder().isEmpty()); // only a load into the right pane stores it
    EXPECT_TRUE(v.PaneFor(true).History.isEmpty());
    EXPECT_FALSE(v.IsRightActive());
    EXPECT_TRUE(v.RightScrollView()->isVisible());
    EXPECT_TRUE(v.PaneDividerLine->isVisible());
    EXPECT_TRUE(v.PaneSplitterView->isVisible());
    // Only the active pane shows its accent bar, and the left pane stays active after the switch.
    EXPECT_TRUE(v.LeftAccentBar->isVisible());
    EXPECT_FALSE(v.RightAccentBar->isVisible());
    // The right pane still has to finish scanning the folder it was given.
    EXPECT_TRUE(w.WaitForScan(true));
}

TEST(DualPane, SwitchOffWithTheLeftPaneActiveKeepsTheLeftPane) {
    testsupport::TempDir dir;
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.MakeDir("left"), true);
    // The Images filter belongs to the left pane, so it must survive the switch-off unchanged.
    v.OnTypeButtonClicked(F::Images);
    v.DualPaneButton->click();
    v.SetRightFolder(dir.MakeDir("right"), true);
    // The stored filter key is cleared here, so the checks below can show that switching off with
    // the left pane active writes neither filters nor a folder to the settings.
    platform::UserDefaults::Standard().Remove("FilterTypes");
    // The left pane's scan token is compared afterwards, because keeping the left pane must not
    // restart its scan.
    const void* scan = w.ScanToken(false);
    // The internal toggle is used instead of a click, and the button's checked state must still
    // follow the mode.
    v.ToggleDualPaneInternal();
    EXPECT_FALSE(v.DualPane);
    EXPECT_FALSE(v.DualPaneButton->isChecked());
    EXPECT_FALSE(Settings::DualPane());
    EXPECT_EQ(v.LeftFolder(), dir("left"));
    EXPECT_EQ(v.PaneFor(false).FilterTypes, (std::set{F::Images}));
    EXPECT_EQ(w.ScanToken(false), scan);
    EXPECT_TRUE(Settings::LastFolder().isEmpty());
    EXPECT_TRUE(Settings::FilterTypes().isEmpty());
    EXPECT_FALSE(v.RightScrollView()->isVisible());
    EXPECT_FALSE(v.LeftAccentBar->isVisible());
    EXPECT_FALSE(v.RightAccentBar->isVisible());
}

TEST(DualPane, SwitchOffWithTheRightPaneActiveCarriesItOver) {
    testsupport::TempDir dir;
    const QString left = dir.MakeDir("left"), r1 = dir.MakeDir("r1"), f = dir.MakeDir("F");
    {
        WindowedView w;
        FileFinderView& v = *w.view;
        v.SetFolder(left, true);
        v.DualPaneButton->click();
        // Two loads into the right pane give it the history r1, f. The left pane must take this
        // history over, with its index on f.
        v.SetRightFolder(r1, true);
        v.SetRightFolder(f, true);
        // Making the right pane active and syncing the shared filter controls to it sends the next
        // type click, the typed search and the checkbox click into the right pane's state.
        v.RightPaneActive = true;
        v.SyncFilterUIToPane(true);
        v.OnTypeButtonClicked(F::Images);
        auto& right = v.PaneFor(true);
        // The custom range runs from 2024-01-02 to 2024-02-03, and the written file's time is
        // placed inside it below.
        right.FilterDateCustomFrom = QDate(2024, 1, 2);
        right.FilterDateCustomTo = QDate(2024, 2, 3);
        right.FilterDate = 13;
        right.FilterSizeCustomMax = 4096;
        right.FilterSize = 7;
        QTest::keyClicks(v.SearchBox, "q");
        QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);

        // A changed left scan token shows that the left pane rescans with the carried-over folder
        // and filters.
        const void* scan = w.ScanToken(false);
        v.DualPaneButton->click();
        EXPECT_FALSE(v.RightPaneActive);
        EXPECT_EQ(v.LeftFolder(), f);
        const auto& l = v.PaneFor(false);
        EXPECT_EQ(l.FilterTypes, (std::set{F::Images}));
        EXPECT_EQ(l.FilterDate, 13);
        EXPECT_EQ(l.FilterDateCustomFrom, QDate(2024, 1, 2));
        EXPECT_EQ(l.FilterSizeCustomMax, 4096);
        EXPECT_EQ(l.FilterSearch, "q");
        EXPECT_TRUE(l.SearchRecursive);
        EXPECT_EQ(l.History, (QStringList{r1, f}));
        EXPECT_EQ(l.HistoryIndex, 1);
        EXPECT_NE(w.ScanToken(false), scan);
        // The right pane keeps its own state.
        EXPECT_EQ(v.RightFolder(), f);
        EXPECT_EQ(v.PaneFor(true).FilterTypes, (std::set{F::Images}));
        // The shared controls show the left pane, which now holds those filters.
        EXPECT_EQ(v.SearchBox->text(), "q");
        EXPECT_EQ(v.DatePopup->currentIndex(), 13);
        EXPECT_TRUE(v.TypeButtons[F::Images]->isChecked());
        // Carrying over stores the left pane's folder and filters in the settings, which the
        // restart below reads back.
        EXPECT_EQ(Settings::LastFolder(), f);
        EXPECT_EQ(Settings::FilterTypes(), "2");
        EXPECT_EQ(Settings::FilterDateCustomFrom(), "2024-01-02");
        EXPECT_EQ(Settings::FilterSizeCustomMax(), "4096");
        EXPECT_TRUE(Settings::SearchRecursive());

        // The left pane now follows the carried-over folder: a picture that passes its filters,
        // written there, shows up.
        ASSERT_TRUE(testsupport::WaitFor([&] { return l.Watcher && l.Watcher->Folder() == f; }));
        // The file is written only once the watcher follows F, so its row has to come from the
        // watched change.
        const QString written = dir.WriteFile("F/quux.png");
        // Inside the carried-over date range.
        testsupport::SetMTime(written, QDateTime(QDate(2024, 1, 20), QTime(12, 0)).toSecsSinceEpoch());
        auto* outline = v.PaneFor(false).Outline;
        // The name holds q, the extension is a picture and the time falls inside the range, so the
        // row is expected to appear.
        EXPECT_TRUE(testsupport::WaitFor([&] { return RowOf(outline, written) >= 0; }));
    }
    // After a restart the left pane opens with the same filters, custom range included.
    WindowedView w;
    // A fresh window reads the filters back from the settings written by the carry-over. The range
    // end and the size, which are not checked in the settings above, must round-trip too.
    w.view->ApplySavedFilters();
    const auto& l = w.view->PaneFor(false);
    EXPECT_EQ(l.FilterTypes, (std::set{F::Images}));
    EXPECT_EQ(l.FilterDate, 13);
    EXPECT_EQ(l.FilterDateCustomTo, QDate(2024, 2, 3));
    EXPECT_EQ(l.FilterSize, 7);
    EXPECT_EQ(l.FilterSearch, "q");
    EXPECT_TRUE(l.SearchRecursive);
    EXPECT_EQ(Settings::LastFolder(), f);
}

TEST(DualPane, OnOffOnShowsTheSameRightFolder) {
    testsupport::TempDir dir;
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.MakeDir("left"), true);
    v.DualPaneButton->click();
    v.SetRightFolder(dir.MakeDir("right"), true);
    // Switching off with the left pane active keeps the right folder in memory while the left pane
    // moves on.
    v.DualPaneButton->click();
    v.SetFolder(dir.MakeDir("other"), true);
    const void* scan = w.ScanToken(true);
    v.DualPaneButton->click();
    EXPECT_EQ(v.RightFolder(), dir("right"));
    // Switching on again rescans the remembered right folder instead of reusing its old rows.
    EXPECT_NE(w.ScanToken(true), scan);
    // OtherPaneFolder gives the folder of the pane that is not active.
    EXPECT_EQ(v.OtherPaneFolder(), dir("right"));
    EXPECT_EQ(v.ActiveFolder(), dir("other"));
    v.RightPaneActive = true;
    EXPECT_EQ(v.ActiveFolder(), dir("right"));
    EXPECT_EQ(v.ActiveOutline(), v.RightOutline());
    EXPECT_EQ(v.OtherPaneFolder(), dir("other"));
    v.NavigateToFolder(dir.Path());
    EXPECT_EQ(v.RightFolder(), dir.Path());
    v.ToggleDualPaneInternal();
    // With dual mode off there is no other pane, so OtherPaneFolder yields nothing.
    EXPECT_FALSE(v.OtherPaneFolder());
    EXPECT_EQ(v.ActiveOutline(), v.LeftOutline());
    // Dual mode is off, so the left pane is active whatever the flag held.
    v.RightPaneActive = true;
    v.NavigateToFolder(dir("left"));
    EXPECT_EQ(v.LeftFolder(), dir("left"));
}

// Both panes share one sort; each header shows the order its own rows are in, also after
// the other pane's header changed it.
TEST(DualPane, EachHeaderShowsTheOrderOfItsRows) {
    testsupport::TempDir dir;
    // Sizes of 300, 1 and 20 bytes make the size order b, c, a differ from the name order a, b, c.
    dir.WriteFile("a-big.txt", QByteArray(300, 'x'));
    dir.WriteFile("b-small.txt", "x");
    dir.WriteFile("c-mid.txt", QByteArray(20, 'x'));
    // The shared sort is set before the window opens, so both panes start sorted by name,
    // ascending.
    Settings::SetSortKey("name");
    Settings::SetSortAscending(true);
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.Path(), true);
    v.DualPaneButton->click();
    auto names = [&](bool right) {
        QStringList out;
        auto* o = v.PaneFor(right).Outline;
        for (int r = 0; r < o->NumberOfRows(); ++r)
            if (!o->ItemAtRow(r)->IsParentLink) out << o->ItemAtRow(r)->Info.Name().toString();
        return out;
    };
    const QStringList byName{"a-big.txt", "b-small.txt", "c-mid.txt"}, bySize{"b-small.txt", "c-mid.txt", "a-big.txt"};
    ASSERT_TRUE(testsupport::WaitFor([&] { return names(false) == byName && names(true) == byName; }));
    using Source = FileFinderView::FileDataSource;
    auto arrow = [&](bool right) {
        const QHeaderView* h = v.PaneFor(right).Outline->header();
        return std::pair(h->sortIndicatorSection(), h->sortIndicatorOrder());
    };
    QHeaderView* leftHeader = v.PaneFor(false).Outline->header();
    // This is the centre of the size column's header section. The same point is later clicked on
    // the right header, which relies on both headers laying out their columns alike.
    const QPoint sizeHeader(leftHeader->sectionViewportPosition(Source::SizeColumn) + leftHeader->sectionSize(Source::SizeColumn) / 2,
                            leftHeader->height() / 2);
    QTest::mouseClick(leftHeader->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_TRUE(testsupport::WaitFor([&] { return names(false) == bySize; }));
    EXPECT_EQ(arrow(false), std::pair(int(Source::SizeColumn), Qt::AscendingOrder));
    // The right pane's rows keep their order, and so does its arrow, until it rescans.
    EXPECT_EQ(names(true), byName);
    EXPECT_EQ(arrow(true), std::pair(int(Source::NameColumn), Qt::AscendingOrder));
    // Rescanning the right pane applies the shared size sort to its rows and moves its arrow to
    // match.
    v.Rescan(true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return names(true) == bySize; }));
    EXPECT_EQ(arrow(true), std::pair(int(Source::SizeColumn), Qt::AscendingOrder));
    // A click on the right pane's size header now flips the shared direction.
    QHeaderView* rightHeader = v.PaneFor(true).Outline->header();
    // The sort key is already size, so this click flips the shared direction to descending, giving
    // a, c, b, and stores that direction.
    QTest::mouseClick(rightHeader->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_TRUE(testsupport::WaitFor([&] { return names(true) == QStringList{"a-big.txt", "c-mid.txt", "b-small.txt"}; }));
    EXPECT_EQ(arrow(true), std::pair(int(Source::SizeColumn), Qt::DescendingOrder));
    EXPECT_FALSE(Settings::SortAscending());
}

} // namespace
