#include "UI/FileFinderView/CopyEngine.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Walker.h"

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
    UniqueFd fd(platform::OpenAtAnyLength(AT_FDCWD, Bytes(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    Walk(Progress& p, const CopyOptions& o) : progress(p), options(o) {}
    Progress& progress;
    CopyOptions options;
    bool complete = true;
    dev_t rootDev = 0;   // the top target folder, never copied into itself
    ino_t rootIno = 0;
    bool noTmpfile = false;   // the destination refused unnamed files: hidden names instead
    std::unique_ptr<char[]> buffer;   // read/write fallback only
    // In a merge into an existing folder: what this item added there, relative to the
    // destination, so a cancel can take exactly that away again.
    std::vector<std::string> added;

    void CheckCancel() const {
        if (progress.token.stop_requested()) throw OperationCancelled();
    }
    bool StopAfterFile() const { return progress.cancelAfterFile && progress.cancelAfterFile(); }
    // Logged, and kept for the end-of-operation alert with the system's reason.
    void Fail(const QString& prefix, const QString& name, const QString& reason) {
        complete = false;
        platform::Log(prefix + name + QStringLiteral(": ") + reason);
        progress.Fail(name, reason);
    }
    void Fail(const QString& prefix, const QString& name, int err) { Fail(prefix, name, platform::ErrorText(err)); }
    mode_t ModeFor(mode_t sourceMode) const {
        // New items never get more than the source allows; a move keeps the bits as mv does.
        return options.preserve ? (sourceMode & 07777) : (sourceMode & 0777 & ~CurrentUmask());
    }
};

const QString kFilePrefix = QStringLiteral("CopyFile error: ");
const QString kDirPrefix = QStringLiteral("CopyDir error: ");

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

// Renames made to name in one folder without replacing; 0 or an errno (EEXIST when taken).
int RenameNoReplaceAt(int dir, const std::string& made, const std::string& name, bool isDir) {
    if (::renameat2(dir, made.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // File systems without it: a link cannot replace; a folder is checked, then renamed.
    if (!isDir) {
        if (::linkat(dir, made.c_str(), dir, name.c_str(), 0) != 0) return errno;
        ::unlinkat(dir, made.c_str(), 0);
        return 0;
    }
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(dir, made.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
}

// Gives a finished entry its name: the unnamed file fd (made empty) is linked, a hidden
// entry made is renamed. Without replace a taken name is never replaced: the next free
// " copy" name is used and left in dstName. With replace the new entry goes over the
// old one in one rename. Returns 0 or an errno; nothing of the entry stays on failure.
int Place(int dstDir, int fd, const std::string& made, std::string& dstName, const std::string& origin, bool replace, bool isDir) {
    auto link = [&](const std::string& name) {
        if (!made.empty()) return RenameNoReplaceAt(dstDir, made, name, isDir);
        return platform::LinkUnnamedFile(fd, dstDir, name);
    };
    int err = EEXIST;
    if (replace) {
        std::string temp = made;
        for (int attempt = 0; temp.empty() && attempt < kNameAttempts; ++attempt) {
            const std::string candidate = TempName();
            err = link(candidate);
            if (err == 0) temp = candidate;
            else if (err != EEXIST) return err;
        }
        if (temp.empty()) return err;
        if (::renameat(dstDir, temp.c_str(), dstDir, dstName.c_str()) == 0) return 0;
        err = errno;
        ::unlinkat(dstDir, temp.c_str(), isDir ? AT_REMOVEDIR : 0);
        return err;
    }
    const std::string asked = dstName;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        err = link(dstName);
        if (err != EEXIST) break;
        dstName = UniqueNameAt(dstDir, asked, origin, err);
        if (err) break;
        err = EEXIST;
    }
    if (err && !made.empty()) ::unlinkat(dstDir, made.c_str(), isDir ? AT_REMOVEDIR : 0);
    return err;
}

bool Commit(Walk& w, int dstDir, const std::string& madeName, const std::string& dstName, const QString& prefix) {
    if (madeName == dstName) return true;
    if (::renameat(dstDir, madeName.c_str(), dstDir, dstName.c_str()) == 0) return true;
    const int err = errno;
    ::unlinkat(dstDir, madeName.c_str(), 0);
    w.Fail(prefix, Name(dstName), err);
    return false;
}

bool CopyLinkAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName) {
    ++w.progress.doneFiles;
    w.progress.Report(Name(srcName));
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) { w.Fail(kFilePrefix, Name(srcName), n < 0 ? errno : ENAMETOOLONG); return false; }
    target.resize(size_t(n));
    std::string made;
    const int err = CreateTarget(w, dstDir, dstName, made, srcName, [&](int dir, const std::string& name) {
        return ::symlinkat(target.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
    });
    if (err) { w.Fail(kFilePrefix, Name(dstName), err); return false; }
    if (w.options.preserve) {
        struct stat st {};
        if (::fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(dstDir, made.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    return Commit(w, dstDir, made, dstName, kFilePrefix);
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
        // Whole: the last read was short, so the end-of-file read can be spared.
        if (copied == st.st_size && kernelCopy) return true;
    }
}

bool ProcFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Copies one regular file or link; dstName is updated to the name actually written. The
// content goes into an unnamed file that gets its name only when whole, so no truncated
// file is ever seen under a real name, not even after a kill.
bool CopyFileAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName) {
    // O_NONBLOCK: a FIFO put in the file's place cannot block; regular files ignore it.
    UniqueFd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!in.valid() && errno == ELOOP) return CopyLinkAt(w, srcDir, srcName, dstDir, dstName);
    const QString name = Name(srcName);
    ++w.progress.doneFiles;
    w.progress.Report(name);
    if (!in.valid()) { w.Fail(kFilePrefix, name, errno); return false; }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) { w.Fail(kFilePrefix, name, errno); return false; }
    if (!S_ISREG(st.st_mode)) { w.Fail(kFilePrefix, name, QStringLiteral("not a regular file, skipped")); return false; }
    if (st.st_size >= off_t(kChunk)) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const mode_t mode = w.ModeFor(st.st_mode) & 0777;
    UniqueFd out;
    std::string made;   // the hidden name, where the file system has no unnamed files
    if (!w.noTmpfile && ProcFdAvailable()) {
        out = UniqueFd(platform::OpenUnnamedFile(dstDir, ".", O_WRONLY, mode));
        if (!out.valid() && !platform::UnnamedFilesRefused(errno)) { w.Fail(kFilePrefix, name, errno); return false; }
    }
    if (!out.valid()) {
        w.noTmpfile = true;
        for (int attempt = 0; !out.valid() && attempt < kNameAttempts; ++attempt) {
            made = TempName();
            out = UniqueFd(::openat(dstDir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!out.valid() && errno != EEXIST) { w.Fail(kFilePrefix, name, errno); return false; }
        }
        if (!out.valid()) { w.Fail(kFilePrefix, name, EEXIST); return false; }
    }

    // Reserving the space up front lets the file system lay the file out in one piece.
    if (st.st_size >= off_t(kChunk)) ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, st.st_size);
    auto discard = [&] { out.reset(); if (!made.empty()) ::unlinkat(dstDir, made.c_str(), 0); };
    int64_t copied = 0;
    try {
        if (!CopyBytes(w, in.get(), out.get(), st, name, copied)) {
            const int e = errno;
            discard();
            w.Fail(kFilePrefix, name, e);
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
    if (!made.empty() && ::close(out.release()) != 0) {
        const int e = errno;
        discard();
        w.Fail(kFilePrefix, name, e);
        return false;
    }
    const int err = Place(dstDir, out.get(), made, dstName, srcName, w.options.existing == Existing::Replace, false);
    if (err) { discard(); w.Fail(kFilePrefix, name, err); return false; }
    if (out.valid() && ::close(out.release()) != 0) {
        // The content may not have reached the disk: the copy is not trusted.
        const int e = errno;
        ::unlinkat(dstDir, dstName.c_str(), 0);
        w.Fail(kFilePrefix, name, e);
        return false;
    }
    return true;
}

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

bool RemoveAt(int dirFd, const std::string& name, std::stop_token token, QString& firstError, const QString& where) {
    bool ok = true;
    auto fail = [&](const std::string& rel, int err) {
        if (firstError.isEmpty()) firstError = ErrorAt(rel.empty() ? where : platform::JoinPath(where, Name(rel)), err);
        ok = false;
    };
    auto unlink = [&](int dir, const std::string& entry, const std::string& rel, int flags) {
        if (::unlinkat(dir, entry.c_str(), flags) != 0 && errno != ENOENT) {
            std::string at = rel;
            platform::AppendPathComponent(at, entry);
            fail(at, errno);
        }
    };
    // O_NOFOLLOW: a folder swapped for a link meanwhile is removed as a link, never entered.
    UniqueFd top(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        if ((errno != ELOOP && errno != ENOTDIR) || (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)) fail({}, errno);
        return ok;
    }
    const bool whole = platform::WalkTree(
        std::move(top),
        [&](int fd, const platform::DirEntry& e) {
            if (token.stop_requested()) throw OperationCancelled();
            if (e.type == DT_DIR) return true;
            if (::unlinkat(fd, e.name.c_str(), 0) == 0 || errno == ENOENT) return false;
            if (errno == EISDIR) return true;
            fail(e.name, errno);
            return false;
        },
        [&](int parentFd, const std::string& entry, const std::string& rel) { unlink(parentFd, entry, rel, AT_REMOVEDIR); },
        fail);
    if (whole && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail({}, errno);
    return ok && whole;
}

// One folder of an iterative tree copy.
struct DirFrame {
    std::vector<std::string> subdirs;   // still to copy, in listing order
    size_t next = 0;
    std::string srcName, dstName;       // dstName: the name it gets (or has, when merged into)
    std::string made;                   // the hidden name it is built under, or empty
    bool created = false;               // false: an existing folder merged into
    std::string rel;                    // a merged folder's path below the destination
    struct stat st {};                  // the source folder's status
};

// Removes what a copy made, never following a link. Returns false on the first failure.
bool RemoveAt(int dirFd, const std::string& name, std::stop_token token, QString& firstError, const QString& where);

class TreeCopy {
public:
    TreeCopy(Walk& w, int srcDir, int dstDir) : w_(w), srcTop_(srcDir), dstTop_(dstDir) {}

    bool Run(const std::string& srcName, std::string& dstName) {
        if (!Enter(srcTop_, srcName, dstTop_, dstName, true)) return false;
        try {
            while (!frames_.empty()) {
                DirFrame& f = frames_.back();
                if (stopped_ || f.next >= f.subdirs.size()) {
                    Leave();
                    continue;
                }
                w_.CheckCancel();
                if (w_.StopAfterFile()) {
                    stopped_ = true;
                    w_.complete = false;
                    continue;
                }
                std::string name = f.subdirs[f.next++];
                Enter(src_.Top(), name, dst_.Top(), name, false);
            }
        } catch (const OperationCancelled&) {
            Discard();
            throw;
        }
        dstName = topName_;
        if (!w_.complete && w_.options.discardIncomplete) {
            Discard();   // what a merge added; a new folder was removed as it closed
            return false;
        }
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
        const bool merge = w_.options.existing == Existing::Replace &&
                           ::fstatat(dstDir, dstName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode);
        if (merge) {
            f.rel = parent ? parent->rel + '/' + dstName : dstName;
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
        for (auto& e : entries) {
            if (stopped_) return;
            const Kind k = KindAt(srcFd, e);
            if (k == Kind::Dir) { f.subdirs.push_back(std::move(e.name)); continue; }
            if (k == Kind::Gone) { w_.Fail(kFilePrefix, Name(e.name), ENOENT); continue; }
            if (k == Kind::Special) { w_.Fail(kFilePrefix, Name(e.name), QStringLiteral("not a regular file, skipped")); continue; }
            w_.CheckCancel();
            if (w_.StopAfterFile()) { stopped_ = true; w_.complete = false; return; }
            std::string name = e.name;
            const bool existed = !f.created && ::faccessat(dstFd, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
            if (CopyFileAt(w_, srcFd, e.name, dstFd, name) && !f.created && !existed) w_.added.push_back(f.rel + '/' + name);
        }
    }

    // The frame is done (or the copy stops): the folder gets its final permissions and times,
    // and a folder built under a hidden name gets its own name.
    void Leave() {
        DirFrame f = std::move(frames_.back());
        frames_.pop_back();
        const int dstFd = dst_.Top();
        if (f.created) ::fchmod(dstFd, w_.ModeFor(f.st.st_mode));
        if (f.created && w_.options.preserve) KeepTimes(dstFd, f.st);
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
            RemoveAt(parentFd, f.made, {}, ignored, Name(f.made));
            return;
        }
        std::string name = f.dstName;
        const int err = Place(parentFd, -1, f.made, name, f.srcName, false, true);
        if (err) {
            // Left under the hidden name rather than lost; the alert says where it went.
            w_.Fail(kDirPrefix, Name(f.dstName), err);
            return;
        }
        if (top) topName_ = name;
        else if (!frames_.back().created) w_.added.push_back(frames_.back().rel + '/' + name);
    }

    // Cancelled: takes away the item in flight. A new top folder goes whole; in a merge,
    // what this item added (finished entries and the hidden folder being built).
    void Discard() {
        QString ignored;
        std::vector<std::string> hidden;
        for (size_t i = 0; i < frames_.size(); ++i)
            if (!frames_[i].made.empty()) {
                hidden.push_back((i == 0 ? std::string() : frames_[i - 1].rel + '/') + frames_[i].made);
                break;   // everything below it is inside it
            }
        frames_.clear();
        for (const auto* list : {&hidden, &w_.added})
            for (const std::string& rel : *list) {
                const size_t slash = rel.find_last_of('/');
                UniqueFd parent(slash == std::string::npos ? ::fcntl(dstTop_, F_DUPFD_CLOEXEC, 0)
                                                           : platform::OpenAtAnyLength(dstTop_, rel.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (parent.valid()) RemoveAt(parent.get(), rel.substr(slash + 1), {}, ignored, Name(rel));
            }
    }

    Walk& w_;
    int srcTop_, dstTop_;
    platform::DirStack src_, dst_;
    std::vector<DirFrame> frames_;
    std::string topName_;
    bool stopped_ = false;
};

template <class Fn>
CopyResult RunCopy(const QString& source, const QString& target, Progress& progress, const CopyOptions& options, Fn fn) {
    platform::OperationGuard guard;
    Walk w(progress, options);
    CopyResult result;
    try {
        std::string srcName, dstName;
        UniqueFd srcDir = OpenParent(source, srcName);
        UniqueFd dstDir = OpenParent(target, dstName);
        const bool ok = fn(w, srcDir.get(), srcName, dstDir.get(), dstName);
        result.complete = ok && w.complete;
        result.target = platform::JoinPath(platform::ParentPath(target), Name(dstName));
    } catch (const Failure& f) {
        platform::Log(kFilePrefix + f.text);
        progress.Fail(platform::FileName(source), f.text);
    }
    return result;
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

Totals MeasureDirectory(const QString& folder, std::stop_token token) {
    Totals t;
    const auto bytes = platform::EncodePath(folder);
    if (!bytes) return t;
    UniqueFd fd(platform::OpenAtAnyLength(AT_FDCWD, bytes->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return t;
    platform::WalkTree(
        std::move(fd),
        [&](int dir, const platform::DirEntry& e) {
            if (token.stop_requested()) throw OperationCancelled();
            if (e.type == DT_DIR) return true;
            if (e.type != DT_REG && e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
            const auto st = platform::StatAt(dir, e.name.c_str(), false);
            if (st && st->isDir) return true;
            if (!st || !(st->isRegular || st->isSymlink)) return false;
            t.bytes += st->isRegular ? st->size : 0;
            t.files += 1;
            return false;
        },
        [](int, const std::string&, const std::string&) {},
        [](const std::string&, int) {});   // an unreadable subfolder is skipped, the rest still counts
    return t;
}

CopyResult CopyFileWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    return RunCopy(source, target, progress, options, [](Walk& w, int sd, const std::string& sn, int dd, std::string& dn) {
        // Devices, FIFOs and sockets are never opened: opening some has effects of its own.
        struct stat st {};
        if (::fstatat(sd, sn.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            ++w.progress.doneFiles;
            w.Fail(kFilePrefix, Name(sn), QStringLiteral("not a regular file, skipped"));
            return false;
        }
        return CopyFileAt(w, sd, sn, dd, dn);
    });
}

CopyResult CopyDirWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    return RunCopy(source, target, progress, options, [](Walk& w, int sd, const std::string& sn, int dd, std::string& dn) {
        TreeCopy copy(w, sd, dd);
        return copy.Run(sn, dn);
    });
}

CopyResult CopyItem(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    const auto st = platform::Stat(source, false);
    if (st && st->isDir) return CopyDirWithProgress(source, target, progress, options);
    return CopyFileWithProgress(source, target, progress, options);
}

namespace {
// Whether the folder (dev, ino) holds path at any depth, found by climbing the real
// ancestry from path's parent, so links in the path cannot hide it.
bool FolderHolds(uint64_t dev, uint64_t ino, const QString& path) {
    const auto parent = platform::EncodePath(platform::ParentPath(path));
    if (!parent || parent->empty()) return false;
    UniqueFd fd(::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; fd.valid() && depth < 4096; ++depth) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) break;
        const uint64_t d = (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);   // FileStatus's encoding
        if (d == dev && st.st_ino == ino) return true;
        UniqueFd up(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat ust {};
        if (!up.valid() || ::fstat(up.get(), &ust) != 0 || (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino)) break;
        fd = std::move(up);
    }
    return false;
}

bool SameItem(const std::optional<platform::FileStatus>& a, const std::optional<platform::FileStatus>& b) {
    return a && b && a->dev == b->dev && a->ino == b->ino;
}
} // namespace

QString RefusalReason(const QString& source, const QString& target, const std::vector<QString>& earlierTargets) {
    auto trimmed = [](QString p) { while (p.size() > 1 && p.endsWith(u'/')) p.chop(1); return p; };
    const QString s = trimmed(source), t = trimmed(target);
    for (const QString& e : earlierTargets)
        if (trimmed(e) == t) return QStringLiteral("another item of this request goes to the same place");
    const QString itself = QStringLiteral("an item cannot replace itself");
    if (s == t) return itself;
    const auto ss = platform::Stat(s, false);
    const auto ts = platform::Stat(t, false);
    if (SameItem(ss, ts)) return itself;
    // A link to the target (or a target that is a link back): replacing would destroy the
    // only content there is.
    if (ts && SameItem(platform::Stat(s, true), platform::Stat(t, true))) return itself;
    if (ss && ss->isDir && (t.startsWith(s + u'/') || FolderHolds(ss->dev, ss->ino, t)))
        return QStringLiteral("a folder cannot go inside itself");
    // Replacing a folder that holds the source would merge the source into its own
    // ancestor and then delete it.
    if (ts && ts->isDir && (s.startsWith(t + u'/') || FolderHolds(ts->dev, ts->ino, s)))
        return QStringLiteral("the folder it would replace holds it");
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
        if (S_ISDIR(st.st_mode)) {
            ok = RemoveAt(parent.get(), name, token, firstError, path);
        } else if (::unlinkat(parent.get(), name.c_str(), 0) != 0) {
            firstError = ErrorAt(path, errno);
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
    const QString name = platform::FileName(source);
    auto fail = [&](const QString& reason) {
        platform::Log(logPrefix + source + QStringLiteral(": ") + reason);
        progress.Fail(name, reason);
    };
    if (!ss) { fail(platform::ErrorText(ENOENT)); return result; }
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
    if (err != EXDEV && err != EEXIST) { fail(platform::ErrorText(err)); return result; }

    // Across volumes, or onto an existing item the user chose to replace: copy, keeping
    // permissions and times, and delete the source only once the copy is complete.
    result = CopyItem(source, to, progress, CopyOptions{existing, true, true});
    if (!result.complete) {
        platform::Log(logPrefix + source + QStringLiteral(": not completely copied, the source stays"));
        return result;
    }
    // Not cancellable any more: the copy is whole and the source is only a duplicate now.
    QString why;
    if (!DeleteTree(source, {}, &why)) {
        result.sourceLeft = true;
        fail(QStringLiteral("copied, but the original could not be removed (") + why + u')');
    }
    return result;
}

} // namespace copyengine
