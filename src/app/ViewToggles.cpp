// The view toggles and small shell commands that the menu and the command palette share.
// Each reaches the browser view through BrowserView and leaves it alone while there is none.
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/SidebarView.h"
#include "app/AppDelegate.h"
#include "platform/Launch.h"
#include "platform/Path.h"

#include <QAction>

namespace {

// Every pane on screen lists its folder again with the changed setting.
void RescanShownPanes(FileFinderView& view) {
    view.RefreshFilter();
    if (view.DualPane) view.RefreshRight();
}

} // namespace

void AppDelegate::ToggleFoldersFirst() {
    const bool on = !Settings::FoldersFirst();
    Settings::SetFoldersFirst(on);
    if (FoldersFirstItem) FoldersFirstItem->setChecked(on);
    if (FileFinderView* view = BrowserView.data()) {
        view->FoldersFirst = on;
        RescanShownPanes(*view);
    }
}

void AppDelegate::ToggleHiddenFiles() {
    const bool on = !Settings::ShowHiddenFiles();
    Settings::SetShowHiddenFiles(on);
    if (HiddenFilesItem) HiddenFilesItem->setChecked(on);
    if (FileFinderView* view = BrowserView.data()) {
        view->ShowHiddenFiles = on;
        RescanShownPanes(*view);
    }
}

void AppDelegate::ToggleSidebar() {
    FileFinderView* view = BrowserView.data();
    if (!view) return;
    view->SetSidebarVisible(!view->ShowSidebar);
    if (SidebarItem) SidebarItem->setChecked(view->ShowSidebar);
}

void AppDelegate::ToggleAlwaysCalcFolderSizes() {
    const bool on = !Settings::AlwaysCalculateFolderSizes();
    if (AlwaysCalcFolderSizesItem) AlwaysCalcFolderSizesItem->setChecked(on);
    // The view stores the setting as it acts on it; without a view nothing is stored.
    if (FileFinderView* view = BrowserView.data()) view->SetAlwaysCalculateFolderSizes(on);
}

void AppDelegate::ToggleBookmark() {
    FileFinderView* view = BrowserView.data();
    const QString folder = view ? view->ActiveFolder() : QString();
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return;
    QStringList bookmarks = Settings::Bookmarks();
    // Paths compare exactly: two folders may differ only in case.
    const qsizetype at = bookmarks.indexOf(folder);
    if (at >= 0) bookmarks.removeAt(at);
    else bookmarks.append(folder);
    Settings::SetBookmarks(bookmarks);
    if (view && view->Sidebar) view->Sidebar->Reload();
}

void AppDelegate::ResetSplitPaneSize() {
    FileFinderView* view = BrowserView.data();
    if (!view) return;
    view->PaneSplitRatio = Settings::kDefaultPaneSplitRatio;
    Settings::SetPaneSplitRatio(Settings::kDefaultPaneSplitRatio);
    view->SetNeedsLayout();
}

void AppDelegate::RevealFolder(const QString& folder) {
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return;
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::RevealInFileManager;
    request.target = folder;
    platform::Launch(request);
}
