#include "platform/Trash.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <sys/sysmacros.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string HomeTrashBytes() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/") + "/.local/share/Trash";
}

bool MakeDirs(const std::string& path, mode_t mode) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A trash folder we may use: a real folder (not a link), ours, with files/ and info/.
int PrepareTrash(const std::string& trash) {
    struct stat st {};
    if (::lstat(trash.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        if (::mkdir(trash.c_str(), 0700) != 0) return errno;
        if (::lstat(trash.c_str(), &st) != 0) return errno;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return ENOTDIR;
    for (const char* sub : {"/files", "/info"}) {
        const std::string p = trash + sub;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
        // Checked here so that a refused move later is the item's own refusal, never the trash's.
        if (::faccessat(AT_FDCWD, p.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    }
    return 0;
}

// Which mount a path is on: the device, and the mount's id where the kernel gives one (bind
// mounts of one file system share the device, but a rename between them fails with EXDEV).
struct MountOf {
    dev_t dev = 0;
    uint64_t id = 0;
    bool operator==(const MountOf&) const = default;
};
std::optional<MountOf> Mount(const std::string& path, bool followLink = true) {
    struct statx sx {};
    const int flags = AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return std::nullopt;
    return MountOf{makedev(sx.stx_dev_major, sx.stx_dev_minor), (sx.stx_mask & STATX_MNT_ID) ? uint64_t(sx.stx_mnt_id) : 0};
}

// The mount point holding path: the highest ancestor on the same mount.
std::string TopDir(const std::string& path, const MountOf& mount) {
    std::string top = path;
    while (top.size() > 1) {
        const size_t slash = top.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        if (Mount(parent) != mount) break;
        top = parent;
    }
    return top;
}

std::string PercentEncode(const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) out.push_back(char(c));
        else { out.push_back('%'); out.push_back(hex[c >> 4]); out.push_back(hex[c & 15]); }
    }
    return out;
}

bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) { if (errno == EINTR) continue; return false; }
        done += size_t(n);
    }
    return true;
}

struct Candidate {
    std::string trash;
    std::string topdir;   // empty for the home trash: its info holds absolute paths
};

// Puts the item into one trash folder. 0 on success; a positive errno when this trash cannot
// be used for the item (EXDEV: it lies on another mount); a negative errno when the item
// itself could not be moved.
int TrashInto(const Candidate& c, const std::string& item, bool isDir, std::string& trashed) {
    const size_t slash = item.find_last_of('/');
    const std::string name = item.substr(slash + 1);
    std::string recorded = item;
    if (!c.topdir.empty()) recorded = c.topdir == "/" ? item.substr(1) : item.substr(c.topdir.size() + 1);
    const std::string date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const std::string info = "[Trash Info]\nPath=" + PercentEncode(recorded) + "\nDeletionDate=" + date + "\n";

    std::string base = name, ext;
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) { base = name.substr(0, dot); ext = name.substr(dot); }
    // The info file adds ".trashinfo" to the entry's name, and both must be valid names: a
    // long name is shortened here (Path= keeps the original for restoring).
    constexpr size_t kEntryMax = kNameMax - (sizeof ".trashinfo" - 1);
    for (int n = 1; n < 10000; ++n) {
        char number[16] = "";
        if (n > 1) std::snprintf(number, sizeof number, ".%d", n);
        const std::string suffix = number + ext;
        const std::string entry = FitNameBytes(base, suffix, kEntryMax);
        const std::string infoPath = c.trash + "/info/" + entry + ".trashinfo";
        // The .trashinfo reserves the name: whoever creates it first owns it.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written = WriteAll(fd, info);
        const int closeErr = ::close(fd) == 0 ? 0 : errno;
        if (!written || closeErr) {
            const int err = written ? closeErr : errno;
            ::unlink(infoPath.c_str());
            return err ? err : EIO;
        }
        const std::string target = c.trash + "/files/" + entry;
        const int err = RenameNoReplace(item, target, isDir);
        if (err == 0) {
            trashed = target;
            return 0;
        }
        ::unlink(infoPath.c_str());
        if (err == EEXIST) continue;   // a stray entry in files/ without its info
        return err == EXDEV ? EXDEV : -err;
    }
    return EEXIST;
}

} // namespace

QString HomeTrashPath() { return DecodePath(HomeTrashBytes()); }

