/*
 * Collects, on a background thread, the names of icon files (without extension) under the icon
 * search folders, so a lookup can tell at once whether any file could match. Each theme under a
 * search folder is read from its GTK cache when that cache is current and well formed, else by
 * walking its folders to a fixed depth, each folder once by device and inode.
 * StartGatheringIconFileNames launches the work; GatheredIconFileNames waits for it; Covers tells
 * whether given search paths fall within what was gathered.
 */
#include "platform/IconFiles.h"

#include "platform/Path.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Guards only the swap of g_gathered: readers copy the future under it and wait outside it.
std::mutex g_mutex;
std::shared_future<std::shared_ptr<const IconFileNames>> g_gathered;

// Themes lay icons out as size/context/name or context/size/name; anything deeper than this
// is not read by any theme lookup either.
constexpr int kMaxDepth = 6;

// Cuts at the last dot, but a name whose only dot is its first character is kept whole: "a.b.png"
// gives "a.b", ".hidden" stays ".hidden".
std::string WithoutExtension(const char* file) {
    const char* dot = std::strrchr(file, '.');
    return dot && dot != file ? std::string(file, dot) : std::string(file);
}

bool NotOlder(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// GTK's icon-theme.cache, all numbers big-endian: a header (major 1, minor 0, the offset of
// the name hash, the offset of the folder list), hash buckets of chained entries (next,
// name offset, image list offset). A theme whose cache is older than the theme folder or any
// folder it lists is read file by file instead, as the theme lookup does then.
class IconCache {
public:
    IconCache(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Comparing size_ - at after at > size_ never forms at + 4, so nothing wraps: with size 10, at
    // 7 fails and at 6 reads bytes 6 to 9.
    bool Read32(size_t at, uint32_t& v) const {
        if (at > size_ || size_ - at < 4) return false;
        v = uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 | data_[at + 3];
        return true;
    }
    bool Read16(size_t at, uint32_t& v) const {
        if (at > size_ || size_ - at < 2) return false;
        v = uint32_t(data_[at]) << 8 | data_[at + 1];
        return true;
    }
    // The NUL must lie inside the data; a string running to the end fails rather than being read
    // past it.
    bool String(size_t at, std::string& s) const {
        if (at >= size_) return false;
        const void* end = std::memchr(data_ + at, '\0', size_ - at);
        if (!end) return false;
        s.assign(reinterpret_cast<const char*>(data_ + at), static_cast<const uint8_t*>(end) - (data_ + at));
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// True only when the whole cache was read and its names added; on false the caller walks the
// theme's files instead.
bool AddNamesFromCache(const std::string& theme, std::unordered_set<std::string>& names) {
    const std::string path = theme + "/icon-theme.cache";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat cacheStat {}, themeStat {};
    void* map = MAP_FAILED;
    // At least 12 bytes are needed for the header fields read at offsets 0, 2, 4 and 8.
    if (::fstat(fd, &cacheStat) == 0 && S_ISREG(cacheStat.st_mode) && cacheStat.st_size >= 12 &&
        ::stat(theme.c_str(), &themeStat) == 0 && NotOlder(cacheStat.st_mtim, themeStat.st_mtim))
        map = ::mmap(nullptr, size_t(cacheStat.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const size_t size = size_t(cacheStat.st_size);
    const IconCache cache(static_cast<const uint8_t*>(map), size);
    std::vector<std::string> found;
    const bool ok = [&] {
        uint32_t major = 0, minor = 0, hash = 0, folders = 0, count = 0;
        if (!cache.Read16(0, major) || !cache.Read16(2, minor) || major != 1 || minor != 0) return false;
        if (!cache.Read32(4, hash) || !cache.Read32(8, folders) || !cache.Read32(folders, count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            std::string folder;
            struct stat st {};
            // The folder list is a count followed by one 4-byte offset per folder, each pointing
            // at a NUL-ended name.
            if (!cache.Read32(folders + 4 + size_t(i) * 4, at) || !cache.String(at, folder)) return false;
            const std::string full = theme + '/' + folder;
            if (::stat(full.c_str(), &st) != 0 || !NotOlder(cacheStat.st_mtim, st.st_mtim)) return false;
        }
        uint32_t buckets = 0;
        if (!cache.Read32(hash, buckets)) return false;
        // Every entry is at least 12 bytes, so a chain longer than this loops.
        const size_t maxEntries = size / 12;
        size_t seen = 0;
        // Bucket b's first entry offset sits at hash + 4 + 4b, after the bucket count; 0xffffffff
        // ends a chain.
        for (uint32_t b = 0; b < buckets; ++b) {
            uint32_t entry = 0;
            if (!cache.Read32(hash + 4 + size_t(b) * 4, entry)) return false;
            while (entry != 0xffffffffu) {
                uint32_t next = 0, nameAt = 0;
                std::string name;
                // seen counts entries over all buckets, so a 1200-byte cache gives up after 100
                // entries whatever cycle its offsets form.
                if (++seen > maxEntries || !cache.Read32(entry, next) || !cache.Read32(size_t(entry) + 4, nameAt) ||
                    !cache.String(nameAt, name))
                    return false;
                // Names wait in found until the walk succeeds, so a cache that fails halfway adds
                // nothing.
                found.push_back(std::move(name));
                entry = next;
            }
        }
        return true;
    }();
    ::munmap(map, size);
    if (!ok) return false;
    for (std::string& n : found) names.insert(std::move(n));
    return true;
}

// st is filled for every folder, following links, because the caller keys visited on the target's
// device and inode. Entries of any other known type are names without a stat call.
bool IsFolder(int dirFd, const dirent* e, struct stat& st) {
    if (e->d_type == DT_DIR) return ::fstatat(dirFd, e->d_name, &st, 0) == 0;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    return ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

// Every entry but folders counts as a name: a superset of what a lookup could find is safe.
void AddNamesFromFolder(const std::string& folder, int depth, Visited& visited, std::unordered_set<std::string>& names,
                        bool themesBelow) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        if (!IsFolder(::dirfd(dir), e, st)) {
            names.insert(WithoutExtension(e->d_name));
            continue;
        }
        // visited is shared by all search folders, so a folder reached twice, through a link or by
        // two search paths, is read once. No folder deeper than kMaxDepth below a search folder is
        // opened.
        if (depth >= kMaxDepth || !visited.insert({st.st_dev, st.st_ino}).second) continue;
        const std::string sub = folder + '/' + e->d_name;
        // A search folder's sub-folders are themes, which may carry a cache of their names.
        if (themesBelow && AddNamesFromCache(sub, names)) continue;
        // themesBelow is false from here on, so only a search folder's direct sub-folders are
        // tried as cached themes.
        AddNamesFromFolder(sub, depth + 1, visited, names, false);
    }
    ::closedir(dir);
}

// True when no icon can lie at path outside the gathered set: a gathered folder, or a path stat
// reports as absent. A Qt resource path (leading ':') counts only when absent; any stat error
// other than ENOENT counts as not covered.
bool Covered(const QStringList& folders, const QString& path) {
    if (path.startsWith(QLatin1Char(':'))) return !QDir(path).exists();
    const QString clean = QDir::cleanPath(path);
    if (folders.contains(clean)) return true;
    // A folder that is not there holds nothing to find.
    const auto bytes = EncodePath(clean);
    struct stat st {};
    return bytes && ::stat(bytes->c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace

// folders is taken by value so it can be cleaned in place after the walk and kept for Covers; the
// walk itself uses the paths as given.
IconFileNames IconFileNames::Gather(QStringList folders) {
    IconFileNames g;
    Visited visited;
    for (const QString& folder : folders) {
        const auto bytes = EncodePath(folder);
        if (bytes) AddNamesFromFolder(*bytes, 0, visited, g.names_, true);
    }
    for (QString& f : folders) f = QDir::cleanPath(f);
    g.folders_ = std::move(folders);
    return g;
}

bool IconFileNames::Covers(const QStringList& searchPaths) const {
    return std::all_of(searchPaths.begin(), searchPaths.end(), [this](const QString& path) { return Covered(folders_, path); });
}

bool IconFileNames::Has(const QString& name) const { return names_.contains(name.toStdString()); }

QStringList XdgDataDirs() {
    QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
    QStringList out;
    for (const QByteArray& dir : dirs.split(':'))
        if (!dir.isEmpty()) out << DecodePath(dir);
    return out;
}

// Order: ~/.icons, then icons and pixmaps under the user data folder and each system data folder,
// then /usr/share/pixmaps. A relative XDG_DATA_HOME falls back to ~/.local/share, relative data
// folders are skipped, and duplicates keep their first place.
QStringList IconFileFolders() {
    QStringList data;
    const QString home = QDir::homePath();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    data << (dataHome.startsWith(QLatin1Char('/')) ? dataHome : home + QStringLiteral("/.local/share"));
    data << XdgDataDirs();
    QStringList folders{QDir::cleanPath(home + QStringLiteral("/.icons"))};
    for (const QString& d : data) {
        if (!d.startsWith(QLatin1Char('/'))) continue;
        folders << QDir::cleanPath(d + QStringLiteral("/icons")) << QDir::cleanPath(d + QStringLiteral("/pixmaps"));
    }
    folders << QStringLiteral("/usr/share/pixmaps");
    folders.removeDuplicates();
    return folders;
}

void StartGatheringIconFileNames() {
    std::lock_guard lock(g_mutex);
    // The folder list is worked out on the calling thread; a later call replaces the future that
    // later readers get.
    g_gathered = std::async(std::launch::async, [folders = IconFileFolders()] {
                     return std::make_shared<const IconFileNames>(IconFileNames::Gather(folders));
                 }).share();
}

std::shared_ptr<const IconFileNames> GatheredIconFileNames() {
    std::shared_future<std::shared_ptr<const IconFileNames>> gathered;
    {
        std::lock_guard lock(g_mutex);
        gathered = g_gathered;
    }
    // Null when gathering was never started; otherwise blocks until it finishes.
    return gathered.valid() ? gathered.get() : nullptr;
}

} // namespace platform
