#pragma once
// The search field. While it is being edited it keeps its own editing keys (select all,
// undo, copy, paste, word deletion) instead of letting them reach the window's commands.
#include <QLineEdit>
#include <functional>

class QKeyEvent;

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    // Keys a text field being edited keeps from the window's commands: select all, undo,
    // cut, copy, paste, word deletion and moves, Backspace and Delete.
    static bool IsEditingKey(const QKeyEvent* key);

    // Tab runs this instead of moving along the focus chain (when set).
    std::function<void()> OnTab;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
