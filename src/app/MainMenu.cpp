// The menu bar: the browser's commands with their shortcuts, the view toggles whose check
// marks follow the stored settings, the bookmarks, About, the product's web site. Every
// browser command goes through BrowserView and does nothing while there is none.
#include "app/MainMenu.h"

#include "Services/Settings.h"
#include "Services/UpdateService.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/SearchField.h"
#include "UI/SidebarView.h"
#include "platform/Launch.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/ShownText.h"
#include "platform/SymbolImage.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// A left-out item must not leave a separator first or two in a row.
void AddSeparator(QMenu* menu) {
    const QList<QAction*> items = menu->actions();
    if (!items.isEmpty() && !items.last()->isSeparator()) menu->addSeparator();
}

QAction* AddItem(QMenu* menu, const QString& title, const QList<QKeySequence>& keys, QObject* context,
                 std::function<void()> action) {
    QAction* item = menu->addAction(title);
    item->setShortcuts(keys);
    QObject::connect(item, &QAction::triggered, context, [action = std::move(action)] { action(); });
    return item;
}

// Any text field of the main window being edited keeps its editing keys (Ctrl+Backspace,
// Ctrl+Z, Ctrl+A, Ctrl+C/V/X, Delete) instead of letting them reach the file commands.
class TextFieldKeyGuard : public QObject {
public:
    explicit TextFieldKeyGuard(AppDelegate* owner) : QObject(owner), owner_(owner) {}
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !owner_->BrowserView) return false;
        if (!watched->isWidgetType() || owner_->BrowserView->FocusedTextEditor() != watched) return false;
        if (!FileFinderView::SearchField::IsEditingKey(static_cast<QKeyEvent*>(event))) return false;
        event->accept();
        return true;
    }
private:
    AppDelegate* owner_;
};

} // namespace

