// Delayed progress panels over a real, shown window: they appear only after their
// (scaled) delay, go away when the work ends, fails or is cancelled, and take no focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <stdexcept>

#include "Services/FileScannerService.h"
#include "TestSupport.h"
#include "WindowHost.h"
#include "UI/FileFinderView/FileCopyProgressPanel.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/ProgressThrottle.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

using testsupport::ScopedTimingScale;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// The window is activated and waited on so that the focus checks below run against an active
// window. A failed activation is recorded through EXPECT, but construction still goes on.
struct Host : WindowHost {
    Host() {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // This returns the panel only when exactly one of that kind exists and null otherwise, so
    // waiting for a non-null result also waits out duplicate panels.
    QWidget* OnlyPanel(const char* kind) const {
        const auto p = Panels(kind);
        return p.size() == 1 ? p.first() : nullptr;
    }
};

QString Text(QWidget* panel, const char* name) {
    auto* label = panel ? panel->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// The manual clock starts at the given reading, and the destructor switches back to the steady
// clock, so no later test inherits a manual clock.
struct ManualClock {
    explicit ManualClock(int64_t start) { progressclock::UseManualClock(start); }
    ~ManualClock() { progressclock::UseSteadyClock(); }
};

// Work that runs until the test lets it go (or its token is cancelled).
struct Gate {
    // This is atomic because the test thread sets it while the worker thread polls it.
    std::atomic<bool> open{false};
    // It polls every millisecond and returns once the gate opens or a stop is requested, so
    // cancelling can end gated work.
    void WaitOpen(const std::stop_token& token) const {
        while (!open && !token.stop_requested()) QThread::msleep(1);
    }
};

TEST(DelayedProgress, QuickRunShowsNoPanelAndCompletesOnTheMainThread) {
    Host h;
    bool completed = false, onMain = false;
    // The work returns at once. No timing scale is set, so the normal delay applies and the 20 ms
    // wait below ends long before any panel would be due.
    h.view->RunWithDelayedProgress("Copying", [](auto&, std::stop_token, auto&) {}, [&] {
        completed = true;
        onMain = platform::IsMainThread();
    });
    ASSERT_TRUE(WaitFor([&] { return completed; }));
    EXPECT_TRUE(onMain);
    QTest::qWait(20);
    EXPECT_TRUE(h.Panels("FileCopyProgressPanel").isEmpty());
}

TEST(DelayedProgress, SlowRunShowsPanelAfterDelayWithoutFocusAndRemovesIt) {
    // Delays are scaled to a hundredth, so the panel appears quickly while the gate holds the work
    // open.
    ScopedTimingScale fast(0.01);
    Host h;
    h.view->LeftOutline()->setFocus();
    QWidget* focusBefore = QApplication::focusWidget();
    ASSERT_EQ(focusBefore, h.view->LeftOutline());
    Gate gate;
    bool completed = false;
    h.view->RunWithDelayedProgress("Copying 3 items", [&](auto&, std::stop_token token, auto&) { gate.WaitOpen(token); },
                                   [&] { completed = true; });
    ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileCopyProgressPanel") != nullptr; }));
    QWidget* panel = h.OnlyPanel("FileCopyProgressPanel");
    // The panel is 320 by 164 and centred on QRect(0, 0, 900, 600).
    EXPECT_EQ(panel->size(), QSize(320, 164));
    EXPECT_EQ(panel->geometry().center(), QRect(0, 0, 900, 600).center());
    EXPECT_EQ(Text(panel, "TitleLabel"), "Copying 3 items");
    EXPECT_EQ(Text(panel, "SizeLabel"), "Calculating…");
    EXPECT_TRUE(panel->findChild<QProgressBar*>("Bar")->maximum() == 0);  // indeterminate
    // Showing the panel must not move focus away from the outline, and its buttons take no focus
    // either, so clicking them cannot take it.
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    for (auto* b : panel->findChildren<QPushButton*>()) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);

    // Opening the gate lets the work end. By the time completion has run, the panel is gone.
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] { return completed; }));
    EXPECT_TRUE(h.Panels("FileCopyProgressPanel").isEmpty());
}

