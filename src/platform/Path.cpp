/*
 * Converts between path bytes and QString, between paths and file URLs, and wraps the Linux calls
 * that file code needs. DecodePath keeps every byte: it turns invalid UTF-8 bytes into lone low
 * surrogates, and EncodePath turns those back into the same bytes, so a name read from disk
 * survives the trip through QString. URL parsing and normalising work on byte buffers rather than
 * QUrl, so a pasted list of many URLs stays cheap. Paths longer than PATH_MAX open component by
 * component through OpenAtAnyLength, which Stat and the open helpers use. Pending files are made
 * unnamed or under a hidden name, then named without replacing anything.
 */
#include "platform/Path.h"

#include "platform/Dirent.h"
#include "platform/InSlices.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Invalid bytes 0x80..0xFF map to kEscapeBase + byte, that is U+DC80..U+DCFF, which no sequence
// accepted by ValidSequence decodes to.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
int ValidSequence(std::string_view s, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len;
    char32_t min;
    if (b0 < 0x80) { cp = b0; return 1; }
    // The lead byte sets the length and the payload bits; for example C3 A9 gives cp = (0x03 << 6)
    // | 0x29 = 0xE9 with length 2.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut short by the end of the string is invalid, so each of its bytes is escaped on
    // its own.
    if (i + size_t(len) > s.size()) return 0;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and
    // encoded surrogates, so the escape range stays unambiguous.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Bytes kept literal in a file URL; '/' is included so separators stay as they are, and every
// other byte is percent-encoded.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

QString DecodePath(std::string_view s) {
    // Never more units than bytes: they are written straight into place, then cut to length.
    QString out;
    // Reserved first: resize alone would leave room to grow, and a million paths keep it.
    out.reserve(qsizetype(s.size()));
    out.resize(qsizetype(s.size()));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = begin;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // ASCII is copied as is, so only bytes of 0x80 and up ever need an escape.
        if (b < 0x80) { *d++ = char16_t(b); ++i; continue; }
        char32_t cp;
        const int len = ValidSequence(s, i, cp);
        // A lone 0xFF, for example, becomes U+DCFF: one unit for one byte.
        if (len == 0) { *d++ = char16_t(kEscapeBase + b); ++i; continue; }
        // A code point beyond the BMP takes two units for its four bytes, so the buffer sized by
        // bytes is never overrun.
        if (cp >= 0x10000) {
            *d++ = QChar::highSurrogate(cp);
            *d++ = QChar::lowSurrogate(cp);
        } else {
            *d++ = char16_t(cp);
        }
        i += size_t(len);
    }
    out.truncate(qsizetype(d - begin));
    return out;
}

std::optional<std::string> EncodePath(QStringView path) {
    std::string out;
    out.reserve(size_t(path.size()) * 3 / 2);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        char32_t cp = u;
        // A file name cannot hold NUL, so a string with one has no encoding.
        if (u == 0) return std::nullopt;
        if (QChar::isHighSurrogate(u)) {
            // A high surrogate needs its low partner, and the pair becomes one code point.
            if (i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
                cp = QChar::surrogateToUcs4(u, path.at(i + 1).unicode());
                ++i;
            } else {
                return std::nullopt;
            }
        } else if (QChar::isLowSurrogate(u)) {
            // Only the escapes that DecodePath makes turn back into raw bytes, for example U+DCFF
            // into 0xFF; any other lone low surrogate fails.
            if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) { out.push_back(char(u - kEscapeBase)); continue; }
            return std::nullopt;
        }
        // Standard UTF-8 of one to four bytes, chosen by the code point's range.
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
        else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12))); out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18))); out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F))); out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

QByteArray FileUrlBytesFromPath(const QString& path) {
    const auto bytes = EncodePath(path);
    if (!bytes) return {};
    static const char* hex = "0123456789ABCDEF";
    QByteArray url("file://");
    for (unsigned char c : *bytes) {
        if (IsUnreserved(c)) url.append(char(c));
        else { url.append('%'); url.append(hex[c >> 4]); url.append(hex[c & 15]); }
    }
    return url;
}

QUrl FileUrlFromPath(const QString& path) {
    // The empty array from an unencodable path gives an empty QUrl.
    return QUrl::fromEncoded(FileUrlBytesFromPath(path), QUrl::StrictMode);
}

