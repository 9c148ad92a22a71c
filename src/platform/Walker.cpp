#include "platform/Walker.h"

#include "platform/Path.h"
#include "platform/Dirent.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

unsigned char TypeFromMode(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    if (S_ISFIFO(mode)) return DT_FIFO;
    if (S_ISSOCK(mode)) return DT_SOCK;
    if (S_ISCHR(mode)) return DT_CHR;
    if (S_ISBLK(mode)) return DT_BLK;
    return DT_UNKNOWN;
}

struct Job {
    std::string path;
    int depth = 0;
};

// Large enough that a folder of a few hundred names takes one system call.
constexpr size_t kDirentBuffer = 64 * 1024;
// The root's names are shared out in slices this size, so one huge folder (the usual flat
// listing) has its status reads spread over every worker.
constexpr size_t kRootSlice = 512;

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Every name of one folder, kept together so workers can share them out.
struct FolderNames {
    struct Name {
        uint32_t offset;
        uint32_t length;
        unsigned char type;
    };
    std::vector<char> bytes; // NUL-terminated names back to back
    std::vector<Name> names;
};

// Returns 0 or the error that stopped the read.
int ReadAllNames(int fd, FolderNames& out) {
    std::vector<char> buffer(kDirentBuffer);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        for (long pos = 0; pos < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buffer.data() + pos);
            pos += d->d_reclen;
            if (IsDotOrDotDot(d->d_name)) continue;
            const size_t len = std::strlen(d->d_name);
            out.names.push_back({uint32_t(out.bytes.size()), uint32_t(len), d->d_type});
            out.bytes.insert(out.bytes.end(), d->d_name, d->d_name + len + 1);
        }
    }
}

class WalkRun {
public:
    WalkRun(WalkVisitor& visitor, const WalkOptions& options, int threads)
        : visitor_(visitor), options_(options), queues_(size_t(threads)) {}

    // The root: its names are read whole first, then visited in slices by every worker.
    // Counts as one unit of work until its last slice is done.
    void SetRoot(int fd, std::string path, FolderNames names) {
        rootFd_ = fd;
        rootPath_ = std::move(path);
        root_ = std::move(names);
        rootSlices_ = (root_.names.size() + kRootSlice - 1) / kRootSlice;
        pending_.store(1);
        if (rootSlices_ == 0) Finish();
    }
    size_t RootNames() const { return root_.names.size(); }

    void RunWorker(int worker) {
        VisitRootSlices(worker);
        std::vector<char> buffer(kDirentBuffer);
        Job job;
        while (Take(worker, job)) {
            if (!stopped_) {
                // Deeper than PATH_MAX the path is opened in pieces; one descriptor stays open per worker.
                const int fd = OpenAtAnyLength(AT_FDCWD, job.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                int err = fd < 0 ? errno : 0;
                if (fd >= 0) {
                    err = ReadFolder(worker, fd, job.path, job.depth, buffer);
                    ::close(fd);
                }
                if (err != 0 && err != ECANCELED) visitor_.FolderFailed(job.path, err);
            }
            Finish();
        }
        visitor_.WorkerDone(worker);
    }

    bool Stopped() const { return stopped_; }

private:
    struct Queue {
        std::mutex mutex;
        std::deque<Job> jobs;
    };

    // Hands one entry to the visitor; a folder to walk into is added to found.
    // False when the walk was stopped.
    bool VisitEntry(int worker, int fd, const std::string& path, const char* name, size_t length, unsigned char type,
                    int depth, std::vector<Job>& found) {
        if (options_.stop.stop_requested()) {
            stopped_ = true;
            return false;
        }
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true; // gone meanwhile
            type = TypeFromMode(st.st_mode);
        }
        const WalkEntry entry{fd, path, std::string_view(name, length), type, depth};
        const bool descend = visitor_.Visit(worker, entry);
        if (type == DT_DIR && descend && options_.recursive) {
            Job job{path, depth + 1};
            AppendPathComponent(job.path, entry.name);
            found.push_back(std::move(job));
        }
        return true;
    }

    void VisitRootSlices(int worker) {
        for (;;) {
            const size_t slice = nextRootSlice_.fetch_add(1);
            if (slice >= rootSlices_) return;
            std::vector<Job> found;
            const size_t end = std::min(root_.names.size(), (slice + 1) * kRootSlice);
            for (size_t i = slice * kRootSlice; i < end && !stopped_; ++i) {
                const FolderNames::Name& n = root_.names[i];
                if (!VisitEntry(worker, rootFd_, rootPath_, root_.bytes.data() + n.offset, n.length, n.type, 0, found)) break;
            }
            if (!found.empty()) Push(worker, found);
            if (doneRootSlices_.fetch_add(1) + 1 == rootSlices_) Finish();
        }
    }

