// Delayed progress: panels appear only for work still running after its delay.
#include "UI/FileFinderView/FileCopyProgressPanel.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/ProgressThrottle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Timing.h"

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stop_token>
#include <unistd.h>

using platform::timing::Ms;

namespace {

// One RunWithDelayedProgress call, shared by the main thread and its task.
struct CopyRun {
    QPointer<QWidget> window;
    QString title;
    std::unique_ptr<FileFinderView::FileCopyProgressPanel> panel;
    platform::CancellationSource cancel;
    platform::CancellationSource cancelAfterFile;
    QPointer<QTimer> delay;
    std::function<void()> completion;
    ProgressThrottle throttle{platform::timing::kCopyProgressThrottle};  // read and written by the task only
};

QTimer* OneShot(QObject* owner, double seconds) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(Ms(seconds));
    return timer;
}

// Test seam for kill and quit tests: with CORVALUME_TEST_PAUSE="FD:BYTES:FILES", the first
// report that has reached both counts writes one byte to FD and then waits until its run is
// cancelled, or told to stop after the current file, so a test can signal the process or
// press a button at a known point of a copy. Unset, it is inert.
void PauseForTests(int64_t doneBytes, int32_t doneFiles, const platform::CancellationSource& run,
                   const platform::CancellationSource& afterFile) {
    struct At { int fd = -1; long long bytes = 0; int files = 0; };
    static const At at = [] {
        At a;
        if (const char* v = std::getenv("CORVALUME_TEST_PAUSE"))
            if (std::sscanf(v, "%d:%lld:%d", &a.fd, &a.bytes, &a.files) != 3) a.fd = -1;
        return a;
    }();
    static std::atomic<bool> fired{false};
    if (at.fd < 0 || doneBytes < at.bytes || doneFiles < at.files || fired.exchange(true)) return;
    const char byte = 'p';
    if (::write(at.fd, &byte, 1) != 1) return;
    std::mutex m;
    std::condition_variable_any wake;
    // Made before the lock is taken: it runs at once when the button was already pressed.
    const std::stop_callback onAfterFile(afterFile.Token(), [&] {
        { std::lock_guard hold(m); }
        wake.notify_all();
    });
    std::unique_lock lock(m);
    wake.wait(lock, run.Token(), [&] { return afterFile.IsCancelled(); });
}

