#pragma once
// The browser view: one or two panes of folder outlines with the toolbar, filter bar,
// path bar, sidebar and status line around them.
//
// Layout of this class: every per-pane field lives in `Pane` (one for each side) and is
// reached through PaneFor(right); routines take the pane flag and are written once. The
// per-pane names other code reads (LeftFolder, RightFolder, ...) are thin accessors, and
// the twin operations (SetFolder/SetRightFolder, RefreshFilter/RefreshRight, ...) are thin
// wrappers over one routine. The header is split into one section per concern, each naming
// the .cpp file that implements it; add new members inside the section they belong to.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QDate>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "Services/FileEntry.h"
#include "Services/FilterTypes.h"
#include "UI/FileFinderView/CopyEngine.h"

class QLabel;
class QPixmap;
class QTimer;
class QAbstractScrollArea;
class QMimeData;
class QColor;
class QComboBox;
class QIcon;
class QDialog;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class SidebarView;
namespace platform { class CancellationSource; class FolderWatcher; struct Frame; }

class FileFinderView : public QWidget {
    Q_OBJECT
public:
    // ---------------------------------------------------------------------------------
    // Nested classes (each in its own file)
    // ---------------------------------------------------------------------------------
    struct FsNode;               // FsNode.h
    class FileOutlineView;       // FileOutlineView.h
    class FileDataSource;        // FileDataSource.h (the outline's model)
    class FileOutlineDelegate;   // FileOutlineDelegate.h (paints the cells)
    class FocusableCheckButton;  // UI/FocusableCheckButton.h
    class SearchField;           // UI/SearchField.h
    class FileOpProgressPanel;   // Progress (panes-extras)
    class FileCopyProgressPanel; // Progress (panes-extras)
    class TotalSizeSheet;        // TotalSizeSheet.h

    using NodePtr = std::shared_ptr<const FsNode>;
    using NodeList = std::vector<NodePtr>;
    // Folder path -> sorted rows; exact (case-sensitive) keys. Node-based, so a list stays
    // where it is while others are added.
    using ChildrenMap = std::unordered_map<QString, NodeList>;
    // Folder path -> bytes; exact keys.
    using FolderSizeMap = QHash<QString, int64_t>;
    // One visible outline row (FileDataSource.h).
    struct OutlineRow;
    struct FoundSelection;  // Scan.cpp
    // Keeps rows a pane has let go alive for background readers that still point at them.
    struct RowLease {
        NodeList Roots;
        ChildrenMap Children;
    };

    // ---------------------------------------------------------------------------------
    // Construction — FileFinderView.cpp (state, the two outlines); Construction.cpp (BuildUI,
    // toolbar, filter bar, path bar and the rest of the view tree)
    // ---------------------------------------------------------------------------------
    explicit FileFinderView(QWidget* parent = nullptr);
    ~FileFinderView() override;

    // Row height of list mode and of icon-preview mode.
    static constexpr int kListRowHeight = 30;
    static constexpr int kPreviewRowHeight = 96;
    static constexpr int kIndentPerLevel = 16;

    bool ShowSidebar = true;
    float SidebarWidth = 196;
    float PaneSplitRatio = 0.5f;
    bool PreviewImages = false;
    bool HoverPreview = false;
    float ImagePopoverWidth = 0;
    float PdfPopoverWidth = 0;
    QList<CustomTypeFilter> CustomTypeFilters;
    bool SuppressColumnSave = false;

    // Shows or hides the icon column of icon-preview mode on both outlines.
    void SetIconColumnForPreview(bool on);

    // ---------------------------------------------------------------------------------
    // Per-pane state (one Pane per side) — FileFinderView.cpp
    // ---------------------------------------------------------------------------------
    struct ScanDelivery;
    // The folder changes a scan has seen: those the pane had heard of when it started, and
    // those its watcher caught up with just before the listing (by the watcher's batch
    // numbers). A scan that failed has seen none.
    struct ScanCoverage {
        uint64_t Heard = 0;
        std::atomic<uint64_t> CaughtUp{0};
        std::atomic<bool> Failed{false};
        bool Covers(uint64_t batch) const { return !Failed && batch <= std::max(Heard, CaughtUp.load()); }
    };
    struct Pane {
        QString Folder;
        FileOutlineView* Outline = nullptr;
        // The outline scrolls itself; the scroll view the layout places is the outline.
        QAbstractScrollArea* ScrollView = nullptr;
        NodeList RootNodes;
        ChildrenMap ChildrenCache;
        FolderSizeMap FolderSizes;
        QHash<QString, QImage> ThumbnailCache;  // Thumbnails.cpp
        QHash<QString, quint64> ThumbnailsInFlight;  // path -> generation of its request; Thumbnails.cpp
        std::shared_ptr<platform::CancellationSource> ScanCancellation;
        std::shared_ptr<ScanDelivery> LastScan;  // Scan.cpp
        QTimer* SearchProgressTimer = nullptr;
        FileOpProgressPanel* SearchProgressPanel = nullptr;
        QString FilterSearch;
        std::set<FileTypeFilter> FilterTypes{FileTypeFilter::All};
        QSet<QString> FilterCustomTypes;
        int32_t FilterDate = 0;
        int32_t FilterSize = 0;
        std::optional<QDate> FilterDateCustomFrom, FilterDateCustomTo;
        std::optional<int64_t> FilterSizeCustomMin, FilterSizeCustomMax;
        bool SearchRecursive = false;
        QStringList History;                    // History.cpp
        int32_t HistoryIndex = -1;              // History.cpp
        bool PendingScrollToTop = false;
        std::shared_ptr<platform::FolderWatcher> Watcher; // Watching.cpp
        QTimer* WatchDebounceTimer = nullptr;   // Watching.cpp
        // When the first event still waiting for a rescan came; null while none waits.
        std::optional<std::chrono::steady_clock::time_point> WatchFirstPending; // Watching.cpp
        // How long the last rescan took, from its start until its rows were in (Scan.cpp).
        std::chrono::milliseconds LastRescanTook{0}; // Watching.cpp
        // The rescan now running: its cancellation and when it started (Scan.cpp).
        const platform::CancellationSource* RescanRunning = nullptr;
        std::chrono::steady_clock::time_point RescanStarted;
        // What the newest scan has seen (Scan.cpp); the newest watcher batch heard of, and the
        // newest still waiting for a rescan (Watching.cpp).
        std::shared_ptr<ScanCoverage> Coverage;
        uint64_t WatchHeard = 0;
        uint64_t WatchWaiting = 0;
        QString StatusText;                     // StatusLine.cpp
        // Held by background readers of these rows (Clipboard.cpp); takes the rows when the
        // pane replaces them, so those readers never see them freed.
        std::shared_ptr<RowLease> Lease = std::make_shared<RowLease>();
        // Hands the rows to the lease, which stays with its readers, and starts a fresh one.
        std::shared_ptr<RowLease> ReleaseRows() {
            auto lease = std::exchange(Lease, std::make_shared<RowLease>());
            lease->Roots = std::move(RootNodes);
            lease->Children = std::move(ChildrenCache);
            return lease;
        }
    };
    Pane& PaneFor(bool right) { return right ? right_ : left_; }
    const Pane& PaneFor(bool right) const { return right ? right_ : left_; }

