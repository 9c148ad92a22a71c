// The menu bar on the launched main window: its menus, shortcuts and check marks, the view
// toggles, the bookmarks, the Go locations, and nothing happening before the browser exists.
#include "app/MainMenu.h"
#include "Services/Settings.h"
#include "Services/UpdateService.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/PreferencesWindowController.h"
#include "UI/SearchField.h"
#include "UI/SidebarView.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"
#include "TestSupport.h"
#include "LaunchedApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;


namespace {

// "Title [shortcuts]" per item, "-" for a separator.
QStringList Describe(QMenu* menu) {
    // Builds one row per action in menu order. A separator becomes "-". Any other item becomes its
    // text, followed by its shortcuts in brackets when it has any.
    QStringList rows;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            rows << QStringLiteral("-");
            continue;
        }
        QStringList keys;
        // Each shortcut is rendered in native text, and several are joined with commas. For
        // example, Rename with Ctrl+R and F2 reads "Rename… [Ctrl+R,F2]".
        for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
        rows << (keys.isEmpty() ? a->text() : a->text() + QStringLiteral(" [") + keys.join(u',') + u']');
    }
    return rows;
}

} // namespace

// Checks the whole menu bar on a bare AppDelegate with no window. SetupMenu is called without an
// update callback, so the first menu has no update item.
TEST(MainMenu, MenusItemsAndShortcuts) {
    AppDelegate app;
    app.SetupMenu();
    QStringList titles;
    // Every top-level action of the bar is expected to carry a menu; a plain action here would
    // make menu() null.
    for (QAction* top : app.MenuBar->actions()) titles << top->menu()->title();
    EXPECT_EQ(titles, QStringList({"Corvalume", "File", "Edit", "View", "Go", "Bookmarks", "Window", "Help"}));

    // Without a callback, the second row of the first menu is a separator, not "Check for
    // Updates…" as in the callback test below.
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Corvalume")),
              QStringList({"About Corvalume", "-", "Preferences… [Ctrl+,]", "-", "Hide Corvalume", "Hide Others [Ctrl+Alt+H]", "-",
                           "Quit Corvalume [Ctrl+Q]"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "File")),
              QStringList({"Command Palette… [Ctrl+Shift+A]", "-", "New Folder [Ctrl+Shift+N]", "New File [Ctrl+N]", "-", "Open [Ctrl+O]",
                           "Get Info [Ctrl+I]", "Rename… [Ctrl+R,F2]", "Duplicate [Ctrl+D]",
                           "Show Context Menu [Ctrl+Return]", "-",
                           "Move to Trash [Ctrl+Backspace,Del]"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Edit")),
              QStringList({"Undo Move/Trash [Ctrl+Z]", "-", "Cut [Ctrl+X]", "Copy [Ctrl+C]", "Paste [Ctrl+V]",
                           "Select All [Ctrl+A]"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "View")),
              QStringList({"Show Folders First", "Show Hidden Files [Ctrl+Shift+.,Ctrl+H]", "-", "Show Sidebar [Ctrl+Alt+S]", "-",
                           "Always Calculate Folder Sizes", "-", "Reset Split Pane Size"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Go")),
              QStringList({"Back [Ctrl+[,Alt+Left]", "Forward [Ctrl+],Alt+Right]", "Enclosing Folder [Ctrl+Up,Alt+Up]", "-",
                           "Go to Folder… [Ctrl+Shift+G]", "Go to File… [Ctrl+P]", "-", "Home [Ctrl+Shift+H]",
                           "Desktop [Ctrl+Shift+D]", "Documents [Ctrl+Shift+O]", "Downloads [Ctrl+Shift+L]", "Applications",
                           "-", "Switch Pane (Tab)"}));
    // Until the menu is opened and filled, the Bookmarks menu holds only its toggle item.
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Bookmarks")), QStringList({"Add Bookmark [Ctrl+B]"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Window")), QStringList({"Minimize [Ctrl+M]"}));
    EXPECT_EQ(Describe(MenuTitled(app.MenuBar, "Help")),
              QStringList({"Visit Product Website", "Open Current Folder in File Manager"}));

    // Hide Others is present for its shortcut but disabled.
    EXPECT_FALSE(Item(app.MenuBar, "Corvalume", "Hide Others")->isEnabled());
    for (const char* t : {"Show Folders First", "Show Hidden Files", "Show Sidebar", "Always Calculate Folder Sizes"}) {
        QAction* a = Item(app.MenuBar, "View", t);
        EXPECT_TRUE(a->isCheckable()) << t;
        EXPECT_TRUE(a->icon().isNull()) << t;  // an icon would take the tick's place
    }
    // The delegate's item pointers must be the very actions found by title. Code that ticks or
    // renames through those pointers then changes what the menu shows.
    EXPECT_EQ(app.FoldersFirstItem, Item(app.MenuBar, "View", "Show Folders First"));
    EXPECT_EQ(app.SidebarItem, Item(app.MenuBar, "View", "Show Sidebar"));
    EXPECT_EQ(app.AddBookmarkItem, Item(app.MenuBar, "Bookmarks", "Add Bookmark"));

    // Built once: a second call changes nothing.
    QMenuBar* bar = app.MenuBar;
    // A callback is passed this time, yet the bar pointer stays the same, so the second call
    // builds nothing new.
    app.SetupMenu([] {});
    EXPECT_EQ(app.MenuBar.data(), bar);
}

