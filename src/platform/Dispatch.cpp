/*
 * Provides queued posting to the main thread and fixed-size named thread pools that record which
 * pool the current thread is working for. A process-wide registry tracks every live stop_source
 * and counts file operations in flight. CancellationSource registers a copy of its stop_source
 * under a fresh id and removes it when destroyed. quit::CancelAll stops those copies, which share
 * stop state with the originals. OperationGuard raises the count, and its destructor lowers it and
 * wakes WaitForOperations.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {

void PostToMain(QObject* context, std::function<void()> fn) {
    // A null context drops fn without running it.
    if (!context) return;
    // Queued even on the main thread: the work runs after the current unit of work.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void PostToMain(std::function<void()> fn) {
    PostToMain(QCoreApplication::instance(), std::move(fn));
}

bool IsMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

WorkerPool::WorkerPool(const char* name, int threads) {
    pool_.setObjectName(QString::fromLatin1(name));
    pool_.setMaxThreadCount(threads);
    // Idle threads end after 30000 ms (30 s).
    pool_.setExpiryTimeout(30000);
}

WorkerPool::~WorkerPool() {
    // Work still queued at exit is abandoned; running work was cancelled by the quit registry.
    pool_.clear();
    // Waits at most 2000 ms for tasks still running.
    pool_.waitForDone(2000);
}

namespace {
// Each pool thread holds its own value, set only around a task, so RunsCallingThread answers per
// thread.
thread_local const WorkerPool* t_runningPool = nullptr;
}

void WorkerPool::Run(std::function<void()> task, int priority) {
    pool_.start(
        [this, task = std::move(task)] {
            t_runningPool = this;
            task();
            t_runningPool = nullptr;
        },
        priority);
}

bool WorkerPool::RunsCallingThread() const { return t_runningPool == this; }

bool WorkerPool::WaitForDone(std::chrono::milliseconds timeout) { return pool_.waitForDone(int(timeout.count())); }

int WorkerPool::ActiveCount() const { return pool_.activeThreadCount(); }

// Each pool is a function-local static built on first use; ThumbnailGate's single thread runs its
// tasks one at a time.
WorkerPool& ScanPool() { static WorkerPool p("ScanPool", 4); return p; }
WorkerPool& WorkPool() { static WorkerPool p("WorkPool", 4); return p; }
WorkerPool& WalkPool() { static WorkerPool p("WalkPool", 4); return p; }
WorkerPool& ThumbnailGate() { static WorkerPool p("ThumbnailGate", 1); return p; }

namespace {
struct Registry {
    std::mutex mutex;
    std::condition_variable opsDone;
    std::map<quint64, std::stop_source> sources;
    // Ids start at 1 and only grow, so a destructor erases exactly its own entry.
    quint64 nextId = 1;
    int operations = 0;
};
// Never destroyed: pool threads may still drop their sources while the process exits.
Registry& Reg() { static Registry* r = new Registry; return *r; }
} // namespace

CancellationSource::CancellationSource() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    id_ = r.nextId++;
    // The stored copy shares stop state with source_, so a stop requested through the registry
    // reaches every Token() already handed out.
    r.sources.emplace(id_, source_);
}

CancellationSource::~CancellationSource() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.sources.erase(id_);
}

void CancellationSource::Cancel() { source_.request_stop(); }

OperationGuard::OperationGuard() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    ++r.operations;
}

OperationGuard::~OperationGuard() {
    auto& r = Reg();
    {
        std::lock_guard lock(r.mutex);
        --r.operations;
    }
    // Notifies after releasing the lock, so a woken waiter can take it at once.
    r.opsDone.notify_all();
}

namespace quit {
void CancelAll() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    // The lock is held throughout, so a source cannot be erased while it is being stopped.
    for (auto& [id, s] : r.sources) s.request_stop();
}

bool WaitForOperations(std::chrono::milliseconds timeout) {
    auto& r = Reg();
    std::unique_lock lock(r.mutex);
    // The predicate guards against spurious wakeups and returns at once when the count is already
    // zero.
    return r.opsDone.wait_for(lock, timeout, [&] { return r.operations == 0; });
}

int LiveSources() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return int(r.sources.size());
}

int RunningOperations() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.operations;
}
} // namespace quit

} // namespace platform