    // Each pane's folder and outline by side.
    QString& LeftFolder() { return left_.Folder; }
    QString& RightFolder() { return right_.Folder; }
    FileOutlineView* LeftOutline() const { return left_.Outline; }
    FileOutlineView* RightOutline() const { return right_.Outline; }
    QAbstractScrollArea* LeftScrollView() const { return left_.ScrollView; }
    QAbstractScrollArea* RightScrollView() const { return right_.ScrollView; }
    NodeList& LeftRootNodes() { return left_.RootNodes; }
    NodeList& RightRootNodes() { return right_.RootNodes; }
    ChildrenMap& LeftChildrenCache() { return left_.ChildrenCache; }
    ChildrenMap& RightChildrenCache() { return right_.ChildrenCache; }
    FolderSizeMap& LeftFolderSizes() { return left_.FolderSizes; }
    FolderSizeMap& RightFolderSizes() { return right_.FolderSizes; }

    // View-wide values read by every listing and sort.
    QString SortKey = QStringLiteral("name");
    bool SortAscending = true;
    bool FoldersFirst = false;
    bool ShowHiddenFiles = false;
    bool AlwaysCalculateFolderSizes = false;
    bool DualPane = false;
    bool RightPaneActive = false;
    // The right pane is active only while both panes are shown and it was the last one used.
    bool IsRightActive() const { return DualPane && RightPaneActive; }

    // ---------------------------------------------------------------------------------
    // Folder loading and pending selection — Loading.cpp
    // ---------------------------------------------------------------------------------
    bool SelectFirstRowPending = false;
    std::optional<QString> PendingSelectPath;
    bool PendingSelectRight = false;
    std::optional<QSet<QString>> PendingSelectPaths;
    bool PendingSelectPathsRight = false;
    // Each kind has its own one-second hold, so one pane's selection never cuts short or
    // prolongs the other's.
    QTimer* PendingSelectTimer = nullptr;       // PendingSelectPath
    QTimer* PendingSelectPathsTimer = nullptr;  // PendingSelectPaths

    void SetFolder(const QString& path, bool addToHistory) { LoadFolder(false, path, addToHistory); }
    void SetRightFolder(const QString& path, bool addToHistory) { LoadFolder(true, path, addToHistory); }
    void LoadFolder(bool right, const QString& path, bool addToHistory);
    // Reloads the left outline and, in dual mode, the right one.
    void ReloadTable();
    void ApplyPendingSelect(bool right, const FoundSelection* found = nullptr);
    void GoToParent(bool right);
    // The outlines' double action; sender is the outline (or null for the left pane).
    void OpenSelectedFile(QObject* sender);

    // ---------------------------------------------------------------------------------
    // Filtered scan, recursive search and folder children — Scan.cpp
    // ---------------------------------------------------------------------------------
    // Everything a scan needs, copied on the main thread; the task reads nothing else.
    // Where a flat scan found the selection pending when it started, so applying it takes no
    // pass over a big folder's rows on the main thread.
    struct FoundSelection {
        std::optional<QString> Path;
        std::optional<QSet<QString>> Paths;
        int PathRow = -1;                       // -1: not among the rows
        std::vector<int> PathsRows;
        // The rows searched: their count and first item.
        int Rows = 0;
        const FsNode* First = nullptr;
    };
    struct ScanSnapshot {
        QString Folder;
        QString Search;
        std::set<FileTypeFilter> Types;
        QSet<QString> CustomExtensions;         // upper-cased (ordinal), so look-ups ignore case
        int32_t Date = 0, Size = 0;
        std::optional<QDate> DateFrom, DateTo;
        std::optional<int64_t> SizeMin, SizeMax;
        QString SortKey;
        bool Ascending = true, FoldersFirst = false, ShowHidden = false;
        bool Recursive = false;
        bool AlwaysCalculateFolderSizes = false;
        FolderSizeMap FolderSizes;              // the pane's known sizes
        FolderSizeMap ComputedSizes;            // sizes this scan computed; only these are merged back
        std::stop_token Token;
        FoundSelection Select;                  // only the paths to look for
        // The pane's watcher, made to watch the folder now at the path before it is listed.
        std::shared_ptr<platform::FolderWatcher> Watcher;
        std::shared_ptr<ScanCoverage> Coverage;
    };
    struct ScanResult {
        NodeList Rows;
        std::optional<ChildrenMap> Tree;        // recursive scans only
        // Made on the scan pool so installing costs the main thread no pass over the rows.
        std::shared_ptr<std::vector<OutlineRow>> OutlineRows;  // flat scans only
        int Files = 0, Folders = 0;             // the status line's counts
        std::shared_ptr<FoundSelection> Found;  // flat scans only
    };
    // Thrown by the scan when its token is cancelled.
    struct ScanCancelled {};