TEST(DelayedProgress, ViewWithoutWindowRunsWithoutPanel) {
    // The view is never placed in a window, so even after many scaled delays no panel appears,
    // either in the view or in another shown widget. The work still completes once the gate opens.
    ScopedTimingScale fast(0.001);
    FileFinderView loose;
    QWidget other;
    other.show();
    Gate gate;
    bool completed = false;
    loose.RunWithDelayedProgress("Copying", [&](auto&, std::stop_token token, auto&) { gate.WaitOpen(token); }, [&] { completed = true; });
    QTest::qWait(60);  // many times the scaled delay
    EXPECT_TRUE(loose.findChildren<QWidget*>("FileCopyProgressPanel").isEmpty());
    EXPECT_TRUE(other.findChildren<QWidget*>("FileCopyProgressPanel").isEmpty());
    gate.open = true;
    EXPECT_TRUE(WaitFor([&] { return completed; }));
}

TEST(DelayedProgress, CancelAndCancelAfterThisFile) {
    ScopedTimingScale fast(0.01);
    Host h;
    std::atomic<bool> sawAfterFile{false};
    bool completed = false;
    // The third argument is the "after this file" query. This work only records that the query
    // turned true and keeps going until a stop is requested, then throws OperationCancelled.
    h.view->RunWithDelayedProgress("Moving", [&](auto&, std::stop_token token, const std::function<bool()>& afterFile) {
        while (!token.stop_requested()) {
            if (afterFile()) sawAfterFile = true;
            QThread::msleep(1);
        }
        throw FileFinderView::OperationCancelled{};
    }, [&] { completed = true; });
    ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileCopyProgressPanel") != nullptr; }));
    QWidget* panel = h.OnlyPanel("FileCopyProgressPanel");
    auto* afterFile = panel->findChild<QPushButton*>("CancelAfterFileButton");
    auto* cancel = panel->findChild<QPushButton*>("CancelButton");
    // The click turns the button into "Finishing file…" and disables it, while the plain Cancel
    // button stays enabled.
    QTest::mouseClick(afterFile, Qt::LeftButton);
    EXPECT_EQ(afterFile->text(), "Finishing file…");
    EXPECT_FALSE(afterFile->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return sawAfterFile.load(); }));
    // The after-file request alone did not end this work, because the work ignores it.
    EXPECT_FALSE(completed);
    // A real cancel stops the token. The thrown OperationCancelled still leads to completion, and
    // the panel goes away.
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return completed; }));
    EXPECT_TRUE(h.Panels("FileCopyProgressPanel").isEmpty());
}

TEST(DelayedProgress, FailingWorkIsLoggedAndStillCompletes) {
    testsupport::LogCapture log;
    Host h;
    bool completed = false;
    // The exception is logged with the prefix "File op error: " instead of being lost, and
    // completion still runs.
    h.view->RunWithDelayedProgress("Copying", [](auto&, std::stop_token, auto&) { throw std::runtime_error("disk on fire"); },
                                   [&] { completed = true; });
    ASSERT_TRUE(WaitFor([&] { return completed; }));
    EXPECT_TRUE(log.Contains("File op error: disk on fire"));
}

TEST(DelayedProgress, ThrottleLetsOneReportThroughPerInterval) {
    ManualClock clock(5000);
    // The interval is 0.100 s, which the steps show as 100 units of the manual clock.
    ProgressThrottle throttle(0.100);
    const struct { int64_t advance; bool passes; } steps[] = {
        {0, true}, {0, false}, {50, false}, {49, false}, {1, true}, {99, false}, {150, true}, {100, true}};
    int i = 0;
    for (const auto& s : steps) {
        progressclock::AdvanceManualClock(s.advance);
        EXPECT_EQ(throttle.Pass(), s.passes) << "step " << i++;
    }
    // The first report of a run passes whatever the clock reads.
    ManualClock zero(0);
    // The clock now reads 0, yet a new throttle's first report still passes.
    EXPECT_TRUE(ProgressThrottle(0.100).Pass());
}

