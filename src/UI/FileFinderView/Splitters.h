#pragma once
// The two drag strips: on the sidebar's right edge and on the divider between the panes.
// A drag changes the value in memory on every step; the release stores it.
#include <QWidget>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::SplitterStrip : public QWidget {
public:
    explicit SplitterStrip(FileFinderView* owner);
    FileFinderView* const Owner;

protected:
    // x in the owner's coordinates.
    virtual void DragTo(double x) = 0;
    virtual void StoreValue() = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class FileFinderView::PaneSplitter : public FileFinderView::SplitterStrip {
public:
    using SplitterStrip::SplitterStrip;
protected:
    void DragTo(double x) override;
    void StoreValue() override;
};

class FileFinderView::SidebarSplitter : public FileFinderView::SplitterStrip {
public:
    using SplitterStrip::SplitterStrip;
protected:
    void DragTo(double x) override;
    void StoreValue() override;
};
