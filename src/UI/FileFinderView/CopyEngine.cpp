#include "UI/FileFinderView/CopyEngine.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Path.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace copyengine {

using platform::UniqueFd;

namespace {

// One step of copying and of progress reporting.
constexpr size_t kChunk = 262144;
// Attempts at a free name before giving up when others keep taking them.
constexpr int kNameAttempts = 1000;

struct Failure {
    QString text;
};

std::string Bytes(const QString& path) {
    auto b = platform::EncodePath(path);
    if (!b || b->empty()) throw Failure{path + QStringLiteral(": invalid path")};
    return *b;
}

QString Name(const std::string& bytes) { return platform::DecodePath(bytes); }

QString ErrorAt(const QString& what, int err) { return what + QStringLiteral(": ") + platform::ErrorText(err); }

mode_t CurrentUmask() {
    // Read from /proc: setting umask to learn it would race with other threads creating files.
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned v;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "Umask: %o", &v) == 1) { m = mode_t(v); break; }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}

// The folder holding path, opened, and the path's last component.
UniqueFd OpenParent(const QString& path, std::string& name) {
    QString parent = platform::ParentPath(path);
    name = Bytes(platform::FileName(path));
    if (parent.isEmpty()) parent = QStringLiteral(".");
    UniqueFd fd(::open(Bytes(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw Failure{ErrorAt(parent, errno)};
    return fd;
}

// 0 when name is free in the folder, EEXIST when something has it, else the error that
// keeps us from knowing (a search for a free name then ends with it).
int NameStateAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

// A name's base and extension: the extension runs from the last "." to the end and is empty
// when there is no dot or the name ends in its only dot (whose dot is then dropped).
std::pair<QString, QString> SplitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {name, {}};
    return {name.left(dot), dot == name.size() - 1 ? QString() : name.mid(dot)};
}

// The step of asked among origin's " copy" names ("x copy.txt" is 2, "x copy 5.txt" is 5),
// or 0 when asked is not one of them.
int CopyStepOf(const QString& origin, const QString& asked) {
    const QString ext = SplitName(origin).second;
    if (asked == origin || !asked.endsWith(ext)) return 0;
    const QStringView base = QStringView(asked).chopped(ext.size());
    int n = 2;
    if (!base.endsWith(u" copy")) {
        const qsizetype space = base.lastIndexOf(u' ');
        bool ok = false;
        n = space < 0 ? 0 : base.mid(space + 1).toInt(&ok);
        if (!ok || n < 3) return 0;
    }
    return CopyName(origin, n) == asked ? n : 0;
}

// The first free " copy" name for asked; when asked is itself origin's step-n name (taken
// in a race), counting goes on from n + 1 rather than adding another " copy".
std::string UniqueNameAt(int dirFd, const std::string& asked, const std::string& origin, int& err) {
    err = NameStateAt(dirFd, asked);
    if (err != EEXIST) return asked;
    QString base = Name(asked);
    int n = CopyStepOf(Name(origin), base);
    if (n) base = Name(origin);
    for (n = std::max(n + 1, 2);; ++n) {
        const std::string candidate = Bytes(CopyName(base, n));
        err = NameStateAt(dirFd, candidate);
        if (err != EEXIST) return candidate;
    }
}

std::string TempName() {
    char buf[40];
    std::snprintf(buf, sizeof buf, ".%016llx.corvcopy", static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return buf;
}

// State of one copy call.
struct Walk {
    Progress& progress;
    CopyOptions options;
    bool complete = true;
    dev_t rootDev = 0;   // the top target folder, never copied into itself
    ino_t rootIno = 0;
    std::unique_ptr<char[]> buffer;   // read/write fallback only

    void CheckCancel() const {
        if (progress.token.stop_requested()) throw OperationCancelled();
    }
    bool StopAfterFile() const { return progress.cancelAfterFile && progress.cancelAfterFile(); }
    void Fail(const QString& prefix, const QString& text) {
        complete = false;
        platform::Log(prefix + text);
    }
    mode_t ModeFor(mode_t sourceMode) const {
        // New items never get more than the source allows; a move keeps the bits as mv does.
        return options.preserve ? (sourceMode & 07777) : (sourceMode & 0777 & ~CurrentUmask());
    }
};

void KeepTimes(int fd, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

// Creates the target entry with create(dir, name), which returns 0 or an errno. With KeepBoth
// a name taken meanwhile is replaced by the next free one; with Replace the entry is made
// under a temporary name that the caller renames over the target when it is whole.
template <class Create>
int CreateTarget(Walk& w, int dstDir, std::string& dstName, std::string& madeName, const std::string& origin, Create create) {
    const std::string asked = dstName;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        madeName = w.options.existing == Existing::Replace ? TempName() : dstName;
        const int err = create(dstDir, madeName);
        if (err != EEXIST) return err;
        if (w.options.existing == Existing::KeepBoth) {
            int nameErr = 0;
            dstName = UniqueNameAt(dstDir, asked, origin, nameErr);
            if (nameErr) return nameErr;
        }
    }
    return EEXIST;
}

bool Commit(Walk& w, int dstDir, const std::string& madeName, const std::string& dstName, const QString& prefix) {
    if (madeName == dstName) return true;
    if (::renameat(dstDir, madeName.c_str(), dstDir, dstName.c_str()) == 0) return true;
    const int err = errno;
    ::unlinkat(dstDir, madeName.c_str(), 0);
    w.Fail(prefix, ErrorAt(Name(dstName), err));
    return false;
}

bool CopyLinkAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName) {
    ++w.progress.doneFiles;
    w.progress.Report(Name(srcName));
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) { w.Fail(QStringLiteral("CopyFile error: "), ErrorAt(Name(srcName), n < 0 ? errno : ENAMETOOLONG)); return false; }
    target.resize(size_t(n));
    std::string made;
    const int err = CreateTarget(w, dstDir, dstName, made, srcName, [&](int dir, const std::string& name) {
        return ::symlinkat(target.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
    });
    if (err) { w.Fail(QStringLiteral("CopyFile error: "), ErrorAt(Name(dstName), err)); return false; }
    if (w.options.preserve) {
        struct stat st {};
        if (::fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(dstDir, made.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    return Commit(w, dstDir, made, dstName, QStringLiteral("CopyFile error: "));
}

// Streams the open source into the open target; false with errno set on failure.
bool CopyBytes(Walk& w, int in, int out, const struct stat& st, const QString& name, int64_t& copied) {
    // Empty "files" of pseudo file systems report size 0 yet have content: read those.
    bool kernelCopy = st.st_size > 0;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (!w.buffer) w.buffer.reset(new char[kChunk]);
            n = ::read(in, w.buffer.get(), kChunk);
            for (ssize_t off = 0; n > 0 && off < n;) {
                const ssize_t m = ::write(out, w.buffer.get() + off, size_t(n - off));
                if (m < 0) { if (errno == EINTR) continue; return false; }
                off += m;
            }
        }
        if (n < 0) { if (errno == EINTR) continue; return false; }
        if (n == 0) return true;
        copied += n;
        w.progress.doneBytes += n;
        w.progress.Report(name);
        w.CheckCancel();
    }
}

// Copies one regular file or link; dstName is updated to the name actually written.
bool CopyFileAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName) {
    const QString prefix = QStringLiteral("CopyFile error: ");
    UniqueFd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!in.valid() && errno == ELOOP) return CopyLinkAt(w, srcDir, srcName, dstDir, dstName);
    const QString name = Name(srcName);
    ++w.progress.doneFiles;
    w.progress.Report(name);
    if (!in.valid()) { w.Fail(prefix, ErrorAt(name, errno)); return false; }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) { w.Fail(prefix, ErrorAt(name, errno)); return false; }
    if (!S_ISREG(st.st_mode)) { w.Fail(prefix, name + QStringLiteral(": not a regular file, skipped")); return false; }
    ::fcntl(in.get(), F_SETFL, 0);   // clears O_NONBLOCK, the only status flag set
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::string made;
    UniqueFd out;
    const int err = CreateTarget(w, dstDir, dstName, made, srcName, [&](int dir, const std::string& n) {
        out = UniqueFd(::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, w.ModeFor(st.st_mode) & 0777));
        return out.valid() ? 0 : errno;
    });
    if (err) { w.Fail(prefix, ErrorAt(Name(dstName), err)); return false; }

    // Reserving the space up front lets the file system lay the file out in one piece.
    if (st.st_size >= off_t(kChunk)) ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, st.st_size);
    auto discard = [&] { out.reset(); ::unlinkat(dstDir, made.c_str(), 0); };
    int64_t copied = 0;
    try {
        if (!CopyBytes(w, in.get(), out.get(), st, name, copied)) {
            const int e = errno;
            discard();
            w.Fail(prefix, ErrorAt(name, e));
            return false;
        }
    } catch (const OperationCancelled&) {
        discard();
        throw;
    }
    // A source that shrank meanwhile leaves reserved space past the end: give it back.
    if (copied < st.st_size) ::ftruncate(out.get(), copied);
    if (w.options.preserve) {
        ::fchmod(out.get(), w.ModeFor(st.st_mode));
        KeepTimes(out.get(), st);
    }
    if (::close(out.release()) != 0) {
        const int e = errno;
        ::unlinkat(dstDir, made.c_str(), 0);
        w.Fail(prefix, ErrorAt(name, e));
        return false;
    }
    return Commit(w, dstDir, made, dstName, prefix);
}

