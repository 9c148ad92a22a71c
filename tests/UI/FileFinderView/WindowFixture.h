#pragma once
// A real FileFinderView filling a shown offscreen window, as the application builds it.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include "TestSupport.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/Splitters.h"
#include "UI/FocusableCheckButton.h"
#include "UI/SearchField.h"
#include "UI/SidebarView.h"
#include "platform/Geometry.h"

namespace windowtest {

struct WindowedView {
    QWidget window;
    FileFinderView* view;

    explicit WindowedView(int w = 1000, int h = 700) {
        window.resize(w, h);
        view = new FileFinderView(&window);
        view->setGeometry(0, 0, w, h);
        window.show();
        QCoreApplication::processEvents();
    }
    void Resize(int w, int h) {
        window.resize(w, h);
        view->setGeometry(0, 0, w, h);
        QCoreApplication::processEvents();
    }
    // A widget's frame in the view's own bottom-left coordinates.
    platform::Frame FrameOf(const QWidget* w) const {
        const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
        return platform::FromQtRect(r, view->height());
    }
    // Counts scans started on a pane: every rescan replaces its cancellation source.
    const void* ScanToken(bool right) const { return view->PaneFor(right).ScanCancellation.get(); }
    // Waits for a pane's current scan to install its rows.
    bool WaitForScan(bool right) {
        FileFinderView::FileOutlineView* o = view->PaneFor(right).Outline;
        return testsupport::WaitFor([&] { return o->NumberOfRows() > 0; });
    }
};

} // namespace windowtest

inline std::ostream& operator<<(std::ostream& os, const platform::Frame& f) {
    return os << '(' << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ')';
}
