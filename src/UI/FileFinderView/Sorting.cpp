// Row order of every list a pane shows, and header clicks that change it.
#include <algorithm>
#include <numeric>
#include <string_view>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Text.h"

namespace {
// Names upper-cased unit by unit, computed once per row into one buffer, so the sort
// compares plain code-unit strings.
class NameKeys {
public:
    explicit NameKeys(const FileFinderView::NodeList& rows) {
        size_t total = 0;
        for (const auto& r : rows) total += size_t(r->Info.Name().size());
        pool_.resize(total);
        spans_.reserve(rows.size());
        size_t at = 0;
        for (const auto& r : rows) {
            const QStringView name = r->Info.Name();
            for (qsizetype i = 0; i < name.size(); ++i) pool_[at + size_t(i)] = platform::UpperUnit(name[i].unicode());
            spans_.push_back({uint32_t(at), uint32_t(name.size())});
            at += size_t(name.size());
        }
    }
    std::u16string_view operator[](size_t i) const { return std::u16string_view(pool_).substr(spans_[i].first, spans_[i].second); }

private:
    std::u16string pool_;
    std::vector<std::pair<uint32_t, uint32_t>> spans_;
};
} // namespace

FileFinderView::NodeList FileFinderView::SortNodes(const NodeList& rows, const QString& key, bool ascending, bool foldersFirst,
                                                   const FolderSizeMap* folderSizes) {
    const size_t n = rows.size();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);

    // Descending is the reversed comparison, so equal rows keep their input order both ways.
    if (key == u"date") {
        std::vector<int64_t> times(n);
        for (size_t i = 0; i < n; ++i) times[i] = rows[i]->Info.mtimeNs;
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return ascending ? times[a] < times[b] : times[b] < times[a];
        });
    } else if (key == u"size") {
        std::vector<int64_t> sizes(n);
        for (size_t i = 0; i < n; ++i) {
            const FsNode& node = *rows[i];
            if (!node.Info.isDir) sizes[i] = node.Info.size;
            else if (folderSizes) sizes[i] = folderSizes->value(node.Path(), 0);
        }
        const NameKeys names(rows);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            if (sizes[a] != sizes[b]) return ascending ? sizes[a] < sizes[b] : sizes[b] < sizes[a];
            return names[a] < names[b];
        });
    } else {
        const NameKeys names(rows);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return ascending ? names[a] < names[b] : names[b] < names[a];
        });
    }
    if (foldersFirst)
        std::stable_partition(order.begin(), order.end(), [&](uint32_t i) { return rows[i]->IsPlainFolder(); });

    NodeList sorted;
    sorted.reserve(n);
    for (uint32_t i : order) sorted.push_back(rows[i]);
    return sorted;
}

void FileFinderView::ApplySort(const QString& key, bool ascending, bool right) {
    SortKey = key;
    SortAscending = ascending;
    Settings::SetSortKey(key);
    Settings::SetSortAscending(ascending);
    Rescan(right);
}
