/*
 * Copies, moves, deletes and measures files and folder trees, and decides whether a requested copy
 * or move must be refused. The path-based entry points open each item's parent folder with
 * OpenParent and pass the descriptor plus the final name to the *At functions, so the work happens
 * relative to open folders. Copies go through RunCopy/RunCopyAt, which create the shared failure
 * list, run a copier with a Walk, turn the outcome into a CopyResult and report failures to
 * Progress. A full destination is recorded on the failure list and ends the whole operation by
 * throwing OperationCancelled. Moves try a rename that does not replace, and otherwise copy and
 * then delete the source.
 */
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
#include <unistd.h>

namespace copyengine {

using namespace detail;

namespace {

// The item met a full destination (its partial target is gone by now): it is the alert's
// line, and the operation stops.
[[noreturn]] void StopFull(Progress& progress, const QString& source, int order) {
    // Records the full-volume reason as this item's failure, then throws, so the caller's
    // operation unwinds.
    progress.Fail(platform::FileName(source), progress.failures->FullReason(), order);
    throw OperationCancelled();
}

// One copy whose folders are open; the list of failures exists already.
template <class Fn>
CopyResult RunCopyAt(int srcDir, const std::string& srcName, int dstDir, std::string dstName, const QString& source, const QString& target,
                     Progress& progress, const CopyOptions& options, Fn fn) {
    platform::OperationGuard guard;
    // A stop already requested ends the item before any Walk is created.
    if (progress.Stopping()) throw OperationCancelled();
    Walk w(progress, options);
    CopyResult result;
    try {
        // The result is complete only when the copier returns true and the walk also saw every
        // part through.
        const bool ok = fn(w, srcDir, srcName, dstDir, dstName);
        result.complete = ok && w.complete;
        // The copier takes the name by reference and may change it; the result names whatever name
        // it left. For example, a target of /x/a.txt with the name changed to "a copy.txt" reports
        // /x/a copy.txt.
        result.target = platform::JoinPath(platform::ParentPath(target), Name(dstName));
        result.merged = w.merged;
        // Each placed pair is turned back into full paths under the source's and the target's
        // parent folders.
        for (const Walk::Placed& p : w.placed)
            result.brought.emplace_back(platform::JoinPath(platform::ParentPath(source), Name(p.src)),
                                        platform::JoinPath(platform::ParentPath(target), Name(p.dst)));
    } catch (const Failure& f) {
        // A Failure is logged and recorded, and the default result (not complete) is returned
        // instead of the exception propagating.
        platform::Log(kFilePrefix + f.text);
        progress.Fail(platform::FileName(source), f.text, options.order);
    } catch (const OperationCancelled&) {
        // A cancellation caused by a full destination is reported as that item's failure; any
        // other cancellation is rethrown unchanged.
        if (progress.Full()) StopFull(progress, source, options.order);
        throw;
    }
    // Another item may fill the destination meanwhile; a finished one stays finished.
    if (!result.complete && progress.Full()) StopFull(progress, source, options.order);
    return result;
}

template <class Fn>
CopyResult RunCopy(const QString& source, const QString& target, Progress& progress, const CopyOptions& options, Fn fn) {
    // Every thread of the copy can mark the destination full; the list must exist for that.
    if (!progress.failures) progress.failures = std::make_shared<FailureList>();
    // Checked after the list exists, so a stop never leaves the progress object without one.
    if (progress.Stopping()) throw OperationCancelled();
    std::string srcName, dstName;
    UniqueFd srcDir, dstDir;
    try {
        // If either parent cannot be opened, the item is recorded as failed and no copying starts.
        srcDir = OpenParent(source, srcName);
        dstDir = OpenParent(target, dstName);
    } catch (const Failure& f) {
        platform::Log(kFilePrefix + f.text);
        progress.Fail(platform::FileName(source), f.text, options.order);
        return {};
    }
    // The UniqueFd objects live in this frame, so both folders stay open until RunCopyAt returns
    // and are closed right after.
    return RunCopyAt(srcDir.get(), srcName, dstDir.get(), dstName, source, target, progress, options, fn);
}

bool CopyOneFile(Walk& w, int sd, const std::string& sn, int dd, std::string& dn) {
    // Devices, FIFOs and sockets are never opened: opening some has effects of its own.
    struct stat st {};
    // A failed status read falls through to CopyFileAt, which reports the error itself; only an
    // item seen to be neither a regular file nor a link is skipped.
    if (::fstatat(sd, sn.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // The skipped item is counted as one file of zero bytes before its failure is recorded.
        w.Advance(1, 0, Name(sn));
        w.Fail(kFilePrefix, Name(sn), QStringLiteral("not a regular file, skipped"));
        return false;
    }
    return CopyFileAt(w, sd, sn, dd, dn);
}

} // namespace

std::string detail::CopyNameBytes(std::string_view name, int n) {
    // "." is one byte in every encoded name, never part of another character.
    const size_t dot = name.rfind('.');
    std::string_view base = name, ext;
    if (dot != std::string_view::npos) {
        base = name.substr(0, dot);
        // A trailing dot is dropped: "a." gives base "a" and no extension. A leading one makes the
        // whole name the extension: ".rc" gives an empty base and ".rc".
        if (dot + 1 < name.size()) ext = name.substr(dot);
    }
    // For "photo.jpg", n = 2 gives the tail " copy.jpg" and n = 3 gives " copy 3.jpg"; the base
    // and tail then go to FitNameBytes.
    std::string tail = n == 2 ? std::string(" copy") : " copy " + std::to_string(n);
    tail.append(ext);
    return platform::FitNameBytes(base, tail);
}

QString CopyName(const QString& name, int n) {
    const auto [base, ext] = SplitName(name);
    // Same numbering as CopyNameBytes, but on a QString, splitting the name with SplitName.
    return platform::FitName(base, (n == 2 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(n)) + ext);
}

QString UniquePath(const QString& folder, const QString& name) {
    const QString plain = platform::JoinPath(folder, name);
    if (!platform::Exists(plain)) return plain;
    // Tries n = 2, 3, … without a limit and returns the first free name. If a.txt and "a copy.txt"
    // exist, the result is "a copy 3.txt".
    for (int n = 2;; ++n) {
        const QString candidate = platform::JoinPath(folder, CopyName(name, n));
        if (!platform::Exists(candidate)) return candidate;
    }
}

Totals MeasureItem(const QString& path, std::stop_token token) {
    // The path is not followed, so a link counts as one file with zero bytes, the same rule the
    // Counter applies. A missing path yields empty totals.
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
        // Each worker gets its own Totals slot, so the threads never write to the same counters;
        // the slots are summed after the walk.
        explicit Counter(int workers) : totals(size_t(workers)) {}
        bool Visit(int worker, const platform::WalkEntry& e) override {
            if (e.type == DT_DIR) return true;
            Totals& t = totals[size_t(worker)];
            if (e.type == DT_LNK) { t.files += 1; return false; }   // copied as a link: no bytes to read
            if (e.type != DT_REG) return false;
            struct stat st {};
            // An entry that can no longer be read is left out of both counts.
            if (::fstatat(e.dirFd, e.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            // The status is checked again, so an entry listed as a regular file that turns out
            // otherwise counts as a file with zero bytes.
            t.bytes += S_ISREG(st.st_mode) ? st.st_size : 0;
            t.files += 1;
            return false;
        }
        std::vector<Totals> totals;
    };
    platform::WalkOptions options;
    // The walk uses at most 4 threads, and the Counter is sized to match.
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
    return RunCopy(source, target, progress, options, CopyOneFile);
}

CopyResult CopyDirWithProgress(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    return RunCopy(source, target, progress, options, CopyTreeAt);
}

CopyResult CopyItem(const QString& source, const QString& target, Progress& progress, const CopyOptions& options) {
    // The source is not followed, so a link to a folder takes the file path; a missing source also
    // goes there, where the error is reported.
    const auto st = platform::Stat(source, false);
    if (st && st->isDir) return CopyDirWithProgress(source, target, progress, options);
    return CopyFileWithProgress(source, target, progress, options);
}

namespace detail {

CopyResult CopyItemAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, mode_t mode, const QString& source,
                      const QString& target, Progress& progress, const CopyOptions& options) {
    // The mode comes from the caller's earlier status read.
    if (S_ISDIR(mode)) return RunCopyAt(srcDir, srcName, dstDir, dstName, source, target, progress, options, CopyTreeAt);
    // A file or link seen as such a moment ago: opening it finds out if it changed meanwhile.
    if (S_ISREG(mode) || S_ISLNK(mode))
        return RunCopyAt(srcDir, srcName, dstDir, dstName, source, target, progress, options,
                         [](Walk& w, int sd, const std::string& sn, int dd, std::string& dn) { return CopyFileAt(w, sd, sn, dd, dn); });
    // Any other kind of item goes through CopyOneFile, whose status check skips devices, FIFOs and
    // sockets.
    return RunCopyAt(srcDir, srcName, dstDir, dstName, source, target, progress, options, CopyOneFile);
}

} // namespace detail

namespace detail {

Ancestry FoldersUpFrom(int dirFd) {
    Ancestry up;
    // The descriptor is duplicated so that walking upward never touches or closes the caller's
    // descriptor.
    UniqueFd fd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    // Collects the device/inode pair of the folder and of each folder above it, stopping when ".."
    // is the folder itself (the root), on any error, or after 4096 levels.
    for (int depth = 0; fd.valid() && depth < 4096; ++depth) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) break;
        up.insert({st.st_dev, st.st_ino});
        UniqueFd parent(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat pst {};
        if (!parent.valid() || ::fstat(parent.get(), &pst) != 0 || (pst.st_dev == st.st_dev && pst.st_ino == st.st_ino)) break;
        fd = std::move(parent);
    }
    return up;
}

QString TrimmedPath(QString p) {
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

QString Refusal(const QString& source, const QString& target, bool repeated, const RefusalFacts& facts) {
    // The checks run in order and the first match wins; an empty string means the item may
    // proceed.
    if (repeated) return QStringLiteral("another item of this request goes to the same place");
    const QString itself = QStringLiteral("an item cannot replace itself");
    if (source == target) return itself;
    const auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    const auto& ss = facts.source;
    const auto& ts = facts.target;
    // The same device and inode without following links means the same item under another name,
    // such as a hard link.
    if (ss && ts && same(*ss, *ts)) return itself;
    // A link to the target (or a target that is a link back): replacing would destroy the
    // only content there is.
    if (ts && facts.sameThroughLinks()) return itself;
    // The "/" keeps "/ab" from counting as inside "/a"; the inode set also catches a target
    // reached through links, where the path prefix says nothing.
    if (ss && S_ISDIR(ss->st_mode) && (target.startsWith(source + u'/') || facts.targetFolders().count({ss->st_dev, ss->st_ino})))
        return QStringLiteral("a folder cannot go inside itself");
    // Replacing a folder that holds the source would merge the source into its own
    // ancestor and then delete it.
    if (ts && S_ISDIR(ts->st_mode) && (source.startsWith(target + u'/') || facts.sourceFolders().count({ts->st_dev, ts->st_ino})))
        return QStringLiteral("the folder it would replace holds it");
    return {};
}

} // namespace detail

namespace {

std::optional<struct stat> StatOf(const QString& path, bool follow) {
    const auto bytes = platform::EncodePath(path);
    struct stat st {};
    // A path that cannot be encoded yields no status, just like a missing path.
    if (!bytes || (follow ? ::stat(bytes->c_str(), &st) : ::lstat(bytes->c_str(), &st)) != 0) return std::nullopt;
    return st;
}

// The folder holding path and those above it.
Ancestry FoldersAbove(const QString& path) {
    const auto parent = platform::EncodePath(platform::ParentPath(path));
    // A path with no encodable parent yields an empty set.
    if (!parent || parent->empty()) return {};
    UniqueFd fd(::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() ? FoldersUpFrom(fd.get()) : Ancestry{};
}

} // namespace

QString RefusalReason(const QString& source, const QString& target, const QSet<QString>& earlierTargets) {
    // Trimming first makes "/a/" and "/a" compare equal, and earlierTargets is checked against the
    // trimmed target.
    const QString s = TrimmedPath(source), t = TrimmedPath(target);
    RefusalFacts facts;
    facts.source = StatOf(s, false);
    facts.target = StatOf(t, false);
    // These lambdas capture s and t by reference; they are called only inside Refusal, before this
    // function returns.
    facts.sameThroughLinks = [&] {
        const auto a = StatOf(s, true), b = StatOf(t, true);
        return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
    };
    facts.targetFolders = [&] { return FoldersAbove(t); };
    facts.sourceFolders = [&] { return FoldersAbove(s); };
    return Refusal(s, t, earlierTargets.contains(t), facts);
}

namespace detail {

bool DeleteAt(int dirFd, const std::string& name, const QString& path, std::stop_token token, QString* error) {
    platform::OperationGuard guard;
    QString firstError;
    bool ok = true;
    struct stat st {};
    // The item is not followed, so a link is unlinked itself rather than its target.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (error) *error = ErrorAt(path, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // Folders go to RemoveAt, which is given the stop token and firstError.
        ok = RemoveAt(dirFd, name, token, firstError, path);
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        firstError = ErrorAt(path, errno);
        ok = false;
    }
    // The caller's error string is written only on failure.
    if (!ok && error) *error = firstError;
    return ok;
}

} // namespace detail

bool DeleteTree(const QString& path, std::stop_token token, QString* error) {
    try {
        std::string name;
        // OpenParent throws a Failure on error, and its text becomes the reported error.
        UniqueFd parent = OpenParent(path, name);
        return DeleteAt(parent.get(), name, path, token, error);
    } catch (const Failure& f) {
        if (error) *error = f.text;
        return false;
    }
}

namespace detail {

CopyResult MoveItemAt(int fromDir, const std::string& fromName, int toDir, const std::string& toNameAsked, const struct stat& st,
                      const QString& source, const QString& target, Existing existing, Progress& progress, const QString& logPrefix,
                      int order) {
    platform::OperationGuard guard;
    CopyResult result;
    const QString name = platform::FileName(source);
    auto fail = [&](const QString& reason) {
        platform::Log(logPrefix + source + QStringLiteral(": ") + reason);
        progress.Fail(name, reason, order);
    };
    const bool isDir = S_ISDIR(st.st_mode);
    std::string toName = toNameAsked;
    int err = EINVAL;
    try {
        // RenameNoReplaceAt returns an errno value, 0 on success. Only EEXIST without Replace
        // retries, each time with a free name built from the originally asked name.
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            err = platform::RenameNoReplaceAt(fromDir, fromName, toDir, toName, isDir);
            if (err != EEXIST || existing == Existing::Replace) break;
            // Taken meanwhile: the next free " copy" name.
            int nameErr = 0;
            toName = UniqueNameAt(toDir, toNameAsked, fromName, nameErr);
            // A failure while finding a free name ends the attempts with that error.
            if (nameErr) { err = nameErr; break; }
        }
    } catch (const Failure& f) {
        fail(f.text);
        return result;
    }
    // Built from toName after any retries, so it names where the item actually went.
    const QString to = platform::JoinPath(platform::ParentPath(target), Name(toName));
    if (err == 0) {
        result.complete = true;
        result.target = to;
        // A folder adds no file count, and only a regular file adds bytes.
        progress.Advance(isDir ? 0 : 1, S_ISREG(st.st_mode) ? st.st_size : 0, name);
        return result;
    }
    // EXDEV, and EEXIST whether from Replace or from the attempts running out, go on to the copy
    // below.
    if (err != EXDEV && err != EEXIST) {
        // A full volume stops the other threads before the log says why.
        if (IsVolumeFull(err)) progress.failures->MarkFull(platform::ErrorText(err));
        fail(platform::ErrorText(err));
        // The failure is recorded before the throw, so this item appears in the alert.
        if (IsVolumeFull(err)) throw OperationCancelled();
        return result;
    }

