// The first window fits the screen's available area, whatever the scale or the stored frame.
#include "app/AppDelegate.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/UserDefaults.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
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