// The update callback both adds the item, right after About, and is what triggering it runs: one
// trigger counts exactly one call.
TEST(MainMenu, CheckForUpdatesOnlyWithACallback) {
    int checks = 0;
    AppDelegate app;
    app.SetupMenu([&checks] { ++checks; });
    const QStringList items = Describe(MenuTitled(app.MenuBar, "Corvalume"));
    // Guards the index below, so a shorter menu fails here rather than reading past the end.
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[1], QStringLiteral("Check for Updates…"));
    Item(app.MenuBar, "Corvalume", "Check for Updates…")->trigger();
    EXPECT_EQ(checks, 1);
}

TEST(MainMenu, CheckMarksFollowTheStoredSettings) {
    {
        AppDelegate app;  // nothing stored: sidebar on, the rest off
        app.SetupMenu();
        EXPECT_FALSE(app.FoldersFirstItem->isChecked());
        EXPECT_FALSE(app.HiddenFilesItem->isChecked());
        EXPECT_TRUE(app.SidebarItem->isChecked());
        EXPECT_FALSE(app.AlwaysCalcFolderSizesItem->isChecked());
    }
    // The values are stored before a second AppDelegate is made. Its SetupMenu reads them, which
    // shows the marks are taken from settings when the menu is built.
    Settings::SetFoldersFirst(true);
    Settings::SetShowHiddenFiles(false);
    Settings::SetShowSidebar(false);
    Settings::SetAlwaysCalculateFolderSizes(true);
    AppDelegate app;
    app.SetupMenu();
    EXPECT_TRUE(app.FoldersFirstItem->isChecked());
    EXPECT_FALSE(app.HiddenFilesItem->isChecked());
    EXPECT_FALSE(app.SidebarItem->isChecked());
    EXPECT_TRUE(app.AlwaysCalcFolderSizesItem->isChecked());
}

// Before the browser view exists the browser's commands do nothing at all.
TEST(MainMenu, NothingHappensWithoutTheBrowserView) {
    TempDir dir;
    dir.MakeDir("Desktop");
    // Records launch requests instead of carrying them out, so any item that tried to open
    // something would show up below.
    testsupport::ScopedLaunchRecorder launches;
    AppDelegate app;
    app.SetupMenu();
    // A snapshot of the settings file's bytes, compared after all triggers, proves no item stored
    // anything.
    const QString before = QString::fromUtf8(testsupport::ReadAll(platform::UserDefaults::Standard().FilePath()));
    // Triggers every item of these four menus except the Command Palette.
    for (const char* menu : {"File", "Edit", "Go", "Bookmarks"})
        for (QAction* a : MenuTitled(app.MenuBar, menu)->actions())
            if (a->text() != QStringLiteral("Command Palette…")) a->trigger();
    app.SidebarItem->trigger();
    Item(app.MenuBar, "View", "Reset Split Pane Size")->trigger();
    Item(app.MenuBar, "Help", "Open Current Folder in File Manager")->trigger();
    // Opening the Bookmarks menu is also exercised with no view. Its toggle must then stay "Add
    // Bookmark" and disabled.
    app.BookmarksDelegate->MenuWillOpen(app.BookmarksMenu);
    Settle();
    EXPECT_TRUE(launches.requests.empty());
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadAll(platform::UserDefaults::Standard().FilePath())), before);
    EXPECT_TRUE(app.SidebarItem->isChecked()) << "the mark stays while there is no view";
    EXPECT_EQ(app.AddBookmarkItem->text(), QStringLiteral("Add Bookmark"));
    EXPECT_FALSE(app.AddBookmarkItem->isEnabled()) << "no active folder";
}

