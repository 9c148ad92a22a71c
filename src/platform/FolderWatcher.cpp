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
    std::function<void()> onChange;
    std::atomic<bool> alive{true};
    int wd = -1; // guarded by the hub's mutex; -1 once the kernel dropped the watch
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
        sub->onChange = std::move(onChange);
        sub->wd = wd;
        // Two watchers of one folder share the kernel's watch descriptor: it is removed
        // only when the last of them goes.
        watches_[wd].push_back(sub);
        return sub;
    }

    void Remove(const std::shared_ptr<Sub>& sub) {
        sub->alive.store(false);
        {
            std::lock_guard lock(mutex_);
            auto it = sub->wd >= 0 ? watches_.find(sub->wd) : watches_.end();
            if (it != watches_.end()) {
                auto& subs = it->second;
                std::erase(subs, sub);
                if (subs.empty()) {
                    ::inotify_rm_watch(fd_, it->first);
                    watches_.erase(it);
                }
            }
            sub->wd = -1;
        }
        // Wait out a callback that may be running, unless we are that callback.
        if (std::this_thread::get_id() != reader_) std::lock_guard wait(dispatch_);
    }

private:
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
                // Events were lost: every folder may have changed.
                for (auto& [wd, subs] : watches_)
                    for (auto& s : subs) add(s);
                continue;
            }
            auto it = watches_.find(ev->wd);
            if (it == watches_.end()) continue;
            for (auto& s : it->second) add(s);
            if (ev->mask & IN_IGNORED) {
                // The kernel dropped the watch (folder deleted, file system unmounted).
                for (auto& s : it->second) s->wd = -1;
                watches_.erase(it);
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

} // namespace platform