void AppDelegate::SetupMenu(std::function<void()> checkForUpdates) {
    if (MenuBar) return; // built once
    auto* bar = new QMenuBar;
    bar->setObjectName(QStringLiteral("MainMenu"));
    MenuBar = bar;
    qApp->installEventFilter(new TextFieldKeyGuard(this));

    const auto key = [](QKeyCombination combination) { return QList<QKeySequence>{QKeySequence(combination)}; };
    // A Linux habit as a second key; menus show only the first.
    const auto keys = [](QKeyCombination first, QKeyCombination second) {
        return QList<QKeySequence>{QKeySequence(first), QKeySequence(second)};
    };
    const QList<QKeySequence> none;
    // An action on the browser view; nothing while there is none.
    const auto onView = [this](std::function<void(FileFinderView&)> fn) {
        return [this, fn = std::move(fn)] {
            if (BrowserView) fn(*BrowserView);
        };
    };
    // The pane flag of the shell's commands.
    const auto right = [](const FileFinderView& v) { return v.IsRightActive(); };

    QMenu* app = bar->addMenu(QStringLiteral("Corvalume"));
    AddItem(app, QStringLiteral("About Corvalume"), none, this, [this] { ShowAboutPanel(); });
    if (checkForUpdates) AddItem(app, QStringLiteral("Check for Updates…"), none, this, std::move(checkForUpdates));
    AddSeparator(app);
    // Quit, Preferences and the palette answer their keys in every window of the program (the
    // Preferences window has no menu bar of its own); all other keys belong to the main window.
    QAction* preferences = AddItem(app, QStringLiteral("Preferences…"), key(Qt::CTRL | Qt::Key_Comma), this, [this] { ShowPreferences(); });
    AddSeparator(app);
    // "Hide" has no equivalent here: the window is minimised instead. No key: on Linux Ctrl+H
    // shows hidden files, and a minimised window may have no taskbar to come back from.
    AddItem(app, QStringLiteral("Hide Corvalume"), none, this, [this] {
        if (MainWindow) MainWindow->showMinimized();
    });
    QAction* hideOthers = AddItem(app, QStringLiteral("Hide Others"), key(Qt::CTRL | Qt::ALT | Qt::Key_H), this, [] {});
    hideOthers->setEnabled(false);
    AddSeparator(app);
    QAction* quit = AddItem(app, QStringLiteral("Quit Corvalume"), key(Qt::CTRL | Qt::Key_Q), this, [this] { QuitApp(); });

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QAction* palette = AddItem(file, QStringLiteral("Command Palette…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_A), this,
                               [this] { ShowCommandPalette(); });
    for (QAction* programWide : {preferences, quit, palette}) programWide->setShortcutContext(Qt::ApplicationShortcut);
    AddSeparator(file);
    AddItem(file, QStringLiteral("New Folder"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this,
            onView([](FileFinderView& v) { v.CreateNewFolderInternal(v.IsRightActive()); }));
    AddItem(file, QStringLiteral("New File"), key(Qt::CTRL | Qt::Key_N), this,
            onView([](FileFinderView& v) { v.CreateNewFileInternal(v.IsRightActive()); }));
    AddSeparator(file);
    AddItem(file, QStringLiteral("Open"), key(Qt::CTRL | Qt::Key_O), this,
            onView([](FileFinderView& v) { v.ActiveOutline()->OpenSelection(); }));
    GetInfoItem = AddItem(file, QStringLiteral("Get Info"), key(Qt::CTRL | Qt::Key_I), this,
                          onView([](FileFinderView& v) { v.MenuGetInfo(); }));
    AddItem(file, QStringLiteral("Rename…"), keys(Qt::CTRL | Qt::Key_R, Qt::Key(Qt::Key_F2)), this,
            onView([](FileFinderView& v) { v.MenuRename(); }));
    AddItem(file, QStringLiteral("Duplicate"), key(Qt::CTRL | Qt::Key_D), this,
            onView([](FileFinderView& v) { v.MenuDuplicate(); }));
    AddItem(file, QStringLiteral("Show Context Menu"), key(Qt::CTRL | Qt::Key_Return), this,
            onView([](FileFinderView& v) { v.ActiveOutline()->ShowContextMenuForSelection(); }));
    AddSeparator(file);
    // The Delete key moves to the Trash as well, as Linux file managers do.
    AddItem(file, QStringLiteral("Move to Trash"),
            {QKeySequence(Qt::CTRL | Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}, this,
            onView([](FileFinderView& v) { v.MenuMoveToTrash(); }));

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    AddItem(edit, QStringLiteral("Undo Move/Trash"), key(Qt::CTRL | Qt::Key_Z), this,
            onView([](FileFinderView& v) { v.UndoLastFileOp(); }));
    AddSeparator(edit);
    // A text field being edited cuts its text; otherwise the selected files are cut, as the
    // context menu's Cut does.
    AddItem(edit, QStringLiteral("Cut"), key(Qt::CTRL | Qt::Key_X), this, onView([](FileFinderView& v) {
                if (QWidget* editor = v.FocusedTextEditor()) {
                    QMetaObject::invokeMethod(editor, "cut");
                    return;
                }
                v.CopySelectionToClipboard(v.ActiveOutline(), true);
            }));
    AddItem(edit, QStringLiteral("Copy"), key(Qt::CTRL | Qt::Key_C), this, onView([](FileFinderView& v) { v.MenuCopy(); }));
    AddItem(edit, QStringLiteral("Paste"), key(Qt::CTRL | Qt::Key_V), this, onView([](FileFinderView& v) { v.MenuPaste(); }));
    AddItem(edit, QStringLiteral("Select All"), key(Qt::CTRL | Qt::Key_A), this,
            onView([](FileFinderView& v) { v.MenuSelectAll(); }));

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    const auto toggle = [&](const QString& title, const QList<QKeySequence>& keys, bool on,
                            void (AppDelegate::*fn)()) {
        // No icon: with one, the style draws the icon in place of the tick.
        QAction* item = view->addAction(title);
        item->setShortcuts(keys);
        item->setCheckable(true);
        item->setChecked(on);
        connect(item, &QAction::triggered, this, [this, item, fn] {
            // The toggle decides the mark; undo the flip the menu made on its own.
            item->setChecked(!item->isChecked());
            (this->*fn)();
        });
        return item;
    };
    auto& defaults = platform::UserDefaults::Standard();
    FoldersFirstItem = toggle(QStringLiteral("Show Folders First"), none, defaults.Bool(QStringLiteral("FoldersFirst")),
                              &AppDelegate::ToggleFoldersFirst);
    HiddenFilesItem = toggle(QStringLiteral("Show Hidden Files"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Period, Qt::CTRL | Qt::Key_H),
                             defaults.Bool(QStringLiteral("ShowHiddenFiles")), &AppDelegate::ToggleHiddenFiles);
    AddSeparator(view);
    SidebarItem = toggle(QStringLiteral("Show Sidebar"), key(Qt::CTRL | Qt::ALT | Qt::Key_S), Settings::ShowSidebar(),
                         &AppDelegate::ToggleSidebar);
    AddSeparator(view);
    AlwaysCalcFolderSizesItem = toggle(QStringLiteral("Always Calculate Folder Sizes"), none,
                                       defaults.Bool(QStringLiteral("AlwaysCalculateFolderSizes")),
                                       &AppDelegate::ToggleAlwaysCalcFolderSizes);
    AddSeparator(view);
    AddItem(view, QStringLiteral("Reset Split Pane Size"), none, this, [this] { ResetSplitPaneSize(); })
        ->setIcon(platform::SymbolImage(QStringLiteral("rectangle.split.2x1")));

    QMenu* go = bar->addMenu(QStringLiteral("Go"));
    AddItem(go, QStringLiteral("Back"), keys(Qt::CTRL | Qt::Key_BracketLeft, Qt::ALT | Qt::Key_Left), this,
            onView([right](FileFinderView& v) { v.NavBack(right(v)); }));
    AddItem(go, QStringLiteral("Forward"), keys(Qt::CTRL | Qt::Key_BracketRight, Qt::ALT | Qt::Key_Right), this,
            onView([right](FileFinderView& v) { v.NavForward(right(v)); }));
    AddItem(go, QStringLiteral("Enclosing Folder"), keys(Qt::CTRL | Qt::Key_Up, Qt::ALT | Qt::Key_Up), this,
            onView([right](FileFinderView& v) { v.GoToParent(right(v)); }));
    AddSeparator(go);
    AddItem(go, QStringLiteral("Go to Folder…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_G), this,
            onView([](FileFinderView& v) { v.PromptGoTo(false); }));
    AddItem(go, QStringLiteral("Go to File…"), key(Qt::CTRL | Qt::Key_P), this,
            onView([](FileFinderView& v) { v.PromptGoTo(true); }));
    AddSeparator(go);
    // The folder is looked for at each use, so one made later works without a rebuild.
    const auto goLocation = [&](const QString& title, const QString& path, const QList<QKeySequence>& keys) {
        AddItem(go, title, keys, this, onView([path](FileFinderView& v) {
                    if (platform::IsDirectory(path)) v.NavigateToFolder(path);
                }));
    };
    const QString home = platform::HomeFolder();
    goLocation(QStringLiteral("Home"), home, key(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    goLocation(QStringLiteral("Desktop"), platform::JoinPath(home, QStringLiteral("Desktop")), key(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    goLocation(QStringLiteral("Documents"), platform::JoinPath(home, QStringLiteral("Documents")),
               key(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // The download folder is the one the user's XDG settings name. Ctrl+Shift+L like the
    // other places: Ctrl+Alt+L locks the screen on several desktops and never arrives.
    goLocation(QStringLiteral("Downloads"), platform::DownloadsFolder(), key(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // Where the system keeps the entries of its installed applications.
    goLocation(QStringLiteral("Applications"), QStringLiteral("/usr/share/applications"), none);
    AddSeparator(go);
    AddItem(go, QStringLiteral("Switch Pane (Tab)"), none, this, onView([](FileFinderView& v) { v.MenuSwitchPane(); }));

    BookmarksMenu = bar->addMenu(QStringLiteral("Bookmarks"));
    AddBookmarkItem = AddItem(BookmarksMenu, QStringLiteral("Add Bookmark"), key(Qt::CTRL | Qt::Key_B), this,
                              [this] { ToggleBookmark(); });
    BookmarksDelegate = new BookmarksMenuDelegate(this);
    connect(BookmarksMenu, &QMenu::aboutToShow, BookmarksDelegate,
            [d = BookmarksDelegate, menu = BookmarksMenu] { d->MenuWillOpen(menu); });
    // The shortcut must not stay disabled by a past opening: the toggle checks the folder itself.
    connect(BookmarksMenu, &QMenu::aboutToHide, this, [this] { AddBookmarkItem->setEnabled(true); });

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    AddItem(window, QStringLiteral("Minimize"), key(Qt::CTRL | Qt::Key_M), this, [this] {
        QWidget* target = QApplication::activeWindow();
        if (!target) target = MainWindow;
        if (target) target->showMinimized();
    });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    AddItem(help, QStringLiteral("Visit Product Website"), none, this, [this] { VisitProductWebsite(); });
    AddItem(help, QStringLiteral("Open Current Folder in File Manager"), none, this, [this] { RevealCurrentFolder(); });

    // F5 refreshes the active pane; the menus have no Refresh item to carry it.
    auto* refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setShortcut(Qt::Key_F5);
    connect(refresh, &QAction::triggered, this, onView([](FileFinderView& v) { v.MenuRefresh(); }));
    WindowActions << refresh;

    connect(&platform::SheetMonitor::Instance(), &platform::SheetMonitor::SheetsChanged, this, [this](QWidget* window) {
        if (window && window == MainWindow.data()) UpdateMenusForSheets();
    });
}

void AppDelegate::UpdateMenusForSheets() {
    for (const QPointer<QAction>& item : std::as_const(sheetDisabled_))
        if (item) item->setEnabled(true);
    sheetDisabled_.clear();
    if (!MainWindow || !MenuBar || platform::OpenSheets(MainWindow).isEmpty()) return;
    const bool infoSheet = BrowserView && BrowserView->InfoSheetDismiss;
    const auto disable = [this](QAction* item) {
        if (!item->isEnabled()) return;
        item->setEnabled(false);
        sheetDisabled_ << item;
    };
    const QList<QAction*> menus = MenuBar->actions();
    for (QAction* top : menus) {
        if (!top->menu() || top == menus.first()) continue;  // the application menu stays
        bool keepMenu = false;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator()) continue;
            if (item == GetInfoItem && infoSheet) keepMenu = true;  // Get Info closes its own sheet
            else disable(item);
        }
        if (!keepMenu) disable(top);
    }
    for (QAction* item : std::as_const(WindowActions)) disable(item);
}

void AppDelegate::ShowAboutPanel() {
    QDialog panel(MainWindow);
    panel.setObjectName(QStringLiteral("AboutPanel"));
    panel.setWindowTitle(QStringLiteral("About Corvalume"));
    auto* layout = new QVBoxLayout(&panel);
    auto* name = new QLabel(QStringLiteral("Corvalume"), &panel);
    name->setObjectName(QStringLiteral("ApplicationName"));
    QFont font = name->font();
    font.setBold(true);
    font.setPixelSize(16);
    name->setFont(font);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(CORVALUME_VERSION)), &panel);
    version->setObjectName(QStringLiteral("Version"));
    for (QLabel* label : {name, version}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &panel);
    connect(buttons, &QDialogButtonBox::accepted, &panel, &QDialog::accept);
    layout->addWidget(buttons);
    platform::RunModal(panel);
}

void AppDelegate::VisitProductWebsite() {
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::OpenUrl;
    // The root of the site the update manifest and the download page are on.
    request.target = QString::fromLatin1(UpdateService::kWebSite) + u'/';
    platform::Launch(request);
}

void AppDelegate::RevealCurrentFolder() {
    // The left pane's folder, whichever pane is active; shown selected in its parent.
    RevealFolder(BrowserView ? BrowserView->LeftFolder() : QString());
}

QString AppDelegate::BookmarkTitle(const QString& path, const QString& home) {
    // A plain prefix test: "/home/ann2" under "/home/ann" reads "~2".
    if (!home.isEmpty() && path.startsWith(home)) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

void AppDelegate::BookmarksMenuDelegate::MenuWillOpen(QMenu* menu) {
    FileFinderView* view = Owner->BrowserView;
    const QString folder = view ? view->ActiveFolder() : QString();
    const QStringList bookmarks = Settings::Bookmarks();
    const bool bookmarked = !folder.isEmpty() && bookmarks.contains(folder);
    if (QAction* item = Owner->AddBookmarkItem) {
        item->setText(bookmarked ? QStringLiteral("Remove Bookmark") : QStringLiteral("Add Bookmark"));
        item->setEnabled(!folder.isEmpty() && platform::IsDirectory(folder));
    }
    for (QAction* item : std::as_const(AddedItems)) {
        menu->removeAction(item);
        item->deleteLater();
    }
    AddedItems.clear();
    if (bookmarks.isEmpty()) return;
    AddedItems << menu->addSeparator();
    const QString home = platform::HomeFolder();
    for (const QString& path : bookmarks) {
        QAction* item = menu->addAction(platform::MenuText(AppDelegate::BookmarkTitle(path, home)));
        // No existence test: the browser handles a folder that has gone.
        connect(item, &QAction::triggered, Owner, [owner = Owner, path] {
            if (owner->BrowserView) owner->BrowserView->NavigateToFolder(path);
        });
        AddedItems << item;
    }
}