TEST(MainMenu, HiddenFilesAndFoldersFirstRescanThePanes) {
    TempDir dir;
    dir.WriteFile("l/.secret");
    dir.WriteFile("l/a.txt");
    dir.MakeDir("l/z");
    dir.WriteFile("r/.hidden-right");
    Launched l(dir("l"));
    // Hidden files start off, so ".secret" is not listed; ".." is always the first row.
    ASSERT_EQ(l.Rows(), QStringList({"..", "a.txt", "z"}));

    // Single mode: the left pane only.
    l.View().SetRightFolder(dir("r"), true);
    // Rows(true) reads the right pane. It shows only "..", since ".hidden-right" is hidden.
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true) == QStringList({".."}); }));
    l("View", "Show Hidden Files")->trigger();
    EXPECT_TRUE(Settings::ShowHiddenFiles());
    EXPECT_TRUE(l.app.HiddenFilesItem->isChecked());
    EXPECT_TRUE(l.View().ShowHiddenFiles);
    EXPECT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", ".secret", "a.txt", "z"}); })) << l.Rows().join(u',').toStdString();
    // Settle lets any pending rescan finish, so the unchanged right pane proves single mode
    // rescans only the left.
    Settle();
    EXPECT_EQ(l.Rows(true), QStringList({".."}));

    // Dual mode: both panes, from the real shortcut.
    l.View().ToggleDualPaneInternal();
    ASSERT_TRUE(l.View().DualPane);
    // The shortcut is pressed twice from the on state: first off, then back on, updating the
    // setting and the check mark each time.
    l.Press(Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(Settings::ShowHiddenFiles());
    EXPECT_FALSE(l.app.HiddenFilesItem->isChecked());
    l.Press(Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(l.app.HiddenFilesItem->isChecked());
    // In dual mode the right pane is rescanned too, so its hidden file now appears.
    EXPECT_TRUE(WaitFor([&] { return l.Rows(true).contains(".hidden-right"); })) << l.Rows(true).join(u',').toStdString();

    l("View", "Show Folders First")->trigger();
    EXPECT_TRUE(Settings::FoldersFirst());
    EXPECT_TRUE(l.app.FoldersFirstItem->isChecked());
    // With folders first, "z" leads. The hidden ".secret" sorts among the files by name, ahead of
    // "a.txt".
    EXPECT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "z", ".secret", "a.txt"}); })) << l.Rows().join(u',').toStdString();
    l("View", "Show Folders First")->trigger();
    EXPECT_FALSE(Settings::FoldersFirst());
    EXPECT_FALSE(l.app.FoldersFirstItem->isChecked());
    EXPECT_FALSE(l.View().FoldersFirst);
}

