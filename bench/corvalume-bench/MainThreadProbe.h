#pragma once
// What the window-bench commands share: a 5 ms main-thread timer whose worst lateness is the
// longest stall of the window, and key presses delivered as a person types them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <ctime>

namespace bench {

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
        lastCpu_ = ThreadCpuNs();
        timer_.start();
    }
    double Stop() {
        Tick();
        timer_.stop();
        return double(worst_) / 1e6;
    }
    // When the worst stall ended, in ms after Start().
    double WorstAt() const { return double(worstAt_) / 1e6; }
    double WorstBusy() const { return double(worstBusy_) / 1e6; }

private:
    static qint64 ThreadCpuNs() {
        timespec ts {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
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
};

// Runs the event loop for ms.
inline void Settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One key press and release with Ctrl held, each its own event.
inline void CtrlKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace bench
