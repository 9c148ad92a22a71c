#include "UI/FailureReport.h"

#include "UI/Alert.h"
#include "platform/Log.h"

void FailureList::Add(const QString& name, const QString& reason) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(name, reason);
}

bool FailureList::Empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

QStringList FailureList::Lines() const {
    std::lock_guard lock(mutex_);
    QStringList lines;
    lines.reserve(qsizetype(items_.size()));
    for (const auto& [name, reason] : items_) lines << name + QStringLiteral(": ") + reason;
    return lines;
}

void ShowFailures(const QString& message, const FailureList& failures) {
    const QStringList lines = failures.Lines();
    if (lines.isEmpty()) return;
    for (const QString& line : lines) platform::Log(message + QLatin1Char(' ') + line);
    Alert alert;
    alert.MessageText = message;
    alert.InformativeText = lines.join(QLatin1Char('\n'));
    alert.Style = platform::Warning;
    alert.Run();
}