TEST(MainMenu, SidebarFolderSizesAndSplitToggles) {
    TempDir dir;
    dir.WriteFile("f/sub/five.bin", "12345");
    Launched l(dir("f"));
    ASSERT_TRUE(l.View().Sidebar->isVisible());

    // Ctrl+Alt+S flips the view flag, the widget's visibility, the stored setting and the check
    // mark together.
    l.Press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(l.View().ShowSidebar);
    EXPECT_FALSE(l.View().Sidebar->isVisible());
    EXPECT_FALSE(Settings::ShowSidebar());
    EXPECT_FALSE(l.app.SidebarItem->isChecked());
    l("View", "Show Sidebar")->trigger();
    EXPECT_TRUE(l.View().Sidebar->isVisible());
    EXPECT_TRUE(l.app.SidebarItem->isChecked());

    l("View", "Always Calculate Folder Sizes")->trigger();
    EXPECT_TRUE(l.app.AlwaysCalcFolderSizesItem->isChecked());
    EXPECT_TRUE(Settings::AlwaysCalculateFolderSizes());
    // five.bin holds 5 bytes, so "sub" must total 5. The default of -1 tells a size not yet
    // computed from a real one.
    EXPECT_TRUE(WaitFor([&] { return l.View().LeftFolderSizes().value(dir("f/sub"), -1) == 5; }));
    l("View", "Always Calculate Folder Sizes")->trigger();
    EXPECT_FALSE(l.app.AlwaysCalcFolderSizesItem->isChecked());
    EXPECT_FALSE(Settings::AlwaysCalculateFolderSizes());

    // Both the view and the stored ratio are moved off 0.5, so the reset must write both back.
    l.View().PaneSplitRatio = 0.3f;
    Settings::SetPaneSplitRatio(0.3f);
    l("View", "Reset Split Pane Size")->trigger();
    EXPECT_FLOAT_EQ(l.View().PaneSplitRatio, 0.5f);
    EXPECT_FLOAT_EQ(Settings::PaneSplitRatio(), 0.5f);
}

// BookmarkTitle replaces a leading home string with "~" and leaves other paths as they are.
TEST(MainMenu, BookmarkTitles) {
    const QString home = QStringLiteral("/home/ann");
    struct Case { const char* path; const char* title; };
    // The prefix test is on plain text, not on path parts: with home "/home/ann", "/home/ann2/x"
    // becomes "~2/x". "/srv/home/ann" is unchanged, since home must be at the start.
    for (const Case& c : {Case{"/home/ann", "~"}, Case{"/home/ann/Music", "~/Music"}, Case{"/home/ann2/x", "~2/x"},
                          Case{"/srv/home/ann", "/srv/home/ann"}, Case{"/", "/"}})
        EXPECT_EQ(AppDelegate::BookmarkTitle(c.path, home), QString::fromUtf8(c.title)) << c.path;
    // An empty home leaves the path as it is.
    EXPECT_EQ(AppDelegate::BookmarkTitle("/x", QString()), QStringLiteral("/x"));
}

