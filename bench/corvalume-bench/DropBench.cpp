// corvalume-bench drop SRC DST: a real FileFinderView in dual-pane mode on the offscreen
// platform shows SRC left and the empty DST right; Ctrl+A in SRC, then a drag of the selected
// rows from SRC onto DST's pane with Ctrl held: a copy, as a person makes it. The drag starts
// with a press and a move on a selected row; the platform's part (the enter, the moves and
// the drop over the window under the pointer) is played here. The pointer moves over DST
// every 10 ms until the spot takes the drop (a big drag is read first), then the button
// comes up. Prints the time from the drop until the copy has ended and DST shows every row,
// the longest the main thread was kept from its 5 ms probe meanwhile ("stall"), and the main
// thread's share of the processor.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>
#include <cstdio>

#include "BenchCommand.h"
#include "TwoPanes.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "platform/Drag.h"

namespace {

using Outline = FileFinderView::FileOutlineView;

struct Figures {
    double takenMs = -1;  // from the drag's start until the spot took the drop
    double ms = -1;       // from the drop until DST showed every row
    double stall = 0;
    bench::Probe probe;
};

// The platform's side of a drag over one widget: the enter, moves, and the drop, each sent
// to the widget's window at the point, as a window system hands them to a program.
class Pointer {
public:
    Pointer(QWidget* over, QPoint at, const QMimeData* data, Qt::DropActions offered)
        : window_(over->window()->windowHandle()), at_(over->mapTo(over->window(), at)), data_(data), offered_(offered) {}
    bool Enter() {
        QDragEnterEvent enter(at_, offered_, data_, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(window_, &enter);
        return Taken(enter);
    }
    bool Move() {
        QDragMoveEvent move(at_, offered_, data_, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(window_, &move);
        return Taken(move);
    }
    Qt::DropAction Drop() {
        QDropEvent drop(at_, offered_, data_, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(window_, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

private:
    static bool Taken(const QDropEvent& e) { return e.isAccepted() && e.dropAction() != Qt::IgnoreAction; }
    QWindow* window_;
    QPoint at_;
    const QMimeData* data_;
    Qt::DropActions offered_;
};

int Run(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: corvalume-bench drop SRC DST\n");
        return 2;
    }
    const QString source = bench::RealFolder(args[0]), destination = bench::RealFolder(args[1]);
    if (source.isEmpty() || destination.isEmpty()) return 1;
    bench::UseFreshSettings("drop");

    FileFinderView view;
    const int entries = bench::ShowTwoPanes(view, source, destination);
    if (entries < 0) return 1;
    Outline* left = view.LeftOutline();
    Outline* right = view.RightOutline();
    left->setFocus();
    bench::CtrlKey(left, Qt::Key_A);
    bench::Settle(100);

    Figures f;
    bench::FirstFile first;
    Qt::DropAction dropped = Qt::IgnoreAction;
    QElapsedTimer clock;
    platform::SetDragResponder([&](QDrag& drag, Qt::DropActions offered) {
        // Below the ".." row, in DST's pane itself.
        Pointer pointer(right->viewport(), right->viewport()->rect().center(), drag.mimeData(), offered);
        f.probe.Start();
        clock.start();
        bool taken = pointer.Enter();
        bench::WaitUntil([&] {
            if (!taken) taken = pointer.Move();
            return taken || clock.elapsed() > 60000;
        }, 10);
        if (!taken) return Qt::IgnoreAction;
        f.takenMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        first.Start();
        dropped = pointer.Drop();
        return dropped;
    });
    // A press on the first file's row and a move past the drag distance start the drag.
    QWidget* vp = left->viewport();
    const QPoint row = left->visualRect(left->model()->index(1, FileFinderView::FileDataSource::NameColumn)).center();
    QMouseEvent press(QEvent::MouseButtonPress, row, vp->mapToGlobal(row), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    const QPoint away = row + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent move(QEvent::MouseMove, away, vp->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    platform::SetDragResponder({});
    if (dropped != Qt::CopyAction) {
        std::fprintf(stderr, "the drop was not taken as a copy (%s)\n", f.takenMs < 0 ? "the spot never took it" : "refused at the drop");
        return 1;
    }
    bench::WaitForRightRows(view, entries);
    f.ms = double(clock.nsecsElapsed()) / 1e6;
    // A rescan the copy's end started may still land: it counts too.
    bench::Settle(1000);
    f.stall = f.probe.Stop();
    std::printf("drop: %d entries, %.1f ms until the copy ended and DST showed its rows (the spot took the drag after %.1f ms), worst "
                "main-thread lateness %.1f ms (ending %.0f ms after the drag started), most main-thread work between two ticks %.1f ms\n",
                entries, f.ms, f.takenMs, f.stall, f.probe.WorstAt(), f.probe.WorstBusy());
    std::printf("drop first file: started %.1f ms after the drop\n", first.Ms());
    f.probe.PrintCpu("drop");
    return 0;
}

bench::Register registerDrop("drop", "SRC DST", Run);

} // namespace
