// The outlines' context menus on a real view: which items a selection gets, what the items
// do to real files, and how long the menu objects live.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "FileOpsFixture.h"
#include "UI/BatchRenameSheet.h"
#include "platform/Pasteboard.h"

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// Titles of a menu's items; separators read "-", submenus "Title>".
QStringList Titles(const QMenu* menu) {
    // Builds one string per action, so a whole menu can be compared in a single expectation.
    QStringList titles;
    for (const QAction* a : menu->actions()) titles << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->menu() ? ">" : ""));
    return titles;
}

QAction* Item(const QMenu* menu, const QString& title) { return panetest::MenuItem(menu, title); }

// A folder with ".." and rows: D (folder), a.txt, b.txt, c.png (name order).
struct MenuFixture {
    TempDir dir;
    ShownView v;
    // Sorting is by name regardless of case, so folder D comes last after the files. Row 0 is
    // always "..". The empty folder g is a second destination for the other-pane and Go Back
    // tests.
    MenuFixture() {
        dir.WriteFile("f/D/inner.txt", "i");
        dir.WriteFile("f/a.txt", "a");
        dir.WriteFile("f/b.txt", "b");
        dir.WriteFile("f/c.png", "png");
        dir.MakeDir("g");
        EXPECT_TRUE(v.Load(dir("f")));
        EXPECT_EQ(v.Names(), QStringList({"..", "a.txt", "b.txt", "c.png", "D"}));
    }
    FileFinderView::FileOutlineView* O() { return v.Outline(); }
    // The menu is handed to the outline to retain, which keeps it and its items alive as in a real
    // popup. When no menu is built, as for ".." alone, nullptr is returned.
    QMenu* SelectionMenu(std::vector<int> rows) {
        O()->SelectRows(rows);
        QMenu* m = O()->BuildSelectionMenu();
        return m ? O()->RetainMenu(m) : nullptr;
    }
    // Column 1 is the name column, so the point lands on the row's text.
    QPoint RowPoint(int row) { return O()->visualRect(O()->model()->index(row, 1)).center(); }
    // A right click as the window system delivers it: to the viewport.
    QMenu* RightClick(QPoint viewportPoint) {
        // The event goes to the viewport with both local and global positions, as a mouse right
        // click would. The outline retains the menu it shows, and the menu is hidden straight away
        // so the test can keep going and inspect it.
        const QPoint global = O()->viewport()->mapToGlobal(viewportPoint);
        QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPoint, global);
        QCoreApplication::sendEvent(O()->viewport(), &event);
        QMenu* m = O()->RetainedMenu();
        if (m) m->hide();
        return m;
    }
};

// No earlier history entry yet, so no Go Back.
const QStringList kFolderTail = {"-", "Move to Trash", "-", "Folder>", "Reset filters", "Dual Pane"};

} // namespace

