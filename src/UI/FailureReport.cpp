/*
 * Holds failures behind one mutex so that any thread may add them. Lines copies the items under
 * the lock and sorts and formats the copy outside it, so building the text never blocks a thread
 * that is adding.
 */
#include "UI/FailureReport.h"

#include <algorithm>
#include <cerrno>

void FailureList::Add(const QString& name, const QString& reason, int order) {
    std::lock_guard lock(mutex_);
    items_.push_back({order, name, reason});
}

bool FailureList::Empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

QStringList FailureList::Lines() const {
    std::vector<Item> items;
    {
        std::lock_guard lock(mutex_);
        items = items_;
    }
    // stable_sort keeps the order of adding among equal orders: adds with orders 2, 1, 2 come out
    // as the 1, then both 2s in the order they were added.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    QStringList lines;
    lines.reserve(qsizetype(items.size()));
    for (const Item& item : items) lines << item.name + QStringLiteral(": ") + item.reason;
    return lines;
}

int FailureList::Count(int order) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(items_.begin(), items_.end(), [order](const Item& item) { return item.order == order; }));
}

void FailureList::MarkFull(const QString& reason) {
    std::lock_guard lock(mutex_);
    if (full_) return;
    fullReason_ = reason;
    // fullReason_ is set before full_ under the lock, while Full reads the atomic without locking.
    full_ = true;
}

QString FailureList::FullReason() const {
    std::lock_guard lock(mutex_);
    return fullReason_;
}

bool IsVolumeFull(int err) { return err == ENOSPC || err == EDQUOT; }