TEST(MainMenu, BookmarksMenuAndToggle) {
    TempDir dir;
    // The "&" in the folder name checks that menu texts are escaped.
    const QString a = dir.MakeDir("a & b");
    const QString other = dir.MakeDir("other");
    const QString home = platform::HomeFolder();
    Launched l(a);
    QMenu* menu = l.app.BookmarksMenu;
    auto open = [&] { l.app.BookmarksDelegate->MenuWillOpen(menu); };

    // No bookmarks yet: the menu holds only the toggle. It is enabled because the current folder
    // exists.
    open();
    EXPECT_EQ(Describe(menu), QStringList({"Add Bookmark [Ctrl+B]"}));
    EXPECT_TRUE(l.app.AddBookmarkItem->isEnabled());

    l.Press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Settings::Bookmarks(), QStringList({a}));
    // The sidebar lists the new bookmark.
    const auto sidebarHas = [&](const QString& path) {
        const auto& rows = l.View().Sidebar->Rows();
        return std::any_of(rows.begin(), rows.end(), [&](const SidebarView::Row& r) { return r.Path == path; });
    };
    EXPECT_TRUE(WaitFor([&] { return sidebarHas(a); }));
    // The list holds a duplicate on purpose. Rows keep stored order and repeats, and home shows as
    // "~".
    Settings::SetBookmarks({a, home, other, a});
    open();
    open();  // a second opening lists them once
    // "&" is shown as it is, not taken for a mnemonic.
    const QString aText = QString(a).replace(u'&', QStringLiteral("&&"));
    // The toggle reads "Remove Bookmark" because the current folder is bookmarked. Rows are:
    // toggle, separator, a, "~", other, a.
    EXPECT_EQ(Describe(menu), QStringList({"Remove Bookmark [Ctrl+B]", "-", aText, "~", other, aText}));

    // Choosing a bookmark navigates the active pane; the first occurrence is the one removed.
    menu->actions().at(4)->trigger();
    // Row 4 is "other", so the left pane, the active one, moves there.
    EXPECT_EQ(l.View().LeftFolder(), other);
    l.View().SetFolder(a, true);
    // Toggling while in "a" removes only its first occurrence: {a, home, other, a} becomes {home,
    // other, a}.
    l.app.AddBookmarkItem->trigger();
    EXPECT_EQ(Settings::Bookmarks(), QStringList({home, other, a}));
    Settings::SetBookmarks({home, a});
    l.View().SetFolder(other, true);
    // "other" is not in {home, a}, so the first toggle adds it and the second removes it again.
    // The sidebar follows each change.
    l.app.ToggleBookmark();
    EXPECT_TRUE(WaitFor([&] { return sidebarHas(other); })) << "the sidebar reloads after every change";
    l.app.ToggleBookmark();
    EXPECT_TRUE(WaitFor([&] { return !sidebarHas(other); }));
    Settings::SetBookmarks({home, other, a});

    // A folder that has gone cannot be bookmarked; the item reads so when the menu opens.
    const QString gone = dir.MakeDir("gone");
    l.View().SetFolder(gone, true);
    ::rmdir(platform::EncodePath(gone)->c_str());
    open();
    EXPECT_EQ(l.app.AddBookmarkItem->text(), QStringLiteral("Add Bookmark"));
    EXPECT_FALSE(l.app.AddBookmarkItem->isEnabled());
    // With the folder gone, the toggle neither adds nor removes: the list stays as it was.
    l.app.ToggleBookmark();
    EXPECT_EQ(Settings::Bookmarks(), QStringList({home, other, a}));

    // A real opening of the menu, and its shortcut working again once it is closed.
    l.View().SetFolder(other, true);
    // A real popup goes through the menu's own opening path rather than calling MenuWillOpen
    // directly. Five actions remain: toggle, separator, "~", other, a.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(l.app.AddBookmarkItem->text(), QStringLiteral("Remove Bookmark"));
    EXPECT_EQ(menu->actions().size(), 5);
    menu->hide();
    // The gone folder disables the item on opening. After a real popup and hide, it must be
    // enabled again so Ctrl+B is not left dead.
    l.View().SetFolder(gone, true);
    open();
    menu->popup(QPoint(10, 10));
    menu->hide();
    EXPECT_TRUE(l.app.AddBookmarkItem->isEnabled());
}

TEST(MainMenu, GoMenuLocationsAndNavigation) {
    const QString home = platform::HomeFolder();
    TempDir dir;
    const QString sub = dir.MakeDir("p/q");
    Launched l(sub);
    const QString desktop = platform::JoinPath(home, "Desktop");
    ::rmdir(platform::EncodePath(desktop)->c_str());

    l("Go", "Desktop")->trigger();  // no Desktop folder: nothing
    EXPECT_EQ(l.View().LeftFolder(), sub);
    ::mkdir(platform::EncodePath(desktop)->c_str(), 0755);
    l.Press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);  // the same item, now working
    EXPECT_EQ(l.View().LeftFolder(), desktop);

    l.Press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(l.View().LeftFolder(), home);
    // Ctrl+[ goes back to Desktop and Ctrl+] forward to home again, along the history built by the
    // two jumps above.
    l.Press(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(l.View().LeftFolder(), desktop);
    l.Press(Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(l.View().LeftFolder(), home);

    l.View().SetFolder(sub, true);
    l.View().LeftOutline()->setFocus();
    // The outline needs focus for Ctrl+Up to reach Enclosing Folder, which moves from p/q to p.
    l.Press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(l.View().LeftFolder(), dir("p"));

    const QString downloads = platform::DownloadsFolder();
    ::mkdir(platform::EncodePath(downloads)->c_str(), 0755);
    l.Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(l.View().LeftFolder(), downloads);

    // Applications, chosen with the mouse in the open Go menu: the system's application
    // entries, where the system has them.
    QMenu* go = MenuTitled(l.app.MenuBar, "Go");
    // Opens the Go menu by clicking its title's centre on the bar, then clicks the Applications
    // row inside it.
    QTest::mouseClick(l.app.MenuBar, Qt::LeftButton, {}, l.app.MenuBar->actionGeometry(go->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return go->isVisible(); }));
    QTest::mouseClick(go, Qt::LeftButton, {}, go->actionGeometry(l("Go", "Applications")).center());
    EXPECT_TRUE(WaitFor([&] { return !go->isVisible(); }));
    const QString applications = QStringLiteral("/usr/share/applications");
    // Where /usr/share/applications is not a directory, Applications does nothing and the pane
    // stays on Downloads.
    EXPECT_EQ(l.View().LeftFolder(), platform::IsDirectory(applications) ? applications : downloads);

    // The right pane takes the Go commands while it is the active one.
    l.View().ToggleDualPaneInternal();
    // With the right pane active, Home moves only the right pane; the left keeps its folder.
    l.View().RightPaneActive = true;
    const QString leftBefore = l.View().LeftFolder();
    l("Go", "Home")->trigger();
    EXPECT_EQ(l.View().RightFolder(), home);
    EXPECT_EQ(l.View().LeftFolder(), leftBefore);
    ::rmdir(platform::EncodePath(desktop)->c_str());
    ::rmdir(platform::EncodePath(downloads)->c_str());
}

