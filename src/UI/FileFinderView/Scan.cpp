// Every listing of a pane: the flat scan, the recursive search tree and the children of
// expanded folder rows. Scans run on the scan pool over a snapshot; only the newest scan
// of a pane may install its rows.
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <future>
#include <iterator>
#include <malloc.h>
#include <mutex>
#include <atomic>
#include <cstring>
#include <thread>
#include <tuple>
#include <utility>

#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dirent.h"
#include "platform/Dispatch.h"
#include "platform/FolderWatcher.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {
using NodeList = FileFinderView::NodeList;

constexpr size_t kTrimAfterRows = 20000;
using FsNode = FileFinderView::FsNode;

void ThrowIfCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw FileFinderView::ScanCancelled{};
}

bool IsBlank(const QString& s) { return s.trimmed().isEmpty(); }

bool IsHiddenName(QStringView name) { return name.startsWith(u'.'); }

// One folder's entries with their status, in enumeration order. Files are read only when
// wanted, so a scan that takes its files from the scanner does not read the status of
// every file twice.
struct FolderListing {
    std::vector<FileEntry> Entries;
    bool Ok = true;
    QString Error;
};

// Names are handed to the status readers in slices this size, each as soon as it is read, so
// a big folder's status reads do not wait for its last name; every this many slices read
// start one more reader, up to one per processor.
constexpr size_t kStatusSlice = 1024;
constexpr size_t kSlicesPerReader = 4;

// Each reading of names holds the folder's lock against the names being added to it; a
// folder that a copy keeps writing to is read in a few long turns rather than many short
// ones, each of which waits behind the writers.
constexpr size_t kNamesRead = 1024 * 1024;

FolderListing ListFolder(const QString& folder, bool withFiles, bool withHidden, const std::stop_token& token) {
    FolderListing out;
    int err = 0;
    platform::UniqueFd fd = platform::OpenDirectory(folder, &err);
    struct Slice {
        std::vector<uint32_t> names;  // offsets into bytes
        std::vector<char> bytes;
        std::vector<FileEntry> found;  // in enumeration order, vanished names left out
    };
    // A deque keeps each slice in place while more are added.
    std::deque<Slice> slices;
    std::mutex mutex;
    std::condition_variable ready;
    size_t taken = 0;
    bool ended = false;
    // Each path is decoded once, from the folder's bytes and the name's.
    std::string prefix = platform::EncodePath(folder).value_or(std::string());
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    auto statSlice = [&](Slice& slice, int dirFd) {
        std::string path = prefix;
        slice.found.reserve(slice.names.size());
        for (const uint32_t at : slice.names) {
            if (token.stop_requested()) return;
            const char* name = slice.bytes.data() + at;
            auto st = platform::StatAt(dirFd, name, true);
            // A broken link is listed as a file with the link's own status.
            if (!st) st = platform::StatAt(dirFd, name, false);
            if (!st || (!st->isDir && !withFiles)) continue;
            path.resize(prefix.size());
            path.append(name);
            slice.found.emplace_back(platform::DecodePath(path), st->isDir, st->isDir ? 0 : st->size, st->mtime);
        }
    };
    auto reader = [&] {
        // A descriptor of its own: threads sharing one contend on its reference count in every
        // system call.
        platform::UniqueFd own(::openat(fd.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const int dirFd = own.valid() ? own.get() : fd.get();
        for (;;) {
            Slice* slice = nullptr;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return taken < slices.size() || ended; });
                if (taken == slices.size()) return;
                slice = &slices[taken++];
            }
            statSlice(*slice, dirFd);
        }
    };
    const size_t mostReaders = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> readers;
    // Gone before the readers are joined, however this ends: none of them waits for ever.
    struct EndOnExit {
        std::function<void()> end;
        ~EndOnExit() { end(); }
    } endOnExit{[&] {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        ready.notify_all();
    }};
    Slice filling;
    auto hand = [&] {
        {
            std::lock_guard lock(mutex);
            slices.push_back(std::exchange(filling, Slice{}));
        }
        ready.notify_one();
        if (slices.size() % kSlicesPerReader == 0 && readers.size() + 1 < mostReaders) readers.emplace_back(reader);
    };
    auto collect = [&](const char* name, unsigned char type) {
        if (!withHidden && name[0] == '.') return;
        if (!withFiles && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return;
        filling.names.push_back(uint32_t(filling.bytes.size()));
        filling.bytes.insert(filling.bytes.end(), name, name + std::strlen(name) + 1);
        if (filling.names.size() == kStatusSlice) hand();
    };
    if (fd.valid()) err = platform::ReadNamesAt(fd.get(), kNamesRead, [&](const char* name, unsigned char type) {
        collect(name, type);
        return !token.stop_requested();
    });
    if (err != 0) {
        out.Ok = false;
        out.Error = platform::ErrorText(err);
    }
    if (!filling.names.empty()) hand();
    endOnExit.end();
    // This thread reads status too once the names are all handed out.
    reader();
    readers.clear();
    ThrowIfCancelled(token);

    size_t total = 0;
    for (const Slice& slice : slices) total += slice.found.size();
    out.Entries.reserve(total);
    for (Slice& slice : slices) std::move(slice.found.begin(), slice.found.end(), std::back_inserter(out.Entries));
    return out;
}

