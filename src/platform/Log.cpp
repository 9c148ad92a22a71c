/*
 * Log turns each call into a record with the caller's function, file and line and hands it to the
 * sink set by SetLogSink; Debug builds also print it to standard error. Both functions share one
 * sink guarded by one mutex.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
// Never destroyed: pool threads may still log while the process exits.
std::mutex& SinkMutex() { static auto* m = new std::mutex; return *m; }
std::function<void(const LogRecord&)>& Sink() { static auto* s = new std::function<void(const LogRecord&)>; return *s; }
} // namespace

void Log(const QString& message, std::source_location where) {
    LogRecord r{message, QString::fromUtf8(where.function_name()), QString::fromUtf8(where.file_name()), int(where.line())};
    std::function<void(const LogRecord&)> sink;
    {
        std::lock_guard lock(SinkMutex());
        // The sink is copied under the lock and called after it is released, so a sink may itself
        // log or replace the sink without deadlocking.
        sink = Sink();
    }
    if (sink) sink(r);
#ifndef NDEBUG
    std::fprintf(stderr, "[corvalume] %s (%s, %s:%d)\n", qUtf8Printable(r.message), qUtf8Printable(r.function),
                 qUtf8Printable(r.file), r.line);
#endif
}

std::function<void(const LogRecord&)> SetLogSink(std::function<void(const LogRecord&)> sink) {
    std::lock_guard lock(SinkMutex());
    auto old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

} // namespace platform