TrashResult MoveToTrash(const QString& path) {
    TrashResult result;
    auto bytes = EncodePath(path);
    if (!bytes || bytes->empty() || (*bytes)[0] != '/') { result.error = path + QStringLiteral(": invalid path"); return result; }
    std::string item = *bytes;
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    // The volume's top folder is found from the real location: links in the folder path would
    // otherwise put a "top" trash somewhere inside another volume. The item itself stays as is.
    const size_t cut = item.find_last_of('/');
    if (cut > 0) {
        if (char* real = ::realpath(item.substr(0, cut).c_str(), nullptr)) {
            item = std::string(real) + item.substr(cut);
            std::free(real);
        }
    }
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) { result.error = path + QStringLiteral(": ") + ErrorText(errno); return result; }
    const std::optional<MountOf> mount = Mount(item, false);   // a link is trashed as the link
    if (!mount) { result.error = path + QStringLiteral(": ") + ErrorText(errno); return result; }

    std::vector<Candidate> candidates;
    const std::string home = HomeTrashBytes();
    const std::string homeParent = home.substr(0, home.find_last_of('/'));
    struct stat hs {};
    if (MakeDirs(homeParent, 0700) && ::stat(homeParent.c_str(), &hs) == 0 && hs.st_dev == st.st_dev)
        candidates.push_back({home, {}});
    const std::string top = TopDir(item, *mount);
    const std::string uid = std::to_string(::getuid());
    const std::string topBase = top == "/" ? "" : top;
    // $topdir/.Trash is shared: usable only as a sticky folder that is not a link.
    struct stat ts {};
    const std::string shared = topBase + "/.Trash";
    if (::lstat(shared.c_str(), &ts) == 0) {
        if (S_ISDIR(ts.st_mode) && (ts.st_mode & S_ISVTX)) candidates.push_back({shared + "/" + uid, top});
        else Log(DecodePath(shared) + QStringLiteral(": not a sticky folder, not used as a trash"));
    }
    candidates.push_back({topBase + "/.Trash-" + uid, top});

    // A trash that cannot be made or used sends us to the next one. A refusal to move the
    // item itself (its folder not writable, a folder that cannot be moved, the item gone)
    // is the item's failure, with its reason: no other trash would change it, and it never
    // means the volume has no trash.
    int lastErr = 0;
    bool readOnly = false;
    for (const Candidate& c : candidates) {
        int err = PrepareTrash(c.trash);
        if (err == 0) {
            std::string trashed;
            err = TrashInto(c, item, S_ISDIR(st.st_mode), trashed);
            if (err == 0) {
                result.status = TrashResult::Trashed;
                result.trashedPath = DecodePath(trashed);
                return result;
            }
            if (err < 0) {
                result.error = path + QStringLiteral(": ") + ErrorText(-err);
                return result;
            }
        }
        if (err == EROFS) readOnly = true;
        lastErr = err;
    }
    // A read-only volume cannot take the item anywhere; that is a failure, not a missing trash.
    if (readOnly) {
        result.error = path + QStringLiteral(": ") + ErrorText(EROFS);
        return result;
    }
    // Trash folders that are refused to us, taken by something else, or on another mount.
    if (lastErr == EACCES || lastErr == EPERM || lastErr == ENOTDIR || lastErr == EXDEV || lastErr == ENOENT || lastErr == ELOOP) {
        result.status = TrashResult::NoTrash;
        result.error = path + QStringLiteral(": the volume has no trash");
        return result;
    }
    result.error = path + QStringLiteral(": ") + ErrorText(lastErr);
    return result;
}

void ForgetTrashInfo(const QString& trashedPath) {
    const auto bytes = EncodePath(trashedPath);
    if (!bytes) return;
    const std::string& p = *bytes;
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return;
    const std::string folder = p.substr(0, slash);
    if (folder.size() < 6 || folder.compare(folder.size() - 6, 6, "/files") != 0) return;
    const std::string trash = folder.substr(0, folder.size() - 6);
    const std::string info = trash + "/info/" + p.substr(slash + 1) + ".trashinfo";
    struct stat st {};
    if (::lstat(info.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(info.c_str());
}

} // namespace platform

namespace platform {

namespace {
// Test seam: with CORVALUME_TEST_HOLD_TRASH_RECORDS set, the records handed over wait until
// their remover finishes (or too many wait), so a test can stop an undo while records of
// items already back are still there. Unset, it is inert.
bool HoldRecordsForTests() {
    static const bool hold = std::getenv("CORVALUME_TEST_HOLD_TRASH_RECORDS") != nullptr;
    return hold;
}

void RemoveAll(const std::vector<QString>& paths) {
    for (const QString& path : paths) ForgetTrashInfo(path);
}
} // namespace

void TrashInfoRemover::Forget(const QString& trashedPath) {
    batch_.push_back(trashedPath);
    if (batch_.size() >= kBatch) HandOver();
}

void TrashInfoRemover::HandOver() {
    if (batch_.empty()) return;
    Batch batch;
    batch.swap(batch_);
    batch_.reserve(kBatch);
    std::unique_lock lock(m_);
    if (finishing_) {
        lock.unlock();
        RemoveAll(batch);
        return;
    }
    room_.wait(lock, [&] { return queue_.size() < kMaxWaitingBatches; });
    queue_.push_back(std::move(batch));
    // One more thread while every thread is busy and records wait, up to the bound.
    if (int(threads_.size()) < kThreads && size_t(busy_) + queue_.size() > threads_.size()) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (threads_.empty()) {
                // No thread to be had: the caller removes them.
                batch = std::move(queue_.back());
                queue_.pop_back();
                lock.unlock();
                RemoveAll(batch);
                return;
            }
        }
    }
    wake_.notify_one();
}

void TrashInfoRemover::Work() {
    pthread_setname_np(pthread_self(), "TrashRecords");
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [&] {
            if (queue_.empty()) return finishing_;
            return !HoldRecordsForTests() || finishing_ || queue_.size() >= kMaxWaitingBatches;
        });
        if (queue_.empty()) return;
        const Batch batch = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        room_.notify_one();
        lock.unlock();
        RemoveAll(batch);
        lock.lock();
        --busy_;
    }
}

void TrashInfoRemover::Finish() {
    HandOver();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_);
        finishing_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads) t.join();
}

} // namespace platform