// The files of a scan through its kind filter: every kind, or the chosen kinds and custom extensions.
std::vector<FileEntry> ScanFiles(const FileFinderView::ScanSnapshot& s, bool recursive) {
    const bool all = s.Types.count(FileTypeFilter::All) > 0;
    std::set<FileTypeFilter> kinds = s.Types;
    kinds.erase(FileTypeFilter::All);
    kinds.erase(FileTypeFilter::Folders);
    if (!all && kinds.empty() && s.CustomExtensions.isEmpty()) return {};
    std::vector<FileEntry> files = FileScannerService::GetFiles(
        s.Folder, s.Search, FileTypeFilter::All, DateRangeFilter(s.Date), SizeRangeFilter(s.Size), s.DateFrom, s.DateTo,
        s.SizeMin, s.SizeMax, recursive, s.ShowHidden, s.Token);
    ThrowIfCancelled(s.Token);
    if (all) return files;
    std::vector<FileEntry> kept;
    for (FileEntry& f : files) {
        if (kinds.count(FileScannerService::GetFileType(f)) || s.CustomExtensions.contains(platform::ToUpperOrdinal(f.Extension())))
            kept.push_back(std::move(f));
    }
    return kept;
}
} // namespace

// ---- starting a scan and installing its result ----

namespace {
// The rows among rows of the paths sought, in one pass on the scan pool.
std::shared_ptr<FileFinderView::FoundSelection> FindSelection(const FileFinderView::FoundSelection& sought, const NodeList& rows) {
    auto found = std::make_shared<FileFinderView::FoundSelection>();
    found->Path = sought.Path;
    found->Paths = sought.Paths;
    found->Rows = int(rows.size());
    found->First = rows.empty() ? nullptr : rows.front().get();
    if (!found->Path && !found->Paths) return found;
    for (int r = 0; r < found->Rows; ++r) {
        const QString& path = rows[size_t(r)]->Path();
        if (found->Path && found->PathRow < 0 && path == *found->Path) found->PathRow = r;
        if (found->Paths && found->Paths->contains(path)) found->PathsRows.push_back(r);
    }
    return found;
}

// Frees what it is given on a thread of its own; with trim the allocator hands free memory back.
template <typename T>
void FreeElsewhere(T&& doomed, bool trim) {
    std::thread([doomed = std::decay_t<T>(std::forward<T>(doomed)), trim]() mutable {
        { [[maybe_unused]] std::decay_t<T> gone = std::move(doomed); }
        if (trim) ::malloc_trim(0);
    }).detach();
}
} // namespace

