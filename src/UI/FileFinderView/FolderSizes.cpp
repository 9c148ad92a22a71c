// Folder sizes in the size column, and the pane-wide expand and collapse commands.
#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FolderWalk.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// One folder-size calculation, shared by the main thread and its task.
struct SizeRun {
    // Which pane the run belongs to; PaneFor(right) is looked up again on the main thread for each
    // result.
    bool right = false;
    QString folder;  // the pane's folder when the run started
    // Each row's node with its path taken at the start; the path keys FolderSizes and the
    // measuring counts, and the node finds the row to repaint.
    std::vector<std::pair<FileFinderView::NodePtr, QString>> rows;
    // Cancelled by the progress panel or by a pane that changed folder; the worker checks it
    // between folders and inside the walk.
    platform::CancellationSource cancel;
    // A guarded pointer, so the final step can tell whether the timer still exists before stopping
    // it.
    QPointer<QTimer> delay;
    // Created only if the delay timer fires while the run is still going; reset on the main thread
    // when it ends.
    std::unique_ptr<FileFinderView::FileOpProgressPanel> panel;
};

} // namespace

// A single folder gets no counter; otherwise done 3 of count 7 reads "Calculating folder sizes…
// (3/7)".
QString FileFinderView::FolderSizesProgressText(int done, int count) {
    if (count == 1) return QStringLiteral("Calculating folder size…");
    return QStringLiteral("Calculating folder sizes… (") + QString::number(done) + u'/' + QString::number(count) + u')';
}

// Sums the lengths of files at any depth; a stopped walk returns a partial sum, which the caller
// discards.
int64_t FileFinderView::DirectorySize(const QString& folder, const std::stop_token& token) {
    int64_t sum = 0;
    folderwalk::ForEachFile(folder, token, [&](int64_t bytes) { sum += bytes; });
    return sum;
}

