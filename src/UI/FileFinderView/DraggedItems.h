#pragma once
// What a drag carries, read once per drag: its paths, and what deciding a drop target needs
// of them (the paths themselves, the folders they lie in, and the device and inode of each).
// A target is then decided in steps that grow with its own depth, never with the drag's
// size, and each target once. A big drag is read on the work pool: until it is read no
// target takes it, and the owner hears when it is.
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>

class DraggedItems {
public:
    // Reads the paths at once.
    explicit DraggedItems(const QStringList& paths);
    // The drag's file URLs; a list longer than kReadAtOnce is read on the work pool and
    // ready() runs on the main thread when it is, unless the reading was dropped first.
    static std::shared_ptr<DraggedItems> Read(const QMimeData* data, std::function<void()> ready);
    // The file paths of data's URL list.
    static QStringList PathsOf(const QMimeData* data);
    ~DraggedItems();
    DraggedItems(const DraggedItems&) = delete;
    DraggedItems& operator=(const DraggedItems&) = delete;

    static constexpr qsizetype kReadAtOnce = 1000;

    // This drag's data (the same object for the whole drag).
    bool Carries(const QMimeData* data) const { return data && data == data_; }
    bool IsReady() const { return facts_ != nullptr; }
    // Empty until ready.
    const QStringList& Paths() const;
    // Known once ready: no item holds or repeats another (the rows of one folder).
    bool Outermost() const { return facts_ && facts_->outermost; }
    // True when any of the items may not be dropped into destination: itself, inside
    // itself, already in it, or the same folders reached under other paths. Not ready: true.
    bool Refuses(const QString& destination) const;

    using FileId = std::pair<uint64_t, uint64_t>;  // device, inode
    struct Facts {
        QStringList paths;
        QSet<QString> items;    // without trailing separators
        QSet<QString> parents;
        std::set<FileId> itemIds;
        std::set<FileId> parentIds;
        bool outermost = false;   // the paths of one folder, each once
    };
    // Null when stopped.
    static std::shared_ptr<const Facts> ReadFacts(const QStringList& paths, std::stop_token stop = {});

private:
    DraggedItems() = default;
    bool Decide(const QString& dest) const;

    QPointer<const QMimeData> data_;
    std::shared_ptr<const Facts> facts_;
    std::stop_source stop_;   // ends a reading on the work pool
    mutable QHash<QString, bool> refused_;  // per target, once ready
};
