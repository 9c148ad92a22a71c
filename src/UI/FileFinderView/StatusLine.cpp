// The status line along the bottom and the Total Size sheet.
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/TotalSizeSheet.h"

#include <QLabel>

namespace {
QString Counted(int n, const char* one, const char* many) {
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}
} // namespace

QString FileFinderView::TotalSizeCountText(int files, int folders) {
    QStringList parts;
    if (files != 0) parts << Counted(files, "file", "files");
    if (folders != 0) parts << Counted(folders, "folder", "folders");
    return parts.join(QStringLiteral(", "));
}

std::pair<int, int> FileFinderView::CountFilesAndFolders(const NodeList& roots, const ChildrenMap& children) {
    int files = 0, folders = 0;
    auto count = [&](const NodeList& rows) {
        for (const NodePtr& node : rows) {
            if (!node->Info.isDir) ++files;
            else if (!node->IsParentLink) ++folders;
        }
    };
    count(roots);
    for (const auto& [folder, rows] : children) count(rows);
    return {files, folders};
}

void FileFinderView::UpdateStatus(bool right) {
    const Pane& pane = PaneFor(right);
    // Rows of folders expanded once still count after they were collapsed, until the next scan.
    const auto [files, folders] = CountFilesAndFolders(pane.RootNodes, pane.ChildrenCache);
    SetStatusCounts(right, files, folders);
}

void FileFinderView::SetStatusCounts(bool right, int files, int folders) {
    // Both parts are always there, a zero count in the plural.
    PaneFor(right).StatusText = Counted(files, "file", "files") + QStringLiteral(", ") + Counted(folders, "folder", "folders");
    RefreshStatusLabel();
}

int FileFinderView::CountSelectedItems(FileOutlineView* outline) const {
    if (!outline) return 0;
    // From the selection's ranges: a million selected rows are still a few ranges.
    int n = 0;
    for (const auto& [top, bottom] : outline->SelectedRanges()) n += bottom - top + 1;
    if (outline->FirstEntryRow() == 1 && outline->IsRowSelected(0)) --n;
    return n;
}

void FileFinderView::RefreshStatusLabel() {
    const bool right = IsRightActive();
    const Pane& pane = PaneFor(right);
    const int selected = CountSelectedItems(pane.Outline);
    const QString text = selected > 1 ? QString::number(selected) + QStringLiteral(" selected · ") + pane.StatusText : pane.StatusText;
    if (StatusLabel) StatusLabel->setText(text);
}

void FileFinderView::ShowTotalSizeSheet(const NodeList& nodes) {
    QWidget* window = ProgressWindow();
    if (!window) return;
    TotalSizeSheet::Open(nodes, window);
}