// Each case checks the leading items for a selection. Every selection menu ends with the same
// folder tail.
TEST(ContextMenu, ItemsForOneFileOneFolderAndSeveralFiles) {
    MenuFixture f;
    struct Case {
        std::vector<int> rows;
        // Single items have no count in their titles. A folder adds Show Total Size. Three
        // image-capable files add Convert. Open and Rename count only the files, while Cut, Copy,
        // Duplicate and Compress count every selected row.
        QStringList head;
    } cases[] = {
        {{1}, {"Open", "Get Info", "Reveal in File Manager", "Open in Terminal", "Cut", "Copy", "Paste", "Duplicate", "Rename…", "Copy Full Path",
               "Compress Item"}},
        {{4}, {"Open", "Get Info", "Reveal in File Manager", "Open in Terminal", "Cut", "Copy", "Paste", "Duplicate", "Rename…", "Copy Full Path",
               "Show Total Size", "Compress Item"}},
        {{1, 2, 3},
         {"Open 3 Files", "Get Info", "Reveal in File Manager", "Open in Terminal", "Cut 3 Items", "Copy 3 Items", "Paste", "Duplicate 3 Items",
          "Rename 3 Items…", "Show Total Size", "Convert>", "Compress 3 Items"}},
        // A folder and two files: batch rename of the two files, no single Rename.
        {{1, 2, 4}, {"Open 2 Files", "Get Info", "Reveal in File Manager", "Open in Terminal", "Cut 3 Items", "Copy 3 Items", "Paste",
                     "Duplicate 3 Items", "Rename 2 Items…", "Show Total Size", "Compress 3 Items"}},
        // One folder and a file: Open opens the file only.
        {{1, 4}, {"Open", "Get Info", "Reveal in File Manager", "Open in Terminal", "Cut 2 Items", "Copy 2 Items", "Paste", "Duplicate 2 Items",
                  "Show Total Size", "Compress 2 Items"}},
    };
    for (const Case& c : cases) {
        QMenu* menu = f.SelectionMenu(c.rows);
        ASSERT_TRUE(menu);
        QStringList titles = Titles(menu);
        titles.removeAll(QStringLiteral("Open With>"));  // depends on the installed applications
        EXPECT_EQ(titles, c.head + kFolderTail);
    }
    // Only "..": no menu.
    f.O()->SelectRows({0});
    EXPECT_EQ(f.O()->BuildSelectionMenu(), nullptr);
    // The selection menu's Folder submenu.
    QMenu* menu = f.SelectionMenu({1});
    // Folder actions that do not depend on the selection are grouped in this submenu, in this
    // order.
    EXPECT_EQ(Titles(Item(menu, "Folder")->menu()),
              QStringList({"Refresh", "Go to Folder…", "Open in File Manager", "Show total folder size", "Calculate all folder sizes", "Create new folder", "Create new file",
                           "Expand all folders",
                           "Expand all folders recursively", "Collapse all folders"}));
    EXPECT_EQ(Item(menu, "Cut")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(Item(menu, "Copy")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Move to Trash is offered without a shortcut on the menu item.
    EXPECT_TRUE(Item(menu, "Move to Trash")->shortcut().isEmpty());
}

// The empty-area menu is built directly from AddFolderActions into a bare menu. Paste, Refresh and
// Go to Folder appear at the top level. In its Folder submenu, Open in File Manager comes first.
TEST(ContextMenu, EmptyAreaMenuAndItsConditions) {
    MenuFixture f;
    auto* menu = new QMenu(f.O());
    f.O()->AddFolderActions(menu);
    EXPECT_EQ(Titles(menu), QStringList({"Open in Terminal", "-", "Paste", "Refresh", "Go to Folder…", "Folder>", "Reset filters", "-", "Dual Pane"}));
    EXPECT_EQ(Titles(Item(menu, "Folder")->menu()).first(), "Open in File Manager");
    delete menu;

    // With an earlier history entry Go Back leads, followed by a separator.
    ASSERT_TRUE(f.v.Load(f.dir("g")));
    menu = new QMenu(f.O());
    f.O()->AddFolderActions(menu);
    EXPECT_EQ(Titles(menu).mid(0, 4), QStringList({"Go Back", "-", "Open in Terminal", "-"}));
    // Triggering Go Back loads the previous folder, f, back into the left pane.
    Item(menu, "Go Back")->trigger();
    Settle();
    EXPECT_EQ(f.v.view.LeftFolder(), f.dir("f"));
    delete menu;
}

// Dual-pane mode is on and the other pane is marked active. This checks that a click in this
// outline only changes its selection, not which pane is active.
TEST(ContextMenu, RightClickSelectsTheRowUnlessItIsSelectedAndBelowTheRowsGivesTheEmptyAreaMenu) {
    MenuFixture f;
    f.v.view.DualPane = true;
    f.v.view.RightPaneActive = true;
    f.O()->SelectRows({1, 2});
    // Row 2 is already part of the selection, so the click keeps both rows and the menu counts 2
    // items.
    QMenu* menu = f.RightClick(f.RowPoint(2));
    ASSERT_TRUE(menu);
    EXPECT_EQ(f.v.Selected(), std::vector<int>({1, 2}));
    EXPECT_TRUE(Item(menu, "Cut 2 Items"));
    // An unselected row is selected alone.
    menu = f.RightClick(f.RowPoint(3));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({3}));
    EXPECT_TRUE(Item(menu, "Cut"));
    // The ".." row alone: no menu is shown, the previous one stays retained.
    QMenu* before = f.O()->RetainedMenu();
    f.RightClick(f.RowPoint(0));
    EXPECT_EQ(f.O()->RetainedMenu(), before);
    // Below the last row.
    menu = f.RightClick(QPoint(40, f.O()->viewport()->height() - 5));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Item(menu, "Refresh"));
    EXPECT_FALSE(Item(menu, "Cut"));
    // The context menu never changes the active pane.
    EXPECT_TRUE(f.v.view.RightPaneActive);
}