QSet<QString> FileFinderView::GetSelectedCustomExtensions(bool right) const {
    QSet<QString> extensions;
    const QSet<QString>& chosen = PaneFor(right).FilterCustomTypes;
    for (const CustomTypeFilter& filter : CustomTypeFilters)
        if (chosen.contains(filter.Name))
            for (const QString& ext : filter.Extensions) extensions.insert(platform::ToUpperOrdinal(ext));
    return extensions;
}

FileFinderView::ScanSnapshot FileFinderView::TakeScanSnapshot(bool right) const {
    const Pane& pane = PaneFor(right);
    ScanSnapshot s;
    s.Folder = pane.Folder;
    s.Search = pane.FilterSearch;
    s.Types = pane.FilterTypes;
    s.CustomExtensions = GetSelectedCustomExtensions(right);
    s.Date = pane.FilterDate;
    s.Size = pane.FilterSize;
    s.DateFrom = pane.FilterDateCustomFrom;
    s.DateTo = pane.FilterDateCustomTo;
    s.SizeMin = pane.FilterSizeCustomMin;
    s.SizeMax = pane.FilterSizeCustomMax;
    s.SortKey = SortKey;
    s.Ascending = SortAscending;
    s.FoldersFirst = FoldersFirst;
    s.ShowHidden = ShowHiddenFiles;
    s.Recursive = pane.SearchRecursive && !IsBlank(pane.FilterSearch);
    s.FolderSizes = pane.FolderSizes;
    s.AlwaysCalculateFolderSizes = AlwaysCalculateFolderSizes;
    if (pane.ScanCancellation) s.Token = pane.ScanCancellation->Token();
    if (PendingSelectPath && PendingSelectRight == right) s.Select.Path = PendingSelectPath;
    if (PendingSelectPaths && PendingSelectPathsRight == right) s.Select.Paths = PendingSelectPaths;
    if (pane.Watcher && pane.Watcher->Folder() == pane.Folder) s.Watcher = pane.Watcher;
    return s;
}

void FileFinderView::DismissPaneSearchProgress(bool right) {
    Pane& pane = PaneFor(right);
    if (pane.SearchProgressTimer) {
        pane.SearchProgressTimer->stop();
        pane.SearchProgressTimer->deleteLater();
        pane.SearchProgressTimer = nullptr;
    }
    delete pane.SearchProgressPanel;
    pane.SearchProgressPanel = nullptr;
}

// A finished scan's completion, run once on the main thread: by the event the scan posts, or
// before it by InstallFinishedScans.
struct FileFinderView::ScanDelivery {
    std::mutex Mutex;
    std::function<void()> Install;  // set by the scan once it is done, emptied when run
    void Run() {
        std::function<void()> install;
        {
            std::lock_guard lock(Mutex);
            install = std::exchange(Install, nullptr);
        }
        if (install) install();
    }
};

void FileFinderView::InstallFinishedScans() {
    for (bool right : {false, true})
        if (const auto delivery = PaneFor(right).LastScan) delivery->Run();
}

