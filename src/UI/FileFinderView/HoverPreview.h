#pragma once
// The hover preview panel's own small views: the resize grip in its corner and the pointer
// triangle towards the window.
#include <QRect>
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

namespace hoverpreview {

struct PanelPlace {
    int x;         // the panel's left edge, global
    bool onRight;  // right of the window, or of the pointer when it had to go over the window
};

// Where a panel of the given width goes across: beside the window on the roomier side of
// the screen where it fits (else on the other side); when neither has room, inside the
// visible frame, but never under the pointer (leaving the list would close it again), so then
// on the far side of the pointer. Without global window positions (clampToScreen false) it
// keeps to the roomier side of the window.
PanelPlace PlacePanel(const QRect& screen, const QRect& visible, const QRect& window, int panelWidth, int pointerX,
                      bool clampToScreen);

// A picture panel: its size, and where the picture goes in it. The panel is at least 44 high
// and wide, so the arrow keeps 12 points from its ends and the grip has room beside it; the
// picture keeps its size (at least one pixel across) and is centred.
struct PictureFrame {
    QSize panel;
    QRect picture;
};
PictureFrame FramePicture(const QSize& picture);

} // namespace hoverpreview
