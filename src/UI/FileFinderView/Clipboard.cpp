// The file clipboard (copy and cut of rows as file URLs) and Open in Terminal.
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Modal.h"
#include "platform/Pasteboard.h"
#include "platform/TerminalLauncher.h"

// The paths are read and the URL list built off the main thread: a list of a million rows
// must not stall the window.
static std::function<QStringList()> NodePaths(const FileFinderView::NodeList& nodes) {
    return [nodes] {
        QStringList paths;
        paths.reserve(qsizetype(nodes.size()));
        for (const auto& node : nodes) paths << node->Path();
        return paths;
    };
}

static QString FirstPath(const FileFinderView::NodeList& nodes) { return nodes.empty() ? QString() : nodes.front()->Path(); }

void FileFinderView::CopyFilesToClipboard(const NodeList& nodes) {
    platform::Pasteboard::General().WriteFileUrlsLater(NodePaths(nodes), false, qsizetype(nodes.size()), FirstPath(nodes));
}

void FileFinderView::CutFilesToClipboard(const NodeList& nodes) {
    auto& board = platform::Pasteboard::General();
    board.WriteFileUrlsLater(NodePaths(nodes), true, qsizetype(nodes.size()), FirstPath(nodes));
    CutChangeCount = board.ChangeCount();
}

std::optional<FileFinderView::PathsLater> FileFinderView::SelectedPathsLater(FileOutlineView* outline) {
    if (!outline) return std::nullopt;
    // Touching a million items here (even to count a reference) would stall the window: take
    // their addresses in row order, and let the pane's lease keep them alive for the builder.
    const FileDataSource* source = outline->DataSource();
    const int from = outline->FirstEntryRow();
    std::vector<const FsNode*> items;
    for (const auto& [top, bottom] : outline->SelectedRanges())
        for (int row = std::max(top, from); row <= bottom; ++row) items.push_back(source->RowAt(row).Item.get());
    if (items.empty()) return std::nullopt;
    PathsLater later;
    later.count = qsizetype(items.size());
    later.firstItem = items.front();
    later.first = later.firstItem->Path();
    later.paths = [items = std::move(items), lease = PaneFor(outline->IsRight).Lease] {
        QStringList paths;
        paths.reserve(qsizetype(items.size()));
        for (const FsNode* item : items) paths << item->Path();
        return paths;
    };
    return later;
}

void FileFinderView::CopySelectionToClipboard(FileOutlineView* outline, bool cut) {
    std::optional<PathsLater> later = SelectedPathsLater(outline);
    if (!later) return;
    auto& board = platform::Pasteboard::General();
    board.WriteFileUrlsLater(std::move(later->paths), cut, later->count, later->first);
    if (cut) CutChangeCount = board.ChangeCount();
}

void FileFinderView::OpenFolderInTerminal(const QString& folder) {
    if (!platform::OpenTerminal(folder)) ShowTerminalPermissionAlert();
}

void FileFinderView::ShowTerminalPermissionAlert() {
    platform::PostToMain(this, [] {
        platform::ModalAlert alert;
        alert.SetMessageText(QStringLiteral("Couldn't open Terminal"));
        alert.SetInformativeText(QStringLiteral("No terminal application could be started. Set the TERMINAL environment variable to your "
                                                "terminal, or install one such as xterm."));
        alert.SetStyle(platform::Warning);
        alert.AddButton(QStringLiteral("OK"));
        alert.Run();
    });
}