    // Reads one folder below the root, visiting entries as they come and queueing the
    // folders to walk into on this worker's stack. Returns 0 or the error that stopped it.
    int ReadFolder(int worker, int fd, const std::string& path, int depth, std::vector<char>& buffer) {
        std::vector<Job> found;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            for (long pos = 0; pos < n;) {
                auto* d = reinterpret_cast<LinuxDirent64*>(buffer.data() + pos);
                pos += d->d_reclen;
                if (IsDotOrDotDot(d->d_name)) continue;
                if (!VisitEntry(worker, fd, path, d->d_name, std::strlen(d->d_name), d->d_type, depth, found)) return ECANCELED;
            }
        }
        if (!found.empty()) Push(worker, found);
        return 0;
    }

    void Push(int worker, std::vector<Job>& jobs) {
        Queue& q = queues_[size_t(worker)];
        pending_.fetch_add(int64_t(jobs.size()));
        {
            std::lock_guard lock(q.mutex);
            // Reversed, so this worker goes on with the first folder found.
            for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) q.jobs.push_back(std::move(*it));
        }
        queued_.fetch_add(int64_t(jobs.size()));
        if (sleepers_.load() > 0) {
            std::lock_guard lock(idleMutex_);
            idle_.notify_all();
        }
    }

    bool TryTake(int worker, Job& out) {
        // Own stack from the top (depth first), others' from the bottom (the biggest subtrees).
        {
            Queue& q = queues_[size_t(worker)];
            std::lock_guard lock(q.mutex);
            if (!q.jobs.empty()) {
                out = std::move(q.jobs.back());
                q.jobs.pop_back();
                queued_.fetch_sub(1);
                return true;
            }
        }
        const size_t n = queues_.size();
        for (size_t i = 1; i < n; ++i) {
            Queue& q = queues_[(size_t(worker) + i) % n];
            std::lock_guard lock(q.mutex);
            if (!q.jobs.empty()) {
                out = std::move(q.jobs.front());
                q.jobs.pop_front();
                queued_.fetch_sub(1);
                return true;
            }
        }
        return false;
    }

    bool Take(int worker, Job& out) {
        for (;;) {
            if (done_.load()) return false;
            if (TryTake(worker, out)) return true;
            std::unique_lock lock(idleMutex_);
            sleepers_.fetch_add(1);
            idle_.wait(lock, [&] { return done_.load() || queued_.load() > 0; });
            sleepers_.fetch_sub(1);
        }
    }

    void Finish() {
        if (pending_.fetch_sub(1) == 1) {
            std::lock_guard lock(idleMutex_);
            done_.store(true);
            idle_.notify_all();
        }
    }

    WalkVisitor& visitor_;
    const WalkOptions& options_;
    std::vector<Queue> queues_;
    int rootFd_ = -1;
    std::string rootPath_;
    FolderNames root_;
    size_t rootSlices_ = 0;
    std::atomic<size_t> nextRootSlice_{0};
    std::atomic<size_t> doneRootSlices_{0};
    std::atomic<int64_t> pending_{0};
    std::atomic<int64_t> queued_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> stopped_{false};
    std::mutex idleMutex_;
    std::condition_variable idle_;
};

} // namespace

int WalkThreads(const WalkOptions& options) {
    if (options.threads > 0) return options.threads;
    // Beyond this the walk waits on the file system, not on processors.
    constexpr int kMaxThreads = 16;
    const int n = int(std::thread::hardware_concurrency());
    return n <= 0 ? 4 : std::min(n, kMaxThreads);
}

bool Walk(const QString& root, WalkVisitor& visitor, const WalkOptions& options, int* err) {
    auto fail = [&](int e) { if (err) *err = e; return false; };
    const auto bytes = EncodePath(root);
    if (!bytes || bytes->empty()) return fail(ENOENT);
    std::string path = *bytes;
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    UniqueFd rootFd(OpenAtAnyLength(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) return fail(errno);
    FolderNames names;
    if (const int e = ReadAllNames(rootFd.get(), names)) return fail(e);

    const int threads = WalkThreads(options);
    WalkRun run(visitor, options, threads);
    run.SetRoot(rootFd.get(), std::move(path), std::move(names));
    // A flat listing of a small folder is not worth starting threads for.
    const int helpers = options.recursive ? threads - 1
                                          : std::min<int>(threads, int(run.RootNames() / (4 * kRootSlice))) - 1;
    {
        std::vector<std::jthread> started;
        for (int w = 1; w <= helpers; ++w) started.emplace_back([&run, w] { run.RunWorker(w); });
        run.RunWorker(0);
    }
    if (run.Stopped()) return fail(ECANCELED);
    return true;
}

bool DirStack::Push(UniqueFd fd) {
    if (!fd.valid()) return false;
    frames_.push_back({std::move(fd), 0, 0});
    if (frames_.size() > keep_) {
        // Only a folder whose descriptor is given up needs its identity, to be checked
        // when the walk climbs back into it; a failed status leaves 0, which no climb matches.
        Frame& f = frames_[frames_.size() - 1 - keep_];
        struct stat st {};
        if (::fstat(f.fd.get(), &st) == 0) {
            f.dev = st.st_dev;
            f.ino = st.st_ino;
        }
        f.fd.reset();
    }
    return true;
}

bool DirStack::Pop() {
    const size_t n = frames_.size();
    if (n >= 2 && !frames_[n - 2].fd.valid()) {
        Frame& above = frames_[n - 2];
        UniqueFd up(::openat(frames_[n - 1].fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        const int err = !up.valid() ? errno : ::fstat(up.get(), &st) != 0 ? errno : 0;
        if (err || st.st_dev != above.dev || st.st_ino != above.ino) {
            frames_.clear();
            errno = err ? err : ESTALE;
            return false;
        }
        above.fd = std::move(up);
    }
    frames_.pop_back();
    return true;
}

} // namespace platform
