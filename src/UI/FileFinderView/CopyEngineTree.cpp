#include "UI/FileFinderView/CopyEngineInternal.h"

#include "platform/Walker.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace copyengine::detail {

namespace {

enum class Kind { File, Dir, Special, Gone };

Kind KindAt(int dir, const platform::DirEntry& e) {
    switch (e.type) {
    case DT_REG: case DT_LNK: return Kind::File;
    case DT_DIR: return Kind::Dir;
    case DT_UNKNOWN: break;
    default: return Kind::Special;
    }
    struct stat st {};
    if (::fstatat(dir, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Gone;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return Kind::File;
    return S_ISDIR(st.st_mode) ? Kind::Dir : Kind::Special;
}

} // namespace

bool RemoveAt(int dirFd, const std::string& name, std::stop_token token, QString& firstError, const QString& where, bool ours) {
    bool ok = true;
    // 0 or an errno. A folder a copy made may already have its final, read-only mode; the
    // copy may take back what it made, never anything of the user's.
    auto unlinkIn = [ours](int fd, const char* entry, int flags) {
        if (::unlinkat(fd, entry, flags) == 0) return 0;
        const int err = errno;
        if (!ours || (err != EACCES && err != EPERM) || ::fchmod(fd, 0700) != 0) return err;
        return ::unlinkat(fd, entry, flags) == 0 ? 0 : errno;
    };
    auto fail = [&](const std::string& rel, int err) {
        if (firstError.isEmpty()) firstError = ErrorAt(rel.empty() ? where : platform::JoinPath(where, Name(rel)), err);
        ok = false;
    };
    auto failEntry = [&](const std::string& rel, const std::string& entry, int err) {
        std::string at = rel;
        platform::AppendPathComponent(at, entry);
        fail(at, err);
    };
    // O_NOFOLLOW: a folder swapped for a link meanwhile is removed as a link, never entered.
    UniqueFd top(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        if ((errno != ELOOP && errno != ENOTDIR) || (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)) fail({}, errno);
        return ok;
    }
    const bool whole = platform::WalkTree(
        std::move(top),
        [&](int fd, const platform::DirEntry& e, const std::string& rel) {
            if (token.stop_requested()) throw OperationCancelled();
            if (e.type == DT_DIR) return true;
            const int err = unlinkIn(fd, e.name.c_str(), 0);
            if (err == 0 || err == ENOENT) return false;
            if (err == EISDIR) return true;
            failEntry(rel, e.name, err);
            return false;
        },
        [&](int parentFd, const std::string& entry, const std::string& rel) {
            const int err = unlinkIn(parentFd, entry.c_str(), AT_REMOVEDIR);
            if (err && err != ENOENT) failEntry(rel, entry, err);
        },
        fail);
    if (whole && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail({}, errno);
    return ok && whole;
}

// A new folder whose files are copied by the crew. It gets its final permissions
// and times from whoever lets go of it last: the walk when it leaves the folder, or the
// thread finishing its last file.
struct FolderFiles {
    std::atomic<int> holds{1};   // files not yet done, plus the walk's own while it is inside
    mode_t mode = 0;
    struct stat st {};
    bool keepTimes = false;
};

// The folder's descriptors for the threads, closed once its last queued file is done (the
// walk does not keep them, so a deep tree holds a bounded number).
struct FolderFds {
    std::shared_ptr<FolderFiles> folder;
    UniqueFd src, dst;
};

namespace {

void FinishFolder(int fd, mode_t mode, const struct stat& st, bool keepTimes) {
    ::fchmod(fd, mode);
    if (keepTimes) KeepTimes(fd, st);
}

// Gives a folder its final permissions and times once its last file is done and the walk
// has left it. fd: the folder itself.
void ReleaseFolder(FolderFiles& f, int fd, const Walk& w) {
    if (f.holds.fetch_sub(1) != 1) return;
    // Cancelled: the folder is about to go; a read-only one could not be emptied.
    if (!w.Stopping()) FinishFolder(fd, f.mode, f.st, f.keepTimes);
}

// One queued file of a folder copy, on whichever thread takes it.
void CopyQueued(Walk& w, const FolderFds& fds, const std::string& srcName) {
    if (w.Stopping()) {
        w.filesCancelled = true;
        w.complete = false;
        return;
    }
    if (w.StopAfterFile()) {
        w.filesStopped = true;
        w.complete = false;
        return;
    }
    std::string name = srcName;
    try {
        CopyFileAt(w, fds.src.get(), srcName, fds.dst.get(), name);
    } catch (const OperationCancelled&) {
        // The walk sees the cancel too and takes the item away.
        w.filesCancelled = true;
        w.complete = false;
    } catch (const std::exception& e) {
        w.Fail(kFilePrefix, Name(srcName), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

int CrewThreads() {
    // Copies of small files mostly wait on the file system, not on a processor: a few
    // threads help even on a machine with one or two.
    return 4;
}

Crew::Crew(int threads) : maxThreads_(std::max(0, threads)) {}

Crew::~Crew() {
    Finish();
    {
        std::lock_guard lock(m_);
        quit_ = true;
    }
    wake_.notify_all();
}

void Crew::Start() {
    if (!threads_.empty()) return;
    for (int i = 0; i < maxThreads_; ++i) threads_.emplace_back([this] { Work(); });
}

void Crew::AddItem(std::function<void()> job) {
    std::lock_guard lock(m_);
    items_.push_back(std::move(job));
    // One item alone is run by the thread that finishes the run.
    if (items_.size() + size_t(itemsRunning_) > 1) Start();
    wake_.notify_one();
}

void Crew::AddFile(Walk& w, std::shared_ptr<FolderFds> fds, std::string name) {
    fds->folder->holds.fetch_add(1);
    std::unique_lock lock(m_);
    Start();
    while (filesInFlight_ >= kMaxFiles)
        if (!RunFile(lock)) done_.wait(lock);
    ++filesInFlight_;
    ++w.filesInFlight;
    files_.push_back({&w, std::move(fds), std::move(name)});
    wake_.notify_one();
}

void Crew::Drain(Walk& w) {
    std::unique_lock lock(m_);
    while (w.filesInFlight > 0)
        if (!RunFile(lock)) done_.wait(lock);
}

void Crew::Finish() {
    std::unique_lock lock(m_);
    for (;;) {
        if (RunFile(lock) || RunItem(lock)) continue;
        if (itemsRunning_ == 0 && filesInFlight_ == 0) return;
        done_.wait(lock);
    }
}

void Crew::Work() {
    std::unique_lock lock(m_);
    for (;;) {
        // Files first: they finish the items already started and free their descriptors.
        if (RunFile(lock) || RunItem(lock)) continue;
        if (quit_) return;
        wake_.wait(lock);
    }
}

bool Crew::RunFile(std::unique_lock<std::mutex>& lock) {
    if (files_.empty()) return false;
    FileJob job = std::move(files_.front());
    files_.pop_front();
    lock.unlock();
    CopyQueued(*job.walk, *job.fds, job.name);
    ReleaseFolder(*job.fds->folder, job.fds->dst.get(), *job.walk);
    job.fds.reset();   // the descriptors close before the walk may go on
    lock.lock();
    --filesInFlight_;
    --job.walk->filesInFlight;   // the walk may be gone once this is 0 and the lock is let go
    done_.notify_all();
    return true;
}

bool Crew::RunItem(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return false;
    std::function<void()> job = std::move(items_.front());
    items_.pop_front();
    ++itemsRunning_;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    --itemsRunning_;
    done_.notify_all();
    return true;
}

// One folder of an iterative tree copy.
struct DirFrame {
    std::vector<std::string> subdirs;   // still to copy, in listing order
    size_t next = 0;
    std::string srcName, dstName;       // dstName: the name it gets (or has, when merged into)
    std::string made;                   // the hidden name it is built under, or empty
    bool created = false;               // false: an existing folder merged into
    std::shared_ptr<FolderFiles> files; // its files being copied by the crew
    std::string rel, srcRel;            // a merged folder's path below the target's and the source's folders
    struct stat st {};                  // the source folder's status
};

// A merge met an entry of another kind in its way: the item stops.
struct MergeRefused {};

class TreeCopy {
public:
    TreeCopy(Walk& w, int srcDir, int dstDir) : w_(w), srcTop_(srcDir), dstTop_(dstDir) {}
    // A failure thrown out of the walk: the operation's threads may still hold this walk's
    // files, and the walk goes with us.
    ~TreeCopy() { Drain(); }
    TreeCopy(const TreeCopy&) = delete;
    TreeCopy& operator=(const TreeCopy&) = delete;

    bool Run(const std::string& srcName, std::string& dstName) {
        try {
            // Inside: a cancel while the top folder's own files are copied takes it away too.
            if (!Enter(srcTop_, srcName, dstTop_, dstName, true)) return false;
            while (!frames_.empty()) {
                DirFrame& f = frames_.back();
                if (stopped_ || f.next >= f.subdirs.size()) {
                    Leave();
                    continue;
                }
                Check();
                if (w_.StopAfterFile()) {
                    stopped_ = true;
                    w_.complete = false;
                    continue;
                }
                std::string name = f.subdirs[f.next++];
                Enter(src_.Top(), name, dst_.Top(), name, false);
            }
            Drain();
            Check();
        } catch (const OperationCancelled&) {
            Drain();
            Discard();
            throw;
        } catch (const MergeRefused&) {
            Drain();
            Discard();
            w_.Fail(kDirPrefix, Name(topName_), QStringLiteral("merge taken back, the folder is as it was"));
            dstName = topName_;
            return false;
        }
        if (w_.filesStopped) stopped_ = true;
        if (w_.filesCancelled || w_.progress.Full()) {
            // A file is missing: the item must not look finished.
            Discard();
            throw OperationCancelled();
        }
        dstName = topName_;
        if (!w_.complete && w_.options.discardIncomplete) {
            Discard();   // what a merge added and replaced; a new folder was removed as it closed
            return false;
        }
        // Whole, or kept as far as it got: what it replaced is not needed any more.
        ForgetReplaced();
        // Kept as far as it got, under its real name: the alert says it is not whole.
        if (stopped_) w_.Fail(kDirPrefix, Name(dstName), QStringLiteral("incomplete: stopped after the current file"));
        return w_.complete;
    }

private:
    // Opens a source folder and makes (or, with Replace, finds) its target, copies its files
    // and leaves the frame on the stack for its subfolders. False when it was not entered.
    bool Enter(int srcDir, const std::string& srcName, int dstDir, std::string dstName, bool top) {
        UniqueFd src(::openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!src.valid() && top && (errno == ELOOP || errno == ENOTDIR)) {
            const bool ok = CopyFileAt(w_, srcDir, srcName, dstDir, dstName);
            topName_ = dstName;
            return ok;
        }
        if (!src.valid()) { w_.Fail(kDirPrefix, Name(srcName), errno); return false; }
        DirFrame f;
        f.srcName = srcName;
        f.dstName = dstName;
        ::fstat(src.get(), &f.st);
        if (!top && f.st.st_dev == w_.rootDev && f.st.st_ino == w_.rootIno) {
            w_.Fail(kDirPrefix, Name(srcName), QStringLiteral("the target folder itself, skipped"));
            return false;
        }
        const DirFrame* parent = frames_.empty() ? nullptr : &frames_.back();
        // Merged into when it exists and Replace was chosen; else made new. A new folder
        // whose parent is not new itself is built under a hidden name and named when whole.
        struct stat existing {};
        const bool replacing = w_.options.existing == Existing::Replace && ::fstatat(dstDir, dstName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        // A folder cannot take the place of a file or a link, as a file cannot take a
        // folder's: refused, and the entry there stays.
        if (replacing && !S_ISDIR(existing.st_mode)) {
            w_.Fail(kDirPrefix, Name(dstName), ENOTDIR);
            // Inside a merge the whole item stops; at the top nothing has been done yet.
            if (parent) {
                w_.refused = true;
                Check();
            }
            return false;
        }
        const bool merge = replacing;
        if (merge) {
            f.rel = parent ? parent->rel + '/' + dstName : dstName;
            f.srcRel = parent ? parent->srcRel + '/' + srcName : srcName;
        } else {
            const bool hidden = !parent || !parent->created;
            int err = EEXIST;
            for (int attempt = 0; err == EEXIST && attempt < kNameAttempts; ++attempt) {
                f.made = hidden ? TempName() : dstName;
                err = ::mkdirat(dstDir, f.made.c_str(), 0700) == 0 ? 0 : errno;
                // Inside a new folder nothing else writes; EEXIST there is a name the copy met twice.
            }
            if (err) { w_.Fail(kDirPrefix, Name(dstName), err); return false; }
            if (!hidden) f.made.clear();
            f.created = true;
        }
        UniqueFd dst(::openat(dstDir, f.made.empty() ? dstName.c_str() : f.made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dst.valid()) {
            const int err = errno;
            if (!f.made.empty()) ::unlinkat(dstDir, f.made.c_str(), AT_REMOVEDIR);
            w_.Fail(kDirPrefix, Name(dstName), err);
            return false;
        }
        if (top) {
            w_.merged = merge;
            struct stat dt {};
            ::fstat(dst.get(), &dt);
            w_.rootDev = dt.st_dev;
            w_.rootIno = dt.st_ino;
            topName_ = dstName;
        }
        const int srcFd = src.get(), dstFd = dst.get();
        if (!src_.Push(std::move(src)) || !dst_.Push(std::move(dst))) { w_.Fail(kDirPrefix, Name(srcName), errno); return false; }
        frames_.push_back(std::move(f));
        CopyFiles(srcFd, dstFd);
        return true;
    }

    // The folder's own files (and links); its subfolders are kept for later.
    void CopyFiles(int srcFd, int dstFd) {
        DirFrame& f = frames_.back();
        std::vector<platform::DirEntry> entries;
        int listErr = 0;
        if (!platform::ReadDirectoryAt(srcFd, entries, &listErr)) {
            w_.Fail(kDirPrefix, Name(f.srcName), listErr);
            return;
        }
        std::shared_ptr<FolderFds> fds;
        for (auto& e : entries) {
            if (stopped_) return;
            const Kind k = KindAt(srcFd, e);
            if (k == Kind::Dir) { f.subdirs.push_back(std::move(e.name)); continue; }
            if (k == Kind::Gone) { w_.Fail(kFilePrefix, Name(e.name), ENOENT); continue; }
            if (k == Kind::Special) { w_.Fail(kFilePrefix, Name(e.name), QStringLiteral("not a regular file, skipped")); continue; }
            Check();
            if (w_.StopAfterFile()) { stopped_ = true; w_.complete = false; return; }
            if (f.created && Threaded() && (fds || (fds = Share(srcFd, dstFd, f)))) {
                crew_->AddFile(w_, fds, std::move(e.name));
                continue;
            }
            std::string name = e.name;
            if (f.created) {
                CopyFileAt(w_, srcFd, e.name, dstFd, name);
                continue;
            }
            // Into a folder that was there: an entry it replaces waits aside until the item is whole.
            std::string aside;
            if (CopyFileAt(w_, srcFd, e.name, dstFd, name, &aside)) w_.placed.push_back({f.srcRel + '/' + e.name, f.rel + '/' + name, aside});
            Check();
        }
    }

    // Whether files go to the crew: only past the first few, so a small copy starts no
    // threads and goes in listing order.
    bool Threaded() {
        if (++files_ <= kFilesBeforeThreads) return false;
        if (!crew_) {
            // The operation's threads, when it has several items; else a few of our own.
            crew_ = w_.progress.crew;
            if (!crew_) {
                ownCrew_ = std::make_unique<Crew>(CrewThreads());
                crew_ = ownCrew_.get();
            }
        }
        return crew_->Threads() > 0;
    }

    // Every file handed to the crew is done (or given up after a stop).
    void Drain() {
        if (crew_) crew_->Drain(w_);
    }

    // The frame's folders for the crew, or null (too many descriptors open): its
    // files are then copied here.
    std::shared_ptr<FolderFds> Share(int srcFd, int dstFd, DirFrame& f) {
        auto fds = std::make_shared<FolderFds>();
        fds->src.reset(::fcntl(srcFd, F_DUPFD_CLOEXEC, 0));
        fds->dst.reset(::fcntl(dstFd, F_DUPFD_CLOEXEC, 0));
        if (!fds->src.valid() || !fds->dst.valid()) return nullptr;
        if (!f.files) {
            f.files = std::make_shared<FolderFiles>();
            f.files->mode = w_.ModeFor(f.st.st_mode);
            f.files->st = f.st;
            f.files->keepTimes = w_.options.preserve;
        }
        fds->folder = f.files;
        return fds;
    }

    // The frame is done (or the copy stops): the folder gets its final permissions and times,
    // and a folder built under a hidden name gets its own name.
    void Leave() {
        // A folder built under a hidden name is named only when its whole tree is in, and
        // never once a cancel came: a file thread may have given up a file inside it. Its
        // frame stays until then, so the cancel can still find the hidden name.
        if (!frames_.back().made.empty()) {
            Drain();
            Check();
        }
        DirFrame f = std::move(frames_.back());
        frames_.pop_back();
        const int dstFd = dst_.Top();
        if (f.files) ReleaseFolder(*f.files, dstFd, w_);
        else if (f.created) FinishFolder(dstFd, w_.ModeFor(f.st.st_mode), f.st, w_.options.preserve);
        const bool srcOk = src_.Pop(), dstOk = dst_.Pop();
        const bool top = frames_.empty();
        const int parentFd = top ? dstTop_ : dst_.Top();
        if (!top && (!srcOk || !dstOk)) {
            // A folder above moved away meanwhile: the copy cannot climb back into it.
            frames_.clear();
            w_.Fail(kDirPrefix, Name(f.srcName), errno);
            return;
        }
        if (f.made.empty()) return;
        if (top && !w_.complete && w_.options.discardIncomplete) {
            QString ignored;
            RemoveAt(parentFd, f.made, {}, ignored, Name(f.made), true);
            return;
        }
        std::string name = f.dstName;
        const int err = Place(parentFd, -1, f.made, name, f.srcName, false, true);
        if (err) {
            // Left under the hidden name rather than lost; the alert says where it went. A
            // full destination stops the copy, and the unfinished item goes as for a cancel.
            if (IsVolumeFull(err)) {
                QString ignored;
                RemoveAt(parentFd, f.made, {}, ignored, Name(f.made), true);
            }
            w_.Fail(kDirPrefix, Name(f.dstName), err);
            return;
        }
        if (top) topName_ = name;
        else if (!frames_.back().created) w_.placed.push_back({frames_.back().srcRel + '/' + f.srcName, frames_.back().rel + '/' + name, {}});
    }

    // A merge's folder that holds rel (a path below the target's folder), opened, and rel's last name.
    UniqueFd OpenHolder(const std::string& rel, std::string& name) const {
        const size_t slash = rel.find_last_of('/');
        name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
        return UniqueFd(slash == std::string::npos ? ::fcntl(dstTop_, F_DUPFD_CLOEXEC, 0)
                                                   : platform::OpenAtAnyLength(dstTop_, rel.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    // The stopped item goes: a new top folder whole; in a merge, what this item added
    // (finished entries and the hidden folder being built) goes and what it replaced
    // comes back, last placed first.
    void Discard() {
        QString ignored;
        std::string name;
        for (size_t i = 0; i < frames_.size(); ++i)
            if (!frames_[i].made.empty()) {
                UniqueFd parent = OpenHolder((i == 0 ? std::string() : frames_[i - 1].rel + '/') + frames_[i].made, name);
                if (parent.valid()) RemoveAt(parent.get(), name, {}, ignored, Name(name), true);
                break;   // everything below it is inside it
            }
        frames_.clear();
        for (auto it = w_.placed.rbegin(); it != w_.placed.rend(); ++it) {
            UniqueFd parent = OpenHolder(it->dst, name);
            if (!parent.valid()) continue;
            if (it->aside.empty()) {
                RemoveAt(parent.get(), name, {}, ignored, Name(it->dst), true);
            } else if (::renameat(parent.get(), it->aside.c_str(), parent.get(), name.c_str()) != 0) {
                // Left under its hidden name rather than lost.
                platform::Log(kDirPrefix + Name(it->dst) + QStringLiteral(": could not be put back: ") + platform::ErrorText(errno));
            }
        }
        w_.placed.clear();
    }

    // The item stays: the entries it replaced, kept aside until now, go.
    void ForgetReplaced() {
        std::string name;
        for (Walk::Placed& p : w_.placed) {
            if (p.aside.empty()) continue;
            UniqueFd parent = OpenHolder(p.dst, name);
            if (parent.valid() && ::unlinkat(parent.get(), p.aside.c_str(), 0) == 0) p.aside.clear();
        }
    }

    // A cancel, a full destination, or an entry a merge cannot take.
    void Check() const {
        w_.CheckCancel();
        if (w_.refused) throw MergeRefused();
    }

    Walk& w_;
    int srcTop_, dstTop_;
    platform::DirStack src_, dst_;
    std::vector<DirFrame> frames_;
    std::string topName_;
    bool stopped_ = false;
    static constexpr int kFilesBeforeThreads = 64;
    int files_ = 0;
    Crew* crew_ = nullptr;
    std::unique_ptr<Crew> ownCrew_;   // last: stopped before the frames go
};
bool CopyTreeAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName) {
    TreeCopy copy(w, srcDir, dstDir);
    return copy.Run(srcName, dstName);
}

} // namespace copyengine::detail