bool CopyDirAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, bool top);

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

bool CopyDirAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, bool top) {
    const QString prefix = QStringLiteral("CopyDir error: ");
    UniqueFd src(::openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!src.valid() && (errno == ELOOP || errno == ENOTDIR)) return CopyFileAt(w, srcDir, srcName, dstDir, dstName);
    if (!src.valid()) { w.Fail(prefix, ErrorAt(Name(srcName), errno)); return false; }
    struct stat st {};
    ::fstat(src.get(), &st);
    if (!top && st.st_dev == w.rootDev && st.st_ino == w.rootIno) {
        w.Fail(prefix, Name(srcName) + QStringLiteral(": the target folder itself, skipped"));
        return false;
    }

    // Made private first so nobody writes into a half-copied folder; the final bits follow.
    bool created = true;
    int err = 0;
    const std::string asked = dstName;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        err = ::mkdirat(dstDir, dstName.c_str(), 0700) == 0 ? 0 : errno;
        if (err != EEXIST) break;
        if (w.options.existing == Existing::Replace) { created = false; err = 0; break; }
        dstName = UniqueNameAt(dstDir, asked, srcName, err);
        if (err) break;
    }
    if (err) { w.Fail(prefix, ErrorAt(Name(dstName), err)); return false; }
    UniqueFd dst(::openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.valid()) { w.Fail(prefix, ErrorAt(Name(dstName), errno)); return false; }
    if (top) {
        struct stat dt {};
        ::fstat(dst.get(), &dt);
        w.rootDev = dt.st_dev;
        w.rootIno = dt.st_ino;
    }

    std::vector<platform::DirEntry> entries;
    int listErr = 0;
    const bool listed = platform::ReadDirectoryAt(src.get(), entries, &listErr);
    if (!listed) w.Fail(prefix, ErrorAt(Name(srcName), listErr));
    std::vector<const platform::DirEntry*> dirs;
    bool stopped = !listed;
    for (const auto& e : entries) {
        if (stopped) break;
        const Kind k = KindAt(src.get(), e);
        if (k == Kind::Dir) { dirs.push_back(&e); continue; }
        if (k == Kind::Gone) { w.Fail(prefix, ErrorAt(Name(e.name), ENOENT)); continue; }
        if (k == Kind::Special) { w.Fail(prefix, Name(e.name) + QStringLiteral(": not a regular file, skipped")); continue; }
        w.CheckCancel();
        if (w.StopAfterFile()) { w.complete = false; stopped = true; break; }
        std::string name = e.name;
        CopyFileAt(w, src.get(), e.name, dst.get(), name);
    }
    for (const auto* e : dirs) {
        if (stopped) break;
        w.CheckCancel();
        if (w.StopAfterFile()) { w.complete = false; stopped = true; break; }
        std::string name = e->name;
        CopyDirAt(w, src.get(), e->name, dst.get(), name, false);
    }
    if (created) ::fchmod(dst.get(), w.ModeFor(st.st_mode));
    if (w.options.preserve && created) KeepTimes(dst.get(), st);
    return w.complete;
}