namespace {
using UrlBytes = QVarLengthArray<char, 512>;

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c;   // as QByteArray::fromPercentEncoding takes a digit that is none
}

// The path bytes of a local file URL, given what follows its "file:", percent-decoded into
// raw; false for a remote host, no absolute path or a NUL. Works on the URL's bytes in place
// of QUrl and QByteArray copies: a pasted list of a million URLs goes through here.
bool UrlPathBytes(QByteArrayView s, UrlBytes& raw) {
    // "//localhost/x" and "///x" both reduce to "/x"; any other host names a remote file and
    // fails.
    if (s.startsWith("//")) {
        s = s.sliced(2);
        const qsizetype slash = s.indexOf('/');
        if (slash < 0) return false;
        const QByteArrayView host = s.first(slash);
        if (!host.isEmpty() && host != "localhost") return false;
        s = s.sliced(slash);
    }
    if (!s.startsWith('/')) return false;
    // Everything from '#' (or, with none, from '?') is dropped before decoding, so %23 and %3F
    // still decode into the name.
    qsizetype cut = s.indexOf('#');
    if (cut < 0) cut = s.indexOf('?');
    if (cut >= 0) s.truncate(cut);
    raw.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A '%' with fewer than two characters after it is kept as a literal '%'.
        if (c == '%' && i + 2 < s.size()) {
            c = char((HexValue(static_cast<unsigned char>(s[i + 1])) << 4) | HexValue(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        }
        // A decoded NUL, as from %00, fails the URL because no path can hold it.
        if (c == '\0') return false;
        raw.push_back(c);
    }
    return true;
}
} // namespace

// The scheme must be lower-case "file:" here, and the path is decoded but not normalised, so ".."
// segments remain.
std::optional<QString> PathFromFileUrl(const QByteArray& encoded) {
    const QByteArrayView s = QByteArrayView(encoded).trimmed();
    UrlBytes raw;
    if (!s.startsWith("file:") || !UrlPathBytes(s.sliced(5), raw)) return std::nullopt;
    return DecodePath(std::string_view(raw.data(), size_t(raw.size())));
}

std::optional<QString> PathFromFileUrl(const QUrl& url) {
    return PathFromFileUrl(url.toEncoded(QUrl::FullyEncoded));
}

QString LexicallyNormalPath(const QString& path, const QString& base) {
    // A relative path is joined to base, and ".." stops at the root: "/x" with "a/../../../b"
    // gives "/b".
    const QString absolute = path.startsWith(u'/') ? path : base + u'/' + path;
    QStringList parts;
    for (const QString& seg : absolute.split(u'/')) {
        if (seg.isEmpty() || seg == u".") continue;
        if (seg == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << seg;
    }
    // When every segment is gone, the result is "/".
    return u'/' + parts.join(u'/');
}

bool IsLexicallyNormal(QStringView path) {
    const char16_t* p = path.utf16();
    const qsizetype n = path.size();
    // The path must be absolute; "/" alone counts as normal.
    if (n == 0 || p[0] != u'/') return false;
    // One pass over a long list's paths: each segment is neither empty, "." nor "..".
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'/') continue;
        const qsizetype s = i + 1;
        // A trailing slash is allowed only when it is the whole path, so "/a/" is not normal.
        if (s == n) return n == 1;
        // Two slashes in a row make an empty segment.
        if (p[s] == u'/') return false;
        if (p[s] != u'.') continue;
        qsizetype e = s + 1;              // past "."
        if (e < n && p[e] == u'.') ++e;   // past ".."
        // "." or ".." as a whole segment fails, while names such as ".hidden" or "..b" pass.
        if (e == n || p[e] == u'/') return false;
    }
    return true;
}

