/*
 * Checks the platform's threading helpers. PostToMain queues work for the main thread, even when
 * called from it, and drops work whose context object is gone. ThumbnailGate runs its tasks one at
 * a time, in order. CancellationSource objects are counted until destroyed, and quit::CancelAll
 * reaches every live one. Quit can wait for guarded operations to finish their clean-up. The
 * timing scale applies to every delay.
 */
#include "platform/Dispatch.h"
#include "platform/Timing.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

TEST(PostToMain, QueuesEvenOnTheMainThreadAndRunsThere) {
    std::vector<int> order;
    PostToMain([&] { order.push_back(2); });
    order.push_back(1);   // the posted work waits for the current unit of work
    ASSERT_TRUE(testsupport::WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    std::atomic<bool> ranOnMain{false}, done{false};
    // The posted work comes from a scan-pool thread, so ranOnMain shows that PostToMain moved it
    // onto the main thread.
    ScanPool().Run([&] {
        PostToMain([&] { ranOnMain = IsMainThread(); done = true; });
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(PostToMain, DropsWorkWhoseContextIsGone) {
    auto context = std::make_unique<QObject>();
    bool ran = false;
    // The work is bound to context, so destroying the context before any events are processed must
    // drop it, and ran stays false.
    PostToMain(context.get(), [&] { ran = true; });
    context.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(Pools, ThumbnailGateRunsOneTaskAtATimeInOrder) {
    std::vector<int> order;
    std::atomic<int> running{0}, maxRunning{0}, finished{0};
    std::mutex m;
    // Each task sleeps 2 ms so overlapping tasks would show up. maxRunning keeps the highest count
    // running at once, which must be 1. The order vector is guarded by m because tasks may run on
    // other threads.
    for (int i = 0; i < 6; ++i) {
        ThumbnailGate().Run([&, i] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            QThread::msleep(2);
            { std::lock_guard lock(m); order.push_back(i); }
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished == 6; }));
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(Cancellation, SourcesAreTrackedAndCancelledAtQuit) {
    // Counts are compared against before rather than zero, so sources already alive do not matter.
    const int before = quit::LiveSources();
    auto a = std::make_unique<CancellationSource>();
    CancellationSource b;
    EXPECT_EQ(quit::LiveSources(), before + 2);
    const std::stop_token token = a->Token();
    EXPECT_FALSE(token.stop_requested());
    a->Cancel();
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(a->IsCancelled());
    a.reset();
    EXPECT_TRUE(token.stop_requested());   // a token outlives its source
    EXPECT_EQ(quit::LiveSources(), before + 1);
    quit::CancelAll();
    EXPECT_TRUE(b.IsCancelled());
}

TEST(Cancellation, QuitWaitsForOperationsToFinishTheirCleanUp) {
    std::atomic<bool> cleaned{false};
    CancellationSource source;
    std::atomic<bool> started{false};
    WorkPool().Run([&, token = source.Token()] {
        // The test expects the guard to make RunningOperations read 1 while the loop waits.
        // WaitForOperations must then also wait through the 20 ms clean-up, so cleaned is true
        // when it returns.
        OperationGuard guard;
        started = true;
        while (!token.stop_requested()) QThread::msleep(1);
        QThread::msleep(20);   // removing a partial target
        cleaned = true;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return started.load(); }));
    EXPECT_EQ(quit::RunningOperations(), 1);
    quit::CancelAll();
    EXPECT_TRUE(quit::WaitForOperations(std::chrono::seconds(5)));
    EXPECT_TRUE(cleaned);
}

TEST(Timing, ScaleAppliesToEveryDelay) {
    EXPECT_EQ(timing::Ms(timing::kWatcherDebounce), 400);
    EXPECT_EQ(timing::Ms(timing::kCopyProgressThrottle), 100);
    // Only inside the scope of fast does the 0.01 scale apply.
    testsupport::ScopedTimingScale fast(0.01);
    EXPECT_EQ(timing::Ms(timing::kFolderLoadProgressDelay), 25);
    EXPECT_EQ(timing::Ms(timing::kTotalSizeThrottle), 1);
}
