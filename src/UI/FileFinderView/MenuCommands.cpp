// Entry points the main menu and the palette reach on the active pane.
#include <QMetaObject>

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"

void FileFinderView::MenuSelectAll() {
    if (QWidget* editor = FocusedTextEditor()) {
        QMetaObject::invokeMethod(editor, "selectAll");
        return;
    }
    ActiveOutline()->SelectAllEntries();
}

// One item is renamed in place; several files go to batch rename, which this build does not
// have yet, so that case does nothing.
void FileFinderView::MenuRename() {
    const NodeList nodes = ActiveSelectedNodes();
    if (nodes.size() == 1) {
        RenameItem(nodes.front(), IsRightActive());
        return;
    }
    // Several items: their files go to batch rename, which needs at least two.
    NodeList files;
    for (const NodePtr& node : nodes)
        if (!node->Info.isDir) files.push_back(node);
    if (files.size() >= 2) ShowBatchRename(files, IsRightActive());
}

void FileFinderView::MenuRefresh() {
    Rescan(IsRightActive());
}

void FileFinderView::MenuSwitchPane() {
    if (!DualPane) return;
    const bool right = !IsRightActive();
    FileOutlineView* target = PaneFor(right).Outline;
    if (window()) target->setFocus(Qt::TabFocusReason);
    RightPaneActive = right;
    SyncFilterUIToPane(right);
    target->SelectFirstRowIfNone();
}
