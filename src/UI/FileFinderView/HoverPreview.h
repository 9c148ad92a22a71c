#pragma once
// The hover preview panel's own small views: the resize grip in its corner and the pointer
// triangle towards the window.
#include <QWidget>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::PopoverResizeHandle : public QWidget {
    Q_OBJECT
public:
    explicit PopoverResizeHandle(QWidget* parent);
    // Horizontal drag distance of each drag step; may be empty.
    std::function<void(float)> Dragged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double lastX_ = 0;
};

class FileFinderView::PopoverArrowView : public QWidget {
    Q_OBJECT
public:
    explicit PopoverArrowView(QWidget* parent) : QWidget(parent) {}
    // The apex is on the left (the panel is right of the window).
    bool PointsLeft = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};