// Decoded first, so an encoded "/" parts segments too, as in PathFromFileUrl followed by
// LexicallyNormalPath.
std::optional<QString> NormalPathFromFileUrl(QByteArrayView url) {
    url = url.trimmed();
    static constexpr char kScheme[] = "file:";
    if (url.size() < 5) return std::nullopt;
    // Unlike PathFromFileUrl, the scheme here is matched without regard to case.
    for (qsizetype i = 0; i < 5; ++i)
        if (char(std::tolower(static_cast<unsigned char>(url[i]))) != kScheme[i]) return std::nullopt;
    UrlBytes raw;
    if (!UrlPathBytes(url.sliced(5), raw)) return std::nullopt;
    // Empty and "." segments go, ".." takes the segment before it away.
    UrlBytes normal;
    normal.reserve(raw.size());
    // For example, raw "/top/./sub//.." gives "/top": "." and the empty segment are skipped, and
    // ".." trims "/sub" back off.
    for (qsizetype from = 0; from < raw.size();) {
        qsizetype end = from;
        while (end < raw.size() && raw[end] != '/') ++end;
        const std::string_view seg(raw.data() + from, size_t(end - from));
        from = end + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            while (!normal.isEmpty() && normal.back() != '/') normal.pop_back();
            if (!normal.isEmpty()) normal.pop_back();
            continue;
        }
        normal.push_back('/');
        normal.append(seg.data(), qsizetype(seg.size()));
    }
    if (normal.isEmpty()) return QStringLiteral("/");
    return DecodePath(std::string_view(normal.data(), size_t(normal.size())));
}

// Answers EachOnce when all n paths are normal and sit directly in the first path's folder with
// distinct names (and for n == 0). It answers Repeats when a name occurs twice, and No otherwise
// or on stop.
OneFolder InOneFolder(size_t n, const std::function<const QString&(size_t)>& pathAt, std::stop_token stop) {
    if (n == 0) return OneFolder::EachOnce;
    const QString& first = pathAt(0);
    const qsizetype slash = first.lastIndexOf(u'/');
    // A first path with no slash has no folder to compare the others against.
    if (slash < 0) return OneFolder::No;
    const QStringView folder = QStringView(first).first(slash);
    auto name = [&](size_t i) { return QStringView(pathAt(i)).sliced(slash + 1); };
    // Each path is checked and its name hashed in slices side by side: a long list's paths
    // lie all over memory, and reaching them is most of the cost.
    std::vector<size_t> hashes(n);
    std::atomic<bool> no{false};
    auto check = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            // The shared flag and stop are read only every 4096 paths of a slice, so a failure
            // elsewhere or a stop ends the other slices soon without a read per path.
            if ((i - begin) % 4096 == 0 && (no || stop.stop_requested())) {
                no = true;
                return;
            }
            const QString& path = pathAt(i);
            // The same folder means the same prefix and a '/' at the same index. No later '/'
            // means a direct child, and the length check means a non-empty name.
            if (path.size() <= slash + 1 || path[slash] != u'/' || !QStringView(path).startsWith(folder) || !IsLexicallyNormal(path) ||
                path.indexOf(u'/', slash + 1) >= 0) {
                no = true;
                return;
            }
            hashes[i] = qHash(QStringView(path).sliced(slash + 1));
        }
    };
    InSlices(n, check, 8192);
    if (no) return OneFolder::No;
    // A name again: the places of the names by hash, the names compared only where hashes meet.
    const size_t size = std::bit_ceil(2 * n);
    // n marks an empty slot, since every real index is below n.
    std::vector<size_t> places(size, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t at = hashes[i] & (size - 1);; at = (at + 1) & (size - 1)) {
            const size_t j = places[at];
            if (j == n) {
                places[at] = i;
                break;
            }
            // Equal hashes alone prove nothing, so the names are compared before a repeat is
            // reported.
            if (hashes[j] == hashes[i] && name(j) == name(i)) return OneFolder::Repeats;
        }
    return OneFolder::EachOnce;
}

QString JoinPath(const QString& folder, const QString& name) {
    // Avoids a double slash when folder is "/" or already ends with one.
    if (folder.endsWith(u'/')) return folder + name;
    return folder + u'/' + name;
}

QString FileName(const QString& path) {
    QStringView v(path);
    while (v.size() > 1 && v.endsWith(u'/')) v.chop(1);
    if (v == u"/") return QStringLiteral("/");
    const qsizetype slash = v.lastIndexOf(u'/');
    return (slash < 0 ? v : v.mid(slash + 1)).toString();
}

QStringView ParentView(QStringView v) {
    while (v.size() > 1 && v.endsWith(u'/')) v.chop(1);
    const qsizetype slash = v.lastIndexOf(u'/');
    if (slash < 0) return {};
    // The root has an empty parent, "/a" has "/", and a name with no slash gives an empty view.
    if (slash == 0) return v.size() > 1 ? QStringView(u"/") : QStringView();
    return v.left(slash);
}

