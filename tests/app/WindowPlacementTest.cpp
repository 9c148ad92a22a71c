// The first window fits the screen's available area, whatever the scale or the stored frame.
#include "app/AppDelegate.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/UserDefaults.h"
#include "TestSupport.h"

#include <QGuiApplication>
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