// Collects folder rows and marks them as measuring, then measures them one by one on the work
// pool, posting each size to the main thread. A run the user did not start skips folders already
// sized or being measured; a user-started one measures them all again and gets a delayed progress
// panel.
void FileFinderView::CalculateAllFolderSizesInternal(bool right, bool userStarted) {
    Pane& pane = PaneFor(right);
    if (!pane.Outline) return;
    auto run = std::make_shared<SizeRun>();
    run->right = right;
    run->folder = pane.Folder;
    // Every shown row, top level and inside expanded folders alike.
    for (int row = 0, n = pane.Outline->NumberOfRows(); row < n; ++row) {
        const NodePtr item = pane.Outline->ItemAtRow(row);
        if (!item || !item->IsFolderRow()) continue;
        if (!userStarted && (pane.FolderSizes.contains(item->Path()) || FolderSizesMeasuring[right].contains(item->Path())))
            continue;
        run->rows.emplace_back(item, item->Path());
    }
    if (run->rows.empty()) return;
    const int count = int(run->rows.size());
    // Counts rather than flags: two runs can measure the same path, and each EndMeasuring takes
    // off one.
    for (const auto& [node, path] : run->rows) ++FolderSizesMeasuring[right][path];

    // The view may be destroyed while the worker runs; every posted step checks self first.
    QPointer<FileFinderView> self(this);
    if (userStarted) {
        QPointer<QWidget> window = ProgressWindow();
        auto* delay = new QTimer(this);
        delay->setSingleShot(true);
        run->delay = delay;
        // Weak, so the timer's connection does not keep the run alive once the worker and its
        // posts have released it.
        const std::weak_ptr<SizeRun> weak = run;
        connect(delay, &QTimer::timeout, this, [weak, window] {
            auto r = weak.lock();
            if (!r || !window) return;
            // Cancel only signals the token; the worker notices it between folders or inside the
            // walk.
            r->panel = std::make_unique<FileOpProgressPanel>(QStringLiteral("Calculating folder sizes…"), window, [weak] {
                if (auto s = weak.lock()) s->cancel.Cancel();
            });
        });
        // A run that ends within the delay never shows a panel, since the final step stops the
        // timer.
        delay->start(platform::timing::Ms(platform::timing::kFolderSizeProgressDelay));
    }

    platform::WorkPool().Run([self, run, count] {
        const std::stop_token token = run->cancel.Token();
        int done = 0;
        for (const auto& [node, path] : run->rows) {
            if (token.stop_requested()) break;
            const int64_t size = DirectorySize(path, token);
            // A folder cut short by Cancel would show a size that is too small: drop it.
            if (token.stop_requested()) break;
            // done counts finished folders in row order, so rows from index done onward are
            // exactly those left unmeasured when the loop exits.
            ++done;
            platform::PostToMain([self, run, node, path, size, done, count] {
                if (!self) return;
                // The path stops counting as measuring even when its result is dropped below.
                self->EndMeasuring(run->right, path);
                if (run->panel) run->panel->SetMessage(self->FolderSizesProgressText(done, count));
                Pane& pane = self->PaneFor(run->right);
                // The pane moved to another folder: its sizes map belongs to that folder now.
                if (pane.Folder != run->folder) {
                    // Cancelling ends the rest of the run; results already posted also see the
                    // changed folder and are dropped.
                    run->cancel.Cancel();
                    return;
                }
                pane.FolderSizes.insert(path, size);
                if (pane.Outline) {
                    // A node no longer shown gives a negative row and no repaint; its size is
                    // stored regardless.
                    const int row = pane.Outline->RowForItem(node.get());
                    auto* model = pane.Outline->DataSource();
                    if (row >= 0 && model)
                        Q_EMIT model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
                }
            });
        }
        // Runs on the main thread whether the loop finished or was cut short.
        platform::PostToMain([self, run, done] {
            // Folders the run did not get to are free for the next one.
            if (self)
                for (size_t i = size_t(done); i < run->rows.size(); ++i) self->EndMeasuring(run->right, run->rows[i].second);
            if (run->delay) {
                run->delay->stop();
                run->delay->deleteLater();
            }
            // Closes the panel if the timer had already shown it.
            run->panel.reset();
            // Only a pane still showing the run's folder is resorted with the new sizes.
            if (self && self->PaneFor(run->right).Folder == run->folder) self->ResortForFolderSizes(run->right);
        });
    });
}

// Takes one count off the path and erases it at zero, so a later automatic run can pick the path
// again.
void FileFinderView::EndMeasuring(bool right, const QString& path) {
    auto it = FolderSizesMeasuring[right].find(path);
    if (it != FolderSizesMeasuring[right].end() && --it.value() <= 0) FolderSizesMeasuring[right].erase(it);
}

// Cached child lists and the top level are sorted using the pane's sizes, with the ".." row held
// first. The outline is then reloaded, and selection and expansion are carried over by node
// identity.
void FileFinderView::ResortForFolderSizes(bool right) {
    if (SortKey != QLatin1String("size")) return;
    Pane& pane = PaneFor(right);
    for (auto& [folder, rows] : pane.ChildrenCache) rows = SortNodes(rows, SortKey, SortAscending, FoldersFirst, &pane.FolderSizes);
    NodePtr parentRow;
    NodeList rows;
    rows.reserve(pane.RootNodes.size());
    for (const NodePtr& node : pane.RootNodes) {
        if (node->IsParentLink) parentRow = node;
        else rows.push_back(node);
    }
    rows = SortNodes(rows, SortKey, SortAscending, FoldersFirst, &pane.FolderSizes);
    if (parentRow) rows.insert(rows.begin(), parentRow);
    pane.RootNodes = std::move(rows);

    FileOutlineView* outline = pane.Outline;
    if (!outline) return;
    NodeList selected;
    // Selection and expansion are captured as nodes before the reload, since row numbers change
    // with the new order.
    for (int row : outline->SelectedRows())
        if (NodePtr item = outline->ItemAtRow(row)) selected.push_back(std::move(item));
    QSet<const FsNode*> expanded;
    for (int row = 0, n = outline->NumberOfRows(); row < n; ++row)
        if (NodePtr item = outline->ItemAtRow(row); item && outline->IsItemExpanded(item.get())) expanded.insert(item.get());
    outline->ReloadData();
    // The rows are the same objects in a new order: open folders stay open, their children
    // shown in the new order too.
    outline->DataSource()->ExpandItems(expanded);
    std::vector<int> again;
    for (const NodePtr& item : selected) {
        const int row = outline->RowForItem(item.get());
        if (row >= 0) again.push_back(row);
    }
    // Rows ascending; the first selected row is scrolled into view.
    std::sort(again.begin(), again.end());
    outline->SelectRows(again, false);
    if (!again.empty()) outline->ScrollRowToVisible(again.front());
}

