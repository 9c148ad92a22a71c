#include "Services/FileScannerService.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Walker.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct ScanFilters {
    std::optional<FileScannerService::NameSearch> search;
    FileTypeFilter type = FileTypeFilter::All;
    FileScannerService::DateWindow date;
    SizeRangeFilter size = SizeRangeFilter::All;
    std::optional<int64_t> minSize, maxSize;
    bool showHidden = false;
};

bool IsBlank(const QString& s) {
    for (QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}

QStringView ExtensionOf(std::string_view rawName, QString& scratch) {
    const size_t dot = rawName.rfind('.');
    if (dot == std::string_view::npos) return {};
    scratch = platform::DecodePath(rawName.substr(dot));
    return scratch;
}

class ScanVisitor : public platform::WalkVisitor {
public:
    ScanVisitor(const ScanFilters& filters, int workers) : filters_(filters), found_(size_t(workers)) {}

    // Name tests come first and need nothing but the name; status is read once, for the
    // entries that passed them.
    bool Visit(int worker, const platform::WalkEntry& e) override {
        if (!filters_.showHidden && e.name.front() == '.') return false;
        if (e.type == DT_DIR) return true;
        if (filters_.search && !filters_.search->MatchesBytes(e.name)) return false;
        if (filters_.type != FileTypeFilter::All) {
            QString scratch;
            if (FileScannerService::GetFileTypeOfExtension(ExtensionOf(e.name, scratch)) != filters_.type) return false;
        }
        std::string name(e.name);
        struct statx st {};
        constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;
        if (::statx(e.dirFd, name.c_str(), AT_STATX_SYNC_AS_STAT, kMask, &st) != 0) {
            // A link to nothing is listed with its own status; anything else vanished meanwhile.
            if (e.type != DT_LNK || ::statx(e.dirFd, name.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kMask, &st) != 0)
                return false;
        }
        // A link to a folder is a folder: neither listed nor entered.
        if (S_ISDIR(st.stx_mode)) return false;
        const int64_t mtimeNs = int64_t(st.stx_mtime.tv_sec) * 1000000000LL + st.stx_mtime.tv_nsec;
        if (!filters_.date.Contains(mtimeNs)) return false;
        const int64_t size = int64_t(st.stx_size);
        if (filters_.size != SizeRangeFilter::All &&
            !FileScannerService::MatchesSize(size, filters_.size, filters_.minSize, filters_.maxSize))
            return false;
        std::string path;
        path.reserve(e.dirPath.size() + 1 + e.name.size());
        path.append(e.dirPath);
        platform::AppendPathComponent(path, e.name);
        found_[size_t(worker)].emplace_back(platform::DecodePath(path), false, size, mtimeNs);
        return false;
    }

    void FolderFailed(std::string_view path, int err) override {
        platform::Log(QStringLiteral("FileScannerService error: skipped %1: %2").arg(platform::DecodePath(path), platform::ErrorText(err)));
    }

    // Each worker sorts its own finds on its own thread; Take() then only merges.
    void WorkerDone(int worker) override { std::sort(found_[size_t(worker)].begin(), found_[size_t(worker)].end(), NewestFirst); }

    std::vector<FileEntry> Take() {
        std::vector<FileEntry> all;
        for (auto& v : found_) {
            if (v.empty()) continue;
            const size_t middle = all.size();
            all.insert(all.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
            std::inplace_merge(all.begin(), all.begin() + std::ptrdiff_t(middle), all.end(), NewestFirst);
        }
        return all;
    }

    // Newest first; equal times in ordinal path order, so the result never depends on
    // which thread found what.
    static bool NewestFirst(const FileEntry& a, const FileEntry& b) {
        if (a.mtimeNs != b.mtimeNs) return a.mtimeNs > b.mtimeNs;
        return a.path < b.path;
    }

private:
    const ScanFilters& filters_;
    std::vector<std::vector<FileEntry>> found_;
};

} // namespace

std::vector<FileEntry> FileScannerService::GetFiles(const QString& folder, const QString& search, FileTypeFilter type,
                                                    DateRangeFilter date, SizeRangeFilter size,
                                                    std::optional<QDate> customFrom, std::optional<QDate> customTo,
                                                    std::optional<int64_t> minSize, std::optional<int64_t> maxSize,
                                                    bool recursive, bool showHidden, std::stop_token stop) {
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return {};
    // One "now" serves every date test of the listing.
    ScanFilters filters{std::nullopt, type, DateWindow(date, customFrom, customTo, QDateTime::currentDateTime()), size,
                        minSize, maxSize, showHidden};
    if (!IsBlank(search)) filters.search.emplace(search);

    platform::WalkOptions options;
    options.recursive = recursive;
    options.stop = stop;
    ScanVisitor visitor(filters, platform::WalkThreads(options));
    int err = 0;
    if (!platform::Walk(folder, visitor, options, &err)) {
        if (err != ECANCELED && err != ENOENT && err != ENOTDIR)
            platform::Log(QStringLiteral("FileScannerService error: %1: %2").arg(folder, platform::ErrorText(err)));
        return {};
    }
    return visitor.Take();
}