// A retained menu, its actions and its submenus stay alive until the next retained menu replaces
// them. They are then released through deferred deletion.
TEST(ContextMenu, MenuObjectsStayUntilTheNextMenuReplacesThem) {
    MenuFixture f;
    QMenu* first = f.SelectionMenu({1});
    QPointer<QMenu> firstPtr(first);
    QPointer<QAction> cut(Item(first, "Cut"));
    QPointer<QMenu> folder(Item(first, "Folder")->menu());
    // The first entry of the retained list is the menu itself. The list then holds its items, with
    // each submenu's items placed right after their item.
    const QList<QObject*>& retained = f.O()->RetainedMenuObjects;
    EXPECT_EQ(retained.front(), first);
    EXPECT_TRUE(retained.contains(cut.data()));
    // Submenu items follow their item, depth first.
    const int folderAt = int(retained.indexOf(Item(first, "Folder")));
    EXPECT_EQ(retained.at(folderAt + 1), Item(first, "Refresh"));
    // Processing ordinary events alone does not release the retained objects.
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstPtr && cut && folder);

    f.SelectionMenu({2});
    // Deferred deletions are delivered explicitly, so the replaced menu's objects are actually
    // destroyed and their guards become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(firstPtr);
    EXPECT_FALSE(cut);
    EXPECT_FALSE(folder);
    EXPECT_TRUE(Item(f.O()->RetainedMenu(), "Cut"));
}

TEST(ContextMenu, ItemsActOnRealFilesAndLaunches) {
    MenuFixture f;
    testsupport::ScopedLaunchRecorder launches;

    // Copy Full Path for one file writes just that path as text.
    Item(f.SelectionMenu({1}), "Copy Full Path")->trigger();
    EXPECT_EQ(platform::Pasteboard::General().Text(), f.dir("f/a.txt"));

    Item(f.SelectionMenu({1, 2}), "Open 2 Files")->trigger();
    Item(f.SelectionMenu({1, 3}), "Reveal in File Manager")->trigger();
    // Open for two files makes one default-open request per file. Reveal makes a single request,
    // with the first path as target and the rest in moreTargets.
    ASSERT_EQ(launches.requests.size(), 3u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenWithDefault);
    EXPECT_EQ(launches.requests[0].target, f.dir("f/a.txt"));
    EXPECT_EQ(launches.requests[1].target, f.dir("f/b.txt"));
    EXPECT_EQ(launches.requests[2].kind, platform::LaunchRequest::Kind::RevealInFileManager);
    EXPECT_EQ(launches.requests[2].target, f.dir("f/a.txt"));
    EXPECT_EQ(launches.requests[2].moreTargets, QStringList({f.dir("f/c.png")}));

    Item(f.SelectionMenu({2}), "Duplicate")->trigger();
    Settle();
    EXPECT_EQ(ReadAll(f.dir("f/b copy.txt")), "b");

    // Copy, then paste through the empty-area menu of the same pane.
    Item(f.SelectionMenu({1}), "Copy")->trigger();
    f.dir.MakeDir("f/D/sub");
    // The folder is loaded into the left pane before the paste, and pending work settles first.
    f.v.view.LoadFolder(false, f.dir("f/D"), true);
    Settle();
    // The empty-area menu is retained as a right click would retain it, so its Paste action is
    // alive when triggered.
    auto* menu = f.O()->RetainMenu(new QMenu(f.O()));
    f.O()->AddFolderActions(menu);
    ASSERT_TRUE(Item(menu, "Paste")->isEnabled());
    Item(menu, "Paste")->trigger();
    Settle();
    EXPECT_EQ(ReadAll(f.dir("f/D/a.txt")), "a");

    // The folder's Open loads it into this pane.
    ASSERT_TRUE(f.v.Load(f.dir("f")));
    // The row is looked up by name rather than assumed, since the pane was reloaded.
    const int folderRow = int(f.v.Names().indexOf("D"));
    // Open on a single folder loads it in this pane instead of launching anything.
    Item(f.SelectionMenu({folderRow}), "Open")->trigger();
    Settle();
    EXPECT_EQ(f.v.view.LeftFolder(), f.dir("f/D"));
}

