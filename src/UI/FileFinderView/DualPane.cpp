// Dual mode: showing and hiding the right pane, and handing its state to the left pane
// when dual mode ends while it is the active one.
#include <QAbstractScrollArea>
#include <QToolButton>

#include "Services/Settings.h"
#include "platform/Dispatch.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/Splitters.h"

void FileFinderView::ToggleDualPane() {
    DualPane = DualPaneButton->isChecked();
    Settings::SetDualPane(DualPane);
    StyleToolbarButton(DualPaneButton, DualPane);
    // Hiding the right pane would hand its keys on to whatever comes next (the search field).
    const QWidget* focused = window() ? window()->focusWidget() : nullptr;
    const bool rightHadKeys = !DualPane && focused && (focused == right_.ScrollView || right_.ScrollView->isAncestorOf(focused));
    right_.ScrollView->setVisible(DualPane);
    PaneDividerLine->setVisible(DualPane);
    PaneSplitterView->setVisible(DualPane);

    if (!DualPane) {
        const bool rightWasActive = RightPaneActive;
        if (rightWasActive) {
            // The single pane keeps showing what the user was looking at.
            left_.Folder = right_.Folder;
            left_.FilterSearch = right_.FilterSearch;
            left_.FilterTypes = right_.FilterTypes;
            left_.FilterCustomTypes = right_.FilterCustomTypes;
            left_.FilterDate = right_.FilterDate;
            left_.FilterSize = right_.FilterSize;
            left_.FilterDateCustomFrom = right_.FilterDateCustomFrom;
            left_.FilterDateCustomTo = right_.FilterDateCustomTo;
            left_.FilterSizeCustomMin = right_.FilterSizeCustomMin;
            left_.FilterSizeCustomMax = right_.FilterSizeCustomMax;
            left_.SearchRecursive = right_.SearchRecursive;
            left_.History = right_.History;
            left_.HistoryIndex = right_.HistoryIndex;
            Settings::SetLastFolder(left_.Folder);
            StorePaneFilters(false);
            RestoreColumnLayout();
            StartWatcher();
        }
        RightPaneActive = false;
        SyncFilterUIToPane(false);
        if (rightHadKeys) left_.Outline->setFocus(Qt::OtherFocusReason);
        if (rightWasActive) Rescan(false);
    } else {
        if (right_.Folder.isEmpty()) right_.Folder = left_.Folder;
        StartRightWatcher();
        StartFolderLoadProgress(right_.Folder, [this] {
            if (right_.ScanCancellation) right_.ScanCancellation->Cancel();
        });
        Rescan(true);
    }
    // Restored at launch, before the view's first pass: that pass, still to come, lays it out.
    if (laidOutSize_.isValid()) Layout();
    RefreshStatusLabel();
    UpdatePaneAccent();
}

void FileFinderView::ToggleDualPaneInternal() {
    DualPaneButton->setChecked(!DualPane);
    ToggleDualPane();
}

void FileFinderView::UpdatePaneAccent() {
    LeftAccentBar->setVisible(DualPane && !RightPaneActive);
    RightAccentBar->setVisible(DualPane && RightPaneActive);
}
