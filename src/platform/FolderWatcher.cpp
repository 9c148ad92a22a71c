#include "platform/FolderWatcher.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <string_view>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

struct FolderWatcher::Subscription {
    std::string folder;
    std::function<void(uint64_t)> onChange;
    std::atomic<bool> alive{true};
    // Guarded by the hub's mutex. wd watches the folder (-1 while nothing is watched at the
    // path); above holds the watches of the folders above it down to the nearest missing one,
    // each with the name the path goes on with inside it (-1 once the kernel dropped it).
    int wd = -1;
    std::vector<std::pair<int, std::string>> above;
};

namespace {

using Sub = FolderWatcher::Subscription;

// Names created, deleted or moved, contents written, attributes (touch, chmod), and the
// folder itself going away. IN_Q_OVERFLOW is always reported; it is listed for the reader.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_ONLYDIR;
// A folder above the watched one that goes away itself, or with its file system.
constexpr uint32_t kAboveGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

class Hub {
public:
    // Lives as long as the process: the reader thread waits in poll() until exit.
    static Hub& Instance() {
        static Hub* hub = new Hub;
        return *hub;
    }

    std::shared_ptr<Sub> Add(const std::string& folder, std::function<void(uint64_t)> onChange, int* err) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 && !Open(err)) return nullptr;
        auto sub = std::make_shared<Sub>();
        sub->folder = folder;
        sub->onChange = std::move(onChange);
        if (!Arm(sub, err)) {
            Detach(sub);
            return nullptr;
        }
        return sub;
    }

    bool Rearm(const std::shared_ptr<Sub>& sub) {
        std::lock_guard lock(mutex_);
        return fd_ >= 0 && Arm(sub, nullptr);
    }

    void Remove(const std::shared_ptr<Sub>& sub) {
        sub->alive.store(false);
        {
            std::lock_guard lock(mutex_);
            Detach(sub);
        }
        // Wait out a callback that may be running, unless we are that callback.
        if (!dispatching_) std::lock_guard wait(dispatch_);
    }

    // Reads what the kernel holds and hands it on; the number of the last batch read. Read
    // and handed on under one lock, so a batch's number is given out only once its callbacks
    // have run, and a number returned covers every event read before. upTo ends the reading
    // once that many bytes are read (what was queued when it began), so a folder that keeps
    // changing cannot hold a catching-up thread for ever.
    uint64_t ReadPending(size_t upTo = SIZE_MAX) {
        std::lock_guard lock(read_);
        for (size_t read = 0; read < upTo;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN) {
                    Log(QStringLiteral("inotify read failed: ") + ErrorText(errno));
                    failed_ = true;
                }
                return batch_;
            }
            read += size_t(n);
            Dispatch(Collect(buffer_.data(), size_t(n)), ++batch_);
        }
        return batch_;
    }

    uint64_t CatchUp() {
        {
            std::lock_guard lock(mutex_);
            if (fd_ < 0) return 0;
        }
        int queued = 0;
        if (::ioctl(fd_, FIONREAD, &queued) != 0) queued = 0;
        return ReadPending(size_t(std::max(queued, 0)));
    }