// The responder drives the batch rename sheet: it types ".txt" to find and ".md" to replace,
// presses Return, and returns whatever result the sheet ended with. Any other dialog is answered
// with 0.
TEST(ContextMenu, RenameItemsRenamesTheSelectedFilesAndRescansThePane) {
    MenuFixture f;
    QStringList originals;
    testsupport::ScopedModalResponder responder([&](QDialog& d) {
        auto* sheet = qobject_cast<BatchRenameSheet*>(&d);
        if (!sheet) return 0;
        originals = sheet->Source->Originals;
        QTest::keyClicks(sheet->FindField, ".txt");
        QTest::keyClicks(sheet->ReplaceField, ".md");
        QTest::keyClick(sheet->ReplaceField, Qt::Key_Return);
        return d.result();
    });
    // The left pane's reload count is taken before the rename, so the test can wait for the rescan
    // that follows it.
    const int before = f.v.reloads[0];
    Item(f.SelectionMenu({1, 2, 4}), "Rename 2 Items…")->trigger();
    EXPECT_EQ(originals, QStringList({"a.txt", "b.txt"})) << "the folder takes no part";
    ASSERT_TRUE(f.v.WaitForReload(false, before));
    EXPECT_EQ(f.v.Names(), QStringList({"..", "a.md", "b.md", "c.png", "D"}));
}

// The title counts the files the clipboard lists, without looking at the disk (a list of a
// million would stall the menu): whether each still exists is the paste's concern.
TEST(ContextMenu, PasteTitleCountsTheClipboardsFiles) {
    MenuFixture f;
    platform::Pasteboard::General().Clear();
    // Paste is disabled when the clipboard is empty, and also when it holds a path only as plain
    // text.
    EXPECT_FALSE(Item(f.SelectionMenu({1}), "Paste")->isEnabled());
    platform::Pasteboard::General().WriteText(f.dir("f/a.txt"));
    EXPECT_FALSE(Item(f.SelectionMenu({1}), "Paste")->isEnabled()) << "a path as text is no file list";
    platform::Pasteboard::General().WriteFileUrls({f.dir("f/a.txt")}, false);
    EXPECT_TRUE(Item(f.SelectionMenu({1}), "Paste")->isEnabled());
    platform::Pasteboard::General().WriteFileUrls({f.dir("f/a.txt"), f.dir("f/b.txt"), f.dir("f/c.png"), f.dir("f/D"), f.dir("f/gone")}, false);
    // "f/gone" does not exist, yet it is still counted.
    EXPECT_TRUE(Item(f.SelectionMenu({1}), "Paste 5 Items"));
    // The view's own copy of two items gives the title "Paste 2 Items".
    f.v.view.CopyFilesToClipboard(f.v.view.NodesForPaths({f.dir("f/a.txt"), f.dir("f/D")}));
    EXPECT_TRUE(Item(f.SelectionMenu({1}), "Paste 2 Items"));
}

// In dual-pane mode, Copy to and Move to name the other pane's folder. They are offered only when
// that folder differs from this pane's. With dual-pane mode off, neither is offered.
TEST(ContextMenu, CopyAndMoveToTheOtherPaneOnlyWhenFoldersDiffer) {
    MenuFixture f;
    f.v.view.DualPane = true;
    // The second argument loads the folder into the other pane. Here it shows f too, so no Copy to
    // item is offered.
    ASSERT_TRUE(f.v.Load(f.dir("f"), true));
    EXPECT_FALSE(Item(f.SelectionMenu({1}), "Copy to \"f\""));
    ASSERT_TRUE(f.v.Load(f.dir("g"), true));
    QMenu* menu = f.SelectionMenu({1, 2});
    EXPECT_TRUE(Item(menu, "Copy 2 Items to \"g\""));
    EXPECT_TRUE(Item(menu, "Move 2 Items to \"g\""));
    menu = f.SelectionMenu({1});
    Item(menu, "Copy to \"g\"")->trigger();
    Settle();
    EXPECT_EQ(ReadAll(f.dir("g/a.txt")), "a");
    // Moving removes b.txt from f, while copying left a.txt in place.
    Item(f.SelectionMenu({2}), "Move to \"g\"")->trigger();
    Settle();
    EXPECT_EQ(ReadAll(f.dir("g/b.txt")), "b");
    EXPECT_FALSE(Names(f.dir("f")).contains("b.txt"));
    // Dual mode off: none.
    f.v.view.DualPane = false;
    EXPECT_FALSE(Item(f.SelectionMenu({1}), "Copy to \"g\""));
}

