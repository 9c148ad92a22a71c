// The Linux key habits on the launched window, pressed as a person would: Ctrl+H for hidden
// files, Ctrl+X cutting files, Alt+arrows for history and the parent folder, F2 and F5, Ctrl+F
// for the search field; the
// View toggles' ticks and the name prompts without an icon.
#include "app/MainMenu.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Modal.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"
#include "TestSupport.h"
#include "LaunchedApp.h"
#include "UI/SearchField.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;


namespace {

struct KeysApp : Launched {
    explicit KeysApp(const QString& folder) : Launched(folder) { Outline()->setFocus(); }
    FileFinderView::FileOutlineView* Outline() { return View().LeftOutline(); }
    QString Folder() { return View().LeftFolder(); }
    void Select(const QString& name) { Outline()->SelectRows({int(Rows().indexOf(name))}); }
    bool Shows(const QStringList& rows) {
        return WaitFor([&] { return Rows() == rows; });
    }
};

} // namespace

// Ctrl+F puts the caret in the search field as Ctrl+L does, its text selected, so typing
// replaces the search.
TEST(LinuxKeys, CtrlFFocusesTheSearchField) {
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_L}) {
        SCOPED_TRACE(key == Qt::Key_F ? "Ctrl+F" : "Ctrl+L");
        TempDir dir;
        dir.WriteFile("f/apple.txt", "a");
        dir.WriteFile("f/pear.txt", "p");
        Settings::SetFilterSearch(QString());
        KeysApp l(dir("f"));
        FileFinderView& v = l.View();
        ASSERT_TRUE(l.Shows({"..", "apple.txt", "pear.txt"}));
        QTest::mouseClick(v.SearchBox, Qt::LeftButton);
        l.Press(Qt::Key_P);
        ASSERT_TRUE(l.Shows({"..", "apple.txt", "pear.txt"}));
        ClickRow(l.Outline(), "pear.txt");
        ASSERT_EQ(QApplication::focusWidget(), l.Outline());
        l.Press(key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), v.SearchBox);
        l.Press(Qt::Key_E);
        l.Press(Qt::Key_A);
        EXPECT_TRUE(l.Shows({"..", "pear.txt"})) << l.Rows().join(u',').toStdString();
        EXPECT_EQ(Settings::FilterSearch(), "ea");
    }
}

// Ctrl+H shows and hides hidden files; the window never vanishes. "Hide Corvalume" keeps
// its item, without a key.
TEST(LinuxKeys, CtrlHTogglesHiddenFiles) {
    TempDir dir;
    dir.WriteFile("f/.secret", "s");
    dir.WriteFile("f/a.txt", "a");
    KeysApp l(dir("f"));
    ASSERT_TRUE(l.Shows({"..", "a.txt"}));
    QAction* hide = Item(l.app.MenuBar, "Corvalume", "Hide Corvalume");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->shortcuts().isEmpty());

    l.Press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(l.Shows({"..", ".secret", "a.txt"})) << l.Rows().join(u',').toStdString();
    EXPECT_TRUE(Settings::ShowHiddenFiles());
    EXPECT_TRUE(l.app.HiddenFilesItem->isChecked());
    EXPECT_FALSE(l.app.MainWindow->isMinimized());
    EXPECT_TRUE(l.app.MainWindow->isVisible());
    l.Press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(l.Shows({"..", "a.txt"})) << l.Rows().join(u',').toStdString();
    EXPECT_FALSE(l.app.HiddenFilesItem->isChecked());
}

