// Keeping each pane current: one non-recursive watcher per pane, a debounce on the main
// thread, then a full rescan of that pane.
#include "UI/FileFinderView/FileFinderView.h"

#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/Dispatch.h"
#include "platform/FolderWatcher.h"
#include "platform/Timing.h"
#include "platform/Volumes.h"

namespace {
// What a pane's watcher heard that the main thread has not taken yet. A copy into the folder
// brings a batch of events every few files; one post at a time goes to the main thread, and
// batches read meanwhile only raise the number it takes.
struct HeardBatches {
    std::atomic<uint64_t> last{0};
    std::atomic<bool> posted{false};

    void Heard(uint64_t batch) {
        for (uint64_t seen = last.load(); seen < batch && !last.compare_exchange_weak(seen, batch);) {
        }
    }
};
} // namespace

void FileFinderView::StartPaneWatcher(bool right) {
    const QString path = PaneFor(right).Folder;
    PaneFor(right).Watcher.reset();
    QPointer<FileFinderView> self(this);
    // Adding a watch can wait on the file system; the main thread never does.
    platform::ScanPool().Run([self, right, path] {
        if (path.isEmpty() || IsNetworkPath(path)) return;
        auto heard = std::make_shared<HeardBatches>();
        std::shared_ptr<platform::FolderWatcher> watcher = platform::FolderWatcher::Create(path, [self, right, heard](uint64_t batch) {
            heard->Heard(batch);
            if (heard->posted.exchange(true)) return;
            platform::PostToMain([self, right, heard] {
                // Cleared before the number is read: a batch heard after this gets a post of its own.
                heard->posted.store(false);
                if (self) self->PaneFsChanged(right, heard->last.load());
            });
        });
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

bool FileFinderView::ScanHasSeen(bool right, uint64_t batch) const {
    const Pane& pane = PaneFor(right);
    return pane.Coverage && pane.ScanCancellation && !pane.ScanCancellation->IsCancelled() && pane.Coverage->Covers(batch);
}

void FileFinderView::OnPaneFsChange(const QPointer<FileFinderView>& view, bool right, std::optional<uint64_t> batch) {
    platform::PostToMain([view, right, batch] {
        if (view) view->PaneFsChanged(right, batch);
    });
}

void FileFinderView::PaneFsChanged(bool right, std::optional<uint64_t> batch) {
    namespace timing = platform::timing;
    Pane& pane = PaneFor(right);
    // Events the newest scan has already seen (a rescan at an operation's end, started
    // before the events of its last files reached the main thread) ask for nothing.
    if (batch) {
        pane.WatchHeard = std::max(pane.WatchHeard, *batch);
        if (ScanHasSeen(right, *batch)) return;
    }
    pane.WatchWaiting = std::max(pane.WatchWaiting, batch.value_or(UINT64_MAX));
    if (!pane.WatchDebounceTimer) {
        pane.WatchDebounceTimer = new QTimer(this);
        pane.WatchDebounceTimer->setSingleShot(true);
        FileFinderView* v = this;
        connect(pane.WatchDebounceTimer, &QTimer::timeout, v, [v, right] {
            Pane& waiting = v->PaneFor(right);
            waiting.WatchFirstPending.reset();
            // A rescan started meanwhile lists the folder after every change waiting.
            if (v->ScanHasSeen(right, std::exchange(waiting.WatchWaiting, 0))) return;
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
}

bool FileFinderView::IsNetworkPath(const QString& path) { return platform::IsNetworkPath(path); }