QString ParentPath(const QString& path) { return ParentView(path).toString(); }

QString ErrorText(int err) {
    char buf[256];
    // The returned pointer is used rather than buf, since this form of strerror_r may return a
    // string other than buf.
    return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
}

void UniqueFd::reset(int fd) {
    // Holds at most one descriptor: the old one is closed before the new one is kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {
FileStatus FromStatx(const struct statx& st) {
    FileStatus s;
    s.mode = st.stx_mode;
    s.isDir = S_ISDIR(st.stx_mode);
    s.isRegular = S_ISREG(st.stx_mode);
    s.isSymlink = S_ISLNK(st.stx_mode);
    s.size = int64_t(st.stx_size);
    s.mtime = {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
    // Birth time is kept only where the file system reports it; otherwise btime keeps its default.
    if (st.stx_mask & STATX_BTIME) s.btime = FileTime{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
    // Major in the high 32 bits and minor in the low 32 make one number for comparing devices.
    s.dev = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    s.ino = st.stx_ino;
    s.uid = st.stx_uid;
    return s;
}
} // namespace

std::optional<FileStatus> StatAt(int dirFd, const char* name, bool followLinks, int* err) {
    struct statx st {};
    // AT_STATX_SYNC_AS_STAT keeps stat's behaviour; without followLinks, a symlink describes
    // itself.
    const int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        if (err) *err = errno;
        return std::nullopt;
    }
    return FromStatx(st);
}

std::optional<FileStatus> Stat(const QString& path, bool followLinks, int* err) {
    const auto bytes = EncodePath(path);
    // An unencodable or empty path reports ENOENT without reaching the kernel.
    if (!bytes || bytes->empty()) { if (err) *err = ENOENT; return std::nullopt; }
    const size_t slash = bytes->find_last_of('/');
    // Short paths, and those with no parent part to split off, go straight to statx.
    if (bytes->size() < PATH_MAX || slash == std::string::npos || slash == 0 || slash + 1 == bytes->size())
        return StatAt(AT_FDCWD, bytes->c_str(), followLinks, err);
    // Deeper than PATH_MAX: through the folder holding it.
    UniqueFd parent(OpenAtAnyLength(AT_FDCWD, bytes->substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) { if (err) *err = errno; return std::nullopt; }
    return StatAt(parent.get(), bytes->c_str() + slash + 1, followLinks, err);
}

// Links are not followed, so a dangling symlink still exists.
bool Exists(const QString& path) { return Stat(path, false).has_value(); }

bool IsDirectory(const QString& path) {
    // Links are followed, so a symlink to a folder counts as a folder.
    const auto s = Stat(path, true);
    return s && s->isDir;
}

namespace {
constexpr size_t kDirentBuffer = 32 * 1024;
} // namespace

bool ForEachDirectoryEntryAt(int dirFd, const std::function<void(const char* name, unsigned char type)>& visit, int* err) {
    // getdents64 on the caller's descriptor: a DIR stream would cost a duplicate descriptor,
    // its checks and its close for every folder read.
    ::lseek(dirFd, 0, SEEK_SET);
    // Thanks to the rewind above, a descriptor already read lists from its start again;
    // ReadNamesAt's result is 0 or an error number.
    const int e = ReadNamesAt(dirFd, kDirentBuffer, [&](const char* name, unsigned char type) {
        visit(name, type);
        return true;
    });
    if (e != 0 && err) *err = e;
    return e == 0;
}

bool ReadDirectoryAt(int dirFd, std::vector<DirEntry>& out, int* err) {
    // Names are copied as raw bytes, unconverted, together with the entry's type.
    return ForEachDirectoryEntryAt(dirFd, [&](const char* name, unsigned char type) { out.push_back({std::string(name), type}); }, err);
}

UniqueFd OpenDirectory(const QString& path, int* err) {
    const auto bytes = EncodePath(path);
    if (!bytes || bytes->empty()) { if (err) *err = ENOENT; return UniqueFd(); }
    // OpenAtAnyLength lets folders deeper than PATH_MAX open too.
    const int fd = OpenAtAnyLength(AT_FDCWD, bytes->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && err) *err = errno;
    return UniqueFd(fd);
}

bool ReadDirectory(const QString& dir, std::vector<DirEntry>& out, int* err) {
    UniqueFd fd = OpenDirectory(dir, err);
    if (!fd.valid()) return false;
    return ReadDirectoryAt(fd.get(), out, err);
}

UniqueFd OpenRegularFile(const QString& path, int* err) {
    const auto bytes = EncodePath(path);
    if (!bytes || bytes->empty()) { if (err) *err = ENOENT; return UniqueFd(); }
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one; fstat below then rejects anything that is not regular.
    UniqueFd fd(OpenAtAnyLength(AT_FDCWD, bytes->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) { if (err) *err = errno; return fd; }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) { if (err) *err = errno; return UniqueFd(); }
    // A folder reports EISDIR, and any other non-regular file reports EINVAL.
    if (!S_ISREG(st.st_mode)) { if (err) *err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL; return UniqueFd(); }
    // O_NONBLOCK stays set: regular files ignore it, and only they get this far.
    return fd;
}

std::optional<QByteArray> ReadFileHead(const QString& path, qint64 maxBytes, int* err) {
    UniqueFd fd = OpenRegularFile(path, err);
    if (!fd.valid()) return std::nullopt;
    // Sized by the file, not by the limit: a small file read with a large limit must not
    // cost a buffer of the limit's size. The file may be longer than it says (or say 0).
    struct stat st {};
    const qint64 said = ::fstat(fd.get(), &st) == 0 ? qint64(st.st_size) : 0;
    QByteArray data;
    // A 100-byte file with a 1 MiB limit gets a 101-byte buffer: it takes 100 bytes, then sees end
    // of file without growing. A file that says 0 starts at 64 KiB.
    data.resize(std::min<qint64>(maxBytes, said > 0 ? said + 1 : 65536));
    qint64 got = 0;
    while (got < maxBytes) {
        // A full buffer doubles, capped at maxBytes, and reading stops at maxBytes bytes even if
        // the file goes on.
        if (got == data.size()) data.resize(std::min<qint64>(maxBytes, 2 * data.size()));
        const ssize_t n = ::read(fd.get(), data.data() + got, size_t(data.size() - got));
        // EINTR retries the read; any other error discards what was read.
        if (n < 0) { if (errno == EINTR) continue; if (err) *err = errno; return std::nullopt; }
        if (n == 0) break;
        got += n;
    }
    data.truncate(got);
    return data;
}

int OpenUnnamedFile(int atFd, const char* folder, int flags, unsigned mode) {
    // O_TMPFILE makes a file with no name in folder, which is gone on close unless it is linked
    // in.
    return ::openat(atFd, folder, O_TMPFILE | O_CLOEXEC | flags, mode_t(mode));
}

int LinkUnnamedFile(int fd, int dirFd, const std::string& name) {
    // By descriptor where the kernel allows it to the file's creator (Linux 6.10 on, or with
    // CAP_DAC_READ_SEARCH): it spares the lookup through /proc. Older kernels say ENOENT.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW links the file the /proc entry points to, not the entry itself; like the
    // rest, this returns 0 or an errno value.
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    emptyPathRefused.store(true, std::memory_order_relaxed);
    return 0;
}

// Where the kernel or file system lacks renameat2, link+unlink for files and a checked
// rename for folders.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool isDir) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // Only these errors mean renameat2 or its flag is unsupported; EEXIST and any other error are
    // real answers.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    if (!isDir) {
        // link refuses an existing target with EEXIST, so link then unlink moves a file without
        // replacing anything.
        if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
            ::unlinkat(fromDir, from.c_str(), 0);
            return 0;
        }
        // With EPERM or EOPNOTSUPP the file system takes no hard link, and the check and rename
        // below are the last resort.
        if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    }
    struct stat st {};
    // Any entry at the target, a dangling symlink included, counts as taken.
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
    return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to, isDir);
}