TEST(DelayedProgress, ReportsWithinTheIntervalNeverReachThePanel) {
    ScopedTimingScale fast(0.01);
    Host h;
    std::atomic<int> stage{0};
    bool completed = false;
    // Scaled like every delay: 100 ms becomes 1 ms of the manual clock.
    ManualClock clock(1000);
    h.view->RunWithDelayedProgress("Copying", [&](const FileFinderView::ProgressReporter& report, std::stop_token token, auto&) {
        while (stage < 1 && !token.stop_requested()) QThread::msleep(1);
        // The worker waits until the test sets stage 1 after the panel exists, so "one" reaches a
        // shown panel. "two" comes at the same clock reading and is dropped.
        report(100, 0, 1, 4, "one");
        report(200, 0, 2, 4, "two");  // same instant: dropped
        stage = 2;
        while (stage < 3 && !token.stop_requested()) QThread::msleep(1);
        // Advancing by 1, the scaled interval, lets "three" through.
        progressclock::AdvanceManualClock(1);
        report(300, 0, 3, 4, "three");
        stage = 4;
        while (stage < 5 && !token.stop_requested()) QThread::msleep(1);
    }, [&] { completed = true; });
    ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileCopyProgressPanel") != nullptr; }));
    QWidget* panel = h.OnlyPanel("FileCopyProgressPanel");
    // Each stage hands control back and forth, so the test only checks the labels while the worker
    // is parked.
    stage = 1;
    ASSERT_TRUE(WaitFor([&] { return stage == 2 && Text(panel, "NameLabel") == "one"; }));
    QTest::qWait(20);  // a dropped report would have been posted right behind the first
    EXPECT_EQ(Text(panel, "NameLabel"), "one");
    EXPECT_EQ(Text(panel, "CountLabel"), "1 of 4 files");
    stage = 3;
    ASSERT_TRUE(WaitFor([&] { return Text(panel, "NameLabel") == "three"; }));
    // The total is 0, so the size label shows only the done size, as in the first case of
    // CopyPanelTexts.
    EXPECT_EQ(Text(panel, "SizeLabel"), FileScannerService::FormatSize(300));
    stage = 5;
    EXPECT_TRUE(WaitFor([&] { return completed; }));
}

TEST(DelayedProgress, CopyPanelTexts) {
    Host h;
    FileFinderView::FileCopyProgressPanel panel("Copying", &h.window, {}, {});
    using FS = FileScannerService;
    const struct {
        int64_t done, total;
        int32_t doneFiles, totalFiles;
        const char* name;
        QString size, count, shownName;
        bool indeterminate;
    } cases[] = {
        {512, 0, 1, 3, "a.bin", FS::FormatSize(512), "1 of 3 files", "a.bin", true},
        {1024, 4096, 1, 1, "", FS::FormatSize(1024) + " of " + FS::FormatSize(4096) + "  (25%)", "1 of 1 file", "a.bin", false},
        {2047, 4096, 0, 0, "b.bin", FS::FormatSize(2047) + " of " + FS::FormatSize(4096) + "  (49%)", "1 of 1 file", "b.bin", false},
        // A total measured too small is shown as it is.
        {150, 100, 2, 2, "c", FS::FormatSize(150) + " of " + FS::FormatSize(100) + "  (150%)", "2 of 2 files", "c", false},
    };
    for (const auto& c : cases) {
        panel.Update(c.done, c.total, c.doneFiles, c.totalFiles, c.name);
        EXPECT_EQ(panel.SizeLabel->text(), c.size);
        EXPECT_EQ(panel.CountLabel->text(), c.count);
        EXPECT_EQ(panel.NameLabel->text(), c.shownName);
        EXPECT_EQ(panel.BarIndeterminate(), c.indeterminate);
    }
    // The panel keeps the 150% share, while the bar widget itself holds 100.
    EXPECT_DOUBLE_EQ(panel.BarValue(), 150.0);
    EXPECT_EQ(panel.Bar->value(), 100);
}

