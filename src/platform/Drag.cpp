/*
 * Runs a drag either through Qt's own exec loop or, when a test responder is set, through that
 * responder. While the responder runs, it records the drag so that drop handlers can still find
 * where the dragged data comes from.
 */
#include "platform/Drag.h"

#include <QDrag>
#include <QDropEvent>
#include <QPointer>

namespace platform {

namespace {
DragResponder& Responder() { static DragResponder r; return r; }
// The drag a responder is running, while it runs.
QPointer<QDrag>& Running() { static QPointer<QDrag> d; return d; }
} // namespace

Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions supported, Qt::DropAction defaultAction) {
    if (!Responder()) return drag->exec(supported, defaultAction);
    // The outer drag is kept and put back, so a drag started inside a responder leaves the outer
    // one running afterwards.
    QPointer<QDrag> previous = Running();
    Running() = drag;
    const Qt::DropAction result = Responder()(*drag, supported);
    Running() = previous;
    drag->deleteLater();
    return result;
}

QObject* DragSourceOf(const QDropEvent& event) {
    if (QObject* source = event.source()) return source;
    return Running() ? Running()->source() : nullptr;
}

void SetDragResponder(DragResponder responder) { Responder() = std::move(responder); }

} // namespace platform
