// Folder sizes on real trees (link loops, unreadable folders), the size runs of a shown
// pane with their panel and re-sort, and the expand and collapse commands.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "Services/FileScannerService.h"
#include "Services/Settings.h"
#include "TestSupport.h"
#include "WindowHost.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/TotalSizeSheet.h"
#include "platform/Dispatch.h"

using testsupport::ScopedTimingScale;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

struct Host : WindowHost {
    // Every helper reads the left pane only.
    FileFinderView::FileOutlineView* Outline() const { return view->LeftOutline(); }
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < Outline()->NumberOfRows(); ++r) {
            const auto& n = *Outline()->ItemAtRow(r);
            // The parent link has no name of its own and is listed as "..".
            names << (n.IsParentLink ? QStringLiteral("..") : n.Info.Name().toString());
        }
        return names;
    }
    // indexOf gives -1 for a name not shown.
    int Row(const QString& name) const { return int(Names().indexOf(name)); }
    QList<QWidget*> Panels() const { return WindowHost::Panels("FileOpProgressPanel"); }
    // -1 means no size has been stored for that path in the left pane.
    int64_t SizeOf(const QString& path) const { return view->LeftFolderSizes().value(path, -1); }
};

TEST(DirectorySize, SumsEveryFileBelowAndNeverFollowsFolderLinks) {
    TempDir dir;
    dir.WriteFile("top/a", QByteArray(100, 'a'));
    dir.WriteFile("top/.hidden", QByteArray(10, 'h'));
    dir.WriteFile("top/sub/deep/b", QByteArray(1000, 'b'));
    dir.WriteFile("elsewhere/huge", QByteArray(50000, 'x'));
    // The loop points back at top: following it would count top again without end.
    dir.Symlink(dir("top"), "top/sub/loop");                 // back up to the top: a loop
    dir.Symlink(dir("elsewhere"), "top/outside");            // out of the tree
    // The link names a 100-byte file and adds its 100 bytes, while the linked folders add nothing:
    // 100 + 10 + 1000 + 100 = 1210.
    dir.Symlink(dir("top/a"), "top/link-to-a");              // counts as the file it names
    dir.Symlink(dir("missing"), "top/broken");               // no length: skipped
    std::stop_source never;
    EXPECT_EQ(FileFinderView::DirectorySize(dir("top"), never.get_token()), 100 + 10 + 1000 + 100);
    // A path that does not exist measures 0.
    EXPECT_EQ(FileFinderView::DirectorySize(dir("missing"), never.get_token()), 0);

    std::stop_source stopped;
    // A token already stopped ends the walk before anything is counted, giving 0.
    stopped.request_stop();
    EXPECT_EQ(FileFinderView::DirectorySize(dir("top"), stopped.get_token()), 0);
}

TEST(DirectorySize, SkipsAnUnreadableSubfolderAndKeepsTheRest) {
    // When the process can read a folder with no permissions, the locked folder would be counted
    // and the test means nothing.
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this process";
    TempDir dir;
    dir.WriteFile("top/a/one", QByteArray(7, '1'));
    dir.WriteFile("top/locked/secret", QByteArray(500, 's'));
    dir.WriteFile("top/z/two", QByteArray(3, '2'));
    ASSERT_TRUE(testsupport::Chmod(dir("top/locked"), 0));
    std::stop_source never;
    // The locked folder's 500 bytes are skipped while the walk goes on: 7 + 3 = 10.
    EXPECT_EQ(FileFinderView::DirectorySize(dir("top"), never.get_token()), 10);
    // Restores the bits so the temporary tree can be removed afterwards.
    testsupport::Chmod(dir("top/locked"), 0755);
}

TEST(FolderSizes, ProgressTexts) {
    // One folder gets the singular text with no counter; otherwise the done count and the total
    // follow in brackets.
    EXPECT_EQ(FileFinderView::FolderSizesProgressText(1, 1), "Calculating folder size…");
    EXPECT_EQ(FileFinderView::FolderSizesProgressText(2, 3), "Calculating folder sizes… (2/3)");
}

