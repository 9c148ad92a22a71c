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

void FileFinderView::UpdateStatus(bool right) {
    Pane& pane = PaneFor(right);
    int files = 0, folders = 0;
    auto count = [&](const NodeList& rows) {
        for (const NodePtr& node : rows) {
            if (!node->Info.isDir) ++files;
            else if (!node->IsParentLink) ++folders;
        }
    };
    count(pane.RootNodes);
    // Rows of folders expanded once still count after they were collapsed, until the next scan.
    for (const auto& [folder, rows] : pane.ChildrenCache) count(rows);
    // Both parts are always there, a zero count in the plural.
    pane.StatusText = Counted(files, "file", "files") + QStringLiteral(", ") + Counted(folders, "folder", "folders");
    RefreshStatusLabel();
}

int FileFinderView::CountSelectedItems(FileOutlineView* outline) const {
    if (!outline) return 0;
    int n = 0;
    for (int row : outline->SelectedRows()) {
        const NodePtr item = outline->ItemAtRow(row);
        if (item && !item->IsParentLink) ++n;
    }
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