    void RefreshFilter() { Rescan(false); }
    void RefreshRight() { Rescan(true); }
    void Rescan(bool right);
    // Installs, at once, the last scan of each pane if it has finished and is not installed
    // yet, rather than when its posted completion comes: the window shown at launch gets its
    // start folder's rows before its first paint.
    void InstallFinishedScans();
    void DismissSearchProgress() { DismissPaneSearchProgress(false); }
    void DismissRightSearchProgress() { DismissPaneSearchProgress(true); }
    void DismissPaneSearchProgress(bool right);
    ScanSnapshot TakeScanSnapshot(bool right) const;
    // Completion of a current scan: replaces the pane's rows and reloads its outline.
    void InstallScanResult(bool right, const ScanSnapshot& snapshot, ScanResult&& result);
    // Union of the extensions of the pane's selected custom kinds.
    QSet<QString> GetSelectedCustomExtensions(bool right) const;
    static ScanResult DoScanFolder(ScanSnapshot& snapshot);
    static ScanResult BuildRecursiveVirtualTree(const QString& root, const std::vector<FileEntry>& files, const QString& sortKey,
                                                bool ascending, bool foldersFirst, const std::stop_token& token,
                                                const FolderSizeMap& folderSizes);
    void ExpandVirtualTree(FileOutlineView* outline, const NodeList& rows, const ChildrenMap& tree);
    static bool MatchesDateStatic(const platform::FileTime& t, int filter, const std::optional<QDate>& start, const std::optional<QDate>& end);
    static bool FolderMatchesSizeFilter(const QString& path, int filter, FolderSizeMap& sizes, FolderSizeMap& computed,
                                        bool alwaysCalculate, const std::optional<int64_t>& minimum,
                                        const std::optional<int64_t>& maximum, const std::stop_token& token);
    // Children of an expanded folder row, listed unfiltered and cached per pane.
    const NodeList& GetChildren(const QString& path, bool right);
    // Lists the children of every folder not yet cached, several folders at a time; the
    // main thread waits for them (Expand All Recursively stays one synchronous step).
    void PrefetchChildren(const std::vector<QString>& folders, bool right);
    // These folder rows and every folder below them but linked ones (a loop would never
    // end), found breadth first with each level's folders listed together.
    QSet<const FsNode*> FoldersBelow(std::vector<const FsNode*> level, bool right);
    // Rows for a parent-folder link.
    static NodePtr MakeParentRow(const QString& folder);

    // ---------------------------------------------------------------------------------
    // Row sorting — Sorting.cpp
    // ---------------------------------------------------------------------------------
    static NodeList SortNodes(const NodeList& rows, const QString& key, bool ascending, bool foldersFirst,
                              const FolderSizeMap* folderSizes);
    // The same order for entries not yet made rows, with folders before files where rows
    // are equal; the rows are made in that order, after `leading` empty places left for
    // the caller. With asListed the entries come in the folder's own order, and rows equal
    // in the sort's keys go as a flat scan lists them: folders, then bundles, then files
    // newest first.
    static NodeList SortEntries(std::vector<FileEntry>&& entries, const QString& key, bool ascending, bool foldersFirst,
                                const FolderSizeMap* folderSizes, size_t leading = 0, bool asListed = false);
    void ApplySort(const QString& key, bool ascending, bool right);

    // ---------------------------------------------------------------------------------
    // Progress panels — Progress.cpp (panes-extras)
    // ---------------------------------------------------------------------------------
    // Thrown by file-operation work that found its cancellation token cancelled.
    struct OperationCancelled {};
    // done bytes, total bytes, done files, total files, current name. Callable from the work's thread.
    using ProgressReporter = std::function<void(int64_t, int64_t, int32_t, int32_t, const QString&)>;
    // The work of a file operation: reporter, Cancel token, "Cancel after this file" query.
    using FileOpWork = std::function<void(const ProgressReporter&, std::stop_token, const std::function<bool()>&)>;
    // Runs work on the work pool; a FileCopyProgressPanel appears after 2.5 s if it is still
    // running; completion runs on the main thread in every case (done, cancelled or failed).
    void RunWithDelayedProgress(const QString& title, FileOpWork work, std::function<void()> completion);
    // The "Opening" panel of a folder load, after 2.5 s; one slot for both panes.
    void StartFolderLoadProgress(const QString& path, std::function<void()> cancel);
    void DismissFolderLoadProgress();
    // Arms the delayed panel of a scan that starts: "Opening" for a plain listing (2.5 s),
    // "Filtering…" or "Searching…" when filters are active (2.0 s).
    void StartScanProgress(bool right, const ScanSnapshot& snapshot);
    // A pane's scan ended without a result (cancelled or failed): its pending or shown
    // panels go, unless a newer scan of the pane owns them by now.
    void DismissScanProgress(bool right, const platform::CancellationSource* scan);
    // The window panels float over; null while the view is in none.
    QWidget* ProgressWindow() const;
    // "Opening" names the folder by its last component; the root by "/".
    static QString FolderDisplayName(const QString& path);
    QTimer* FolderLoadTimer = nullptr;
    FileOpProgressPanel* FolderLoadPanel = nullptr;
    QString FolderLoadPath;

    // ---------------------------------------------------------------------------------
    // Status line and Total Size sheet — StatusLine.cpp (panes-extras)
    // ---------------------------------------------------------------------------------
    // Built with the view tree; the status line shows the active pane's counts.
    QLabel* StatusLabel = nullptr;
    QString& LeftStatusText() { return left_.StatusText; }
    QString& RightStatusText() { return right_.StatusText; }
    // Opens the Total Size sheet over the window and counts the nodes (folders recursively).
    void ShowTotalSizeSheet(const NodeList& nodes);
    // "2 files, 1 folder"; a part whose count is 0 is left out.
    static QString TotalSizeCountText(int files, int folders);
    // Recounts one pane's loaded rows, then refreshes the label.
    void UpdateStatus(bool right);
    // Files and folders (not "..") among the rows and the listed children; safe on any thread.
    static std::pair<int, int> CountFilesAndFolders(const NodeList& roots, const ChildrenMap& children);
    void SetStatusCounts(bool right, int files, int folders);
    void RefreshStatusLabel();
    // Selected rows other than "..".
    int CountSelectedItems(FileOutlineView* outline) const;