std::string HiddenTempName(const char* tag) {
    char buf[24];
    // A dot, 16 hex digits, a dot and the tag: 18 characters and the NUL fit the 24-byte buffer.
    std::snprintf(buf, sizeof buf, ".%016llx.", static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return buf + std::string(tag);
}

namespace {
// When set, OpenPendingFile uses hidden names whatever its caller asks.
std::atomic<bool> pendingHiddenOnly{false};
} // namespace

void SetPendingFilesHiddenOnly(bool on) { pendingHiddenOnly = on; }

int OpenPendingFile(int dirFd, int flags, unsigned mode, const char* tag, bool hiddenOnly, std::string* hidden) {
    // hidden stays empty for an unnamed file; NamePending tells the two kinds apart by it.
    hidden->clear();
    // Without /proc an unnamed file may have no way to get a name (before Linux 6.10).
    static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    if (!hiddenOnly && nameable && !pendingHiddenOnly) {
        const int fd = OpenUnnamedFile(dirFd, ".", flags, mode);
        // Success, or any failure other than those UnnamedFilesRefused picks out, is returned as
        // is; only a refusal falls through to hidden names.
        if (fd >= 0 || !UnnamedFilesRefused(errno)) return fd;
    }
    // 64 random bits: a name taken twice in a row is someone else's doing, not chance.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = HiddenTempName(tag);
        // O_EXCL with O_NOFOLLOW never opens an existing entry or a symlink, so EEXIST just means
        // the next name is tried.
        const int fd = ::openat(dirFd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (fd >= 0) { *hidden = std::move(name); return fd; }
        // Any other error returns -1 with errno from openat; 100 collisions in a row also return
        // -1.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int NamePending(int fd, int dirFd, const std::string& hidden, const std::string& name, bool isDir) {
    // A hidden file is renamed into place without replacing; an unnamed one is linked, and linkat
    // fails with EEXIST on a taken name.
    if (!hidden.empty()) return RenameNoReplaceAt(dirFd, hidden, dirFd, name, isDir);
    return LinkUnnamedFile(fd, dirFd, name);
}

} // namespace platform

namespace platform {

namespace {
// The longest prefix of s, at most limit bytes, that ends between two characters of the codec.
size_t FittingPrefix(std::string_view s, size_t limit) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        const int len = ValidSequence(s, i, cp);
        // An invalid byte counts as one character, as DecodePath makes one escape of each.
        const size_t step = len > 0 ? size_t(len) : 1;
        // For example, "aé" (61 C3 A9) with limit 2 gives 1: the two-byte é does not fit and is
        // not split.
        if (i + step > limit) break;
        i += step;
    }
    return i;
}
} // namespace