void FileFinderView::Rescan(bool right) {
    Pane& pane = PaneFor(right);
    if (pane.ScanCancellation) pane.ScanCancellation->Cancel();
    auto source = std::make_shared<platform::CancellationSource>();
    pane.ScanCancellation = source;
    DismissPaneSearchProgress(right);
    auto snapshot = std::make_shared<ScanSnapshot>(TakeScanSnapshot(right));
    StartScanProgress(right, *snapshot);
    auto delivery = std::make_shared<ScanDelivery>();
    pane.LastScan = delivery;
    const auto started = std::chrono::steady_clock::now();
    pane.RescanRunning = source.get();
    pane.RescanStarted = started;
    auto coverage = std::make_shared<ScanCoverage>();
    coverage->Heard = pane.WatchHeard;
    pane.Coverage = coverage;
    snapshot->Coverage = coverage;

    QPointer<FileFinderView> self(this);
    platform::ScanPool().Run([self, snapshot, source, right, delivery, started] {
        auto result = std::make_shared<ScanResult>();
        try {
            *result = DoScanFolder(*snapshot);
            // What installing needs besides the rows, made here rather than on the main thread.
            result->OutlineRows = std::make_shared<std::vector<OutlineRow>>(FileDataSource::RootRows(result->Rows));
            std::tie(result->Files, result->Folders) = CountFilesAndFolders(result->Rows, result->Tree ? *result->Tree : ChildrenMap());
            if (!result->Tree) result->Found = FindSelection(snapshot->Select, result->Rows);
        } catch (const ScanCancelled&) {
            result.reset();
        } catch (const std::exception& e) {
            platform::Log(QStringLiteral("Scan failed: ") + QString::fromUtf8(e.what()));
            snapshot->Coverage->Failed = true;
            result.reset();
        }
        {
            std::lock_guard lock(delivery->Mutex);
            // The view may be gone by the time this runs; only the main thread may look.
            delivery->Install = [self, snapshot, source, result, right, started] {
                FileFinderView* view = self.data();
                if (!view) return;
                if (view->PaneFor(right).RescanRunning == source.get()) view->PaneFor(right).RescanRunning = nullptr;
                if (!result) {
                    // A cancelled or failed scan takes its progress away, unless a newer scan owns it now.
                    view->DismissScanProgress(right, source.get());
                    return;
                }
                if (snapshot->Token.stop_requested()) {
                    view->DismissScanProgress(right, source.get());
                    if (result->Rows.size() > 1000) FreeElsewhere(std::move(*result), result->Rows.size() >= kTrimAfterRows);
                    return;
                }
                view->InstallScanResult(right, *snapshot, std::move(*result));
                view->PaneFor(right).LastRescanTook =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            };
        }
        platform::PostToMain([delivery] { delivery->Run(); });
    });
}

void FileFinderView::InstallScanResult(bool right, const ScanSnapshot& snapshot, ScanResult&& result) {
    Pane& pane = PaneFor(right);
    // Only sizes this scan computed are carried over; the pane may have learnt others meanwhile.
    for (auto it = snapshot.ComputedSizes.cbegin(); it != snapshot.ComputedSizes.cend(); ++it) pane.FolderSizes.insert(it.key(), it.value());
    // The rows being replaced go to their lease, freed off the main thread (a million of them
    // take a while) once no background reader holds it.
    auto lease = pane.ReleaseRows();
    const size_t oldRows = lease->Roots.size(), oldFolders = lease->Children.size();
    pane.ChildrenCache.clear();
    const bool recursive = result.Tree.has_value();
    if (recursive) pane.ChildrenCache = std::move(*result.Tree);
    pane.RootNodes = std::move(result.Rows);
    DismissFolderLoadProgress();
    DismissPaneSearchProgress(right);
    // The header shows the order these rows are in: the other pane may have changed the
    // shared sort since this pane last scanned.
    pane.Outline->SetSortDescriptor(snapshot.SortKey, snapshot.Ascending);
    FileDataSource* source = pane.Outline->DataSource();
    std::vector<OutlineRow> shown;
    if (source->RowCount() > 0 || !pane.RootNodes.empty())
        shown = source->ResetRows(result.OutlineRows ? std::move(*result.OutlineRows) : FileDataSource::RootRows(pane.RootNodes));
    // A reload of the left pane reloads the other one too, which keeps its rows.
    if (!right && DualPane) right_.Outline->ReloadData();
    if (recursive) ExpandVirtualTree(pane.Outline, pane.RootNodes, pane.ChildrenCache);
    SetStatusCounts(right, result.Files, result.Folders);
    if (AlwaysCalculateFolderSizes) CalculateAllFolderSizesInternal(right, false);
    // A scan started before this runs (a folder opened meanwhile) applies the pending selection
    // to its own rows: done here it would take the selection meant for those.
    QPointer<FileFinderView> self(this);
    platform::PostToMain(this, [self, right, found = std::move(result.Found), scan = pane.ScanCancellation] {
        if (self && self->PaneFor(right).ScanCancellation == scan) self->ApplyPendingSelect(right, found.get());
    });
    // A big listing leaves the scan's buffers free but still held by the allocator's
    // per-thread arenas; hand them back so a pane costs what its rows cost.
    const bool trim = pane.RootNodes.size() >= kTrimAfterRows || oldRows >= kTrimAfterRows;
    if (trim || oldRows + oldFolders + shown.size() > 1000) FreeElsewhere(std::make_pair(std::move(lease), std::move(shown)), trim);
}

