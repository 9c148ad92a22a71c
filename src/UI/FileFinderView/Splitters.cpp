/*
 * Mouse handling for the drag strips: each move with the left button held passes the pointer's x,
 * mapped into the owner's coordinates, to the subclass's DragTo, and a left release calls
 * StoreValue to save the value.
 */
#include "UI/FileFinderView/Splitters.h"

#include <QMouseEvent>

#include "Services/Settings.h"

FileFinderView::SplitterStrip::SplitterStrip(FileFinderView* owner) : QWidget(owner), Owner(owner) {
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FileFinderView::SplitterStrip::mousePressEvent(QMouseEvent* event) {
    // The drag arrives through the moves.
    event->accept();
}

void FileFinderView::SplitterStrip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Moves without the left button held, such as hovering with the cursor shown, resize nothing.
    if (!(event->buttons() & Qt::LeftButton)) return;
    DragTo(mapTo(Owner, event->position()).x());
}

void FileFinderView::SplitterStrip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) StoreValue();
}

void FileFinderView::PaneSplitter::DragTo(double x) { Owner->ResizePaneTo(float(x)); }
// Saves the ratio that the drag steps left on the owner.
void FileFinderView::PaneSplitter::StoreValue() { Settings::SetPaneSplitRatio(Owner->PaneSplitRatio); }

// The sidebar starts at x = 0, so x is the new width.
void FileFinderView::SidebarSplitter::DragTo(double x) { Owner->ResizeSidebarTo(float(x)); }
void FileFinderView::SidebarSplitter::StoreValue() { Settings::SetSidebarWidth(Owner->SidebarWidth); }
