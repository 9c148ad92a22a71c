/*
 * Keeps the field's editing keys from the window's commands. A ShortcutOverride for an editing key
 * is accepted, so that key comes back as an ordinary key press instead of firing a window
 * shortcut. Tab without Shift, Ctrl or Alt runs OnTab when it is set. Escape clears text that is
 * present.
 */
#include "UI/SearchField.h"

#include <QKeyEvent>

bool FileFinderView::SearchField::IsEditingKey(const QKeyEvent* key) {
    // The keypad flag is dropped so that keypad Delete and keypad arrows match like the main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    if (mods == Qt::ControlModifier)
        return k == Qt::Key_A || k == Qt::Key_Z || k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_X || k == Qt::Key_Backspace ||
               k == Qt::Key_Delete || k == Qt::Key_Left || k == Qt::Key_Right;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) return k == Qt::Key_Z || k == Qt::Key_Left || k == Qt::Key_Right;
    return mods == Qt::NoModifier && (k == Qt::Key_Backspace || k == Qt::Key_Delete);
}

FileFinderView::SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(true);
}

bool FileFinderView::SearchField::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && OnTab) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab with Shift, Ctrl or Alt falls through to the line edit's usual handling.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            OnTab();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && IsEditingKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void FileFinderView::SearchField::keyPressEvent(QKeyEvent* event) {
    // Escape empties a field holding text, as its clear button does: an edit of the user's.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !text().isEmpty()) {
        clear();
        // clear() emits only textChanged, so textEdited is sent here to report the clear as the
        // user's edit.
        Q_EMIT textEdited(text());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
