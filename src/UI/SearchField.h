#pragma once
// The search field. While it is being edited it keeps its own editing keys (select all,
// undo, copy, paste, word deletion) instead of letting them reach the window's commands.
#include <QLineEdit>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    // Tab runs this instead of moving along the focus chain (when set).
    std::function<void()> OnTab;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
