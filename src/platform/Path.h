#pragma once
// Paths are QStrings that carry every byte of a Linux file name: bytes that are not
// valid UTF-8 travel as lone surrogates U+DC80..U+DCFF and are turned back on encoding.
#include "platform/FileTime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace platform {

QString DecodePath(std::string_view bytes);
inline QString DecodePath(const QByteArray& bytes) { return DecodePath(std::string_view(bytes.constData(), size_t(bytes.size()))); }
// nullopt when the text holds NUL or a lone surrogate that no byte stands for.
std::optional<std::string> EncodePath(QStringView path);
inline std::optional<std::string> EncodePath(const QString& path) { return EncodePath(QStringView(path)); }

// file:// URL with every byte of the path percent-encoded as needed.
QUrl FileUrlFromPath(const QString& path);
QByteArray FileUrlBytesFromPath(const QString& path);
// nullopt for a non-file URL, a remote host or an undecodable path.
std::optional<QString> PathFromFileUrl(const QUrl& url);
std::optional<QString> PathFromFileUrl(const QByteArray& encodedUrl);

// A path from outside made absolute against base (itself absolute) and lexically normal:
// empty and "." segments removed, ".." resolved by name as a shell's cd does.
QString LexicallyNormalPath(const QString& path, const QString& base = QStringLiteral("/"));
// Whether an absolute path is lexically normal already: no empty, "." or ".." segment.
bool IsLexicallyNormal(QStringView path);
// PathFromFileUrl for URLs from outside (clipboard, open requests): the scheme matches in
// any case ("FILE:///x") and the path comes back lexically normal.
std::optional<QString> NormalPathFromFileUrl(QByteArrayView encodedUrl);

// Whether paths all lie in one folder, lexically normal and each name once, so that none can
// hold or repeat another (EachOnce), or do so with some name again (Repeats). pathAt(i) gives
// the i-th of n. Stopped: No.
enum class OneFolder { No, EachOnce, Repeats };
OneFolder InOneFolder(size_t n, const std::function<const QString&(size_t)>& pathAt, std::stop_token stop = {});

// Joins a folder and a name without doubling the separator.
QString JoinPath(const QString& folder, const QString& name);
QString FileName(const QString& path);
QString ParentPath(const QString& path);
// ParentPath without a copy: a view into path (or of "/"), empty where it has no folder part.
QStringView ParentView(QStringView path);

QString ErrorText(int err);

struct FileStatus {
    bool isDir = false;
    bool isRegular = false;
    bool isSymlink = false;   // only set by a no-follow status
    uint32_t mode = 0;
    int64_t size = 0;
    FileTime mtime;
    std::optional<FileTime> btime;   // birth time; none where the file system keeps none
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint32_t uid = 0;
};

// statx; follows symlinks unless followLinks is false. On failure returns nullopt and sets *err.
std::optional<FileStatus> Stat(const QString& path, bool followLinks = true, int* err = nullptr);
std::optional<FileStatus> StatAt(int dirFd, const char* name, bool followLinks, int* err = nullptr);
bool Exists(const QString& path);
bool IsDirectory(const QString& path);

struct DirEntry {
    std::string name;     // raw bytes
    unsigned char type;   // DT_* from the directory, DT_UNKNOWN when the file system does not say
};
// Lists one folder's names (no "." or ".."). Returns false and sets *err when it cannot be read.
bool ReadDirectory(const QString& dir, std::vector<DirEntry>& out, int* err = nullptr);
bool ReadDirectoryAt(int dirFd, std::vector<DirEntry>& out, int* err = nullptr);
// The same without collecting: visit sees each name (raw bytes) and its DT_* type as read.
bool ForEachDirectoryEntryAt(int dirFd, const std::function<void(const char* name, unsigned char type)>& visit, int* err = nullptr);

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept { reset(o.release()); return *this; }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { int f = fd_; fd_ = -1; return f; }
    void reset(int fd = -1);
private:
    int fd_ = -1;
};

// Opens a regular file for reading without blocking on FIFOs or devices and without
// becoming a controlling terminal. Every preview, thumbnail, checksum and copy reads through it.
UniqueFd OpenRegularFile(const QString& path, int* err = nullptr);
UniqueFd OpenDirectory(const QString& path, int* err = nullptr);

// Reads up to maxBytes from the start of a regular file; nullopt when it cannot be opened.
std::optional<QByteArray> ReadFileHead(const QString& path, qint64 maxBytes, int* err = nullptr);

// Renames encoded paths without ever replacing what is at the target. Returns 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir);
// The same for names in two open folders, so paths of any length can be renamed.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool isDir);

// A file with no name yet (O_TMPFILE) in the folder at atFd/folder, or -1 with errno set;
// UnnamedFilesRefused(errno) says the file system has none and a hidden name must do.
int OpenUnnamedFile(int atFd, const char* folder, int flags, unsigned mode);
inline bool UnnamedFilesRefused(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }
// Gives an unnamed file its name without replacing anything: 0 or an errno (EEXIST: taken).
int LinkUnnamedFile(int fd, int dirFd, const std::string& name);
// A fresh hidden name for work in progress: "." and 16 random hex digits, then "." and tag.
std::string HiddenTempName(const char* tag);
// A new file nobody sees until it is named, in the open folder dirFd: an unnamed file where
// the file system has those and hiddenOnly is false, else one made (O_EXCL, never through a
// link) under a fresh HiddenTempName(tag), which is left in *hidden. mode goes under the
// umask. The descriptor, or -1 with errno set.
int OpenPendingFile(int dirFd, int flags, unsigned mode, const char* tag, bool hiddenOnly, std::string* hidden);
// Tests: every pending file takes the hidden-name route, as where unnamed files are refused.
void SetPendingFilesHiddenOnly(bool on);
// Gives what OpenPendingFile (or a hidden folder) made its name in the same folder without
// replacing anything: 0 or an errno (EEXIST: taken).
int NamePending(int fd, int dirFd, const std::string& hidden, const std::string& name, bool isDir = false);

} // namespace platform

namespace platform {

// The most bytes one file name may have on Linux file systems.
constexpr size_t kNameMax = 255;

// base + tail in at most limit bytes: base is shortened from its end, between characters of
// the path codec (a UTF-8 sequence or a stray byte is never split), so a " copy 3" or an
// extension in tail survives. Only when tail alone is too long is tail cut the same way.
std::string FitNameBytes(std::string_view base, std::string_view tail, size_t limit = kNameMax);
QString FitName(const QString& base, const QString& tail, size_t limit = kNameMax);

// openat() for paths of any length: a path longer than PATH_MAX is opened in pieces that
// fit, each relative to the one before (the links inside it are followed as open would).
// Returns the descriptor or -1 with errno set.
int OpenAtAnyLength(int dirFd, const char* path, int flags, mode_t mode = 0);

} // namespace platform
