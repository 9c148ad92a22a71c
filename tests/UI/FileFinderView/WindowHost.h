#pragma once
// Shared by the pane tests: the browser view inside a shown main window, and a way to hold
// a pool's threads so work waits in its queue for as long as a test needs.
#include <QApplication>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>

#include "TestSupport.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"

struct WindowHost {
    QWidget window;
    FileFinderView* view;
    WindowHost() {
        window.resize(900, 600);
        view = new FileFinderView(&window);
        view->setGeometry(0, 0, 900, 600);
        view->LeftOutline()->setGeometry(0, 0, 900, 560);
        window.show();
    }
    // Makes the window the active one, as the window a person points into is: rows preview
    // themselves under the pointer only there. (The offscreen platform activates every window
    // it shows, the preview panel too, and activates none when that one goes.)
    void Activate() {
        QApplication::setActiveWindow(&window);
        testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; });
    }
    // Loads a folder into the left pane and waits until its rows are shown.
    bool Load(const QString& folder, int expectedRows) {
        view->LoadFolder(false, folder, true);
        return testsupport::WaitFor([&] { return view->LeftFolder() == folder && view->LeftOutline()->NumberOfRows() == expectedRows; });
    }
    // The visible panels of one kind ("FileOpProgressPanel", "FileCopyProgressPanel").
    QList<QWidget*> Panels(const char* kind) const {
        QList<QWidget*> shown;
        for (QWidget* w : window.findChildren<QWidget*>(QString::fromLatin1(kind), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) shown << w;
        return shown;
    }
};

// The row showing the item at path; -1 when none does.
inline int RowOf(FileFinderView::FileOutlineView* outline, const QString& path) {
    for (int r = 0; r < outline->NumberOfRows(); ++r)
        if (outline->ItemAtRow(r)->Path() == path) return r;
    return -1;
}

// Where a row's icon is: the 16-point icon sits one indentation step into the name column.
inline QPoint IconOf(FileFinderView::FileOutlineView* outline, int row) {
    const QRect name = outline->visualRect(outline->model()->index(row, 1));
    return QPoint(name.x() + 16 + 8, name.center().y());
}

class BusyPool {
public:
    explicit BusyPool(platform::WorkerPool& pool, int threads = 4) : pool_(pool) {
        for (int i = 0; i < threads; ++i)
            pool_.Run([this] {
                ++holding_;
                while (!release_) QThread::msleep(1);
            });
        testsupport::WaitFor([this, threads] { return holding_ == threads; });
    }
    ~BusyPool() { Release(); }
    void Release() {
        release_ = true;
        pool_.WaitForDone(std::chrono::seconds(20));
    }

private:
    platform::WorkerPool& pool_;
    std::atomic<bool> release_{false};
    std::atomic<int> holding_{0};
};
