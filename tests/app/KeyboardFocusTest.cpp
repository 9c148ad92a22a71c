// Where the keyboard goes: back to the file list after a mouse choice in a filter pop-up, to
// the list of a pane made active from its path bar, and never to the pane that is not active
// when work ends there.
#include "../UI/FileFinderView/WindowHost.h"
#include "LaunchedApp.h"
#include "UI/SearchField.h"
#include "platform/UserDefaults.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

namespace {

// Opens the pop-up with a click and chooses the item with the mouse, as a person does.
void ChooseWithMouse(QComboBox* popup, const QString& item) {
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rect().center());
    QAbstractItemView* list = popup->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    const int index = popup->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    const QPoint at = list->visualRect(list->model()->index(index, 0)).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }));
}

// Clicks an item of the menu shown for the selection (its key, as a person would).
void ContextMenuItem(Launched& l, FileFinderView::FileOutlineView* outline, const QString& title) {
    l.Press(Qt::Key_Return, Qt::ControlModifier);
    QMenu* menu = outline->RetainedMenu();
    ASSERT_TRUE(menu && WaitFor([&] { return menu->isVisible(); }));
    for (QAction* a : menu->actions())
        if (a->text() == title) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    FAIL() << "no menu item " << title.toStdString();
}

// The enabled path-bar button titled title that lies farthest right (right) or left.
QAbstractButton* PathBarButton(FileFinderView& v, const QString& title, bool right) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* b : v.PathBar->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->isEnabled() || b->text() != title) continue;
        if (!found || (right ? b->x() > found->x() : b->x() < found->x())) found = b;
    }
    return found;
}

} // namespace

// f holds a, file10, file11 and sub. With a picked in the left pane and the right pane made
// active from its path bar ("Browse…" then Escape, or a crumb that opens f there), Delete and
// Ctrl+Backspace take file10 from the right pane: the right list has the keys. a stays;
// file11 takes file10's place in the right pane, which keeps the keys.
TEST(KeyboardFocus, APaneMadeActiveFromItsPathBarTakesTheKeys) {
    struct Case {
        const char* how;
        bool crumb;  // else Browse…
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {"Browse…, Delete", false, Qt::Key_Delete, {}},
        {"Browse…, Ctrl+Backspace", false, Qt::Key_Backspace, Qt::ControlModifier},
        {"crumb, Delete", true, Qt::Key_Delete, {}},
        {"crumb, Ctrl+Backspace", true, Qt::Key_Backspace, Qt::ControlModifier},
    };
    // One case: its failed assertion ends it, not the others.
    auto run = [](const Case& c) {
        TempDir dir;
        for (const char* name : {"a", "file10", "file11"}) dir.WriteFile(QStringLiteral("f/") + name, name);
        dir.MakeDir("f/sub");
        Settings::SetDualPane(true);
        Settings::SetRightFolder(c.crumb ? dir("f/sub") : dir("f"));
        Launched l(dir("f"));
        FileFinderView& v = l.View();
        auto* lo = v.LeftOutline();
        auto* ro = v.RightOutline();
        ASSERT_TRUE(WaitFor([&] { return l.Rows(true).size() == (c.crumb ? 1 : 5); })) << l.Rows(true).join(u',').toStdString();
        if (!c.crumb) ClickRow(ro, "file10");
        ClickRow(lo, "a");
        ASSERT_FALSE(v.IsRightActive());

        if (c.crumb) {
            QAbstractButton* crumb = PathBarButton(v, "f", true);
            ASSERT_TRUE(crumb);
            QTest::mouseClick(crumb, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return l.Rows(true).contains("file10"); })) << l.Rows(true).join(u',').toStdString();
            // Typed letters pick a row in the list that has the keys.
            ActivateWindow(l.app.MainWindow);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("file1"));
        } else {
            QAbstractButton* browse = PathBarButton(v, "Browse…", true);
            ASSERT_TRUE(browse);
            bool chooserShown = false;
            testsupport::ScopedModalResponder escape([&](QDialog&) {
                chooserShown = true;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                return platform::kModalLeaveOpen;
            });
            QTest::mouseClick(browse, Qt::LeftButton);
            ASSERT_TRUE(chooserShown);
        }
        // The window is active again, as the window manager makes it once the chooser is gone.
        ActivateWindow(l.app.MainWindow);
        Settle();
        EXPECT_TRUE(v.IsRightActive());
        EXPECT_EQ(QApplication::focusWidget(), ro);
        EXPECT_EQ(SelectedNames(ro), QStringList{"file10"});
        l.Press(c.key, c.mods);
        ASSERT_TRUE(WaitFor([&] { return !platform::Exists(dir("f/file10")); }));
        ASSERT_TRUE(WaitFor([&] { return !l.Rows(true).contains("file10") && !l.Rows(false).contains("file10"); }));
        Settle();
        EXPECT_TRUE(platform::Exists(dir("f/a")));
        // The neighbour is picked in the pane the rows went from, not in the first that shows them.
        EXPECT_EQ(SelectedNames(ro), QStringList{"file11"});
        EXPECT_FALSE(SelectedNames(lo).contains("file11"));
        EXPECT_EQ(QApplication::focusWidget(), ro);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        run(c);
    }
}

