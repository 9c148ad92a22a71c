/*
 * Builds the two-pane browser's state. It reads stored preferences into fields, creates both
 * outlines (the right one hidden), lays out the rest through BuildUI and starts watching column
 * changes. The outlines must exist first, because SetIconColumnForPreview reads each pane's
 * Outline and ScrollView. The destructor asks each pane's running scan to stop and hands its rows
 * to its lease while another holder still shares it.
 */
#include "UI/FileFinderView/FileFinderView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

FileFinderView::FileFinderView(QWidget* parent) : QWidget(parent) {
    auto& defaults = platform::UserDefaults::Standard();
    ShowSidebar = Settings::ShowSidebar();
    SidebarWidth = Settings::ResolveSidebarWidth();
    PaneSplitRatio = Settings::ResolvePaneSplitRatio();
    PreviewImages = defaults.Bool(QStringLiteral("PreviewImages"));
    HoverPreview = defaults.Bool(QStringLiteral("HoverPreview"));
    ImagePopoverWidth = defaults.Float(QStringLiteral("ImagePopoverWidth"));
    PdfPopoverWidth = defaults.Float(QStringLiteral("PdfPopoverWidth"));
    SortKey = Settings::SortKey();
    SortAscending = Settings::SortAscending();
    FoldersFirst = defaults.Bool(QStringLiteral("FoldersFirst"));
    ShowHiddenFiles = defaults.Bool(QStringLiteral("ShowHiddenFiles"));
    AlwaysCalculateFolderSizes = defaults.Bool(QStringLiteral("AlwaysCalculateFolderSizes"));
    // Each pane has its own key: "SearchRecursive" for the left, "RightSearchRecursive" for the
    // right.
    left_.SearchRecursive = defaults.Bool(QStringLiteral("SearchRecursive"));
    right_.SearchRecursive = defaults.Bool(QStringLiteral("RightSearchRecursive"));
    CustomTypeFilters = Settings::CustomTypeFilters();

    BuildOutline(false);
    BuildOutline(true);
    SetIconColumnForPreview(PreviewImages);
    // DualPane starts false, so only the left pane shows at first.
    right_.ScrollView->hide();
    BuildUI();
    ObserveColumnLayout();
}

FileFinderView::~FileFinderView() {
    for (Pane* pane : {&left_, &right_}) {
        // The running scan is cancelled so it stops working for a view that is going away.
        if (pane->ScanCancellation) pane->ScanCancellation->Cancel();
        // A copy still reading these rows keeps them.
        if (pane->Lease.use_count() > 1) pane->ReleaseRows();
    }
}

void FileFinderView::BuildOutline(bool right) {
    Pane& pane = PaneFor(right);
    auto* outline = new FileOutlineView(this, right, this);
    outline->SetRowHeight(PreviewImages ? kPreviewRowHeight : kListRowHeight);
    QHeaderView* header = outline->header();
    // The name column gets what the icon column (96 in preview mode, 22 otherwise) and 80 + 140
    // leave, at least 100: at width 640 in list mode, 640 - 22 - 80 - 140 = 398.
    const int iconWidth = PreviewImages ? kPreviewRowHeight : 22;
    header->resizeSection(FileDataSource::NameColumn, qMax(100, width() - iconWidth - 80 - 140));
    outline->SetSortDescriptor(SortKey, SortAscending);
    pane.Outline = outline;
    // The outline is its own scroll view, so both fields point at it.
    pane.ScrollView = outline;
    // The status line counts the selection.
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RefreshStatusLabel(); });
    WatchRowsForHoverPreview(outline);
}

void FileFinderView::SetIconColumnForPreview(bool on) {
    // Raised only while these section changes run, and cleared before the name column is refitted.
    SuppressColumnSave = true;
    for (bool right : {false, true}) {
        FileOutlineView* outline = PaneFor(right).Outline;
        // A pane whose outline is not built yet is skipped.
        if (!outline) continue;
        QHeaderView* header = outline->header();
        if (on) {
            header->showSection(FileDataSource::IconColumn);
            header->resizeSection(FileDataSource::IconColumn, kPreviewRowHeight);
        } else {
            header->hideSection(FileDataSource::IconColumn);
        }
    }
    SuppressColumnSave = false;
    // A viewport 0 wide has not been laid out yet, so no refit is made; the right outline is
    // refitted only in dual mode.
    if (const int w = left_.ScrollView->viewport()->width(); w > 0) FitNameColumn(left_.Outline, w);
    if (const int w = right_.ScrollView->viewport()->width(); DualPane && w > 0) FitNameColumn(right_.Outline, w);
}
