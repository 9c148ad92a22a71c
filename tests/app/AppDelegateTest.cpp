// The launch sequence on a real offscreen window: start folder, frame, open requests,
// the resizability guard, sheets ended on quit, the last folder stored at termination.
#include "app/AppDelegate.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

QByteArray Url(const QString& path) { return platform::FileUrlBytesFromPath(path); }

void Send(QWidget* w, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(w, &e);
}

// A screen with room for the 820 x 560 window and the frames stored below.
const testsupport::RequestOffscreenScreen kScreen(1600, 1000);

struct Launched {
    AppDelegate app;
    explicit Launched(const QList<QByteArray>& openedBefore = {}) {
        app.OpenUrls(openedBefore);
        app.DidFinishLaunching();
    }
    QString Left() { return app.BrowserView->LeftFolder(); }
};

TEST(AppDelegate, StartFolderChoice) {
    TempDir dir;
    const QString pending = dir.MakeDir(QStringLiteral("pending"));
    const QString last = dir.MakeDir(QStringLiteral("last"));
    const QString downloads = dir.MakeDir(QStringLiteral("Downloads"));
    const QString home = dir.Path();
    const QString file = dir.WriteFile(QStringLiteral("file.txt"));
    const QString gone = dir("gone");
    struct Case { std::optional<QString> pending; QString last, downloads, expected; };
    const std::vector<Case> cases = {
        {pending, last, downloads, pending},
        {std::nullopt, last, downloads, last},
        {QString(), last, downloads, last},
        {gone, last, downloads, last},
        {file, gone, downloads, downloads},
        {std::nullopt, QString(), downloads, downloads},
        {std::nullopt, file, gone, home},
        {std::nullopt, QString(), QString(), home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::ChooseStartFolder(c.pending, c.last, c.downloads, home), c.expected)
            << c.pending.value_or("-").toStdString() << " " << c.last.toStdString();
}

TEST(AppDelegate, ResolveOpenFolder) {
    TempDir dir;
    const QString folder = dir.MakeDir(QStringLiteral("a folder"));
    const QString file = dir.WriteFile(QStringLiteral("a folder/x.txt"));
    const QString odd = dir.WriteFileBytes("caf\xe9/y.txt");
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({Url(folder)}), folder);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({Url(file)}), folder);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({"https://example.org/", Url(dir("missing")), Url(odd), Url(folder)}),
              platform::ParentPath(odd));
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({"file://otherhost/etc", "not a url"}), std::nullopt);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({}), std::nullopt);
}

// First launch: 820 x 560 centred, titled, on the download folder when it exists.
TEST(AppDelegate, FirstLaunchWindowAndStartFolder) {
    const QString downloads = platform::DownloadsFolder();
    ::mkdir(platform::EncodePath(downloads)->c_str(), 0755);
    Launched l;
    auto* w = l.app.MainWindow.data();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Corvalume"));
    EXPECT_EQ(w->size(), QSize(820, 560));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(w->geometry().topLeft(), QPoint((screen.width() - 820) / 2, (screen.height() - 560) / 2));
    EXPECT_EQ(l.Left(), downloads);
    EXPECT_EQ(l.app.BrowserView->geometry(), l.app.ContentAreaFrame());
    // The menu bar takes the top of the window; the content is everything below it.
    const int bar = l.app.MenuBar->height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(l.app.MenuBar->geometry(), QRect(0, 0, 820, bar));
    EXPECT_EQ(l.app.ContentAreaFrame(), QRect(0, bar, 820, 560 - bar));
    ::rmdir(platform::EncodePath(downloads)->c_str());
}

// The last folder wins over Downloads; an open request before launch wins over both.
TEST(AppDelegate, LastFolderAndOpenRequestAtLaunch) {
    TempDir last, opened;
    const QString file = opened.WriteFile(QStringLiteral("doc.txt"));
    Settings::SetLastFolder(last.Path());
    {
        Launched l;
        EXPECT_EQ(l.Left(), last.Path());
    }
    {
        Launched l({Url(last("missing")), Url(file)});
        EXPECT_EQ(l.Left(), opened.Path());
        EXPECT_FALSE(l.app.PendingOpenFolder);
    }
    Settings::SetLastFolder(last("gone"));
    Launched l;
    EXPECT_EQ(l.Left(), platform::HomeFolder());
}

