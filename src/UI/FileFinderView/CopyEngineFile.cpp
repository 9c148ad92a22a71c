#include "UI/FileFinderView/CopyEngineInternal.h"

#include "platform/Path.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copyengine::detail {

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

namespace {

// 0 when name is free in the folder, EEXIST when something has it, else the error that
// keeps us from knowing (a search for a free name then ends with it).
int NameStateAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

} // namespace

// A name's base and extension: the extension runs from the last "." to the end and is empty
// when there is no dot or the name ends in its only dot (whose dot is then dropped).
std::pair<QString, QString> SplitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {name, {}};
    return {name.left(dot), dot == name.size() - 1 ? QString() : name.mid(dot)};
}

namespace {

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

} // namespace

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

std::string TempName() { return platform::HiddenTempName("corvcopy"); }

void KeepTimes(int fd, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

namespace {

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

} // namespace

namespace {

// Puts the finished entry temp at name in the folder dir, replacing what is there. With
// aside, the entry replaced is swapped out in one step and kept under temp's hidden name,
// left in *aside (empty when nothing was there), so a kill never loses it; a folder is
// never replaced by a file. Returns 0 or an errno; temp is left as it was on failure.
int SwapIn(int dir, const std::string& temp, const std::string& name, bool isDir, std::string* aside) {
    if (!aside) return ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
    aside->clear();
    auto isFolder = [dir](const std::string& entry) {
        struct stat st {};
        return ::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    };
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
        if (!isDir && isFolder(temp)) {
            ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_EXCHANGE);   // back as it was
            return EISDIR;
        }
        *aside = temp;
        return 0;
    }
    const int err = errno;
    if (err == ENOENT) return platform::RenameNoReplaceAt(dir, temp, dir, name, isDir);   // nothing there to keep
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // No exchange on this file system: the old entry goes to a hidden name first, then the
    // new one takes the name; a failure of the second step puts the old one back.
    if (!isDir && isFolder(name)) return EISDIR;
    std::string kept;
    int moved = EEXIST;
    for (int attempt = 0; moved == EEXIST && attempt < kNameAttempts; ++attempt) {
        kept = TempName();
        moved = platform::RenameNoReplaceAt(dir, name, dir, kept, false);
    }
    if (moved == ENOENT) return platform::RenameNoReplaceAt(dir, temp, dir, name, isDir);
    if (moved) return moved;
    if (const int placed = platform::RenameNoReplaceAt(dir, temp, dir, name, isDir)) {
        platform::RenameNoReplaceAt(dir, kept, dir, name, false);
        return placed;
    }
    *aside = kept;
    return 0;
}

} // namespace

// Gives a finished entry its name: the unnamed file fd (made empty) is linked, a hidden
// entry made is renamed. Without replace a taken name is never replaced: the next free
// " copy" name is used and left in dstName. With replace the new entry goes over the
// old one in one rename (with aside, the old one is swapped out and kept). Returns 0 or an
// errno; nothing of the entry stays on failure.
int Place(int dstDir, int fd, const std::string& made, std::string& dstName, const std::string& origin, bool replace, bool isDir,
          std::string* aside) {
    auto link = [&](const std::string& name) { return platform::NamePending(fd, dstDir, made, name, isDir); };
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
        err = SwapIn(dstDir, temp, dstName, isDir, aside);
        if (err) ::unlinkat(dstDir, temp.c_str(), isDir ? AT_REMOVEDIR : 0);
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

namespace {

bool Commit(Walk& w, int dstDir, const std::string& madeName, const std::string& dstName, const QString& prefix, std::string* aside) {
    if (madeName == dstName) return true;
    const int err = SwapIn(dstDir, madeName, dstName, false, aside);
    if (err == 0) return true;
    ::unlinkat(dstDir, madeName.c_str(), 0);
    w.Fail(prefix, Name(dstName), err);
    if (aside && (err == EISDIR || err == ENOTDIR)) w.refused = true;
    return false;
}

bool CopyLinkAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, std::string* aside) {
    w.Advance(1, 0, Name(srcName));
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
    return Commit(w, dstDir, made, dstName, kFilePrefix, aside);
}

// Where the data of in starts at or after pos and where it ends: [start, end). When only a
// hole is left, start and end are the file's end. False when the file system cannot tell.
// Leaves in's offset anywhere.
bool NextData(int in, off_t pos, off_t& start, off_t& end) {
    start = ::lseek(in, pos, SEEK_DATA);
    if (start >= 0) {
        end = ::lseek(in, start, SEEK_HOLE);
        return end >= start;
    }
    if (errno != ENXIO) return false;
    struct stat now {};
    if (::fstat(in, &now) != 0) return false;
    start = end = std::max(pos, now.st_size);
    return true;
}

// Streams the open source into the open target; false with errno set on failure. The
// holes of a sparse source stay holes: only its data is written and space is reserved for
// that alone; a skipped hole counts as done.
bool CopyBytes(Walk& w, int in, int out, const struct stat& st, const QString& name, int64_t& copied) {
    // Empty "files" of pseudo file systems report size 0 yet have content: read those.
    bool kernelCopy = st.st_size > 0;
    // Only a file with fewer blocks than bytes has holes; others spare the look-ups.
    bool holes = st.st_size > 0 && int64_t(st.st_blocks) * 512 < int64_t(st.st_size);
    // Reserving the space up front lets the file system lay the file out in one piece.
    if (!holes && st.st_size >= off_t(kChunk)) ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size);
    off_t dataEnd = 0;   // with holes: the end of the data being copied
    for (;;) {
        if (holes && copied >= dataEnd) {
            off_t start = 0;
            if (!NextData(in, copied, start, dataEnd)) {
                holes = false;   // copied as it reads, holes and all
                start = copied;
            } else if (start > copied) {
                const int64_t skipped = start - copied;
                copied = start;
                w.Advance(0, skipped, name);
                w.CheckCancel();
            }
            if (::lseek(in, copied, SEEK_SET) < 0 || ::lseek(out, copied, SEEK_SET) < 0) return false;
            // A file that ends in a hole gets its length here: nothing is written there.
            if (holes && start == dataEnd) return ::ftruncate(out, copied) == 0;
            if (holes && dataEnd - start >= off_t(kChunk)) ::fallocate(out, FALLOC_FL_KEEP_SIZE, start, dataEnd - start);
        }
        const size_t step = holes ? size_t(std::min<int64_t>(kChunk, dataEnd - copied)) : kChunk;
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, step, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
                kernelCopy = false;
                continue;
            }
        } else {
            thread_local std::unique_ptr<char[]> buffer;
            if (!buffer) buffer.reset(new char[kChunk]);
            n = ::read(in, buffer.get(), step);
            for (ssize_t off = 0; n > 0 && off < n;) {
                const ssize_t m = ::write(out, buffer.get() + off, size_t(n - off));
                if (m < 0) { if (errno == EINTR) continue; return false; }
                off += m;
            }
        }
        if (n < 0) { if (errno == EINTR) continue; return false; }
        if (n == 0) return true;
        copied += n;
        w.Advance(0, n, name);
        w.CheckCancel();
        // Whole: the last read was short, so the end-of-file read can be spared.
        if (copied == st.st_size && kernelCopy) return true;
    }
}

} // namespace

