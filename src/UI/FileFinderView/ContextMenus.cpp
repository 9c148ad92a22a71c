// The outlines' context menus: the selection menu and the empty-area menu. Both are built
// afresh each time from the selection and the view's state at that moment; every item calls
// one operation of the view with this outline's pane flag or the entries captured at build.
#include <QContextMenuEvent>
#include <QMenu>

#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Launch.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"
#include "platform/ShownText.h"
#include "platform/SymbolImage.h"
#include "platform/Text.h"

using Self = FileFinderView::FileOutlineView;
using NodeList = FileFinderView::NodeList;

namespace {

// An item with a symbol image; key is a letter shown as Ctrl+letter. The shortcut acts only
// while the menu has focus, so it never competes with the main menu's. Titles may hold a
// folder's name: shown as they are.
QAction* SFMenuItem(QMenu* menu, const QString& title, const QString& symbol, std::function<void()> action, QChar key = {}) {
    QAction* item = menu->addAction(platform::MenuText(title));
    if (!symbol.isEmpty()) item->setIcon(platform::SymbolImage(symbol));
    if (!key.isNull()) {
        // Letter keys in Qt::Key use the uppercase character codes, so 'v' becomes 'V', which is
        // Qt::Key_V; Ctrl is then or-ed in to give Ctrl+V.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key.toUpper().unicode())));
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    // The menu is the connection's context object, so the connection goes away with the menu; the
    // action is moved into the lambda, which then owns it for as long as the connection lives.
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return item;
}

// "Cut" for one item, "Cut 3 Items" for more.
QString CountTitle(const QString& verb, size_t n) {
    // A count of 0 also gives the bare verb; for example, ("Copy", 3) gives "Copy 3 Items".
    return n > 1 ? QStringLiteral("%1 %2 Items").arg(verb).arg(n) : verb;
}

// Keeps the order of the nodes, so the first path belongs to the first node.
QStringList PathsOf(const NodeList& nodes) {
    QStringList paths;
    for (const auto& node : nodes) paths << node->Path();
    return paths;
}

// Only the kind and the target are set; every other field of the request keeps its default.
void OpenWithDefault(const QString& path) {
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::OpenWithDefault;
    request.target = path;
    platform::Launch(request);
}


// The paste item counts the files the clipboard lists when the menu is built; whether they
// still exist is the paste's own concern, so a long list costs the menu nothing.
void BuildPasteItem(QMenu* menu, FileFinderView* owner, bool right) {
    // Only the count is read here. An empty clipboard gives 0, and the item is still built.
    const qsizetype count = platform::Pasteboard::General().TakeFileUrls().Count();
    // With a count of 3 the title is "Paste 3 Items"; with 0 or 1 it is plain "Paste". The paste
    // itself targets this pane whatever is selected.
    QAction* paste = SFMenuItem(menu, count > 1 ? QStringLiteral("Paste %1 Items").arg(count) : QStringLiteral("Paste"),
                                QStringLiteral("doc.on.clipboard.fill"), [owner, right] { owner->PasteFromClipboard(right); }, u'v');
    // With nothing listed, the item stays in the menu but is greyed out and cannot be chosen.
    paste->setEnabled(count > 0);
}

// Null when this pane has no earlier history entry.
QAction* BuildGoBackItem(QMenu* menu, FileFinderView* owner, bool right) {
    // An index of 0 (or below) means the pane is at its earliest entry. The item is added to the
    // menu directly, and callers use the return value only to decide on a separator.
    if (owner->PaneFor(right).HistoryIndex <= 0) return nullptr;
    return SFMenuItem(menu, QStringLiteral("Go Back"), QStringLiteral("chevron.left"), [owner, right] { owner->NavBack(right); });
}

void BuildDualPaneItem(QMenu* menu, FileFinderView* owner, bool right) {
    QAction* dual = SFMenuItem(menu, QStringLiteral("Dual Pane"), QStringLiteral("rectangle.split.2x1"), [owner, right] {
        // The active-pane flag is set first, so the toggle runs with the pane this menu came from
        // marked active.
        owner->RightPaneActive = right;
        owner->ToggleDualPaneInternal();
    });
    // The check mark copies DualPane at build time; since the menu is rebuilt on every showing, it
    // matches the state when it opens.
    dual->setCheckable(true);
    dual->setChecked(owner->DualPane);
}

void BuildResetFiltersItem(QMenu* menu, FileFinderView* owner) {
    SFMenuItem(menu, QStringLiteral("Reset filters"), QStringLiteral("xmark.circle"), [owner] { owner->ResetAllFilters(); });
}


// Folder submenu rows from "Open in File Manager" to "Collapse all folders".
void AddFolderTools(QMenu* menu, FileFinderView* owner, bool right) {
    SFMenuItem(menu, QStringLiteral("Open in File Manager"), QStringLiteral("finder"), [owner, right] {
        // The folder is read when the item is chosen, not when the menu is built, and nothing
        // happens if it is empty or no longer a directory.
        const QString folder = owner->PaneFor(right).Folder;
        if (!folder.isEmpty() && platform::IsDirectory(folder)) OpenWithDefault(folder);
    });
    SFMenuItem(menu, QStringLiteral("Show total folder size"), QStringLiteral("internaldrive"), [owner, right] { owner->ShowFolderSizeInternal(right); });
    SFMenuItem(menu, QStringLiteral("Calculate all folder sizes"), QStringLiteral("sum"), [owner, right] { owner->CalculateAllFolderSizesInternal(right, true); });
    SFMenuItem(menu, QStringLiteral("Create new folder"), QStringLiteral("folder.badge.plus"), [owner, right] { owner->CreateNewFolderInternal(right); });
    SFMenuItem(menu, QStringLiteral("Create new file"), QStringLiteral("doc.badge.plus"), [owner, right] { owner->CreateNewFileInternal(right); });
    // These run after the menu has closed.
    SFMenuItem(menu, QStringLiteral("Expand all folders"), QStringLiteral("chevron.down.square"), [owner, right] {
        platform::PostToMain(owner, [owner, right] { owner->ExpandAllInternal(right); });
    });
    SFMenuItem(menu, QStringLiteral("Expand all folders recursively"), QStringLiteral("chevron.down.square.fill"), [owner, right] {
        platform::PostToMain(owner, [owner, right] { owner->ExpandAllRecursiveInternal(right); });
    });
    SFMenuItem(menu, QStringLiteral("Collapse all folders"), QStringLiteral("chevron.up.square"), [owner, right] {
        platform::PostToMain(owner, [owner, right] { owner->CollapseAllInternal(right); });
    });
}

// "Refresh" and "Go to Folder…".
void AddRefreshAndGoTo(QMenu* menu, FileFinderView* owner, bool right) {
    SFMenuItem(menu, QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), [owner, right] { owner->Rescan(right); });
    SFMenuItem(menu, QStringLiteral("Go to Folder…"), QStringLiteral("arrow.right.circle"), [owner, right] {
        // Only the flag: the filter bar keeps showing the pane it shows.
        owner->RightPaneActive = right;
        owner->PromptGoTo(false);
    });
}

// The Convert submenu; null when no file converts. The move target is fixed here.
QAction* BuildConvertItem(QMenu* menu, FileFinderView* owner, const NodeList& files, bool right) {
    NodeList jpg, png;
    for (const auto& node : files) {
        // The two tests are separate, so a node whose extension is in both lists ends up in both
        // groups and gets both kinds of item.
        if (FileFinderView::HasExtensionIn(node->Info, FileFinderView::JpgSourceExtensions)) jpg.push_back(node);
        if (FileFinderView::HasExtensionIn(node->Info, FileFinderView::PngSourceExtensions)) png.push_back(node);
    }
    // With no convertible file, no submenu is created at all, and the caller's check skips adding
    // one.
    if (jpg.empty() && png.empty()) return nullptr;
    std::optional<QString> moveTarget;
    const QString other = owner->PaneFor(!right).Folder;
    if (owner->DualPane && !other.isEmpty() && other != owner->PaneFor(right).Folder && platform::IsDirectory(other)) moveTarget = other;

    // The submenu's parent is the menu, so it is deleted with it, and RetainMenu reaches its
    // actions through the menu's own action list.
    auto* sub = new QMenu(QStringLiteral("Convert"), menu);
    sub->setIcon(platform::SymbolImage(QStringLiteral("photo")));
    const QString photo = QStringLiteral("photo");
    // The lambda captures by reference, which holds because it is called only within this
    // function.
    auto add = [&](const NodeList& sources, const QString& format, bool toJpg) {
        if (sources.empty()) return;
        // One source gives "Convert to JPG"; three give "Convert 3 to JPG".
        const QString base = sources.size() == 1 ? QStringLiteral("Convert to %1").arg(format)
                                                 : QStringLiteral("Convert %1 to %2").arg(sources.size()).arg(format);
        // The sources are captured by value, so each item keeps its own list after this function
        // returns.
        auto convert = [owner, sources, right, toJpg](const std::optional<QString>& target) {
            if (toJpg) owner->ConvertToJpg(sources, right, target);
            else owner->ConvertToPng(sources, right, target);
        };
        // A plain conversion passes no target; the second item passes the other pane's folder.
        SFMenuItem(sub, base, photo, [convert] { convert(std::nullopt); });
        if (moveTarget)
            SFMenuItem(sub, base + QStringLiteral(" and Move to Other Pane"), photo, [convert, target = *moveTarget] { convert(target); });
    };
    add(jpg, QStringLiteral("JPG"), true);
    add(png, QStringLiteral("PNG"), false);
    // The caller adds this action to the menu; ownership of the submenu is already with the menu.
    return sub->menuAction();
}

} // namespace

