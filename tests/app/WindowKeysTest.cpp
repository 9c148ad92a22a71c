// Keys pressed as a person would on the launched program's windows: Quit, Preferences and the
// command palette from the Preferences window while every other command key stays with the
// main window; Preferences brought back from the taskbar; Escape in the search field.
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FocusableCheckButton.h"
#include "UI/PreferencesWindowController.h"
#include "UI/SearchField.h"
#include "platform/Dispatch.h"
#include "platform/Modal.h"
#include "TestSupport.h"
#include "LaunchedApp.h"
#include "../UI/FileFinderView/WindowHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

namespace {

// Every menu item (and window key) that carries a key, with its title.
QList<QAction*> KeyedActions(AppDelegate& app) {
    QList<QAction*> keyed;
    for (QAction* top : app.MenuBar->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (!item->shortcuts().isEmpty()) keyed << item;
    for (QAction* item : std::as_const(app.WindowActions))
        if (!item->shortcuts().isEmpty()) keyed << item;
    return keyed;
}

void PressSequence(QWidget* target, const QKeySequence& keys) {
    const QKeyCombination k = keys[0];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
}

} // namespace

// The Preferences window is in front: Ctrl+, and Ctrl+Shift+A still reach their commands,
// Ctrl+Q quits, no other command key reaches the main window, and its text fields keep
// their editing keys.
TEST(WindowKeys, PreferencesWindowTakesOnlyTheProgramWideKeys) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Launched l(dir("f"));
    l.View().LeftOutline()->setFocus();
    QStringList prompts;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        prompts << (d.objectName().isEmpty() ? d.windowTitle() : d.objectName());
        return platform::kModalCancel;
    });

    // Ctrl+, on the main window opens the Preferences window in front.
    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindowController* prefs = l.app.Preferences.data();
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));
    ActivateWindow(prefs);
    ASSERT_EQ(QApplication::activeWindow(), prefs);

    const QStringList programWide = {"Quit Corvalume", "Preferences…", "Command Palette…"};
    QMap<QAction*, QSignalSpy*> spies;
    for (QAction* item : KeyedActions(l.app)) spies.insert(item, new QSignalSpy(item, &QAction::triggered));
    const auto fired = [&] {
        QStringList titles;
        for (auto it = spies.begin(); it != spies.end(); ++it)
            if (it.value()->count() > 0) titles << it.key()->text();
        return titles;
    };

    // Every other command key, pressed on a checkbox and in a text field of the window.
    const void* scan = l.View().PaneFor(false).ScanCancellation.get();
    for (QWidget* target : {static_cast<QWidget*>(prefs->PresetChecks.first()), static_cast<QWidget*>(prefs->NameField)}) {
        target->setFocus();
        for (QAction* item : spies.keys()) {
            if (programWide.contains(item->text())) continue;
            for (const QKeySequence& keys : item->shortcuts()) PressSequence(target, keys);
        }
    }
    EXPECT_EQ(fired(), QStringList()) << fired().join(u',').toStdString();
    EXPECT_EQ(prompts, QStringList());
    EXPECT_EQ(l.View().PaneFor(false).ScanCancellation.get(), scan) << "F5 rescanned the pane";
    EXPECT_FALSE(Settings::ShowHiddenFiles());
    EXPECT_EQ(QApplication::activeWindow(), prefs);

    // The name field keeps its editing keys.
    prefs->NameField->clear();
    prefs->NameField->setFocus();
    QTest::keyClicks(prefs->NameField, "abc");
    QTest::keyClick(prefs->NameField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(prefs->NameField, "x");
    EXPECT_EQ(prefs->NameField->text(), "x");
    QTest::keyClick(prefs->NameField, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(prefs->NameField->text(), "abc");
    EXPECT_TRUE(l.View().LeftOutline()->SelectedRows().empty());

    // Ctrl+, brings the window forward again; Ctrl+Shift+A opens the palette over it.
    QTest::keyClick(prefs->NameField, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(fired(), QStringList{"Preferences…"});
    EXPECT_EQ(l.app.Preferences.data(), prefs);
    EXPECT_TRUE(prefs->isVisible());
    QTest::keyClick(prefs->NameField, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(prompts, QStringList{"CommandPalette"});

    // Ctrl+Q quits from here too.
    QAction* quit = Item(l.app.MenuBar, "Corvalume", "Quit Corvalume");
    ASSERT_TRUE(quit);
    QTimer::singleShot(0, qApp, [&] {
        ActivateWindow(prefs);
        QTest::keyClick(prefs->NameField, Qt::Key_Q, Qt::ControlModifier);
        if (spies.value(quit)->count() == 0) QCoreApplication::exit(-1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    qDeleteAll(spies);
}

// Ctrl+, shows Preferences in front and with the keys every time: also after it was minimised
// (pressed in the main window) and after a click on the main window put it behind.
TEST(WindowKeys, PreferencesComesBackMinimisedOrNot) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Launched l(dir("f"));
    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindowController* prefs = l.app.Preferences.data();
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == prefs; }));
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "behind the main window");
        if (minimise) {
            prefs->showMinimized();
            ASSERT_TRUE(WaitFor([&] { return prefs->isMinimized(); }));
        }
        ActivateWindow(l.app.MainWindow);
        l.Press(Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == prefs; }));
        EXPECT_FALSE(prefs->isMinimized());
        EXPECT_TRUE(prefs->isVisible());
        // Typed text goes to Preferences.
        QTest::mouseClick(prefs->NameField, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_EQ(prefs->NameField->text(), minimise ? "x" : "xx");
    }
}