// ---- the scan itself (scan pool) ----

FileFinderView::ScanResult FileFinderView::DoScanFolder(ScanSnapshot& s) {
    // A folder deleted or moved away and made again under its name is watched anew.
    // Every change heard of until now is seen by the listing below: a watcher rescan waiting
    // for one of them is not needed.
    if (s.Watcher) {
        s.Watcher->Rearm();
        const uint64_t caughtUp = s.Watcher->CatchUp();
        if (s.Coverage) s.Coverage->CaughtUp = caughtUp;
    }
    if (s.Folder.isEmpty() || !platform::IsDirectory(s.Folder)) return {};
    if (s.Recursive) {
        std::vector<FileEntry> files = ScanFiles(s, true);
        ThrowIfCancelled(s.Token);
        return BuildRecursiveVirtualTree(s.Folder, files, s.SortKey, s.Ascending, s.FoldersFirst, s.Token, s.FolderSizes);
    }

    const bool all = s.Types.count(FileTypeFilter::All) > 0;
    const bool wantDirs = all || s.Types.count(FileTypeFilter::Folders);
    const bool wantApps = all || s.Types.count(FileTypeFilter::Apps);
    const bool searching = !IsBlank(s.Search);
    NodePtr parent = MakeParentRow(s.Folder);
    if (all && !searching && s.Date == int(DateRangeFilter::All) && s.Size == int(SizeRangeFilter::All)) {
        // Nothing filtered out: one reading of the folder gives every row, folders and files alike.
        FolderListing listing = ListFolder(s.Folder, true, s.ShowHidden, s.Token);
        if (!listing.Ok) {
            platform::Log(QStringLiteral("DoScanFolder dirs error: ") + listing.Error);
            platform::Log(QStringLiteral("DoScanFolder apps error: ") + listing.Error);
        }
        ThrowIfCancelled(s.Token);
        NodeList sorted =
            SortEntries(std::move(listing.Entries), s.SortKey, s.Ascending, s.FoldersFirst, &s.FolderSizes, parent ? 1 : 0, true);
        if (parent) sorted.front() = std::move(parent);
        return ScanResult{std::move(sorted), std::nullopt, nullptr, 0, 0, nullptr};
    }
    std::vector<FileEntry> entries;  // the folders and bundles shown
    // The folder's own subfolders are listed alongside the scanner's file listing.
    std::future<FolderListing> dirs;
    if (wantDirs || wantApps) dirs = std::async(std::launch::async, [&s] { return ListFolder(s.Folder, false, true, s.Token); });
    std::vector<FileEntry> files;
    try {
        files = ScanFiles(s, false);
    } catch (...) {
        if (dirs.valid()) dirs.wait();
        throw;
    }
    if (dirs.valid()) {
        FolderListing listing = dirs.get();
        if (!listing.Ok && wantDirs) platform::Log(QStringLiteral("DoScanFolder dirs error: ") + listing.Error);
        if (!listing.Ok && wantApps) platform::Log(QStringLiteral("DoScanFolder apps error: ") + listing.Error);
        auto visibleMatch = [&](const FileEntry& d) {
            const QStringView name = d.Name();
            if (!s.ShowHidden && IsHiddenName(name)) return false;
            if (searching && !FileScannerService::NameMatchesSearch(name, s.Search)) return false;
            return MatchesDateStatic(d.MTime(), s.Date, s.DateFrom, s.DateTo);
        };
        if (wantDirs) {
            for (const FileEntry& d : listing.Entries) {
                ThrowIfCancelled(s.Token);
                if (FsNode::IsBundleName(d.Name()) || !visibleMatch(d)) continue;
                if (!FolderMatchesSizeFilter(d.path, s.Size, s.FolderSizes, s.ComputedSizes, s.AlwaysCalculateFolderSizes,
                                             s.SizeMin, s.SizeMax, s.Token))
                    continue;
                entries.push_back(d);
            }
        }
        if (wantApps) {
            // Bundles take the name and date tests, never the size test.
            for (const FileEntry& d : listing.Entries) {
                ThrowIfCancelled(s.Token);
                if (FsNode::IsBundleName(d.Name()) && visibleMatch(d)) entries.push_back(d);
            }
        }
    }
    ThrowIfCancelled(s.Token);
    // Folders, then bundles, then files: on ties the rows keep that order.
    if (entries.empty()) {
        entries = std::move(files);
    } else {
        entries.reserve(entries.size() + files.size());
        std::move(files.begin(), files.end(), std::back_inserter(entries));
    }
    files = {};  // gone before the sort needs its memory
    ThrowIfCancelled(s.Token);
    // The rows are made by the sort, on its threads; the parent row takes the first place.
    NodeList sorted = SortEntries(std::move(entries), s.SortKey, s.Ascending, s.FoldersFirst, &s.FolderSizes, parent ? 1 : 0);
    if (parent) sorted.front() = std::move(parent);
    return ScanResult{std::move(sorted), std::nullopt, nullptr, 0, 0, nullptr};
}

