#pragma once
// The failed and skipped items of one operation, gathered from any thread; at its end the
// GUI shows them in one warning alert (UI/FailureAlert.h), so no failure stays in the log alone.
#include <QString>
#include <QStringList>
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

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, QString>> items_;
};
