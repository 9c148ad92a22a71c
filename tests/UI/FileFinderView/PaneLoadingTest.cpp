// Loading folders into a real pane: rows, the parent step, opening rows, history and the
// pending selection with its one-second hold.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "PaneFixture.h"
#include "Services/Settings.h"
#include "platform/Path.h"

using panetest::ShownView;
using testsupport::TempDir;

TEST(PaneLoading, ShowsParentRowThenEntries) {
    TempDir dir;
    dir.MakeDir(QStringLiteral("sub"));
    dir.WriteFile(QStringLiteral("a.txt"), "x");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "a.txt", "sub"}));
    EXPECT_EQ(v.view.LeftFolder(), dir.Path());
    EXPECT_TRUE(v.Outline()->ItemAtRow(0)->IsParentLink);
    EXPECT_EQ(v.Outline()->ItemAtRow(0)->Path(), platform::ParentPath(dir.Path()));
}

// A finished scan's rows go in as soon as they are asked for, before the scan's own
// completion comes through the event loop, which then installs nothing more.
TEST(PaneLoading, AFinishedScanGoesInWhenAskedAndOnlyOnce) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("a.txt"), "x");
    dir.WriteFile(QStringLiteral("b.txt"), "y");
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    const int before = v.reloads[0];
    // No events run meanwhile: only the call can put the rows in.
    for (int i = 0; i < 1000 && v.Outline()->NumberOfRows() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        v.view.InstallFinishedScans();
    }
    ASSERT_EQ(v.Names(), (QStringList{"..", "a.txt", "b.txt"}));
    EXPECT_EQ(v.reloads[0], before + 1);
    testsupport::Settle();
    EXPECT_EQ(v.reloads[0], before + 1) << "the scan's completion installed its rows again";
    EXPECT_EQ(v.Names(), (QStringList{"..", "a.txt", "b.txt"}));
}

// The left list takes the keys when its window first shows. Whether the start folder's rows
// come before that or after, the first row is then the current one, not selected.
TEST(PaneLoading, RowsArrivingAfterTheKeysGetTheCurrentRow) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("a.txt"));
    dir.WriteFile(QStringLiteral("b.txt"));
    QWidget window;
    window.resize(900, 600);
    auto* view = new FileFinderView(&window);
    view->setGeometry(0, 0, 900, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FileFinderView::FileOutlineView* outline = view->PaneFor(false).Outline;
    ASSERT_TRUE(outline->hasFocus());
    ASSERT_EQ(outline->NumberOfRows(), 0);
    view->SetFolder(dir.Path(), true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return outline->NumberOfRows() == 3; }));
    // The rows go in first; what follows their arrival comes through the event loop.
    EXPECT_TRUE(testsupport::WaitFor([&] { return outline->currentIndex().row() == 0; })) << outline->currentIndex().row();
    EXPECT_TRUE(outline->selectionModel()->selectedRows().isEmpty());
    // Later folders keep what they do today: the keys stay, no row is made current.
    dir.MakeDir(QStringLiteral("sub"));
    dir.WriteFile(QStringLiteral("sub/c.txt"));
    view->SetFolder(dir(QStringLiteral("sub")), true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return outline->NumberOfRows() == 2 && outline->ItemAtRow(1)->Path().endsWith(QStringLiteral("c.txt")); }));
    testsupport::Settle();
    EXPECT_FALSE(outline->currentIndex().isValid());
    EXPECT_TRUE(outline->selectionModel()->selectedRows().isEmpty());
}

TEST(PaneLoading, ReloadOfTheSameRowsKeepsExpansionAndSelection) {
    TempDir dir;
    dir.WriteFile("sub/inner.txt");
    dir.WriteFile("z.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    v.Outline()->ExpandItem(v.Outline()->ItemAtRow(1).get());
    v.Outline()->SelectRows({3});
    const int resets = v.reloads[0];
    v.view.ReloadTable();
    EXPECT_EQ(v.reloads[0], resets);
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "  inner.txt", "z.txt"}));
    EXPECT_EQ(v.Selected(), std::vector<int>{3});
    // A rescan brings fresh rows: collapsed, nothing selected.
    ASSERT_TRUE(v.Rescan());
    EXPECT_EQ(v.Names(), (QStringList{"..", "sub", "z.txt"}));
    EXPECT_TRUE(v.Selected().empty());
}

TEST(PaneLoading, MissingFolderIsEmptyWithoutParentRow) {
    TempDir dir;
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    ASSERT_TRUE(v.Load(dir(QStringLiteral("gone"))));
    EXPECT_EQ(v.Outline()->NumberOfRows(), 0);
}

TEST(PaneLoading, HistoryAppendsAndDropsForwardEntries) {
    TempDir dir;
    const QString a = dir.MakeDir("a"), b = dir.MakeDir("b"), c = dir.MakeDir("c");
    ShownView v;
    v.view.SetFolder(a, true);
    v.view.SetFolder(a, true);
    v.view.SetFolder(b, true);
    auto& pane = v.view.PaneFor(false);
    EXPECT_EQ(pane.History, (QStringList{a, a, b}));
    // Back (no history) then a new folder: the forward entry b goes.
    pane.HistoryIndex = 1;
    v.view.SetFolder(a, false);
    v.view.SetFolder(c, true);
    EXPECT_EQ(pane.History, (QStringList{a, a, c}));
    EXPECT_EQ(pane.HistoryIndex, 2);
}

