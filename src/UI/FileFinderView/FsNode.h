#pragma once
// One row of a pane. Rows are created by every listing and never change afterwards; what
// must survive a reload (pending selection, previews) keeps paths, not rows.
#include "Services/FileEntry.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/Text.h"

struct FileFinderView::FsNode {
    FileEntry Info;
    bool IsParentLink = false;

    FsNode() = default;
    FsNode(FileEntry info, bool parentLink) : Info(std::move(info)), IsParentLink(parentLink) {}

    const QString& Path() const { return Info.path; }
    // A folder row for the data source: any folder entry but the ".." row.
    bool IsFolderRow() const { return Info.isDir && !IsParentLink; }
    // A folder whose name does not end with ".app"; bundles list, sort and take drops like files.
    bool IsPlainFolder() const { return Info.isDir && !IsBundleName(Info.Name()); }
    static bool IsBundleName(QStringView name) { return platform::EndsWithOrdinalIgnoreCase(name, u".app"); }
};
