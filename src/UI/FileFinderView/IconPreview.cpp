// Icon preview mode: both panes switch between list rows and tall rows with thumbnails.
#include <QItemSelectionModel>
#include <QToolButton>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"

// Applies the mode to the button, the icon column and both panes' row heights, then drops every
// cached and pending thumbnail made for the old height. The table is reloaded with each pane's
// selection kept by node rather than by row number.
void FileFinderView::SetIconPreview(bool on) {
    PreviewImages = on;
    Settings::SetPreviewImages(on);
    if (IconPreviewButton) {
        IconPreviewButton->setChecked(on);
        StyleToolbarButton(IconPreviewButton, on);
    }
    SetIconColumnForPreview(on);
    for (bool right : {false, true}) PaneFor(right).Outline->SetRowHeight(on ? kPreviewRowHeight : kListRowHeight);
    // Thumbnails are made for one row size; every image row asks again.
    InvalidateThumbTasks();
    for (bool right : {false, true}) {
        PaneFor(right).ThumbnailCache.clear();
        PaneFor(right).ThumbnailsInFlight.clear();
    }
    // Selections are taken before ReloadTable because the reload can change which rows hold which
    // nodes. The right pane is only captured in dual-pane mode.
    const NodeList left = CaptureSelection(left_.Outline);
    const NodeList right = DualPane ? CaptureSelection(right_.Outline) : NodeList();
    ReloadTable();
    RestoreSelection(left_.Outline, left);
    if (DualPane) RestoreSelection(right_.Outline, right);
}

FileFinderView::NodeList FileFinderView::CaptureSelection(const FileOutlineView* outline) {
    NodeList items;
    for (const int row : outline->SelectedRows())
        if (NodePtr item = outline->ItemAtRow(row)) items.push_back(std::move(item));
    return items;
}

// Nodes no longer in the outline (RowForItem below zero) are skipped; if none remain, the current
// selection is left untouched. The view scrolls to the topmost restored row.
void FileFinderView::RestoreSelection(FileOutlineView* outline, const NodeList& items) {
    std::vector<int> rows;
    for (const NodePtr& item : items)
        if (const int row = outline->RowForItem(item.get()); row >= 0) rows.push_back(row);
    if (rows.empty()) return;
    outline->SelectRows(rows);
    outline->ScrollRowToVisible(*std::min_element(rows.begin(), rows.end()));
}
