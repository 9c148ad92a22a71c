#pragma once
// The byte work of copy, move, duplicate and paste, and the permanent delete. Runs on a
// pool task; every entry point is safe against losing user data: targets are created
// without following links and without replacing anything, Replace goes through a
// temporary name, a move deletes its source only after a complete copy.
#include "UI/FailureReport.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace copyengine {

// Raised when the run's token is found cancelled; the runner swallows it.
struct OperationCancelled : std::exception {
    const char* what() const noexcept override { return "Operation cancelled"; }
};

// (done bytes, total bytes, done files, total files, name)
using Reporter = std::function<void(int64_t, int64_t, int32_t, int32_t, const QString&)>;

// The few threads of one operation, shared by its items and by the files of the folders
// among them (CopyEngineInternal.h).
namespace detail {
class Crew;
}

// Counters of one operation plus its reporter and cancellation. The copy calls add to the
// done values; the totals are only forwarded to the reporter. Several threads of the
// operation count at once: Advance takes one at a time, and reports under the same lock.
struct Progress {
    int64_t doneBytes = 0;
    int64_t totalBytes = 0;
    int32_t doneFiles = 0;
    int32_t totalFiles = 0;
    Reporter report;
    std::stop_token token;
    std::function<bool()> cancelAfterFile;   // true once "Cancel after this file" was pressed
    std::shared_ptr<FailureList> failures;   // every entry that failed or was skipped, with the reason
    std::shared_ptr<std::mutex> counting = std::make_shared<std::mutex>();
    // The operation's threads; null: a folder copy starts a few of its own once it has met
    // many files.
    detail::Crew* crew = nullptr;
    // order: the item's place in its request.
    void Fail(const QString& name, const QString& reason, int order = 0) const { if (failures) failures->Add(name, reason, order); }
    // Once the destination is full the whole operation stops, as it does for a cancel.
    bool Full() const { return failures && failures->Full(); }
    bool Stopping() const { return token.stop_requested() || Full(); }
    void Report(const QString& name) const { if (report) report(doneBytes, totalBytes, doneFiles, totalFiles, name); }
    // Counts files and bytes done and reports them.
    void Advance(int32_t files, int64_t bytes, const QString& name) {
        std::lock_guard lock(*counting);
        doneFiles += files;
        doneBytes += bytes;
        Report(name);
    }
};

enum class Existing {
    KeepBoth,   // a name taken at the moment of writing is replaced by the next free " copy" name
    Replace     // the existing file is replaced once the new one is whole; folders merge
};

struct CopyOptions {
    Existing existing = Existing::KeepBoth;
    bool preserve = false;   // keep permission bits and times, as mv does for a move across volumes
    bool discardIncomplete = false;   // a copy that is not whole takes away what it made (a move's copy)
    int order = 0;   // the item's place in its request: its failures are listed there
};

struct CopyResult {
    bool complete = false;   // every entry arrived; a move may delete its source only then
    QString target;          // where the item went (differs from the request when the name was taken meanwhile)
    bool sourceLeft = false; // a move copied the item whole but could not remove its source
    // A Replace onto a folder merged into it; brought then lists each entry it put into a
    // folder that was there, as (source, target), in the order placed.
    bool merged = false;
    std::vector<std::pair<QString, QString>> brought;
};

struct Totals {
    int64_t bytes = 0;
    int32_t files = 0;
};

// Bytes and files below a folder, hidden ones included, links not followed; an unreadable
// subfolder is skipped. Raises OperationCancelled.
Totals MeasureDirectory(const QString& folder, std::stop_token token);
// Bytes and files of one item: a folder's tree, a file's length, a link counts as a file of 0 bytes.
Totals MeasureItem(const QString& path, std::stop_token token);

// One file in 262144-byte steps with a report after each; a link is copied as a link.
// Cancellation removes the partial target and raises OperationCancelled; other failures
// remove the partial target, go to the log and return incomplete. A full destination is
// a stop: the item is taken away as for a cancel, listed with the reason, the list marked
// full, and OperationCancelled raised so the operation copies nothing more. The same holds
// for every copy and move below.
CopyResult CopyFileWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options = {});
// A folder tree, files before subfolders, "Cancel after this file" looked at before every entry.
// Past its first 64 files a tree's files are copied by a few threads at once; "Cancel after
// this file" then lets the files already started finish and starts no other.
CopyResult CopyDirWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options = {});
// Either of the two above, chosen by what is at source (not following a link).
CopyResult CopyItem(const QString& source, const QString& target, Progress& progress, const CopyOptions& options = {});

// Renames without replacing; across volumes (or onto a name taken with Replace) copies with
// permissions and times kept and deletes the source only when the copy is complete.
// Failures are logged with logPrefix and return incomplete; cancellation raises.
CopyResult MoveItem(const QString& source, const QString& target, Existing existing, Progress& progress, const QString& logPrefix,
                    int order = 0);

// Why an item must not go to target in this request (the reason alone), or empty: the
// target is the source itself (also through a link), lies inside the source folder, holds
// the source, or repeats an earlier item's target.
QString RefusalReason(const QString& source, const QString& target, const QSet<QString>& earlierTargets);

// One item of a request.
struct Item {
    QString source, target;
    Existing existing = Existing::KeepBoth;
    CopyResult result;   // how it ended: set once it was started
};

struct ItemsRequest {
    bool move = false;
    // Each target takes the first free " copy" name in its folder, given in item order
    // before any item starts, so items of one name get the names their order gives them.
    bool freeNames = false;
    // A source that is gone is left out; otherwise it ends the run before anything is copied.
    bool skipMissing = false;
    QString logPrefix;   // "Copy error: " and the like
    // Set: every item goes into this folder under its source's own name, and the caller
    // leaves each Item::target empty; the run fills it in. A paste of a million items makes
    // no target paths before the run.
    QString into = {};
};

// The items of one request. Each is looked at relative to its open folders (what it is, how
// much it holds, whether it is refused, its free name) and the totals are reported; then
// the items are copied (or moved) several at once on the operation's own few threads, which
// also copy the files of the folders among them. A stop (cancel, quit, a full destination)
// takes away every item in flight as a stopped item goes, keeps the finished ones and
// raises OperationCancelled; "Cancel after this file" lets the files started finish and
// starts no other. A move deletes a source only once its item arrived whole. Failures are
// listed under their item's place in the request.
void TransferItems(std::vector<Item>& items, const ItemsRequest& request, Progress& progress);

// Deletes a file, link or whole folder tree, descriptor-relative and never following a link
// out of the tree. Returns false with *error set on the first failure (the walk goes on).
bool DeleteTree(const QString& path, std::stop_token token, QString* error);

// Tests: fn is called on the copying thread as each file or link starts to be copied, with
// the source's name and the operation's stop, outside every lock, so a test can hold the
// copy there. Empty: none.
using FileStartHook = std::function<void(const QString& name, std::stop_token stop)>;
void SetFileStartHookForTests(FileStartHook fn);
// Tests: the same as each item of a list is looked at, before any of them is copied.
void SetLookHookForTests(FileStartHook fn);

// The first free path for name in folder: "name", then "base copy.ext", "base copy 3.ext", ...
QString UniquePath(const QString& folder, const QString& name);
// The candidate name for step n (2, 3, ...); the number 2 is never written.
QString CopyName(const QString& name, int n);

} // namespace copyengine