    // ---------------------------------------------------------------------------------
    // Folder sizes and expand/collapse — FolderSizes.cpp (panes-extras)
    // ---------------------------------------------------------------------------------
    void CalculateAllFolderSizesInternal(bool right, bool userStarted);
    // Folders some run is measuring now (left, right pane), with how many runs: an automatic
    // run after a rescan leaves them to the run already at work.
    QHash<QString, int> FolderSizesMeasuring[2];
    void EndMeasuring(bool right, const QString& path);
    // Bytes of every file below folder; stops early (with the sum so far) when cancelled.
    static int64_t DirectorySize(const QString& folder, const std::stop_token& token);
    void ResortForFolderSizes(bool right);
    // The panel's text after `done` of `count` folders.
    static QString FolderSizesProgressText(int done, int count);
    void SetAlwaysCalculateFolderSizes(bool on);
    void ShowFolderSizeInternal(bool right);
    void ExpandAllInternal(bool right);
    void ExpandAllRecursiveInternal(bool right);
    void CollapseAllInternal(bool right);

    // ---------------------------------------------------------------------------------
    // Thumbnails and icon caches — Thumbnails.cpp (panes-extras)
    // ---------------------------------------------------------------------------------
    // Row icons from the theme, one per extension (and one for folders) per size, kept for
    // the life of the process. Never null.
    static QPixmap CachedIcon(const FileEntry& entry);
    static QPixmap CachedIconLarge(const FileEntry& entry);
    // "__dir__" for folders, else the lower-cased extension, "__noext__" when there is none.
    static QString IconCacheKey(const FileEntry& entry);
    // The renderers; they block, so never on the main thread.
    static QImage LoadImageThumbnail(const QString& path, int size);
    static QImage RenderPdfThumbnail(const QString& path, int size);
    static QImage RenderPdfFirstPage(const QString& path, int maxDimension);
    // Cancels every row-thumbnail task of both panes; callers clear the pane caches.
    void InvalidateThumbTasks();
    std::shared_ptr<platform::CancellationSource> ThumbnailCancellation;
    // Bumped with each InvalidateThumbTasks; an in-flight mark belongs to one generation.
    quint64 ThumbnailGeneration = 0;

    // ---------------------------------------------------------------------------------
    // Filter bar — FilterBar.cpp
    // ---------------------------------------------------------------------------------
    // The buttons of the type strip; with two custom kinds of one name the later owns the entry.
    std::map<FileTypeFilter, QToolButton*> TypeButtons;
    QHash<QString, QToolButton*> CustomTypeButtons;

    // Launch: validate and load the left pane's saved filters (before the first load), and
    // the right pane's with its folder when dual mode was on.
    void ApplySavedFilters();
    void RestoreDualPane();
    void ResetAllFilters();
    // Shows the given pane's filters in the shared controls; runs none of their handlers.
    void SyncFilterUIToPane(bool right);
    void BuildTypeButtons();
    // Sizes the strip's buttons by their titles in the room the layout gives the strip.
    void PlaceTypeButtons();
    void UpdateTypeButtonStates();
    // After the preferences changed the presets or custom kinds.
    void ReloadTypeFilterBar();
    void PersistTypeSelections(bool right);
    void OnTypeButtonClicked(FileTypeFilter type);
    void OnCustomTypeButtonClicked(const QString& name);
    // Custom (13 for dates, 7 for sizes) opens the range sheet instead.
    void SetDateFilter(int value);
    void SetSizeFilter(int value);
    const std::set<FileTypeFilter>& ActiveSelectedTypes() const { return PaneFor(IsRightActive()).FilterTypes; }
    const QSet<QString>& ActiveSelectedCustomTypes() const { return PaneFor(IsRightActive()).FilterCustomTypes; }
    int ActiveDateFilter() const { return PaneFor(IsRightActive()).FilterDate; }
    int ActiveSizeFilter() const { return PaneFor(IsRightActive()).FilterSize; }
    bool HasActiveFilters() const;
    void UpdateResetButtonTint();
    // The controls' handlers; they run only for the user's own edits.
    void OnSearchTextEdited(const QString& text);
    void OnRecursiveCheckboxClicked(bool on);
    void OnDatePopupChosen(int index);
    void OnSizePopupChosen(int index);
    // Store a pane's date bucket with its bounds, its size bucket with its bounds, or all its filters.
    void StoreDateFilter(bool right);
    void StoreSizeFilter(bool right);
    void StorePaneFilters(bool right);


    // ---------------------------------------------------------------------------------
    // Custom date and size range sheets — RangeSheets.cpp
    // ---------------------------------------------------------------------------------
    class CustomDateRangeSheet;  // RangeSheets.h
    class CustomSizeRangeSheet;  // RangeSheets.h
    void ShowCustomDateDialog(bool right);
    void ShowCustomSizeDialog(bool right);
    // The sheet shown last, while it is open.
    QPointer<QDialog> OpenRangeSheet;


