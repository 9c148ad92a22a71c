#include "Services/FileScannerService.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Walker.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

// Orders the finds newest first, equal times in ordinal path order, so the result never
// depends on which thread found what. Coarse file-system clocks make equal times common,
// so the key carries the first units of the path below the listed folder (big-endian, so
// memcmp orders them as values) and the full paths are read only when those agree:
// twenty units get past the shared beginning of numbered names ("IMG_20240101_...").
struct SortKey {
    platform::FileTime mtime;
    std::array<char16_t, 20> lead;
    uint32_t worker;
    uint32_t index;
};

class ScanVisitor : public platform::WalkVisitor {
public:
    ScanVisitor(const ScanFilters& filters, int workers, qsizetype rootLength)
        : filters_(filters), rootLength_(rootLength), found_(size_t(workers)), keys_(size_t(workers)), scratch_(size_t(workers)) {}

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
        struct statx st {};
        constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;
        if (::statx(e.dirFd, e.name.data(), AT_STATX_SYNC_AS_STAT, kMask, &st) != 0) {
            // A link to nothing is listed with its own status; a file that vanished meanwhile
            // drops out; any other failure is said.
            const int err = errno;
            if (e.type != DT_LNK || ::statx(e.dirFd, e.name.data(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kMask, &st) != 0) {
                if (err != ENOENT) StatusFailed(e, err);
                return false;
            }
        }
        // A link to a folder is a folder: neither listed nor entered.
        if (S_ISDIR(st.stx_mode)) return false;
        const platform::FileTime mtime{st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
        if (!filters_.date.Contains(mtime)) return false;
        const int64_t size = int64_t(st.stx_size);
        if (filters_.size != SizeRangeFilter::All &&
            !FileScannerService::MatchesSize(size, filters_.size, filters_.minSize, filters_.maxSize))
            return false;
        std::string& path = scratch_[size_t(worker)];
        path.assign(e.dirPath);
        platform::AppendPathComponent(path, e.name);
        auto& found = found_[size_t(worker)];
        SortKey key{mtime, {}, uint32_t(worker), uint32_t(found.size())};
        found.emplace_back(platform::DecodePath(path), false, size, mtime);
        const QString& p = found.back().path;
        for (qsizetype i = 0; i < qsizetype(key.lead.size()) && rootLength_ + i < p.size(); ++i)
            key.lead[size_t(i)] = char16_t(qToBigEndian(p[rootLength_ + i].unicode()));
        keys_[size_t(worker)].push_back(key);
        return false;
    }

    void StatusFailed(const platform::WalkEntry& e, int err) {
        std::string path(e.dirPath);
        platform::AppendPathComponent(path, e.name);
        platform::Log(QStringLiteral("FileScannerService error: %1: %2").arg(platform::DecodePath(path), platform::ErrorText(err)));
    }

    void FolderFailed(std::string_view path, int err) override {
        platform::Log(QStringLiteral("FileScannerService error: skipped %1: %2").arg(platform::DecodePath(path), platform::ErrorText(err)));
    }

    // Each worker sorts its own finds on its own thread, and puts them in that order, so
    // Take() only merges the workers' runs, reading each from front to back.
    void WorkerDone(int worker) override {
        auto& keys = keys_[size_t(worker)];
        std::sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) { return Before(a, b); });
        auto& found = found_[size_t(worker)];
        std::vector<FileEntry> sorted;
        sorted.reserve(found.size());
        for (SortKey& k : keys) {
            sorted.push_back(std::move(found[k.index]));
            k.index = uint32_t(sorted.size() - 1);
        }
        found = std::move(sorted);
    }

    // One pass over all runs at once: a heap holds the front of each.
    std::vector<FileEntry> Take() {
        size_t total = 0;
        std::vector<size_t> at(keys_.size(), 0);
        std::vector<uint32_t> fronts;  // workers, the heap's top the earliest front
        for (size_t w = 0; w < keys_.size(); ++w) {
            total += keys_[w].size();
            if (!keys_[w].empty()) fronts.push_back(uint32_t(w));
        }
        // A heap keeps its greatest on top: the later key counts as greater.
        auto later = [&](uint32_t a, uint32_t b) { return Before(keys_[b][at[b]], keys_[a][at[a]]); };
        std::make_heap(fronts.begin(), fronts.end(), later);
        std::vector<FileEntry> files;
        files.reserve(total);
        while (!fronts.empty()) {
            std::pop_heap(fronts.begin(), fronts.end(), later);
            const uint32_t w = fronts.back();
            files.push_back(std::move(found_[w][at[w]]));
            if (++at[w] < keys_[w].size()) std::push_heap(fronts.begin(), fronts.end(), later);
            else fronts.pop_back();
        }
        return files;
    }

private:
    bool Before(const SortKey& a, const SortKey& b) const {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        if (const int c = std::memcmp(a.lead.data(), b.lead.data(), sizeof a.lead)) return c < 0;
        return found_[a.worker][a.index].path < found_[b.worker][b.index].path;
    }

    const ScanFilters& filters_;
    const qsizetype rootLength_; // units every result path shares: the folder and its "/"
    std::vector<std::vector<FileEntry>> found_;
    std::vector<std::vector<SortKey>> keys_;
    std::vector<std::string> scratch_;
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
    // Every result starts with the folder (without trailing separators) and one "/".
    qsizetype rootLength = folder.size();
    while (rootLength > 1 && folder.at(rootLength - 1) == u'/') --rootLength;
    if (rootLength > 1 || folder.at(0) != u'/') ++rootLength;
    ScanVisitor visitor(filters, platform::WalkThreads(options), rootLength);
    int err = 0;
    if (!platform::Walk(folder, visitor, options, &err)) {
        if (err != ECANCELED && err != ENOENT && err != ENOTDIR)
            platform::Log(QStringLiteral("FileScannerService error: %1: %2").arg(folder, platform::ErrorText(err)));
        return {};
    }
    return visitor.Take();
}
