#include "UI/FileFinderView/CopyEngine.h"
#include "UI/FileFinderView/CopyEngineInternal.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Walker.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace copyengine {

using namespace detail;

namespace {

// The item met a full destination (its partial target is gone by now): it is the alert's
// line, and the operation stops.
[[noreturn]] void StopFull(Progress& progress, const QString& source) {
    progress.Fail(platform::FileName(source), progress.failures->FullReason());
    throw OperationCancelled();
}

template <class Fn>
CopyResult RunCopy(const QString& source, const QString& target, Progress& progress, const CopyOptions& options, Fn fn) {
    platform::OperationGuard guard;
    // Every thread of the copy can mark the destination full; the list must exist for that.
    if (!progress.failures) progress.failures = std::make_shared<FailureList>();
    if (progress.Stopping()) throw OperationCancelled();
    Walk w(progress, options);
    CopyResult result;
    try {
        std::string srcName, dstName;
        UniqueFd srcDir = OpenParent(source, srcName);
        UniqueFd dstDir = OpenParent(target, dstName);
        const bool ok = fn(w, srcDir.get(), srcName, dstDir.get(), dstName);
        result.complete = ok && w.complete;
        result.target = platform::JoinPath(platform::ParentPath(target), Name(dstName));
        result.merged = w.merged;
        for (const Walk::Placed& p : w.placed)
            result.brought.emplace_back(platform::JoinPath(platform::ParentPath(source), Name(p.src)),
                                        platform::JoinPath(platform::ParentPath(target), Name(p.dst)));
    } catch (const Failure& f) {
        platform::Log(kFilePrefix + f.text);
        progress.Fail(platform::FileName(source), f.text);
    } catch (const OperationCancelled&) {
        if (progress.Full()) StopFull(progress, source);
        throw;
    }
    if (progress.Full()) StopFull(progress, source);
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
    // Several threads at once: on a tree of small files this pass is mostly status reads.
    class Counter : public platform::WalkVisitor {
    public:
        explicit Counter(int workers) : totals(size_t(workers)) {}
        bool Visit(int worker, const platform::WalkEntry& e) override {
            if (e.type == DT_DIR) return true;
            Totals& t = totals[size_t(worker)];
            if (e.type == DT_LNK) { t.files += 1; return false; }   // copied as a link: no bytes to read
            if (e.type != DT_REG) return false;
            struct stat st {};
            if (::fstatat(e.dirFd, e.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            t.bytes += S_ISREG(st.st_mode) ? st.st_size : 0;
            t.files += 1;
            return false;
        }
        std::vector<Totals> totals;
    };
    platform::WalkOptions options;
    options.threads = std::min(platform::WalkThreads({}), 4);
    options.stop = token;
    Counter counter(options.threads);
    int err = 0;
    // An unreadable subfolder is skipped, the rest still counts.
    if (!platform::Walk(folder, counter, options, &err) && err == ECANCELED) throw OperationCancelled();
    Totals t;
    for (const Totals& part : counter.totals) {
        t.bytes += part.bytes;
        t.files += part.files;
    }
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
        return CopyTreeAt(w, sd, sn, dd, dn);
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
    if (!progress.failures) progress.failures = std::make_shared<FailureList>();
    CopyResult result;
    const auto ss = platform::Stat(source, false);
    const QString name = platform::FileName(source);
    auto fail = [&](const QString& reason) {
        platform::Log(logPrefix + source + QStringLiteral(": ") + reason);
        progress.Fail(name, reason);
    };
    if (!ss) { fail(platform::ErrorText(ENOENT)); return result; }
    QString to = target;
    int err = EINVAL;
    try {
        // Through the open folders, so paths longer than PATH_MAX move too.
        std::string fromName, toName;
        const UniqueFd fromDir = OpenParent(source, fromName);
        const UniqueFd toDir = OpenParent(target, toName);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            err = platform::RenameNoReplaceAt(fromDir.get(), fromName, toDir.get(), toName, ss->isDir);
            if (err != EEXIST || existing == Existing::Replace) break;
            to = UniquePath(platform::ParentPath(target), platform::FileName(source));
            toName = Bytes(platform::FileName(to));
        }
    } catch (const Failure& f) {
        fail(f.text);
        return result;
    }
    if (err == 0) {
        result.complete = true;
        result.target = to;
        progress.Advance(ss->isDir ? 0 : 1, ss->isRegular ? ss->size : 0, name);
        return result;
    }
    if (err != EXDEV && err != EEXIST) {
        fail(platform::ErrorText(err));
        if (IsVolumeFull(err)) {
            progress.failures->MarkFull(platform::ErrorText(err));
            throw OperationCancelled();
        }
        return result;
    }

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