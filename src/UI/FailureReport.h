#pragma once
// The failed and skipped items of one operation, gathered from any thread and shown at its
// end as one warning alert, so no failure stays in the log alone.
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

// Posts one warning alert with message (for example "Some items couldn't be copied."),
// the lines as informative text and an "OK" button; nothing when the list is empty.
// Each line also goes to the log.
void ShowFailures(const QString& message, const FailureList& failures);
