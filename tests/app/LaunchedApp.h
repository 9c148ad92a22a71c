#pragma once
// The application launched on a folder in a shown window, as the menu and key tests drive it:
// its window active so shortcuts reach the menu bar, menu items found by their titles.
#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace launched {

inline QStringList RowNames(FileFinderView::FileOutlineView* outline) {
    QStringList names;
    for (int r = 0; r < outline->NumberOfRows(); ++r) {
        const auto node = outline->ItemAtRow(r);
        names << (node->IsParentLink ? QStringLiteral("..") : node->Info.Name().toString());
    }
    return names;
}

inline int RowNamed(FileFinderView::FileOutlineView* outline, const QString& name) { return int(RowNames(outline).indexOf(name)); }

// A point on a row's name, clear of its icon (a click on the icon opens the preview).
inline QPoint NamePoint(FileFinderView::FileOutlineView* outline, int row) {
    const QRect r = outline->visualRect(outline->model()->index(row, FileFinderView::FileDataSource::NameColumn));
    return QPoint(r.left() + 60, r.center().y());
}

using testsupport::Settle;

// A click on a row's date cell, as a person picks a row (with Ctrl or Shift to extend).
inline void ClickRow(FileFinderView::FileOutlineView* outline, const QString& name, Qt::KeyboardModifiers mods = {}) {
    const int row = int(RowNames(outline).indexOf(name));
    ASSERT_GE(row, 0) << name.toStdString();
    const QRect r = outline->visualRect(outline->model()->index(row, FileFinderView::FileDataSource::DateColumn));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, mods, r.center());
}

inline QStringList SelectedNames(FileFinderView::FileOutlineView* outline) {
    QStringList names;
    const QStringList rows = RowNames(outline);
    for (int r : outline->SelectedRows()) names << rows.value(r);
    return names;
}

inline QMenu* MenuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions())
        if (top->menu() && top->menu()->title() == title) return top->menu();
    return nullptr;
}

inline QAction* Item(QMenuBar* bar, const QString& menu, const QString& title) {
    if (QMenu* m = MenuTitled(bar, menu))
        for (QAction* a : m->actions())
            if (a->text() == title) return a;
    ADD_FAILURE() << "no item " << title.toStdString() << " in " << menu.toStdString();
    return nullptr;
}

// Clicks the item titled `title` in the pop-up menu that opens, as the pointer would.
inline bool ClickOpenMenuItem(const QString& title) {
    QMenu* menu = nullptr;
    if (!testsupport::WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
        return false;
    for (QAction* item : menu->actions())
        if (item->text() == title) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return true;
        }
    return false;
}

inline void ActivateWindow(QWidget* window) {
    QApplication::setActiveWindow(window);
    testsupport::WaitFor([&] { return QApplication::activeWindow() == window; });
}

struct Launched {
    AppDelegate app;
    explicit Launched(const QString& folder) {
        Settings::SetLastFolder(folder);
        app.DidFinishLaunching();
        ActivateWindow(app.MainWindow);
        // Ready when the rows are shown and the load's last step, posted behind them (scroll
        // to the top, pending selection), has run: the test's input must not overtake it.
        testsupport::WaitFor([&] { return View().LeftOutline()->NumberOfRows() > 0 && LoadsDone(); });
    }
    bool LoadsDone() {
        FileFinderView& v = View();
        return !v.PaneFor(false).PendingScrollToTop && !(v.DualPane && v.PaneFor(true).PendingScrollToTop);
    }
    FileFinderView& View() { return *app.BrowserView; }
    QAction* operator()(const QString& menu, const QString& title) { return Item(app.MenuBar, menu, title); }
    QStringList Rows(bool right = false) { return RowNames(View().PaneFor(right).Outline); }
    // The key goes to whatever has the focus, through the window's shortcuts first.
    void Press(int key, Qt::KeyboardModifiers mods = {}) {
        if (QApplication::activeWindow() != app.MainWindow.data()) ActivateWindow(app.MainWindow);
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : app.MainWindow.data(), Qt::Key(key), mods);
    }
};

} // namespace launched