// Escape in a search field holding text clears it as typing would: the pane is rescanned
// with no search, its open rows close at once, and the field keeps the focus. In an empty
// field Escape changes nothing.
TEST(WindowKeys, EscapeClearsTheSearchField) {
    TempDir dir;
    dir.WriteFile("top/a/apple.txt");
    dir.WriteFile("top/b/pear.txt");
    dir.WriteFile("top/notes.md");
    Launched l(dir("top"));
    FileFinderView& v = l.View();
    FileFinderView::FileOutlineView* outline = v.LeftOutline();
    const QStringList all = {"..", "a", "b", "notes.md"};
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == all; }));
    const auto openRows = [outline] {
        int open = 0;
        for (int r = 0; r < outline->NumberOfRows(); ++r) open += outline->IsItemExpanded(outline->ItemAtRow(r).get());
        return open;
    };

    QTest::mouseClick(v.SearchBox, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), v.SearchBox);
    l.Press(Qt::Key_Z);
    l.Press(Qt::Key_Z);
    ASSERT_TRUE(WaitFor([&] { return !l.Rows().contains("notes.md"); }));
    EXPECT_EQ(Settings::FilterSearch(), "zz");
    l.Press(Qt::Key_Escape);
    EXPECT_EQ(v.SearchBox->text(), "");
    EXPECT_EQ(v.PaneFor(false).FilterSearch, "");
    EXPECT_EQ(Settings::FilterSearch(), "");
    EXPECT_TRUE(WaitFor([&] { return l.Rows() == all; })) << l.Rows().join(u',').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), v.SearchBox);

    // A recursive search opens the tree; Escape closes it before its rescan lands.
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    QTest::mouseClick(v.SearchBox, Qt::LeftButton);
    l.Press(Qt::Key_A);
    l.Press(Qt::Key_P);
    ASSERT_TRUE(WaitFor([&] { return openRows() == 1; }));
    {
        BusyPool held(platform::ScanPool());
        const void* scan = v.PaneFor(false).ScanCancellation.get();
        l.Press(Qt::Key_Escape);
        EXPECT_EQ(openRows(), 0);
        EXPECT_NE(v.PaneFor(false).ScanCancellation.get(), scan);
    }
    EXPECT_TRUE(WaitFor([&] { return l.Rows() == all && openRows() == 0; })) << l.Rows().join(u',').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), v.SearchBox);

    // Nothing to clear: no rescan.
    const void* scan = v.PaneFor(false).ScanCancellation.get();
    l.Press(Qt::Key_Escape);
    EXPECT_EQ(v.PaneFor(false).ScanCancellation.get(), scan);
    EXPECT_EQ(QApplication::focusWidget(), v.SearchBox);
}
