#pragma once
// Shared by the pane tests: the browser view inside a shown main window, and a way to hold
// a pool's threads so work waits in its queue for as long as a test needs.
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>

#include "TestSupport.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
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
