// corvalume-bench undostall DIR: DIR shown in a real FileFinderView inside a window on the
// offscreen platform; Ctrl+A and Delete move every entry to the Trash, then Ctrl+Z puts them
// back. Prints, for the Trash and for the undo, the time until the rows are gone or back and
// the longest the main thread was kept from its 5 ms probe meanwhile ("stall").
// The home Trash should be on DIR's volume (XDG_DATA_HOME there), else the volume's own Trash
// takes the entries; DIR holds what it held before once the undo is done.
#include <QWidget>
#include <cstdio>

#include "BenchCommand.h"
#include "MainThreadProbe.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

namespace {

// Runs act, then the event loop until done() holds; the ms from act to done.
double MsUntil(const std::function<bool()>& done, const std::function<void()>& act = {}) {
    QElapsedTimer clock;
    clock.start();
    if (act) act();
    bench::WaitUntil(done);
    return double(clock.nsecsElapsed()) / 1e6;
}

bool Idle() { return platform::WorkPool().ActiveCount() == 0 && platform::ScanPool().ActiveCount() == 0; }

int Run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: corvalume-bench undostall DIR\n");
        return 2;
    }
    const QString folder = bench::RealFolder(args[0]);
    if (folder.isEmpty()) return 1;
    bench::UseFreshSettings("undostall");

    // In a window, so the runs show their progress panels as they do for a person.
    QWidget window;
    window.resize(1000, 700);
    auto* view = new FileFinderView(&window);
    view->setGeometry(0, 0, 1000, 700);
    window.show();
    FileFinderView::FileOutlineView* outline = view->LeftOutline();
    view->SetFolder(folder, true);
    MsUntil([&] { return view->LeftFolder() == folder && outline->NumberOfRows() > 1 && Idle(); });
    bench::Settle(300);
    const int rows = outline->NumberOfRows();
    outline->setFocus();
    bench::Probe probe;

    probe.Start();
    const double trashMs = MsUntil([&] { return view->LastFileOperation && outline->NumberOfRows() == 1 && Idle(); },
                                   [&] {
                                       bench::CtrlKey(outline, Qt::Key_A);
                                       QCoreApplication::processEvents();
                                       QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                                       QCoreApplication::sendEvent(outline, &press);
                                   });
    const double trashStall = probe.Stop();
    std::printf("trash: %zu entries, %.1f ms, worst main-thread lateness %.1f ms\n", view->LastFileOperation->Pairs.size(), trashMs,
                trashStall);
    bench::Settle(300);

    probe.Start();
    const double undoMs = MsUntil([&] { return !view->LastFileOperation && outline->NumberOfRows() == rows && Idle(); },
                                  [&] { bench::CtrlKey(outline, Qt::Key_Z); });
    const double undoStall = probe.Stop();
    std::printf("undo: %d rows back, %.1f ms, worst main-thread lateness %.1f ms\n", outline->NumberOfRows() - 1, undoMs, undoStall);
    probe.PrintCpu("undo");
    return 0;
}

bench::Register registerUndoStall("undostall", "DIR", Run);

} // namespace