// ---- showing ----

void Self::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = nullptr;
    // A menu opened from the keyboard is placed under the selection by
    // ShowContextMenuForSelection, not at the event's position.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ShowContextMenuForSelection();
        event->accept();
        return;
    }
    // A scroll area hands on its viewport's event with viewport coordinates.
    menu = MenuForPoint(event->pos());
    // popup returns at once; the menu stays alive because RetainMenu holds it until the next menu
    // replaces it.
    if (menu) menu->popup(event->globalPos());
    // The event is accepted even when no menu was built, so it is not passed on to the parent
    // widget.
    event->accept();
}

QMenu* Self::MenuForPoint(const QPoint& viewportPoint) {
    // An invalid index means the click hit empty space, which gets the folder menu.
    const QModelIndex index = indexAt(viewportPoint);
    if (index.isValid()) {
        const int row = index.row();
        // A right-click on a row outside the selection first calls SelectRows with just that row;
        // a right-click on a selected row keeps the whole selection.
        if (!selectionModel()->isRowSelected(row, {})) SelectRows({row});
        QMenu* menu = BuildSelectionMenu();
        // A selection made only of the parent link builds no menu, so a click on that row shows
        // nothing, not even the folder menu.
        return menu ? RetainMenu(menu) : nullptr;
    }
    auto* menu = new QMenu(this);
    AddFolderActions(menu);
    return RetainMenu(menu);
}