template <class Fn>
CopyResult RunCopy(const QString& source, const QString& target, Progress& progress, const CopyOptions& options, Fn fn) {
    platform::OperationGuard guard;
    Walk w{progress, options, true, 0, 0, nullptr};
    CopyResult result;
    try {
        std::string srcName, dstName;
        UniqueFd srcDir = OpenParent(source, srcName);
        UniqueFd dstDir = OpenParent(target, dstName);
        const bool ok = fn(w, srcDir.get(), srcName, dstDir.get(), dstName);
        result.complete = ok && w.complete;
        result.target = platform::JoinPath(platform::ParentPath(target), Name(dstName));
    } catch (const Failure& f) {
        platform::Log(QStringLiteral("CopyFile error: ") + f.text);
    }
    return result;
}

bool DeleteChildren(int dirFd, std::stop_token token, QString& firstError, const QString& where) {
    std::vector<platform::DirEntry> entries;
    int err = 0;
    bool ok = platform::ReadDirectoryAt(dirFd, entries, &err);
    if (!ok && firstError.isEmpty()) firstError = ErrorAt(where, err);
    for (const auto& e : entries) {
        if (token.stop_requested()) throw OperationCancelled();
        const QString path = platform::JoinPath(where, Name(e.name));
        bool isDir = e.type == DT_DIR;
        if (e.type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) {
            // O_NOFOLLOW: a folder swapped for a link meanwhile is removed as a link, never entered.
            UniqueFd sub(::openat(dirFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.valid()) {
                if (!DeleteChildren(sub.get(), token, firstError, path)) ok = false;
            } else if (errno != ELOOP && errno != ENOTDIR) {
                if (firstError.isEmpty()) firstError = ErrorAt(path, errno);
                ok = false;
                continue;
            } else {
                isDir = false;
            }
        }
        if (::unlinkat(dirFd, e.name.c_str(), isDir ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            if (firstError.isEmpty()) firstError = ErrorAt(path, errno);
            ok = false;
        }
    }
    return ok;
}

} // namespace

QString CopyName(const QString& name, int n) {
    const auto [base, ext] = SplitName(name);
    return platform::FitName(base, (n == 2 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(n)) + ext);
}

QString UniquePath(const QString& folder, const QString& name) {
    const QString plain = platform::JoinPath(folder, name);
    if (!platform::Exists(plain)) return plain;
    for (int n = 2;; ++n) {
        const QString candidate = platform::JoinPath(folder, CopyName(name, n));
        if (!platform::Exists(candidate)) return candidate;
    }
}

Totals MeasureItem(const QString& path, std::stop_token token) {
    const auto st = platform::Stat(path, false);
    if (!st) return {};
    if (st->isDir) return MeasureDirectory(path, token);
    if (token.stop_requested()) throw OperationCancelled();
    return {st->isRegular ? st->size : 0, 1};
}

namespace {
void MeasureAt(int dirFd, Totals& t, std::stop_token token) {
    std::vector<platform::DirEntry> entries;
    platform::ReadDirectoryAt(dirFd, entries);
    for (const auto& e : entries) {
        if (token.stop_requested()) throw OperationCancelled();
        if (e.type == DT_DIR || e.type == DT_UNKNOWN) {
            UniqueFd sub(::openat(dirFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.valid()) { MeasureAt(sub.get(), t, token); continue; }
            if (e.type == DT_DIR) continue;   // unreadable: skipped, the rest still counts
        }
        if (e.type != DT_REG && e.type != DT_LNK && e.type != DT_UNKNOWN) continue;
        const auto st = platform::StatAt(dirFd, e.name.c_str(), false);
        if (!st || !(st->isRegular || st->isSymlink)) continue;
        t.bytes += st->isRegular ? st->size : 0;
        t.files += 1;
    }
}
} // namespace

Totals MeasureDirectory(const QString& folder, std::stop_token token) {
    Totals t;
    const auto bytes = platform::EncodePath(folder);
    if (!bytes) return t;
    UniqueFd fd(::open(bytes->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) MeasureAt(fd.get(), t, token);
    return t;
}

CopyResult CopyFileWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    return RunCopy(source, target, progress, options, [](Walk& w, int sd, const std::string& sn, int dd, std::string& dn) {
        // Devices, FIFOs and sockets are never opened: opening some has effects of its own.
        struct stat st {};
        if (::fstatat(sd, sn.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            ++w.progress.doneFiles;
            w.Fail(QStringLiteral("CopyFile error: "), Name(sn) + QStringLiteral(": not a regular file, skipped"));
            return false;
        }
        return CopyFileAt(w, sd, sn, dd, dn);
    });
}

CopyResult CopyDirWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    return RunCopy(source, target, progress, options, [](Walk& w, int sd, const std::string& sn, int dd, std::string& dn) {
        return CopyDirAt(w, sd, sn, dd, dn, true);
    });
}

CopyResult CopyItem(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    const auto st = platform::Stat(source, false);
    if (st && st->isDir) return CopyDirWithProgress(source, target, progress, options);
    return CopyFileWithProgress(source, target, progress, options);
}

QString RefusalReason(const QString& source, const QString& target, const std::vector<QString>& earlierTargets) {
    auto trimmed = [](QString p) { while (p.size() > 1 && p.endsWith(u'/')) p.chop(1); return p; };
    const QString s = trimmed(source), t = trimmed(target);
    for (const QString& e : earlierTargets)
        if (trimmed(e) == t) return t + QStringLiteral(": another item of this request goes to the same place");
    if (s == t) return t + QStringLiteral(": an item cannot replace itself");
    const auto ss = platform::Stat(s, false);
    const auto ts = platform::Stat(t, false);
    if (ss && ts && ss->dev == ts->dev && ss->ino == ts->ino) return t + QStringLiteral(": an item cannot replace itself");
    if (!ss || !ss->isDir) return {};
    if (t.startsWith(s + u'/')) return t + QStringLiteral(": a folder cannot go inside itself");
    // Follow the target folder's real ancestry, so links in its path cannot hide the source.
    const auto parent = platform::EncodePath(platform::ParentPath(t));
    if (!parent) return {};
    UniqueFd fd(::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; fd.valid() && depth < 4096; ++depth) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) break;
        const uint64_t dev = (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);   // FileStatus's encoding
        if (dev == ss->dev && st.st_ino == ss->ino) return t + QStringLiteral(": a folder cannot go inside itself");
        UniqueFd up(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat ust {};
        if (!up.valid() || ::fstat(up.get(), &ust) != 0 || (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino)) break;
        fd = std::move(up);
    }
    return {};
}

bool DeleteTree(const QString& path, std::stop_token token, QString* error) {
    platform::OperationGuard guard;
    QString firstError;
    bool ok = true;
    try {
        std::string name;
        UniqueFd parent = OpenParent(path, name);
        struct stat st {};
        if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (error) *error = ErrorAt(path, errno);
            return false;
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if (isDir) {
            UniqueFd fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) { if (error) *error = ErrorAt(path, errno); return false; }
            ok = DeleteChildren(fd.get(), token, firstError, path);
        }
        if (::unlinkat(parent.get(), name.c_str(), isDir ? AT_REMOVEDIR : 0) != 0) {
            if (firstError.isEmpty()) firstError = ErrorAt(path, errno);
            ok = false;
        }
    } catch (const Failure& f) {
        firstError = f.text;
        ok = false;
    }
    if (!ok && error) *error = firstError;
    return ok;
}