// "Today" in the date pop-up, then Down twice: the selection moves in the list and the filter
// stays "Today", stored as it was; the same with "Small (<10 MB)" in the size pop-up.
TEST(KeyboardFocus, MouseChoiceInAPopUpGivesTheKeysBackToTheList) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.WriteFile(QStringLiteral("f/") + name, name);
    Launched l(dir("f"));
    FileFinderView& v = l.View();
    auto* outline = v.LeftOutline();
    ClickRow(outline, "a.txt");
    struct Case {
        QComboBox* popup;
        QString item;
        const char* key;
        int value;
    };
    const Case cases[] = {{v.DatePopup, "Today", "FilterDate", 3}, {v.SizePopup, "Small (<10 MB)", "FilterSize", 1}};
    for (const Case& c : cases) {
        ClickRow(outline, "a.txt");
        ChooseWithMouse(c.popup, c.item);
        ASSERT_EQ(c.popup->currentIndex(), c.value) << c.key;
        ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "b.txt", "c.txt", "d.txt"}); })) << c.key;
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), outline) << c.key;
        l.Press(Qt::Key_Down);
        l.Press(Qt::Key_Down);
        Settle();
        EXPECT_EQ(c.popup->currentIndex(), c.value) << c.key;
        EXPECT_EQ(platform::UserDefaults::Standard().Int(QString::fromLatin1(c.key)), c.value) << c.key;
        // The rescan's new rows start unselected: Down goes to ".." and on to a.txt.
        EXPECT_EQ(SelectedNames(outline), QStringList{"a.txt"}) << c.key;
    }
    EXPECT_EQ(v.PaneFor(false).FilterDate, 3);
    EXPECT_EQ(v.PaneFor(false).FilterSize, 1);
}

// Zip runs in the right pane while the person clicks a file in the left pane: the archive is
// selected in the right pane when it arrives, and the keys stay with the left pane: Up moves
// there and F2 renames the left pane's file.
TEST(KeyboardFocus, WorkEndingInTheOtherPaneLeavesTheKeysWhereTheyAre) {
    TempDir dir;
    dir.WriteFile("left/l1.txt", "1");
    dir.WriteFile("left/l2.txt", "2");
    dir.WriteFile("right/r.txt", "r");
    Settings::SetDualPane(true);
    Settings::SetRightFolder(dir("right"));
    Launched l(dir("left"));
    FileFinderView& v = l.View();
    auto* lo = v.LeftOutline();
    auto* ro = v.RightOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true) == QStringList({"..", "r.txt"}); }));

    ClickRow(ro, "r.txt");
    ASSERT_TRUE(v.IsRightActive());
    {
        // The pool is held so the click lands while zip has not ended.
        BusyPool held(platform::WorkPool());
        ContextMenuItem(l, ro, "Compress Item");
        ClickRow(lo, "l2.txt");
    }
    ASSERT_TRUE(WaitFor([&] { return SelectedNames(ro) == QStringList{"r.zip"}; })) << l.Rows(true).join(u',').toStdString();
    Settle();
    ActivateWindow(l.app.MainWindow);
    EXPECT_FALSE(v.IsRightActive());
    EXPECT_EQ(QApplication::focusWidget(), lo);
    EXPECT_EQ(SelectedNames(lo), QStringList{"l2.txt"});
    l.Press(Qt::Key_Up);
    EXPECT_EQ(SelectedNames(lo), QStringList{"l1.txt"});
    EXPECT_EQ(SelectedNames(ro), QStringList{"r.zip"});

    QString renaming;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) renaming = static_cast<QLineEdit*>(alert->AccessoryView())->text();
        return platform::kModalCancel;
    });
    l.Press(Qt::Key_F2);
    EXPECT_EQ(renaming, "l1.txt");
}

