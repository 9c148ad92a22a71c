// The Open With submenu: the applications that can open every selected entry, the shared
// default first, and "Other…" for any installed application.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Apps.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/ShownText.h"
#include "platform/SymbolImage.h"
#include "platform/Text.h"

namespace {

// Adds one entry showing the app's name, with " (default)" appended for the shared default, and a
// 16-pixel icon. The connection uses the menu as its context, so it ends when the menu is
// destroyed.
QAction* AppItem(QMenu* menu, FileFinderView* owner, const platform::AppInfo& app, const QStringList& paths, bool isDefault) {
    QAction* item = menu->addAction(platform::MenuText(app.name + (isDefault ? QStringLiteral(" (default)") : QString())));
    item->setIcon(QIcon(platform::AppIcon(app).pixmap(16, 16)));
    // The lambda runs after this call returns and `app` refers into the caller's local list, so
    // only a copy of the id is captured.
    const QString id = app.id;
    QObject::connect(item, &QAction::triggered, menu, [owner, paths, id] { owner->OpenUrlsWithApp(paths, id); });
    return item;
}

} // namespace

// Returns the submenu's action, or nullptr when there are no nodes or neither a shared default nor
// any other common application. The folders vector stays index-parallel to paths, so entry i is
// queried as a folder or a file.
QAction* FileFinderView::FileOutlineView::BuildOpenWithItem(const NodeList& nodes, QMenu* menu) {
    QStringList paths;
    std::vector<bool> folders;
    for (const auto& node : nodes) {
        paths << node->Path();
        folders.push_back(node->Info.isDir);
    }
    if (paths.isEmpty()) return nullptr;

    // Applications every entry can be opened with, in the first entry's order.
    std::vector<platform::AppInfo> common;
    // The first entry's list seeds the intersection, and each later entry removes ids it does not
    // offer. Example: A offers {X, Y, Z} and B offers {Z, X}, giving {X, Z} in A's order. The loop
    // stops as soon as nothing is left.
    for (int i = 0; i < paths.size(); ++i) {
        const std::vector<platform::AppInfo> apps = platform::AppsForFile(paths[i], folders[size_t(i)]);
        if (i == 0) {
            common = apps;
        } else {
            std::erase_if(common, [&apps](const platform::AppInfo& c) {
                return std::none_of(apps.begin(), apps.end(), [&c](const platform::AppInfo& a) { return a.id == c.id; });
            });
        }
        if (common.empty()) break;
    }
    // The default only when every entry has the same one.
    std::optional<platform::AppInfo> shared;
    // Any entry without a default, or with a different one, clears the result and ends the loop.
    // Two files defaulting to X give X; add a folder defaulting to W and there is none.
    for (int i = 0; i < paths.size(); ++i) {
        const std::optional<platform::AppInfo> d = platform::DefaultAppForFile(paths[i], folders[size_t(i)]);
        if (!d || (shared && shared->id != d->id)) {
            shared.reset();
            break;
        }
        if (!shared) shared = d;
    }
    // Builds the non-default list from the common applications, skipping the shared default and
    // keeping only the first application with each id.
    std::vector<platform::AppInfo> others;
    for (const platform::AppInfo& app : common) {
        if (shared && app.id == shared->id) continue;
        if (std::any_of(others.begin(), others.end(), [&app](const platform::AppInfo& o) { return o.id == app.id; })) continue;
        others.push_back(app);
    }
    // The stable sort keeps the intersection order for names that compare equal.
    std::stable_sort(others.begin(), others.end(), [](const platform::AppInfo& a, const platform::AppInfo& b) {
        return platform::CompareOrdinalIgnoreCase(a.name, b.name) < 0;
    });
    // With nothing to list, no submenu is built, so "Other…" never appears alone.
    if (!shared && others.empty()) return nullptr;

    // Parented to the outer menu, so the submenu is deleted along with it.
    auto* sub = new QMenu(QStringLiteral("Open With"), menu);
    sub->setIcon(platform::SymbolImage(QStringLiteral("arrow.up.forward.app")));
    // The lambdas capture the view pointer itself rather than this outline.
    FileFinderView* owner = Owner;
    if (shared) {
        AppItem(sub, owner, *shared, paths, true);
        sub->addSeparator();
    }
    for (const platform::AppInfo& app : others) AppItem(sub, owner, app, paths, false);
    sub->addSeparator();
    QAction* other = sub->addAction(QStringLiteral("Other…"));
    QObject::connect(other, &QAction::triggered, sub, [owner, paths] { owner->ChooseAppAndOpen(paths); });
    return sub->menuAction();
}

// Does nothing without paths or an app id. The first path is the launch target and the rest are
// extra targets, and a failed launch is only logged.
void FileFinderView::OpenUrlsWithApp(const QStringList& paths, const QString& appId) {
    if (paths.isEmpty() || appId.isEmpty()) return;
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::OpenWithApp;
    request.target = paths.front();
    request.moreTargets = paths.mid(1);
    request.app = appId;
    const platform::LaunchResult result = platform::Launch(request);
    if (!result.ok) platform::Log(QStringLiteral("Open With error: ") + result.error);
}

// Each row stores its application id under Qt::UserRole, which is read back after acceptance. Open
// stays disabled until a row becomes current, and a double-click accepts directly.
void FileFinderView::ChooseAppAndOpen(const QStringList& paths) {
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("OpenWithChooser"));
    dialog.setWindowTitle(QStringLiteral("Open With"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Choose an application:"), &dialog));
    auto* list = new QListWidget(&dialog);
    const std::vector<platform::AppInfo> apps = platform::AllApps();
    for (const platform::AppInfo& app : apps) {
        auto* row = new QListWidgetItem(platform::AppIcon(app), app.name, list);
        row->setData(Qt::UserRole, app.id);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* open = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    open->setDefault(true);
    open->setEnabled(false);
    // The row is -1 when the list has no current row, which disables Open again.
    QObject::connect(list, &QListWidget::currentRowChanged, open, [open](int row) { open->setEnabled(row >= 0); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(360, 420);
    // Anything other than 1 (QDialog::Accepted) means the dialog was cancelled, so nothing is
    // opened.
    if (platform::RunModal(dialog) != 1) return;
    const QListWidgetItem* chosen = list->currentItem();
    // An acceptance with no current row opens nothing.
    if (!chosen) return;
    OpenUrlsWithApp(paths, chosen->data(Qt::UserRole).toString());
}