void Self::ShowContextMenuForSelection() {
    QMenu* menu = BuildSelectionMenu();
    // When nothing usable is selected, the keyboard path falls back to the same folder menu as a
    // click on empty space.
    if (!menu) {
        menu = new QMenu(this);
        AddFolderActions(menu);
    }
    RetainMenu(menu);
    // Just below the selected row, 24 points in; with none, 24 points into the list.
    const QRect rect = RowRect(SelectedRow());
    // For a row rectangle with left 0, top 40 and height 20, the point is (24, 60) in viewport
    // coordinates, which is then mapped to the screen.
    const QPoint location = rect.isEmpty() ? QPoint(24, 24) : QPoint(rect.left() + 24, rect.top() + rect.height());
    menu->popup(viewport()->mapToGlobal(location));
}

QMenu* Self::RetainMenu(QMenu* menu) {
    // Collects the menu, each of its actions and, recursively, every submenu's actions into
    // RetainedMenuObjects.
    QList<QObject*> objects{menu};
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* item : m->actions()) {
            objects << item;
            if (QMenu* sub = item->menu()) collect(sub);
        }
    };
    collect(menu);
    // Passing the menu that is already retained skips the deletion, so a menu is never scheduled
    // for deletion while it is being kept.
    if (retainedMenu_ && retainedMenu_ != menu) {
        // An item of the old menu may be the one running right now.
        retainedMenu_->hide();
        // deleteLater waits until control is back in the event loop, and deleting the menu also
        // deletes its child submenus and actions.
        retainedMenu_->deleteLater();
    }
    retainedMenu_ = menu;
    RetainedMenuObjects = objects;
    return menu;
}

// ---- the selection menu ----

