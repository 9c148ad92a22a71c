#pragma once
// Pieces shared by the copy engine's files: one operation's state, names, and the steps
// that make, name and remove entries descriptor-relative.
#include "UI/FileFinderView/CopyEngine.h"
#include "platform/Log.h"
#include "platform/Path.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace copyengine::detail {

using platform::UniqueFd;

// One step of copying and of progress reporting.
constexpr size_t kChunk = 262144;
// Attempts at a free name before giving up when others keep taking them.
constexpr int kNameAttempts = 1000;

struct Failure {
    QString text;
};

std::string Bytes(const QString& path);
QString Name(const std::string& bytes);
QString ErrorAt(const QString& what, int err);
mode_t CurrentUmask();
UniqueFd OpenParent(const QString& path, std::string& name);
std::pair<QString, QString> SplitName(const QString& name);
std::string TempName();
// CopyName of an encoded name, in its encoding.
std::string CopyNameBytes(std::string_view name, int n);
// The first free " copy" name for asked in the open folder; when asked is itself origin's
// step-n name (taken in a race), counting goes on from n + 1 rather than adding another
// " copy". err: 0, or what keeps us from knowing whether a name is free.
std::string UniqueNameAt(int dirFd, const std::string& asked, const std::string& origin, int& err);

// State of one copy call. A folder copy copies files on several threads at once: what
// they share is atomic or goes through Advance and Fail.
struct Walk {
    Walk(Progress& p, const CopyOptions& o) : progress(p), options(o) {}
    Progress& progress;
    CopyOptions options;
    std::atomic<bool> complete{true};
    dev_t rootDev = 0;   // the top target folder, never copied into itself
    ino_t rootIno = 0;
    std::atomic<bool> noTmpfile{false};   // the destination refused unnamed files: hidden names instead
    // Its files handed to the crew and not done yet (under the crew's lock), and whether the
    // crew kept one from starting: "Cancel after this file", or a stop.
    int filesInFlight = 0;
    std::atomic<bool> filesStopped{false}, filesCancelled{false};
    // In a merge into an existing folder: each entry this item put into a folder that was
    // there, in the order placed, so a stop can take exactly that away again and put back
    // what it replaced, and a move's undo can take back exactly what it brought.
    struct Placed {
        std::string src, dst;   // relative to the source's and the target's folders
        std::string aside;      // the hidden name the replaced entry waits under, or empty
    };
    std::vector<Placed> placed;
    bool merged = false;   // the top folder was there and is merged into
    // A merge met an entry of another kind in its way (a folder onto a file, a file onto a
    // folder): the item stops and the destination is put back as it was.
    std::atomic<bool> refused{false};

    // A cancel, or a full destination met by any thread of this copy.
    void CheckCancel() const {
        if (progress.Stopping()) throw OperationCancelled();
    }
    bool Stopping() const { return progress.Stopping(); }
    bool StopAfterFile() const { return progress.cancelAfterFile && progress.cancelAfterFile(); }
    void Advance(int32_t files, int64_t bytes, const QString& name) { progress.Advance(files, bytes, name); }
    // Logged, and kept for the end-of-operation alert with the system's reason.
    void Fail(const QString& prefix, const QString& name, const QString& reason) {
        complete = false;
        platform::Log(prefix + name + QStringLiteral(": ") + reason);
        progress.Fail(name, reason, options.order);
    }
    // A full destination stops the copy: the item as a whole is listed once it is taken away.
    void Fail(const QString& prefix, const QString& name, int err) {
        if (!IsVolumeFull(err)) return Fail(prefix, name, platform::ErrorText(err));
        complete = false;
        // The other threads stop before the log says why.
        progress.failures->MarkFull(platform::ErrorText(err));
        platform::Log(prefix + name + QStringLiteral(": ") + platform::ErrorText(err));
    }
    mode_t ModeFor(mode_t sourceMode) const {
        // New items never get more than the source allows; a move keeps the bits as mv does.
        return options.preserve ? (sourceMode & 07777) : (sourceMode & 0777 & ~CurrentUmask());
    }
};

inline const QString kFilePrefix = QStringLiteral("CopyFile error: ");
inline const QString kDirPrefix = QStringLiteral("CopyDir error: ");

