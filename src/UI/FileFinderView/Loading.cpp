// Folder loading, the parent step, opening rows and the pending selection.
#include <QPointer>
#include <QTimer>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Launch.h"
#include "platform/Path.h"
#include "platform/Timing.h"

void FileFinderView::LoadFolder(bool right, const QString& path, bool addToHistory) {
    Pane& pane = PaneFor(right);
    if (addToHistory) {
        // A new entry drops the forward history; the same folder twice gives two entries.
        if (pane.HistoryIndex < pane.History.size() - 1) pane.History.erase(pane.History.begin() + pane.HistoryIndex + 1, pane.History.end());
        pane.History.push_back(path);
        pane.HistoryIndex = int32_t(pane.History.size() - 1);
    }
    InvalidateThumbTasks();
    pane.ThumbnailCache.clear();
    pane.ThumbnailsInFlight.clear();
    pane.FolderSizes.clear();
    pane.Folder = path;
    pane.PendingScrollToTop = true;
    if (right) Settings::SetRightFolder(path);
    if (!right) RestoreColumnLayout();
    StartPaneWatcher(right);
    Rescan(right);
    // A filtered scan arms only its own "Searching…" panel; the folder still gets "Opening".
    if (FolderLoadPath != path) {
        StartFolderLoadProgress(path, [self = QPointer<FileFinderView>(this), right] {
            if (self && self->PaneFor(right).ScanCancellation) self->PaneFor(right).ScanCancellation->Cancel();
        });
    }
    UpdatePathBar();
}

void FileFinderView::ReloadTable() {
    left_.Outline->ReloadData();
    if (DualPane) right_.Outline->ReloadData();
}

void FileFinderView::ApplyPendingSelect(bool right, const FoundSelection* found) {
    Pane& pane = PaneFor(right);
    const bool scrollToTop = pane.PendingScrollToTop;
    pane.PendingScrollToTop = false;
    FileOutlineView* outline = pane.Outline;
    const int rows = outline->NumberOfRows();
    outline->FirstRowsIn();
    // Work ending in the pane that is not active selects its rows there, but the keys stay
    // with the active pane: they would otherwise act on one pane while the commands act on
    // the other.
    auto focus = [&] {
        if (right == IsRightActive() && window() && window()->isVisible()) outline->setFocus(Qt::OtherFocusReason);
    };
    // A path selection is applied again by every reload within its hold, then forgotten.
    // Applying one kind restarts only that kind's hold.
    auto restartHold = [&](bool paths) {
        QTimer*& slot = paths ? PendingSelectPathsTimer : PendingSelectTimer;
        if (slot) {
            slot->stop();
            slot->deleteLater();
        }
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer, paths] {
            QTimer*& held = paths ? PendingSelectPathsTimer : PendingSelectTimer;
            if (held != timer) return;
            if (paths) PendingSelectPaths.reset();
            else PendingSelectPath.reset();
            held = nullptr;
            timer->deleteLater();
        });
        slot = timer;
        timer->start(platform::timing::Ms(platform::timing::kPendingSelectionHold));
    };

    if (SelectFirstRowPending && PendingSelectRight == right) {
        SelectFirstRowPending = false;
        if (rows > 0) {
            outline->SelectRows({0});
            outline->ScrollRowToVisible(0);
            focus();
        }
        return;
    }
    // What the scan found answers only for the rows it searched, still shown.
    const bool scanned = found && found->Rows == rows && (rows == 0 || outline->ItemAtRow(0).get() == found->First);
    if (PendingSelectPath && PendingSelectRight == right) {
        int match = -1;
        if (scanned && found->Path == PendingSelectPath) match = found->PathRow;
        else
            for (int r = 0; r < rows && match < 0; ++r)
                if (outline->ItemAtRow(r)->Path() == *PendingSelectPath) match = r;
        if (match >= 0) {
            outline->SelectRows({match});
            outline->ScrollRowToVisible(match);
            focus();
            restartHold(false);
            return;
        }
    }
    if (PendingSelectPaths && PendingSelectPathsRight == right) {
        std::vector<int> matches;
        if (scanned && found->Paths == PendingSelectPaths) matches = found->PathsRows;
        else
            for (int r = 0; r < rows; ++r)
                if (PendingSelectPaths->contains(outline->ItemAtRow(r)->Path())) matches.push_back(r);
        if (!matches.empty()) {
            outline->SelectRows(matches);
            outline->ScrollRowToVisible(matches.front());
            focus();
            restartHold(true);
            return;
        }
    }
    if (scrollToTop && rows > 0) outline->ScrollRowToVisible(0);
}

void FileFinderView::GoToParent(bool right) {
    const QString folder = PaneFor(right).Folder;
    if (folder.isEmpty()) return;
    const QString parent = platform::ParentPath(folder);
    if (parent.isEmpty() || parent == folder) return;
    SelectFirstRowPending = true;
    PendingSelectRight = right;
    LoadFolder(right, parent, true);
}

void FileFinderView::OpenSelectedFile(QObject* sender) {
    const bool right = sender && sender == right_.Outline;
    FileOutlineView* outline = PaneFor(right).Outline;
    const int row = outline->SelectedRow();
    if (row < 0) return;
    const NodePtr node = outline->ItemAtRow(row);
    if (!node) return;
    if (node->IsParentLink || node->Info.isDir) {
        LoadFolder(right, node->Path(), true);
        return;
    }
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::OpenWithDefault;
    request.target = node->Path();
    platform::Launch(request);
}