void FileFinderView::SetAlwaysCalculateFolderSizes(bool on) {
    AlwaysCalculateFolderSizes = on;
    Settings::SetAlwaysCalculateFolderSizes(on);
    if (!on) return;  // sizes already shown stay
    // Automatic runs: folders already sized or being measured are skipped.
    CalculateAllFolderSizesInternal(false, false);
    // The right pane is measured only in dual-pane mode.
    if (DualPane) CalculateAllFolderSizesInternal(true, false);
}

// Opens the Total Size sheet for every listed top-level item, the ".." row excluded; nothing opens
// for an empty listing.
void FileFinderView::ShowFolderSizeInternal(bool right) {
    NodeList rows;
    for (const NodePtr& node : PaneFor(right).RootNodes)
        if (!node->IsParentLink) rows.push_back(node);
    if (rows.empty()) return;
    ShowTotalSizeSheet(rows);
}

void FileFinderView::ExpandAllInternal(bool right) {
    Pane& pane = PaneFor(right);
    if (!pane.Outline) return;
    QSet<const FsNode*> open;
    for (const NodePtr& node : pane.RootNodes)
        if (node->IsFolderRow()) open.insert(node.get());
    pane.Outline->DataSource()->ExpandItems(open);
}

namespace {
bool IsLinkedFolder(const FileFinderView::FsNode& node) {
    // True only when the status is read and reports a link; an unreadable entry counts as not
    // linked.
    const auto st = platform::Stat(node.Path(), false);
    return st && st->isSymlink;
}
} // namespace

// Breadth first, one level at a time: each level's paths are prefetched together before their
// children are read, and every node visited, the starting level included, goes into the result.
// Linked subfolders are neither added nor entered.
QSet<const FileFinderView::FsNode*> FileFinderView::FoldersBelow(std::vector<const FsNode*> level, bool right) {
    QSet<const FsNode*> found;
    while (!level.empty()) {
        std::vector<QString> paths;
        paths.reserve(level.size());
        for (const FsNode* node : level) paths.push_back(node->Path());
        PrefetchChildren(paths, right);
        std::vector<const FsNode*> below;
        for (const FsNode* node : level) {
            found.insert(node);
            for (const NodePtr& child : GetChildren(node->Path(), right))
                if (child->IsFolderRow() && !IsLinkedFolder(*child)) below.push_back(child.get());
        }
        level = std::move(below);
    }
    return found;
}

void FileFinderView::ExpandAllRecursiveInternal(bool right) {
    Pane& pane = PaneFor(right);
    if (!pane.Outline) return;
    // A linked folder is listed like a folder, but walking into it could go round a loop
    // for ever or leave the tree: it stays closed. Every folder to open is found first; the
    // rows are then built once for all of them.
    std::vector<const FsNode*> top;
    for (const NodePtr& node : pane.RootNodes)
        if (node->IsFolderRow() && !IsLinkedFolder(*node)) top.push_back(node.get());
    pane.Outline->DataSource()->ExpandItems(FoldersBelow(std::move(top), right));
}

void FileFinderView::CollapseAllInternal(bool right) {
    if (FileOutlineView* outline = PaneFor(right).Outline) outline->DataSource()->CollapseAll();
}