namespace {
std::atomic<const FileStartHook*> fileStartHook{nullptr};

void FileStarts(const Walk& w, const std::string& srcName) {
    if (const auto* hook = fileStartHook.load(std::memory_order_acquire)) (*hook)(Name(srcName), w.progress.token);
}
} // namespace

// Copies one regular file or link; dstName is updated to the name actually written. The
// content goes into an unnamed file that gets its name only when whole, so no truncated
// file is ever seen under a real name, not even after a kill.
bool CopyFileAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, std::string* aside) {
    // O_NONBLOCK: a FIFO put in the file's place cannot block; regular files ignore it.
    FileStarts(w, srcName);
    UniqueFd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!in.valid() && errno == ELOOP) return CopyLinkAt(w, srcDir, srcName, dstDir, dstName, aside);
    const QString name = Name(srcName);
    w.Advance(1, 0, name);
    if (!in.valid()) { w.Fail(kFilePrefix, name, errno); return false; }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) { w.Fail(kFilePrefix, name, errno); return false; }
    if (!S_ISREG(st.st_mode)) { w.Fail(kFilePrefix, name, QStringLiteral("not a regular file, skipped")); return false; }
    if (st.st_size >= off_t(kChunk)) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const mode_t mode = w.ModeFor(st.st_mode) & 0777;
    std::string made;   // the hidden name, where the file system has no unnamed files
    UniqueFd out(platform::OpenPendingFile(dstDir, O_WRONLY, mode, "corvcopy", w.noTmpfile, &made));
    if (!out.valid()) { w.Fail(kFilePrefix, name, errno); return false; }
    w.noTmpfile = !made.empty();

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
    const int err = Place(dstDir, out.get(), made, dstName, srcName, w.options.existing == Existing::Replace, false, aside);
    if (err) {
        discard();
        w.Fail(kFilePrefix, name, err);
        if (aside && (err == EISDIR || err == ENOTDIR)) w.refused = true;
        return false;
    }
    if (out.valid() && ::close(out.release()) != 0) {
        // The content may not have reached the disk: the copy is not trusted, and what it
        // replaced takes its place again.
        const int e = errno;
        if (aside && !aside->empty() && ::renameat(dstDir, aside->c_str(), dstDir, dstName.c_str()) == 0) aside->clear();
        else ::unlinkat(dstDir, dstName.c_str(), 0);
        w.Fail(kFilePrefix, name, e);
        return false;
    }
    return true;
}

} // namespace copyengine::detail

namespace copyengine {

void detail::StoreHook(std::atomic<const FileStartHook*>& slot, FileStartHook fn) {
    // Set only while no copy runs; the one before is kept alive, a late reader may hold it.
    static std::vector<std::unique_ptr<FileStartHook>> kept;
    if (!fn) {
        slot.store(nullptr, std::memory_order_release);
        return;
    }
    kept.push_back(std::make_unique<FileStartHook>(std::move(fn)));
    slot.store(kept.back().get(), std::memory_order_release);
}

void SetFileStartHookForTests(FileStartHook fn) { detail::StoreHook(detail::fileStartHook, std::move(fn)); }

} // namespace copyengine
