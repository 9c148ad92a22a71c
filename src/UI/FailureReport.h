#pragma once
// The failed and skipped items of one operation, gathered from any thread; at its end the
// GUI shows them in one warning alert (UI/FailureAlert.h), so no failure stays in the log alone.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class FailureList {
public:
    // name is what the person knows the item by (usually its file name); reason is the
    // system's text ("No space left on device"). order: the item's place in its request,
    // for operations that work on several items at once.
    void Add(const QString& name, const QString& reason, int order = 0);
    bool Empty() const;
    // One "name: reason" line per failure, in item order, and within an item in the order
    // they happened.
    QStringList Lines() const;
    // The failures listed for the item at order.
    int Count(int order) const;
    // The destination volume is full (or over its quota): the operation stops as a cancel
    // would, and its alert says so. reason is the system's text; the first one is kept.
    void MarkFull(const QString& reason);
    bool Full() const { return full_; }
    QString FullReason() const;

private:
    mutable std::mutex mutex_;
    struct Item {
        int order;
        QString name, reason;
    };
    std::vector<Item> items_;
    std::atomic<bool> full_{false};
    QString fullReason_;
};

// Whether a system error means the destination volume has no room left.
bool IsVolumeFull(int err);