    // ---------------------------------------------------------------------------------
    // Folder watching — Watching.cpp
    // ---------------------------------------------------------------------------------
    // Replace the pane's watcher with one for the pane's current folder, made on a pool task.
    void StartWatcher() { StartPaneWatcher(false); }
    void StartRightWatcher() { StartPaneWatcher(true); }
    void StartPaneWatcher(bool right);
    // Watcher events, from any thread: restart the pane's debounce timer on the main thread.
    void OnFsChange() { OnPaneFsChange(this, false); }
    void OnRightFsChange() { OnPaneFsChange(this, true); }
    // batch: the watcher's number for the events (none: a change to rescan for in any case).
    static void OnPaneFsChange(const QPointer<FileFinderView>& view, bool right, std::optional<uint64_t> batch = std::nullopt);
    // The main thread's part of it.
    void PaneFsChanged(bool right, std::optional<uint64_t> batch);
    // The pane's newest scan, not cancelled, lists the folder after every change of batch.
    bool ScanHasSeen(bool right, uint64_t batch) const;
    // True when the folder is on a network volume (no watcher there); false when unknown.
    static bool IsNetworkPath(const QString& path);

    // ---------------------------------------------------------------------------------
    // Column layout persistence — ColumnLayout.cpp
    // ---------------------------------------------------------------------------------
    // The left pane's "size" and "date" widths and order, stored per folder.
    void SaveColumnLayout();
    void RestoreColumnLayout();
    // The stored text for the left outline's current columns ("size:80,date:140").
    QString ColumnLayoutValue() const;
    // Resizes and moves of the left outline's columns store the layout.
    void ObserveColumnLayout();

    // ---------------------------------------------------------------------------------
    // Toolbar and the rest of the view tree — Construction.cpp
    // ---------------------------------------------------------------------------------
    QWidget* ToolbarView = nullptr;
    QToolButton* ResetFiltersButton = nullptr;
    QToolButton* SidebarButton = nullptr;
    QToolButton* DualPaneButton = nullptr;
    QToolButton* IconPreviewButton = nullptr;
    QToolButton* HoverPreviewButton = nullptr;
    SearchField* SearchBox = nullptr;
    FocusableCheckButton* RecursiveCheckbox = nullptr;
    QWidget* FilterBarView = nullptr;
    QComboBox* DatePopup = nullptr;
    QComboBox* SizePopup = nullptr;
    QScrollArea* TypeStripScrollView = nullptr;
    QWidget* TypeStripView = nullptr;
    QWidget* PathBar = nullptr;
    QWidget* PaneDividerLine = nullptr;
    QWidget* LeftAccentBar = nullptr;
    QWidget* RightAccentBar = nullptr;
    SidebarView* Sidebar = nullptr;

    void BuildUI();
    // A small pop-up button placed at a frame of a parent that is parentHeight high.
    QComboBox* MakePopUp(QWidget* parent, const platform::Frame& frame, double parentHeight);
    QToolButton* MakeTypeButton(const QString& title, const QIcon& image);
    // The symbol with a transparent band of extraHeight above it; null when there is no such symbol.
    static QIcon ToolbarIcon(const QString& symbol, int extraHeight);
    static void StyleToolbarButton(QToolButton* button, bool on);
    static void StyleTypeButton(QToolButton* button, bool on);
    static void SetToolbarButtonLabelBlack(QToolButton* button);
    // A button's content tint: the colour its image (and a type button's title) is drawn in.
    static void SetContentTint(QToolButton* button, const QColor& tint);
    static QColor ContentTint(const QToolButton* button);
    void OnHoverPreviewClicked(bool on);

    // --- Hover preview panel (HoverPreview.cpp; HoverPreview.h) ---
    class PopoverResizeHandle;
    class PopoverArrowView;
    std::optional<QString> HoverPath;
    int64_t HoverRow = -1;
    bool HoverRowRight = false;  // HoverRow is a row of the right pane: each pane has its own rows
    QPointer<QWidget> HoverPanel;
    QPointer<QLabel> HoverImageView;
    QPointer<QWidget> HoverTextView;
    QPointer<PopoverArrowView> HoverArrow;
    QPointer<QObject> HoverClickMonitor;
    bool HoverPanelOnRight = false;
    bool HoverShowsPdf = false;
    float HoverAspect = 0;
    float HoverWidth = 0;
    float HoverRowMidY = 0;
    int HoverPointerX = 0;  // global x of the pointer that asked for the preview
    // Picture renders asked for: a render that waited its turn skips itself once a newer one was asked for.
    std::shared_ptr<std::atomic<quint64>> HoverRenders = std::make_shared<std::atomic<quint64>>(0);
    static bool IsTextPreviewExtension(QStringView extension);
    bool CanHoverPreview(const FsNode& item) const;
    // pointerX: the global x of the pointer that asked for it, which the panel keeps clear of.
    void ShowHoverPreview(const NodePtr& item, int row, bool clicked, FileOutlineView* outline, int pointerX);
    void HoverPreviewFollowSelection(FileOutlineView* outline);
    void ToggleHoverPreview();
    void HideHoverPreview();
    void CloseHoverPanel();
    void ShowTextHoverPreview(const QString& path, int row, bool clicked, FileOutlineView* outline);
    void BuildImageHoverPanel(const QImage& image, bool notPdf, int row, bool clicked, FileOutlineView* outline);
    void ShowHoverPanel(int row, QWidget* content, int width, int height, bool clicked, FileOutlineView* outline);
    // Global (Qt, top-left) y of a row's middle.
    float ComputeRowScreenMidY(FileOutlineView* outline, int row) const;
    // The panel's global frame beside the window, level with mid, kept 4 points inside the screen vertically.
    QRect CalcPanelScreenRect(float mid, int panelWidth, int height) const;
    // The panel around a picture of this size, resized in place.
    void ResizeHoverPanel(int pictureWidth, int pictureHeight);
    void OnHoverGripDragged(float dx);
    // The picture's size: fitted into 390 x 520 when saved is 0 or less (or no number), else
    // saved (clamped 150..1600) wide at the picture's aspect.
    static QSize HoverPictureSize(double imageWidth, double imageHeight, float saved);
    static float ClampPopoverWidth(float width);
    // The outlines' pointer and key events.
    void HoverOnMouseMove(FileOutlineView* outline, const QPoint& pos);
    // A press in click mode on a row's icon; true when it hit one.
    bool HoverOnIconPress(FileOutlineView* outline, const QPoint& pos);
    // The row the preview belongs to: its list and its top and height in the window when the
    // preview was asked for. When the rows there change, the preview closes.
    QPointer<FileOutlineView> HoverOutline;
    int HoverRowTop = 0, HoverRowHeight = 0;
    bool HoverRowsCheckPosted = false;
    // Makes the preview notice changes of an outline's rows (called as each is built).
    void WatchRowsForHoverPreview(FileOutlineView* outline);
    void CheckHoverRowStillThere();


