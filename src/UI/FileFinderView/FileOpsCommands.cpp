// The entry points of the file operations for the menus and the palette. A text field being
// edited keeps its own editing commands.
#include <QMetaObject>

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"

void FileFinderView::MenuDuplicate() {
    const NodeList nodes = ActiveSelectedNodes();
    if (!nodes.empty()) DuplicateItems(nodes);
}

void FileFinderView::MenuCopy() {
    // When a text editor has focus, the copy is sent to that editor's own "copy" slot by name and
    // the file selection is left alone; only otherwise is the active outline's selection copied.
    if (QWidget* editor = FocusedTextEditor()) {
        QMetaObject::invokeMethod(editor, "copy");
        return;
    }
    CopySelectionToClipboard(ActiveOutline(), false);
}

void FileFinderView::MenuPaste() {
    if (QWidget* editor = FocusedTextEditor()) {
        // The paste goes to the focused editor's own slot, so text pasted into a field never lands
        // as files in a folder.
        QMetaObject::invokeMethod(editor, "paste");
        return;
    }
    PasteFromClipboard(IsRightActive());
}

void FileFinderView::MenuCopyFullPath() {
    const NodeList nodes = ActiveSelectedNodes();
    if (nodes.empty()) return;
    QStringList paths;
    for (const NodePtr& node : nodes) paths << node->Path();
    // Paths are joined one per line, so two picked rows give "/a/x\n/a/y".
    platform::Pasteboard::General().WriteText(paths.join(u'\n'));
}

void FileFinderView::MenuMoveToTrash() {
    // Ctrl+Backspace in a text field deletes a word there, never files.
    if (FocusedTextEditor()) return;
    const NodeList nodes = ActiveSelectedNodes();
    if (!nodes.empty()) MoveToTrash(nodes);
}

void FileFinderView::MenuCopyToOtherPane() {
    // With no folder in the other pane (an empty optional), copying does nothing, even when rows
    // are picked.
    const std::optional<QString> other = OtherPaneFolder();
    if (!other) return;
    const NodeList nodes = ActiveSelectedNodes();
    if (!nodes.empty()) CopyNodesTo(nodes, *other);
}

void FileFinderView::MenuMoveToOtherPane() {
    const std::optional<QString> other = OtherPaneFolder();
    if (!other) return;
    const NodeList nodes = ActiveSelectedNodes();
    if (!nodes.empty()) MoveNodesTo(nodes, *other);
}

void FileFinderView::MenuOpenInTerminal() {
    const QString folder = ActiveFolder();
    // An empty active folder, or a path that is not a folder, opens no terminal.
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return;
    OpenFolderInTerminal(folder);
}