// Dual mode on, a row clicked in the right pane, "fi" typed in the search field (Ctrl+L), a
// right-pane row clicked again, then the "Dual Pane" button: the single pane's list has the
// keys, so Backspace goes to the parent folder and leaves the search text alone.
TEST(KeyboardFocus, TheListKeepsTheKeysWhenDualModeEnds) {
    TempDir dir;
    for (const char* name : {"file1", "file2"}) dir.WriteFile(QStringLiteral("f/r/") + name, name);
    dir.MakeDir("f/l");
    Settings::SetDualPane(true);
    Settings::SetRightFolder(dir("f/r"));
    Launched l(dir("f/l"));
    FileFinderView& v = l.View();
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true) == QStringList({"..", "file1", "file2"}); }));
    ClickRow(v.RightOutline(), "file1");
    l.Press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), v.SearchBox);
    QTest::keyClicks(v.SearchBox, QStringLiteral("fi"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true) == QStringList({"..", "file1", "file2"}); }));
    ClickRow(v.RightOutline(), "file2");
    QTest::mouseClick(v.DualPaneButton, Qt::LeftButton);
    ASSERT_FALSE(v.DualPane);
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "file1", "file2"}); })) << l.Rows().join(u',').toStdString();
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), v.LeftOutline());
    l.Press(Qt::Key_Backspace);
    EXPECT_TRUE(WaitFor([&] { return v.PaneFor(false).Folder == dir("f"); })) << v.PaneFor(false).Folder.toStdString();
    EXPECT_EQ(v.SearchBox->text(), "fi");
}

// Two files picked, F2: the batch rename sheet. When the window is made active again (restored
// after minimising, or its title bar clicked), the sheet takes the keys: typed text goes to its
// find field and Escape closes it, renaming nothing.
TEST(KeyboardFocus, ASheetTakesTheKeysWhenItsWindowIsActivatedAgain) {
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised and restored" : "activated");
        TempDir dir;
        dir.WriteFile("f/a1.txt", "1");
        dir.WriteFile("f/a2.txt", "2");
        Launched l(dir("f"));
        QWidget* window = l.app.MainWindow;
        ClickRow(l.View().LeftOutline(), "a1.txt");
        ClickRow(l.View().LeftOutline(), "a2.txt", Qt::ShiftModifier);
        QDialog* sheet = nullptr;
        testsupport::ScopedModalResponder leaveOpen([&](QDialog& d) {
            sheet = &d;
            return platform::kModalLeaveOpen;
        });
        l.Press(Qt::Key_F2);
        ASSERT_TRUE(sheet);
        auto* find = sheet->findChild<QLineEdit*>();
        ASSERT_TRUE(find);
        if (minimise) {
            window->showMinimized();
            ASSERT_TRUE(WaitFor([&] { return window->isMinimized(); }));
            window->showNormal();
        }
        // The window manager activates the window, not the sheet.
        ActivateWindow(window);
        Settle();
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
        EXPECT_EQ(QApplication::focusWidget()->window(), sheet);
        EXPECT_EQ(find->text(), "a");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
        EXPECT_EQ(testsupport::SortedEntryNames(dir("f")), QStringList({"a1.txt", "a2.txt"}));
    }
}