TEST(FolderSizes, UserRunShowsPanelAfterDelayStoresSizesAndClosesIt) {
    // The timing scale shortens the panel's delay so the test runs quickly.
    ScopedTimingScale fast(0.01);
    TempDir dir;
    dir.WriteFile("big/f", QByteArray(3000, 'x'));
    dir.WriteFile("mid/f", QByteArray(300, 'x'));
    dir.WriteFile("small/f", QByteArray(20, 'x'));
    dir.WriteFile("file.txt", QByteArray(5, 'x'));
    Host h;
    // Load waits for the given number of rows: the parent link plus the three folders and the
    // file.
    ASSERT_TRUE(h.Load(dir.Path(), 5));
    // The panel's text as each folder's size arrives.
    QStringList texts;
    // Records the panel's message each time a new folder size has been stored, one text per
    // arrival.
    QObject::connect(h.Outline()->DataSource(), &QAbstractItemModel::dataChanged, h.view, [&] {
        const auto panels = h.Panels();
        if (!panels.isEmpty() && h.view->LeftFolderSizes().size() > texts.size())
            texts << panels.first()->findChild<QLabel*>("MessageLabel")->text();
    });
    {
        // With the work pool held no size can arrive, so the panel shows its opening text without
        // a counter.
        BusyPool busy(platform::WorkPool());
        // The first argument picks the left pane; true marks a run the user started, which shows
        // the panel.
        h.view->CalculateAllFolderSizesInternal(false, true);
        ASSERT_TRUE(WaitFor([&] { return h.Panels().size() == 1; }));
        EXPECT_EQ(h.Panels().first()->findChild<QLabel*>("MessageLabel")->text(), "Calculating folder sizes…");
    }
    // The pool is released at the end of the block; the panel closes once every size is in.
    ASSERT_TRUE(WaitFor([&] { return h.Panels().isEmpty(); }));
    EXPECT_EQ(texts, QStringList({"Calculating folder sizes… (1/3)", "Calculating folder sizes… (2/3)", "Calculating folder sizes… (3/3)"}))
        << texts.join(" | ").toStdString();
    EXPECT_EQ(h.SizeOf(dir("big")), 3000);
    EXPECT_EQ(h.SizeOf(dir("small")), 20);
    auto* model = h.Outline()->DataSource();
    EXPECT_EQ(model->SizeText(*h.Outline()->ItemAtRow(h.Row("big"))), FileScannerService::FormatSize(3000));
}

TEST(FolderSizes, CancelStopsTheRunAndStoresNothingUnfinished) {
    ScopedTimingScale fast(0.01);
    TempDir dir;
    dir.WriteFile("a/f", "x");
    dir.WriteFile("b/f", "x");
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    BusyPool busy(platform::WorkPool());
    h.view->CalculateAllFolderSizesInternal(false, true);
    // The pool stays held, so Cancel is clicked before any size is stored.
    ASSERT_TRUE(WaitFor([&] { return h.Panels().size() == 1; }));
    QTest::mouseClick(h.Panels().first()->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    busy.Release();
    ASSERT_TRUE(WaitFor([&] { return h.Panels().isEmpty(); }));
    // Nothing is stored even after the held work is let go.
    EXPECT_TRUE(h.view->LeftFolderSizes().isEmpty());
}

TEST(FolderSizes, NoFolderRowsMeansNoRunAndNoPanel) {
    ScopedTimingScale fast(0.01);
    TempDir dir;
    dir.WriteFile("only.txt");
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 2));
    h.view->CalculateAllFolderSizesInternal(false, true);
    // Waits long enough, at this timing scale, for a panel that should never come.
    QTest::qWait(40);
    EXPECT_TRUE(h.Panels().isEmpty());
    EXPECT_TRUE(h.view->LeftFolderSizes().isEmpty());  // ".." is never measured
}

TEST(FolderSizes, AutomaticRunsMeasureOnlyUnknownFoldersWithoutPanel) {
    ScopedTimingScale fast(0.001);
    TempDir dir;
    dir.WriteFile("a/f", QByteArray(11, 'x'));
    dir.WriteFile("b/f", QByteArray(22, 'x'));
    Host h;
    // Set before loading, so the load itself starts an automatic run.
    h.view->AlwaysCalculateFolderSizes = true;
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    ASSERT_TRUE(WaitFor([&] { return h.view->LeftFolderSizes().size() == 2; }));
    EXPECT_EQ(h.SizeOf(dir("a")), 11);
    EXPECT_TRUE(h.Panels().isEmpty());

    // A known size is kept by an automatic run and measured again by a user-started one.
    h.view->LeftFolderSizes()[dir("a")] = 999;
    h.view->LeftFolderSizes().remove(dir("b"));
    // An automatic run measures only "b", whose size is unknown, and leaves 999 in place.
    h.view->CalculateAllFolderSizesInternal(false, false);
    ASSERT_TRUE(WaitFor([&] { return h.SizeOf(dir("b")) == 22; }));
    EXPECT_EQ(h.SizeOf(dir("a")), 999);
    // A user run measures every folder again, replacing 999 with the real 11.
    h.view->CalculateAllFolderSizesInternal(false, true);
    EXPECT_TRUE(WaitFor([&] { return h.SizeOf(dir("a")) == 11; }));
}

