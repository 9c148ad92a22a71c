// Quick Look: the preview window opened on a snapshot of the active pane's file rows. While it
// is open the arrow keys step through the snapshot and the outline's selection follows.
#include <QApplication>
#include <QKeyEvent>

#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/QuickLookSource.h"
#include "UI/QuickLookPanel.h"

namespace {

// Installed on the application while the panel is open: Up/Left and Down/Right step through
// the snapshot whatever the modifiers; other keys pass on.
class QuickLookKeyFilter : public QObject {
public:
    QuickLookKeyFilter(FileFinderView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool overrideCheck = event->type() == QEvent::ShortcutOverride;
        if (event->type() != QEvent::KeyPress && !overrideCheck) return false;
        if (!view_->QuickLookVisible()) {
            // Closed by its own means: the next key takes the monitor away.
            view_->RemoveQLKeyMonitor();
            return false;
        }
        int delta = 0;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: delta = -1; break;
        case Qt::Key_Down:
        case Qt::Key_Right: delta = +1; break;
        default: return false;
        }
        // Menu shortcuts on arrows (Alt+Up, Ctrl+Up, Alt+Left, ...) would run before the key
        // press: claiming the key here makes it arrive as a key press instead.
        event->accept();
        if (!overrideCheck) view_->NavigateQL(delta);
        return true;
    }

private:
    FileFinderView* view_;
};

QuickLookPanel* Panel(const QPointer<QWidget>& w) { return static_cast<QuickLookPanel*>(w.data()); }

} // namespace

bool FileFinderView::QuickLookVisible() const { return QuickLookPanelWindow && QuickLookPanelWindow->isVisible(); }

std::pair<QStringList, int> FileFinderView::QuickLookList() const {
    const FileOutlineView* outline = ActiveOutline();
    QStringList paths;
    int start = -1;
    const std::vector<int> selected = outline->SelectedRows();
    for (int row = 0; row < outline->NumberOfRows(); ++row) {
        const NodePtr node = outline->ItemAtRow(row);
        if (!node || node->IsParentLink || node->Info.isDir) continue;
        if (start < 0 && std::binary_search(selected.begin(), selected.end(), row)) start = int(paths.size());
        paths << node->Path();
    }
    return {paths, start < 0 ? 0 : start};
}

void FileFinderView::MenuQuickLook() {
    const auto [paths, index] = QuickLookList();
    if (!paths.isEmpty()) ToggleQuickLook(paths, index);
}

void FileFinderView::ToggleQuickLook(const QStringList& paths, int index) {
    if (QuickLookVisible()) {
        QuickLookPanelWindow->hide();
        RemoveQLKeyMonitor();
        return;
    }
    if (paths.isEmpty() || index < 0 || index >= paths.size()) return;
    QuickLookUrls = paths;
    QuickLookIndex = index;
    if (!QuickLookDataSource) QuickLookDataSource = std::make_shared<QuickLookSource>();
    QuickLookDataSource->Items = {paths[index]};
    if (!QuickLookPanelWindow) QuickLookPanelWindow = new QuickLookPanel(window());
    Panel(QuickLookPanelWindow)->ShowFile(paths[index]);
    QuickLookPanelWindow->show();
    QuickLookPanelWindow->raise();
    QuickLookPanelWindow->activateWindow();
    InstallQLKeyMonitor();
}

void FileFinderView::InstallQLKeyMonitor() {
    RemoveQLKeyMonitor();
    QuickLookKeyMonitor = new QuickLookKeyFilter(this);
    qApp->installEventFilter(QuickLookKeyMonitor);
}

void FileFinderView::RemoveQLKeyMonitor() {
    if (!QuickLookKeyMonitor) return;
    qApp->removeEventFilter(QuickLookKeyMonitor);
    // It may be the filter that is running right now.
    QuickLookKeyMonitor->deleteLater();
    QuickLookKeyMonitor = nullptr;
}

void FileFinderView::NavigateQL(int delta) {
    if (QuickLookUrls.isEmpty() || !QuickLookDataSource) return;
    const int next = std::clamp(QuickLookIndex + delta, 0, int(QuickLookUrls.size()) - 1);
    if (next == QuickLookIndex) return;
    QuickLookIndex = next;
    QuickLookDataSource->Items = {QuickLookUrls[next]};
    if (QuickLookPanelWindow) Panel(QuickLookPanelWindow)->ShowFile(QuickLookUrls[next]);
    SyncOutlineToQL();
}

void FileFinderView::SyncOutlineToQL() {
    if (QuickLookIndex < 0 || QuickLookIndex >= QuickLookUrls.size()) return;
    const QString& path = QuickLookUrls[QuickLookIndex];
    FileOutlineView* outline = ActiveOutline();
    for (int row = 0; row < outline->NumberOfRows(); ++row) {
        const NodePtr node = outline->ItemAtRow(row);
        if (node && node->Path() == path) {
            outline->SelectRows({row});
            outline->ScrollRowToVisible(row);
            return;
        }
    }
}

void FileFinderView::UpdateQuickLookToFile(const QString& path) {
    if (!QuickLookVisible() || !QuickLookDataSource) return;
    const int position = int(QuickLookUrls.indexOf(path));
    if (position < 0 || position == QuickLookIndex) return;
    QuickLookIndex = position;
    QuickLookDataSource->Items = {path};
    Panel(QuickLookPanelWindow)->ShowFile(path);
}
