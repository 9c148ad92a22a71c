#pragma once
// The failed and skipped items of one operation, gathered from any thread; at its end the
// GUI shows them in one warning alert (UI/FailureAlert.h), so no failure stays in the log alone.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class FailureList {
public:
    // name is what the person knows the item by (usually its file name); reason is the
    // system's text ("No space left on device").
    void Add(const QString& name, const QString& reason);
    bool Empty() const;
    // One "name: reason" line per failure, in the order they happened.
    QStringList Lines() const;
    // The destination volume is full (or over its quota): the operation stops as a cancel
    // would, and its alert says so. reason is the system's text; the first one is kept.
    void MarkFull(const QString& reason);
    bool Full() const { return full_; }
    QString FullReason() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, QString>> items_;
    std::atomic<bool> full_{false};
    QString fullReason_;
};

// Whether a system error means the destination volume has no room left.
bool IsVolumeFull(int err);