TEST(FolderSizes, RescansLeaveFoldersBeingMeasuredToTheRunAtWork) {
    TempDir dir;
    dir.WriteFile("a/f", QByteArray(5, 'x'));
    dir.WriteFile("b/f", QByteArray(6, 'x'));
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    // Index 0 is the left pane; each folder maps to the number of runs measuring it.
    auto& measuring = h.view->FolderSizesMeasuring[0];
    {
        BusyPool busy(platform::WorkPool());
        h.view->CalculateAllFolderSizesInternal(false, false);
        // A second automatic run skips folders already being measured, so the counts stay at 1.
        h.view->CalculateAllFolderSizesInternal(false, false);  // as after a watcher's rescan
        EXPECT_EQ(measuring.value(dir("a")), 1);
        EXPECT_EQ(measuring.value(dir("b")), 1);
        h.view->CalculateAllFolderSizesInternal(false, true);   // the user asks for all again
        // A user run measures "a" again even while it is being measured, raising its count to 2.
        EXPECT_EQ(measuring.value(dir("a")), 2);
    }
    // The map is empty once every run has finished its folders.
    ASSERT_TRUE(WaitFor([&] { return measuring.isEmpty(); }));
    EXPECT_EQ(h.SizeOf(dir("a")), 5);
    EXPECT_EQ(h.SizeOf(dir("b")), 6);
}

TEST(FolderSizes, SwitchingTheOptionStoresItAndFillsOnlyWhenOn) {
    TempDir dir;
    dir.WriteFile("a/f", QByteArray(4, 'x'));
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 2));
    // Switching the option on stores it and fills in the missing sizes at once.
    h.view->SetAlwaysCalculateFolderSizes(true);
    EXPECT_TRUE(Settings::AlwaysCalculateFolderSizes());
    ASSERT_TRUE(WaitFor([&] { return h.SizeOf(dir("a")) == 4; }));
    h.view->SetAlwaysCalculateFolderSizes(false);
    EXPECT_FALSE(Settings::AlwaysCalculateFolderSizes());
    // Switching it off stores the change without removing sizes already shown.
    EXPECT_EQ(h.SizeOf(dir("a")), 4);  // sizes already shown stay
}

TEST(FolderSizes, SizeSortIsRedoneKeepingParentFirstAndTheSelection) {
    TempDir dir;
    dir.WriteFile("aaa/f", QByteArray(10, 'x'));
    dir.WriteFile("bbb/f", QByteArray(3000, 'x'));
    dir.WriteFile("ccc/f", QByteArray(200, 'x'));
    dir.WriteFile("ccc/g", QByteArray(1, 'x'));
    Host h;
    h.view->SortKey = "size";
    h.view->SortAscending = false;
    ASSERT_TRUE(h.Load(dir.Path(), 4));
    // Expanded before the run: "f" and "g" sort by their own sizes inside "ccc".
    h.Outline()->ExpandItem(h.Outline()->ItemAtRow(h.Row("ccc")).get());
    const auto selected = h.Outline()->ItemAtRow(h.Row("aaa"));
    h.Outline()->SelectRows({h.Row("aaa")});
    h.view->CalculateAllFolderSizesInternal(false, false);
    // Sizes are 10, 3000 and 201 for aaa, bbb and ccc, so descending gives bbb, ccc, aaa, with f
    // (200) before g (1) inside ccc and ".." first.
    const bool resorted = WaitFor([&] { return h.Names() == QStringList({"..", "bbb", "ccc", "f", "g", "aaa"}); }, 3000);
    ASSERT_TRUE(resorted) << h.Names().join(",").toStdString();
    // The selection follows "aaa" from row 1 to row 5 rather than staying on the row number.
    EXPECT_EQ(h.Outline()->SelectedRows(), std::vector<int>{5});
    EXPECT_EQ(h.Outline()->ItemAtRow(5), selected);

    // Sorted by name, a size run leaves the order alone.
    h.view->SortKey = "name";
    h.view->SortAscending = true;
    h.view->RefreshFilter();
    ASSERT_TRUE(WaitFor([&] { return h.Names() == QStringList({"..", "aaa", "bbb", "ccc"}); }));
    h.view->LeftFolderSizes().clear();
    h.view->CalculateAllFolderSizesInternal(false, false);
    // Waits until all three sizes are in and nothing is still being measured.
    ASSERT_TRUE(WaitFor([&] { return h.view->LeftFolderSizes().size() == 3 && h.view->FolderSizesMeasuring[0].isEmpty(); }));
    // A short extra wait gives any late re-sort time to show.
    QTest::qWait(20);
    EXPECT_EQ(h.Names(), QStringList({"..", "aaa", "bbb", "ccc"}));
}

