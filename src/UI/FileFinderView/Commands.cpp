// The accessors and the navigation entry point the shell and the view's own controls use.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"

std::optional<QString> FileFinderView::OtherPaneFolder() const {
    // Without dual pane there is no other pane, so the result is nullopt, not an empty folder.
    if (!DualPane) return std::nullopt;
    return PaneFor(!IsRightActive()).Folder;
}

QWidget* FileFinderView::FocusedTextEditor() const {
    QWidget* focus = QApplication::focusWidget();
    // Only a focused line, text, plain-text or spin-box editor in this view's own window is
    // returned; focus in another window gives null.
    if (!focus || !window() || focus->window() != window()) return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus))
        return focus;
    return nullptr;
}

std::vector<FileFinderView::NodePtr> FileFinderView::ActiveSelectedNodes() const {
    std::vector<NodePtr> nodes;
    const FileOutlineView* outline = ActiveOutline();
    for (const int row : outline->SelectedRows()) {
        NodePtr node = outline->ItemAtRow(row);
        // Rows without an item and the parent-folder row are skipped, so the list may be shorter
        // than the selection.
        if (node && !node->IsParentLink) nodes.push_back(std::move(node));
    }
    return nodes;
}

void FileFinderView::NavigateToFolder(const QString& path) {
    // Loads into the active pane, with history.
    LoadFolder(IsRightActive(), path, true);
}

void FileFinderView::FocusActivePane() {
    FileOutlineView* outline = ActiveOutline();
    if (window()) outline->setFocus(Qt::TabFocusReason);
    outline->SelectFirstRowIfNone();
}
