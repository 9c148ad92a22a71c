// Trash and permanent delete.
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "UI/FailureAlert.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"
#include "platform/Trash.h"

#include <cerrno>

namespace {

constexpr QChar DQ = u'"';

// One Trash or delete run, shared by the main thread and its task.
struct RemovalRun {
    QStringList paths;
    QString message;
    QPointer<QWidget> window;
    std::unique_ptr<FileFinderView::FileOpProgressPanel> panel;
    QPointer<QTimer> delay;
    platform::CancellationSource cancel;
    std::pair<std::optional<QString>, bool> pending;
    // The rows the person picked, in which pane when known, and whether a pane showed any of them.
    QStringList picked;
    std::optional<bool> pickedRight;
    bool shown = false;
    // Written by the task, read by the completion after the task ended.
    QSet<QString> gone;
    std::vector<std::pair<QString, QString>> trashed;
    QStringList noTrash;
    FailureList failures;
};

// The system's reason of an error text that starts with the item's own path.
QString ReasonFor(const QString& path, const QString& error) {
    const QString lead = path + QStringLiteral(": ");
    return error.startsWith(lead) ? error.mid(lead.size()) : error;
}

// True when path, or a folder it lies in, is in the set.
bool WithinAny(QString path, const QSet<QString>& set) {
    if (set.isEmpty()) return false;
    for (;;) {
        if (set.contains(path)) return true;
        const QString parent = platform::ParentPath(path);
        if (parent.isEmpty() || parent == path) return false;
        path = parent;
    }
}

// Picks the rows to select once the run is over: what the person picked and is still there
// keeps the selection, so the next command acts on it again; only when every picked row is
// gone does the neighbour chosen at the start take it.
void SelectAfterRemoval(FileFinderView& view, const RemovalRun& run) {
    QSet<QString> stayed;
    for (const QString& path : run.picked)
        if (!WithinAny(path, run.gone)) stayed.insert(path);
    const auto& [neighbour, right] = run.pending;
    if (stayed.isEmpty()) {
        if (neighbour) {
            view.PendingSelectPath = neighbour;
            view.PendingSelectRight = right;
        }
        return;
    }
    // The neighbour set at the start would win over the rows that stayed.
    if (neighbour && view.PendingSelectPath == neighbour && view.PendingSelectRight == right) view.PendingSelectPath.reset();
    if (!run.shown) return;
    view.PendingSelectPaths = stayed;
    view.PendingSelectPathsRight = right;
}

} // namespace

// Runs perItem over the paths on a pool task with a panel after 0.5 s; itemText(i, n) is the
// panel text while item i of n is worked on; completion runs on the main thread. The task
// first drops the paths another one holds: that reads the disk, so not here.
static void StartRemovalRun(FileFinderView* view, const std::shared_ptr<RemovalRun>& run, std::function<QString(int, int)> itemText,
                            std::function<void(RemovalRun&, const QString&)> perItem, std::function<void(RemovalRun&)> completion) {
    const std::weak_ptr<RemovalRun> weak = run;
    auto* delay = new QTimer(view);
    delay->setSingleShot(true);
    delay->setInterval(platform::timing::Ms(platform::timing::kTrashProgressDelay));
    run->delay = delay;
    QObject::connect(delay, &QTimer::timeout, view, [weak] {
        auto r = weak.lock();
        if (!r || !r->window) return;
        r->panel = std::make_unique<FileFinderView::FileOpProgressPanel>(r->message, r->window, [weak] {
            if (auto s = weak.lock()) s->cancel.Cancel();
        });
    });
    delay->start();

    QPointer<FileFinderView> self(view);
    platform::WorkPool().Run([self, run, itemText, perItem, completion] {
        platform::OperationGuard inFlight;
        run->paths = FileFinderView::OutermostItems(run->paths, run->cancel.Token());
        for (int i = 0; i < run->paths.size(); ++i) {
            if (run->cancel.IsCancelled()) break;
            const QString text = itemText(i, int(run->paths.size()));
            platform::PostToMain([run, text] {
                if (run->panel) run->panel->SetMessage(text);
            });
            perItem(*run, run->paths[i]);
        }
        platform::PostToMain([self, run, completion] {
            if (run->delay) {
                run->delay->stop();
                run->delay->deleteLater();
            }
            if (run->panel) run->panel->Dismiss();
            run->panel.reset();
            if (self) completion(*run);
        });
    });
}