TEST(ExpandCollapse, FirstLevelEveryLevelAndAllClosed) {
    TempDir dir;
    dir.WriteFile("a/a1/a2/deep.txt");
    dir.WriteFile("b/b.txt");
    dir.WriteFile("top.txt");
    dir.Symlink(dir.Path(), "a/a1/loop");  // a way round for ever, left closed
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 4));

    h.view->ExpandAllInternal(false);
    // Expanding one level opens each top folder, "a" and "b", but not a1.
    EXPECT_EQ(h.Names(), QStringList({"..", "a", "a1", "b", "b.txt", "top.txt"}));

    h.view->CollapseAllInternal(false);
    EXPECT_EQ(h.Names(), QStringList({"..", "a", "b", "top.txt"}));

    h.view->ExpandAllRecursiveInternal(false);
    // The recursive expand opens every level but leaves the link folder closed.
    EXPECT_EQ(h.Names(), QStringList({"..", "a", "a1", "a2", "deep.txt", "loop", "b", "b.txt", "top.txt"}));
    EXPECT_FALSE(h.Outline()->IsItemExpanded(h.Outline()->ItemAtRow(h.Row("loop")).get()));

    h.view->CollapseAllInternal(false);
    EXPECT_EQ(h.Names(), QStringList({"..", "a", "b", "top.txt"}));
    // Nested rows were closed too: opening "a" shows a1 closed.
    h.Outline()->ExpandItem(h.Outline()->ItemAtRow(h.Row("a")).get());
    // Collapsing closed the nested rows as well, so a1 comes back closed.
    EXPECT_EQ(h.Names(), QStringList({"..", "a", "a1", "b", "top.txt"}));
}

TEST(FolderSizes, ShowFolderSizeCountsThePaneWithoutTheParentRow) {
    TempDir dir;
    dir.WriteFile("sub/x", QByteArray(6, 'x'));
    dir.WriteFile("y", QByteArray(4, 'y'));
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    QString counted;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        // The sheet counts in the background; the responder waits for it to finish, reads both
        // labels and closes it by returning 0.
        auto& sheet = dynamic_cast<FileFinderView::TotalSizeSheet&>(d);
        EXPECT_TRUE(WaitFor([&] { return sheet.IsDone(); }));
        counted = sheet.CountLabel()->text() + " / " + sheet.SizeLabel()->text();
        return 0;
    });
    h.view->ShowFolderSizeInternal(false);
    // Two files (sub/x and y) and one folder (sub), 6 + 4 = 10 bytes; the parent row adds nothing.
    EXPECT_EQ(counted, "2 files, 1 folder / " + FileScannerService::FormatSize(10));
}

} // namespace

TEST(DeepTrees, FolderSizeAndExpandAllReachTheBottomPastPathMax) {
    TempDir dir;
    // 400 levels of 11-byte names: about 4 800 bytes of path, past PATH_MAX.
    const QString bottom = dir.MakeDeep("top", 400, "level-01234");
    // WriteFile takes a path relative to the temporary folder, so the folder's own path and its
    // separator are cut off.
    dir.WriteFile(bottom.mid(dir.Path().size() + 1) + "/bottom.bin", QByteArray(77, 'b'));
    std::stop_source never;
    EXPECT_EQ(FileFinderView::DirectorySize(dir("top"), never.get_token()), 77);

    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 2));
    h.view->ExpandAllRecursiveInternal(false);
    const QStringList names = h.Names();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.back(), "bottom.bin");
    // Every one of the 400 levels appears as a row, with the file as the last row.
    EXPECT_EQ(names.count("level-01234"), 400);
}