// Ctrl+A, Ctrl+D, Ctrl+Backspace and Ctrl+Z act on the files of the focused pane.
TEST(MainMenu, FileShortcutsOnTheWindow) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    Launched l(dir("f"));
    auto* outline = l.View().LeftOutline();
    outline->setFocus();
    ASSERT_TRUE(WaitFor([&] { return outline->hasFocus(); }));

    // Row 0 is "..", so Select All picks rows 1 and 2, the two files.
    l.Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(outline->SelectedRows(), std::vector<int>({1, 2}));

    outline->SelectRows({1});
    // Duplicating a.txt makes "a copy.txt" with the same content.
    l.Press(Qt::Key_D, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(testsupport::ReadAll(dir("f/a copy.txt")), "a");

    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a copy.txt", "a.txt", "b.txt"}); })) << l.Rows().join(u',').toStdString();
    // After the copy is listed, b.txt has moved to row 3, hence the wait before selecting it.
    outline->SelectRows({3});
    l.Press(Qt::Key_Backspace, Qt::ControlModifier);
    Settle();
    EXPECT_FALSE(platform::Exists(dir("f/b.txt")));
    // Undo brings b.txt back from the Trash with its content.
    l.Press(Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(testsupport::ReadAll(dir("f/b.txt")), "b");

    // Ctrl+O opens the selection, Ctrl+I shows its information.
    ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("b.txt"); }));
    // The row is looked up by name again, because the listing changed after the undo.
    outline->SelectRows({int(l.Rows().indexOf("b.txt"))});
    testsupport::ScopedLaunchRecorder launches;
    l.Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenWithDefault);
    EXPECT_EQ(launches.requests[0].target, dir("f/b.txt"));
    int sheets = 0;
    // The info dialog is answered with Cancel and counted, so exactly one dialog must appear for
    // Ctrl+I.
    testsupport::ScopedModalResponder answer([&sheets](QDialog&) {
        ++sheets;
        return platform::kModalCancel;
    });
    l.Press(Qt::Key_I, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(sheets, 1);

    // Ctrl+Return pops the selection's context menu up over the pane.
    const auto shownMenu = [&]() -> QMenu* {
        for (QMenu* m : outline->findChildren<QMenu*>())
            if (m->isVisible()) return m;
        return nullptr;
    };
    // No context menu is visible before Ctrl+Return, so the wait below sees one the shortcut
    // opened.
    ASSERT_EQ(shownMenu(), nullptr);
    l.Press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return shownMenu() != nullptr; }));
    shownMenu()->hide();
}