static QStringList PathsOf(const FileFinderView::NodeList& rows) {
    QStringList paths;
    for (const auto& row : rows)
        if (row && !row->IsParentLink) paths << row->Path();
    return paths;
}

// The pane whose rows these are: each pane lists rows of its own.
static std::optional<bool> PaneOfRows(const FileFinderView& view, const FileFinderView::NodeList& rows) {
    for (bool right : {false, true}) {
        if (right && !view.DualPane) break;
        if (!rows.empty() && view.PaneFor(right).Outline->RowForItem(rows.front().get()) >= 0) return right;
    }
    return std::nullopt;
}

// Notes what the person picked and chooses the neighbour to select if all of it goes.
static void StartRemovalSelection(FileFinderView& view, RemovalRun* run, const QStringList& picked, std::optional<bool> pickedRight) {
    run->picked = picked;
    run->pickedRight = pickedRight;
    // Rows inside a removed folder that were picked too are not the one to select next.
    run->pending = view.SetPendingSelectAfterDelete(picked, pickedRight);
    const QSet<QString> set(picked.begin(), picked.end());
    FileFinderView::FileOutlineView* outline = view.PaneFor(run->pending.second).Outline;
    for (int r = 0; r < outline->NumberOfRows() && !run->shown; ++r) run->shown = set.contains(outline->ItemAtRow(r)->Path());
}

void FileFinderView::MoveToTrash(const NodeList& rows) {
    const QStringList selected = PathsOf(rows);
    if (selected.isEmpty()) return;
    auto run = std::make_shared<RemovalRun>();
    run->paths = selected;
    StartRemovalSelection(*this, run.get(), selected, PaneOfRows(*this, rows));
    run->message = selected.size() == 1 ? QStringLiteral("Moving to Trash…") : QStringLiteral("Moving items to Trash…");
    run->window = ProgressWindow();
    const QString single = run->message;
    auto itemText = [single](int i, int count) {
        return count == 1 ? single : QStringLiteral("Moving item %1 of %2 to Trash…").arg(i + 1).arg(count);
    };
    auto perItem = [](RemovalRun& r, const QString& path) {
        const platform::TrashResult result = platform::MoveToTrash(path);
        if (result.status == platform::TrashResult::Trashed) {
            r.trashed.emplace_back(path, result.trashedPath);
            r.gone.insert(path);
        } else if (result.status == platform::TrashResult::NoTrash) r.noTrash << path;
        else {
            platform::Log(QStringLiteral("Trash error: ") + result.error);
            r.failures.Add(platform::FileName(path), ReasonFor(path, result.error));
        }
    };
    QPointer<FileFinderView> self(this);
    StartRemovalRun(this, run, itemText, perItem, [self](RemovalRun& r) {
        FileFinderView* view = self.data();
        if (!r.trashed.empty()) view->LastFileOperation = FileOperationRecord{r.trashed, true};
        SelectAfterRemoval(*view, r);
        view->RefreshFilter();
        if (view->DualPane) view->RefreshRight();
        ShowFailures(QStringLiteral("Some items couldn't be moved to the Trash."), r.failures);
        if (!r.noTrash.isEmpty() && !r.cancel.IsCancelled()) view->PromptPermanentDelete(r.noTrash, r.pickedRight);
    });
}

