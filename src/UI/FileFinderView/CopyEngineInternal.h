#pragma once
// Pieces shared by the copy engine's files: one operation's state, names, and the steps
// that make, name and remove entries descriptor-relative.
#include "UI/FileFinderView/CopyEngine.h"
#include "platform/Log.h"
#include "platform/Path.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace copyengine::detail {

using platform::UniqueFd;

// One step of copying and of progress reporting.
constexpr size_t kChunk = 262144;
// Attempts at a free name before giving up when others keep taking them.
constexpr int kNameAttempts = 1000;

struct Failure {
    QString text;
};

std::string Bytes(const QString& path);
QString Name(const std::string& bytes);
QString ErrorAt(const QString& what, int err);
mode_t CurrentUmask();
UniqueFd OpenParent(const QString& path, std::string& name);
std::pair<QString, QString> SplitName(const QString& name);
std::string TempName();

// State of one copy call. A folder copy copies files on several threads at once: what
// they share is atomic or goes through Advance and Fail.
struct Walk {
    Walk(Progress& p, const CopyOptions& o) : progress(p), options(o) {}
    Progress& progress;
    CopyOptions options;
    std::atomic<bool> complete{true};
    dev_t rootDev = 0;   // the top target folder, never copied into itself
    ino_t rootIno = 0;
    std::atomic<bool> noTmpfile{false};   // the destination refused unnamed files: hidden names instead
    std::mutex progressLock;
    // In a merge into an existing folder: each entry this item put into a folder that was
    // there, in the order placed, so a stop can take exactly that away again and put back
    // what it replaced, and a move's undo can take back exactly what it brought.
    struct Placed {
        std::string src, dst;   // relative to the source's and the target's folders
        std::string aside;      // the hidden name the replaced entry waits under, or empty
    };
    std::vector<Placed> placed;
    bool merged = false;   // the top folder was there and is merged into
    // A merge met an entry of another kind in its way (a folder onto a file, a file onto a
    // folder): the item stops and the destination is put back as it was.
    std::atomic<bool> refused{false};

    // A cancel, or a full destination met by any thread of this copy.
    void CheckCancel() const {
        if (progress.Stopping()) throw OperationCancelled();
    }
    bool Stopping() const { return progress.Stopping(); }
    bool StopAfterFile() const { return progress.cancelAfterFile && progress.cancelAfterFile(); }
    // Progress::Advance, one thread at a time.
    void Advance(int32_t files, int64_t bytes, const QString& name) {
        std::lock_guard lock(progressLock);
        progress.Advance(files, bytes, name);
    }
    // Logged, and kept for the end-of-operation alert with the system's reason.
    void Fail(const QString& prefix, const QString& name, const QString& reason) {
        complete = false;
        platform::Log(prefix + name + QStringLiteral(": ") + reason);
        progress.Fail(name, reason);
    }
    // A full destination stops the copy: the item as a whole is listed once it is taken away.
    void Fail(const QString& prefix, const QString& name, int err) {
        if (!IsVolumeFull(err)) return Fail(prefix, name, platform::ErrorText(err));
        complete = false;
        platform::Log(prefix + name + QStringLiteral(": ") + platform::ErrorText(err));
        progress.failures->MarkFull(platform::ErrorText(err));
    }
    mode_t ModeFor(mode_t sourceMode) const {
        // New items never get more than the source allows; a move keeps the bits as mv does.
        return options.preserve ? (sourceMode & 07777) : (sourceMode & 0777 & ~CurrentUmask());
    }
};

inline const QString kFilePrefix = QStringLiteral("CopyFile error: ");
inline const QString kDirPrefix = QStringLiteral("CopyDir error: ");

void KeepTimes(int fd, const struct stat& st);
// Gives a finished entry its name (see CopyEngineFile.cpp); 0 or an errno. With replace and
// aside, the entry replaced is kept under the hidden name left in *aside (empty when there
// was none) instead of being destroyed.
int Place(int dstDir, int fd, const std::string& made, std::string& dstName, const std::string& origin, bool replace, bool isDir,
          std::string* aside = nullptr);
// Copies one regular file or link; dstName is updated to the name actually written. aside:
// as for Place, where the copy replaces an entry of a folder it merges into.
bool CopyFileAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName, std::string* aside = nullptr);
// Removes a tree, never following a link. Returns false on the first failure. ours: the
// tree is what this copy made, so folders it already made read-only are opened up again.
bool RemoveAt(int dirFd, const std::string& name, std::stop_token token, QString& firstError, const QString& where, bool ours = false);
// Copies a folder tree (or, when srcName is not a folder, the one file or link).
bool CopyTreeAt(Walk& w, int srcDir, const std::string& srcName, int dstDir, std::string& dstName);

} // namespace copyengine::detail
