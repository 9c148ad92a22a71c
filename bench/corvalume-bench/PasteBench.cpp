// corvalume-bench paste SRC DST: a real FileFinderView in dual-pane mode on the offscreen
// platform shows SRC left and the empty DST right; Ctrl+A and Ctrl+C in SRC, then Ctrl+V in
// DST. Prints the time from Ctrl+V until the paste has ended and DST shows every row, and
// the longest the main thread was kept from its 5 ms probe meanwhile ("stall"), and the most
// processor time it spent between two ticks (its own work, apart from waits for a processor).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <thread>

#include "BenchCommand.h"
#include "TwoPanes.h"

namespace {

using bench::WaitUntil;

int Run(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: corvalume-bench paste SRC DST\n");
        return 2;
    }
    const QString source = bench::RealFolder(args[0]), destination = bench::RealFolder(args[1]);
    if (source.isEmpty() || destination.isEmpty()) return 1;
    bench::UseFreshSettings("paste");

    FileFinderView view;
    const int entries = bench::ShowTwoPanes(view, source, destination);
    if (entries < 0) return 1;
    FileFinderView::FileOutlineView* left = view.LeftOutline();
    FileFinderView::FileOutlineView* right = view.RightOutline();

    // The copy, done before anything is timed: the clipboard's list fully built.
    left->setFocus();
    bench::CtrlKey(left, Qt::Key_A);
    QCoreApplication::processEvents();
    bench::CtrlKey(left, Qt::Key_C);
    std::atomic<bool> built{false};
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    std::thread reader([data, &built] {
        data->data(QStringLiteral("text/uri-list"));
        built = true;
    });
    WaitUntil([&] { return built.load(); });
    reader.join();
    std::fprintf(stderr, "%d entries on the clipboard\n", entries);

    right->setFocus();
    bench::Settle(100);
    // The rescans of DST while the paste runs: how many, and how long they took together.
    int rescans = 0;
    std::chrono::milliseconds rescanTime{0};
    QString each;  // rows and time of every rescan, in turn
    QObject::connect(right->model(), &QAbstractItemModel::modelReset, &view, [&] {
        // Its time is stored once its rows are in, just after this signal.
        QTimer::singleShot(0, &view, [&] {
            ++rescans;
            const auto took = view.PaneFor(true).LastRescanTook;
            rescanTime += took;
            each += QStringLiteral(" %1 rows %2 ms,").arg(right->NumberOfRows()).arg(took.count());
        });
    });
    bench::Probe probe;
    const auto [ms, stall, firstFile] = bench::TimeCtrlKey(probe, right, Qt::Key_V, [&] { bench::WaitForRightRows(view, entries); });
    std::printf("paste: %d entries, %.1f ms until the paste ended and DST showed its rows, worst main-thread lateness %.1f ms (ending %.0f ms "
                "after Ctrl+V), most main-thread work between two ticks %.1f ms\n",
                entries, ms, stall, probe.WorstAt(), probe.WorstBusy());
    std::printf("paste first file: started %.1f ms after Ctrl+V\n", firstFile);
    probe.PrintCpu("paste");
    std::printf("paste rescans: %d of DST, %.1f ms in all (%.1f %% of the paste)\n", rescans, double(rescanTime.count()),
                100.0 * double(rescanTime.count()) / ms);
    each.chop(1);
    std::printf("paste rescans each:%s\n", qPrintable(each));
    return 0;
}

bench::Register registerPaste("paste", "SRC DST", Run);

} // namespace
