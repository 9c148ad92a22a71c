#pragma once
// Drags that start in our views. The platform runs a drag as a nested loop until the drop
// and names the drag's source in every drag event it delivers meanwhile. Tests stand in for
// that loop (the offscreen platform ends every drag at once) through a responder, which
// delivers the drag's events itself while the drag counts as running.
#include <Qt>
#include <functional>

class QDrag;
class QDropEvent;
class QObject;

namespace platform {

// Runs the drag to its end and returns what the target did with it; the drag is deleted
// once the event loop runs again.
Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions supported, Qt::DropAction defaultAction);

// Where the dragged data comes from: the event's own source (our drag, as the platform
// names it), else the drag a responder is running; null for data from other programs.
QObject* DragSourceOf(const QDropEvent& event);

// Tests only: runs in place of the platform's loop with the drag and the actions it offers,
// and returns its result.
using DragResponder = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions supported)>;
void SetDragResponder(DragResponder responder);

} // namespace platform