FileFinderView::NodePtr FileFinderView::MakeParentRow(const QString& folder) {
    const QString parent = platform::ParentPath(folder);
    if (parent.isEmpty() || parent == folder) return nullptr;
    const auto status = platform::Stat(parent);
    return std::make_shared<const FsNode>(FileEntry(parent, true, 0, status ? status->mtime : platform::FileTime{}), true);
}

FileFinderView::ScanResult FileFinderView::BuildRecursiveVirtualTree(const QString& root, const std::vector<FileEntry>& files,
                                                                     const QString& sortKey, bool ascending, bool foldersFirst,
                                                                     const std::stop_token& token, const FolderSizeMap& folderSizes) {
    // A root written with a trailing separator would fail the prefix test for every file.
    QString top = root;
    while (top.size() > 1 && top.endsWith(u'/')) top.chop(1);
    std::unordered_map<QString, QStringList> subfolders;
    std::unordered_map<QString, std::vector<const FileEntry*>> filesIn;
    subfolders[top];
    filesIn[top];
    const QString prefix = top == u"/" ? top : top + u'/';
    QStringList chain;
    for (const FileEntry& file : files) {
        ThrowIfCancelled(token);
        const QString folder = file.FolderPath().toString();
        // Files outside the root cannot be placed in its tree.
        if (folder != top && !folder.startsWith(prefix)) continue;
        chain.clear();
        QString current = folder;
        while (!filesIn.count(current) && current.size() > top.size() && current.startsWith(top)) {
            chain.push_back(current);
            current = platform::ParentPath(current);
        }
        QString above = current;
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            subfolders[above].push_back(*it);
            subfolders[*it];
            filesIn[*it];
            above = *it;
        }
        filesIn[folder].push_back(&file);
    }

    ChildrenMap tree;
    for (auto& [folder, entries] : filesIn) {
        NodeList rows;
        const QStringList& subs = subfolders[folder];
        rows.reserve(entries.size() + size_t(subs.size()));
        for (const FileEntry* f : entries) rows.push_back(std::make_shared<const FsNode>(*f, false));
        for (const QString& sub : subs) {
            const auto status = platform::Stat(sub);
            rows.push_back(std::make_shared<const FsNode>(FileEntry(sub, true, 0, status ? status->mtime : platform::FileTime{}), false));
        }
        tree.emplace(folder, SortNodes(rows, sortKey, ascending, foldersFirst, &folderSizes));
    }
    NodeList top_rows = std::move(tree[top]);
    tree.erase(top);
    if (NodePtr parent = MakeParentRow(top)) top_rows.insert(top_rows.begin(), std::move(parent));
    return ScanResult{std::move(top_rows), std::move(tree), nullptr, 0, 0, nullptr};
}

