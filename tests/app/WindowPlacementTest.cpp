// The windows fit the screen's available area, whatever the scale or the stored frame.
#include "LaunchedApp.h"
#include "UI/PreferencesWindowController.h"
#include "app/AppDelegate.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/UserDefaults.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// 1600 x 1000 at scale 2: 800 x 500 logical pixels, less than the default 820 x 560.
const testsupport::RequestOffscreenScreen kScreen(1600, 1000, 2);

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

TEST(WindowPlacement, DefaultFrameIsClampedIntoTheScreen) {
    ASSERT_EQ(Available().size(), QSize(800, 500));
    AppDelegate app;
    app.DidFinishLaunching();
    const QRect frame = app.MainWindow->frameGeometry();
    EXPECT_TRUE(Available().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.size(), QSize(800, 500));
}

TEST(WindowPlacement, StoredFrameIsClampedIntoTheScreen) {
    const QRect cases[] = {QRect(-300, 350, 700, 400), QRect(500, -40, 1200, 300), QRect(50, 60, 600, 400)};
    for (const QRect& stored : cases) {
        {
            QWidget old;
            old.setGeometry(stored);
            platform::UserDefaults::Standard().SetBytes(QStringLiteral("MainWindow"), old.saveGeometry());
        }
        AppDelegate app;
        app.DidFinishLaunching();
        const QRect frame = app.MainWindow->frameGeometry();
        const QSize margins = frame.size() - app.MainWindow->size();
        EXPECT_TRUE(Available().contains(frame)) << stored.x() << "," << stored.y();
        EXPECT_EQ(app.MainWindow->size(), stored.size().boundedTo(Available().size() - margins)) << stored.x() << "," << stored.y();
        // A frame that fits stays where it was.
        if (Available().contains(stored.marginsAdded(QMargins(margins.width(), margins.height(), margins.width(), margins.height())))) {
            EXPECT_EQ(app.MainWindow->geometry(), stored);
        }
    }
}

// Under a window manager the title bar's height is known only once the window is mapped: the
// frame is checked again then, once. Here the late decoration is played by a frame that
// pokes out of the screen by the time the window is first shown.
TEST(WindowPlacement, FrameIsClampedAgainOnceShown) {
    platform::UserDefaults::Standard().Remove(QStringLiteral("MainWindow"));
    AppDelegate app;
    app.DidFinishLaunching();
    QWidget* window = app.MainWindow;
    window->move(window->x() + 40, -30);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window->windowHandle()->isExposed(); }));
    testsupport::Settle();
    EXPECT_TRUE(Available().contains(window->frameGeometry())) << window->frameGeometry().x() << "," << window->frameGeometry().y();

    // Later moves are the user's: left alone.
    window->move(-100, -10);
    testsupport::Settle();
    EXPECT_LT(window->frameGeometry().x(), -90);
}

// Windows taller than this screen: Quick Look is shortened to fit; the Preferences window
// too, its content scrolling down to the last control.
TEST(WindowPlacement, TallWindowsAreShortenedToTheScreen) {
    testsupport::TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    platform::UserDefaults::Standard().Remove(QStringLiteral("MainWindow"));
    launched::Launched l(dir("f"));
    FileFinderView& v = l.View();
    launched::ClickRow(v.LeftOutline(), "a.txt");
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(v.QuickLookVisible());
    QWidget* ql = v.QuickLookPanelWindow;
    ASSERT_TRUE(testsupport::WaitFor([&] { return ql->windowHandle()->isExposed(); }));
    EXPECT_TRUE(Available().contains(ql->frameGeometry())) << ql->frameGeometry().height();
    EXPECT_EQ(ql->width(), 720);
    l.Press(Qt::Key_Space);

    launched::ActivateWindow(l.app.MainWindow);
    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindowController* prefs = l.app.Preferences.data();
    ASSERT_TRUE(prefs && testsupport::WaitFor([&] { return prefs->windowHandle()->isExposed(); }));
    EXPECT_TRUE(Available().contains(prefs->frameGeometry())) << prefs->frameGeometry().height();
    auto* scroll = prefs->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QRect check = prefs->NotifyCheck->geometry().translated(scroll->widget()->pos());
    EXPECT_TRUE(scroll->viewport()->rect().contains(check));
}
