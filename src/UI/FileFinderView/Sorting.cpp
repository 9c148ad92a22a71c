// Row order of every list a pane shows, and header clicks that change it.
#include <algorithm>
#include <thread>
#include <vector>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Text.h"

namespace {
using FolderSizeMap = FileFinderView::FolderSizeMap;

// One row's place in the order, packed so that plain integer comparisons decide almost
// every pair without touching the row: the date or size, and the first units of the
// upper-cased name. Only names that agree on all those units are compared in full. Rows
// equal in every respect keep their input order, so the order is stable.
struct SortItem {
    uint64_t key[4];
    uint32_t index;
    uint16_t group;  // 0: a folder listed first; 1: any other row
    uint16_t tie;    // the last test before the input order (or the listed order)
};

enum class Mode { Name, Size, Date };

// Name units held in the keys of each mode.
constexpr qsizetype kNameUnits[] = {16, 12, 0};

// Four upper-cased units from `from` on, big-endian; a missing unit packs below any real
// one, so a name sorts before the longer names it begins. Descending flips every unit.
uint64_t PackUnits(QStringView name, qsizetype from, bool descending) {
    uint64_t v = 0;
    for (qsizetype i = from; i < from + 4; ++i) {
        uint16_t unit = i < name.size() ? uint16_t(platform::UpperUnit(name[i].unicode())) : 0;
        if (descending) unit = i < name.size() ? uint16_t(0xFFFF ^ unit) : 0xFFFF;
        v = (v << 16) | unit;
    }
    return v;
}

uint64_t PackValue(int64_t value, bool descending) {
    const uint64_t v = uint64_t(value) ^ (uint64_t(1) << 63);
    return descending ? ~v : v;
}

struct Sorter {
    Mode mode;
    bool ascending;
    bool foldersFirst;
    const FolderSizeMap* folderSizes;
    // Equal rows put folders before files, as if all folders had come first.
    bool foldersBeforeFilesOnTies;
    // Equal rows go as a flat scan lists them: folders, then bundles, in the input order,
    // then files newest first, equal times by name.
    bool asListed;

    SortItem Item(const FileEntry& e, uint32_t index) const {
        SortItem item{};
        item.index = index;
        item.group = foldersFirst && e.isDir && !FileFinderView::FsNode::IsBundleName(e.Name()) ? 0 : 1;
        item.tie = foldersBeforeFilesOnTies && !e.isDir ? 1 : 0;
        if (asListed) item.tie = !e.isDir ? 2 : FileFinderView::FsNode::IsBundleName(e.Name()) ? 1 : 0;
        const QStringView name = e.Name();
        switch (mode) {
        case Mode::Name:
            for (int k = 0; k < 4; ++k) item.key[k] = PackUnits(name, 4 * k, !ascending);
            break;
        case Mode::Size: {
            int64_t size = e.size;
            if (e.isDir) size = folderSizes ? folderSizes->value(e.path, 0) : 0;
            item.key[0] = PackValue(size, !ascending);
            // Equal sizes go by name, ascending both ways.
            for (int k = 1; k < 4; ++k) item.key[k] = PackUnits(name, 4 * (k - 1), false);
            break;
        }
        case Mode::Date:
            item.key[0] = PackValue(e.mtimeSec, !ascending);
            item.key[1] = PackValue(e.mtimeNsec, !ascending);
            break;
        }
        return item;
    }

    template <class EntryAt>
    bool Less(const SortItem& a, const SortItem& b, const EntryAt& entryAt) const {
        if (a.group != b.group) return a.group < b.group;
        for (int k = 0; k < 4; ++k)
            if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
        if (const qsizetype held = kNameUnits[int(mode)]) {
            const QStringView x = entryAt(a.index).Name(), y = entryAt(b.index).Name();
            if (x.size() > held || y.size() > held) {
                const int c = platform::CompareOrdinalIgnoreCase(x.mid(qMin(held, x.size())), y.mid(qMin(held, y.size())));
                if (c != 0) return mode == Mode::Name && !ascending ? c > 0 : c < 0;
            }
        }
        if (a.tie != b.tie) return a.tie < b.tie;
        if (asListed && a.tie == 2) {
            const FileEntry &x = entryAt(a.index), &y = entryAt(b.index);
            if (x.MTime() != y.MTime()) return y.MTime() < x.MTime();
            if (const int c = x.Name().compare(y.Name())) return c < 0;
        }
        return a.index < b.index;
    }
};

// Below this many rows one thread sorts; above, every processor takes a share.
constexpr size_t kRowsPerThread = 4096;

size_t SortThreads(size_t n) { return std::clamp<size_t>(n / kRowsPerThread, 1, std::max(1u, std::thread::hardware_concurrency())); }

// Runs job(0) .. job(count - 1) at once, job(0) on this thread; returns when all are done.
template <class Job>
void InParallel(size_t count, const Job& job) {
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < count; ++i) helpers.emplace_back([&job, i] { job(i); });
    if (count > 0) job(0);
}

