// A pane follows changes of its folder: one watcher per pane, installed only for the folder
// the pane still shows, and a burst of changes ends in one rescan after the debounce.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/FolderWatcher.h"
#include "platform/Path.h"
#include "platform/Timing.h"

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

// Spaced changes, each within the quiet time of the one before: every event restarts the
// wait, so the pane is rescanned once, a quiet time after the last of them.
TEST(Watching, BurstOfChangesEndsInOneRescan) {
    // A 1 s quiet time (5 s longest wait). Each write comes once the wait the write before it
    // restarted is a quarter gone, so the burst outlasts one quiet time while each gap leaves
    // three quarters of one for a busy machine to deliver the event.
    testsupport::ScopedTimingScale scale(2.5);
    const int quiet = platform::timing::Ms(platform::timing::kWatcherDebounce);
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
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> fired;
    QObject::connect(timer, &QTimer::timeout, &v.view, [&] { fired.push_back(clock.elapsed()); });
    const int writeAt = quiet * 3 / 4;
    qint64 lastWrite = 0;
    for (int i = 1; i < 6; ++i) {
        ASSERT_TRUE(WaitFor([&] { return !timer->isActive() || timer->remainingTime() <= writeAt; }));
        dir.WriteFile(QStringLiteral("f%1.txt").arg(i));
        lastWrite = clock.elapsed();
        // The write's event restarts the wait.
        ASSERT_TRUE(WaitFor([&] { return !timer->isActive() || timer->remainingTime() > writeAt; }));
    }
    ASSERT_TRUE(WaitFor([&] { return v.Names().size() == 7; }));
    QTest::qWait(quiet);
    ASSERT_EQ(fired.size(), 1u);
    // A timer may fire a little early (coarse timers allow 5 %); one left running from an
    // earlier write would fire within three quarters of the quiet time of the last.
    EXPECT_GE(fired.front() - lastWrite, quiet * 9 / 10);
}