// Counts the paint events a widget gets.
struct PaintCount : QObject {
    // Returning false from the filter lets every paint go through; the filter only counts.
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

// What the screen shows, not what the bar holds: the panel's shadow keeps a picture of the
// panel, and a bar repainted past it stayed at its first share while the copy went on.
TEST(DelayedProgress, TheBarOnScreenGrowsWithTheCopy) {
    Host h;
    FileFinderView::FileCopyProgressPanel panel("Copying", &h.window, {}, {});
    // The share of the bar's middle row filled, as the window's pixels show it: the
    // groove's colour is the one at its right end.
    auto shownShare = [&] {
        // The bar's rectangle is mapped into window coordinates, and its middle row is scanned 2
        // px in from each side. Every pixel that differs from the colour at the right end counts
        // as filled.
        const QImage shot = h.window.screen()->grabWindow(h.window.winId()).toImage();
        const QRect bar(panel.Bar->mapTo(&h.window, QPoint(0, 0)), panel.Bar->size());
        const int y = bar.center().y(), from = bar.left() + 2, to = bar.right() - 2;
        const QRgb groove = shot.pixel(to, y);
        int filled = 0;
        for (int x = from; x <= to; ++x)
            if (shot.pixel(x, y) != groove) ++filled;
        return double(filled) / double(to - from + 1);
    };
    // As a copy reports: a first small share, then a few percent at a time. Once the text of
    // a report is painted, the bar beside it shows the same share.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
    PaintCount textPainted(panel.SizeLabel);
    // The loop reports 1%, 4% and so on up to 61%, so the right end stays unfilled and keeps the
    // groove colour. For example, at 31% the shown share must lie between 0.26 and 0.36.
    for (int done = 1; done <= 61; done += 3) {
        const int before = textPainted.count;
        panel.Update(done, 100, 0, 0, {});
        // The grab waits until the size label has repainted, so it sees the screen after this
        // report.
        ASSERT_TRUE(WaitFor([&] { return textPainted.count > before; }));
        const double shown = shownShare();
        ASSERT_NEAR(shown, done / 100.0, 0.05) << "at " << done << "%";
    }
}

TEST(DelayedProgress, SmallPanelWithAndWithoutCancel) {
    Host h;
    FileFinderView::FileOpProgressPanel plain("Moving to Trash…", &h.window, nullptr);
    // Without a cancel callback, the small panel is 320 by 60, has no button, and its label is 272
    // wide.
    EXPECT_EQ(plain.Panel->size(), QSize(320, 60));
    EXPECT_FALSE(plain.CancelButton);
    EXPECT_EQ(plain.MessageLabel->width(), 272);
    int cancels = 0;
    FileFinderView::FileOpProgressPanel withCancel("Zipping…", &h.window, [&] { ++cancels; });
    ASSERT_TRUE(withCancel.CancelButton);
    // With a callback, the label shrinks to 172 and the 76 by 22 button sits at x 228, y 60 − 19 −
    // 22 = 19.
    EXPECT_EQ(withCancel.MessageLabel->width(), 172);
    EXPECT_EQ(withCancel.CancelButton->geometry(), QRect(228, 60 - 19 - 22, 76, 22));
    // The click calls the callback once, but the panel stays up until its owner calls Dismiss.
    QTest::mouseClick(withCancel.CancelButton, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(withCancel.IsShown());  // the owner decides when it goes
    withCancel.Dismiss();
    EXPECT_FALSE(withCancel.IsShown());
}

TEST(FolderLoadProgress, OnePanelForTheLatestFolderAndRootByItsPath) {
    ScopedTimingScale fast(0.01);
    Host h;
    // The second start replaces the first. After extra waiting there is still exactly one panel,
    // and it names "second" even though that path ends in a separator.
    h.view->StartFolderLoadProgress("/home/user/first", {});
    h.view->StartFolderLoadProgress("/home/user/second/", {});
    ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileOpProgressPanel") != nullptr; }));
    QTest::qWait(40);
    ASSERT_EQ(h.Panels("FileOpProgressPanel").size(), 1);
    EXPECT_EQ(Text(h.OnlyPanel("FileOpProgressPanel"), "MessageLabel"), "Opening \"second\"…");
    // Dismissing removes the panel and also clears FolderLoadPanel.
    h.view->DismissFolderLoadProgress();
    EXPECT_TRUE(h.Panels("FileOpProgressPanel").isEmpty());
    EXPECT_FALSE(h.view->FolderLoadPanel);

    // The root is shown as "/", and repeated trailing separators are skipped before the last name
    // is taken.
    EXPECT_EQ(FileFinderView::FolderDisplayName("/"), "/");
    EXPECT_EQ(FileFinderView::FolderDisplayName("/a/b//"), "b");
}

TEST(FolderLoadProgress, DismissedBeforeTheDelayNeverShows) {
    ScopedTimingScale fast(0.01);
    Host h;
    // Dismissing before the scaled delay runs out means the panel is never created, even after
    // waiting well past the delay.
    h.view->StartFolderLoadProgress("/tmp", {});
    h.view->DismissFolderLoadProgress();
    QTest::qWait(80);
    EXPECT_TRUE(h.Panels("FileOpProgressPanel").isEmpty());
}

TEST(FolderLoadProgress, CancelStopsTheLoadAndTakesThePanelAway) {
    ScopedTimingScale fast(0.01);
    Host h;
    int cancels = 0;
    h.view->StartFolderLoadProgress("/tmp", [&] { ++cancels; });
    ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileOpProgressPanel") != nullptr; }));
    // The cancel button calls the callback once and removes the panel at once.
    QTest::mouseClick(h.OnlyPanel("FileOpProgressPanel")->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(h.Panels("FileOpProgressPanel").isEmpty());
}

// Loading a folder arms "Opening" whatever the filters; a filtered scan adds its own panel.
TEST(ScanProgress, FilteredLoadShowsOpeningAndSearchingAndBothGoWhenTheScanLands) {
    ScopedTimingScale fast(0.01);
    TempDir dir;
    dir.WriteFile("match.txt", "x");
    Host h;
    h.view->PaneFor(false).FilterSearch = "match";
    {
        // While "busy" holds the scan pool, the scan has not landed, so both the "Opening" panel
        // and the "Searching" panel appear. Their texts are sorted because the panel order is not
        // fixed.
        BusyPool busy(platform::ScanPool());
        h.view->LoadFolder(false, dir.Path(), true);
        ASSERT_TRUE(WaitFor([&] { return h.Panels("FileOpProgressPanel").size() == 2; }));
        QStringList texts;
        for (QWidget* panel : h.Panels("FileOpProgressPanel")) texts.append(Text(panel, "MessageLabel"));
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"Opening \"" + platform::FileName(dir.Path()) + "\"…", "Searching…"}));
        EXPECT_TRUE(h.view->PaneFor(false).SearchProgressPanel);
        EXPECT_TRUE(h.view->FolderLoadPanel);
    }
    // Once the block ends, the scan lands with ".." and "match.txt", and both panels go, clearing
    // SearchProgressPanel as well.
    ASSERT_TRUE(WaitFor([&] { return h.view->LeftOutline()->NumberOfRows() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return h.Panels("FileOpProgressPanel").isEmpty(); }));
    EXPECT_FALSE(h.view->PaneFor(false).SearchProgressPanel);
}