    // ---------------------------------------------------------------------------------
    // Layout and splitters — Layout.cpp
    // ---------------------------------------------------------------------------------
    class SplitterStrip;         // Splitters.h
    class PaneSplitter;          // Splitters.h
    class SidebarSplitter;       // Splitters.h
    PaneSplitter* PaneSplitterView = nullptr;
    SidebarSplitter* SidebarSplitterView = nullptr;

    // The layout pass: every region from the view's size (runs on every resize and when
    // marked as needing layout).
    void Layout();
    void SetNeedsLayout();
    float LeftPaneWidth(float paneAreaWidth) const;
    void SetSidebarVisible(bool visible);
    void ResizeSidebarTo(float width);
    void ResizePaneTo(float x);
    void FitNameColumn(FileOutlineView* outline, int available);


    // ---------------------------------------------------------------------------------
    // Dual pane — DualPane.cpp
    // ---------------------------------------------------------------------------------
    void ToggleDualPane();
    void ToggleDualPaneInternal();
    void UpdatePaneAccent();


    // ---------------------------------------------------------------------------------
    // Navigation history and breadcrumbs — History.cpp
    // ---------------------------------------------------------------------------------
    class NavHistoryButton;      // NavHistoryButton.h
    void NavBack(bool right);
    void NavForward(bool right);
    QMenu* BuildNavHistoryMenu(const QStringList& history, int index, bool backwards, bool right);
    void UpdatePathBar();
    void BuildPaneBreadcrumbs(const QString& folder, double x0, double w, bool right);
    QToolButton* MakeSegLabel(const QString& text, double x, double y, double w);
    void ChooseFolder();
    // A click in a pane's path-bar group makes that pane the active one.
    void ActivatePaneFromPathBar(bool right);


    // ---------------------------------------------------------------------------------
    // Command entry points — Commands.cpp
    // ---------------------------------------------------------------------------------
    QString ActiveFolder() const { return PaneFor(IsRightActive()).Folder; }
    // The inactive pane's folder in dual mode; nothing when dual mode is off.
    std::optional<QString> OtherPaneFolder() const;
    FileOutlineView* ActiveOutline() const { return PaneFor(IsRightActive()).Outline; }
    // The focused text field or editor inside this view's window, else null.
    QWidget* FocusedTextEditor() const;
    std::vector<NodePtr> ActiveSelectedNodes() const;
    // Loads a folder into the active pane with history.
    void NavigateToFolder(const QString& path);
    void FocusActivePane();

    // --- Go-to prompt (GoTo.cpp; the prompt in GoToFolderPrompt.h) ---
    class GoToFolderPrompt;
    // Asks for a folder (or, in file mode, a file) and shows it in the active pane.
    void PromptGoTo(bool fileMode);
    // Ctrl+G: Go to Folder.
    void InstallGoToShortcut();

    // --- Menu and palette entry points (MenuCommands.cpp)
    // A text field being edited selects its own text; otherwise every row but "..".
    void MenuSelectAll();
    void MenuRename();
    void MenuRefresh();
    // Dual mode only: the other pane becomes the active one and takes the focus; also the
    // outline's Tab.
    void MenuSwitchPane();


    // --- Icon preview mode (IconPreview.cpp)
    // Switches both panes between 30-point list rows and 96-point rows with an icon column,
    // keeping each pane's rows, expansion and selection; stored as "PreviewImages".
    void SetIconPreview(bool on);
    // The items of the selected rows in row order, and their re-selection after a reload.
    static NodeList CaptureSelection(const FileOutlineView* outline);
    static void RestoreSelection(FileOutlineView* outline, const NodeList& items);


    // ---------------------------------------------------------------------------------
    // File operations — FileOps*.cpp (copy engine, copy/move/paste/drop, Trash and undo)
    // ---------------------------------------------------------------------------------
    // Copies (or moves) dropped paths into a folder; the outline's data source calls it for an
    // accepted drop.
    // outermost: no path holds or repeats another (the rows of one folder).
    void HandleDrop(const QStringList& paths, const QString& destination, bool move, bool outermost = false);

    // One answer of the conflict prompt for every conflicting item of a request.
    enum class ConflictChoice : int { KeepBoth = 1, Replace = 2, Skip = 3, Cancel = 4 };
    // Where one selected entry is to go. Replace is set only where the user chose to replace
    // a taken name; any other name found taken while working gets the next " copy" name.
    struct TargetPair {
        QString Source;
        QString Target;
        bool Replace = false;
        // Keep Both: the run gives the target, or the first free " copy" name after it, in
        // item order. The request's one answer, so every pair of a request carries it or none.
        bool FreeName = false;
    };
    // The one-level undo record: (former path, where the item went) in the order performed.
    struct FileOperationRecord {
        std::vector<std::pair<QString, QString>> Pairs;
        bool FromTrash = false;
    };
    std::optional<FileOperationRecord> LastFileOperation;