TEST(PaneLoading, RightPaneIsActiveOnlyInDualModeWhenChosen) {
    ShownView v;
    struct Case { bool dual, rightChosen, rightActive; };
    for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        v.view.DualPane = c.dual;
        v.view.RightPaneActive = c.rightChosen;
        EXPECT_EQ(v.view.IsRightActive(), c.rightActive) << c.dual << c.rightChosen;
    }
}

TEST(PaneLoading, RightFolderIsStoredAtOnceLeftIsNot) {
    TempDir dir;
    ShownView v;
    v.view.SetFolder(dir.MakeDir("left"), true);
    EXPECT_TRUE(Settings::LastFolder().isEmpty());
    v.view.SetRightFolder(dir.MakeDir("right"), true);
    EXPECT_EQ(Settings::RightFolder(), dir("right"));
}

TEST(PaneLoading, GoToParentSelectsFirstRow) {
    TempDir dir;
    const QString deep = dir.MakeDir("x/y");
    ShownView v;
    ASSERT_TRUE(v.Load(deep));
    const int before = v.reloads[0];
    v.view.GoToParent(false);
    ASSERT_TRUE(v.WaitForReload(false, before));
    EXPECT_EQ(v.view.LeftFolder(), dir("x"));
    EXPECT_EQ(v.Selected(), std::vector<int>{0});
    EXPECT_TRUE(v.Outline()->ItemAtRow(0)->IsParentLink);
    EXPECT_FALSE(v.view.SelectFirstRowPending);
}

TEST(PaneLoading, GoToParentOfRootDoesNothingAndBelowRootLoadsRoot) {
    ShownView v;
    ASSERT_TRUE(v.Load(QStringLiteral("/")));
    EXPECT_NE(v.RowName(0), QStringLiteral(".."));  // the root has no parent row
    v.view.GoToParent(false);
    EXPECT_EQ(v.view.LeftFolder(), QStringLiteral("/"));
    EXPECT_FALSE(v.view.SelectFirstRowPending);

    // From a folder directly below the root: the root loads with its first row selected.
    TempDir dir;
    const QString top = QStringLiteral("/") + dir.Path().section(u'/', 1, 1);
    ASSERT_TRUE(v.Load(top));
    const int before = v.reloads[0];
    v.view.GoToParent(false);
    ASSERT_TRUE(v.WaitForReload(false, before));
    EXPECT_EQ(v.view.LeftFolder(), QStringLiteral("/"));
    EXPECT_EQ(v.Selected(), std::vector<int>{0});
    EXPECT_FALSE(v.Outline()->ItemAtRow(0)->IsParentLink);
}

TEST(PaneLoading, OpenSelectedFileOpensFoldersInPaneAndFilesWithDefaultApp) {
    TempDir dir;
    dir.MakeDir("Photos.app");
    dir.WriteFile("notes.txt", "n");
    testsupport::ScopedLaunchRecorder launches;
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    ASSERT_EQ(v.Names(), (QStringList{"..", "notes.txt", "Photos.app"}));

    v.Outline()->SelectRows({1});
    v.view.OpenSelectedFile(v.Outline());
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenWithDefault);
    EXPECT_EQ(launches.requests[0].target, dir("notes.txt"));

    // A bundle opens as a folder; the ".." row loads the parent and scrolls without selecting.
    v.Outline()->SelectRows({2});
    int before = v.reloads[0];
    v.view.OpenSelectedFile(v.Outline());
    ASSERT_TRUE(v.WaitForReload(false, before));
    EXPECT_EQ(v.view.LeftFolder(), dir("Photos.app"));
    v.Outline()->SelectRows({0});
    before = v.reloads[0];
    v.view.OpenSelectedFile(v.Outline());
    ASSERT_TRUE(v.WaitForReload(false, before));
    EXPECT_EQ(v.view.LeftFolder(), dir.Path());
    EXPECT_TRUE(v.Selected().empty());
    EXPECT_EQ(launches.requests.size(), 1u);
}

TEST(PaneLoading, DoubleClickOpensTheRow) {
    TempDir dir;
    dir.MakeDir("sub");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    const QRect r = v.Outline()->visualRect(v.Outline()->model()->index(1, FileFinderView::FileDataSource::DateColumn));
    const int before = v.reloads[0];
    QTest::mouseClick(v.Outline()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v.Outline()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(v.WaitForReload(false, before));
    EXPECT_EQ(v.view.LeftFolder(), dir("sub"));
}

// ---- pending selection ----

TEST(PendingSelection, FirstRowWinsOverPathAndIsConsumedOnce) {
    TempDir dir;
    dir.WriteFile("a.txt");
    dir.WriteFile("b.txt");
    ShownView v;
    v.view.SelectFirstRowPending = true;
    v.view.PendingSelectPath = dir("b.txt");
    v.view.PendingSelectRight = false;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Selected(), std::vector<int>{0});
    EXPECT_FALSE(v.view.SelectFirstRowPending);
    // The path is still pending and the next reload applies it.
    ASSERT_TRUE(v.Rescan());
    EXPECT_EQ(v.Selected(), std::vector<int>{2});
}

