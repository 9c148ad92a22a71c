// corvalume-bench alertstall LINES: the end-of-operation failure alert of an operation that
// failed LINES items, as a copy onto a full volume once made it. Prints the time from the
// operation's end until the alert is shown and painted, and the worst lateness of a 5 ms
// main-thread timer meanwhile ("stall").
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "BenchCommand.h"
#include "MainThreadProbe.h"
#include "UI/FailureAlert.h"

namespace {

int Run(const std::vector<std::string>& args) {
    const long lines = args.size() == 1 ? std::atol(args[0].c_str()) : 0;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: corvalume-bench alertstall LINES\n");
        return 2;
    }
    bench::UseFreshSettings("alertstall");
    FailureList failures;
    for (long i = 0; i < lines; ++i)
        failures.Add(QStringLiteral("photo_%1-from-the-trip-to-the-coast.jpg").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("No space left on device"));

    // The alert runs its own event loop: a fast poll inside it sees it shown, paints it once
    // and closes it.
    double shownMs = -1;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* alert = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!alert || !alert->isVisible()) return;
        alert->repaint();
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        poll.stop();
        alert->done(0);
    });
    bench::Probe probe;
    probe.Start();
    clock.start();
    poll.start();
    ShowFailures(QStringLiteral("Some items couldn't be copied."), failures);
    while (poll.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double stall = probe.Stop();
    std::printf("alert: %ld lines, shown after %.1f ms, worst main-thread lateness %.1f ms\n", lines, shownMs, stall);
    return 0;
}

bench::Register registerAlertStall("alertstall", "LINES", Run);

} // namespace