    // Where the rows of a request go, in two steps: where each row would go and whether that
    // name is taken (disk reads only, any thread; a stopped token gives nothing), then the
    // prompt about the taken ones (main thread; null when the user cancelled it, empty when
    // every item was skipped).
    struct PlannedTargets {
        std::vector<TargetPair> Pairs;
        std::vector<bool> Taken;
    };
    static PlannedTargets PlanTargets(const NodeList& rows, const QString& destination, std::stop_token stop = {});
    // The same for paths; where a name is taken, a path that is gone is left out.
    static PlannedTargets PlanTargets(const QStringList& paths, const QString& destination, std::stop_token stop = {});
    std::optional<std::vector<TargetPair>> SettleConflicts(PlannedTargets plan, const QString& destination);
    ConflictChoice ShowConflictPrompt(const QString& title, const QString& message);
    // Copy or move rows into a folder: the plan is made off the main thread, then the prompt
    // and the run follow here.
    void CopyNodesTo(const NodeList& rows, const QString& destination);
    void MoveNodesTo(const NodeList& rows, const QString& destination);
    void DuplicateItems(const NodeList& rows);
    // Existing paths of the clipboard's file list, in clipboard order.
    QStringList GetClipboardFilePaths() const;
    void PasteFromClipboard(bool right);
    // Rows for paths that exist, in the given order (a folder entry where a folder is); a
    // stopped token gives nothing.
    static NodeList NodesForPaths(const QStringList& paths, std::stop_token stop = {});
    // The items of one request without those that another of its items holds, in their
    // order: a folder carries its entries, so Select All with a folder expanded acts on the
    // folder once; an item listed twice counts once. A listed link is the link and holds
    // nothing: an entry seen through it is acted on itself, under its real path. Every
    // operation on a list of items (copy, move, duplicate, paste, drop, Trash, delete,
    // compress) starts with it, in its own task: it reads the disk (links). A stopped token
    // gives nothing. (OutermostItems.cpp)
    static NodeList OutermostItems(const NodeList& rows, std::stop_token stop = {});
    static QStringList OutermostItems(const QStringList& paths, std::stop_token stop = {});

    // The copy engine (CopyEngine.h) under the view's names.
    static copyengine::Totals MeasureDirectory(const QString& folder, std::stop_token token) {
        return copyengine::MeasureDirectory(folder, token);
    }
    static copyengine::CopyResult CopyFileWithProgress(const QString& source, const QString& target, copyengine::Progress& progress,
                                                       const copyengine::CopyOptions& options = {}) {
        return copyengine::CopyFileWithProgress(source, target, progress, options);
    }
    static copyengine::CopyResult CopyDirWithProgress(const QString& source, const QString& target, copyengine::Progress& progress,
                                                      const copyengine::CopyOptions& options = {}) {
        return copyengine::CopyDirWithProgress(source, target, progress, options);
    }
    static QString UniquePath(const QString& folder, const QString& name) { return copyengine::UniquePath(folder, name); }
    // The drag source of the panes: Copy and Move within the application, Copy elsewhere.
    // Ctrl held (the copy key of drags here) narrows it to Copy, also with Shift.
    struct FileDragSource {
        static Qt::DropActions OperationMask(bool withinApplication, Qt::KeyboardModifiers held = {}) {
            if (!withinApplication || held.testFlag(Qt::ControlModifier)) return Qt::CopyAction;
            return Qt::CopyAction | Qt::MoveAction;
        }
    };

    // Trash, permanent delete and undo — FileOpsTrash.cpp
    void MoveToTrash(const NodeList& rows);
    // (path to select or none, whether it is in the right pane); also sets the pending selection.
    // The pane the rows were picked in (when known) is looked at first, then the other one.
    std::pair<std::optional<QString>, bool> SetPendingSelectAfterDelete(const QStringList& paths, std::optional<bool> pickedRight = {});
    static std::optional<QString> NextSurvivingPath(FileOutlineView* outline, int64_t row, int step, const QSet<QString>& paths);
    void PromptPermanentDelete(const QStringList& paths, std::optional<bool> pickedRight = {});
    void PermanentlyDelete(const QStringList& paths, std::optional<bool> pickedRight = {});
    // With a text field being edited, the field undoes its own typing instead.
    void UndoLastFileOp();

    // Entry points of these operations — FileOpsCommands.cpp
    void MenuDuplicate();
    void MenuCopy();
    void MenuPaste();
    void MenuCopyFullPath();
    void MenuMoveToTrash();
    void MenuCopyToOtherPane();
    void MenuMoveToOtherPane();
    void MenuOpenInTerminal();

    // ---------------------------------------------------------------------------------
    // File clipboard and terminal — Clipboard.cpp
    // ---------------------------------------------------------------------------------
    // The clipboard's change count right after our last cut; -1 when no cut is pending.
    int64_t CutChangeCount = -1;
    // The clipboard's change count of a paste after a cut whose items are still being looked
    // at; -1 when none is.
    int64_t CutPasteInPreparation = -1;
    void CopyFilesToClipboard(const NodeList& nodes);
    void CutFilesToClipboard(const NodeList& nodes);
    // The outline's selected entries, gathered without a pass over their items on the main thread.
    void CopySelectionToClipboard(FileOutlineView* outline, bool cut);
    // The paths of the outline's selected entries, listed later on any thread by paths();
    // none when no entry is selected.
    struct PathsLater {
        std::function<QStringList()> paths;
        qsizetype count = 0;
        QString first;
        const FsNode* firstItem = nullptr;   // while the pane's rows stay
    };
    std::optional<PathsLater> SelectedPathsLater(FileOutlineView* outline);
    void OpenFolderInTerminal(const QString& folder);
    // Posts the alert shown when no terminal could be started.
    void ShowTerminalPermissionAlert();

