/*
 * Test helpers built on raw Linux calls. TempDir makes a private folder under TMPDIR and fills it
 * with folders, files and links, and its destructor removes it through RemoveTree, which walks by
 * descriptors and reports what it could not remove. Other helpers write sparse files, compare
 * files, set times and modes, and mount tmpfs folders when the process runs in the private mount
 * namespace that PrepareTestProcess entered. Scoped objects change process-wide state (log sink,
 * timing scale, pending-file naming, open-file limit, inherited descriptors, stdin, SIGPIPE) and
 * undo it in their destructors.
 */
#include "TestSupport.h"

#include <sys/resource.h>

#include "platform/ChildProcess.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
std::string Bytes(const QString& p) { return platform::EncodePath(p).value_or(std::string()); }

// Creates every prefix that ends before a slash and ignores errors such as existing folders. The
// last component is made only when path ends in a slash.
void MakeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

using EntryId = std::pair<dev_t, ino_t>;

// Device and inode name an entry whatever path reaches it. A link is looked at itself, not its
// target, and the result is null when the entry is gone.
std::optional<EntryId> IdAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return EntryId{st.st_dev, st.st_ino};
}

// Removes the entry name of the open folder parentFd with everything below it, descriptor by
// descriptor and without recursion: trees deeper than PATH_MAX and folders a test made
// unreadable are removed too. Holds two descriptors at most. An entry that cannot be
// removed (a file system still mounted there, a read-only one) is given up on, so the walk
// ends; each is named in the result with the reason, the folders holding it aside.
QStringList RemoveTreeAt(int parentFd, const std::string& name, const std::string& shown) {
    QStringList left;
    std::set<EntryId> stuck;            // never entered or tried again
    std::vector<std::string> below;     // names from the top folder down to fd's folder
    std::vector<bool> holds{false};     // per level from the top: something in it was left
    auto at = [&](const std::string& entry) {
        std::string path = shown;
        for (const std::string& b : below) path += "/" + b;
        if (!entry.empty()) path += "/" + entry;
        return platform::DecodePath(std::string_view(path));
    };
    auto giveUp = [&](const std::optional<EntryId>& id, const std::string& entry, int err) {
        // An entry with an id is named only once. Without an id (the top folder, or a failed step
        // up) it is always named.
        if (id && !stuck.insert(*id).second) return;
        left << at(entry) + QStringLiteral(": ") + platform::ErrorText(err);
    };

    ::fchmodat(parentFd, name.c_str(), 0700, 0);
    // The mode is set first so that a folder a test set to 0 can be read. O_NOFOLLOW keeps a link
    // from being walked into.
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Not a folder, or a folder that cannot be opened: it is unlinked as a file instead.
        if (::unlinkat(parentFd, name.c_str(), 0) != 0 && errno != ENOENT) giveUp({}, {}, errno);
        return left;
    }
    // Each round reads fd's folder anew, removes its files and enters at most one subfolder, which
    // is read again on the way back. The walk ends because each subfolder is either removed or put
    // in stuck.
    for (;;) {
        std::vector<platform::DirEntry> entries;
        platform::ReadDirectoryAt(fd, entries);
        std::string sub;
        for (const auto& e : entries) {
            if (::unlinkat(fd, e.name.c_str(), 0) == 0 || errno == ENOENT) continue;
            const int err = errno;
            const auto id = IdAt(fd, e.name.c_str());
            if (!id) continue;   // gone meanwhile
            // Stuck entries are not tried again, but they still keep this folder from going.
            // EISDIR marks a folder to descend into.
            if (stuck.count(*id)) holds.back() = true;
            else if (err != EISDIR) { giveUp(id, e.name, err); holds.back() = true; }
            else if (sub.empty()) sub = e.name;   // a folder: entered once the files are gone
        }
        if (!sub.empty()) {
            ::fchmodat(fd, sub.c_str(), 0700, 0);
            // On success only the child's descriptor stays open, which keeps the walk at two
            // descriptors.
            const int next = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                ::close(fd);
                fd = next;
                below.push_back(sub);
                holds.push_back(false);
                continue;
            }
            const int err = errno;
            // A folder that cannot be entered may still be empty and removable.
            if (::unlinkat(fd, sub.c_str(), AT_REMOVEDIR) != 0) {
                giveUp(IdAt(fd, sub.c_str()), sub, err);   // cannot be entered nor removed
                holds.back() = true;
            }
            continue;
        }
        if (below.empty()) break;
        // Everything removable below fd's folder is gone: remove the folder from its parent.
        const auto id = IdAt(fd, ".");
        // Going up through the descriptor's .. instead of a path keeps working when the path is
        // longer than PATH_MAX.
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) {
            giveUp({}, {}, errno);
            ::close(fd);
            return left;
        }
        ::close(fd);
        fd = up;
        const std::string done = below.back();
        const bool held = holds.back();
        below.pop_back();
        holds.pop_back();
        // In the fixture test, the read-only tmpfs file fails with EROFS and is named, so the
        // mount point's rmdir then fails with held set and is only marked stuck. The other mount
        // point, emptied inside, fails rmdir with EBUSY and is named because held is false.
        if (::unlinkat(fd, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            // A folder left only because it holds what was left says nothing new.
            if (held && id) stuck.insert(*id);
            else giveUp(id, done, errno);
            holds.back() = true;
        }
    }
    ::close(fd);
    // The top folder is named only when nothing below it was left, since otherwise the entries
    // inside already give the reason.
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !holds.front()) giveUp({}, {}, errno);
    return left;
}
} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's with a unique name. An empty TMPDIR counts as unset.
    std::string tmpl = std::string(base && base[0] ? base : "/tmp") + "/corvalume-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) { ADD_FAILURE() << "mkdtemp failed"; return; }
    root_ = platform::DecodePath(std::string_view(tmpl));
}