private:
    // Watches the folder at sub's path and every folder above it, from the root down, so that
    // whichever of them is deleted, moved away or made again is heard of: a folder above by
    // the name the path goes on with. Where the path breaks, the nearest folder that exists
    // waits for the missing name. Going down from the top leaves no gap: a folder made just
    // after its parent was watched is seen either by that watch or by the next step. The
    // kernel hands back the descriptor it already has for a folder, so rearming a watch that
    // is still good changes nothing. True when the folder itself is watched. mutex_ held.
    bool Arm(const std::shared_ptr<Sub>& sub, int* err) {
        std::vector<std::pair<int, std::string>> above;
        const std::string& path = sub->folder;
        int wd = -1, error = ENOENT;
        size_t end = 0;
        for (;;) {
            const size_t begin = path.find_first_not_of('/', end);
            if (begin == std::string::npos) break;  // "/" itself, or a trailing slash
            end = std::min(path.find('/', begin), path.size());
            const std::string folder = begin > 1 ? path.substr(0, begin - 1) : std::string("/");
            const int w = ::inotify_add_watch(fd_, folder.c_str(), kMask);
            if (w >= 0) {
                above.emplace_back(w, path.substr(begin, end - begin));
            } else if (errno == ENOENT || errno == ENOTDIR) {
                error = errno;
                end = std::string::npos;  // nothing further down can exist
                break;
            }
            // Else it cannot be watched (unreadable, say) but may be passed through: go on.
        }
        if (end != std::string::npos) {
            wd = ::inotify_add_watch(fd_, path.c_str(), kMask);
            if (wd < 0) error = errno;
        }
        if (wd < 0 && err) *err = error;
        // The new watches are taken before the old ones are let go, so a watch both hold is
        // never removed from the kernel in between.
        for (const auto& [w, name] : above) above_[w].emplace_back(sub, name);
        if (wd >= 0 && wd != sub->wd) watches_[wd].push_back(sub);
        const int oldWd = sub->wd;
        auto oldAbove = std::exchange(sub->above, std::move(above));
        if (oldWd != wd) DropFolderWatch(sub, oldWd);
        for (const auto& [w, name] : oldAbove) DropAboveWatch(sub, w, name);
        sub->wd = wd;
        return wd >= 0;
    }

    // Takes sub off all its watches. mutex_ held.
    void Detach(const std::shared_ptr<Sub>& sub) {
        DropFolderWatch(sub, std::exchange(sub->wd, -1));
        for (const auto& [w, name] : std::exchange(sub->above, {})) DropAboveWatch(sub, w, name);
    }

    void DropFolderWatch(const std::shared_ptr<Sub>& sub, int wd) {
        auto it = wd >= 0 ? watches_.find(wd) : watches_.end();
        if (it == watches_.end()) return;
        if (auto at = std::find(it->second.begin(), it->second.end(), sub); at != it->second.end()) it->second.erase(at);
        if (it->second.empty()) watches_.erase(it);
        RemoveIfUnused(wd);
    }

    // One entry only: a path through a link may pass one folder twice.
    void DropAboveWatch(const std::shared_ptr<Sub>& sub, int wd, const std::string& name) {
        auto it = wd >= 0 ? above_.find(wd) : above_.end();
        if (it == above_.end()) return;
        auto& list = it->second;
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == sub && e.second == name; });
        if (at != list.end()) list.erase(at);
        if (list.empty()) above_.erase(it);
        RemoveIfUnused(wd);
    }

    // Two watchers share the kernel's watch of a folder: it is removed with the last of them.
    void RemoveIfUnused(int wd) {
        if (!watches_.count(wd) && !above_.count(wd)) ::inotify_rm_watch(fd_, wd);
    }

    bool Open(int* err) {
        // Not blocking: the reader thread waits in poll(), and CatchUp reads on other threads.
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0) {
            if (err) *err = errno;
            return false;
        }
        std::thread(&Hub::ReadLoop, this).detach();
        return true;
    }

    void ReadLoop() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                Log(QStringLiteral("inotify poll failed: ") + ErrorText(errno));
                return;
            }
            uint64_t before;
            {
                std::lock_guard lock(read_);
                before = batch_;
            }
            const uint64_t after = ReadPending();
            {
                std::lock_guard lock(read_);
                if (failed_) return;
            }
            // Each event queued while this thread waits in poll() wakes it, which costs the
            // writing thread more than the event itself: after a read, the events of a burst
            // (a copy writing into a watched folder) gather in the kernel for a moment instead.
            if (after != before) std::this_thread::sleep_for(timing::Duration(timing::kWatcherGather));
        }
    }

    // Every watcher touched by this batch, once.
    std::vector<std::shared_ptr<Sub>> Collect(const char* data, size_t size) {
        std::vector<std::shared_ptr<Sub>> targets;
        auto add = [&targets](const std::shared_ptr<Sub>& s) {
            if (std::find(targets.begin(), targets.end(), s) == targets.end()) targets.push_back(s);
        };
        std::lock_guard lock(mutex_);
        for (size_t off = 0; off + sizeof(inotify_event) <= size;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(data + off);
            off += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder may have changed or come back.
                for (auto& [wd, subs] : watches_)
                    for (auto& s : subs) add(s);
                for (auto& [wd, subs] : above_)
                    for (auto& entry : subs) add(entry.first);
                continue;
            }
            if (auto it = watches_.find(ev->wd); it != watches_.end()) {
                for (auto& s : it->second) add(s);
                if (ev->mask & IN_IGNORED) {
                    // The kernel dropped the watch (folder deleted, file system unmounted).
                    for (auto& s : it->second) s->wd = -1;
                    watches_.erase(it);
                }
            }
            if (auto it = above_.find(ev->wd); it != above_.end()) {
                // A folder above: news when the name the path goes on with changed in it, or
                // when it went away itself.
                const std::string_view name = ev->len > 0 ? std::string_view(ev->name) : std::string_view();
                for (auto& [s, next] : it->second)
                    if ((ev->mask & kAboveGone) || (!name.empty() && name == next)) add(s);
                if (ev->mask & IN_IGNORED) {
                    for (auto& [s, next] : it->second)
                        for (auto& entry : s->above)
                            if (entry.first == ev->wd) entry.first = -1;
                    above_.erase(it);
                }
            }
        }
        return targets;
    }

    void Dispatch(const std::vector<std::shared_ptr<Sub>>& targets, uint64_t batch) {
        std::lock_guard lock(dispatch_);
        dispatching_ = true;
        for (auto& s : targets)
            if (s->alive.load()) s->onChange(batch);
        dispatching_ = false;
    }

    std::mutex read_;     // held while events are read and handed on; then mutex_, then dispatch_
    std::mutex mutex_;    // fd_ opening and watches_
    std::mutex dispatch_; // held while callbacks run
    static thread_local bool dispatching_;  // this thread is running callbacks
    int fd_ = -1;
    uint64_t batch_ = 0;  // the last batch's number; read_ held
    bool failed_ = false;  // the descriptor cannot be read; read_ held
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);  // read_ held
    std::unordered_map<int, std::vector<std::shared_ptr<Sub>>> watches_;
    // Watchers of folders below, each with the name its path goes on with there.
    std::unordered_map<int, std::vector<std::pair<std::shared_ptr<Sub>, std::string>>> above_;
};

thread_local bool Hub::dispatching_ = false;

} // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::Create(const QString& folder, std::function<void()> onChange, int* err) {
    return Create(folder, std::function<void(uint64_t)>([onChange = std::move(onChange)](uint64_t) { onChange(); }), err);
}

std::unique_ptr<FolderWatcher> FolderWatcher::Create(const QString& folder, std::function<void(uint64_t)> onChange, int* err) {
    const auto bytes = EncodePath(folder);
    if (!bytes || bytes->empty()) {
        if (err) *err = ENOENT;
        return nullptr;
    }
    auto sub = Hub::Instance().Add(*bytes, std::move(onChange), err);
    if (!sub) return nullptr;
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(folder, std::move(sub)));
}

FolderWatcher::FolderWatcher(QString folder, std::shared_ptr<Subscription> sub)
    : folder_(std::move(folder)), sub_(std::move(sub)) {}

FolderWatcher::~FolderWatcher() { Hub::Instance().Remove(sub_); }

bool FolderWatcher::Rearm() { return Hub::Instance().Rearm(sub_); }

uint64_t FolderWatcher::CatchUp() { return Hub::Instance().CatchUp(); }

} // namespace platform