// With no text field being edited, Ctrl+X and Edit ▸ Cut cut the selected files: the next
// paste moves them. Nothing selected leaves the clipboard alone.
TEST(LinuxKeys, CutKeyAndMenuCutTheSelectedFiles) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/b.txt", "b");
    dir.MakeDir("dst");
    for (const bool viaMenu : {false, true}) {
        SCOPED_TRACE(viaMenu ? "Edit > Cut" : "Ctrl+X");
        const QString name = viaMenu ? QStringLiteral("b.txt") : QStringLiteral("a.txt");
        KeysApp l(dir("src"));
        ASSERT_TRUE(WaitFor([&] { return l.Rows().contains(name); }));
        platform::Pasteboard::General().WriteText(QStringLiteral("keep"));
        l.Outline()->SelectRows({0});  // ".." alone: nothing to cut
        l.Press(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(platform::Pasteboard::General().Text(), QStringLiteral("keep"));

        l.Select(name);
        if (viaMenu) Item(l.app.MenuBar, "Edit", "Cut")->trigger();
        else l.Press(Qt::Key_X, Qt::ControlModifier);
        const auto files = platform::Pasteboard::General().ReadFileUrls();
        EXPECT_EQ(files.paths, QStringList{dir("src/" + name)});
        EXPECT_TRUE(files.cut);

        l.View().NavigateToFolder(dir("dst"));
        ASSERT_TRUE(WaitFor([&] { return l.Folder() == dir("dst"); }));
        l.Press(Qt::Key_V, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(testsupport::ReadAll(dir("dst/" + name)), viaMenu ? "b" : "a");
        EXPECT_FALSE(platform::Exists(dir("src/" + name)));
    }
}

// Alt+Left / Alt+Right go back and forward (never collapsing or expanding a row), Alt+Up goes
// to the parent folder, F5 rescans the pane, F2 renames.
TEST(LinuxKeys, AltArrowsF2AndF5) {
    TempDir dir;
    dir.WriteFile("top/sub/inner.txt", "i");
    dir.WriteFile("top/a.txt", "a");
    KeysApp l(dir("top"));
    ASSERT_TRUE(l.Shows({"..", "a.txt", "sub"}));
    l.View().NavigateToFolder(dir("top/sub"));
    ASSERT_TRUE(l.Shows({"..", "inner.txt"}));

    l.Press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return l.Folder() == dir("top"); }));
    ASSERT_TRUE(l.Shows({"..", "a.txt", "sub"}));
    // An expanded folder row stays as it is: the keys are history's.
    l.Select("sub");
    l.Press(Qt::Key_Right);
    ASSERT_TRUE(l.Shows({"..", "a.txt", "sub", "inner.txt"}));
    l.Select("sub");
    l.Press(Qt::Key_Left, Qt::AltModifier);  // nothing further back
    l.Press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return l.Folder() == dir("top/sub"); }));
    l.Press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return l.Folder() == dir("top"); }));
    l.Press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return l.Folder() == dir.Path(); }));
    l.Press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return l.Folder() == dir("top"); }));
    ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("a.txt"); }));

    // F5: a fresh scan of the pane.
    const void* scan = l.View().PaneFor(false).ScanCancellation.get();
    l.Press(Qt::Key_F5);
    EXPECT_NE(l.View().PaneFor(false).ScanCancellation.get(), scan);
    Settle();

    // F2: the rename prompt, a question without an icon.
    l.Select("a.txt");
    bool iconShown = true;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        iconShown = alert.IconVisible();
        static_cast<QLineEdit*>(alert.AccessoryView())->setText(QStringLiteral("renamed.txt"));
        return platform::kFirstButtonReturn;
    });
    l.Press(Qt::Key_F2);
    Settle();
    EXPECT_TRUE(platform::Exists(dir("top/renamed.txt")));
    EXPECT_FALSE(iconShown);
}

// The New Folder and New File prompts are questions too: no icon.
TEST(LinuxKeys, NamePromptsShowNoIcon) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    KeysApp l(dir("f"));
    QStringList prompts;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        prompts << alert.MessageText();
        EXPECT_FALSE(alert.IconVisible()) << alert.MessageText().toStdString();
        return platform::kFirstButtonReturn + 1;  // Cancel
    });
    l.Press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    l.Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(prompts, QStringList({"New Folder", "New File"}));
    // Alerts that warn keep their sign.
    platform::ModalAlert warning;
    EXPECT_TRUE(warning.IconVisible());
}

// View-menu toggles carry no icon, so the style draws their tick; the tick follows the state.
TEST(LinuxKeys, ViewTogglesShowTheirTick) {
    TempDir dir;
    dir.MakeDir("f");
    KeysApp l(dir("f"));
    for (QAction* item : {l.app.FoldersFirstItem, l.app.HiddenFilesItem, l.app.SidebarItem, l.app.AlwaysCalcFolderSizesItem}) {
        EXPECT_TRUE(item->isCheckable()) << item->text().toStdString();
        EXPECT_TRUE(item->icon().isNull()) << item->text().toStdString();
    }
    EXPECT_TRUE(l.app.SidebarItem->isChecked());
    l.app.SidebarItem->trigger();
    EXPECT_FALSE(l.app.SidebarItem->isChecked());
}