// A file rewritten all the time never lets the folder go quiet; the pane is still rescanned
// within the longest wait, so a file created meanwhile shows up while the writes go on.
TEST(Watching, BusyFolderIsRescannedWithinTheLongestWait) {
    testsupport::ScopedTimingScale scale(0.25);  // 100 ms quiet time, 500 ms longest wait
    TempDir dir;
    const QString busy = dir.WriteFile(QStringLiteral("busy.log"));
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    ASSERT_TRUE(v.WatcherOn(dir.Path()));
    ASSERT_TRUE(WaitFor([&] { return v.Names() == QStringList{"busy.log"}; }));

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const auto bytes = platform::EncodePath(busy);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (FILE* f = std::fopen(bytes->c_str(), "a")) {
                std::fputs("line\n", f);
                std::fclose(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QTest::qWait(300);
    dir.WriteFile(QStringLiteral("new.txt"));
    const bool shown = WaitFor([&] { return v.Names().contains(QStringLiteral("new.txt")); }, 4000);
    stop = true;
    writer.join();
    EXPECT_TRUE(shown);
}

// A big folder that never goes quiet: each rescan waits ten times what the last one took
// (when that is longer than the longest wait), so rescans stay a small share of the time.
TEST(Watching, TheLongestWaitFollowsASlowRescan) {
    testsupport::ScopedTimingScale scale(0.05);  // 20 ms quiet time, 100 ms longest wait
    TempDir dir;
    // Enough rows that a rescan takes a while.
    for (int i = 0; i < 8000; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i));
    const QString busy = dir.WriteFile(QStringLiteral("busy.log"));
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    ASSERT_TRUE(v.WatcherOn(dir.Path()));
    ASSERT_TRUE(WaitFor([&] { return v.Names().size() == 8001; }));

    // Each rescan: when its timer fired and when its rows were in.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> started, installed;
    QObject::connect(v.view.PaneFor(false).Outline->model(), &QAbstractItemModel::modelReset, &v.view, [&] {
        if (!started.empty()) installed.push_back(clock.elapsed());
    });
    std::atomic<bool> stop{false};
    // When each write was made: under load the writer may pause long enough for the quiet
    // time to pass, and a rescan after a quiet spell may come early.
    std::mutex writesLock;
    std::vector<qint64> writes;
    std::thread writer([&] {
        const auto bytes = platform::EncodePath(busy);
        while (!stop) {
            if (FILE* f = std::fopen(bytes->c_str(), "a")) {
                std::fputs("line\n", f);
                std::fclose(f);
            }
            {
                std::lock_guard lock(writesLock);
                writes.push_back(clock.elapsed());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    ASSERT_TRUE(WaitFor([&] { return v.view.PaneFor(false).WatchDebounceTimer != nullptr; }));
    // Which rescans came once the changes had been quiet for the quiet time, as the pane saw
    // them: under load the watcher's thread and the event loop may deliver none for that long
    // while the writes go on. Those are started by a wait of the whole quiet time.
    QTimer* debounce = v.view.PaneFor(false).WatchDebounceTimer;
    std::vector<qint64> afterQuiet;
    const int quiet = platform::timing::Ms(platform::timing::kWatcherDebounce);
    QObject::connect(debounce, &QTimer::timeout, &v.view, [&] {
        started.push_back(clock.elapsed());
        if (debounce->interval() >= quiet) afterQuiet.push_back(started.back());
    });
    const bool enough = WaitFor([&] { return installed.size() >= 6; }, 30000);
    stop = true;
    writer.join();
    ASSERT_TRUE(enough) << started.size() << " rescans started";
    // Whether the writer left a gap near the quiet time (20 ms) just before t.
    const auto pausedBefore = [&](qint64 t) {
        qint64 last = -1;
        for (const qint64 w : writes) {
            if (w > t) break;
            if (last >= 0 && w > t - 60 && w - last >= 15) return true;
            last = w;
        }
        return last < 0 || t - last >= 15;
    };
    qint64 slowest = 0;
    int checked = 0;
    for (const qint64 in : installed) {
        // The rescan whose rows came in: the last one started before (a newer one cancels it).
        const auto next = std::upper_bound(started.begin(), started.end(), in);
        if (next == started.begin() || next == started.end()) continue;
        const qint64 from = *(next - 1), took = in - from;
        slowest = std::max(slowest, took);
        if (10 * took <= 100 || pausedBefore(*next) || std::count(afterQuiet.begin(), afterQuiet.end(), *next)) continue;
        ++checked;
        // The next rescan comes no sooner than ten times this one (timers may fire a little early).
        EXPECT_GE(*next - from, 9 * took) << "a rescan took " << took << " ms";
    }
    EXPECT_GE(checked, 1) << "no rescan to tell by";
    EXPECT_GE(slowest, 15) << "the folder rescans too fast to tell";
}

// A folder whose rescan takes longer than the longest wait, changing all the time (a long
// paste into it): the rescan running is let finish before the next starts, from the first.
TEST(Watching, ARescanLongerThanTheLongestWaitIsLetFinish) {
    testsupport::ScopedTimingScale scale(0.02);  // 8 ms quiet time, 40 ms longest wait
    TempDir dir;
    for (int i = 0; i < 20000; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i));
    const QString busy = dir.WriteFile(QStringLiteral("busy.log"));
    ShownView v;
    v.view.SetFolder(dir.Path(), true);
    ASSERT_TRUE(v.WatcherOn(dir.Path()));
    ASSERT_TRUE(WaitFor([&] { return v.Names().size() == 20001; }));
    // As after a rescan while the folder was small: the files came all at once since.
    v.view.PaneFor(false).LastRescanTook = std::chrono::milliseconds(1);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> started, installed;
    QObject::connect(v.view.PaneFor(false).Outline->model(), &QAbstractItemModel::modelReset, &v.view, [&] {
        if (!started.empty()) installed.push_back(clock.elapsed());
    });
    std::atomic<bool> stop{false};
    std::mutex writesLock;
    std::vector<qint64> writes;
    std::thread writer([&] {
        const auto bytes = platform::EncodePath(busy);
        while (!stop) {
            if (FILE* f = std::fopen(bytes->c_str(), "a")) {
                std::fputs("line\n", f);
                std::fclose(f);
            }
            {
                std::lock_guard lock(writesLock);
                writes.push_back(clock.elapsed());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(WaitFor([&] { return v.view.PaneFor(false).WatchDebounceTimer != nullptr; }));
    QObject::connect(v.view.PaneFor(false).WatchDebounceTimer, &QTimer::timeout, &v.view, [&] { started.push_back(clock.elapsed()); });
    dir.WriteFile(QStringLiteral("new.txt"));
    const bool shown = WaitFor([&] { return v.Names().contains(QStringLiteral("new.txt")) && installed.size() >= 3; }, 15000);
    stop = true;
    writer.join();
    ASSERT_TRUE(shown) << started.size() << " rescans started, " << installed.size() << " finished while the folder kept changing";
    // A quiet spell (the writer paused near the quiet time) may start a rescan at any moment.
    const auto pausedBefore = [&](qint64 t) {
        qint64 last = -1;
        for (const qint64 w : writes) {
            if (w > t) break;
            if (last >= 0 && w > t - 30 && w - last >= 6) return true;
            last = w;
        }
        return last < 0 || t - last >= 6;
    };
    int checked = 0;
    for (size_t i = 0; i + 1 < started.size(); ++i) {
        if (pausedBefore(started[i + 1])) continue;
        ++checked;
        // Its rows came in before the next one started.
        const auto in = std::lower_bound(installed.begin(), installed.end(), started[i]);
        EXPECT_TRUE(in != installed.end() && *in <= started[i + 1]) << "rescan " << i + 1 << " cut rescan " << i << " off";
    }
    EXPECT_GE(checked, 1) << "no rescan to tell by";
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
