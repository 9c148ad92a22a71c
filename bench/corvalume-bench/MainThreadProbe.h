#pragma once
// What the window-bench commands share: a 5 ms main-thread timer whose worst lateness is the
// longest stall of the window, waits that sleep until something happens, and key presses
// delivered as a person types them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>

#include "UI/FileFinderView/CopyEngine.h"

namespace bench {

// When the copy engine started its first file, in ms after Start(): what came before it (the
// list read, the items looked at) is the time from the key or drop to the first byte.
class FirstFile {
public:
    FirstFile() = default;
    FirstFile(const FirstFile&) = delete;
    FirstFile& operator=(const FirstFile&) = delete;
    ~FirstFile() { copyengine::SetFileStartHookForTests({}); }
    void Start() {
        at_ = -1;
        clock_.start();
        copyengine::SetFileStartHookForTests([this](const QString&, std::stop_token) {
            qint64 none = -1;
            if (at_.compare_exchange_strong(none, clock_.nsecsElapsed())) copyengine::SetFileStartHookForTests({});
        });
    }
    double Ms() const { return double(at_.load()) / 1e6; }

private:
    QElapsedTimer clock_;
    std::atomic<qint64> at_{-1};
};

// Worst lateness of a 5 ms main-thread timer between Start() and Stop(), and the most
// processor time the main thread used between two ticks: on a loaded machine the lateness
// also holds time the thread waited for a processor, the busy time only its own work.
class Probe {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        worst_ = worstBusy_ = 0;
        clock_.start();
        last_ = 0;
        lastCpu_ = startCpu_ = ThreadCpuNs();
        startProcessCpu_ = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        timer_.start();
    }
    double Stop() {
        Tick();
        timer_.stop();
        wall_ = clock_.nsecsElapsed();
        mainCpu_ = ThreadCpuNs() - startCpu_;
        processCpu_ = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - startProcessCpu_;
        return double(worst_) / 1e6;
    }
    // Processor time from Start() to Stop(), in ms: the main thread's, and all threads'.
    double MainCpu() const { return double(mainCpu_) / 1e6; }
    double ProcessCpu() const { return double(processCpu_) / 1e6; }
    // One line on the main thread's share (a bench that spins while it waits shows here), and
    // its longest stretch of its own work: on a loaded machine a stall may be a wait for a processor.
    void PrintCpu(const char* what) const {
        std::printf("%s processor: main thread used %.0f ms of processor in %.0f ms (%.0f %%), all threads %.0f ms (%.2f cores); "
                    "the most the main thread worked between two ticks %.1f ms\n",
                    what, MainCpu(), double(wall_) / 1e6, wall_ > 0 ? 100.0 * double(mainCpu_) / double(wall_) : 0.0, ProcessCpu(),
                    wall_ > 0 ? double(processCpu_) / double(wall_) : 0.0, WorstBusy());
    }
    // When the worst stall ended, in ms after Start().
    double WorstAt() const { return double(worstAt_) / 1e6; }
    double WorstBusy() const { return double(worstBusy_) / 1e6; }

private:
    static qint64 CpuNs(clockid_t clock) {
        timespec ts {};
        ::clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    static qint64 ThreadCpuNs() { return CpuNs(CLOCK_THREAD_CPUTIME_ID); }
    void Tick() {
        const qint64 cpu = ThreadCpuNs();
        worstBusy_ = std::max(worstBusy_, cpu - lastCpu_);
        lastCpu_ = cpu;
        const qint64 now = clock_.nsecsElapsed();
        if (now - last_ - 5000000 > worst_) {
            worst_ = now - last_ - 5000000;
            worstAt_ = now;
        }
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0, worstAt_ = 0, lastCpu_ = 0, worstBusy_ = 0;
    qint64 startCpu_ = 0, startProcessCpu_ = 0, wall_ = 0, mainCpu_ = 0, processCpu_ = 0;
};

// The waits below sleep in the event dispatcher between events. processEvents(flags, ms)
// would not do: it drops WaitForMoreEvents and returns at once when nothing is pending, so
// a loop around it spins and takes a processor from the work it is waiting for.

// Runs the event loop until done() holds, looking again after every event and every pollMs:
// a condition that no event announces (a thread's flag, a pool's count) is seen on the next
// tick of that timer, so it is seen within pollMs of coming true.
inline void WaitUntil(const std::function<bool()>& done, int pollMs = 5) {
    if (done()) return;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(pollMs);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for ms.
inline void Settle(int ms = 50) {
    QElapsedTimer clock;
    clock.start();
    QTimer end;
    end.setTimerType(Qt::PreciseTimer);
    end.setSingleShot(true);
    end.start(ms);
    while (end.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A timer may fire a little early; the rest is waited out the same way.
    if (clock.elapsed() < ms) Settle(int(ms - clock.elapsed()));
}

// One key press and release with Ctrl held, each its own event.
inline void CtrlKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Times a Ctrl+key gesture under the probe: ms from the press until done() returns, then a
// second more, as a rescan the operation's end started may still land and counts too.
struct Timed {
    double ms, stall, firstFile;
};
inline Timed TimeCtrlKey(Probe& probe, QWidget* target, int key, const std::function<void()>& done) {
    QElapsedTimer clock;
    FirstFile first;
    probe.Start();
    first.Start();
    clock.start();
    CtrlKey(target, key);
    done();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Settle(1000);
    return {ms, probe.Stop(), first.Ms()};
}

} // namespace bench
