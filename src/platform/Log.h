#pragma once
// Diagnostic log: message with the calling function, file and line. Silent in Release
// builds, standard error in Debug builds; a sink (tests) sees every call.
#include <QString>
#include <functional>
#include <source_location>

namespace platform {

struct LogRecord {
    QString message;
    QString function;
    QString file;
    int line = 0;
};

void Log(const QString& message, std::source_location where = std::source_location::current());
// Replaces the sink; pass nullptr to remove it. Returns the previous sink.
std::function<void(const LogRecord&)> SetLogSink(std::function<void(const LogRecord&)> sink);

} // namespace platform
