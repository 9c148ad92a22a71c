/*
 * A checkbox that sends Tab and Shift+Tab to the OnTab and OnShiftTab callbacks instead of moving
 * focus, and clicks on a fresh Space press.
 */
#include "UI/FocusableCheckButton.h"

#include <QKeyEvent>

FileFinderView::FocusableCheckButton::FocusableCheckButton(const QString& title, QWidget* parent) : QCheckBox(title, parent) {
    setFocusPolicy(Qt::StrongFocus);
}

bool FileFinderView::FocusableCheckButton::event(QEvent* event) {
    // Tab never reaches keyPressEvent: the widget's event() hands it to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held, so both are tested
        // before plain Tab. Returning true consumes the key even when the callback is null.
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && shift)) {
            if (OnShiftTab) OnShiftTab();
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            if (OnTab) OnTab();
            return true;
        }
    }
    return QCheckBox::event(event);
}

void FileFinderView::FocusableCheckButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so that holding Space clicks only once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}
