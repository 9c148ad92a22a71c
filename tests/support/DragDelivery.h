#pragma once
// Drags as the platform runs them, for tests of our drop targets. While a drag runs, the
// platform hands each pointer position to the window under it: an enter when the pointer
// comes into a window, then a move at every position; at the release a drop, but only where
// the last move was taken (elsewhere the drag ends with a leave). The window then finds the
// widget under the pointer, and Qt's own rules decide which widget sees which event.
#include "platform/Drag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace testsupport {

class DragDelivery {
public:
    DragDelivery(const QMimeData* data, Qt::DropActions offered) : data_(data), offered_(offered) {}
    ~DragDelivery() {
        if (window_) Leave();
    }

    // Moves the pointer to p in widget's coordinates with mods held; true when the spot
    // takes the drop.
    bool MoveTo(QWidget* widget, const QPoint& p, Qt::KeyboardModifiers mods = {}) {
        QWidget* top = widget->window();
        QWindow* window = top->windowHandle();
        pos_ = widget->mapTo(top, p);
        QDragMoveEvent move(pos_, offered_, data_, Qt::LeftButton, mods);
        if (window != window_) {
            if (window_) Leave();
            window_ = window;
            lastAction_ = Qt::IgnoreAction;
            QDragEnterEvent enter(pos_, offered_, data_, Qt::LeftButton, mods);
            QApplication::sendEvent(window, &enter);
            if (enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction) lastAction_ = enter.dropAction();
        }
        // What the enter took stands until the move says otherwise.
        if (lastAction_ != Qt::IgnoreAction && (offered_ & lastAction_)) {
            move.setDropAction(lastAction_);
            move.accept();
        }
        QApplication::sendEvent(window, &move);
        lastAction_ = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        return move.isAccepted();
    }

    // Releases the button where the pointer is: the target's action, or IgnoreAction when
    // nothing took the drop there.
    Qt::DropAction Release(Qt::KeyboardModifiers mods = {}) {
        if (!window_) return Qt::IgnoreAction;
        if (lastAction_ == Qt::IgnoreAction) {
            Leave();
            return Qt::IgnoreAction;
        }
        QDropEvent drop(pos_, offered_, data_, Qt::NoButton, mods);
        QWindow* window = window_;
        window_ = nullptr;
        QApplication::sendEvent(window, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

private:
    void Leave() {
        QDragLeaveEvent leave;
        QWindow* window = window_;
        window_ = nullptr;
        if (window) QApplication::sendEvent(window, &leave);
    }

    const QMimeData* data_;
    Qt::DropActions offered_;
    QPointer<QWindow> window_;
    QPoint pos_;
    Qt::DropAction lastAction_ = Qt::IgnoreAction;
};

// While alive, every drag our views start runs fn in place of the platform's loop; fn gets
// the drag and the actions it offers and returns the drop's action.
class ScopedDragResponder {
public:
    explicit ScopedDragResponder(platform::DragResponder fn) { platform::SetDragResponder(std::move(fn)); }
    ~ScopedDragResponder() { platform::SetDragResponder({}); }
    ScopedDragResponder(const ScopedDragResponder&) = delete;
    ScopedDragResponder& operator=(const ScopedDragResponder&) = delete;
};

} // namespace testsupport