// How many of the first `out` items of the merge of a and b come from a.
template <class Less>
size_t MergeSplit(const SortItem* a, size_t na, const SortItem* b, size_t nb, size_t out, const Less& less) {
    size_t lo = out > nb ? out - nb : 0, hi = std::min(out, na);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (less(a[mid], b[out - mid - 1])) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The rows in sorted order: each thread keys and sorts its own slice, then neighbouring
// slices are merged pairwise, every merge cut into pieces so all threads share each round.
// The order is total (the input position decides last), so no step needs to be stable.
template <class EntryAt>
std::vector<SortItem> SortedItems(size_t n, const EntryAt& entryAt, const Sorter& sorter) {
    std::vector<SortItem> items(n);
    auto less = [&](const SortItem& a, const SortItem& b) { return sorter.Less(a, b, entryAt); };
    const size_t threads = SortThreads(n);
    std::vector<size_t> bounds(threads + 1);
    for (size_t t = 0; t <= threads; ++t) bounds[t] = n * t / threads;
    InParallel(threads, [&](size_t t) {
        for (size_t i = bounds[t]; i < bounds[t + 1]; ++i) items[i] = sorter.Item(entryAt(uint32_t(i)), uint32_t(i));
        std::sort(items.begin() + std::ptrdiff_t(bounds[t]), items.begin() + std::ptrdiff_t(bounds[t + 1]), less);
    });
    if (threads == 1) return items;
    std::vector<SortItem> spare(n);
    for (size_t width = 1; width < threads; width *= 2) {
        const size_t pairs = (threads + 2 * width - 1) / (2 * width), pieces = std::max<size_t>(1, threads / pairs);
        InParallel(pairs * pieces, [&](size_t job) {
            const size_t p = job / pieces, piece = job % pieces;
            const size_t from = bounds[2 * width * p], middle = bounds[std::min(threads, 2 * width * p + width)],
                         to = bounds[std::min(threads, 2 * width * (p + 1))];
            const SortItem *a = items.data() + from, *b = items.data() + middle;
            const size_t na = middle - from, nb = to - middle;
            const size_t outFrom = (na + nb) * piece / pieces, outTo = (na + nb) * (piece + 1) / pieces;
            const size_t aFrom = MergeSplit(a, na, b, nb, outFrom, less), aTo = MergeSplit(a, na, b, nb, outTo, less);
            std::merge(a + aFrom, a + aTo, b + (outFrom - aFrom), b + (outTo - aTo), spare.data() + from + outFrom, less);
        });
        items.swap(spare);
    }
    return items;
}

Sorter MakeSorter(const QString& key, bool ascending, bool foldersFirst, const FolderSizeMap* folderSizes, bool foldersOnTies,
                  bool asListed = false) {
    const Mode mode = key == u"date" ? Mode::Date : key == u"size" ? Mode::Size : Mode::Name;
    return Sorter{mode, ascending, foldersFirst, folderSizes, foldersOnTies, asListed};
}
} // namespace

FileFinderView::NodeList FileFinderView::SortNodes(const NodeList& rows, const QString& key, bool ascending, bool foldersFirst,
                                                   const FolderSizeMap* folderSizes) {
    auto entryAt = [&rows](uint32_t i) -> const FileEntry& { return rows[i]->Info; };
    const std::vector<SortItem> order =
        SortedItems(rows.size(), entryAt, MakeSorter(key, ascending, foldersFirst, folderSizes, false));
    NodeList sorted;
    sorted.reserve(rows.size());
    for (const SortItem& item : order) sorted.push_back(rows[item.index]);
    return sorted;
}

FileFinderView::NodeList FileFinderView::SortEntries(std::vector<FileEntry>&& entries, const QString& key, bool ascending,
                                                     bool foldersFirst, const FolderSizeMap* folderSizes, size_t leading,
                                                     bool asListed) {
    auto entryAt = [&entries](uint32_t i) -> const FileEntry& { return entries[i]; };
    const std::vector<SortItem> order =
        SortedItems(entries.size(), entryAt, MakeSorter(key, ascending, foldersFirst, folderSizes, true, asListed));
    // Made in row order, so the rows lie in memory about as they are shown and walked.
    NodeList sorted(leading + order.size());
    const size_t threads = SortThreads(order.size());
    InParallel(threads, [&](size_t t) {
        for (size_t i = order.size() * t / threads, end = order.size() * (t + 1) / threads; i < end; ++i)
            sorted[leading + i] = std::make_shared<const FsNode>(std::move(entries[order[i].index]), false);
    });
    entries = {};
    return sorted;
}

void FileFinderView::ApplySort(const QString& key, bool ascending, bool right) {
    SortKey = key;
    SortAscending = ascending;
    Settings::SetSortKey(key);
    Settings::SetSortAscending(ascending);
    Rescan(right);
}