// A text field being edited keeps its own editing keys; files are not touched.
TEST(MainMenu, FocusedTextFieldKeepsItsKeys) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Launched l(dir("f"));
    l.View().LeftOutline()->SelectRows({1});
    // A plain field first: the search field filters the pane as it is typed in.
    for (QLineEdit* field : {new QLineEdit(l.app.MainWindow), static_cast<QLineEdit*>(l.View().SearchBox)}) {
        SCOPED_TRACE(field->metaObject()->className());
        field->show();
        field->setFocus();
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == field; }));
        field->setText(QStringLiteral("one two"));
        // The cursor is put at the end of the seven characters of "one two".
        field->setCursorPosition(7);

        l.Press(Qt::Key_Backspace, Qt::ControlModifier);  // deletes a word
        EXPECT_EQ(field->text(), QStringLiteral("one "));
        // Ctrl+Z undoes the field's own edit, not a file operation.
        l.Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("one two"));
        l.Press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(field->selectedText(), QStringLiteral("one two"));
        l.Press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one two"));
        field->setCursorPosition(7);
        l.Press(Qt::Key_V, Qt::ControlModifier);
        // Paste inserts at the cursor, placed at 7, so the copied text is appended.
        EXPECT_EQ(field->text(), QStringLiteral("one twoone two"));
        l.Press(Qt::Key_Backspace, Qt::NoModifier);
        EXPECT_EQ(field->text(), QStringLiteral("one twoone tw"));

        // The menu's own items, chosen while the field is being edited, also go to the field.
        field->setText(QStringLiteral("cut me"));
        field->selectAll();
        // Cut and Paste from the menu act on the field's selection and the clipboard, not on the
        // selected file.
        l("Edit", "Cut")->trigger();
        EXPECT_EQ(field->text(), QString());
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cut me"));
        l("Edit", "Paste")->trigger();
        EXPECT_EQ(field->text(), QStringLiteral("cut me"));
        // Move to Trash while the field is being edited leaves the selected a.txt in place.
        l("File", "Move to Trash")->trigger();
        Settle();
        EXPECT_TRUE(platform::Exists(dir("f/a.txt")));
        // The selection is checked only for the plain field, because the search box filters the
        // pane as it is typed in.
        if (field != l.View().SearchBox) {
            EXPECT_EQ(l.View().LeftOutline()->SelectedRows(), std::vector<int>({1}));
        }
        field->clear();
    }
}

TEST(MainMenu, AboutWebsiteRevealAndWindowItems) {
    TempDir dir;
    dir.MakeDir("l");
    dir.MakeDir("r");
    Launched l(dir("l"));
    QStringList shown;
    {
        // The responder records the dialog title and the texts of the two labels found by object
        // name, then accepts.
        testsupport::ScopedModalResponder answer([&shown](QDialog& d) {
            shown << d.windowTitle();
            for (const char* name : {"ApplicationName", "Version"})
                if (auto* label = d.findChild<QLabel*>(QString::fromLatin1(name))) shown << label->text();
            return platform::kModalAccept;
        });
        l("Corvalume", "About Corvalume")->trigger();
    }
    // The version line is built from the version macro given at compile time.
    EXPECT_EQ(shown, QStringList({"About Corvalume", "Corvalume", QStringLiteral("Version " CORVALUME_VERSION)}));

    testsupport::ScopedLaunchRecorder launches;
    l("Help", "Visit Product Website")->trigger();
    l.View().ToggleDualPaneInternal();
    l.View().SetRightFolder(dir("r"), true);
    l.View().RightPaneActive = true;
    l("Help", "Open Current Folder in File Manager")->trigger();
    ASSERT_EQ(launches.requests.size(), 2u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenUrl);
    // One product site: the root of the site the manifest and the download page are on.
    const QString site = QString::fromLatin1(UpdateService::kWebSite);
    // The website item opens the site root with a trailing slash. The manifest and download page
    // hang off the same root.
    EXPECT_EQ(launches.requests[0].target, site + u'/');
    EXPECT_EQ(UpdateService::ManifestUrl().toString(), site + "/latest-version/latest-version.json");
    EXPECT_EQ(UpdateService::DownloadPageUrl().toString(), site + "/latest-version");
    EXPECT_EQ(launches.requests[1].kind, platform::LaunchRequest::Kind::RevealInFileManager);
    // The second request is the reveal, checked against the left pane's folder.
    EXPECT_EQ(launches.requests[1].target, dir("l")) << "the left pane's folder, though the right one is active";

    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    // Ctrl+, must have created the preferences window before it is shown.
    ASSERT_TRUE(l.app.Preferences);
    EXPECT_TRUE(WaitFor([&] { return l.app.Preferences->isVisible(); }));
    l.app.Preferences->hide();

    l.Press(Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return l.app.MainWindow->isMinimized(); }));
    l.app.MainWindow->showNormal();
    // The window is restored and made active again before Hide, so Hide's minimizing can be seen.
    QApplication::setActiveWindow(l.app.MainWindow);
    ASSERT_TRUE(WaitFor([&] { return !l.app.MainWindow->isMinimized(); }));
    l("Corvalume", "Hide Corvalume")->trigger();
    EXPECT_TRUE(WaitFor([&] { return l.app.MainWindow->isMinimized(); }));
}