void FileFinderView::ExpandVirtualTree(FileOutlineView* outline, const NodeList& rows, const ChildrenMap& tree) {
    QSet<const FsNode*> open;
    std::function<void(const NodeList&)> collect = [&](const NodeList& list) {
        for (const NodePtr& row : list) {
            if (!row->IsFolderRow()) continue;
            open.insert(row.get());
            auto it = tree.find(row->Path());
            if (it != tree.end()) collect(it->second);
        }
    };
    collect(rows);
    outline->DataSource()->ExpandItems(open);
}

// ---- filter tests used by the scan ----

bool FileFinderView::MatchesDateStatic(const platform::FileTime& t, int filter, const std::optional<QDate>& start, const std::optional<QDate>& end) {
    if (filter < 1 || filter > 13) return true;
    return FileScannerService::MatchesDate(t, DateRangeFilter(filter), start, end, QDateTime::currentDateTime());
}

bool FileFinderView::FolderMatchesSizeFilter(const QString& path, int filter, FolderSizeMap& sizes, FolderSizeMap& computed,
                                             bool alwaysCalculate, const std::optional<int64_t>& minimum,
                                             const std::optional<int64_t>& maximum, const std::stop_token& token) {
    if (filter == 0) return true;
    auto it = sizes.constFind(path);
    if (it != sizes.constEnd()) return FileScannerService::MatchesSize(*it, SizeRangeFilter(filter), minimum, maximum);
    // A folder whose size is unknown never passes, unless sizes are always calculated.
    if (!alwaysCalculate) return false;
    const int64_t size = DirectorySize(path, token);
    // A walk cut short is too small; the scan is being dropped anyway.
    ThrowIfCancelled(token);
    sizes.insert(path, size);
    computed.insert(path, size);
    return FileScannerService::MatchesSize(size, SizeRangeFilter(filter), minimum, maximum);
}

// ---- children of an expanded folder row (main thread) ----

namespace {
// One folder's children as GetChildren shows them: unfiltered but for hidden names, sorted.
FileFinderView::NodeList ListChildren(const QString& path, bool showHidden, const QString& key, bool ascending,
                                      bool foldersFirst, const FileFinderView::FolderSizeMap& sizes) {
    FolderListing listing = ListFolder(path, true, showHidden, std::stop_token());
    if (!listing.Ok) platform::Log(QStringLiteral("GetChildren error: ") + listing.Error);
    return FileFinderView::SortEntries(std::move(listing.Entries), key, ascending, foldersFirst, &sizes);
}
} // namespace

const FileFinderView::NodeList& FileFinderView::GetChildren(const QString& path, bool right) {
    Pane& pane = PaneFor(right);
    auto cached = pane.ChildrenCache.find(path);
    if (cached != pane.ChildrenCache.end()) return cached->second;
    return pane.ChildrenCache.emplace(path, ListChildren(path, ShowHiddenFiles, SortKey, SortAscending, FoldersFirst, pane.FolderSizes))
        .first->second;
}

void FileFinderView::PrefetchChildren(const std::vector<QString>& folders, bool right) {
    Pane& pane = PaneFor(right);
    std::vector<const QString*> missing;
    for (const QString& f : folders)
        if (!pane.ChildrenCache.count(f)) missing.push_back(&f);
    if (missing.size() < 2) return;
    std::vector<NodeList> lists(missing.size());
    std::atomic<size_t> next{0};
    // The workers read only their own slots and values that stay put while the main thread waits.
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < missing.size();)
            lists[i] = ListChildren(*missing[i], ShowHiddenFiles, SortKey, SortAscending, FoldersFirst, pane.FolderSizes);
    };
    {
        const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), missing.size());
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
        worker();
    }
    for (size_t i = 0; i < missing.size(); ++i) pane.ChildrenCache.emplace(*missing[i], std::move(lists[i]));
}
