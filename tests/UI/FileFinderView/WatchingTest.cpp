// A pane follows changes of its folder: one watcher per pane, installed only for the folder
// the pane still shows, and a burst of changes ends in one rescan after the debounce.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "TestSupport.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/FolderWatcher.h"
#include "platform/Path.h"

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

struct ShownView {
    FileFinderView view;
    ShownView() {
        view.resize(800, 500);
        view.show();
    }
    QStringList Names(bool right = false) {
        QStringList names;
        auto* outline = view.PaneFor(right).Outline;
        for (int r = 0; r < outline->NumberOfRows(); ++r) {
            const auto& node = *outline->ItemAtRow(r);
            if (!node.IsParentLink) names << node.Info.Name().toString();
        }
        return names;
    }
    bool WatcherOn(const QString& folder, bool right = false) {
        return WaitFor([&] {
            const auto& w = view.PaneFor(right).Watcher;
            return w && w->Folder() == folder;
        });
    }
};

// Ten changes in quick succession: one rescan, after the last of them, showing them all.
TEST(Watching, BurstOfChangesEndsInOneRescan) {
    // The full 0.4 s: the burst must fit well inside one debounce even on a busy machine.
    TempDir dir;
    dir.WriteFile(QStringLiteral("seed.txt"));
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    ASSERT_TRUE(v.WatcherOn(dir.Path()));
    ASSERT_TRUE(WaitFor([&] { return v.Names() == QStringList{"seed.txt"}; }));

    // The first event creates the timer; watch it from then on.
    dir.WriteFile(QStringLiteral("f0.txt"));
    ASSERT_TRUE(WaitFor([&] { return v.view.PaneFor(false).WatchDebounceTimer != nullptr; }));
    QTimer* timer = v.view.PaneFor(false).WatchDebounceTimer;
    QSignalSpy fired(timer, &QTimer::timeout);
    EXPECT_TRUE(fired.isEmpty());
    for (int i = 1; i < 10; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i));
    ASSERT_TRUE(WaitFor([&] { return v.Names().size() == 11; }));
    EXPECT_EQ(fired.count(), 1);
}

// Deleting, renaming and rewriting files in the shown folder rescan the pane; so does the
// right pane's own watcher.
TEST(Watching, ChangesReachEachPane) {
    testsupport::ScopedTimingScale scale(0.1);
    TempDir left, right;
    left.WriteFile(QStringLiteral("a.txt"));
    right.WriteFile(QStringLiteral("b.txt"));
    ShownView v;
    v.view.SetFolder(left.Path(), true);
    v.view.SetRightFolder(right.Path(), true);
    ASSERT_TRUE(v.WatcherOn(left.Path(), false));
    ASSERT_TRUE(v.WatcherOn(right.Path(), true));
    ASSERT_TRUE(WaitFor([&] { return v.Names(false) == QStringList{"a.txt"} && v.Names(true) == QStringList{"b.txt"}; }));

    ::rename(platform::EncodePath(left("a.txt"))->c_str(), platform::EncodePath(left("c.txt"))->c_str());
    EXPECT_TRUE(WaitFor([&] { return v.Names(false) == QStringList{"c.txt"}; }));
    ::unlink(platform::EncodePath(right("b.txt"))->c_str());
    EXPECT_TRUE(WaitFor([&] { return v.Names(true).isEmpty(); }));
    EXPECT_EQ(v.Names(false), QStringList{"c.txt"});
}

// Moving on from A to B before A's watcher exists leaves exactly one watcher, on B.
TEST(Watching, NoWatcherForAFolderThePaneHasLeft) {
    TempDir a, b;
    ShownView v;
    v.view.SetFolder(a.Path(), true);
    v.view.SetFolder(b.Path(), true);
    ASSERT_TRUE(v.WatcherOn(b.Path()));
    // Let every start task and its posted step finish; B's watcher must survive them.
    ASSERT_TRUE(platform::ScanPool().WaitForDone(std::chrono::seconds(10)));
    QTest::qWait(20);
    ASSERT_TRUE(v.view.PaneFor(false).Watcher);
    EXPECT_EQ(v.view.PaneFor(false).Watcher->Folder(), b.Path());
    EXPECT_FALSE(v.view.PaneFor(true).Watcher);
}

// A folder that cannot be watched leaves the pane without a watcher, silently.
TEST(Watching, MissingFolderGetsNoWatcher) {
    TempDir dir;
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    ASSERT_TRUE(v.WatcherOn(dir.Path()));
    v.view.SetFolder(dir("missing"), true);
    EXPECT_FALSE(v.view.PaneFor(false).Watcher); // the old one is dropped at once
    ASSERT_TRUE(platform::ScanPool().WaitForDone(std::chrono::seconds(10)));
    QTest::qWait(20);
    EXPECT_FALSE(v.view.PaneFor(false).Watcher);
    EXPECT_FALSE(FileFinderView::IsNetworkPath(dir.Path()));
}

} // namespace