QMenu* Self::BuildSelectionMenu() {
    NodeList nodes;
    for (const int row : SelectedRows()) {
        NodePtr node = ItemAtRow(row);
        // Null entries and the parent link are dropped, so they never count toward n or the
        // titles.
        if (node && !node->IsParentLink) nodes.push_back(std::move(node));
    }
    if (nodes.empty()) return nullptr;

    // Kept in locals so the lambdas capture the view pointer and the flag by value rather than
    // this outline.
    FileFinderView* owner = Owner;
    const bool right = IsRight;
    const size_t n = nodes.size();
    NodeList files;
    for (const auto& node : nodes)
        if (!node->Info.isDir) files.push_back(node);
    const QString otherFolder = owner->PaneFor(!right).Folder;

    auto* menu = new QMenu(this);
    // A single folder is opened inside this pane. Several items open each file with its default
    // application, leave out any folders, and show no Open item when only folders are selected.
    if (n == 1 && nodes[0]->Info.isDir) {
        const QString path = nodes[0]->Path();
        SFMenuItem(menu, QStringLiteral("Open"), QStringLiteral("arrow.up.right.square"), [owner, right, path] { owner->LoadFolder(right, path, true); });
    } else if (!files.empty()) {
        // Three files give "Open 3 Files".
        const QString title = files.size() == 1 ? QStringLiteral("Open") : QStringLiteral("Open %1 Files").arg(files.size());
        const QStringList paths = PathsOf(files);
        SFMenuItem(menu, title, QStringLiteral("arrow.up.right.square"), [paths] {
            for (const QString& path : paths) OpenWithDefault(path);
        });
    }
    if (QAction* openWith = BuildOpenWithItem(nodes, menu)) menu->addAction(openWith);
    SFMenuItem(menu, QStringLiteral("Get Info"), QStringLiteral("info.circle"), [owner, nodes] {
        if (nodes.size() == 1) owner->ShowGetInfoSheet(nodes.front());
        else owner->ShowTotalSizeSheet(nodes);
    }, u'i');
    {
        const QStringList paths = PathsOf(nodes);
        SFMenuItem(menu, QStringLiteral("Reveal in File Manager"), QStringLiteral("finder"), [paths] {
            platform::LaunchRequest request;
            request.kind = platform::LaunchRequest::Kind::RevealInFileManager;
            // nodes is non-empty here, so the first path always exists; the remaining paths go
            // into moreTargets.
            request.target = paths.front();
            request.moreTargets = paths.mid(1);
            platform::Launch(request);
        });
    }
    QString terminalFolder;
    // The first selected folder wins; with none, the parent of the first node is used. For
    // example, selecting the file /a/b.txt and the folder /a/c gives /a/c.
    for (const auto& node : nodes)
        if (node->Info.isDir) { terminalFolder = node->Path(); break; }
    if (terminalFolder.isEmpty()) terminalFolder = platform::ParentPath(nodes[0]->Path());
    if (!terminalFolder.isEmpty())
        SFMenuItem(menu, QStringLiteral("Open in Terminal"), QStringLiteral("terminal"), [owner, terminalFolder] { owner->OpenFolderInTerminal(terminalFolder); });
    SFMenuItem(menu, CountTitle(QStringLiteral("Cut"), n), QStringLiteral("scissors"), [owner, nodes] { owner->CutFilesToClipboard(nodes); }, u'x');
    // Copy shows its key like Cut and Paste beside it.
    SFMenuItem(menu, CountTitle(QStringLiteral("Copy"), n), QStringLiteral("doc.on.clipboard"), [owner, nodes] { owner->CopyFilesToClipboard(nodes); }, u'c');
    BuildPasteItem(menu, owner, right);

    // elsewhere is false only when every node already sits directly in the other pane's folder;
    // then copying or moving there would change nothing, and the items are left out.
    bool elsewhere = false;
    for (const auto& node : nodes)
        if (platform::ParentPath(node->Path()) != otherFolder) { elsewhere = true; break; }
    if (owner->DualPane && elsewhere) {
        const QString name = platform::FileName(otherFolder);
        // For n = 2 and a folder named Docs, the suffix is ` 2 Items to "Docs"`, giving "Copy 2
        // Items to "Docs"".
        const QString suffix = (n > 1 ? QStringLiteral(" %1 Items").arg(n) : QString()) + QStringLiteral(" to \"%1\"").arg(name);
        // The label uses the folder name read at build time, while the action reads the other
        // pane's folder again when it is chosen.
        SFMenuItem(menu, QStringLiteral("Copy") + suffix, QStringLiteral("doc.on.doc"), [owner, right, nodes] { owner->CopyNodesTo(nodes, owner->PaneFor(!right).Folder); });
        SFMenuItem(menu, QStringLiteral("Move") + suffix, QStringLiteral("arrow.forward"), [owner, right, nodes] { owner->MoveNodesTo(nodes, owner->PaneFor(!right).Folder); });
    }
    SFMenuItem(menu, CountTitle(QStringLiteral("Duplicate"), n), QStringLiteral("plus.square.on.square"), [owner, nodes] { owner->DuplicateItems(nodes); }, u'd');
    if (n == 1) {
        const NodePtr node = nodes[0];
        SFMenuItem(menu, QStringLiteral("Rename…"), QStringLiteral("pencil"), [owner, node, right] { owner->RenameItem(node, right); });
    }
    if (n == 1) {
        const QString path = nodes[0]->Path();
        SFMenuItem(menu, QStringLiteral("Copy Full Path"), QStringLiteral("doc.on.doc"), [path] {
            // The clipboard is cleared before writing, so only the text path is left on it.
            platform::Pasteboard::General().Clear();
            platform::Pasteboard::General().WriteText(path);
        });
    }
    // Only files count: two files plus one folder give "Rename 2 Items…", and a single file gets
    // only Rename….
    if (files.size() >= 2)
        SFMenuItem(menu, QStringLiteral("Rename %1 Items…").arg(files.size()), QStringLiteral("pencil"),
                   [owner, files, right] { owner->ShowBatchRename(files, right); });
    // A single file gets its size through Get Info, so this item appears only for several items or
    // for one folder.
    if (n > 1 || nodes[0]->Info.isDir)
        SFMenuItem(menu, QStringLiteral("Show Total Size"), QStringLiteral("internaldrive"), [owner, nodes] { owner->ShowTotalSizeSheet(nodes); });
    if (QAction* convert = BuildConvertItem(menu, owner, files, right)) menu->addAction(convert);
    SFMenuItem(menu, n == 1 ? QStringLiteral("Compress Item") : QStringLiteral("Compress %1 Items").arg(n), QStringLiteral("archivebox"),
               [owner, nodes, right] {
                   // A single item is compressed at once; several items first ask for an archive
                   // name.
                   if (nodes.size() == 1) owner->CompressToZip(nodes, right);
                   else owner->PromptZipNameAndCompress(nodes, right);
               });
    menu->addSeparator();
    SFMenuItem(menu, QStringLiteral("Move to Trash"), QStringLiteral("trash"), [owner, nodes] { owner->MoveToTrash(nodes); });
    menu->addSeparator();
    // The return value is ignored here; the item is added only when this pane has history.
    BuildGoBackItem(menu, owner, right);
    // This submenu holds Refresh and Go to Folder… followed by the folder tools, because the
    // selection menu has no top-level rows for them.
    menu->addAction(BuildFolderSubmenuItem(menu));
    BuildResetFiltersItem(menu, owner);
    BuildDualPaneItem(menu, owner, right);
    return menu;
}

