// corvalume-bench stall load|reload|expand|expandall|copyall DIR: one operation of a real
// FileFinderView on the offscreen platform, with a 5 ms timer on the main thread as a probe.
// Prints the operation's time and the worst lateness of the probe ("stall") meanwhile.
//   load       DIR loads into a pane until its rows are installed and painted (also the
//              peak resident growth per row)
//   reload     DIR is shown; a rescan replaces its rows with fresh ones
//   expand     DIR's parent is shown; DIR's row is expanded
//   expandall  DIR is shown; Expand All Recursively
//   copyall    DIR is shown; Ctrl+A, Ctrl+C, until the URL list can be read
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "BenchCommand.h"
#include "MainThreadProbe.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"

namespace {

using bench::Probe;
using bench::Settle;

// Runs fn, then the event loop until done() holds and the outline has painted.
double Timed(FileFinderView& view, const std::function<void()>& fn, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    fn();
    // Sleeps between events: a busy loop here would take a processor from the scan.
    bench::WaitUntil(done);
    QCoreApplication::processEvents();
    view.LeftOutline()->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Loads folder and waits for its rows.
void Load(FileFinderView& view, const QString& folder) {
    int resets = 0;
    auto c = QObject::connect(view.LeftOutline()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    Timed(view, [&] { view.SetFolder(folder, true); }, [&] { return resets > 0; });
    QObject::disconnect(c);
    Settle();
}

void Key(QWidget* target, int key) { bench::CtrlKey(target, key); }

int Run(const std::vector<std::string>& args) {
    static const std::vector<std::string> kOps{"load", "reload", "expand", "expandall", "copyall"};
    if (args.size() != 2 || std::find(kOps.begin(), kOps.end(), args[0]) == kOps.end()) {
        std::fprintf(stderr, "usage: corvalume-bench stall load|reload|expand|expandall|copyall DIR\n");
        return 2;
    }
    const std::string& op = args[0];
    const QString folder = bench::RealFolder(args[1]);
    if (folder.isEmpty()) return 1;
    bench::UseFreshSettings("stall");

    FileFinderView view;
    view.resize(1000, 700);
    view.LeftOutline()->setGeometry(0, 0, 1000, 700);
    view.show();
    // Everything Qt sets up lazily (fonts, styles, the pools) is paid for by another folder first.
    Load(view, QStringLiteral("/"));
    FileFinderView::FileOutlineView* outline = view.LeftOutline();
    auto* source = outline->DataSource();
    Probe probe;
    double ms = 0, stall = 0;
    int resets = 0;
    QObject::connect(source, &QAbstractItemModel::modelReset, [&] { ++resets; });

    if (op == "load") {
        const long rssBefore = bench::StatusKb("VmRSS:");
        bench::ResetPeak();
        probe.Start();
        ms = Timed(view, [&] { view.SetFolder(folder, true); }, [&] { return resets > 0; });
        stall = probe.Stop();
        Settle(300);  // the trim after a big listing
        const long peak = bench::StatusKb("VmHWM:"), rssAfter = bench::StatusKb("VmRSS:");
        const size_t rows = std::max<size_t>(1, view.LeftRootNodes().size());
        std::printf("peak resident growth: %.0f bytes/row, kept: %.0f bytes/row\n", double(peak - rssBefore) * 1024.0 / double(rows),
                    double(rssAfter - rssBefore) * 1024.0 / double(rows));
    } else if (op == "reload") {
        Load(view, folder);
        resets = 0;
        probe.Start();
        ms = Timed(view, [&] { view.Rescan(false); }, [&] { return resets > 0; });
        stall = probe.Stop();
    } else if (op == "expand") {
        Load(view, platform::ParentPath(folder));
        int row = -1;
        for (int r = 0; r < outline->NumberOfRows() && row < 0; ++r)
            if (outline->ItemAtRow(r)->Path() == folder) row = r;
        if (row < 0) {
            std::fprintf(stderr, "no row for %s\n", args[1].c_str());
            return 1;
        }
        probe.Start();
        ms = Timed(view, [&] { outline->ExpandItem(outline->ItemAtRow(row).get()); }, [] { return true; });
        stall = probe.Stop();
    } else if (op == "expandall") {
        Load(view, folder);
        probe.Start();
        ms = Timed(view, [&] { view.ExpandAllRecursiveInternal(false); }, [] { return true; });
        stall = probe.Stop();
    } else {
        Load(view, folder);
        outline->setFocus();
        std::atomic<bool> ready{false};
        std::thread reader;
        probe.Start();
        ms = Timed(
            view,
            [&] {
                // Two key presses, each its own event as a person types them.
                Key(outline, Qt::Key_A);
                QCoreApplication::processEvents();
                Key(outline, Qt::Key_C);
                // Reading waits for the list wherever it is built; read it off the main thread
                // so the probe sees only what the copy costs the main thread.
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                reader = std::thread([data, &ready] {
                    const QByteArray bytes = data->data(QStringLiteral("text/uri-list"));
                    std::fprintf(stderr, "text/uri-list: %lld bytes\n", static_cast<long long>(bytes.size()));
                    ready = true;
                });
            },
            [&] { return ready.load(); });
        stall = probe.Stop();
        reader.join();
    }
    std::printf("%s: %zu rows shown, %.1f ms, worst main-thread lateness %.1f ms\n", op.c_str(), size_t(outline->NumberOfRows()), ms, stall);
    return 0;
}

bench::Register registerStall("stall", "load|reload|expand|expandall|copyall DIR", Run);

} // namespace