TEST(PendingSelection, PathForTheOtherPaneWaits) {
    TempDir dir;
    dir.WriteFile("a.txt");
    ShownView v;
    v.view.PendingSelectPath = dir("a.txt");
    v.view.PendingSelectRight = true;
    ASSERT_TRUE(v.Load(dir.Path(), false));
    EXPECT_TRUE(v.Selected(false).empty());
    ASSERT_TRUE(v.Load(dir.Path(), true));
    EXPECT_EQ(v.Selected(true), std::vector<int>{1});
}

TEST(PendingSelection, PathsSelectEveryListedRow) {
    TempDir dir;
    for (auto n : {"a.png", "b.txt", "c.png"}) dir.WriteFile(n);
    ShownView v;
    v.view.PendingSelectPaths = QSet<QString>{dir("a.png"), dir("c.png"), dir("missing.png")};
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Selected(), (std::vector<int>{1, 3}));
    ASSERT_NE(v.view.PendingSelectPathsTimer, nullptr);
}

TEST(PendingSelection, PathIsHeldForOneSecondThenForgotten) {
    testsupport::ScopedTimingScale fast(0.05);
    TempDir dir;
    dir.WriteFile("a.txt");
    dir.WriteFile("renamed.txt");
    ShownView v;
    v.view.PendingSelectPath = dir("renamed.txt");
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Selected(), std::vector<int>{2});
    ASSERT_NE(v.view.PendingSelectTimer, nullptr);
    EXPECT_TRUE(v.view.PendingSelectTimer->isActive());
    // A reload within the hold selects the row again.
    v.Outline()->DeselectAll();
    v.view.ApplyPendingSelect(false);
    EXPECT_EQ(v.Selected(), std::vector<int>{2});
    // After the hold a reload selects nothing.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !v.view.PendingSelectPath.has_value(); }));
    EXPECT_EQ(v.view.PendingSelectTimer, nullptr);
    ASSERT_TRUE(v.Rescan());
    EXPECT_TRUE(v.Selected().empty());
}

// The path kind and the paths kind hold apart: applying one, in either pane and either
// order, neither stops nor restarts the other's hold, and each is forgotten after its own.
TEST(PendingSelection, EachKindEndsAfterItsOwnHold) {
    // The whole hold: both loads land inside it even on a loaded machine.
    testsupport::ScopedTimingScale wholeHold(1);
    TempDir dir;
    const QString l = dir.MakeDir("l"), r = dir.MakeDir("r");
    dir.WriteFile("l/new.jpg");
    dir.WriteFile("r/renamed.txt");
    for (const bool pathsFirst : {true, false}) {
        SCOPED_TRACE(pathsFirst ? "paths, then path" : "path, then paths");
        ShownView v;
        v.view.PendingSelectPaths = QSet<QString>{dir("l/new.jpg")};
        v.view.PendingSelectPathsRight = false;
        v.view.PendingSelectPath = dir("r/renamed.txt");
        v.view.PendingSelectRight = true;
        ASSERT_TRUE(v.Load(pathsFirst ? l : r, !pathsFirst));
        ASSERT_TRUE(v.Load(pathsFirst ? r : l, pathsFirst));
        EXPECT_EQ(v.Selected(false), std::vector<int>{1});
        EXPECT_EQ(v.Selected(true), std::vector<int>{1});
        ASSERT_NE(v.view.PendingSelectTimer, nullptr);
        ASSERT_NE(v.view.PendingSelectPathsTimer, nullptr);
        EXPECT_TRUE(v.view.PendingSelectTimer->isActive());
        EXPECT_TRUE(v.view.PendingSelectPathsTimer->isActive());
        ASSERT_TRUE(testsupport::WaitFor([&] { return !v.view.PendingSelectPath && !v.view.PendingSelectPaths; }));
        EXPECT_EQ(v.view.PendingSelectTimer, nullptr);
        EXPECT_EQ(v.view.PendingSelectPathsTimer, nullptr);
        ASSERT_TRUE(v.Rescan(false));
        ASSERT_TRUE(v.Rescan(true));
        EXPECT_TRUE(v.Selected(false).empty());
        EXPECT_TRUE(v.Selected(true).empty());
    }
}

TEST(PendingSelection, UnlistedPathStaysPending) {
    TempDir dir;
    dir.WriteFile("a.txt");
    ShownView v;
    v.view.PendingSelectPath = dir("later.txt");
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_TRUE(v.Selected().empty());
    EXPECT_TRUE(v.view.PendingSelectPath.has_value());
    dir.WriteFile("later.txt");
    ASSERT_TRUE(v.Rescan());
    EXPECT_EQ(v.Selected(), std::vector<int>{2});
}
