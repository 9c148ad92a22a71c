#include "platform/FolderWatcher.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

struct FolderWatcher::Subscription {
    std::string folder, parent, name;  // the folder's path, its parent's and its own name
    std::function<void()> onChange;
    std::atomic<bool> alive{true};
    // Guarded by the hub's mutex. wd watches the folder (-1 once the kernel dropped it);
    // parentWd, while nothing is at the path, waits in the parent for the name to come back.
    int wd = -1;
    int parentWd = -1;
};

namespace {

using Sub = FolderWatcher::Subscription;

// Names created, deleted or moved, contents written, attributes (touch, chmod), and the
// folder itself going away. IN_Q_OVERFLOW is always reported; it is listed for the reader.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_ONLYDIR;

class Hub {
public:
    // Lives as long as the process: the reader thread blocks in read() until exit.
    static Hub& Instance() {
        static Hub* hub = new Hub;
        return *hub;
    }

    std::shared_ptr<Sub> Add(const std::string& folder, std::function<void()> onChange, int* err) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 && !Open(err)) return nullptr;
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kMask);
        if (wd < 0) {
            if (err) *err = errno;
            return nullptr;
        }
        auto sub = std::make_shared<Sub>();
        sub->folder = folder;
        const size_t slash = folder.find_last_of('/');
        sub->parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
        sub->name = folder.substr(slash + 1);
        sub->onChange = std::move(onChange);
        sub->wd = wd;
        // Two watchers of one folder share the kernel's watch descriptor: it is removed
        // only when the last of them goes.
        watches_[wd].push_back(sub);
        return sub;
    }

    bool Rearm(const std::shared_ptr<Sub>& sub) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return false;
        // The kernel hands back the descriptor it already has for the folder at the path,
        // so a watch that is still good costs one call and changes nothing.
        const int wd = ::inotify_add_watch(fd_, sub->folder.c_str(), kMask);
        if (wd >= 0) {
            if (wd == sub->wd) return true;
            Detach(sub);
            sub->wd = wd;
            watches_[wd].push_back(sub);
            return true;
        }
        // Nothing at the path now: wait in the parent for a folder of that name to appear,
        // which the pane hears of as a change and rescans (rearming us). The mask is the
        // one every watch uses, so a pane showing the parent shares the watch unchanged.
        if (sub->parentWd >= 0 && sub->wd < 0) return false;
        Detach(sub);
        if (sub->folder.size() <= 1) return false;
        const int pwd = ::inotify_add_watch(fd_, sub->parent.c_str(), kMask);
        if (pwd < 0) return false;
        sub->parentWd = pwd;
        parents_[pwd].push_back(sub);
        return false;
    }

    void Remove(const std::shared_ptr<Sub>& sub) {
        sub->alive.store(false);
        {
            std::lock_guard lock(mutex_);
            Detach(sub);
        }
        // Wait out a callback that may be running, unless we are that callback.
        if (std::this_thread::get_id() != reader_) std::lock_guard wait(dispatch_);
    }

private:
    // Takes sub off its watch descriptor, removing the kernel's watch with the last one.
    // Called with mutex_ held.
    void Detach(const std::shared_ptr<Sub>& sub) {
        for (auto [wd, map] : {std::pair{&sub->wd, &watches_}, std::pair{&sub->parentWd, &parents_}}) {
            auto it = *wd >= 0 ? map->find(*wd) : map->end();
            if (it != map->end()) {
                std::erase(it->second, sub);
                if (it->second.empty()) {
                    map->erase(it);
                    if (!watches_.count(*wd) && !parents_.count(*wd)) ::inotify_rm_watch(fd_, *wd);
                }
            }
            *wd = -1;
        }
    }

    bool Open(int* err) {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        if (fd_ < 0) {
            if (err) *err = errno;
            return false;
        }
        std::thread t([this] { ReadLoop(); });
        reader_ = t.get_id();
        t.detach();
        return true;
    }

    void ReadLoop() {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                Log(QStringLiteral("inotify read failed: ") + ErrorText(errno));
                return;
            }
            Dispatch(Collect(buffer.data(), size_t(n)));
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
                for (auto* map : {&watches_, &parents_})
                    for (auto& [wd, subs] : *map)
                        for (auto& s : subs) add(s);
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
            if (auto it = parents_.find(ev->wd); it != parents_.end()) {
                const char* name = ev->len > 0 ? ev->name : "";
                for (auto& s : it->second)
                    if (s->name == name) add(s);
                if (ev->mask & IN_IGNORED) {
                    for (auto& s : it->second) s->parentWd = -1;
                    parents_.erase(it);
                }
            }
        }
        return targets;
    }

    void Dispatch(const std::vector<std::shared_ptr<Sub>>& targets) {
        std::lock_guard lock(dispatch_);
        for (auto& s : targets)
            if (s->alive.load()) s->onChange();
    }

    std::mutex mutex_;    // fd_ opening and watches_
    std::mutex dispatch_; // held while callbacks run
    int fd_ = -1;
    std::thread::id reader_;
    std::unordered_map<int, std::vector<std::shared_ptr<Sub>>> watches_;
    std::unordered_map<int, std::vector<std::shared_ptr<Sub>>> parents_;  // by the parent's watch
};

} // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::Create(const QString& folder, std::function<void()> onChange, int* err) {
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

} // namespace platform