std::pair<std::optional<QString>, bool> FileFinderView::SetPendingSelectAfterDelete(const QStringList& paths, std::optional<bool> pickedRight) {
    const QSet<QString> set(paths.begin(), paths.end());
    const bool first = pickedRight.value_or(false);
    for (bool right : {first, !first}) {
        if (right && !DualPane) continue;
        FileOutlineView* outline = PaneFor(right).Outline;
        std::vector<int> rows;
        for (int r = 0; r < outline->NumberOfRows(); ++r) {
            const NodePtr node = outline->ItemAtRow(r);
            if (node && set.contains(node->Path())) rows.push_back(r);
        }
        if (rows.empty()) continue;
        std::optional<QString> candidate = NextSurvivingPath(outline, rows.back() + 1, +1, set);
        if (!candidate) candidate = NextSurvivingPath(outline, rows.front() - 1, -1, set);
        if (candidate) {
            PendingSelectPath = candidate;
            PendingSelectRight = right;
        }
        return {candidate, right};
    }
    return {std::nullopt, false};
}

std::optional<QString> FileFinderView::NextSurvivingPath(FileOutlineView* outline, int64_t row, int step, const QSet<QString>& paths) {
    for (; row >= 0 && row < outline->NumberOfRows(); row += step) {
        const NodePtr node = outline->ItemAtRow(int(row));
        // A row inside a folder that goes goes with it.
        if (node && !node->IsParentLink && !WithinAny(node->Path(), paths)) return node->Path();
    }
    return std::nullopt;
}

void FileFinderView::PromptPermanentDelete(const QStringList& paths, std::optional<bool> pickedRight) {
    platform::ModalAlert alert;
    alert.SetStyle(platform::Critical);
    const bool one = paths.size() == 1;
    alert.SetMessageText(one ? DQ + platform::FileName(paths.front()) + DQ + QStringLiteral(" can't be moved to the Trash.")
                             : QStringLiteral("%1 items can't be moved to the Trash.").arg(paths.size()));
    alert.SetInformativeText(QStringLiteral("The volume doesn't have a Trash. Do you want to delete ") +
                             (one ? QStringLiteral("it") : QStringLiteral("them")) +
                             QStringLiteral(" permanently? This can't be undone."));
    alert.AddButton(QStringLiteral("Delete"));
    alert.AddButton(QStringLiteral("Cancel"));
    if (alert.Run() == platform::kFirstButtonReturn) PermanentlyDelete(paths, pickedRight);
}

void FileFinderView::PermanentlyDelete(const QStringList& requested, std::optional<bool> pickedRight) {
    if (requested.isEmpty()) return;
    auto run = std::make_shared<RemovalRun>();
    run->paths = requested;
    StartRemovalSelection(*this, run.get(), requested, pickedRight);
    run->message = requested.size() == 1 ? QStringLiteral("Deleting…") : QStringLiteral("Deleting items…");
    run->window = ProgressWindow();
    const QString single = run->message;
    auto itemText = [single](int i, int count) {
        return count == 1 ? single : QStringLiteral("Deleting item %1 of %2…").arg(i + 1).arg(count);
    };
    auto perItem = [](RemovalRun& r, const QString& path) {
        if (!platform::Stat(path, false)) {
            r.gone.insert(path);
            return;
        }
        QString why;
        try {
            if (copyengine::DeleteTree(path, r.cancel.Token(), &why)) r.gone.insert(path);
            else {
                platform::Log(QStringLiteral("Delete error for ") + DQ + path + DQ + QStringLiteral(": ") + why);
                r.failures.Add(platform::FileName(path), ReasonFor(path, why));
            }
        } catch (const copyengine::OperationCancelled&) {
        }
    };
    QPointer<FileFinderView> self(this);
    StartRemovalRun(this, run, itemText, perItem, [self](RemovalRun& r) {
        FileFinderView* view = self.data();
        SelectAfterRemoval(*view, r);
        view->RefreshFilter();
        if (view->DualPane) view->RefreshRight();
        ShowFailures(QStringLiteral("Some items couldn't be deleted."), r.failures);
    });
}
