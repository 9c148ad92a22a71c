// Gestures on the launched window that must act once, on what the person points at: a
// Shift+click after Select All, a click on a sidebar place (with the hand jittering, or
// released over another place), and the keyboard's context menu opening at the selection.
#include "LaunchedApp.h"
#include "UI/SidebarView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWindow>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using Outline = FileFinderView::FileOutlineView;

// Room for the whole menu below any row, so its place is the one asked for.
static const testsupport::RequestOffscreenScreen kScreen(1920, 1400);

// The range of a Shift+click starts where Select All's range starts, whatever was clicked before.
TEST(PointerGestures, ShiftClickAfterSelectAllRangesFromTheFirstEntry) {
    TempDir dir;
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) dir.WriteFile(QStringLiteral("f/") + n, "x");
    Launched l(dir("f"));
    Outline* o = l.View().LeftOutline();
    ASSERT_EQ(RowNames(o), (QStringList{"..", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, 5));
    l.Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(SelectedNames(o), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    QTest::mouseClick(o->viewport(), Qt::LeftButton, Qt::ShiftModifier, NamePoint(o, 3));
    EXPECT_EQ(SelectedNames(o), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A click on a place opens that place once: one load, one Back entry. The hand may shake
// while the button is down, or come up over another place; either way only the place under
// the press opens, and only when the button comes up. A double click opens it once too.
TEST(PointerGestures, OneClickOpensOneSidebarPlace) {
    TempDir dir;
    dir.MakeDir("start");
    const QString work = dir.MakeDir("Work");
    Settings::SetBookmarks({work});
    Launched l(dir("start"));
    FileFinderView& v = l.View();
    SidebarView* sidebar = v.Sidebar;
    auto titles = [&] {
        QStringList t;
        for (const SidebarView::Row& r : sidebar->Rows()) t << r.Title;
        return t;
    };
    // The rows the background phase checked, so they stay while the test clicks.
    ASSERT_TRUE(WaitFor([&] { return titles().contains("Locations"); }));
    QWidget* vp = sidebar->Table()->viewport();
    auto center = [&](const QString& title) {
        return sidebar->Table()->visualRect(sidebar->Table()->model()->index(int(titles().indexOf(title)), 0)).center();
    };
    const QString home = platform::HomeFolder();

    struct Gesture {
        const char* what;
        std::vector<QPoint> moves;  // relative to Home's centre, with the button down
        QString releasedOver;       // empty: over Home
        bool doubleClick = false;   // the click is the first of a double click
    } gestures[] = {
        {"plain click", {}, {}},
        {"press, jitter 3 px, release", {{3, 0}, {3, 2}, {1, 2}}, {}},
        {"press on Home, released over Work", {{0, 8}, {0, 20}}, QStringLiteral("Work")},
        {"double click", {}, {}, true},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        v.LoadFolder(false, dir("start"), true);
        ASSERT_TRUE(WaitFor([&] { return RowNames(v.LeftOutline()).size() == 1; }));
        const int historyBefore = int(v.PaneFor(false).History.size());
        // Every load starts a scan with a scan source of its own.
        int loads = 0;
        const void* token = v.PaneFor(false).ScanCancellation.get();
        auto count = [&] {
            if (v.PaneFor(false).ScanCancellation.get() != token) {
                ++loads;
                token = v.PaneFor(false).ScanCancellation.get();
            }
        };
        const QPoint press = center("Home");
        QTest::mousePress(vp, Qt::LeftButton, {}, press);
        count();
        for (const QPoint& m : g.moves) {
            QTest::mouseMove(vp, press + m);
            count();
        }
        const QPoint release = g.releasedOver.isEmpty() ? press + (g.moves.empty() ? QPoint() : g.moves.back()) : center(g.releasedOver);
        if (!g.releasedOver.isEmpty()) QTest::mouseMove(vp, release);
        count();
        QTest::mouseRelease(vp, Qt::LeftButton, {}, release);
        count();
        if (g.doubleClick) {
            QTest::mouseDClick(vp, Qt::LeftButton, {}, release);
            count();
        }
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(int(v.PaneFor(false).History.size()), historyBefore + 1);
        EXPECT_EQ(v.LeftFolder(), home);
        EXPECT_FALSE(sidebar->Table()->selectionModel()->hasSelection());
    }
}

// Menu, Shift+F10 and Ctrl+Return open the menu 24 points into the selected row, just below
// it: for the second row as for the fourth.
TEST(PointerGestures, KeyboardMenuOpensBelowTheSelectedRow) {
    TempDir dir;
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.WriteFile(QStringLiteral("f/") + n, "x");
    Launched l(dir("f"));
    Outline* o = l.View().LeftOutline();
    QWidget* window = l.app.MainWindow;
    struct Key {
        const char* what;
        std::function<void()> press;
    } keys[] = {
        // The X11 platform turns the Menu key into a keyboard context-menu event for the
        // window (which hands it to the focused widget), then delivers the key itself.
        {"Menu",
         [&] {
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), window->mapToGlobal(QPoint()));
             QApplication::sendEvent(window->windowHandle(), &menu);
             l.Press(Qt::Key_Menu);
         }},
        {"Shift+F10", [&] { l.Press(Qt::Key_F10, Qt::ShiftModifier); }},
        {"Ctrl+Return", [&] { l.Press(Qt::Key_Return, Qt::ControlModifier); }},
    };
    for (const int row : {1, 3}) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.what) + " on row " + std::to_string(row));
            QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, row));
            ASSERT_EQ(o->SelectedRows(), std::vector<int>{row});
            ASSERT_EQ(QApplication::focusWidget(), o);
            k.press();
            QMenu* menu = o->RetainedMenu();
            ASSERT_TRUE(menu && menu->isVisible());
            const int rowTop = row * o->RowHeight() - o->verticalScrollBar()->value();
            EXPECT_EQ(menu->pos(), o->viewport()->mapToGlobal(QPoint(24, rowTop + o->RowHeight())));
            menu->hide();
        }
    }
}
