// Keeping each pane current: one non-recursive watcher per pane, a debounce on the main
// thread, then a full rescan of that pane.
#include "UI/FileFinderView/FileFinderView.h"

#include <QTimer>
#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/FolderWatcher.h"
#include "platform/Timing.h"
#include "platform/Volumes.h"

void FileFinderView::StartPaneWatcher(bool right) {
    const QString path = PaneFor(right).Folder;
    PaneFor(right).Watcher.reset();
    QPointer<FileFinderView> self(this);
    // Adding a watch can wait on the file system; the main thread never does.
    platform::ScanPool().Run([self, right, path] {
        if (path.isEmpty() || IsNetworkPath(path)) return;
        std::shared_ptr<platform::FolderWatcher> watcher =
            platform::FolderWatcher::Create(path, [self, right] { OnPaneFsChange(self, right); });
        if (!watcher) return; // missing, unreadable or refused: the pane is simply not kept current
        platform::PostToMain([self, right, path, watcher]() mutable {
            // A slow start must not install a watcher for a folder the pane has already left.
            if (!self || self->PaneFor(right).Folder != path) return;
            self->PaneFor(right).Watcher = std::move(watcher);
        });
    });
}

namespace {
// A folder that keeps changing is rescanned at most once per this many times its rescan.
constexpr int kRescansApart = 10;
} // namespace

void FileFinderView::OnPaneFsChange(const QPointer<FileFinderView>& view, bool right) {
    platform::PostToMain([view, right] {
        if (!view) return;
        namespace timing = platform::timing;
        Pane& pane = view->PaneFor(right);
        if (!pane.WatchDebounceTimer) {
            pane.WatchDebounceTimer = new QTimer(view.data());
            pane.WatchDebounceTimer->setSingleShot(true);
            FileFinderView* v = view.data();
            connect(pane.WatchDebounceTimer, &QTimer::timeout, v, [v, right] {
                v->PaneFor(right).WatchFirstPending.reset();
                v->Rescan(right);
            });
        }
        // Every event restarts the wait, so a burst ends in one rescan after its last event;
        // a folder that never goes quiet is still rescanned once the longest wait is up. A
        // big folder waits ten times what its last rescan took, so rescans of a folder that
        // keeps growing (a long paste into it) stay a small share of the work.
        const auto now = std::chrono::steady_clock::now();
        if (!pane.WatchFirstPending) pane.WatchFirstPending = now;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *pane.WatchFirstPending);
        // A rescan still running has taken at least this long: the next one does not cut it off.
        auto took = pane.LastRescanTook;
        if (pane.RescanRunning && pane.RescanRunning == pane.ScanCancellation.get())
            took = std::max(took, std::chrono::duration_cast<std::chrono::milliseconds>(now - pane.RescanStarted));
        const auto longest = std::max(timing::Duration(timing::kWatcherMaxWait), kRescansApart * took);
        const auto left = longest - waited;
        const auto quiet = timing::Duration(timing::kWatcherDebounce);
        pane.WatchDebounceTimer->start(std::max(std::chrono::milliseconds(0), std::min(quiet, left)));
    });
}

bool FileFinderView::IsNetworkPath(const QString& path) { return platform::IsNetworkPath(path); }