// The palette and the go-to prompt open from their menu keys (one shortcut each, so neither
// is ambiguous with the window's own keys); the launched menu offers the update check.
TEST(MainMenu, PaletteGoToAndUpdateItemsOnTheLaunchedWindow) {
    TempDir dir;
    dir.MakeDir("f");
    Launched l(dir("f"));
    // The launched app passes an update callback, so the item sits at index 1. value() yields an
    // empty string instead of failing if the menu is shorter.
    EXPECT_EQ(Describe(MenuTitled(l.app.MenuBar, "Corvalume")).value(1), QStringLiteral("Check for Updates…"));
    QStringList prompts;
    testsupport::ScopedModalResponder answer([&prompts](QDialog& d) {
        prompts << d.objectName() + u':' + d.windowTitle();
        return platform::kModalCancel;
    });
    l.View().LeftOutline()->setFocus();
    // Each of the three shortcuts opens one dialog. The responder records its object name and
    // title and cancels it.
    l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    l.Press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    l.Press(Qt::Key_P, Qt::ControlModifier);
    Settle();
    // Go to Folder and Go to File share one prompt object name and differ only in title.
    EXPECT_EQ(prompts, QStringList({"CommandPalette:Commands", "GoToFolderPrompt:Go to Folder", "GoToFolderPrompt:Go to File"}));
}

// A settings file that cannot be written says so once: the first failed save of the run
// shows a warning with the file and the reason, later ones only reach the log.
TEST(MainMenu, AFailedSettingsSaveWarnsOnce) {
    // Without enforced permissions a read-only folder stays writable, so no save would fail.
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "root with permission overrides: a read-only folder is writable";
    TempDir dir;
    dir.MakeDir("f");
    const QString conf = dir("cfg/Corvalume.conf");
    // Settings are pointed at a file in the temporary folder before launch, so the app's saves go
    // there.
    platform::UserDefaults::UseFile(conf);
    Launched l(dir("f"));
    // Pending saves are settled before the folder is made read-only.
    Settle();
    // Mode 0500 removes the owner's write right on cfg, so the settings file can no longer be
    // saved.
    ASSERT_TRUE(testsupport::Chmod(dir("cfg"), 0500));
    QStringList alerts;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto* alert = qobject_cast<platform::ModalAlert*>(&d);
        // Each alert is recorded as its message, informative text and style; any other dialog is
        // recorded as "other".
        alerts << (alert ? alert->MessageText() + " | " + alert->InformativeText() + " | " + QString::number(alert->Style()) : "other");
        return platform::kFirstButtonReturn;
    });
    testsupport::LogCapture log;
    // Toggling hidden files stores the setting, so each press is one failed save attempt.
    l.Press(Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);  // Show Hidden Files
    EXPECT_TRUE(WaitFor([&] { return !alerts.isEmpty(); }));
    l.Press(Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    // Write access to cfg is given back after both attempts, so its files can be deleted again.
    testsupport::Chmod(dir("cfg"), 0700);
    // Two failed saves give a single alert, naming the file and the reason, with style 0.
    EXPECT_EQ(alerts, QStringList({"Corvalume can't save its settings | " + conf + "\nPermission denied | 0"}));
    int logged = 0;
    // Every failed save is logged, so the message prefix must be counted twice.
    for (const QString& line : log.Messages()) logged += line.startsWith("Corvalume can't save its settings");
    EXPECT_EQ(logged, 2) << "each failed save is logged";
}