// Expand all folders takes effect after the menu action returns. The row count is still 5 right
// after the trigger, and becomes 6 later once D is expanded.
TEST(ContextMenu, ExpandRunsAfterTheMenuActionAndDualPaneSwitchesFromThisPane) {
    MenuFixture f;
    QMenu* menu = f.SelectionMenu({1});
    Item(menu, "Expand all folders")->trigger();
    EXPECT_EQ(f.O()->NumberOfRows(), 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return f.O()->NumberOfRows() == 6; }));

    menu = f.SelectionMenu({1});
    QAction* dual = Item(menu, "Dual Pane");
    // Dual Pane is a checkable item whose check mark follows the view's mode. Triggering it turns
    // the mode on.
    EXPECT_TRUE(dual->isCheckable());
    EXPECT_FALSE(dual->isChecked());
    dual->trigger();
    EXPECT_TRUE(f.v.view.DualPane);
    EXPECT_TRUE(Item(f.SelectionMenu({1}), "Dual Pane")->isChecked());
}

// The trashed file disappears from the folder's listing once the operation settles.
TEST(ContextMenu, MoveToTrashFromTheMenu) {
    MenuFixture f;
    Item(f.SelectionMenu({3}), "Move to Trash")->trigger();
    Settle();
    EXPECT_FALSE(Names(f.dir("f")).contains("c.png"));
}

// Ctrl+Return with nothing selected pops up the empty-area menu. Shift+F10 with a row selected
// pops up that selection's menu. Each menu is hidden after it is inspected.
TEST(ContextMenu, CtrlReturnPopsTheMenuUpAtTheSelectionOrTheEmptyAreaMenu) {
    MenuFixture f;
    f.O()->setFocus();
    f.O()->DeselectAll();
    QTest::keyClick(f.O(), Qt::Key_Return, Qt::ControlModifier);
    QMenu* menu = f.O()->RetainedMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Item(menu, "Refresh"));
    EXPECT_FALSE(Item(menu, "Cut"));
    menu->hide();
    f.O()->SelectRows({2});
    QTest::keyClick(f.O(), Qt::Key_F10, Qt::ShiftModifier);
    menu = f.O()->RetainedMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Item(menu, "Cut"));
    menu->hide();
}

TEST(ContextMenu, ConvertSubmenuCountsSourcesAndOffersTheOtherPane) {
    TempDir dir;
    // y.png holds a real encoded image, while x.heic holds plain text under an image extension.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    dir.WriteFile("f/x.heic", "not really");
    dir.WriteFile("f/y.png", png);
    dir.MakeDir("g");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.Outline()->SelectRows({1, 2});
    QMenu* menu = v.Outline()->RetainMenu(v.Outline()->BuildSelectionMenu());
    ASSERT_TRUE(Item(menu, "Convert"));
    // The JPG item counts both selected files. The PNG item carries no count.
    EXPECT_EQ(Titles(Item(menu, "Convert")->menu()), QStringList({"Convert 2 to JPG", "Convert to PNG"}));

    // With dual-pane mode on and a different folder in the other pane, each conversion is also
    // offered as convert-and-move.
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir("g"), true));
    menu = v.Outline()->RetainMenu(v.Outline()->BuildSelectionMenu());
    EXPECT_EQ(Titles(Item(menu, "Convert")->menu()),
              QStringList({"Convert 2 to JPG", "Convert 2 to JPG and Move to Other Pane", "Convert to PNG", "Convert to PNG and Move to Other Pane"}));

    v.Outline()->SelectRows({2});
    menu = v.Outline()->RetainMenu(v.Outline()->BuildSelectionMenu());
    // The converted file is written as y.jpg into the other pane's folder g.
    Item(menu, "Convert to JPG and Move to Other Pane")->trigger();
    Settle();
    EXPECT_TRUE(Names(dir("g")).contains("y.jpg"));
}