std::string FitNameBytes(std::string_view base, std::string_view tail, size_t limit) {
    // With base "report", tail " (2).txt" and limit 10, the 14 bytes do not fit, so base is cut to
    // "re" and "re (2).txt" fills exactly 10 bytes.
    if (base.size() + tail.size() <= limit) return std::string(base).append(tail);
    // A tail that alone reaches the limit is cut and kept, and base is dropped entirely.
    if (tail.size() >= limit) return std::string(tail.substr(0, FittingPrefix(tail, limit)));
    return std::string(base.substr(0, FittingPrefix(base, limit - tail.size()))).append(tail);
}

QString FitName(const QString& base, const QString& tail, size_t limit) {
    const auto b = EncodePath(base), t = EncodePath(tail);
    if (!b || !t) return base + tail;   // not a file name at all; creating it fails on its own
    // limit counts encoded bytes, not QChars.
    return DecodePath(FitNameBytes(*b, *t, limit));
}

int OpenAtAnyLength(int dirFd, const char* path, int flags, mode_t mode) {
    std::string_view rest(path);
    if (rest.size() < PATH_MAX) return ::openat(dirFd, path, flags, mode);
    UniqueFd at;
    std::string piece;
    while (rest.size() >= PATH_MAX) {
        // The longest leading run of whole components that open() accepts.
        size_t cut = rest.rfind('/', PATH_MAX - 1);
        if (cut == std::string_view::npos || cut == 0) { errno = ENAMETOOLONG; return -1; }
        piece.assign(rest.substr(0, cut));
        // The first piece of an absolute path starts with '/', so openat ignores dirFd for it;
        // later pieces open relative to the folder just reached.
        UniqueFd next(::openat(at.valid() ? at.get() : dirFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid()) return -1;
        at = std::move(next);
        // Slashes repeated after the cut are skipped, so the next piece never starts with '/'.
        rest.remove_prefix(cut + 1);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    }
    // A path that ends at a cut, such as one with a trailing slash, opens the last folder itself
    // as ".".
    piece.assign(rest.empty() ? std::string_view(".") : rest);
    // The loop ran at least once, so at holds a folder descriptor; the caller owns the descriptor
    // returned.
    return ::openat(at.get(), piece.c_str(), flags, mode);
}

} // namespace platform
