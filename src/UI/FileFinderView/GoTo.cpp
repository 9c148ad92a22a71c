// The go-to prompt's entry point: ask, then show the answer in the active pane.
#include <QShortcut>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/GoToFolderPrompt.h"
#include "platform/Path.h"

void FileFinderView::PromptGoTo(bool fileMode) {
    // Bookmarks first, then both panes' histories; the prompt drops the repeats.
    QStringList extras = Settings::Bookmarks();
    extras << left_.History << right_.History;
    GoToFolderPrompt prompt(ActiveFolder(), extras, fileMode, window());
    const std::optional<QString> result = prompt.Run();
    if (!result) return;
    const bool right = IsRightActive();
    const auto status = platform::Stat(*result);
    if (status && !status->isDir) {
        // A file: open its folder and select it there once the rows are in.
        PendingSelectPath = *result;
        PendingSelectRight = right;
        const QString parent = platform::ParentPath(*result);
        NavigateToFolder(parent.isEmpty() ? *result : parent);
        return;
    }
    SelectFirstRowPending = true;
    PendingSelectRight = right;
    NavigateToFolder(*result);
}

void FileFinderView::InstallGoToShortcut() {
    // Exactly Ctrl+G: with Shift it is the menu's own "Go to Folder…" key.
    auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    goTo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(goTo, &QShortcut::activated, this, [this] { PromptGoTo(false); });
}