TempDir::~TempDir() {
    // root_ stays empty when mkdtemp failed, and then there is nothing to remove.
    if (root_.isEmpty()) return;
    for (const QString& entry : RemoveTree(root_)) std::fprintf(stderr, "TempDir: left behind: %s\n", Bytes(entry).c_str());
}

QStringList RemoveTree(const QString& path) {
    const std::string bytes = Bytes(path);
    const size_t slash = bytes.find_last_of('/');
    // A path with no slash, or one that cannot be encoded, is refused. A path like /name gets / as
    // its parent.
    if (bytes.empty() || slash == std::string::npos) return {path + QStringLiteral(": not an absolute path")};
    const int parent = ::open(slash == 0 ? "/" : bytes.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return {path + QStringLiteral(": ") + platform::ErrorText(errno)};
    QStringList left = RemoveTreeAt(parent, bytes.substr(slash + 1), bytes);
    ::close(parent);
    return left;
}

// Walks down by descriptor, so the result may be deeper than any path the kernel takes whole. An
// existing level is reused, and the loop stops once a level cannot be opened.
QString TempDir::MakeDeep(const QString& relative, int levels, const std::string& component) const {
    const QString top = MakeDir(relative);
    int fd = ::open(Bytes(top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string rel;
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (::mkdirat(fd, component.c_str(), 0755) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir failed at level " << i;
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        rel += "/" + component;
    }
    if (fd >= 0) ::close(fd);
    return top + platform::DecodePath(rel);
}

QString TempDir::MakeDir(const QString& relative) const {
    const QString full = (*this)(relative);
    const std::string b = Bytes(full);
    // The trailing slash makes MakeParents create the folder itself too.
    MakeParents(b + "/");
    return full;
}

QString TempDir::WriteFileBytes(const std::string& relativeBytes, const QByteArray& content) const {
    // The relative part is raw bytes, so names that are not valid text can be made.
    const std::string full = Bytes(root_) + "/" + relativeBytes;
    MakeParents(full);
    const int fd = platform::OpenAtAnyLength(AT_FDCWD, full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) { ADD_FAILURE() << "cannot create " << full; return {}; }
    qsizetype done = 0;
    // Loops over partial writes and stops on an error or a zero-byte write, which leaves the file
    // short.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    return platform::DecodePath(std::string_view(full));
}

QString TempDir::WriteFile(const QString& relative, const QByteArray& content) const {
    return WriteFileBytes(Bytes(relative), content);
}

QString TempDir::Symlink(const QString& target, const QString& relative) const {
    const QString full = (*this)(relative);
    MakeParents(Bytes(full));
    if (::symlink(Bytes(target).c_str(), Bytes(full).c_str()) != 0) ADD_FAILURE() << "symlink failed";
    return full;
}

QByteArray ReadAll(const QString& path) {
    auto data = platform::ReadFileHead(path, 1LL << 30);
    return data.value_or(QByteArray());
}

void WriteSparseFile(const QString& path, qint64 size, const std::vector<std::pair<qint64, QByteArray>>& data) {
    const std::string bytes = Bytes(path);
    MakeParents(bytes);
    const int fd = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << bytes;
    // ftruncate gives the file its full size first. Only the listed ranges are written; the rest
    // is never written and may take no blocks.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [offset, content] : data)
        EXPECT_EQ(::pwrite(fd, content.constData(), size_t(content.size()), offset), content.size());
    ::close(fd);
}

qint64 AllocatedBlocks(const QString& path) {
    struct stat st {};
    // st_blocks counts 512-byte units for the link itself, not its target; the result is -1 when
    // lstat fails.
    return ::lstat(Bytes(path).c_str(), &st) == 0 ? qint64(st.st_blocks) : -1;
}

bool SameBytes(const QString& a, const QString& b) {
    const int fa = ::open(Bytes(a).c_str(), O_RDONLY | O_CLOEXEC), fb = ::open(Bytes(b).c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    constexpr size_t kPiece = 4 << 20;
    std::vector<char> pa(kPiece), pb(kPiece);
    // Both files are read at the same offset in 4 MiB pieces. A 5 MiB file and a 6 MiB file agree
    // on the first piece and differ on the second, where 1 MiB is read against 2 MiB. Two read
    // errors (-1 each) count as different, and both reaching end of file (0 each) counts as the
    // same.
    for (off_t at = 0; same;) {
        const ssize_t na = ::pread(fa, pa.data(), kPiece, at), nb = ::pread(fb, pb.data(), kPiece, at);
        same = na == nb && na >= 0 && std::memcmp(pa.data(), pb.data(), size_t(std::max<ssize_t>(na, 0))) == 0;
        if (na <= 0) break;
        at += na;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

void SetMTime(const QString& path, qint64 seconds, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = seconds; times[0].tv_nsec = nanoseconds;
    times[1].tv_sec = seconds; times[1].tv_nsec = nanoseconds;
    if (::utimensat(AT_FDCWD, Bytes(path).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) ADD_FAILURE() << "utimensat failed";
}

bool Chmod(const QString& path, unsigned mode) { return ::chmod(Bytes(path).c_str(), mode) == 0; }

bool PermissionsEnforced() {
    TempDir probe;
    const QString dir = probe.MakeDir(QStringLiteral("probe"));
    Chmod(dir, 0);
    // A process that still holds the DAC capabilities can read a mode-0 folder, so access succeeds
    // and the result is false.
    const bool enforced = ::access(Bytes(dir).c_str(), R_OK) != 0;
    Chmod(dir, 0700);
    return enforced;
}

LogCapture::LogCapture() {
    // The sink can be called from other threads, hence the mutex on every access to messages_.
    platform::SetLogSink([this](const platform::LogRecord& r) {
        std::lock_guard lock(mutex_);
        messages_.push_back(r.message);
    });
}
LogCapture::~LogCapture() { platform::SetLogSink(nullptr); }
std::vector<QString> LogCapture::Messages() const { std::lock_guard lock(mutex_); return messages_; }
bool LogCapture::Contains(const QString& fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& m : messages_) if (m.contains(fragment)) return true;
    return false;
}

// The old scale is read before the new one is set and is put back on destruction, so nested scopes
// restore in reverse order.
ScopedTimingScale::ScopedTimingScale(double scale) : old_(platform::timing::Scale()) { platform::timing::SetScale(scale); }
ScopedTimingScale::~ScopedTimingScale() { platform::timing::SetScale(old_); }

ScopedNamingRoute::ScopedNamingRoute(const NamingRoute& route) : hiddenNames_(route.hiddenNames) {
    platform::SetPendingFilesHiddenOnly(route.hiddenNames);
}
ScopedNamingRoute::~ScopedNamingRoute() { platform::SetPendingFilesHiddenOnly(false); }

namespace {
bool IsPendingName(const std::string& name, const std::string& tag) {
    // A pending name is a dot, 16 hex digits, a dot, then tag. With tag tmp that is
    // .0123456789abcdef.tmp, 21 characters.
    if (name.size() != 18 + tag.size() || name[0] != '.' || name[17] != '.' || name.compare(18, std::string::npos, tag) != 0) return false;
    return std::all_of(name.begin() + 1, name.begin() + 17, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}
} // namespace

void ScopedNamingRoute::Look(const QString& folder, const char* tag) {
    // Counted even when the answer is already known, so TookPlace can tell apart a run that never
    // looked.
    ++looks_;
    if (seen_) return;
    // Descriptor by descriptor below folder; entries come and go meanwhile, so what cannot be
    // read is passed over.
    std::vector<int> open;
    const int top = ::open(Bytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top >= 0) open.push_back(top);
    // A stack of open descriptors, one for each folder not yet read. Entries that vanish meanwhile
    // fail fstatat or openat and are skipped.
    while (!open.empty() && !seen_) {
        const int fd = open.back();
        open.pop_back();
        std::vector<platform::DirEntry> entries;
        platform::ReadDirectoryAt(fd, entries);
        for (const auto& e : entries) {
            struct stat st {};
            if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode) && IsPendingName(e.name, tag)) seen_ = true;
            if (S_ISDIR(st.st_mode)) {
                const int sub = ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) open.push_back(sub);
            }
        }
        ::close(fd);
    }
    // Folders still on the stack when a pending file turned up are closed unread.
    for (int fd : open) ::close(fd);
}

testing::AssertionResult ScopedNamingRoute::TookPlace() const {
    if (looks_ == 0) return testing::AssertionFailure() << "the destination was never looked at during the run";
    // Success when what was seen matches the route: hidden names expected and seen, or not
    // expected and none seen.
    if (seen_ == hiddenNames_) return testing::AssertionSuccess();
    return testing::AssertionFailure() << (hiddenNames_ ? "no file under a hidden name was seen in " : "a file under a hidden name was seen in ")
                                       << looks_ << " looks during the run";
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    // Runs the event loop for up to 10 ms and sleeps 2 ms between checks, so queued events reach
    // the code under test. Returns false once the deadline passes with pred still false.
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

// A function-local static is made on first use, so static objects in other files can set it
// whatever order static initialization takes.
bool& PrivateMountsRequested() { static bool requested = false; return requested; }
RequestPrivateMountNamespace::RequestPrivateMountNamespace() { PrivateMountsRequested() = true; }

bool InPrivateMountNamespace() {
    const char* v = std::getenv("CORVALUME_TEST_MOUNT_NS");
    return v && std::string(v) == "1";
}

bool MountTmpfs(const QString& folder, qint64 bytes, QString* why) {
    // Mounts only where CORVALUME_TEST_MOUNT_NS is 1; otherwise why receives the reason, for a
    // skip.
    if (!InPrivateMountNamespace()) {
        if (why) *why = QStringLiteral("no private mount namespace (unshare -m was not permitted)");
        return false;
    }
    // size is in bytes, so 1 << 20 gives a 1 MiB file system.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", Bytes(folder).c_str(), "tmpfs", 0, options.c_str()) != 0) {
        if (why) *why = QStringLiteral("mounting a tmpfs failed: ") + platform::ErrorText(errno);
        return false;
    }
    return true;
}

Tmpfs::Tmpfs(const TempDir& dir, const QString& name, qint64 bytes) : path(dir.MakeDir(name)) { ok = MountTmpfs(path, bytes, &why); }
Tmpfs::~Tmpfs() { if (ok) ::umount2(Bytes(path).c_str(), MNT_DETACH); }
bool Tmpfs::MakeReadOnly() const { return ::mount(nullptr, Bytes(path).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

} // namespace testsupport

namespace testsupport {

ScopedSoftFileLimit::ScopedSoftFileLimit(unsigned long soft) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    oldSoft_ = limit.rlim_cur;
    oldHard_ = limit.rlim_max;
    // A finite hard limit at or below soft is left alone, and the object stays inactive.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= soft) return;
    limit.rlim_cur = soft;
    active_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

ScopedSoftFileLimit::~ScopedSoftFileLimit() {
    const rlimit limit{oldSoft_, oldHard_};
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {
// The ignored-signal set of a "SigIgn:" status line, less glibc's own signals 32 and 33,
// whose disposition make and glibc change on their own.
quint64 IgnoredSignals(const QByteArray& line) {
    // The mask is hexadecimal, with bit n - 1 for signal n. ~(3 << 31) clears bits 31 and 32, so
    // 0000000180000000 reads as 0.
    return line.mid(line.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16) & ~(quint64(3) << 31);
}
} // namespace

ScopedUncleanParent::ScopedUncleanParent() {
    platform::RaiseOpenFileLimit();
    // F_DUPFD makes a copy at 150 or above without close-on-exec, so a child inherits it unless
    // the code under test closes it. The open-file limit is raised first so that 150 is available.
    stray_ = ::fcntl(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC), F_DUPFD, 150);
    EXPECT_GE(stray_, 150);
    savedStdin_ = ::dup(0);
    // stdin becomes the read end of a pipe that stays open, and a child would inherit it in place
    // of /dev/null.
    if (::pipe(held_) == 0) ::dup2(held_[0], 0);
    // What the environment already ignores reaches every child; only what this process adds
    // must be undone.
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("SigIgn:")) startIgnored_ = IgnoredSignals(line);
    // An ignored SIGPIPE would pass to children. The old disposition is kept for the destructor.
    oldPipe_ = std::signal(SIGPIPE, SIG_IGN);
}

ScopedUncleanParent::~ScopedUncleanParent() {
    std::signal(SIGPIPE, oldPipe_);
    ::dup2(savedStdin_, 0);
    for (int fd : {savedStdin_, held_[0], held_[1], stray_})
        if (fd >= 0) ::close(fd);
}

// Builds shell lines that make a child write its descriptors, ignored signals and soft file limit
// to reportWord. Writing to .part and then renaming it makes the report appear whole.
QByteArray ScopedUncleanParent::ReportLines(const QByteArray& reportWord) {
    // find writes the list itself: a shell redirection would add the shell's saved copy of
    // its output to the list.
    return "me=$(readlink -f \"$0\")\n"
           "find /proc/$$/fd -mindepth 1 ! -lname \"$me\" -fprintf " + reportWord + ".part '%f %l\\n'\n"
           "grep '^SigIgn:' /proc/self/status >> " + reportWord + ".part\n"
           "ulimit -n >> " + reportWord + ".part\n"
           "mv " + reportWord + ".part " + reportWord + "\n";
}

void ScopedUncleanParent::ExpectClean(const QString& reportPath) const {
    const QByteArray text = ReadAll(reportPath);
    QList<QByteArray> lines = text.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << text.toStdString();
    // The last two lines are the limit and the SigIgn line, and the rest are "number target" lines
    // for the child's descriptors.
    const QByteArray limit = lines.takeLast();
    const QByteArray ignoredLine = lines.takeLast();
    ASSERT_TRUE(ignoredLine.startsWith("SigIgn:")) << text.toStdString();
    const quint64 ignored = IgnoredSignals(ignoredLine);
    EXPECT_EQ(ignored, startIgnored_) << text.toStdString();
    EXPECT_FALSE(ignored & (quint64(1) << (SIGPIPE - 1))) << text.toStdString();
    QStringList numbers;
    for (const QByteArray& line : lines) numbers << QString::fromUtf8(line.left(line.indexOf(' ')));
    numbers.sort();
    // Exactly descriptors 0, 1 and 2, with stdin on /dev/null: neither the stray descriptor nor
    // the pipe may reach the child.
    EXPECT_EQ(numbers, QStringList({"0", "1", "2"})) << text.toStdString();
    EXPECT_TRUE(lines.contains("0 /dev/null")) << text.toStdString();
    if (limit_.Active()) {
        EXPECT_EQ(limit, "300");
    }
}

QStringList SortedEntryNames(const QString& folder) {
    std::vector<platform::DirEntry> entries;
    platform::ReadDirectory(folder, entries);
    QStringList names;
    // Decoded and sorted, so comparisons do not depend on the order in which the directory lists
    // entries.
    for (const auto& e : entries) names << platform::DecodePath(e.name);
    names.sort();
    return names;
}

} // namespace testsupport