// An open request while running navigates the active pane, with history.
TEST(AppDelegate, OpenRequestWhileRunning) {
    TempDir a, b;
    Settings::SetLastFolder(a.Path());
    Launched l;
    ASSERT_EQ(l.Left(), a.Path());
    l.app.OpenUrls({"https://example.org/", Url(b("nothing-here"))});
    EXPECT_EQ(l.Left(), a.Path());
    l.app.OpenUrls({Url(b.Path())});
    EXPECT_EQ(l.Left(), b.Path());
    EXPECT_EQ(l.app.BrowserView->PaneFor(false).History, (QStringList{a.Path(), b.Path()}));
}

// Something fixes the window's size: the next update makes it resizable again.
TEST(AppDelegate, WindowIsKeptResizable) {
    Launched l;
    auto* w = l.app.MainWindow.data();
    // Fixed at its current size: no resize happens, the next update repairs it.
    w->setFixedSize(w->size());
    ASSERT_EQ(w->minimumSize(), w->maximumSize());
    Send(w, QEvent::UpdateRequest);
    EXPECT_EQ(w->minimumSize(), QSize(480, 320));
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Fixed at another size: the resize itself repairs it.
    w->setFixedSize(700, 500);
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(w->size(), QSize(700, 500));
    // Within one point of the minimum counts as fixed too.
    w->setMinimumSize(480, 320);
    w->setMaximumSize(QWIDGETSIZE_MAX, 321);
    Send(w, QEvent::WindowActivate);
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // A healthy window is left alone.
    w->setMinimumSize(300, 200);
    Send(w, QEvent::UpdateRequest);
    EXPECT_EQ(w->minimumSize(), QSize(300, 200));
}

// The frame is stored under "MainWindow" as it changes and restored at the next launch.
TEST(AppDelegate, WindowFrameIsRememberedUnderMainWindow) {
    {
        Launched l;
        l.app.MainWindow->setGeometry(40, 60, 900, 650);
        ASSERT_TRUE(WaitFor([] { return platform::UserDefaults::Standard().Contains(QStringLiteral("MainWindow")); }));
    }
    Launched again;
    EXPECT_EQ(again.app.MainWindow->geometry(), QRect(40, 60, 900, 650));
}

// Termination stores the left pane's folder, also when the right pane is active.
TEST(AppDelegate, WillTerminateStoresTheLeftFolder) {
    TempDir left, right;
    Settings::SetLastFolder(left.Path());
    Launched l;
    l.app.BrowserView->SetRightFolder(right.Path(), true);
    l.app.BrowserView->DualPane = true;
    l.app.BrowserView->RightPaneActive = true;
    Settings::SetLastFolder(QString());
    l.app.WillTerminate();
    EXPECT_EQ(Settings::LastFolder(), left.Path());
    EXPECT_EQ(Settings::RightFolder(), right.Path());
}

// Quit ends a sheet attached to the window: its completion runs, it is closed.
TEST(AppDelegate, QuitEndsAttachedSheets) {
    Launched l;
    QDialog sheet;
    int code = -1;
    // A real sheet, waiting for a person: no responder answers it.
    platform::SetStrictModalMode(false);
    platform::BeginSheet(sheet, l.app.MainWindow, [&](int c) { code = c; });
    platform::SetStrictModalMode(true);
    ASSERT_TRUE(WaitFor([&] { return sheet.isVisible(); }));
    l.app.EndAttachedSheets();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(l.app.ApplicationShouldTerminate());
    EXPECT_TRUE(l.app.ApplicationShouldTerminateAfterLastWindowClosed());
}

} // namespace