    // Across volumes, or onto an existing item the user chose to replace: copy, keeping
    // permissions and times, and delete the source only once the copy is complete.
    result = CopyItemAt(fromDir, fromName, toDir, toName, st.st_mode, source, to, progress, CopyOptions{existing, true, true, order});
    // An incomplete copy leaves the source untouched, so no data is lost.
    if (!result.complete) {
        platform::Log(logPrefix + source + QStringLiteral(": not completely copied, the source stays"));
        return result;
    }
    // Not cancellable any more: the copy is whole and the source is only a duplicate now.
    QString why;
    if (!DeleteAt(fromDir, fromName, source, {}, &why)) {
        // sourceLeft tells the caller the copy is whole while the original still exists.
        result.sourceLeft = true;
        fail(QStringLiteral("copied, but the original could not be removed (") + why + u')');
    }
    return result;
}

} // namespace detail

CopyResult MoveItem(const QString& source, const QString& target, Existing existing, Progress& progress, const QString& logPrefix, int order) {
    platform::OperationGuard guard;
    // The list must exist before MoveItemAt can mark the volume full on it.
    if (!progress.failures) progress.failures = std::make_shared<FailureList>();
    const auto fail = [&](const QString& reason) {
        platform::Log(logPrefix + source + QStringLiteral(": ") + reason);
        progress.Fail(platform::FileName(source), reason, order);
        return CopyResult{};
    };
    try {
        // Through the open folders, so paths longer than PATH_MAX move too.
        std::string fromName, toName;
        const UniqueFd fromDir = OpenParent(source, fromName);
        const UniqueFd toDir = OpenParent(target, toName);
        struct stat st {};
        // The item is not followed, so a link is moved as a link.
        if (::fstatat(fromDir.get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(platform::ErrorText(errno));
        return MoveItemAt(fromDir.get(), fromName, toDir.get(), toName, st, source, target, existing, progress, logPrefix, order);
    } catch (const Failure& f) {
        return fail(f.text);
    }
}

} // namespace copyengine