    // ---------------------------------------------------------------------------------
    // Image conversion — ImageConversion.cpp
    // ---------------------------------------------------------------------------------
    // Extensions (with the dot, compared ignoring case) of the files each command converts.
    static const QStringList JpgSourceExtensions;
    static const QStringList PngSourceExtensions;
    static bool HasExtensionIn(const FileEntry& entry, const QStringList& extensions);
    // Convert beside each source, or into outputFolder (the other pane's folder) when given.
    void ConvertToJpg(const NodeList& nodes, bool right, const std::optional<QString>& outputFolder);
    void ConvertToPng(const NodeList& nodes, bool right, const std::optional<QString>& outputFolder);
    // Starts the work pool task and returns at once; the receiving pane is rescanned with the
    // new files selected, and files that failed are listed in one alert.
    void ConvertImages(const NodeList& nodes, bool right, const QString& typeIdentifier, const QString& extension,
                       std::optional<float> quality, const std::optional<QString>& outputFolder);
    struct ConversionResult {
        QStringList Created;   // target paths, in source order
        QStringList Failures;  // "name" or "name: system message"
    };
    // The task itself: converts every node in order; stops between files once cancelled.
    static ConversionResult ConvertFiles(const NodeList& nodes, const std::optional<QString>& outputFolder, const QString& typeIdentifier,
                                         const QString& extension, std::optional<float> quality, const std::stop_token& token);
    // The image over opaque white, without alpha.
    static QImage FlattenAlpha(const QImage& image);
    void MenuConvertSelectionToJpg();
    void MenuConvertSelectionToPng();

    // ---------------------------------------------------------------------------------
    // Get Info sheet — GetInfo.cpp; the sheet itself in GetInfoSheet.h
    // ---------------------------------------------------------------------------------
    class GetInfoSheet;          // GetInfoSheet.h
    // Closes the open sheet; empty while none is open.
    std::function<void()> InfoSheetDismiss;
    // Monotonic milliseconds before which no sheet opens (just after one closed).
    int64_t InfoReopenBlockedUntil = 0;
    void ShowGetInfoSheet(const NodePtr& node);
    // Closes an open sheet; else Get Info for one selected item, Total Size for several.
    void MenuGetInfo();
    // "rwxr-xr--" from the permission bits; "—" when they cannot be read.
    static QString FormatPermissions(const QString& path);
    // "640 × 480" from the file's header; nothing when it states no size.
    static std::optional<QString> ImageDimensions(const QString& path);
    // The display name of the application that opens the file by default. Main thread.
    static std::optional<QString> DefaultAppName(const QString& path);

    // ---------------------------------------------------------------------------------
    // Open With — OpenWith.cpp (the outlines' context menus are in ContextMenus.cpp)
    // ---------------------------------------------------------------------------------
    // Opens the files with the application of that desktop id; a failure only goes to the log.
    void OpenUrlsWithApp(const QStringList& paths, const QString& appId);
    // "Other…": a chooser of every application; the chosen one opens the files.
    void ChooseAppAndOpen(const QStringList& paths);

    // ---------------------------------------------------------------------------------
    // Quick Look — QuickLook.cpp (the window is UI/QuickLookPanel.h)
    // ---------------------------------------------------------------------------------
    class QuickLookSource;
    std::shared_ptr<QuickLookSource> QuickLookDataSource;
    // Full paths of the file rows the panel was last opened on; not changed while it is open.
    QStringList QuickLookUrls;
    int QuickLookIndex = 0;
    // The arrow-key filter installed on the application while the panel is open.
    QObject* QuickLookKeyMonitor = nullptr;
    // The preview window, made on first use.
    QPointer<QWidget> QuickLookPanelWindow;
    // Opens the panel on paths[index], or closes it when it is visible.
    void ToggleQuickLook(const QStringList& paths, int index);
    void InstallQLKeyMonitor();
    void RemoveQLKeyMonitor();
    void NavigateQL(int delta);
    void SyncOutlineToQL();
    // A click on a file row while the panel is open shows that file when it is in the snapshot.
    void UpdateQuickLookToFile(const QString& path);
    // The active pane's file rows in row order and the position of the first selected one.
    std::pair<QStringList, int> QuickLookList() const;
    // Space in an outline and the Quick Look command: toggles the panel on the active pane's files.
    void MenuQuickLook();
    bool QuickLookVisible() const;

    // ---------------------------------------------------------------------------------
    // Rename, new folder and new file — NameOps.cpp
    // ---------------------------------------------------------------------------------
    // Each asks for a name in a modal alert, changes the pane's folder synchronously and
    // rescans the pane; failures are shown in a critical alert.
    void RenameItem(const NodePtr& node, bool right);
    void CreateNewFolderInternal(bool right);
    void CreateNewFileInternal(bool right);
    // Opens the batch-rename sheet on the window for the nodes' paths, in order; a full
    // success rescans the pane.
    void ShowBatchRename(const NodeList& nodes, bool right);
    // Length of the part of a name that is not its extension: the initial selection of the
    // name fields. A folder's whole name is its base.
    static int NameBaseLength(const QString& name, bool isFolder);
    // Width of the rename field for a name, given the main screen's width.
    static int RenameFieldWidth(const QString& name, int screenWidth);

    // ---------------------------------------------------------------------------------
    // Compress to zip — Zip.cpp (the child process: platform/ArchiveTool)
    // ---------------------------------------------------------------------------------
    void PromptZipNameAndCompress(const NodeList& nodes, bool right);
    // Compresses into the pane's folder; an empty name means the default one.
    void CompressToZip(const NodeList& nodes, bool right, const QString& name = {});
    // The first archive path in folder for name that no entry takes.
    static QString UniqueZipPath(const QString& folder, const QString& name);
    // The archive's file name: the given one, else the single item's base name or "Archive".
    static QString ZipArchiveName(const NodeList& nodes, const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;        // Layout.cpp
    bool event(QEvent* event) override;                    // Layout.cpp
    // Layout.cpp: an outline's content width also changes when its scroller comes or goes.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;            // Construction.cpp

private:
    void BuildOutline(bool right);
    // Layout.cpp: a layout pass is already queued.
    bool layoutQueued_ = false;
    // Layout.cpp: the view's size at the last layout pass; invalid before the first one.
    QSize laidOutSize_;
    // Construction.cpp: the first show picks the initial focus.
    bool shownOnce_ = false;
    // History.cpp: the current path bar's controls.
    std::vector<QPointer<QWidget>> pathBarItems_;
    // FilterBar.cpp: the type strip's buttons in their order.
    std::vector<QPointer<QToolButton>> typeStripButtons_;

    Pane left_;
    Pane right_;
};