void KeepTimes(int fd, const struct stat& st);
// Gives a finished entry its name (see CopyEngineFile.cpp); 0 or an errno. With replace and
// aside, the entry replaced is kept under the hidden name left in *aside (empty when there
// was none) instead of being destroyed.
int Place(int dstDir, int fd, const std::string& made, std::string& dstName, const std::string& origin, bool replace, bool isDir,
          std::string* aside = nullptr);
// Copies one regular file or link; dstName is updated to the name actually written. aside:
// as for Place, where the copy replaces an entry of a folder it merges into.
bool CopyFileAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, std::string* aside = nullptr);
// Removes a tree, never following a link. Returns false on the first failure. ours: the
// tree is what this copy made, so folders it already made read-only are opened up again.
bool RemoveAt(int dirFd, const std::string& name, std::stop_token token, QString& firstError, const QString& where, bool ours = false);
// Copies a folder tree (or, when srcName is not a folder, the one file or link).
bool CopyTreeAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName);

// The copy and the move of one item whose folders are open already; source and target are
// its paths, for names and messages. mode: what the source was found to be (0: not looked at).
CopyResult CopyItemAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, mode_t mode, const QString& source,
                      const QString& target, Progress& progress, const CopyOptions& options);
CopyResult MoveItemAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const struct stat& st,
                      const QString& source, const QString& target, Existing existing, Progress& progress, const QString& logPrefix,
                      int order);
// A folder and those above it, as (device, inode), climbing from an open folder.
using Ancestry = std::set<std::pair<dev_t, ino_t>>;
Ancestry FoldersUpFrom(int dirFd);
QString TrimmedPath(QString path);
// What RefusalReason's rules look at, gathered by path or in open folders.
struct RefusalFacts {
    std::optional<struct stat> source, target;   // not following links; empty: unreadable, or nothing there
    std::function<bool()> sameThroughLinks;      // source and target lead to one entry
    std::function<Ancestry()> targetFolders;     // the target's folder and those above it
    std::function<Ancestry()> sourceFolders;     // the same for the source
};
// The reason alone, or empty. repeated: an earlier item of the request has this target.
QString Refusal(const QString& source, const QString& target, bool repeated, const RefusalFacts& facts);
// DeleteTree for an entry of an open folder.
bool DeleteAt(int dirFd, const std::string& name, const QString& path, std::stop_token token, QString* error);

struct FolderFds;

// The threads of one operation: they run its items, in the order given, and the files its
// folder copies hand over. Nobody waits idle: a thread that waits for room or for a
// folder's files copies queued files meanwhile, so the set stays bounded and never waits
// on itself.
class Crew {
public:
    explicit Crew(int threads);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    int Threads() const { return maxThreads_; }
    // The work of one item; the threads start once there is more than one item to run.
    void AddItem(std::function<void()> job);
    // A file of a folder w copies; while too many are queued, the caller copies some itself.
    void AddFile(Walk& w, std::shared_ptr<FolderFds> fds, std::string name);
    // Returns once every file w handed over is done, copying queued files meanwhile.
    void Drain(Walk& w);
    // Runs queued items and files on the calling thread too, until every one is done.
    void Finish();

private:
    struct FileJob {
        Walk* walk;
        std::shared_ptr<FolderFds> fds;
        std::string name;
    };
    void Start();   // the threads, once (under the lock)
    void Work();
    bool RunFile(std::unique_lock<std::mutex>& lock);
    bool RunItem(std::unique_lock<std::mutex>& lock);
    // Enough to keep the threads busy; each queued file's folder holds two descriptors.
    static constexpr int kMaxFiles = 32;
    const int maxThreads_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<FileJob> files_;
    std::deque<std::function<void()>> items_;
    int filesInFlight_ = 0, itemsRunning_ = 0;
    bool quit_ = false;
    std::vector<std::jthread> threads_;   // last: joined before the rest goes
};

// How many threads an operation takes besides its own.
int CrewThreads();

// A test hook's place: fn goes in, or none when empty.
void StoreHook(std::atomic<const FileStartHook*>& slot, FileStartHook fn);

} // namespace copyengine::detail
