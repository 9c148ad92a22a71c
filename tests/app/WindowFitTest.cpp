// Every window and panel the program opens lies inside the screen's free area, on a screen
// 1000 pixels high; the Preferences window closes from the keyboard.
#include "../UI/FileFinderView/WindowHost.h"
#include "LaunchedApp.h"
#include "ScreenFrames.h"
#include "UI/PreferencesWindowController.h"
#include "platform/Modal.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using namespace screenframes;

namespace {

const testsupport::RequestOffscreenScreen kScreen(1280, 1000);

bool Exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

} // namespace

// Quick Look opens over the window it belongs to; where a window manager would put it partly
// below the screen (played here by a move before the window is first shown on screen), it is
// brought inside once shown.
TEST(WindowFit, QuickLookOpensOverItsWindowInsideTheScreen) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    StoreMainFrame(QRect(300, 380, 820, 560));
    Launched l(dir("f"));
    FileFinderView& v = l.View();
    const QRect main = l.app.MainWindow->frameGeometry();
    ASSERT_TRUE(Available().contains(main)) << Describe(main);

    ClickRow(v.LeftOutline(), "a.txt");
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(v.QuickLookVisible());
    QWidget* ql = v.QuickLookPanelWindow;
    ASSERT_TRUE(WaitFor([&] { return Exposed(ql); }));
    EXPECT_EQ(ql->size(), QSize(720, 560));
    EXPECT_TRUE(Available().contains(ql->frameGeometry())) << Describe(ql->frameGeometry());
    EXPECT_EQ(ql->frameGeometry().center().x(), main.center().x()) << Describe(ql->frameGeometry());
    l.Press(Qt::Key_Space);
    ASSERT_FALSE(v.QuickLookVisible());
    ASSERT_TRUE(WaitFor([&] { return !Exposed(ql); }));

    // A later opening that a window manager places 35 pixels below the screen's edge.
    ActivateWindow(l.app.MainWindow);
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(v.QuickLookVisible());
    ASSERT_FALSE(Exposed(ql));
    ql->move(2, Available().bottom() + 1 + 35 - ql->frameGeometry().height());
    ASSERT_TRUE(WaitFor([&] { return Exposed(ql); }));
    testsupport::Settle();
    EXPECT_TRUE(Available().contains(ql->frameGeometry())) << Describe(ql->frameGeometry());
    EXPECT_EQ(ql->size(), QSize(720, 560));
}

// The other windows: Preferences, the command palette, the go-to prompt, Get Info, a name
// prompt, the custom date sheet and the hover preview all open inside the screen with the
// main window low on it.
TEST(WindowFit, EveryOtherWindowOpensInsideTheScreen) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.png", testsupport::PngBytes(400, 300));
    StoreMainFrame(QRect(440, 420, 820, 560));
    Launched l(dir("f"));
    FileFinderView& v = l.View();
    auto* outline = v.LeftOutline();

    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    QWidget* prefs = l.app.Preferences.data();
    ASSERT_TRUE(prefs && WaitFor([&] { return Exposed(prefs); }));
    EXPECT_TRUE(Available().contains(prefs->frameGeometry())) << Describe(prefs->frameGeometry());
    prefs->close();
    ActivateWindow(l.app.MainWindow);

    QStringList outside, seen;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        const QString what = d.windowTitle().isEmpty() ? QString::fromLatin1(d.metaObject()->className()) : d.windowTitle();
        seen << what;
        if (!Available().contains(d.frameGeometry())) outside << what + u' ' + QString::fromStdString(Describe(d.frameGeometry()));
        return platform::kModalCancel;
    });
    ClickRow(outline, "a.txt");
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    for (const Key& k : {Key{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier}, Key{Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier},
                         Key{Qt::Key_I, Qt::ControlModifier}, Key{Qt::Key_F2, {}}}) {
        ActivateWindow(l.app.MainWindow);
        outline->setFocus();
        l.Press(k.key, k.mods);
        testsupport::Settle();
    }
    v.DatePopup->setFocus();
    QTest::keyClick(v.DatePopup, Qt::Key_End);   // "Custom Range…"
    testsupport::Settle();
    EXPECT_EQ(seen.size(), 5) << seen.join(u',').toStdString();
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();

    // The hover preview of the picture on the lowest row.
    ActivateWindow(l.app.MainWindow);
    v.HoverPreview = true;
    const QRect row = outline->visualRect(outline->model()->index(RowOf(outline, dir("f/b.png")), 1));
    QTest::mouseMove(outline->viewport(), row.center());
    ASSERT_TRUE(WaitFor([&] { return v.HoverPanel && v.HoverPanel->isVisible(); }));
    EXPECT_TRUE(Available().contains(v.HoverPanel->frameGeometry())) << Describe(v.HoverPanel->frameGeometry());
}

// Escape and Ctrl+W close the Preferences window, as its title-bar button does; the same
// window comes back as it was.
TEST(WindowFit, PreferencesClosesWithEscapeAndCtrlW) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Launched l(dir("f"));
    for (const auto& [key, mods] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers{}}, std::pair{Qt::Key_W, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
        ActivateWindow(l.app.MainWindow);
        l.Press(Qt::Key_Comma, Qt::ControlModifier);
        PreferencesWindowController* prefs = l.app.Preferences.data();
        ASSERT_TRUE(prefs && prefs->isVisible());
        ActivateWindow(prefs);
        prefs->NameField->setFocus();
        QTest::keyClicks(prefs->NameField, QStringLiteral("Receipts"));
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        EXPECT_TRUE(WaitFor([&] { return !prefs->isVisible(); })) << QKeySequence(key | mods).toString().toStdString();
        EXPECT_EQ(prefs->NameField->text(), "Receipts");
        prefs->NameField->clear();
    }
}
