#pragma once
// Threads: work posted to the main thread, the named pools, cancellation and quitting.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <stop_token>

namespace platform {

// Queues fn on the main thread's event loop, also when called on the main thread, so it
// runs after the current unit of work. fn is dropped when context is destroyed first.
void PostToMain(QObject* context, std::function<void()> fn);
// The same with the application object as context.
void PostToMain(std::function<void()> fn);
bool IsMainThread();

// A bounded pool of worker threads. Slow work never waits on another task of the same pool.
class WorkerPool {
public:
    WorkerPool(const char* name, int threads);
    ~WorkerPool();
    // Tasks of a higher priority start before waiting ones of a lower priority.
    void Run(std::function<void()> task, int priority = 0);
    // Whether the calling thread is running a task of this pool.
    bool RunsCallingThread() const;
    // For tests and shutdown: waits until the queue is empty; false on time-out.
    bool WaitForDone(std::chrono::milliseconds timeout);
    int ActiveCount() const;
private:
    QThreadPool pool_;
};

WorkerPool& ScanPool();      // pane scans
WorkerPool& WorkPool();      // file operations, sizes, counts, checksums, conversion, zip waits
WorkerPool& WalkPool();      // go-to walks, hover renders
WorkerPool& ThumbnailGate(); // one slot, first in first out; big picture decodes take it too (Thumbnailer.h)

// Wraps std::stop_source: cancel, token, is-cancelled. Never reused: replace it instead.
// Every live source is known to the quit registry, which cancels them all at quit.
class CancellationSource {
public:
    CancellationSource();
    ~CancellationSource();
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;
    void Cancel();
    std::stop_token Token() const { return source_.get_token(); }
    bool IsCancelled() const { return source_.stop_requested(); }
private:
    std::stop_source source_;
    quint64 id_;
};

// Marks a file operation in flight: at quit the process waits a short while for these
// to remove their partial targets after cancellation.
class OperationGuard {
public:
    OperationGuard();
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;
};

namespace quit {
// Cancels every live cancellation source.
void CancelAll();
// Waits up to timeout for running file operations to finish; true when none is left.
bool WaitForOperations(std::chrono::milliseconds timeout);
int LiveSources();
int RunningOperations();
} // namespace quit

} // namespace platform
