#include "UI/FailureReport.h"

#include <cerrno>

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

void FailureList::MarkFull(const QString& reason) {
    std::lock_guard lock(mutex_);
    if (full_) return;
    fullReason_ = reason;
    full_ = true;
}

QString FailureList::FullReason() const {
    std::lock_guard lock(mutex_);
    return fullReason_;
}

bool IsVolumeFull(int err) { return err == ENOSPC || err == EDQUOT; }