void Discard(QTimer*& timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

QWidget* FileFinderView::ProgressWindow() const { return isWindow() ? nullptr : window(); }

void FileFinderView::RunWithDelayedProgress(const QString& title, FileOpWork work, std::function<void()> completion) {
    auto run = std::make_shared<CopyRun>();
    run->window = ProgressWindow();
    run->title = title;
    run->completion = std::move(completion);
    const std::weak_ptr<CopyRun> weak = run;

    QTimer* delay = OneShot(this, platform::timing::kCopyProgressDelay);
    run->delay = delay;
    connect(delay, &QTimer::timeout, this, [weak] {
        auto r = weak.lock();
        if (!r || !r->window) return;
        auto cancel = [weak] { if (auto s = weak.lock()) s->cancel.Cancel(); };
        auto cancelAfterFile = [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->cancelAfterFile.Cancel();
            if (s->panel) s->panel->MarkCancelAfterFilePending();
        };
        r->panel = std::make_unique<FileCopyProgressPanel>(r->title, r->window, cancel, cancelAfterFile);
    });
    delay->start();

    QPointer<FileFinderView> self(this);
    platform::WorkPool().Run([self, run, work = std::move(work)] {
        // Quitting waits a moment for this, so a cancelled copy can remove its partial target.
        platform::OperationGuard inFlight;
        const ProgressReporter report = [self, run](int64_t doneBytes, int64_t totalBytes, int32_t doneFiles, int32_t totalFiles,
                                                    const QString& name) {
            PauseForTests(doneBytes, doneFiles, run->cancel, run->cancelAfterFile);
            if (!run->throttle.Pass()) return;
            platform::PostToMain([self, run, doneBytes, totalBytes, doneFiles, totalFiles, name] {
                if (self && run->panel) run->panel->Update(doneBytes, totalBytes, doneFiles, totalFiles, name);
            });
        };
        const std::function<bool()> cancelAfterFile = [run] { return run->cancelAfterFile.IsCancelled(); };
        try {
            work(report, run->cancel.Token(), cancelAfterFile);
        } catch (const OperationCancelled&) {
        } catch (const std::exception& e) {
            platform::Log(QStringLiteral("File op error: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            platform::Log(QStringLiteral("File op error: unknown failure"));
        }
        platform::PostToMain([self, run] {
            // The timer goes first, so no panel can appear after the work has ended.
            if (run->delay) {
                run->delay->stop();
                run->delay->deleteLater();
            }
            run->panel.reset();
            if (self && run->completion) run->completion();
        });
    });
}

QString FileFinderView::FolderDisplayName(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/') --end;
    const QString trimmed = path.left(end);
    const QString name = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? path : name;
}

void FileFinderView::StartFolderLoadProgress(const QString& path, std::function<void()> cancel) {
    const QString name = FolderDisplayName(path);
    DismissFolderLoadProgress();
    FolderLoadPath = path;
    QPointer<QWidget> window = ProgressWindow();
    FolderLoadTimer = OneShot(this, platform::timing::kFolderLoadProgressDelay);
    connect(FolderLoadTimer, &QTimer::timeout, this, [this, window, name, cancel = std::move(cancel)] {
        Discard(FolderLoadTimer);
        if (!window) return;
        // Cancel stops the scan, which then never completes: the panel goes with it.
        auto onCancel = [this, cancel] {
            if (cancel) cancel();
            DismissFolderLoadProgress();
        };
        FolderLoadPanel = new FileOpProgressPanel(QStringLiteral("Opening \"") + name + QStringLiteral("\"…"), window, onCancel);
    });
    FolderLoadTimer->start();
}

void FileFinderView::DismissFolderLoadProgress() {
    Discard(FolderLoadTimer);
    // Safe from the panel's own Cancel button: the panel's widgets are deleted later.
    delete FolderLoadPanel;
    FolderLoadPanel = nullptr;
    FolderLoadPath.clear();
}

void FileFinderView::StartScanProgress(bool right, const ScanSnapshot& snapshot) {
    Pane& pane = PaneFor(right);
    const bool blankSearch = snapshot.Search.trimmed().isEmpty();
    const bool filtering = !blankSearch || !snapshot.Types.count(FileTypeFilter::All) || snapshot.Date != 0 || snapshot.Size != 0;
    Discard(pane.SearchProgressTimer);
    // Cancel stops whichever scan of the pane is running when it is pressed; a stopped scan
    // never completes, so its panel goes at once.
    QPointer<FileFinderView> self(this);
    auto cancel = [self, right] {
        if (!self) return;
        Pane& p = self->PaneFor(right);
        if (p.ScanCancellation) p.ScanCancellation->Cancel();
    };
    if (!filtering) {
        StartFolderLoadProgress(snapshot.Folder, cancel);
        return;
    }
    QPointer<QWidget> window = ProgressWindow();
    const QString message = blankSearch ? QStringLiteral("Filtering…") : QStringLiteral("Searching…");
    pane.SearchProgressTimer = OneShot(this, platform::timing::kFilteredScanProgressDelay);
    connect(pane.SearchProgressTimer, &QTimer::timeout, this, [this, right, window, message, cancel] {
        Pane& p = PaneFor(right);
        Discard(p.SearchProgressTimer);
        if (!window) return;
        delete p.SearchProgressPanel;
        p.SearchProgressPanel = new FileOpProgressPanel(message, window, [this, right, cancel] {
            cancel();
            DismissPaneSearchProgress(right);
        });
    });
    pane.SearchProgressTimer->start();
}

void FileFinderView::DismissScanProgress(bool right, const platform::CancellationSource* scan) {
    Pane& pane = PaneFor(right);
    if (scan && pane.ScanCancellation.get() != scan) return;
    DismissPaneSearchProgress(right);
    if (!FolderLoadPath.isNull() && FolderLoadPath == pane.Folder) DismissFolderLoadProgress();
}
