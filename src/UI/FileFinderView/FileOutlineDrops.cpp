// Drops onto a pane's outline: which spot takes a drag, the highlight of that spot, the
// drop itself, and scrolling a long list while a drag is held near its top or bottom edge.
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>

#include "UI/FileFinderView/DraggedItems.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Drag.h"

using Self = FileFinderView::FileOutlineView;
using Source = FileFinderView::FileDataSource;

const DraggedItems& Self::Dragged(const QDropEvent* event) {
    // Once per drag over this view: every move and every spot reuses it. A big drag is
    // read on the work pool; once it is, the spot under the pointer is decided again.
    if (!dragged_ || !dragged_->Carries(event->mimeData()))
        dragged_ = DraggedItems::Read(event->mimeData(), [this] { RedecideDropTarget(); });
    return *dragged_;
}

bool Self::UpdateDropTarget(QDropEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const NodePtr proposed = index.isValid() ? ItemAtRow(index.row()) : nullptr;
    const FileDataSource::DropTarget target = source_->ValidateDrop(Dragged(event), platform::DragSourceOf(*event), event->possibleActions(), proposed, event->modifiers());
    const int newRow = target.Item ? RowForItem(target.Item.get()) : -1;
    const bool newPane = target.Operation != Qt::IgnoreAction && !target.Item;
    if (newRow != dropRow_ || newPane != dropPane_) {
        dropRow_ = newRow;
        dropPane_ = newPane;
        viewport()->update();
    }
    if (target.Operation == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    event->setDropAction(target.Operation);
    event->accept();
    return true;
}

void Self::ClearDropTarget() {
    EndDragHover();
    if (dropRow_ < 0 && !dropPane_) return;
    dropRow_ = -1;
    dropPane_ = false;
    viewport()->update();
}

bool Self::DropFitsSomewhere(const QDropEvent* event) {
    const DraggedItems& dragged = Dragged(event);
    // A drag still being read may fit anywhere: its moves are decided once it is read.
    if (!dragged.IsReady()) return event->mimeData()->hasUrls();
    if (dragged.Paths().isEmpty()) return false;
    QObject* from = platform::DragSourceOf(*event);
    auto fits = [&](const NodePtr& item) {
        return source_->ValidateDrop(dragged, from, event->possibleActions(), item, event->modifiers()).Operation != Qt::IgnoreAction;
    };
    // The pane's folder, then the folder rows in sight: the drag can only reach those.
    if (fits(nullptr)) return true;
    const int first = std::max(RowAtContentY(verticalOffset()), 0);
    int last = RowAtContentY(verticalOffset() + viewport()->height() - 1);
    if (last < 0) last = NumberOfRows() - 1;
    for (int row = first; row <= last; ++row)
        if (const NodePtr item = ItemAtRow(row); item && item->IsPlainFolder() && fits(item)) return true;
    return false;
}

// ---- scrolling while a drag is held near an edge ----

void Self::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Under a held drag only the drag scrolls the list, near its edges. A selection landing
    // meanwhile (work that ended, a rescan) would bring another row under the still pointer,
    // and the drop would go there.
    if (dragHover_.data) return;
    QTreeView::scrollTo(index, hint);
}

void Self::RememberDragPointer(const QDropEvent* event) {
    dragHover_.data = event->mimeData();
    dragHover_.pos = event->position().toPoint();
    dragHover_.actions = event->possibleActions();
    dragHover_.buttons = event->buttons();
    dragHover_.mods = event->modifiers();
    dragHover_.taken = false;
}

void Self::FollowDragPointer(QDragMoveEvent* event) {
    RememberDragPointer(event);
    // Qt's own scrolling of item views near an edge: the base view remembers where the drag
    // is and runs a timer that scrolls faster the longer the pointer stays there. Whether the
    // spot takes the drop is decided after it, by this view.
    QTreeView::dragMoveEvent(event);
}

void Self::EndDragHover() {
    stopAutoScroll();
    setState(NoState);
    dragHover_ = {};
    // Freeing a big drag's reading grows with its size: the work pool lets it go.
    if (dragged_) platform::WorkPool().Run([dragged = std::move(dragged_)] {});
}

void Self::RedecideDropTarget() {
    if (!dragHover_.data) return;
    // The platform learns of a spot only from pointer moves; the drop decides again where
    // it lands, so the highlight may follow the rows ahead of it.
    QDragMoveEvent move(dragHover_.pos, dragHover_.actions, dragHover_.data, dragHover_.buttons, dragHover_.mods);
    UpdateDropTarget(&move);
}

void Self::RedecideDropTargetOnNewRows() {
    if (!dragHover_.data) return;
    // The lit row number now names another row. The release drops only where the platform
    // last heard the spot take the drag, so without a move nothing new may light where it
    // heard a refusal.
    if (dragHover_.taken) {
        RedecideDropTarget();
    } else if (dropRow_ >= 0 || dropPane_) {
        dropRow_ = -1;
        dropPane_ = false;
        viewport()->update();
    }
}

// ---- events ----

void Self::dragEnterEvent(QDragEnterEvent* event) {
    RememberDragPointer(event);
    // While a drag hovers, the base view's scrolling keeps the pointer's place in the
    // viewport as rows scroll under it.
    if (UpdateDropTarget(event)) {
        dragHover_.taken = true;
        setState(DraggingState);
        return;
    }
    // Qt sends its moves only to a view that took the enter, and a drag inside one pane
    // enters over its own row, which refuses it. So the view takes any drag it can drop
    // somewhere, and each move decides, leaving no action where the pointer is now.
    if (!DropFitsSomewhere(event)) {
        // Refused: the view hears no more of this drag, not even its leave.
        dragHover_ = {};
        return;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    setState(DraggingState);
}

void Self::dragMoveEvent(QDragMoveEvent* event) {
    FollowDragPointer(event);
    dragHover_.taken = UpdateDropTarget(event);
}

void Self::dragLeaveEvent(QDragLeaveEvent* event) {
    ClearDropTarget();
    event->accept();
}

void Self::dropEvent(QDropEvent* event) {
    const bool valid = UpdateDropTarget(event);
    const NodePtr item = dropRow_ >= 0 ? ItemAtRow(dropRow_) : nullptr;
    const DraggedItems& dragged = Dragged(event);
    const QStringList paths = dragged.Paths();
    const bool outermost = dragged.Outermost();
    ClearDropTarget();
    if (!valid) return;
    const Qt::DropAction action = event->dropAction();
    if (source_->AcceptDrop(paths, platform::DragSourceOf(*event), event->possibleActions(), item, event->modifiers(), outermost)) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

void Self::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (dropRow_ < 0 && !dropPane_) return;
    QPainter p(viewport());
    QPen pen(palette().color(QPalette::Highlight), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (dropPane_) {
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    } else {
        QRect r = visualRect(model()->index(dropRow_, Source::NameColumn));
        r.setLeft(0);
        r.setRight(viewport()->width() - 1);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
}