CopyResult MoveItem(const QString& source, const QString& target, Existing existing, Progress& progress, const QString& logPrefix) {
    platform::OperationGuard guard;
    CopyResult result;
    const auto ss = platform::Stat(source, false);
    if (!ss) { platform::Log(logPrefix + ErrorAt(source, ENOENT)); return result; }
    const auto from = platform::EncodePath(source);
    QString to = target;
    int err = EINVAL;
    for (int attempt = 0; from && attempt < kNameAttempts; ++attempt) {
        const auto toBytes = platform::EncodePath(to);
        if (!toBytes) break;
        err = platform::RenameNoReplace(*from, *toBytes, ss->isDir);
        if (err != EEXIST || existing == Existing::Replace) break;
        to = UniquePath(platform::ParentPath(target), platform::FileName(source));
    }
    if (err == 0) {
        result = {true, to};
        const Totals t = ss->isDir ? Totals{} : Totals{ss->isRegular ? ss->size : 0, 1};
        progress.doneBytes += t.bytes;
        progress.doneFiles += t.files;
        progress.Report(platform::FileName(source));
        return result;
    }
    if (err != EXDEV && err != EEXIST) { platform::Log(logPrefix + ErrorAt(source, err)); return result; }

    // Across volumes, or onto an existing item the user chose to replace: copy, keeping
    // permissions and times, and delete the source only once the copy is complete.
    result = CopyItem(source, to, progress, CopyOptions{existing, true});
    if (!result.complete) {
        platform::Log(logPrefix + source + QStringLiteral(": not completely copied, the source stays"));
        return result;
    }
    // Not cancellable any more: the copy is whole and the source is only a duplicate now.
    QString why;
    if (!DeleteTree(source, {}, &why)) platform::Log(logPrefix + why);
    return result;
}

} // namespace copyengine