TEST(ScanProgress, CancelledScanTakesItsPanelAwayAndKeepsTheRows) {
    ScopedTimingScale fast(0.01);
    TempDir first, second;
    first.WriteFile("old.txt");
    second.WriteFile("new.txt");
    Host h;
    h.view->LoadFolder(false, first.Path(), true);
    // The first folder is fully loaded, so its rows are the ones a cancelled second scan must
    // leave alone.
    ASSERT_TRUE(WaitFor([&] { return h.view->LeftOutline()->NumberOfRows() == 2; }));
    {
        BusyPool busy(platform::ScanPool());
        h.view->LoadFolder(false, second.Path(), true);
        ASSERT_TRUE(WaitFor([&] { return h.OnlyPanel("FileOpProgressPanel") != nullptr; }));
        QWidget* panel = h.OnlyPanel("FileOpProgressPanel");
        EXPECT_EQ(Text(panel, "MessageLabel"), "Opening \"" + platform::FileName(second.Path()) + "\"…");
        // Clicking cancel removes the panel at once and marks the pane's scan cancellation.
        QTest::mouseClick(panel->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        EXPECT_TRUE(h.Panels("FileOpProgressPanel").isEmpty());
        EXPECT_TRUE(h.view->PaneFor(false).ScanCancellation->IsCancelled());
    }
    // Even after the pool is freed and time passes, no panel returns and row 1 is still "old.txt",
    // so the cancelled scan never replaced the rows.
    QTest::qWait(50);
    EXPECT_TRUE(h.Panels("FileOpProgressPanel").isEmpty());
    EXPECT_EQ(h.view->LeftOutline()->ItemAtRow(1)->Info.Name().toString(), "old.txt");
}

TEST(ScanProgress, ScanCancelledByCodeTakesThePendingPanelAway) {
    ScopedTimingScale fast(0.5);  // 2.5 s becomes 1.25 s: the panel is still pending below
    TempDir dir;
    Host h;
    {
        BusyPool busy(platform::ScanPool());
        h.view->LoadFolder(false, dir.Path(), true);
        // The load arms a timer for the "Opening" panel. Cancelling through ScanCancellation
        // instead of the panel's button must clear that timer, and the panel must never be
        // created.
        ASSERT_TRUE(h.view->FolderLoadTimer);
        h.view->PaneFor(false).ScanCancellation->Cancel();
    }
    EXPECT_TRUE(WaitFor([&] { return h.view->FolderLoadTimer == nullptr; }));
    EXPECT_FALSE(h.view->FolderLoadPanel);
}

} // namespace