// ---- the folder actions ----

void Self::PopulateFolderActions(QMenu* menu) {
    AddRefreshAndGoTo(menu, Owner, IsRight);
    AddFolderTools(menu, Owner, IsRight);
}

QAction* Self::BuildFolderSubmenuItem(QMenu* menu) {
    auto* sub = new QMenu(QStringLiteral("Folder"), menu);
    sub->setIcon(platform::SymbolImage(QStringLiteral("folder")));
    PopulateFolderActions(sub);
    return sub->menuAction();
}

void Self::AddFolderActions(QMenu* menu) {
    FileFinderView* owner = Owner;
    const bool right = IsRight;
    // The separator follows Go Back only when that item was actually added.
    if (BuildGoBackItem(menu, owner, right)) menu->addSeparator();
    const QString folder = owner->PaneFor(right).Folder;
    // Checked at build time, so the item is missing when the pane's folder is empty or gone.
    if (!folder.isEmpty() && platform::IsDirectory(folder)) {
        SFMenuItem(menu, QStringLiteral("Open in Terminal"), QStringLiteral("terminal"), [owner, folder] { owner->OpenFolderInTerminal(folder); });
        menu->addSeparator();
    }
    BuildPasteItem(menu, owner, right);
    AddRefreshAndGoTo(menu, owner, right);
    // Refresh and Go to Folder… are already at the top level, so this submenu gets only the folder
    // tools.
    auto* sub = new QMenu(QStringLiteral("Folder"), menu);
    sub->setIcon(platform::SymbolImage(QStringLiteral("folder")));
    AddFolderTools(sub, owner, right);
    menu->addAction(sub->menuAction());
    BuildResetFiltersItem(menu, owner);
    menu->addSeparator();
    BuildDualPaneItem(menu, owner, right);
}
