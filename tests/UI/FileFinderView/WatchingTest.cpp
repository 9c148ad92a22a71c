// A pane follows changes of its folder: one watcher per pane, installed only for the folder
// the pane still shows, and a burst of changes ends in one rescan after the debounce.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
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

namespace {

// A shown folder of many files, one of which is written to all the time, and a record of the
// pane's rescans: when each started, whether the longest wait started it (and not a quiet
// spell: under load the events may pause longer than the quiet time), and when rows came in.
struct BusyFolder {
    TempDir dir;
    ShownView v;
    QElapsedTimer clock;
    struct Began {
        qint64 at;
        bool longestWait;
    };
    std::vector<Began> started;
    std::vector<qint64> installed;
    std::atomic<bool> stop{false};
    std::thread writer;

    explicit BusyFolder(int files) {
        for (int i = 0; i < files; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i));
        dir.WriteFile(QStringLiteral("busy.log"));
    }
    ~BusyFolder() { Stop(); }
    // Shows the folder, waits for its rows, then starts writing.
    bool Start(int files, std::chrono::milliseconds lastRescan = {}) {
        v.view.SetFolder(dir.Path(), true);
        if (!v.WatcherOn(dir.Path()) || !WaitFor([&] { return v.Names().size() == files + 1; })) return false;
        if (lastRescan.count()) v.view.PaneFor(false).LastRescanTook = lastRescan;
        clock.start();
        QObject::connect(v.view.PaneFor(false).Outline->model(), &QAbstractItemModel::modelReset, &v.view, [this] {
            if (!started.empty()) installed.push_back(clock.elapsed());
        });
        const QString busy = dir("busy.log");
        writer = std::thread([this, busy] {
            const auto bytes = platform::EncodePath(busy);
            while (!stop) {
                if (FILE* f = std::fopen(bytes->c_str(), "a")) {
                    std::fputs("line\n", f);
                    std::fclose(f);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        if (!WaitFor([&] { return v.view.PaneFor(false).WatchDebounceTimer != nullptr; })) return false;
        QTimer* timer = v.view.PaneFor(false).WatchDebounceTimer;
        const int quiet = int(platform::timing::Duration(platform::timing::kWatcherDebounce).count());
        // Armed for less than the quiet time: the longest wait was running out.
        QObject::connect(timer, &QTimer::timeout, &v.view, [this, timer, quiet] { started.push_back({clock.elapsed(), timer->interval() < quiet}); });
        return true;
    }
    void Stop() {
        stop = true;
        if (writer.joinable()) writer.join();
    }
    // The last rescan started at or before t, or null.
    const Began* StartedBy(qint64 t) const {
        const Began* last = nullptr;
        for (const Began& s : started)
            if (s.at <= t) last = &s;
        return last;
    }
};

} // namespace

// A big folder that never goes quiet: each rescan waits ten times what the last one took
// (when that is longer than the longest wait), so rescans stay a small share of the time.
TEST(Watching, TheLongestWaitFollowsASlowRescan) {
    testsupport::ScopedTimingScale scale(0.05);  // 20 ms quiet time, 100 ms longest wait
    BusyFolder busy(8000);
    ASSERT_TRUE(busy.Start(8000));
    const bool enough = WaitFor([&] { return busy.installed.size() >= 6; }, 30000);
    busy.Stop();
    ASSERT_TRUE(enough) << busy.started.size() << " rescans started";
    qint64 slowest = 0;
    int checked = 0;
    for (const qint64 in : busy.installed) {
        // The rescan whose rows came in: the last one started before (a newer one cancels it).
        const BusyFolder::Began* from = busy.StartedBy(in);
        if (!from || from + 1 == busy.started.data() + busy.started.size()) continue;
        const BusyFolder::Began& next = *(from + 1);
        const qint64 took = in - from->at;
        slowest = std::max(slowest, took);
        if (10 * took <= 100 || !next.longestWait) continue;
        ++checked;
        // The next rescan comes no sooner than ten times this one (timers may fire a little early).
        EXPECT_GE(next.at - from->at, 9 * took) << "a rescan took " << took << " ms";
    }
    EXPECT_GE(checked, 1) << "no rescan to tell by";
}

// A folder whose rescan takes longer than the longest wait, changing all the time (a long
// paste into it): the rescan running is let finish before the longest wait starts the next.
TEST(Watching, ARescanLongerThanTheLongestWaitIsLetFinish) {
    testsupport::ScopedTimingScale scale(0.02);  // 8 ms quiet time, 40 ms longest wait
    BusyFolder busy(30000);
    // As after a rescan while the folder was small: the files came all at once since.
    ASSERT_TRUE(busy.Start(30000, std::chrono::milliseconds(1)));
    busy.dir.WriteFile(QStringLiteral("new.txt"));
    const bool shown = WaitFor([&] { return busy.v.Names().contains(QStringLiteral("new.txt")) && busy.installed.size() >= 3; }, 15000);
    busy.Stop();
    ASSERT_TRUE(shown) << busy.started.size() << " rescans started, " << busy.installed.size() << " finished while the folder kept changing";
    for (size_t i = 0; i + 1 < busy.started.size(); ++i) {
        if (!busy.started[i + 1].longestWait) continue;
        // The rows of the one before came in before it started.
        const auto in = std::lower_bound(busy.installed.begin(), busy.installed.end(), busy.started[i].at);
        EXPECT_TRUE(in != busy.installed.end() && *in <= busy.started[i + 1].at) << "rescan " << i + 1 << " cut rescan " << i << " off";
    }
}

// An operation writing into a shown folder ends in one rescan of it: its files' events,
// however late they reach the window, were seen by the rescan its end started and start no
// other. A change made after that rescan still gets its own. Paste into the other pane and
// duplicate in the same one, by their keys.
TEST(Watching, AnOperationsEndIsFollowedByOneRescan) {
    testsupport::ScopedTimingScale scale(0.25);  // 100 ms quiet time, 500 ms longest wait
    const int quiet = platform::timing::Ms(platform::timing::kWatcherDebounce);
    constexpr int kFiles = 400;
    struct Case {
        const char* what;
        bool intoRight;  // where the new files land: the right pane, or the left one itself
        std::function<void(FileFinderView::FileOutlineView* left, FileFinderView::FileOutlineView* right)> keys;
    };
    const std::vector<Case> cases = {
        {"paste", true, [](auto* left, auto* right) {
             left->setFocus();
             QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(left, Qt::Key_C, Qt::ControlModifier);
             right->setFocus();
             QTest::keyClick(right, Qt::Key_V, Qt::ControlModifier);
         }},
        {"duplicate", false, [](auto* left, auto*) {
             left->setFocus();
             QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(left, Qt::Key_D, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir src, dst;
        for (int i = 0; i < kFiles; ++i) src.WriteFile(QStringLiteral("f%1.txt").arg(i), "some text");
        ShownView v;
        v.view.ToggleDualPaneInternal();
        v.view.SetFolder(src.Path(), true);
        v.view.SetRightFolder(dst.Path(), true);
        ASSERT_TRUE(v.WatcherOn(src.Path(), false));
        ASSERT_TRUE(v.WatcherOn(dst.Path(), true));
        ASSERT_TRUE(WaitFor([&] { return v.Names(false).size() == kFiles && v.Names(true).isEmpty(); }));
        QTest::qWait(quiet * 2);

        FileFinderView::FileOutlineView* target = v.view.PaneFor(c.intoRight).Outline;
        int rescans = 0;
        QObject::connect(target->model(), &QAbstractItemModel::modelReset, &v.view, [&] { ++rescans; });
        c.keys(v.view.PaneFor(false).Outline, v.view.PaneFor(true).Outline);
        const int expected = c.intoRight ? kFiles : 2 * kFiles;
        ASSERT_TRUE(WaitFor([&] { return v.Names(c.intoRight).size() == expected; }, 10000));
        const int atEnd = rescans;
        // Three quiet times and then the longest wait: a rescan the files' events asked for has come.
        QTest::qWait(quiet * 3 + platform::timing::Ms(platform::timing::kWatcherMaxWait));
        EXPECT_EQ(rescans, atEnd) << "a rescan followed the one that showed every row";
        EXPECT_EQ(v.Names(c.intoRight).size(), expected);

        (c.intoRight ? dst : src).WriteFile(QStringLiteral("late.txt"));
        EXPECT_TRUE(WaitFor([&] { return v.Names(c.intoRight).contains(QStringLiteral("late.txt")); }));
    }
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
