#pragma once
// The freedesktop.org Trash: the home trash for items on its device, else the volume's
// $topdir/.Trash/$uid (sticky, not a link) or $topdir/.Trash-$uid.
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct TrashResult {
    enum Status {
        Trashed,   // trashedPath holds where the item is now
        NoTrash,   // the volume has no usable trash and none can be made there
        Failed     // anything else (gone, no permission, read-only volume, ...); error says why
    };
    Status status = Failed;
    QString trashedPath;
    QString error;
};

// Writes the .trashinfo first (never replacing one), then renames the item into files/
// without replacing anything. A link is trashed as the link.
TrashResult MoveToTrash(const QString& path);

// After an item was taken back out of a trash: removes its .trashinfo. Does nothing for a
// path that is not inside a trash's files/ folder.
void ForgetTrashInfo(const QString& trashedPath);

// Removes the .trashinfo records of items taken back out of a trash on threads of its own,
// behind the caller: a record's removal mostly waits on the disk, and several of them
// overlap. A record goes only after Forget was called for its item, and few ever wait, so
// Finish (and the destructor) returns soon once the caller stops: no item that is back keeps
// its record, and an item never put back keeps its own.
class TrashInfoRemover {
public:
    TrashInfoRemover() = default;
    ~TrashInfoRemover() { Finish(); }
    TrashInfoRemover(const TrashInfoRemover&) = delete;
    TrashInfoRemover& operator=(const TrashInfoRemover&) = delete;
    // The item at trashedPath is back: its record goes. Records are handed over a few at a
    // time; waits while too many are waiting.
    void Forget(const QString& trashedPath);
    // Returns once every record handed over is removed; later ones are removed at once.
    void Finish();

private:
    static constexpr int kThreads = 8;
    static constexpr size_t kBatch = 32;
    static constexpr size_t kMaxWaitingBatches = 8;
    using Batch = std::vector<QString>;
    void HandOver();
    void Work();
    Batch batch_;   // the caller's, not yet handed over
    std::mutex m_;
    std::condition_variable wake_, room_;
    std::deque<Batch> queue_;
    std::vector<std::thread> threads_;
    int busy_ = 0;
    bool finishing_ = false;
};

// The home trash folder ($XDG_DATA_HOME/Trash).
QString HomeTrashPath();

} // namespace platform
