/*
 * A press starts a single-shot hold timer and shows the button pressed. If the timer fires first,
 * HoldFired shows the history menu and sets MenuShown, so the release then does nothing. If the
 * release comes first, it stops the timer and runs ClickAction. StopTimer keeps at most one hold
 * timer alive.
 */
#include "UI/FileFinderView/NavHistoryButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "platform/Timing.h"

FileFinderView::NavHistoryButton::NavHistoryButton(QWidget* parent) : QToolButton(parent) {}

void FileFinderView::NavHistoryButton::mousePressEvent(QMouseEvent* event) {
    // The base press is not run: the button decides on release whether it was a click.
    event->accept();
    // The press is consumed even when disabled or not left, but then no timer starts.
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    MenuShown = false;
    StopTimer();
    HoldTimer = new QTimer(this);
    HoldTimer->setSingleShot(true);
    connect(HoldTimer, &QTimer::timeout, this, &NavHistoryButton::HoldFired);
    HoldTimer->start(platform::timing::Ms(platform::timing::kHistoryHold));
    setDown(true);
}

void FileFinderView::NavHistoryButton::HoldFired() {
    StopTimer();
    MenuShown = true;
    setDown(false);
    QMenu* menu = MenuProvider ? MenuProvider() : nullptr;
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu opens under the button's bottom-left corner and deletes itself when closed.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void FileFinderView::NavHistoryButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    StopTimer();
    setDown(false);
    if (!MenuShown && isEnabled() && ClickAction) {
        // The action may rebuild the path bar, which retires this button.
        const auto action = ClickAction;
        action();
    }
}

void FileFinderView::NavHistoryButton::StopTimer() {
    if (!HoldTimer) return;
    HoldTimer->stop();
    // deleteLater is used because HoldFired reaches this from the timer's own timeout.
    HoldTimer->deleteLater();
    HoldTimer = nullptr;
}
