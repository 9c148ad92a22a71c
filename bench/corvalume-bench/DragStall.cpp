// corvalume-bench dragstall DIR [MOVES]: a drag carrying every entry of DIR (make one with
// "corvalume-gen-tree flat DIR 100000") passes across a real pane on the offscreen platform,
// one move every 10 ms over its folder rows (20 moves unless MOVES says), with a 5 ms timer
// on the main thread as a probe. Two passes in one run:
//   per move   each move decides its spot from the drag's data, read again every time (what
//              every move cost before the drag was read once)
//   once       the drag's enter, moves and leave sent to the pane as Qt sends them: the drag
//              is read once, off the main thread, and each spot is decided once
// Prints, per pass, the longest the main thread was kept from the probe ("stall"), the most
// processor time it used between two ticks ("busy"), and the time from the enter until a
// folder row lights. The per-move pass runs first, so the other starts with warm caches.
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchCommand.h"
#include "MainThreadProbe.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"

namespace {

using Outline = FileFinderView::FileOutlineView;

constexpr int kPaneFolders = 40;

// The middle of the name cell of row.
QPoint RowPoint(Outline* outline, int row) {
    const QRect r = outline->visualRect(outline->model()->index(row, FileFinderView::FileDataSource::NameColumn));
    return r.center();
}

// Rows the drag passes over, in turn: the folder rows in sight.
std::vector<int> FolderRowsInSight(Outline* outline) {
    std::vector<int> rows;
    for (int row = 0; row < outline->NumberOfRows(); ++row)
        if (outline->ItemAtRow(row)->IsPlainFolder() && RowPoint(outline, row).y() < outline->viewport()->height()) rows.push_back(row);
    return rows;
}

struct Pass {
    double stall = 0, busy = 0, lit = -1, total = 0;
};

void Print(const char* name, const Pass& p, int moves) {
    std::printf("%-8s %d moves: longest main-thread stall %.1f ms (busy %.1f ms), a folder row lit after %.1f ms, %.1f ms in all\n", name,
                moves, p.stall, p.busy, p.lit, p.total);
}

int Run(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: corvalume-bench dragstall DIR [MOVES]\n");
        return 2;
    }
    const QString folder = bench::RealFolder(args[0]);
    if (folder.isEmpty()) return 1;
    const int moves = args.size() == 2 ? std::atoi(args[1].c_str()) : 20;
    if (moves < 1) return 2;
    bench::UseFreshSettings("dragstall");

    QStringList paths;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted))
        paths << platform::JoinPath(folder, name);
    // The pane the drag crosses: a folder of folders of its own.
    QTemporaryDir pane;
    if (!pane.isValid()) return 1;
    for (int i = 1; i <= kPaneFolders; ++i) QDir(pane.path()).mkdir(QStringLiteral("folder %1").arg(i, 2, 10, QLatin1Char('0')));
    std::unique_ptr<QMimeData> data(platform::Pasteboard::FileUrlMimeData(paths, false));
    std::fprintf(stderr, "the drag carries %lld paths, %lld bytes of URLs\n", static_cast<long long>(paths.size()),
                 static_cast<long long>(data->data(QStringLiteral("text/uri-list")).size()));

    FileFinderView view;
    view.resize(1000, 700);
    view.show();
    Outline* outline = view.LeftOutline();
    view.SetFolder(QDir(pane.path()).canonicalPath(), true);
    bench::WaitUntil([&] { return outline->NumberOfRows() >= kPaneFolders; });
    bench::Settle(300);
    const std::vector<int> rows = FolderRowsInSight(outline);
    if (rows.empty()) {
        std::fprintf(stderr, "no folder rows in sight\n");
        return 1;
    }
    auto rowAt = [&](int move) { return rows[size_t(move) % rows.size()]; };
    bench::Probe probe;
    QElapsedTimer clock;

    // Each move decides its spot as the pane did before: from the drag's data, read anew.
    Pass before;
    probe.Start();
    clock.start();
    for (int m = 0; m < moves; ++m) {
        const auto target = outline->DataSource()->ValidateDrop(data.get(), nullptr, Qt::CopyAction, outline->ItemAtRow(rowAt(m)));
        if (before.lit < 0 && target.Item) before.lit = double(clock.nsecsElapsed()) / 1e6;
        bench::Settle(10);
    }
    before.total = double(clock.nsecsElapsed()) / 1e6;
    before.stall = probe.Stop();
    before.busy = probe.WorstBusy();

    // The drag's own events to the pane, as the platform delivers them.
    Pass once;
    QWidget* vp = outline->viewport();
    probe.Start();
    clock.start();
    QDragEnterEvent enter(RowPoint(outline, rowAt(0)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &enter);
    auto noteLit = [&] {
        if (once.lit < 0 && outline->DropHighlightRow() >= 0) once.lit = double(clock.nsecsElapsed()) / 1e6;
    };
    for (int m = 0; m < moves; ++m) {
        QDragMoveEvent move(RowPoint(outline, rowAt(m)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
        noteLit();
        bench::Settle(10);
        noteLit();
    }
    // A drag still being read lights its row when it is.
    bench::WaitUntil([&] {
        noteLit();
        return once.lit >= 0 || clock.elapsed() >= 60000;
    });
    once.total = double(clock.nsecsElapsed()) / 1e6;
    // The drag goes on out of the pane, which lets its reading go.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(vp, &leave);
    bench::Settle(50);
    once.stall = probe.Stop();
    once.busy = probe.WorstBusy();
    platform::WorkPool().WaitForDone(std::chrono::seconds(60));

    Print("per move", before, moves);
    Print("once", once, moves);
    return 0;
}

bench::Register registerDragStall("dragstall", "DIR [MOVES]", Run);

} // namespace
