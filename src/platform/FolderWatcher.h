#pragma once
// Watches the entries directly inside one folder (not recursive), and the path to it. All
// watchers of the process share one inotify descriptor, because a user may only open 128 of
// them, and one reader thread that delivers the callbacks.
#include <QString>
#include <functional>
#include <cstdint>
#include <memory>

namespace platform {

class FolderWatcher {
public:
    // Starts watching at once; the callback runs on the thread that read the events (the
    // reader thread, or one in CatchUp), at most once per batch of events read together,
    // with the batch's number: numbers grow, and are shared by every watcher of the process.
    // nullptr (and *err) when the folder cannot be watched. May be called on any thread.
    static std::unique_ptr<FolderWatcher> Create(const QString& folder, std::function<void(uint64_t batch)> onChange,
                                                 int* err = nullptr);
    static std::unique_ptr<FolderWatcher> Create(const QString& folder, std::function<void()> onChange,
                                                 int* err = nullptr);
    // After the destructor returns the callback is not running and never runs again.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const QString& Folder() const { return folder_; }
    // Watches whatever folder is now at the path when it is not the one watched: the kernel
    // ends a watch with the folder (deleted, or moved away and another made in its place),
    // and a folder above it may be deleted, moved away or made again too, which the callback
    // hears of. While the path is broken the nearest folder that exists waits for the missing
    // name. Call it before listing the folder, so no change after the listing goes unseen.
    // True when the folder now at the path is watched.
    bool Rearm();
    // Reads and hands on every event the kernel holds now, and returns the number of the last
    // batch read: any change made before this call reaches the callback with a number no
    // greater. Whoever lists the folder after calling it has seen every change so numbered.
    uint64_t CatchUp();

    struct Subscription;

private:
    FolderWatcher(QString folder, std::shared_ptr<Subscription> sub);
    QString folder_;
    std::shared_ptr<Subscription> sub_;
};

} // namespace platform
